// The GNSS page's base tab: the base receiver's set-up and NMEA output, the base stations (add, edit,
// delete, nearest) and the timed operations that read a station's position from the base receiver or
// reset a receiver's memory.

#include "Gpspage.h"

#include "GpsControls.h"
#include "GpsSetupRules.h"
#include "Gpssetuppage.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "UClock.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace gps_controls;
using Rules = GpsSetupRules;

namespace {

// The receiver index of the base receiver in the operations that take one.
constexpr uint8_t kBaseReceiver = 255;

// Message texts go through here so that the operator sees them in the chosen language; the English
// text is the key for the lookup.
UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// Returns a reference into the guidance data, so an assignment through it edits the settings in
// place, with no separate copy to write back.
GPS::Receiver& BaseReceiver() {
    return Guide().Data().BaseReceiver;
}

// The list in the guidance data itself. Its Current index is what the grid, the edit panel and the
// store and load below agree on, so it has to be kept within Count.
GPS::BaseList& Stations() {
    return Guide().Data().BaseStations;
}

// The panel of a timed operation: its one text in large letters.
QFrame* OperationPanel(QWidget* form, const char* name, const char* labelName, QLabel*& label) {
    // The form owns the panel, which stays hidden until BeginOperation pushes it as a page. The
    // label comes back through the reference parameter, so the caller's member is set by this
    // call.
    auto* panel = new QFrame(form);
    panel->setObjectName(name);
    panel->hide();
    auto* layout = new QVBoxLayout(panel);
    label = new QLabel(panel);
    label->setObjectName(labelName);
    label->setFont(PageFont(24, true));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return panel;
}

} // namespace

