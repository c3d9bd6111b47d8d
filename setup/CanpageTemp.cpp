// The CAN page's valve temperature table: the current vehicle's compensation points, edited in place and
// written with the settings on Accept.

#include "Canpage.h"

#include "CanpageText.h"
#include "Editnum.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TempTable.h"
#include "UiText.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <cstdio>

namespace {

// Looks the table up anew on each call, so a callback that runs later works on the vehicle that is
// current then. Call it again there instead of keeping a reference.
TempTable::List& Table() {
    return Guide().Data().CurrentVehicle()->Setup().ValveTemp;
}

} // namespace

void TCANForm::BuildTempSetupPanel() {
    TempSetupPanel = new QFrame(this);
    TempSetupPanel->setObjectName("TempSetupPanel");
    TempSetupPanel->hide();
    TempSetupPanel->resize(800, 515);
    auto* title = new QLabel("  Temperature Adjustment Points", TempSetupPanel);
    title->setObjectName("TempTitleLabel");
    title->setGeometry(0, 0, 640, 40);
    title->setFont(PageFont(16, true));
    TempGrid = new QTableWidget(0, 2, TempSetupPanel);
    TempGrid->setObjectName("TempGrid");
    TempGrid->setGeometry(4, 44, 326, 460);
    TempGrid->horizontalHeader()->hide();
    TempGrid->verticalHeader()->hide();
    TempGrid->setColumnWidth(0, 160);
    TempGrid->setColumnWidth(1, 160);
    TempGrid->verticalHeader()->setDefaultSectionSize(40);
    TempGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TempGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into cells is off: a cell is only a formatted copy of a point, and values change
    // through the keypad of EditTempPoint.
    TempGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TempGrid->setFont(PageFont(14));

    TempSetupMenu = MakeBottomBar(this, "TempSetupMenu");
    MakeMenuButtons(
        TempSetupMenu,
        {
            {&TempAcceptButton, "TempAcceptButton", "=Accept", &TCANForm::TempAcceptButtonClick},
            {&TempAddButton, "TempAddButton", "=AddNew", &TCANForm::TempAddButtonClick},
            {&TempEditTempButton, "TempEditTempButton", "Edit \xC2\xB0", &TCANForm::TempEditTempButtonClick},
            {&TempEditPercentButton, "TempEditPercentButton", "Edit %",
             &TCANForm::TempEditPercentButtonClick},
            {&TempDeleteButton, "TempDeleteButton", "=Delete", &TCANForm::TempDeleteButtonClick},
            {&TempUpButton, "TempUpButton", "=ScrollUp", &TCANForm::TempUpButtonClick},
            {&TempDownButton, "TempDownButton", "=ScrollDown", &TCANForm::TempDownButtonClick},
            {&TempMoveUpButton, "TempMoveUpButton", "=ArrowUp", &TCANForm::TempMoveUpButtonClick},
            {&TempMoveDownButton, "TempMoveDownButton", "=ArrowDown", &TCANForm::TempMoveDownButtonClick},
        });
}

// Fills the grid first, so that the panel opens with the points of the vehicle that is current
// now.
void TCANForm::ValveTempButtonClick(QObject*) {
    RefreshTempGrid();
    System().PushPage(TempSetupPanel, TempSetupMenu, 0);
}

// Qt gives -1 when no cell is current, so callers test the row with TempTable::Valid or pass it to
// a TempTable function.
int TCANForm::TempRow() const {
    return TempGrid->currentRow();
}

// A negative row skips selectRow, and setCurrentCell then clears the current cell, so TempRow
// gives -1 afterwards.
void TCANForm::SelectTempRow(int row) {
    if (row >= 0) TempGrid->selectRow(row);
    TempGrid->setCurrentCell(row, 0);
}

