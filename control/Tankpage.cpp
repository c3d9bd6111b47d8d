// The tank page's bin panel: the show modes, the tabs and the selected bin's controls, the keypad edits,
// fill and empty, adding, deleting and copying bins, leaving, and the live values.

#include "Tankpage.h"

#include "Editnum.h"
#include "GPSFarm.h"
#include "GPSJob.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TankRules.h"
#include "TankpageParts.h"
#include "UDBFileText.h"
#include "RunModes.h"
#include "Vehiclepage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TTankForm* TankForm = nullptr;

using namespace TankParts;

// All four builders have to run before the first refresh, because UpdateDisplay writes to set-up,
// service and speed labels that CreateBinPanel does not make. The timer gets a name and an
// interval here but is neither connected nor started.
TTankForm::TTankForm() : TPageForm("TankForm", "Tank") {
    CreateBinPanel();
    CreateBinSetupPanel();
    CreateProductPanels();
    CreateServicePanels();
    // The form's own timer does nothing; the page refreshes from the main window's tick.
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(250);
}

// Stacks the tab bar, the panel of the selected bin and the row of list buttons. The bin's panel
// holds three columns: level, rates, and product with calibration. BinMenu is a child of the form
// and not of BinPanel, so it stays behind when ShowBinPanelIn moves the panel into another host.
void TTankForm::CreateBinPanel() {
    BinPanel = PagePanel(this, "BinPanel");
    auto* page = new QVBoxLayout(BinPanel);
    BinControl = new QTabBar(BinPanel);
    BinControl->setObjectName("BinControl");
    BinControl->setExpanding(false);
    // currentChanged fires for changes made by code as well as by a tap, so code that rebuilds the
    // tabs has to block the signal or it re-enters RefreshBinPanel through BinControlChange.
    connect(BinControl, &QTabBar::currentChanged, this, [this](int) { BinControlChange(BinControl); });
    page->addWidget(BinControl);

    BinSinglePanel = Panel(BinPanel, "BinSinglePanel");
    auto* single = new QHBoxLayout(BinSinglePanel);
    page->addWidget(BinSinglePanel, 1);

    BinLevelPanel = Panel(BinSinglePanel, "BinLevelPanel");
    auto* level = new QGridLayout(BinLevelPanel);
    SizeEdit = Edit(BinLevelPanel, "SizeEdit", [this](QObject* s) { SizeEditClick(s); });
    UnitCombo = Combo(BinLevelPanel, "UnitCombo");
    // The unit follows the product, so the combo only displays it. Its change signal can still
    // come from code, which is why the places that refill or move it block signals first.
    UnitCombo->setEnabled(false);
    connect(UnitCombo, &QComboBox::currentIndexChanged, this, [this](int) { UnitComboChange(UnitCombo); });
    LevelEdit = Edit(BinLevelPanel, "LevelEdit", [this](QObject* s) { LevelEditClick(s); });
    LevelUnitLabel = Label(BinLevelPanel, "LevelUnitLabel", "L");
    LevelAlertEdit = Edit(BinLevelPanel, "LevelAlertEdit", [this](QObject* s) { LevelAlertEditClick(s); });
    Row(level, 0, "Capacity", SizeEdit, UnitCombo);
    Row(level, 1, "Level", LevelEdit, LevelUnitLabel);
    Row(level, 2, "Alert", LevelAlertEdit, new QLabel("%"));
    auto* levelButtons = new QHBoxLayout;
    levelButtons->setSpacing(8);
    EditFillButton = Button(BinLevelPanel, "EditFillButton", QString::fromUtf8("Fill \u2191"), 80);
    EditFlushButton = Button(BinLevelPanel, "EditFlushButton", QString::fromUtf8("Empty \u2193"), 80);
    EditCalculateButton = Button(BinLevelPanel, "EditCalculateButton", "=Calculator", 76, 60);
    EditFillButton->OnClick = [this](QObject* s) { EditFillButtonClick(s); };
    EditFlushButton->OnClick = [this](QObject* s) { EditFlushButtonClick(s); };
    EditCalculateButton->OnClick = [this](QObject* s) { EditCalculateButtonClick(s); };
    levelButtons->addWidget(EditFillButton);
    levelButtons->addWidget(EditFlushButton);
    levelButtons->addWidget(EditCalculateButton);
    level->addLayout(levelButtons, 3, 0, 1, 3);
    level->setRowStretch(4, 1);
    single->addWidget(BinLevelPanel);

    BinRatePanel = Panel(BinSinglePanel, "BinRatePanel");
    auto* rate = new QGridLayout(BinRatePanel);
    TargetRateEdit = Edit(BinRatePanel, "TargetRateEdit", [this](QObject* s) { TargetRateEditClick(s); });
    TargetRateStepEdit = Edit(BinRatePanel, "TargetRateStepEdit", [this](QObject* s) { TargetRateStepEditClick(s); });
    TargetRateAlarmEdit =
        Edit(BinRatePanel, "TargetRateAlarmEdit", [this](QObject* s) { TargetRateAlarmEditClick(s); });
    ScaleMinEdit = Edit(BinRatePanel, "ScaleMinEdit", [this](QObject* s) { ScaleMinEditClick(s); });
    ScaleMaxEdit = Edit(BinRatePanel, "ScaleMaxEdit", [this](QObject* s) { ScaleMaxEditClick(s); });
    TargetUnitLabel = Label(BinRatePanel, "TargetUnitLabel", QString());
    TargetStepUnitLabel = Label(BinRatePanel, "TargetStepUnitLabel", QString());
    TargetAlarmUnitLabel = Label(BinRatePanel, "TargetAlarmUnitLabel", QString());
    ScaleMinUnitLabel = Label(BinRatePanel, "ScaleMinUnitLabel", QString());
    ScaleMaxUnitLabel = Label(BinRatePanel, "ScaleMaxUnitLabel", QString());
    Row(rate, 0, "Rate", TargetRateEdit, TargetUnitLabel);
    Row(rate, 1, "Rate Step", TargetRateStepEdit, TargetStepUnitLabel);
    Row(rate, 2, "Rate Alarm", TargetRateAlarmEdit, TargetAlarmUnitLabel);
    Row(rate, 3, "Scale Minimum", ScaleMinEdit, ScaleMinUnitLabel);
    Row(rate, 4, "Scale Maximum", ScaleMaxEdit, ScaleMaxUnitLabel);
    EditSetupButton = Button(BinRatePanel, "EditSetupButton", "=Setup", 76, 60);
    EditSetupButton->OnClick = [this](QObject* s) { EditSetupButtonClick(s); };
    rate->addWidget(EditSetupButton, 5, 1);
    rate->setRowStretch(6, 1);
    single->addWidget(BinRatePanel);

    auto* product = new QGridLayout;
    ProductCombo = Combo(BinSinglePanel, "ProductCombo");
    ProductCombo->setPlaceholderText("Undefined");
    ProductCombo->setMinimumWidth(160);
    // activated comes only from a choice by the user, unlike currentIndexChanged. Refilling the
    // combo or moving its index during a refresh therefore does not write a product into the bin.
    connect(ProductCombo, &QComboBox::activated, this, [this](int) { ProductComboChange(ProductCombo); });
    ManageProductListButton = Button(BinSinglePanel, "ManageProductListButton", "=ArrowEdit", 76, 60);
    ManageProductListButton->OnClick = [this](QObject* s) { ManageProductListButtonClick(s); };
    product->addWidget(new QLabel("Product"), 0, 0);
    product->addWidget(ProductCombo, 0, 1);
    product->addWidget(ManageProductListButton, 0, 2);
    SpreaderPanel = Panel(BinSinglePanel, "SpreaderPanel");
    auto* spreader = new QHBoxLayout(SpreaderPanel);
    spreader->setContentsMargins(0, 0, 0, 0);
    SpreaderGateEdit = Edit(SpreaderPanel, "SpreaderGateEdit", [this](QObject* s) { SpreaderGateEditClick(s); });
    spreader->addWidget(new QLabel("Gate opening"));
    spreader->addWidget(SpreaderGateEdit);
    spreader->addWidget(new QLabel("mm"));
    product->addWidget(SpreaderPanel, 1, 0, 1, 3);
    product->addWidget(new QLabel("Calibration"), 2, 0, 1, 3);
    CalibrationGrid = Grid(BinSinglePanel, "CalibrationGrid");
    product->addWidget(CalibrationGrid, 3, 0, 1, 3);
    single->addLayout(product, 1);

    Panel2 = Panel(BinPanel, "Panel2");
    auto* buttons = new QHBoxLayout(Panel2);
    addNewButton = Button(Panel2, "addNewButton", "Add Tank/Bin", 140);
    DeleteButton = Button(Panel2, "DeleteButton", "Delete Tank/Bin", 140);
    CopyJobButton = Button(Panel2, "CopyJobButton", "Copy from Job", 140);
    CopyImplementButton = Button(Panel2, "CopyImplementButton", "Copy from Implement", 160);
    addNewButton->OnClick = [this](QObject* s) { addNewButtonClick(s); };
    DeleteButton->OnClick = [this](QObject* s) { DeleteButtonClick(s); };
    CopyJobButton->OnClick = [this](QObject* s) { CopyJobButtonClick(s); };
    CopyImplementButton->OnClick = [this](QObject* s) { CopyImplementButtonClick(s); };
    for (TBitBtn* button : {addNewButton, DeleteButton, CopyJobButton, CopyImplementButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    page->addWidget(Panel2);

    BinMenu = Bar(this, "BinMenu");
    MenuBackButton = BarButton(BinMenu, "MenuBackButton", "=MenuBack", "1", 0);
    MenuBackButton->OnClick = [this](QObject* s) { MenuBackButtonClick(s); };
}

// The base InitPage swaps buttons for their replacements, so the enabled state has to be set
// before it is called. The filters installed afterwards let eventFilter see these four panels
// being hidden.
void TTankForm::InitPage() {
    // Never shown: hidden for good when the buttons are replaced.
    BinSetupInputCalibrateResetButton->setEnabled(false);
    TPageForm::InitPage();
    SetupUnlockPanel->installEventFilter(this);
    SetupTestPanel->installEventFilter(this);
    SetupTestSimplePanel->installEventFilter(this);
    BinSetupPanel->installEventFilter(this);
}

// The page number is ignored. The index is passed by value, so the refresh inside ShowBins can
// reset selected_ without losing the bin that was asked for.
void TTankForm::ShowPage(int) { ShowImplementBins(selected_, true); }

// A button may have been swapped for a TRGButton that takes its place on screen. Visibility then
// goes to the replacement alone, so calling setVisible directly on a page button would miss the
// one the user sees.
void TTankForm::SetButtonVisible(TBitBtn* button, bool visible) {
    if (TRGButton* replacement = System().FindButton(button))
        replacement->setVisible(visible);
    else
        button->setVisible(visible);
}

// Show modes.

void TTankForm::ShowBins(BinList* list, bool withRates) {
    // Set before the null check, so passing null detaches the page from its former list without
    // opening anything. The page does not own the list and edits it in place, so the list has to
    // outlive its use here.
    shown_ = list;
    if (list == nullptr) return;
    // RefreshBinPanel reads this flag to decide whether the delete button is shown, so it has to
    // be set before the refresh below.
    restricted_ = !withRates;
    BinLevelPanel->show();
    BinRatePanel->setVisible(withRates);
    SetButtonVisible(CopyJobButton, true);
    SetButtonVisible(CopyImplementButton, false);
    RefreshBinPanel();
    System().PushPage(BinPanel, BinMenu, 1);
}

void TTankForm::ShowImplementBins(uint32_t binIndex, bool withRates) {
    // ShowBins goes first because it brings the tab count in line with the implement's list, and
    // the next line checks the index against that count. With three tabs, index 2 is kept and
    // index 5 becomes 0. The second refresh then fills the controls for the bin finally chosen.
    ShowBins(&Guide().Data().CurrentImplement()->Applicator.Bins, withRates);
    selected_ = binIndex < uint32_t(BinControl->count()) ? binIndex : 0;
    RefreshBinPanel();
}

// Lends the bin panel to another page's widget instead of pushing it as a page of its own. In
// JobEditor mode only the product and calibration column stays, and the list can be replaced from
// the implement but not extended or shortened. In other modes the full editor is shown.
void TTankForm::ShowBinPanelIn(BinList* list, QWidget* host, int mode) {
    shown_ = list;
    if (list == nullptr || host == nullptr) return;
    const bool job = mode == JobEditor;
    restricted_ = job;
    BinLevelPanel->setVisible(!job);
    BinRatePanel->setVisible(!job);
    SetButtonVisible(addNewButton, !job);
    SetButtonVisible(DeleteButton, !job);
    SetButtonVisible(CopyJobButton, !job);
    SetButtonVisible(CopyImplementButton, job);
    // The host gets a layout only the first time. Later calls reuse it, as a widget can hold only
    // one layout.
    if (host->layout() == nullptr) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    BinPanel->setParent(host);
    host->layout()->addWidget(BinPanel);
    RefreshBinPanel();
    // Qt hides a widget when its parent is changed, so the panel has to be shown again after the
    // move.
    BinPanel->show();
}

// Gives the bin behind the current tab, pulling a stale index back to 0, or tells the user that
// there are no bins and returns null. The pointer refers into the list and may not survive a
// change of it, so the keypad callbacks call this again instead of keeping the pointer.
BinType* TTankForm::SelectedBin() {
    if (shown_ == nullptr || shown_->Count() == 0) {
        ShowNoBins();
        return nullptr;
    }
    if (selected_ >= shown_->Count()) selected_ = 0;
    return &shown_->Get(selected_);
}

void TTankForm::ShowNoBins() {
    System().ShowMessage(System().Translate(UString("No Bins Defined")), nullptr, false);
}

// Looks the tab index up in the current implement's bins, whichever list is shown. The result is
// null when the implement has fewer bins. UpdateDisplay takes its live values from this bin, and
// the level and capacity edits use it to decide whether the running copy is involved.
BinType* TTankForm::ImplementBin() {
    BinList& bins = Guide().Data().CurrentImplement()->Applicator.Bins;
    return selected_ < bins.Count() ? &bins.Get(selected_) : nullptr;
}

bool TTankForm::ChangeLiveBin(std::function<void(BinType&)> change) {
    // The index is copied and the callback moved into the lambda, so the change does not depend on
    // the page's selection at the moment it is applied. When there is no running bin the callback
    // is skipped.
    const uint32_t index = selected_;
    GuideMain::RunningAccess running = Guide().Running();
    // The running bins are addressed by the page's index, or by the first bin when the engine has fewer.
    return running.Change([index, change = std::move(change)](RunningCopy::View& live) {
        if (live.Bins.Count() == 0) return;
        change(live.Bins.Get(index < live.Bins.Count() ? index : 0));
    });
}

// Hands the mirrored bin to the callback while the access object is still in scope, so callers
// should copy out what they need and not keep the reference. False means that no bin is running
// and the callback was not called, which leaves a caller's preset value as it was.
bool TTankForm::ReadLiveBin(const std::function<void(const BinType&)>& read) {
    GuideMain::RunningAccess running = Guide().Running();
    const BinList& bins = running.Mirror().Bins;
    if (bins.Count() == 0) return false;
    read(bins.Get(selected_ < bins.Count() ? selected_ : 0));
    return true;
}

// The panel.

void TTankForm::RefreshBinPanel() {
    // Brings every control in line with the shown list and the selected index. It is more than a
    // redraw: it can reset the selection, take over the product's unit, clear the gate opening
    // and, through UpdateDisplay, raise the capacity, all in the shown list itself.
    if (shown_ == nullptr) return;
    const uint32_t count = shown_->Count();
    {
        const QSignalBlocker quiet(BinControl);
        // Tabs are added, removed and named only when the count differs. Which tab is removed does
        // not matter, because all the remaining ones are renamed from 1 upwards afterwards.
        if (uint32_t(BinControl->count()) != count) {
            while (uint32_t(BinControl->count()) > count)
                BinControl->removeTab(0);
            while (uint32_t(BinControl->count()) < count)
                BinControl->addTab(QString());
            for (int i = 0; i < BinControl->count(); ++i)
                BinControl->setTabText(i, ToQString(UString::Format(
                                              System().Translate(UString("Bin/Tank %u")).NarrowText(), i + 1)));
        }
        if (selected_ >= count) selected_ = 0;
        if (count > 0) BinControl->setCurrentIndex(int(selected_));
    }
    // An index past the end was set to 0 above, so this holds only for an empty list. The bin's
    // panel is then hidden and the function leaves before it touches a bin.
    if (selected_ >= count) {
        BinSinglePanel->hide();
        SetButtonVisible(DeleteButton, false);
        return;
    }
    BinSinglePanel->show();
    SetButtonVisible(DeleteButton, !restricted_);

    BinType& bin = shown_->Get(selected_);
    BinSetup& setup = bin.Setup();
    SizeEdit->setText(ToQString(UString::Format("%.0lf", setup.Size)));

    const ProductList& products = Guide().Data().Products;
    const int32_t product = products.FindByUid(setup.ProductUID);
    // A known product dictates the unit, so a change of unit in the product list reaches the bin
    // at its next refresh. A product that is not found leaves the bin's stored unit alone.
    if (product >= 0) setup.Unit = products.Get(uint32_t(product)).Unit;
    {
        // Without the block, clearing the combo and adding its first item would report index
        // changes, and UnitComboChange would write unit 0 into the bin before the right index is
        // set.
        const QSignalBlocker quiet(UnitCombo);
        UnitCombo->clear();
        for (uint16_t i = 0; i < ProductUnitCount(); ++i)
            UnitCombo->addItem(ToQString(System().Translate(UString(ProductUnits[i].Name))));
        UnitCombo->setCurrentIndex(setup.Unit < UnitCombo->count() ? setup.Unit : 0);
    }
    SetUnitLabels(setup.Unit);

    // The alarm level is stored as a fraction and shown in percent, so 0.15 reads "15".
    // LevelAlertEditClick converts it back.
    LevelAlertEdit->setText(ToQString(UString::Format("%.0lf", setup.AlarmRatio * 100)));
    TargetRateEdit->setText(ToQString(UString::Format("%.0lf", setup.Rate.Area)));
    TargetRateStepEdit->setText(ToQString(UString::Format("%.1lf", setup.Rate.Step)));
    TargetRateAlarmEdit->setText(ToQString(UString::Format("%.1lf", setup.Rate.Alarm)));
    ScaleMinEdit->setText(ToQString(UString::Format("%.1lf", setup.Scale.Min)));
    ScaleMaxEdit->setText(ToQString(UString::Format("%.0lf", setup.Scale.Max)));

    // The rows are added in the order of the product list, so the position returned by FindByUid
    // is also the row to select. For an unknown product the index is -1, and the combo shows its
    // placeholder.
    FillProductCombo();
    ProductCombo->setCurrentIndex(product >= 0 ? product : -1);
    ProductCombo->setPlaceholderText(ToQString(System().Translate(UString("Undefined"))));

    const bool spreader = (Guide().Data().CurrentImplement()->Setup().GuideMode & TankRules::kSpreader) != 0;
    SpreaderPanel->setVisible(spreader);
    // The gate opening has a meaning only for a spreader. For other implements the refresh stores
    // 0 in the shown bin and does not just hide the field.
    if (!spreader) setup.Rate.Set = 0;
    SpreaderGateEdit->setText(ToQString(UString::Format("%.0lf", setup.Rate.Set)));

    RefreshCalibrationGrid();
    UpdateDisplay();
}

void TTankForm::FillProductCombo() {
    const QSignalBlocker quiet(ProductCombo);
    ProductCombo->clear();
    const ProductList& products = Guide().Data().Products;
    for (uint32_t i = 0; i < products.Count(); ++i)
        ProductCombo->addItem(ToQString(products.Get(i).Title));
}

void TTankForm::SetUnitLabels(uint8_t unit) {
    const ProductUnit& row = GetProductUnit(unit);
    LevelUnitLabel->setText(QString::fromLatin1(row.ShortName));
    for (QLabel* label : {TargetUnitLabel, TargetStepUnitLabel, TargetAlarmUnitLabel, ScaleMinUnitLabel,
                          ScaleMaxUnitLabel})
        label->setText(QString::fromLatin1(row.RateUnit));
}

void TTankForm::BinControlChange(QObject*) {
    // The index is -1 while the bar has no tabs. Converting that to unsigned would give a huge bin
    // index, so the former selection is kept.
    if (BinControl->currentIndex() >= 0) selected_ = uint32_t(BinControl->currentIndex());
    RefreshBinPanel();
}

void TTankForm::UnitComboChange(QObject*) {
    // The signal can arrive while no list is shown or while the combo is empty. An index of -1
    // would otherwise be stored as unit 255.
    if (shown_ == nullptr || selected_ >= shown_->Count() || UnitCombo->currentIndex() < 0) return;
    const uint8_t unit = uint8_t(UnitCombo->currentIndex());
    shown_->Get(selected_).Setup().Unit = unit;
    SetUnitLabels(unit);
}

void TTankForm::ProductComboChange(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    const ProductList& products = Guide().Data().Products;
    const int index = ProductCombo->currentIndex();
    if (index >= 0 && uint32_t(index) < products.Count()) {
        const ProductType& product = products.Get(uint32_t(index));
        bin->Setup().ProductUID = product.UID;
        bin->Setup().Unit = product.Unit;
        {
            // Blocked so that UnitComboChange does not run. A product unit beyond the combo's
            // items is displayed as item 0, and the signal would then overwrite the unit just
            // stored in the bin with 0.
            const QSignalBlocker quiet(UnitCombo);
            UnitCombo->setCurrentIndex(product.Unit < UnitCombo->count() ? product.Unit : 0);
        }
        SetUnitLabels(product.Unit);
    }
    RefreshCalibrationGrid();
}

// Shows either the gate table of the bin's product, with one column per calibration point, or a
// single factor when there is no table with points. It has to run again whenever the product or
// the unit changes, as both decide what the grid contains.
void TTankForm::RefreshCalibrationGrid() {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    const BinType& bin = shown_->Get(selected_);
    const BinSetup& setup = bin.Setup();
    const QString pulse = ToQString(System().Translate(UString("Pulse/"))) +
                          QString::fromLatin1(GetProductUnit(setup.Unit).ShortName);
    const CalibrationProduct* table = nullptr;
    // The search does not stop at a match, so if two tables name the same product the later one is
    // shown.
    for (uint32_t i = 0; i < setup.Calibration.Count(); ++i)
        if (setup.Calibration.Get(i).ProductUID == setup.ProductUID) table = &setup.Calibration.Get(i);
    // A lone table answers for every product, as the calibration factor takes it.
    if (table == nullptr && setup.Calibration.Count() == 1) table = &setup.Calibration.Get(0);

    CalibrationGrid->clear();
    if (table != nullptr && table->Count() > 0) {
        CalibrationGrid->setRowCount(2);
        // Column 0 holds the row headings, so a table of three points needs four columns and point
        // i goes into column i + 1.
        CalibrationGrid->setColumnCount(int(table->Count()) + 1);
        SetCell(CalibrationGrid, 0, 0, ToQString(System().Translate(UString("Gate[mm]"))));
        SetCell(CalibrationGrid, 1, 0, pulse);
        for (uint32_t i = 0; i < table->Count(); ++i) {
            const CalibrationSet& set = table->Get(i);
            SetCell(CalibrationGrid, 0, int(i) + 1, ToQString(UString::Format("%.1lf", set.Rate)));
            SetCell(CalibrationGrid, 1, int(i) + 1, ToQString(UString::Format("%.3lf", set.Value())));
        }
    } else {
        CalibrationGrid->setRowCount(1);
        CalibrationGrid->setColumnCount(2);
        SetCell(CalibrationGrid, 0, 0, pulse);
        SetCell(CalibrationGrid, 0, 1, ToQString(UString::Format("%.3lf", bin.CalibrationFactor())));
    }
}

// Keypad edits.

void TTankForm::EditNumber(const UString& caption, const UString& text, double upper, double lower,
                           std::function<void(double)> apply) {
    // Shared path of the keypad edits: the keypad opens with the text, and on acceptance the
    // number goes to apply and the panel is refilled from the list. A cancelled entry changes
    // nothing. Note the order of the limits, upper before lower.
    if (EditNumberForm == nullptr) return;
    EditNumberForm->EditValue(
        [this, apply = std::move(apply)](bool accepted, const UString& value) {
            if (!accepted) return true;
            apply(value.ToDouble());
            RefreshBinPanel();
            return true;
        },
        text, caption, upper, lower);
}

namespace {

// The format is translated before the unit is inserted, so a translation has to keep the %s.
UString Captioned(const char* format, const UString& unit) {
    return UString::Format(System().Translate(UString(format)).NarrowText(), unit.NarrowText());
}

} // namespace

void TTankForm::LevelEditClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    double level = bin->State().Content;
    const bool live = ImplementBin() != nullptr;
    // The level changes while the machine works, so the keypad opens with the running value. If
    // nothing is running, the callback is not called and the stored level stays as the starting
    // text.
    if (live) ReadLiveBin([&level](const BinType& running) { level = running.State().Content; });
    EditNumber(System().Translate(UString("Level [L]")), UString::Format("%.0lf", level), 10000, 0,
               [this, live](double value) {
                   // The bin is looked up again because the list or the selection may have changed
                   // while the keypad was open. The value goes to the shown list and, when the
                   // implement had this bin at opening, to the running copy as well.
                   if (BinType* shown = SelectedBin()) shown->State().Content = value;
                   if (live) ChangeLiveBin([value](BinType& running) { running.State().Content = value; });
               });
}

void TTankForm::SizeEditClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    double size = bin->Setup().Size;
    const bool live = ImplementBin() != nullptr;
    if (live) ReadLiveBin([&size](const BinType& running) { size = running.Setup().Size; });
    EditNumber(System().Translate(UString("Capacity [L]")), UString::Format("%.0lf", size), 10000, 0,
               [this, live](double value) {
                   if (BinType* shown = SelectedBin()) shown->Setup().Size = value;
                   if (live) ChangeLiveBin([value](BinType& running) { running.Setup().Size = value; });
               });
}