// Builds the three sheets inside TabSheet2, which must exist already, then the edit panel and its
// menu. No settings are read here; TransferBase fills the controls later.
void TGPSForm::CreateBaseTab() {
    auto* fill = new QVBoxLayout(TabSheet2);
    fill->setContentsMargins(0, 0, 0, 0);
    PageControl3 = MakeTabs(TabSheet2, "PageControl3");
    fill->addWidget(PageControl3);
    // Shared by the reset buttons of the Setup and NMEA sheets. The one on the locations sheet
    // reaches the same handler through the table of buttons further down.
    const auto reset = [this](QObject* s) { B_ResetButtonClick(s); };

    // Setup.
    TabSheet4 = AddSheet(PageControl3, "TabSheet4", "Setup");
    QHBoxLayout* row = nullptr;
    QGridLayout* fields = SheetFields(TabSheet4, row);
    // The item order matters: Rules translates between item index and stored type code, and
    // BaseNovatelItem is compared with the index. Reordering these entries means changing Rules
    // too.
    B_TypeCombo = MakeCombo(TabSheet4, "B_TypeCombo", {"Topcon Euro", "Topcon GMS200", "Novatel"}, false,
                            [this](QObject* s) { B_TypeComboChange(s); });
    // The item index itself is stored as RadioPort, A as 0 up to D as 3, so the order must not
    // change. The baud and mask lists below are stored by their text instead.
    B_RadioPortCombo = MakeCombo(TabSheet4, "B_RadioPortCombo", {"A", "B", "C", "D"});
    B_RadioBaudCombo = MakeCombo(TabSheet4, "B_RadioBaudCombo", {"38400", "9600", "19200", "115200"}, true);
    B_MaskCombo = MakeCombo(TabSheet4, "B_MaskCombo", {"5", "6", "8", "10", "12", "15"}, true);
    const std::pair<const char*, QComboBox*> lists[] = {{"Type:", B_TypeCombo},
                                                        {"Radio Port:", B_RadioPortCombo},
                                                        {"Radio Baud:", B_RadioBaudCombo},
                                                        {"Elevation Mask:", B_MaskCombo}};
    // Counts the grid rows used so far: the four lists take rows 0 to 3 and the four tick boxes
    // rows 4 to 7, which leaves row 8 to take the spare height.
    int line = 0;
    for (const auto& [caption, combo] : lists) {
        fields->addWidget(MakeLabel(TabSheet4, "", caption), line, 0);
        fields->addWidget(combo, line++, 1);
    }
    B_GlonassCheck = MakeCheck(TabSheet4, "B_GlonassCheck", "Disable GLONASS:");
    B_RTCMCheck = MakeCheck(TabSheet4, "B_RTCMCheck", "Output RTCM (as well as CMR):",
                            [this](QObject* s) { B_RTCMCheckClick(s); });
    B_RTCM3Check = MakeCheck(TabSheet4, "B_RTCM3Check", "Output RTCM3:");
    B_AutobaseCheck = MakeCheck(TabSheet4, "B_AutobaseCheck", "Autolocate (average on power-up):",
                                [this](QObject* s) { B_AutobaseCheckClick(s); });
    for (QCheckBox* box : {B_GlonassCheck, B_RTCMCheck, B_RTCM3Check, B_AutobaseCheck})
        fields->addWidget(box, line++, 0, 1, 2);
    fields->setRowStretch(line, 1);
    fields->setColumnStretch(2, 1);
    QFrame* buttons = ButtonColumn(TabSheet4, row);
    B_ResetButton = MakeButton(buttons, "B_ResetButton", "=ResetBase", "5", ButtonX(0), ButtonY(0), reset);
    B_ResetNVRAMButton = MakeButton(buttons, "B_ResetNVRAMButton", "=ResetNVRAM", "5", ButtonX(1), ButtonY(1),
                                    [this](QObject* s) { B_ResetNVRAMButtonClick(s); });
    R_RadioButton = MakeButton(buttons, "R_RadioButton", "RadioSetup", "5", ButtonX(2), ButtonY(2),
                               [this](QObject* s) { R_RadioButtonClick(s); });

    // NMEA Output.
    B_NMEASheet = AddSheet(PageControl3, "B_NMEASheet", "NMEA Output");
    fields = SheetFields(B_NMEASheet, row);
    B_NMEAPortCombo = MakeCombo(B_NMEASheet, "B_NMEAPortCombo", {"A", "B", "C", "D"});
    B_NMEABaudCombo = MakeCombo(B_NMEASheet, "B_NMEABaudCombo",
                                {"1200", "2400", "4800", "9600", "19200", "38400", "115200"}, true);
    B_NMEARateCombo = MakeCombo(B_NMEASheet, "B_NMEARateCombo", {"1", "5"}, true);
    AddComboRows(B_NMEASheet, fields, 0,
                 {{"Output Port:", B_NMEAPortCombo, ""},
                  {"Baud Rate:", B_NMEABaudCombo, "bits per second"},
                  {"Output Rate:", B_NMEARateCombo, "Hz"}});
    // The three lists above take rows 0 to 2, so the ticks start at row 3. Six of them in threes
    // need two rows, and row 5 (line + 2) then absorbs the spare height.
    line = 3;
    // Each entry hands over the address of a member, so the tick boxes made inside the call end up
    // in the members that TransferBase uses.
    MakeSentenceTicks(B_NMEASheet, fields, "B_NMEA_", line, 3,
                      {{&B_NMEA_GGACheck, "GGA"},
                       {&B_NMEA_VTGCheck, "VTG"},
                       {&B_NMEA_RMCCheck, "RMC"},
                       {&B_NMEA_GSTCheck, "GST"},
                       {&B_NMEA_GSACheck, "GSA"},
                       {&B_NMEA_CMRCheck, "CMR"}});
    fields->setRowStretch(line + 2, 1);
    fields->setColumnStretch(3, 1);
    buttons = ButtonColumn(B_NMEASheet, row);
    BitBtn2 = MakeButton(buttons, "BitBtn2", "=ResetBase", "5", ButtonX(0), ButtonY(0), reset);

    // Base Locations: the stations by name, and what is done with them.
    B_LocationSheet = AddSheet(PageControl3, "B_LocationSheet", "Base Locations");
    row = new QHBoxLayout(B_LocationSheet);
    row->setContentsMargins(8, 8, 4, 4);
    // One column, one row for each station. The row number is the station's index in the list,
    // which TransferBase relies on when it stores the choice, so the grid must not be sorted or
    // filtered.
    BaseSelectGrid = new QTableWidget(0, 1, B_LocationSheet);
    BaseSelectGrid->setObjectName("BaseSelectGrid");
    BaseSelectGrid->setFont(PageFont(14));
    BaseSelectGrid->horizontalHeader()->hide();
    BaseSelectGrid->verticalHeader()->hide();
    BaseSelectGrid->horizontalHeader()->setStretchLastSection(true);
    BaseSelectGrid->verticalHeader()->setDefaultSectionSize(36);
    // Names are changed through the edit panel only; typing into a cell would alter the grid
    // without reaching the station.
    BaseSelectGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BaseSelectGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    BaseSelectGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(BaseSelectGrid, 1);
    buttons = ButtonColumn(B_LocationSheet, row, 3);
    // One entry for each button, placed by its position in the table: the first takes slot 0 and
    // the ninth slot 8. Moving an entry moves the button on the screen.
    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
        void (TGPSForm::*click)(QObject*);
    } locations[] = {
        {&BaseSelectUpButton, "BaseSelectUpButton", "=ScrollUp", &TGPSForm::BaseSelectUpButtonClick},
        {&BaseSelectDownButton, "BaseSelectDownButton", "=ScrollDown", &TGPSForm::BaseSelectDownButtonClick},
        {&BaseSelectDeleteButton, "BaseSelectDeleteButton", "=Delete", &TGPSForm::BaseSelectDeleteButtonClick},
        {&BaseSelectAddButton, "BaseSelectAddButton", "New Base", &TGPSForm::BaseSelectAddButtonClick},
        {&BaseSelectEditButton, "BaseSelectEditButton", "Edit Base", &TGPSForm::BaseSelectEditButtonClick},
        {&B_BaseNearestButton, "B_BaseNearestButton", "Find Nearest Location",
         &TGPSForm::B_BaseNearestButtonClick},
        {&B_BaseNewExistingButton, "B_BaseNewExistingButton", "Load Existing Location",
         &TGPSForm::B_BaseNewExistingButtonClick},
        {&B_BaseNewAverageButton, "B_BaseNewAverageButton", "New Averaged Location",
         &TGPSForm::B_BaseNewAverageButtonClick},
        {&BitBtn7, "BitBtn7", "=ResetBase", &TGPSForm::B_ResetButtonClick},
    };
    int slot = 0;
    for (const auto& entry : locations) {
        // Copied so that the lambda holds its own member pointer. The table is local to this
        // method and is gone by the time a button is clicked.
        const auto click = entry.click;
        *entry.button = MakeButton(buttons, entry.name, entry.caption, "5", ButtonX(slot, 3), ButtonY(slot, 3),
                                   [this, click](QObject* s) { (this->*click)(s); });
        ++slot;
    }

    // The base edit panel.
    SetupBaseEditPanel = new QFrame(this);
    SetupBaseEditPanel->setObjectName("SetupBaseEditPanel");
    SetupBaseEditPanel->hide();
    auto* edits = new QGridLayout(SetupBaseEditPanel);
    edits->setContentsMargins(40, 40, 40, 40);
    const auto edit = [this](QObject* s) { EditClick(s); };
    // The name passes 0 and the three coordinates 1, the Tag for which EditClick opens the numeric
    // keypad instead of the text keyboard.
    BE_TitleEdit = MakeEdit(SetupBaseEditPanel, "BE_TitleEdit", 0, edit);
    BE_LongitudeEdit = MakeEdit(SetupBaseEditPanel, "BE_LongitudeEdit", 1, edit);
    BE_LatitudeEdit = MakeEdit(SetupBaseEditPanel, "BE_LatitudeEdit", 1, edit);
    BE_AltitudeEdit = MakeEdit(SetupBaseEditPanel, "BE_AltitudeEdit", 1, edit);
    const std::pair<const char*, QLineEdit*> entries[] = {{"Location Name:", BE_TitleEdit},
                                                          {"Longitude:", BE_LongitudeEdit},
                                                          {"Latitude:", BE_LatitudeEdit},
                                                          {"Altitude:", BE_AltitudeEdit}};
    line = 0;
    for (const auto& [caption, box] : entries) {
        QLabel* label = MakeLabel(SetupBaseEditPanel, "", caption);
        label->setFont(PageFont(16));
        box->setFont(PageFont(16));
        edits->addWidget(label, line, 0);
        edits->addWidget(box, line++, 1);
    }
    edits->setRowStretch(line, 1);
    edits->setColumnStretch(1, 1);
    SetupBaseEditMenu = MakeBottomBar(this, "SetupBaseEditMenu");
    SetupBaseEditBackButton = MakeButton(SetupBaseEditMenu, "SetupBaseEditBackButton", "=MenuBack", "1", 2, 4,
                                         [this](QObject* s) { SetupBaseEditBackButtonClick(s); });
}