// Rebuilds the grid from the table and puts the selection back by row number, not by point.
// Callers that add, delete or move a point must therefore select the new row after this call.
// Accept and Add are left out of the button list because they need no existing point.
void TCANForm::RefreshTempGrid() {
    const TempTable::List& table = Table();
    const bool points = table.Count() > 0;
    TempGrid->setVisible(points);
    for (TBitBtn* button : {TempEditTempButton, TempEditPercentButton, TempDeleteButton, TempUpButton,
                            TempDownButton, TempMoveUpButton, TempMoveDownButton})
        ShowPageButton(button, points);
    // Read before setRowCount, because shrinking the grid can change the current row.
    const int kept = TempTable::Kept(table, TempRow());
    TempGrid->setRowCount(int(table.Count()));
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const ControlModule::Control::TempPoint& point = table.Get(i);
        // The grid owns its items and deletes the old one when a cell is set again, so repeated
        // refreshes do not leak.
        TempGrid->setItem(int(i), 0,
                          new QTableWidgetItem(FormatNumber("%.1lf", point.Temperature) + QChar(0x00B0)));
        TempGrid->setItem(int(i), 1, new QTableWidgetItem(FormatNumber("%.1lf%%", point.Percent)));
    }
    SelectTempRow(kept);
}

// The new row exists in the grid only after the refresh, so selecting it comes last.
void TCANForm::TempAddButtonClick(QObject*) {
    const int row = TempTable::Add(Table(), TempRow());
    RefreshTempGrid();
    SelectTempRow(row);
}

// Opens the keypad on one field of the selected point and returns without a change if no valid row
// is selected. Both fields get the limits 80 and 0. The keypad starts from the text rounded to one
// decimal, so a stored 12.34 is offered as 12.3.
void TCANForm::EditTempPoint(bool percent) {
    const int row = TempRow();
    if (!TempTable::Valid(Table(), row)) return;
    const ControlModule::Control::TempPoint& point = Table().Get(uint32_t(row));
    // Captures the row number and not the point, since the reference may no longer be good when
    // the answer comes.
    const auto answer = [this, row, percent](bool accepted, const UString& text) {
        // The table is the current vehicle's at the answer; the row must still be in it.
        if (accepted && TempTable::Valid(Table(), row)) {
            // The conditional yields the field itself, so the assignment writes straight into the
            // vehicle's setup.
            ControlModule::Control::TempPoint& edited = Table().At(uint32_t(row));
            (percent ? edited.Percent : edited.Temperature) = text.ToDouble();
            RefreshTempGrid();
            SelectTempRow(row);
        }
        return true;
    };
    EditNumberForm->EditValue(answer,
                              ToUString(FormatNumber("%.1lf", percent ? point.Percent : point.Temperature)),
                              UString(percent ? "Min Turn Rate [%]" : "Temperature Point [\xB0]"), 80, 0);
}

void TCANForm::TempEditTempButtonClick(QObject*) {
    EditTempPoint(false);
}
void TCANForm::TempEditPercentButtonClick(QObject*) {
    EditTempPoint(true);
}

// Nothing is removed until the user confirms. Delete returns the row to select next, which is
// applied after the refresh has redrawn the shorter list.
void TCANForm::TempDeleteButtonClick(QObject*) {
    const int row = TempRow();
    if (!TempTable::Valid(Table(), row)) return;
    System().ShowMessage(
        UString("Delete Temperature Point?"),
        [this, row](bool confirmed) {
            if (!confirmed) return;
            const int kept = TempTable::Delete(Table(), row);
            RefreshTempGrid();
            SelectTempRow(kept);
        },
        true);
}

// Only the selection moves here, the points stay as they are, so the grid needs no refresh.
void TCANForm::TempUpButtonClick(QObject*) {
    SelectTempRow(TempTable::SelectUp(Table(), TempRow()));
}
void TCANForm::TempDownButtonClick(QObject*) {
    SelectTempRow(TempTable::SelectDown(Table(), TempRow()));
}

// MoveUp reorders the table and returns the row to select. The refresh alone would keep the old
// row number and so could leave the selection on a neighbouring point.
void TCANForm::TempMoveUpButtonClick(QObject*) {
    const int row = TempTable::MoveUp(Table(), TempRow());
    RefreshTempGrid();
    SelectTempRow(row);
}

void TCANForm::TempMoveDownButtonClick(QObject*) {
    const int row = TempTable::MoveDown(Table(), TempRow());
    RefreshTempGrid();
    SelectTempRow(row);
}

// The edits already went into the vehicle's setup as they were made, so this only leaves the page
// and saves the settings. Cancel on the valve panel does not take them back, because they are not
// part of its working copy.
void TCANForm::TempAcceptButtonClick(QObject*) {
    System().Back();
    System().SaveSettings(true);
}
