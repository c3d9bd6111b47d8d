/*
 * Runs the list of vehicles or implements and the way into and out of their editors. One mode flag
 * picks which of the two record lists the ShownList helper works on, so the same handlers serve
 * both. The grid mirrors that list: choosing a row stores the record index, and the editors then
 * work on the current record. Changes to the list therefore go through RefreshList and then
 * SelectCurrentRow, with a guard flag keeping these refills from being taken for the operator's
 * choice. Leaving through Accept or Menu Back saves the settings, while Cancel does not.
 */
#include "Vehicleselect.h"

#include "Editnum.h"
#include "Edittext.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "Tankpage.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <vector>

TVehicleSelectForm* VehicleSelectForm = nullptr;

namespace {

GuideData& Data() {
    return Guide().Data();
}

// The titles, count and current index of the list the page shows.
struct ShownList {
    bool implements;
    uint32_t Count() const { return implements ? Data().Implements.Count() : Data().Vehicles.Count(); }
    // A stored index that is no longer below the count reads as 0. An empty list also gives 0, so
    // callers check Count() before using the result as a record.
    uint16_t CurrentIndex() const {
        const uint16_t index =
            implements ? Data().Implements.CurrentIndex() : Data().Vehicles.CurrentIndex();
        return index < Count() ? index : 0;
    }
    // An index not below the count stores 0.
    void SetCurrent(uint32_t index) const {
        const uint16_t stored = index < Count() ? uint16_t(index) : 0;
        if (implements)
            Data().Implements.SetCurrentIndex(stored);
        else
            Data().Vehicles.SetCurrentIndex(stored);
    }
    UString Title(uint32_t index) const {
        return implements ? Data().Implements.At(index).Setup().Title : Data().Vehicles.At(index).Setup().Title;
    }
    // The new record is taken to be the last one: with 3 records before the call, the result is 3.
    uint32_t AddNew() const {
        if (implements) {
            Data().Implements.AddEmpty();
            return Data().Implements.Count() - 1;
        }
        Data().Vehicles.AddEmpty();
        return Data().Vehicles.Count() - 1;
    }
    void DeleteAt(uint32_t index) const {
        if (implements)
            Data().Implements.DeleteAt(index);
        else
            Data().Vehicles.DeleteAt(index);
    }
};

} // namespace

TVehicleSelectForm::TVehicleSelectForm() : TPageForm("VehicleSelectForm", "Vehicle Select") {
    // The builders come first because the tab controls they create are dereferenced at the end of
    // this constructor.
    BuildListPage();
    BuildVehicleEditor();
    BuildImplementEditor();
    EditMenu = MakeBottomBar(this, "EditMenu");
    AcceptButton = new TBitBtn(EditMenu, "AcceptButton", "=Accept", "1", 2, 4);
    AcceptButton->OnClick = [this](QObject* s) { AcceptButtonClick(s); };
    CancelButton = new TBitBtn(EditMenu, "CancelButton", "=Cancel", "2", 80, 4);
    CancelButton->OnClick = [this](QObject* s) { CancelButtonClick(s); };
    VehicleControl->setCurrentIndex(0);
    ImplementControl->setCurrentIndex(0);
    IS_SprayControl->setCurrentIndex(0);
}