// The three panels share one menu and one timer, so only one operation can be followed at a time.
// BeginOperation sets the menu's buttons afresh for each.
void TGPSForm::CreateOperationPanels() {
    BaseAveragePanel = OperationPanel(this, "BaseAveragePanel", "BaseAverageTimeLabel", BaseAverageTimeLabel);
    BaseGetPanel = OperationPanel(this, "BaseGetPanel", "BaseGetLabel", BaseGetLabel);
    NVRAMResetPanel = OperationPanel(this, "NVRAMResetPanel", "NVRAMResetTimeLabel", NVRAMResetTimeLabel);
    BaseAverageMenu = MakeBottomBar(this, "BaseAverageMenu");
    BaseAveBackButton = MakeButton(BaseAverageMenu, "BaseAveBackButton", "=MenuBack", "1", 2, 4,
                                   [this](QObject* s) { BaseAveBackButtonClick(s); });
    BaseAveCancelButton = MakeButton(BaseAverageMenu, "BaseAveCancelButton", "Cancel", "2", 82, 4,
                                     [this](QObject* s) { BaseAveCancelButtonClick(s); });
    OperationTimer = new QTimer(this);
    OperationTimer->setObjectName("OperationTimer");
    // The interval comes from ReceiverOperation, which keeps the timer at the operation's own step
    // length. The timer is started by BeginOperation, not here.
    OperationTimer->setInterval(static_cast<int>(ReceiverOperation::kStepMilliseconds));
    connect(OperationTimer, &QTimer::timeout, this, [this] { OperationTimerTimer(); });
}

