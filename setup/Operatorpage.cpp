// The operator list and the operator editor.
#include "Operatorpage.h"

#include "ControlClick.h"
#include "OperatorType.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

TOperatorForm* OperatorForm = nullptr;

namespace {

// The page keeps no copy of the records: what the handlers change here is the system manager's own
// list.
FrameList<OperatorType>& Operators() {
    return System().Operators;
}

QString Tr(const char* english) {
    return ToQString(SystemManager::Translate(UString(english)));
}

// A bottom-bar button at the slot of its function key.
TBitBtn* BarButton(QWidget* bar, const char* name, const char* caption, int key) {
    // Slots are 80 pixels apart: key 1 is at 2, key 3 at 162 and key 6 at 402, so a key without a
    // button leaves a gap in the bar.
    return new TBitBtn(bar, name, caption, QString::number(key), 2 + (key - 1) * 80, 4);
}

// Whole-row, single selection without editing lets the current row stand for one record. The grid
// starts without rows; the caller sets their number.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int columns) {
    auto* grid = new QTableWidget(0, columns, parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(40);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFont(PageFont(14));
    return grid;
}

// Saves the settings, saying so when they could not be written.
void SaveOperators() {
    if (!System().SaveSettings(false))
        System().ShowMessage(SystemManager::Translate("The settings could not be saved."), nullptr, false);
}

} // namespace

// The controls of all three pages are made once, here, so the handlers use the pointers without
// testing them.
TOperatorForm::TOperatorForm() : TPageForm("OperatorForm", "Operator") {
    BuildOperatorList();
    BuildOperatorEditor();
    BuildSetupOther();
}

void TOperatorForm::BuildOperatorList() {
    OperatorListPanel = new QFrame(this);
    OperatorListPanel->setObjectName("OperatorListPanel");
    OperatorListPanel->hide();
    OperatorListPanel->resize(800, 515);
    Label2 = new QLabel("  Operators", OperatorListPanel);
    Label2->setObjectName("Label2");
    Label2->setGeometry(0, 0, 640, 40);
    Label2->setFont(PageFont(16, true));
    OperatorGrid = MakeGrid(OperatorListPanel, "OperatorGrid", 1);
    OperatorGrid->setGeometry(0, 44, 604, 460);
    OperatorGrid->setColumnWidth(0, 600);
    // Two signals feed one handler. The first also reports moves by keyboard or by selectRow, the
    // second a click on the row that is already current, which changes no cell. A click on another
    // row arrives twice with the same row.
    connect(OperatorGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { OperatorGridSelectCell(OperatorGrid, column, row); });
    connect(OperatorGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { OperatorGridSelectCell(OperatorGrid, column, row); });
    SelectUpButton = new TBitBtn(OperatorListPanel, "SelectUpButton", "=ScrollUp", QString(), 620, 44);
    SelectUpButton->OnClick = [this](QObject* s) { SelectUpButtonClick(s); };
    SelectDownButton = new TBitBtn(OperatorListPanel, "SelectDownButton", "=ScrollDown", QString(), 620, 124);
    SelectDownButton->OnClick = [this](QObject* s) { SelectDownButtonClick(s); };

    OperatorListMenu = MakeBottomBar(this, "OperatorListMenu");
    MenuBackButton = BarButton(OperatorListMenu, "MenuBackButton", "=MenuBack", 1);
    MenuBackButton->OnClick = [this](QObject* s) { MenuBackButtonClick(s); };
    AddButton = BarButton(OperatorListMenu, "AddButton", "=AddNewOperator", 3);
    AddButton->OnClick = [this](QObject* s) { AddButtonClick(s); };
    EditButton = BarButton(OperatorListMenu, "EditButton", "=ArrowEdit", 4);
    EditButton->OnClick = [this](QObject* s) { EditButtonClick(s); };
    DeleteButton = BarButton(OperatorListMenu, "DeleteButton", "=Delete", 6);
    DeleteButton->OnClick = [this](QObject* s) { DeleteButtonClick(s); };
}

