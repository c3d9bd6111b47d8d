/*
 * Builds the pages' row tables and reads or moves their single selected row. Selection is passed
 * as a plain row number, with -1 standing for no row, so the result of the reader can go straight
 * back into the setter.
 */
#include "PageGrid.h"

#include "PageForm.h"

#include <QFont>
#include <QHeaderView>
#include <QTableWidget>

namespace {
constexpr int kRowHeight = 40;
}

QTableWidget* MakePageGrid(QWidget* parent, const char* name, int columns) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setColumnCount(columns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFont(PageFont(14));
    return grid;
}

int SelectedGridRow(QTableWidget* grid) {
    const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void SelectGridRow(QTableWidget* grid, int row) {
    // Cleared before the range check, so a row such as -1 or rowCount() leaves the grid with
    // nothing selected.
    grid->clearSelection();
    if (row < 0 || row >= grid->rowCount()) return;
    grid->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, grid->columnCount() - 1), true);
    grid->scrollToItem(grid->item(row, 0));
}