// ---- load and store ----

void TGPSForm::TransferBase(bool store) {
    // Both directions work on the guidance data in place. Storing writes the station list out at
    // once, but the receiver's settings only change in memory; callers that need them saved call
    // SaveSettings afterwards.
    GPS::_Setup& base = BaseReceiver();
    GPS::BaseList& stations = Stations();
    // The position in this array tells TransferNmeaOutput which message a box belongs to, so the
    // order is fixed. Slots 1, 7 and 8 are null because this tab has no box for them.
    QCheckBox* const ticks[9] = {B_NMEA_GGACheck, nullptr,         B_NMEA_VTGCheck, B_NMEA_RMCCheck, B_NMEA_GSTCheck,
                                 B_NMEA_GSACheck, B_NMEA_CMRCheck, nullptr,         nullptr};
    if (store) {
        // The station chosen in the list first, so that the list written holds the choice.
        const int chosen = BaseSelectGrid->currentRow();
        // currentRow is -1 when nothing is selected, so the sign is tested before the cast. The
        // second test keeps Current inside the list if the grid still shows more rows than there
        // are stations.
        if (chosen >= 0 && static_cast<uint32_t>(chosen) < stations.Count())
            stations.Current = static_cast<uint16_t>(chosen);
        System().SaveBaseStations();
        TGPSSetupForm::TransferNmeaOutput(true, base.OutputMessage.GPS, B_NMEAPortCombo, B_NMEABaudCombo,
                                          B_NMEARateCombo, ticks);
        base.Type = Rules::BaseTypeCodeOfItem(B_TypeCombo->currentIndex());
        base.AutoAverage = B_AutobaseCheck->isChecked();
        // With no item selected the index is -1, which the cast would turn into port 255; the old
        // port is kept instead.
        if (B_RadioPortCombo->currentIndex() >= 0)
            base.RadioPort = static_cast<uint8_t>(B_RadioPortCombo->currentIndex());
        base.RadioBaud = static_cast<int32_t>(ToUString(B_RadioBaudCombo->currentText()).ToUInt());
        base.ElevationMask = ToUString(B_MaskCombo->currentText()).ToUInt16();
        base.DisableGlonass = B_GlonassCheck->isChecked();
        base.RTCMOutput = B_RTCMCheck->isChecked();
        base.RTCM3 = B_RTCM3Check->isChecked();
        return;
    }
    TGPSSetupForm::TransferNmeaOutput(false, base.OutputMessage.GPS, B_NMEAPortCombo, B_NMEABaudCombo,
                                      B_NMEARateCombo, ticks);
    // From here the order counts: the type decides which controls are visible, and the handlers
    // are called by hand because setting a control from code does not reliably emit the signal a
    // user's click would.
    B_TypeCombo->setCurrentIndex(Rules::BaseTypeItemOfCode(base.Type));
    if (base.Type != 5 && base.Type != 6) base.AutoAverage = false; // only a NovAtel base averages itself
    // This already runs the autolocate handler, but with the tick left from before. The next two
    // lines load the real tick and run the handler again, so that the Base Locations tab matches
    // the settings.
    B_TypeComboChange(B_TypeCombo);
    B_AutobaseCheck->setChecked(base.AutoAverage);
    B_AutobaseCheckClick(B_AutobaseCheck);
    B_RadioPortCombo->setCurrentIndex(Rules::ItemOrFirst(base.RadioPort, B_RadioPortCombo->count()));
    // The number is turned into text to find its entry: 38400 becomes "38400", which is the first
    // item here. The item's position is never stored.
    SetComboText(B_RadioBaudCombo, UString::Format("%lu", static_cast<uint32_t>(base.RadioBaud)));
    SetComboText(B_MaskCombo, UString::Format("%u", unsigned{base.ElevationMask}));
    B_GlonassCheck->setChecked(base.DisableGlonass);
    B_RTCMCheck->setChecked(base.RTCMOutput);
    B_RTCM3Check->setChecked(base.RTCM3);
    // The RTCM3 tick follows the RTCM tick just loaded.
    B_RTCMCheckClick(B_RTCMCheck);
    FillBaseGrid();
}