void TTankForm::LevelAlertEditClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    EditNumber(System().Translate(UString("Alarm Level [%]")),
               UString::Format("%.0lf", bin->Setup().AlarmRatio * 100), 100, 0, [this](double value) {
                   // Percent is stored as a fraction: a keyed 15 becomes 0.15. The clamp keeps the
                   // stored ratio within 0 to 1 whatever the keypad returns.
                   if (BinType* shown = SelectedBin()) shown->Setup().AlarmRatio = std::clamp(value, 0.0, 100.0) * 0.01;
               });
}

void TTankForm::EditSetupValue(const char* caption, const char* format, double upper,
                               double& (*field)(BinSetup&)) {
    // The accessor returns a reference to one field of a setup. It reads the starting value now
    // and writes the result into a freshly looked up bin later, so each edit has to name its field
    // only once. These values go to the shown list and not to the running copy.
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    BinSetup& setup = bin->Setup();
    EditNumber(Captioned(caption, setup.RateUnitText()), UString::Format(format, field(setup)), upper, 0,
               [this, field](double value) {
                   if (BinType* shown = SelectedBin()) field(shown->Setup()) = value;
               });
}

void TTankForm::TargetRateEditClick(QObject*) {
    EditSetupValue("Application Rate [%s]", "%.0lf", 10000, [](BinSetup& s) -> double& { return s.Rate.Area; });
}