void TOperatorForm::BuildOperatorEditor() {
    OperatorEditPanel = new QFrame(this);
    OperatorEditPanel->setObjectName("OperatorEditPanel");
    OperatorEditPanel->hide();
    OperatorEditPanel->resize(800, 515);
    auto* label1 = new QLabel("Name:", OperatorEditPanel);
    label1->setObjectName("Label1");
    label1->setGeometry(20, 20, 120, 40);
    label1->setFont(PageFont(14));
    O_TitleEdit = new QLineEdit(OperatorEditPanel);
    O_TitleEdit->setObjectName("O_TitleEdit");
    O_TitleEdit->setGeometry(150, 20, 450, 40);
    O_TitleEdit->setFont(PageFont(14));
    // Keys typed into the box do not change it; a click hands it to the system manager's EditClick
    // instead.
    O_TitleEdit->setReadOnly(true);
    SetTag(O_TitleEdit, 0);
    ControlClick::Set(O_TitleEdit, [](QObject* s) { System().EditClick(s); });
    auto* label3 = new QLabel("Times:", OperatorEditPanel);
    label3->setObjectName("Label3");
    label3->setGeometry(20, 80, 120, 40);
    label3->setFont(PageFont(14));
    OperatorTimeGrid = MakeGrid(OperatorEditPanel, "OperatorTimeGrid", 2);
    OperatorTimeGrid->setGeometry(150, 80, 450, 124);
    OperatorTimeGrid->setColumnWidth(0, 250);
    OperatorTimeGrid->setColumnWidth(1, 190);
    OperatorTimeGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // TransferOperator fills exactly these three rows. At 40 pixels each they take 120 of the
    // grid's height of 124.
    OperatorTimeGrid->setRowCount(3);

    OperatorEditMenu = MakeBottomBar(this, "OperatorEditMenu");
    OperatorEditAcceptButton = BarButton(OperatorEditMenu, "OperatorEditAcceptButton", "=Accept", 1);
    OperatorEditAcceptButton->OnClick = [this](QObject* s) { OperatorEditAcceptButtonClick(s); };
    OperatorEditCancelButton = BarButton(OperatorEditMenu, "OperatorEditCancelButton", "=Cancel", 2);
    OperatorEditCancelButton->OnClick = [this](QObject* s) { OperatorEditCancelButtonClick(s); };
}

// The list is filled before it is pushed, and a new operator's editor is pushed on top of it.
void TOperatorForm::ShowPage(int add) {
    UpdateOperatorList();
    System().PushPage(OperatorListPanel, OperatorListMenu, 0);
    if (add != 0) AddButtonClick(this);
}

// Rebuilds the grid from the list. Changing the number of rows can move the grid's current cell,
// and without selecting_ that signal would make another operator current. The flag is a plain
// bool, not a counter, so it is dropped before SelectCurrentRow raises it for itself.
void TOperatorForm::UpdateOperatorList() {
    FrameList<OperatorType>& operators = Operators();
    selecting_ = true;
    OperatorGrid->setRowCount(int(operators.Count()));
    for (uint32_t i = 0; i < operators.Count(); ++i)
        OperatorGrid->setItem(int(i), 0, new QTableWidgetItem(ToQString(operators.At(i).Title)));
    selecting_ = false;
    SelectCurrentRow();
}

void TOperatorForm::SelectCurrentRow() {
    FrameList<OperatorType>& operators = Operators();
    if (operators.Count() == 0) return;
    // An index past the end shows row 0: with 3 operators and index 5 the first row is
    // highlighted. The list's own index is left as it is, because the guard keeps the cell handler
    // out.
    const uint32_t current = operators.CurrentIndex() < operators.Count() ? operators.CurrentIndex() : 0;
    selecting_ = true;
    OperatorGrid->selectRow(int(current));
    selecting_ = false;
}