// Matches the rows to the list and selects the current station. Items already in the grid are
// reused; a new row has none, so one is made and the grid takes ownership of it.
void TGPSForm::FillBaseGrid() {
    GPS::BaseList& stations = Stations();
    BaseSelectGrid->setRowCount(static_cast<int>(stations.Count()));
    for (uint32_t i = 0; i < stations.Count(); ++i) {
        QTableWidgetItem* item = BaseSelectGrid->item(static_cast<int>(i), 0);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            BaseSelectGrid->setItem(static_cast<int>(i), 0, item);
        }
        item->setText(ToQString(stations.Item(i).Name));
    }
    // A Current beyond the end selects the first row: with three stations, 4 gives row 0. Current
    // itself is left alone until the next store reads the row back. An empty list gets no
    // selection.
    if (stations.Count() > 0)
        BaseSelectGrid->setCurrentCell(stations.Current < stations.Count() ? stations.Current : 0, 0);
}

void TGPSForm::TransferBaseEdit(bool store) {
    // Works on whichever station is current, so callers must have settled Current first. Position
    // holds longitude in x, latitude in y and altitude in z.
    GPS::Base& station = Stations().CurrentBase();
    if (store) {
        station.Name = ToUString(BE_TitleEdit->text());
        station.Position.x = ToUString(BE_LongitudeEdit->text()).ToDouble();
        station.Position.y = ToUString(BE_LatitudeEdit->text()).ToDouble();
        station.Position.z = ToUString(BE_AltitudeEdit->text()).ToDouble();
        return;
    }
    BE_TitleEdit->setText(ToQString(station.Name));
    // Seven decimals with the sign always shown, so 12.5 reads +12.5000000. The store parses this
    // text back, so a station takes the precision shown here even when nothing was typed.
    BE_LongitudeEdit->setText(ToQString(UString::Format("%+.7lf", station.Position.x)));
    BE_LatitudeEdit->setText(ToQString(UString::Format("%+.7lf", station.Position.y)));
    BE_AltitudeEdit->setText(ToQString(UString::Format("%.3lf", station.Position.z)));
}