void TTankForm::TargetRateStepEditClick(QObject*) {
    EditSetupValue("Step Rate [%s]", "%.1lf", 1000, [](BinSetup& s) -> double& { return s.Rate.Step; });
}

void TTankForm::TargetRateAlarmEditClick(QObject*) {
    EditSetupValue("Alarm [%s]", "%.1lf", 10000, [](BinSetup& s) -> double& { return s.Rate.Alarm; });
}

void TTankForm::ScaleMaxEditClick(QObject*) {
    // The keypad opens with one decimal while the panel shows this value as a whole number, so a
    // maximum of 12.6 reads "13" on the page but "12.6" in the keypad.
    EditSetupValue("Scale Maximum [%s]", "%.1lf", 10000, [](BinSetup& s) -> double& { return s.Scale.Max; });
}

void TTankForm::ScaleMinEditClick(QObject*) {
    EditSetupValue("Scale Minimum [%s]", "%.1lf", 10000, [](BinSetup& s) -> double& { return s.Scale.Min; });
}

void TTankForm::SpreaderGateEditClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    EditNumber(System().Translate(UString("Gate Opening [mm]")), UString::Format("%.0lf", bin->Setup().Rate.Set),
               10000, 0, [this](double value) {
                   if (BinType* shown = SelectedBin()) shown->Setup().Rate.Set = value;
               });
}