void TOperatorForm::OperatorGridSelectCell(QObject*, int, int row) {
    // The grid reports row -1 when it has no current cell, so the sign is tested before the cast
    // to unsigned.
    if (selecting_ || row < 0 || uint32_t(row) >= Operators().Count()) return;
    SetCurrentOperator(Operators(), uint32_t(row));
}

void TOperatorForm::SelectUpButtonClick(QObject*) {
    const int row = OperatorGrid->currentRow();
    if (row > 0) OperatorGrid->selectRow(row - 1); // the cell handler makes it current
}

void TOperatorForm::SelectDownButtonClick(QObject*) {
    const int row = OperatorGrid->currentRow();
    // With 3 operators and row 2 the test is 3 < 3 and the selection stays. With no current row,
    // -1 + 1 gives 0, which picks the first operator unless the list is empty.
    if (uint32_t(row + 1) < Operators().Count()) OperatorGrid->selectRow(row + 1);
}

// The record is in the list before the editor opens, so leaving the editor with Cancel does not
// take it out again.
void TOperatorForm::AddButtonClick(QObject*) {
    AddOperator(Operators());
    UpdateOperatorList();
    EditButtonClick(this);
}

void TOperatorForm::EditButtonClick(QObject*) {
    // The current record of an empty list would be made on asking for it.
    if (Operators().Count() == 0) return;
    // The boxes are filled from the current record before the editor appears.
    TransferOperator(false);
    System().PushPage(OperatorEditPanel, OperatorEditMenu, 0);
}

// Storing takes over the name alone; the hours are shown but not written back. The record is
// fetched by reference, so the new name is in the list at once. Callers that load check for an
// empty list first.
void TOperatorForm::TransferOperator(bool store) {
    OperatorType& record = Operators().Current();
    if (store) {
        record.Title = ToUString(O_TitleEdit->text());
        return;
    }
    O_TitleEdit->setText(ToQString(record.Title));
    const struct {
        const char* caption;
        double hours;
    } rows[] = {
        {"Elapsed", record.TotalTime}, {"Engaged", record.EngagedTime}, {"Applied", record.ApplicationTime}};
    for (int row = 0; row < 3; ++row) {
        OperatorTimeGrid->setItem(row, 0, new QTableWidgetItem(Tr(rows[row].caption)));
        // Hours are rounded to whole numbers for display: 12.6 appears as 13.
        OperatorTimeGrid->setItem(row, 1,
                                  new QTableWidgetItem(ToQString(UString::Format("%.0lf", rows[row].hours))));
    }
}

void TOperatorForm::DeleteButtonClick(QObject*) {
    if (Operators().Count() == 0) return;
    // Nothing is deleted here; the removal waits in the callback for the answer.
    System().ShowMessage(
        SystemManager::Translate("Confirm Delete Operator?"),
        [this](bool yes) { DeleteOperatorConfirmed(yes); }, true);
}

void TOperatorForm::DeleteOperatorConfirmed(bool yes) {
    if (!yes) return;
    // The row is read when the answer comes, not when the question was put, so it is checked again
    // against the grid.
    const int row = OperatorGrid->currentRow();
    if (row < 0 || row >= OperatorGrid->rowCount()) return;
    DeleteOperator(Operators(), uint32_t(row));
    UpdateOperatorList();
    // Gone for good: the file says so at once.
    SaveOperators();
}

// The name is stored before the grid is rebuilt, so the list shows it on return. Saving comes
// last, so a message about a failed save appears after the editor has been left.
void TOperatorForm::OperatorEditAcceptButtonClick(QObject*) {
    TransferOperator(true);
    UpdateOperatorList();
    System().Back();
    SaveOperators();
}

// The text in the name box is dropped because TransferOperator is not called to store it. The
// settings are still saved, which includes an operator just added.
void TOperatorForm::OperatorEditCancelButtonClick(QObject*) {
    MenuBackButtonClick(this);
}

void TOperatorForm::MenuBackButtonClick(QObject*) {
    System().Back();
    SaveOperators();
}