// ---- the base tab's controls ----

void TGPSForm::B_TypeComboChange(QObject*) {
    // Starts by hiding both controls that depend on the type, then each branch shows its own:
    // autolocate for a NovAtel base, the memory reset for the others.
    ShowPageButton(B_ResetNVRAMButton, false);
    SetControlVisible(B_AutobaseCheck, false);
    if (B_TypeCombo->currentIndex() == Rules::BaseNovatelItem) {
        SetControlVisible(B_AutobaseCheck, true);
        B_RTCMCheck->setText("Output RTCM (instead of CMR):");
        SetControlVisible(B_RTCM3Check, B_RTCMCheck->isChecked());
    } else {
        ShowPageButton(B_ResetNVRAMButton, true);
        // The box is hidden for these types. Left ticked, it would keep the Base Locations tab
        // hidden with no visible control to bring it back.
        B_AutobaseCheck->setChecked(false);
        B_RTCMCheck->setText("Output RTCM (as well as CMR):");
        SetControlVisible(B_RTCM3Check, false);
    }
    // Called directly because the tick may just have been cleared from code, and the tab has to
    // follow it in either branch.
    B_AutobaseCheckClick(B_AutobaseCheck);
}

void TGPSForm::B_RTCMCheckClick(QObject*) {
    // Only the visibility changes. A hidden RTCM3 box keeps its tick, and TransferBase still
    // stores it.
    SetControlVisible(B_RTCM3Check,
                      B_TypeCombo->currentIndex() == Rules::BaseNovatelItem && B_RTCMCheck->isChecked());
}

void TGPSForm::B_AutobaseCheckClick(QObject*) {
    // The station list and autolocate exclude each other: the tab is there only while the box is
    // clear.
    SetTabShown(PageControl3, B_LocationSheet, !B_AutobaseCheck->isChecked());
}

// The order is needed: the controls go into the settings, the save hands them to the guidance
// thread, and only then is that thread asked to configure the base. Asked earlier, it could send
// the old settings. A false result means that its queue was full.
void TGPSForm::B_ResetButtonClick(QObject*) {
    TransferSetup(true);
    System().SaveSettings(true);
    if (!Guide().ConfigureBase()) ReportRefusedRequest();
}

void TGPSForm::B_ResetNVRAMButtonClick(QObject*) {
    System().ShowMessage(UString("Confirm Reset NVRAM?"), [this](bool accepted) { ResetNvramAnswer(accepted); },
                         true);
}

// Runs as the message's callback, so the reset starts only once the operator has accepted.
void TGPSForm::ResetNvramAnswer(bool accepted) {
    if (accepted) ResetNvram(kBaseReceiver);
}

// Stores the set-up first so that edits on the tab are in the guidance data before the radio page
// takes over.
void TGPSForm::R_RadioButtonClick(QObject*) {
    TransferSetup(true);
    OpenRadioSetup(kBaseReceiver);
}