void TVehicleSelectForm::BuildListPage() {
    SelectPanel = new QFrame(this);
    SelectPanel->setObjectName("SelectPanel");
    SelectPanel->hide();
    SelectPanel->resize(800, 515);
    TitleLabel = new QLabel(SelectPanel);
    TitleLabel->setObjectName("TitleLabel");
    TitleLabel->setGeometry(0, 0, 640, 40);
    TitleLabel->setFont(PageFont(16, true));
    SelectGrid = new QTableWidget(0, 1, SelectPanel);
    SelectGrid->setObjectName("SelectGrid");
    SelectGrid->setGeometry(0, 44, 604, 460);
    SelectGrid->horizontalHeader()->hide();
    SelectGrid->verticalHeader()->hide();
    SelectGrid->setColumnWidth(0, 600);
    SelectGrid->verticalHeader()->setDefaultSectionSize(40);
    SelectGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SelectGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SelectGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SelectGrid->setFont(PageFont(14));
    // The signal gives row before column and the handler takes column before row, hence the swap.
    // It also fires when code moves the current cell, which is why selecting_ exists.
    connect(SelectGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { SelectGridSelectCell(SelectGrid, column, row); });
    // Each entry holds the address of the member to fill, so one loop both creates the button and
    // stores it. The buttons stand 80 apart, from 44 to 364.
    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
        int y;
        void (TVehicleSelectForm::*handler)(QObject*);
    } buttons[] = {
        {&SelectAddButton, "SelectAddButton", "=AddNew", 44, &TVehicleSelectForm::SelectAddButtonClick},
        {&SelectEditButton, "SelectEditButton", "=ArrowEdit", 124, &TVehicleSelectForm::SelectEditButtonClick},
        {&SelectDeleteButton, "SelectDeleteButton", "=Delete", 204, &TVehicleSelectForm::SelectDeleteButtonClick},
        {&SelectUpButton, "SelectUpButton", "=ScrollUp", 284, &TVehicleSelectForm::SelectUpButtonClick},
        {&SelectDownButton, "SelectDownButton", "=ScrollDown", 364, &TVehicleSelectForm::SelectDownButtonClick},
    };
    // The handler is copied into the lambda because this table is gone once the function returns,
    // while the buttons live on.
    for (const auto& b : buttons) {
        *b.button = new TBitBtn(SelectPanel, b.name, b.caption, QString(), 620, b.y);
        (*b.button)->OnClick = [this, handler = b.handler](QObject* s) { (this->*handler)(s); };
    }
    SelectMenu = MakeBottomBar(this, "SelectMenu");
    MenuBackButton = new TBitBtn(SelectMenu, "MenuBackButton", "=MenuBack", "1", 2, 4);
    MenuBackButton->OnClick = [this](QObject* s) { MenuBackButtonClick(s); };
}

// Searches the two panels rather than the form, as a panel may have been given another parent. The
// implement panel goes first, so it wins if both hold the name. Gives null when neither does.
QWidget* TVehicleSelectForm::FindControl(const char* name) const {
    for (const QWidget* panel : {static_cast<QWidget*>(ImplementPanel), static_cast<QWidget*>(VehiclePanel)})
        if (panel != nullptr)
            if (QWidget* control = panel->findChild<QWidget*>(name)) return control;
    return nullptr;
}

void TVehicleSelectForm::InitPage() {
    System().TranslateControl(this);
    System().ReplaceButtons(this);
}

void TVehicleSelectForm::ShowPage(int kind) {
    // Kinds outside 0 to 4 fall back to the implement list: both -1 and 7 become 1.
    if (kind < 0 || kind > 4) kind = 1;
    implementMode_ = kind != 0;
    // The rows must exist before one can be selected, and the direct way into the editor below
    // relies on that selected row.
    RefreshList();
    SelectCurrentRow();
    if (kind <= 1) {
        System().PushPage(SelectPanel, SelectMenu, 0);
        return;
    }
    // Kinds 2 to 4 choose their tab and then go through the Edit handler, so the editor is filled
    // the same way as from the list, without the list being pushed first.
    if (kind == 2) ImplementControl->setCurrentWidget(I_LevelSheet);
    if (kind == 3) {
        IS_SprayControl->setCurrentIndex(0);
        ImplementControl->setCurrentWidget(I_SpraySheet);
    }
    if (kind == 4) ImplementControl->setCurrentWidget(I_BinSheet);
    SelectEditButtonClick(this);
}

void TVehicleSelectForm::RefreshList() {
    const ShownList list{implementMode_};
    TitleLabel->setText("  " + ToQString(SystemManager::Translate(implementMode_ ? "Implement" : "Vehicle")));
    const uint32_t count = list.Count();
    // Shrinking the grid can move its current cell and fire the cell handler. Without the guard
    // that would overwrite the stored index with whatever row the grid fell back to.
    selecting_ = true;
    SelectGrid->setRowCount(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        auto* item = new QTableWidgetItem(ToQString(list.Title(i)));
        // The grid owns its items and deletes the one it replaces, so repeated refreshes do not
        // pile up.
        SelectGrid->setItem(int(i), 0, item);
    }
    selecting_ = false;
    ShowPageButton(SelectEditButton, count > 0);
    ShowPageButton(SelectDeleteButton, count > 0);
}