// Fill and empty.

void TTankForm::EditFillButtonClick(QObject*) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    BinType& bin = shown_->Get(selected_);
    // Copied to a local so that the lambda carries the number itself and not a reference to the
    // shown bin. Only the content changes, so UpdateDisplay is enough and the full refresh is not
    // needed.
    const double full = bin.Setup().Size;
    bin.State().Content = full;
    ChangeLiveBin([full](BinType& running) { running.State().Content = full; });
    UpdateDisplay();
}

void TTankForm::EditFlushButtonClick(QObject*) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    shown_->Get(selected_).State().Content = 0;
    ChangeLiveBin([](BinType& running) { running.State().Content = 0; });
    UpdateDisplay();
}

// Adding, deleting and copying.

void TTankForm::addNewButtonClick(QObject*) {
    if (shown_ == nullptr) return;
    // A list past ten bins would lose its surplus when it is stored.
    if (shown_->Count() >= TankRules::kMaxBins) {
        System().ShowMessage(System().Translate(UString("No more than 10 Tank/Bins can be defined")), nullptr,
                             false);
        return;
    }
    // The reference points into the list, so the new bin is set up before anything else can change
    // the list.
    BinType& bin = shown_->AddNew();
    UDBFileText defaults{UString()};
    bin.Setup().Serialize(defaults, 0);
    // Set after Serialize so that this colour is the one that stays. The count already includes
    // the new bin, so the first bin of an empty list gets colour number 1 and the fourth gets
    // number 4.
    bin.Setup().Color = TankRules::NewBinColour(shown_->Count());
    selected_ = shown_->Count() - 1;
    RefreshBinPanel();
}

