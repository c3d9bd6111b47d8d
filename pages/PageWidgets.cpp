/*
 * Makes the labels, check boxes and row tables the pages are built from, and fills and selects
 * table rows. Each widget is created under the parent passed in, which then owns it, and gets the
 * object name and face the pages share. Rows are addressed by number, -1 meaning none.
 */
#include "PageWidgets.h"

#include "PageForm.h"
#include "UiText.h"

#include <QCheckBox>
#include <QLabel>

#include <QFont>
#include <QHeaderView>
#include <QTableWidget>

namespace {
constexpr int kRowHeight = 40;
}

QLabel* MakePageLabel(QWidget* parent, const char* name, const char* text, int points, bool bold) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setFont(PageFont(points, bold));
    return label;
}

QCheckBox* MakePageCheck(QWidget* parent, const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    box->setFont(PageFont(12));
    return box;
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
    // The old selection goes first, so a row outside the grid ends with none selected.
    grid->clearSelection();
    if (row < 0 || row >= grid->rowCount()) return;
    grid->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, grid->columnCount() - 1), true);
    grid->scrollToItem(grid->item(row, 0));
}

// Reuses the item already in the cell, so its other properties survive a change of text; a new
// item belongs to the grid once set.
void SetGridCell(QTableWidget* grid, int row, int column, const UString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(ToQString(text));
}