void TVehicleSelectForm::SelectCurrentRow() {
    const ShownList list{implementMode_};
    selecting_ = true;
    if (list.Count() > 0) SelectGrid->selectRow(list.CurrentIndex());
    selecting_ = false;
}

void TVehicleSelectForm::SelectGridSelectCell(QObject*, int, int row) {
    // Row -1 means the grid has no current cell. Otherwise the choice is stored at once in the
    // GUI's data, with no save here.
    if (selecting_ || row < 0) return;
    const ShownList list{implementMode_};
    if (uint32_t(row) < list.Count()) list.SetCurrent(uint32_t(row));
}

void TVehicleSelectForm::SelectUpButtonClick(QObject*) {
    const int row = SelectGrid->currentRow();
    if (row > 0) SelectGrid->selectRow(row - 1); // the cell handler makes it current
}

void TVehicleSelectForm::SelectDownButtonClick(QObject*) {
    const int row = SelectGrid->currentRow();
    // With 3 records and row 2, 3 is not below 3 and the selection stays. With no current row, -1
    // + 1 selects the first record, if there is one.
    if (uint32_t(row + 1) < ShownList{implementMode_}.Count()) SelectGrid->selectRow(row + 1);
}

void TVehicleSelectForm::SelectAddButtonClick(QObject*) {
    const ShownList list{implementMode_};
    // The record is added before its index is stored, since SetCurrent would turn an index not yet
    // below the count into 0. It is already in the list when the editor opens, and Cancel does not
    // take it out.
    list.SetCurrent(list.AddNew());
    RefreshList();
    SelectCurrentRow();
    SelectEditButtonClick(this);
}

void TVehicleSelectForm::SelectEditButtonClick(QObject*) {
    const int row = SelectGrid->currentRow();
    // Without a valid row nothing opens, which also covers an empty list.
    if (row < 0 || uint32_t(row) >= ShownList{implementMode_}.Count()) return;
    if (implementMode_) {
        TransferImplement(false);
        System().PushPage(ImplementPanel, EditMenu, 1);
    } else {
        TransferVehicle(false);
        System().PushPage(VehiclePanel, EditMenu, 1);
    }
}

void TVehicleSelectForm::SelectDeleteButtonClick(QObject*) {
    const char* question = implementMode_
                               ? "Confirm Delete Implement? (This will remove all this implement's settings)"
                               : "Confirm Delete Vehicle? (This will remove all this vehicle's settings)";
    // Nothing is deleted here; the answer callback does it and looks up the row again.
    System().ShowMessage(SystemManager::Translate(question), [this](bool yes) { OnDeleteAnswer(yes); }, true);
}

void TVehicleSelectForm::OnDeleteAnswer(bool yes) {
    if (!yes) return;
    const ShownList list{implementMode_};
    const int row = SelectGrid->currentRow();
    if (row < 0 || uint32_t(row) >= list.Count()) return;
    // Read before the deletion, because CurrentIndex() checks against the count, which is about to
    // drop.
    uint32_t current = list.CurrentIndex();
    list.DeleteAt(uint32_t(row));
    // A record before the current one goes: the current one moves down with its slot.
    if (uint32_t(row) < current) --current;
    // With 4 records and current 2, deleting row 0 gives 1, still the same record. Deleting the
    // current record keeps the index, so the next one becomes current. If it was the last, 3 is
    // not below the new count of 3 and 0 is stored.
    list.SetCurrent(current);
    RefreshList();
    SelectCurrentRow();
}

void TVehicleSelectForm::EditClick(QObject* sender) {
    // At most one of the two pointers is set, and it stays set until OnEditValue uses it to find
    // where the answer belongs.
    touchedEdit_ = qobject_cast<QLineEdit*>(sender);
    touchedCombo_ = touchedEdit_ == nullptr ? qobject_cast<QComboBox*>(sender) : nullptr;
    if (touchedEdit_ == nullptr && touchedCombo_ == nullptr) return;
    const UString text = ToUString(touchedEdit_ ? touchedEdit_->text() : touchedCombo_->currentText());
    auto answer = [this](bool accepted, const UString& value) { return OnEditValue(accepted, value); };
    if (Tag(sender) == 1) {
        if (EditNumberForm != nullptr) EditNumberForm->EditValue(answer, text, UString(), 0, 0);
    } else if (EditTextForm != nullptr) {
        EditTextForm->EditText(answer, UString(), text);
    }
}