void TTankForm::DeleteButtonClick(QObject*) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    // The answer comes later, so the question remembers which list and which bin it was about. The
    // callback compares the list pointer with shown_ before it uses it, so a list that the page
    // has left is not touched.
    BinList* list = shown_;
    const uint32_t index = selected_;
    System().ShowMessage(
        System().Translate(UString("Confirm Delete Tank/Bin? (All its product details will also be deleted)")),
        [this, list, index](bool yes) {
            // The list may have gone or changed while the question was open.
            if (!yes || list != shown_ || index >= list->Count()) return;
            list->DeleteAt(index);
            // The refresh also repairs the selection. After deleting the last of three bins, index
            // 2 no longer fits the count of 2 and falls back to 0.
            RefreshBinPanel();
        },
        true);
}

// Copies setups bin by bin and only as far as both lists reach: with four bins in the job and
// three shown, the first three are overwritten. The number of shown bins and their contents stay
// as they are.
void TTankForm::CopyJobButtonClick(QObject*) {
    if (shown_ == nullptr) return;
    if (GPSJob* job = Guide().Data().CurrentJob()) {
        BinList& bins = job->Bins();
        if (&bins != shown_)
            for (uint32_t i = 0; i < bins.Count() && i < shown_->Count(); ++i)
                shown_->Get(i).Setup() = bins.Get(i).Setup();
    }
    RefreshBinPanel();
}