// ---- the base stations ----

void TGPSForm::BaseSelectUpButtonClick(QObject*) {
    // Moves the highlight only; Current follows at the next store. At row 0, or at -1 with nothing
    // selected, it does nothing.
    const int row = BaseSelectGrid->currentRow();
    if (row > 0) BaseSelectGrid->setCurrentCell(row - 1, 0);
}

void TGPSForm::BaseSelectDownButtonClick(QObject*) {
    // With nothing selected, -1 + 1 gives row 0, so the first press selects the first station. In
    // an empty grid 0 < 0 fails and nothing happens.
    const int row = BaseSelectGrid->currentRow();
    if (row + 1 < BaseSelectGrid->rowCount()) BaseSelectGrid->setCurrentCell(row + 1, 0);
}

void TGPSForm::NewStation() {
    // Storing first keeps unsaved edits from being overwritten by the reload below. It also sets
    // Current from the grid, so it has to come before Current is pointed at the new station.
    TransferSetup(true);
    GPS::BaseList& stations = Stations();
    stations.AddNew();
    // The new station is the last one: with four in the list after adding, Current becomes 3. The
    // reload then highlights that row, so a later store reads the same index back.
    stations.Current = static_cast<uint16_t>(stations.Count() - 1);
    TransferSetup(false);
}

void TGPSForm::BaseSelectAddButtonClick(QObject* sender) {
    NewStation();
    // The edit handler stores again and takes Current from the highlighted row, which NewStation
    // has just moved to the new station.
    BaseSelectEditButtonClick(sender);
}

void TGPSForm::BaseSelectEditButtonClick(QObject*) {
    // Makes the highlighted row the current station before the panel is filled; the other way
    // round, the panel would show the previously current one.
    TransferSetup(true);
    TransferBaseEdit(false);
    System().PushPage(SetupBaseEditPanel, SetupBaseEditMenu, 0);
}

void TGPSForm::SetupBaseEditBackButtonClick(QObject*) {
    // The fields must be in the station before the reload, which then shows a changed name in the
    // grid. The set-up controls were already stored when the panel was opened, so reloading them
    // loses nothing.
    TransferBaseEdit(true);
    TransferSetup(false);
    System().Back();
}

void TGPSForm::BaseSelectDeleteButtonClick(QObject*) {
    System().ShowMessage(Tr("Confirm Delete Base Location?"), [this](bool accepted) { DeleteBaseAnswer(accepted); },
                         true);
}

void TGPSForm::DeleteBaseAnswer(bool accepted) {
    if (!accepted) return;
    // Turns the highlighted row into Current, so the station removed is the one the operator sees
    // selected.
    TransferSetup(true);
    GPS::BaseList& stations = Stations();
    // The test covers an empty list, where there is nothing to remove. Afterwards an index past
    // the end returns to 0: Current 2 with two stations left selects the first. The reload brings
    // the grid into line.
    if (stations.Current < stations.Count()) stations.RemoveAt(stations.Current);
    if (stations.Current >= stations.Count()) stations.Current = 0;
    TransferSetup(false);
}

void TGPSForm::B_BaseNearestButtonClick(QObject*) {
    // Must come before Current is assigned, since a store sets Current from the highlighted row
    // and would undo the result.
    TransferSetup(true);
    // Receiver 0 is the vehicle's. Only the horizontal position goes into the search; altitude
    // plays no part.
    const UVector::Coord3& here = Guide().Data().Receivers.At(0).geodetic.position;
    GPS::BaseList& stations = Stations();
    stations.Current = static_cast<uint16_t>(Rules::NearestStation(stations, here.x, here.y));
    TransferSetup(false);
}

void TGPSForm::B_BaseNewExistingButtonClick(QObject*) {
    TRGButton::SetBusy(false);
    // The new station is made current before the operation starts, so that the existing stations
    // are not the target of the position being fetched. The averaging handler below does the same.
    NewStation();
    LoadBaseLocation();
}