bool TVehicleSelectForm::OnEditValue(bool accepted, const UString& text) {
    if (!accepted) return true;
    // A combo box that is not editable only changes if one of its entries matches the text.
    if (touchedCombo_ != nullptr)
        touchedCombo_->setCurrentText(ToQString(text));
    else if (touchedEdit_ != nullptr)
        touchedEdit_->setText(ToQString(text));
    return true;
}

void TVehicleSelectForm::AcceptButtonClick(QObject*) {
    if (implementMode_) {
        // A refusal leaves the editor open with nothing stored or saved.
        if (!TransferImplement(true)) return;
        // Must run before DetachBinPanel, which clears the shown list that CopyBinLevels depends
        // on.
        CopyBinLevels();
    } else {
        TransferVehicle(true);
    }
    // The edited title may differ from the one in the grid.
    RefreshList();
    System().Back();
    System().SaveSettings(true);
    System().UpdateImplementDisplay();
    System().CheckSwathMismatch();
    DetachBinPanel();
}

void TVehicleSelectForm::CancelButtonClick(QObject*) {
    // The controls are not copied into the record; the next opening refills them from it.
    System().Back();
    DetachBinPanel();
}

// The bins tab.

void TVehicleSelectForm::AttachBinPanel(ImplementTypeStatic& implement) {
    // The tank page gets the address of the record's own bins, not a copy, so both Accept and
    // Cancel end by detaching.
    if (TankForm != nullptr)
        TankForm->ShowBinPanelIn(&implement.Applicator.Bins, I_BinSheet, TTankForm::ImplementEditor);
}

void TVehicleSelectForm::CopyBinLevels() {
    // No shown list means there are no levels to hand over.
    if (TankForm == nullptr || TankForm->ShownList() == nullptr) return;
    const BinList& bins = Data().CurrentImplement()->Applicator.Bins;
    // Limited to the shorter list: 4 bins in the record and 3 shown give 3 levels.
    const uint32_t count = std::min(bins.Count(), TankForm->ShownList()->Count());
    // The levels are copied by value into the change, so it does not reach back into the GUI's
    // records when it is applied. If the change is not taken the operator is told, and the accept
    // carries on.
    std::vector<double> levels;
    for (uint32_t i = 0; i < count; ++i)
        levels.push_back(bins.Get(i).State().Content);
    // The running bins may have changed in number by the time the engine takes the edit.
    const bool taken = Guide().Running().Change([levels](RunningCopy::View& running) {
        for (uint32_t i = 0; i < levels.size() && i < running.Bins.Count(); ++i)
            running.Bins.Get(i).State().Content = levels[i];
    });
    if (!taken)
        System().ShowMessage(
            SystemManager::Translate("The guidance engine is busy and did not take the bin levels."), nullptr,
            false);
}

void TVehicleSelectForm::DetachBinPanel() {
    // Only a panel in the bins tab is the editor's: elsewhere the tank page shows it for itself.
    QFrame* panel = TankForm != nullptr ? TankForm->BinPanel : nullptr;
    if (panel == nullptr || panel->parentWidget() != I_BinSheet) return;
    TankForm->ClearShownList();
    // Back to its own form, so that the editor's tab never owns it.
    I_BinSheet->layout()->removeWidget(panel);
    // Leaving the layout does not change the panel's parent, so setParent is needed as well. After
    // that a second call stops at the parent check above.
    panel->hide();
    panel->setParent(TankForm);
}

void TVehicleSelectForm::MenuBackButtonClick(QObject*) {
    // Choices, additions and deletions made on the list have so far only changed the GUI's data;
    // this is where they are saved.
    System().SaveSettings(true);
    System().Back();
    System().UpdateImplementDisplay();
    System().CheckSwathMismatch();
}