void TTankForm::CopyImplementButtonClick(QObject*) {
    if (shown_ == nullptr) return;
    BinList& bins = Guide().Data().CurrentImplement()->Applicator.Bins;
    // Unlike the copy from the job, this replaces the whole list, including the number of bins.
    // The assignment goes into the existing object, so shown_ still points to the right list.
    if (&bins != shown_) *shown_ = bins;
    RefreshBinPanel();
}

// Leaving.

void TTankForm::MenuBackButtonClick(QObject*) {
    System().Back();
    System().SaveSettings(true);
    // With no list shown, this button leads to the implement's bins with the rate panel hidden,
    // and there is nothing to store.
    if (shown_ == nullptr) {
        ShowImplementBins(0, false);
        return;
    }
    GPSJob* job = Guide().Data().CurrentJob();
    // The job is written only when the comparison finds a difference, which spares the saves after
    // merely looking at the page. This has to happen before shown_ is cleared.
    if (job != nullptr && TankRules::BinListsDiffer(*shown_, job->Bins())) StoreBinsInJob();
    // From here on a delete question still open finds another list and does nothing, and keypad
    // callbacks find no bin to write to.
    shown_ = nullptr;
}

// Copies the shown setups into the current job and saves both field and job. False covers two
// cases: nothing to store, because a list is missing or the shown list is the job's own, and a
// save that failed.
bool TTankForm::StoreBinsInJob() {
    GuideData& data = Guide().Data();
    GPSJob* job = data.CurrentJob();
    if (shown_ == nullptr || job == nullptr) return false;
    BinList& bins = job->Bins();
    if (&bins == shown_) return false;
    // The shown list keeps its bins: only the first ten go into the job.
    const uint32_t count = std::min(shown_->Count(), TankRules::kMaxBins);
    // The job's list is sized first so that each index below exists. Twelve shown bins give ten in
    // the job, and three give three. Only setups are copied, not the bins' contents.
    bins.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        bins.At(i).Setup() = shown_->Get(i).Setup();
    // Starts as true so that a missing field does not count as a failure. The job is saved even
    // when the field's save failed, because its call stands on the left of the &&.
    bool saved = true;
    if (GPSField* field = data.CurrentField()) saved = field->Save();
    // The bins are in the job's own record, which the field's save does not write.
    saved = job->Save() && saved;
    return saved;
}