void TGPSForm::B_BaseNewAverageButtonClick(QObject*) {
    TRGButton::SetBusy(false);
    NewStation();
    AverageBaseLocation();
}

// ---- the timed operations ----

void TGPSForm::AverageBaseLocation() {
    BeginOperation(ReceiverOperation::Kind::Averaging, kBaseReceiver, BaseAveragePanel, BaseAverageTimeLabel, true);
}

// Not cancellable, so the menu offers Back in place of Cancel; Back still stops the operation if
// it is running.
void TGPSForm::LoadBaseLocation() {
    BeginOperation(ReceiverOperation::Kind::Reference, kBaseReceiver, BaseGetPanel, BaseGetLabel, false);
}

void TGPSForm::ResetNvram(uint8_t receiver) {
    // The set-up is stored and saved before the reset begins, so edits still on the page are not
    // lost. The receiver frames call this as well, for receivers 0 and 1.
    TransferSetup(true);
    System().SaveSettings(true);
    BeginOperation(ReceiverOperation::Kind::NvramReset, receiver, NVRAMResetPanel, NVRAMResetTimeLabel, true);
}

void TGPSForm::BeginOperation(ReceiverOperation::Kind kind, uint8_t receiver, QFrame* panel, QLabel* label,
                              bool cancellable) {
    // Start comes first because the label is filled from the operation's own text. The label has
    // to be remembered before the timer runs, as each tick writes to it.
    Operation.Start(kind, receiver);
    operationLabel_ = label;
    label->setText(ToQString(Operation.Text()));
    System().PushPage(panel, BaseAverageMenu, 1);
    // The menu is shared and keeps the state the last operation left, so both buttons are set each
    // time and exactly one of them is shown.
    ShowPageButton(BaseAveCancelButton, cancellable);
    ShowPageButton(BaseAveBackButton, !cancellable);
    OperationTimer->start();
}

void TGPSForm::OperationTimerTimer() {
    // Catches a tick that arrives when no operation is running, and stops the timer instead of
    // stepping.
    if (!Operation.Running()) {
        OperationTimer->stop();
        return;
    }
    // One short step for each tick, so the GUI thread never waits on the receiver. The text is
    // refreshed before the result is examined, which leaves the final message on the panel after a
    // failure.
    const ReceiverOperation::Stage stage = Operation.Step(Guide(), TickMicroseconds());
    operationLabel_->setText(ToQString(Operation.Text()));
    if (stage == ReceiverOperation::Stage::Succeeded) {
        // Success needs no answer from the operator: the timer stops, the station list is written
        // out and the page closes itself.
        EndOperation();
        System().SaveBaseStations();
        System().Back();
    } else if (stage == ReceiverOperation::Stage::Failed) {
        // After a failure the page stays open with Back shown, so that the message can be read.
        // EndOperation leaves Operation untouched, which is why its kind can still be asked for
        // below.
        EndOperation();
        // The guidance thread takes the base receiver's settings afresh after a failed read.
        if (Operation.CurrentKind() == ReceiverOperation::Kind::Reference) Guide().RequestSettingsReload(false);
    }
}

// Ends the following of the operation, not the page: the timer stops and Cancel gives way to Back,
// the way out of a panel that stays open.
void TGPSForm::EndOperation() {
    OperationTimer->stop();
    ShowPageButton(BaseAveCancelButton, false);
    ShowPageButton(BaseAveBackButton, true);
}

// Stops the operation and its timer but does not close the page; the two button handlers below do
// that with Back.
void TGPSForm::CancelOperation() {
    Operation.Cancel();
    OperationTimer->stop();
}

void TGPSForm::BaseAveCancelButtonClick(QObject*) {
    CancelOperation();
    System().Back();
}

void TGPSForm::BaseAveBackButtonClick(QObject*) {
    // Back can be pressed while a reference read is still running, so it cancels too. Without this
    // the timer would go on stepping an operation whose page has closed, and its success would
    // close another page.
    CancelOperation();
    System().Back();
}