// Published handlers bound to no control.

void TTankForm::EditButtonClick(QObject*) { System().PushPage(BinPanel, BinMenu, 1); }

void TTankForm::SetupButtonClick(QObject*) {
    if (VehicleForm != nullptr) VehicleForm->ShowPage(0);
}

void TTankForm::RunHoldButtonClick(QObject*) { RunHold = !RunHold; }

// Live values.

void TTankForm::UpdateDisplay() {
    // Runs often and expects a current implement to be there, as the pointer is dereferenced
    // without a test. Bin values are skipped when no bin is selected, while speed, fan and system
    // values are written in every call.
    GuideData& data = Guide().Data();
    ImplementTypeStatic& implement = *data.CurrentImplement();
    const ApplicatorState& applicator = implement.State().Applicator;
    const ImplementState::KorvexServiceState& korvex = implement.State().Korvex;
    const auto text = [](QLabel* label, const UString& value) { label->setText(ToQString(value)); };

    if (shown_ != nullptr && selected_ < shown_->Count()) {
        BinSetup& shownSetup = shown_->Get(selected_).Setup();
        // A capacity below 1 is raised to 1 in the shown list itself, so a keyed 0 comes back as 1
        // after the edit.
        if (shownSetup.Size < 1) {
            shownSetup.Size = 1;
            SizeEdit->setText(ToQString(UString::Format("%.0lf", shownSetup.Size)));
        }
        if (const BinType* bin = ImplementBin()) {
            const BinState& state = bin->State();
            const double factor = bin->CalibrationFactor();
            LevelEdit->setText(ToQString(UString::Format("%.0f", state.Content)));
            text(BinSetupInputRateLabel, UString::Format("%.3lf", state.Value1));
            text(BinSetupInputFreqLabel, UString::Format("%.2lf", state.Counter.Measured));
            text(BinSetupDemandRateLabel, UString::Format("%.3lf", state.Controller.TargetFlow));
            // The demanded flow times the calibration factor gives the pulse rate to expect from
            // the meter: a flow of 0.5 with a factor of 100 reads "50.00", to be compared with the
            // measured frequency.
            text(BinSetupDemandFreqLabel, UString::Format("%.2lf", state.Controller.TargetFlow * factor));
            text(BinSetupDemandControlLabel, UString::Format("%.3lf", state.Controller.Fraction * 100));
            text(BinSetupDemandPWM0Label, UString::Format("%.2lf", state.Controller.ChannelOther * 100));
            text(BinSetupDemandPWM1Label, UString::Format("%.2lf", state.Controller.Channel1 * 100));
            text(BinSetupDemandPWM2Label, UString::Format("%.0lf", state.Controller.Channel2 * 100));
            text(BinSetupDemandAmps0Label, UString::Format("%.3lf", state.Controller.Side1));
            text(BinSetupDemandAmps1Label, UString::Format("%.3lf", state.Controller.Side2));
            text(BinSetupInputCalibrateCountLabel,
                 UString::Format("%lu", static_cast<unsigned long>(state.Counter.PulseTotal)));
        }
    }

    // Item 1 shows the speed of the implement's sensor, anything else the forward velocity without
    // its sign. The factor 3.6 turns m/s into km/h, so a velocity of -2.5 reads "9.00".
    const double speed = BinSpeedCombo->currentIndex() == 1 ? applicator.SensorSpeed
                                                            : std::fabs(implement.State().Velocity.y);
    text(BinSpeedRateLabel, UString::Format("%.2lf", speed * 3.6));
    text(BinSpeedFreqLabel, UString::Format("%.2lf", applicator.RawSpeed));
    const bool fan = implement.Applicator.Fans.Count() > 0;
    // Only the first fan is shown. Without one the pointer is null and the three fan labels read
    // zero instead of keeping old values. The speed is multiplied by 60, so 20 reads "1200".
    const FanType* first = fan ? &implement.Applicator.Fans.Get(0) : nullptr;
    text(BinFanRateLabel, UString::Format("%.0lf", first != nullptr ? first->Speed * 60 : 0.0));
    text(BinFanFreqLabel, UString::Format("%.2lf", first != nullptr ? first->RawSpeed : 0.0));
    text(BinFanPressureLabel, UString::Format("%.2lf", first != nullptr ? first->PressureFilter.Value() : 0.0));
    text(BinSysVoltLabel, UString::Format("%.2lf", korvex.SupplyVolts));
    text(BinSysTempLabel, UString::Format("%.1lf", korvex.Temperature));
    // Only the low 16 bits of the rounded value are shown, so 65537 appears as 1.
    text(BinSysCANBUSLabel, UString::Format("%u:%u", unsigned(std::lround(korvex.Live3)) & 0xFFFF,
                                            unsigned(applicator.PendingWrites)));
    text(BinSysPeriodLabel, UString::Format("%.1lf", korvex.Live6 * 1000));
    text(BinSysPeriodMaxLabel, UString::Format("%.1lf", korvex.Live7 * 1000));
    {
        // The braces end the access to the running copy right after this one read, before the
        // calibration buttons are updated.
        GuideMain::RunningAccess running = Guide().Running();
        text(BinSetupBootLenLabel,
             UString::Format("%lu", static_cast<unsigned long>(running.Mirror().Service.FirmwareWordsLeft)));
    }
    // The buttons of a calibration run matter only while the set-up shows them.
    if (BinSetupPanel->isVisible()) UpdateCalibrateButtons(true);
}

// Panels that lose the screen.

bool TTankForm::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends Hide to visible child widgets as well when their parent is hidden, so these
    // reactions do not depend on which button led away from the page.
    if (event->type() == QEvent::Hide) {
        if (watched == BinSetupPanel) {
            // An output test or calibration run never goes on behind another page.
            const QSignalBlocker test(BinSetupOutputTestCheck);
            const QSignalBlocker external(BinSetupInputCalibrateCheck);
            // The signals are blocked so that clearing the boxes does not run their handlers. The
            // two calls below do the stopping explicitly, and they do it even when the boxes were
            // already clear.
            BinSetupOutputTestCheck->setChecked(false);
            BinSetupInputCalibrateCheck->setChecked(false);
            ApplyOutputTest(false);
            UpdateCalibrateButtons(false);
        } else if (watched == SetupUnlockPanel && !testPanelOpen_) {
            Lock();
        } else if ((watched == SetupTestPanel || watched == SetupTestSimplePanel) && testPanelOpen_) {
            TestPanelHidden();
        }
    }
    // The event is passed on in every case, so the reactions above do not keep the panels from
    // handling their own hiding.
    return TPageForm::eventFilter(watched, event);
}
