/*
 * Builds the set-up tabs of one receiver and moves their values between the controls and that
 * receiver's record in the guide's data. InitPage must give the form its place and its receiver
 * number before values are loaded or commands sent. TransferSetup works in both directions, and a
 * load also runs the change handlers: the type handler decides what a receiver offers, then calls
 * the mode handler, which narrows it and fills in the default accuracy limits. The handlers share
 * two flags for the options and the radio button. The reset and mode buttons store and save the
 * page before the receiver gets the command.
 */
#include "Gpssetuppage.h"

#include "Editnum.h"
#include "GPSConvert.h"
#include "GpsControls.h"
#include "GpsSetupRules.h"
#include "Gpspage.h"
#include "GuideMain.h"
#include "SystemManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace gps_controls;
using Rules = GpsSetupRules;


// The controls are built at once but belong to no visible page until InitPage moves them. The
// owner is kept for work done outside this form, such as the NVRAM reset and the radio page.
TGPSSetupForm::TGPSSetupForm(TGPSForm* owner) : TForm("GPSSetupForm", "GPS Setup"), owner_(owner) {
    CreateComponents();
}

void TGPSSetupForm::CreateComponents() {
    // One handler for the number fields; EditClick tells them apart by the sender.
    const auto edit = [this](QObject* s) { EditClick(s); };
    RoverPage = MakeTabs(this, "RoverPage");

    // Setup: type, mode and ports, options, the zone's meridian.
    TabSheet6 = AddSheet(RoverPage, "TabSheet6", "Setup");
    // SheetFields sets this to the row of the sheet being built, and ButtonColumn then adds to it.
    // Each sheet must therefore call them in that order.
    QHBoxLayout* row = nullptr;
    QGridLayout* fields = SheetFields(TabSheet6, row);
    R_TypeLabel = MakeLabel(TabSheet6, "R_TypeLabel", "Type:");
    // The rows are used by position: the Rules item constants and the conversion to a type code
    // both count on this order.
    R_TypeCombo = MakeCombo(TabSheet6, "R_TypeCombo",
                            {"NMEA/Other", "Topcon Euro", "Topcon GMS200 ", "Novatel", "Trimble"}, false,
                            [this](QObject* s) { R_TypeComboChange(s); });
    R_ModeLabel = MakeLabel(TabSheet6, "R_ModeLabel", "Mode:");
    // The rows after Omnistar come and go with the receiver type. R_TypeComboChange removes them
    // for the Topcon types and adds what is missing for Novatel, so the first four must stay in
    // place.
    R_ModeCombo = MakeCombo(TabSheet6, "R_ModeCombo",
                            {"RTK (CMR/Normal)", "RTK (RTCM2.x)", "RTK (RTCM3.x)", "Omnistar", "TerraStar"}, false,
                            [this](QObject* s) { R_ModeComboChange(s); });
    R_RateLabel = MakeLabel(TabSheet6, "R_RateLabel", "Update Rate (Hz):");
    R_RateCombo = MakeCombo(TabSheet6, "R_RateCombo", {"5", "10", "20"});
    R_RadioPortLabel = MakeLabel(TabSheet6, "R_RadioPortLabel", "Radio/CORS Port:");
    // Stored as the row number, so A is 0 and D is 3.
    R_RadioPortCombo = MakeCombo(TabSheet6, "R_RadioPortCombo", {"A", "B", "C", "D"});
    R_RadioBaudLabel = MakeLabel(TabSheet6, "R_RadioBaudLabel", "Radio Baud:");
    // Stored as the number in the text, so unlike the port letters these may stand in any order.
    R_RadioBaudCombo = MakeCombo(TabSheet6, "R_RadioBaudCombo", {"38400", "9600", "19200", "115200"}, true);
    R_MaskLabel = MakeLabel(TabSheet6, "R_MaskLabel", "Elevation Mask:");
    R_MaskCombo = MakeCombo(TabSheet6, "R_MaskCombo", {"5", "6", "8", "10", "12", "15"}, true);
    const std::pair<QLabel*, QComboBox*> lists[] = {{R_TypeLabel, R_TypeCombo},           {R_ModeLabel, R_ModeCombo},
                                                    {R_RateLabel, R_RateCombo},           {R_RadioPortLabel, R_RadioPortCombo},
                                                    {R_RadioBaudLabel, R_RadioBaudCombo}, {R_MaskLabel, R_MaskCombo}};
    int line = 0;
    for (const auto& [label, combo] : lists) {
        fields->addWidget(label, line, 0);
        // The row number moves on only here, after the label has used it, so that label and list
        // share a row.
        fields->addWidget(combo, line++, 1);
    }
    R_GlonassCheck = MakeCheck(TabSheet6, "R_GlonassCheck", "Disable GLONASS:");
    R_GlideCheck = MakeCheck(TabSheet6, "R_GlideCheck", "Enable GL1DE:");
    R_EgnosCheck = MakeCheck(TabSheet6, "R_EgnosCheck", "Enable EGNOS/WAAS/MSAS:");
    R_DualReverseCheck = MakeCheck(TabSheet6, "R_DualReverseCheck", "Dual Antenna Reverse:");
    line = 0;
    for (QCheckBox* box : {R_GlonassCheck, R_GlideCheck, R_EgnosCheck, R_DualReverseCheck})
        fields->addWidget(box, line++, 2, 1, 2);
    R_ZonePanel = new QFrame(TabSheet6);
    R_ZonePanel->setObjectName("R_ZonePanel");
    // A fixed size, because the label, field and button inside are placed by coordinates and not
    // by a layout.
    R_ZonePanel->setFixedSize(300, 84);
    QLabel* zone = MakeLabel(R_ZonePanel, "R_ZoneLabel", "WGS84 Zone Central Meridian:");
    zone->setWordWrap(true);
    zone->setGeometry(0, 4, 150, 44);
    R_ZoneEdit = MakeEdit(R_ZonePanel, "R_ZoneEdit", 1, edit);
    R_ZoneEdit->setGeometry(150, 8, 64, 36);
    R_ZoneButton = MakeButton(R_ZonePanel, "R_ZoneButton", "Autoselect", "5", 222, 4,
                              [this](QObject* s) { R_ZoneButtonClick(s); });
    fields->addWidget(R_ZonePanel, 4, 2, 2, 2);
    // The lists fill rows 0 to 5 and the zone panel rows 4 and 5, so the empty row 6 takes the
    // spare height.
    fields->setRowStretch(6, 1);
    QFrame* buttons = ButtonColumn(TabSheet6, row);
    R_ResetButton = MakeButton(buttons, "R_ResetButton", "=ResetRover", "5", ButtonX(0), ButtonY(0),
                               [this](QObject* s) { R_ResetButtonClick(s); });
    R_ResetNVRAMButton = MakeButton(buttons, "R_ResetNVRAMButton", "=ResetNVRAM", "5", ButtonX(1), ButtonY(1),
                                    [this](QObject* s) { R_ResetNVRAMButtonClick(s); });
    R_RadioButton = MakeButton(buttons, "R_RadioButton", "RadioSetup", "5", ButtonX(2), ButtonY(2),
                               [this](QObject* s) { R_RadioButtonClick(s); });
    R_MirloskButton = MakeButton(buttons, "R_MirloskButton", "Reset to\\nMirlosk\\nMode", "5", ButtonX(3),
                                 ButtonY(3), [this](QObject* s) { R_MirloskButtonClick(s); });

    // Accuracy Warnings.
    TabSheet5 = AddSheet(RoverPage, "TabSheet5", "Accuracy Warnings");
    fields = SheetFields(TabSheet5, row);
    RA_DefaultCheck = MakeCheck(TabSheet5, "RA_DefaultCheck", "Use Default Settings for GPS:",
                                [this](QObject* s) { RA_DefaultCheckClick(s); });
    fields->addWidget(RA_DefaultCheck, 0, 0, 1, 3);
    RA_HEdit = MakeEdit(TabSheet5, "RA_HEdit", 1, edit);
    RA_VEdit = MakeEdit(TabSheet5, "RA_VEdit", 1, edit);
    RA_TimeEdit = MakeEdit(TabSheet5, "RA_TimeEdit", 1, edit);
    const struct {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } limits[] = {{"Horizontal Limit:", RA_HEdit, "m"}, {"Vertical Limit:", RA_VEdit, "m"},
                  {"Ignore Dropout Time:", RA_TimeEdit, "s"}};
    // Row 0 holds the default box. The three limits take rows 1 to 3, which leaves 4 for the float
    // list and 5 as the stretching row.
    line = 1;
    for (const auto& limit : limits) {
        fields->addWidget(MakeLabel(TabSheet5, "", limit.label), line, 0);
        fields->addWidget(limit.edit, line, 1);
        fields->addWidget(MakeLabel(TabSheet5, "", limit.unit), line++, 2);
    }
    // The row is stored as it is: 0 never, 1 always, 2 as engaged. RA_FloatComboChange tests for
    // row 1, so the order matters.
    RA_FloatCombo = MakeCombo(TabSheet5, "RA_FloatCombo", {"Never", "Always", "As Engaged"}, false,
                              [this](QObject* s) { RA_FloatComboChange(s); });
    fields->addWidget(MakeLabel(TabSheet5, "", "Allow Float/Auton:"), line, 0);
    fields->addWidget(RA_FloatCombo, line++, 1);
    fields->setRowStretch(line, 1);
    fields->setColumnStretch(3, 1);
    ButtonColumn(TabSheet5, row);

    // GMS200: the sleep schedule and its buttons.
    R_GMS200Sheet = AddSheet(RoverPage, "R_GMS200Sheet", "GMS200");
    fields = SheetFields(R_GMS200Sheet, row);
    RG_OnTimeEdit = MakeEdit(R_GMS200Sheet, "RG_OnTimeEdit", 1, edit);
    fields->addWidget(MakeLabel(R_GMS200Sheet, "", "Stay-On:"), 0, 0);
    fields->addWidget(RG_OnTimeEdit, 0, 1);
    fields->addWidget(MakeLabel(R_GMS200Sheet, "", "minutes"), 0, 2);
    RG_StartCheck = MakeCheck(R_GMS200Sheet, "RG_StartCheck", "Pre-Start:",
                              [this](QObject* s) { RG_StartCheckClick(s); });
    fields->addWidget(RG_StartCheck, 1, 0, 1, 2);
    // The day, hour and minute have a frame of their own so that the Pre-Start box can show or
    // hide them together.
    RG_StartPanel = new QFrame(R_GMS200Sheet);
    RG_StartPanel->setObjectName("RG_StartPanel");
    auto* start = new QGridLayout(RG_StartPanel);
    start->setContentsMargins(0, 0, 0, 0);
    // The row is stored as the day: 0 stands for 24 Hours, 1 for Sunday and 7 for Saturday.
    RG_StartDayCombo = MakeCombo(RG_StartPanel, "RG_StartDayCombo",
                                 {"24 Hours", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                  "Saturday"});
    RG_StartHourEdit = MakeEdit(RG_StartPanel, "RG_StartHourEdit", 1, edit);
    RG_StartMinuteEdit = MakeEdit(RG_StartPanel, "RG_StartMinuteEdit", 1, edit);
    start->addWidget(MakeLabel(RG_StartPanel, "", "Day:"), 0, 0);
    start->addWidget(RG_StartDayCombo, 0, 1);
    start->addWidget(MakeLabel(RG_StartPanel, "", "Hour:"), 1, 0);
    start->addWidget(RG_StartHourEdit, 1, 1);
    start->addWidget(MakeLabel(RG_StartPanel, "", "Minute:"), 2, 0);
    start->addWidget(RG_StartMinuteEdit, 2, 1);
    fields->addWidget(RG_StartPanel, 2, 0, 1, 3);
    fields->setRowStretch(3, 1);
    fields->setColumnStretch(3, 1);
    buttons = ButtonColumn(R_GMS200Sheet, row);
    R_OmnistarButton = MakeButton(buttons, "R_OmnistarButton", "Reset\\nOmnistar\\nHP Port", "5", ButtonX(0),
                                  ButtonY(0), [this](QObject* s) { R_OmnistarButtonClick(s); });
    // The same handler as the reset button on the first tab, so it too stores the whole page and
    // not just this tab.
    BitBtn6 = MakeButton(buttons, "BitBtn6", "=ResetRover", "5", ButtonX(1), ButtonY(1),
                         [this](QObject* s) { R_ResetButtonClick(s); });
    R_MirloskGMS200Button = MakeButton(buttons, "R_MirloskGMS200Button", "Reset to\\nMirlosk\\nMode", "5",
                                       ButtonX(2), ButtonY(2), [this](QObject* s) { R_MirloskButtonClick(s); });

    // NMEA Output of the receiver's own port.
    R_NMEASheet = AddSheet(RoverPage, "R_NMEASheet", "NMEA Output");
    fields = SheetFields(R_NMEASheet, row);
    R_NMEAPortCombo = MakeCombo(R_NMEASheet, "R_NMEAPortCombo", {"A", "B", "C", "D"});
    fields->addWidget(MakeLabel(R_NMEASheet, "", "Output Port:"), 0, 0);
    fields->addWidget(R_NMEAPortCombo, 0, 1);
    const auto rtca = [this](QObject* s) { R_NMEA_RTCACheckClick(s); };
    R_NMEA_RTCACheck = MakeCheck(R_NMEASheet, "R_NMEA_RTCACheck", "Output RTCA Corrections (to Slave):", rtca);
    R_NMEA_NovatelLogCheck = MakeCheck(R_NMEASheet, "R_NMEA_NovatelLogCheck", "Output Novatel Binary Logs:", rtca);
    // Hidden until R_ModeComboChange finds a receiver and mode that can use them.
    R_NMEA_RTCACheck->hide();
    R_NMEA_NovatelLogCheck->hide();
    fields->addWidget(R_NMEA_RTCACheck, 1, 0, 1, 3);
    fields->addWidget(R_NMEA_NovatelLogCheck, 2, 0, 1, 3);
    // Holds what applies to NMEA sentences only, so that R_NMEA_RTCACheckClick can hide it in one
    // go when the port carries something else.
    R_NMEAPanel = new QFrame(R_NMEASheet);
    R_NMEAPanel->setObjectName("R_NMEAPanel");
    auto* panel = new QGridLayout(R_NMEAPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    R_NMEABaudCombo = MakeCombo(R_NMEAPanel, "R_NMEABaudCombo",
                                {"1200", "2400", "4800", "9600", "19200", "38400", "115200", "230400"}, true);
    R_NMEARateCombo = MakeCombo(R_NMEAPanel, "R_NMEARateCombo", {"1", "5"}, true);
    AddComboRows(R_NMEAPanel, panel, 0,
                 {{"Baud Rate:", R_NMEABaudCombo, "bits per second"}, {"Output Rate:", R_NMEARateCombo, "Hz"}});
    MakeSentenceTicks(R_NMEAPanel, panel, "R_NMEA_", 2, 4,
                      {{&R_NMEA_GGACheck, "GGA"},
                       {&R_NMEA_VTGCheck, "VTG"},
                       {&R_NMEA_RMCCheck, "RMC"},
                       {&R_NMEA_GSTCheck, "GST"},
                       {&R_NMEA_GSACheck, "GSA"},
                       {&R_NMEA_CMRCheck, "CMR"},
                       {&R_NMEA_GGALONGCheck, "GGALONG"}});
    fields->addWidget(R_NMEAPanel, 3, 0, 1, 4);
    fields->setRowStretch(4, 1);
    fields->setColumnStretch(3, 1);
    buttons = ButtonColumn(R_NMEASheet, row);
    BitBtn3 = MakeButton(buttons, "BitBtn3", "=ResetRover", "5", ButtonX(0), ButtonY(0),
                         [this](QObject* s) { R_ResetButtonClick(s); });
}

// Moves the finished tabs into the given sheet and ties the form to one receiver. Meant to run
// once, since it gives the sheet a new layout.
void TGPSSetupForm::InitPage(QWidget* sheet, uint8_t index) {
    // Translation and button replacement are given this form, so they come before RoverPage leaves
    // it for the sheet.
    System().TranslateControl(this);
    System().ReplaceButtons(this);
    RoverPage->setParent(sheet);
    auto* fill = new QVBoxLayout(sheet);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(RoverPage);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    RoverPage->show();
    Index = index;
}

// Points straight into the guide's data, so writing through it changes the live settings. There
// are two receivers, 0 and 1; a higher index gives null, which callers must check.
GPS::Receiver* TGPSSetupForm::Receiver() {
    if (Index > 1) return nullptr;
    return &Guide().Data().Receivers.At(Index);
}

bool TGPSSetupForm::TypeIs(int item) const {
    return R_TypeCombo->currentIndex() == item;
}

int TGPSSetupForm::ModeItem() const {
    return R_ModeCombo->currentIndex();
}

// Moves one output port's settings between its record and whatever controls the caller passes. The
// store flag chooses the direction for each value.
void TGPSSetupForm::TransferNmeaOutput(bool store, GPS::_Setup::PortRecord& record, QComboBox* port,
                                       QComboBox* baud, QComboBox* rate, QCheckBox* const (&ticks)[9]) {
    // Matched with the caller's ticks by position: both have GGA at 0, GGALong at 1 and VTG at 2.
    // A change of order in one list alone would store a tick under another sentence.
    bool* const flags[9] = {&record.GGA, &record.GGALong, &record.VTG, &record.RMC,       &record.GST,
                            &record.GSA, &record.CMR,     &record.RTCA, &record.NovatelLog};
    if (store) {
        // A list with no selection gives -1; the port already stored is then kept.
        if (port->currentIndex() >= 0) record.Port = static_cast<uint8_t>(port->currentIndex());
        record.Baud = static_cast<int32_t>(ToUString(baud->currentText()).ToUInt());
        // The list shows a rate in Hz while the record keeps a period, so the text is converted
        // here and back again on loading.
        record.Rate = Rules::NmeaPeriodOfText(ToUString(rate->currentText()));
    } else {
        port->setCurrentIndex(Rules::ItemOrFirst(record.Port, port->count()));
        // Loading can change the record too: a baud of 0 is replaced by 4800 there, not just on
        // the page.
        if (record.Baud == 0) record.Baud = 4800;
        SetComboText(baud, UString::Format("%lu", static_cast<uint32_t>(record.Baud)));
        SetComboText(rate, Rules::NmeaRateText(record.Rate));
    }
    for (int i = 0; i < 9; ++i) {
        // A caller without a box for some sentence passes null, and that flag keeps its value.
        if (ticks[i] == nullptr) continue;
        if (store)
            *flags[i] = ticks[i]->isChecked();
        else
            ticks[i]->setChecked(*flags[i]);
    }
}

// Stores the page into the receiver's record or loads it from there, group by group. On loading
// the order matters, because the type and mode handlers called on the way read controls set
// earlier. Nothing is written to disk here; StoreAndCommand does that.
void TGPSSetupForm::TransferSetup(bool store) {
    GPS::Receiver* receiver = Receiver();
    if (receiver == nullptr) return;
    GPS::_Setup& setup = *receiver;

    // The accuracy warnings.
    if (store) {
        setup.Default = RA_DefaultCheck->isChecked();
        setup.X = ToUString(RA_HEdit->text()).ToDouble();
        setup.Z = ToUString(RA_VEdit->text()).ToDouble();
        setup.Time = ToUString(RA_TimeEdit->text()).ToDouble();
        if (RA_FloatCombo->currentIndex() >= 0) setup.AllowFloat = static_cast<uint8_t>(RA_FloatCombo->currentIndex());
    } else {
        // Loaded before the type and mode, whose handlers look at this box to decide whether the
        // default limits apply.
        RA_DefaultCheck->setChecked(setup.Default);
        // Shown with two decimals, so a limit of 0.126 appears as 0.13, and that is what a later
        // store writes back if the limits are the user's own.
        RA_HEdit->setText(ToQString(UString::Format("%.2lf", setup.X)));
        RA_VEdit->setText(ToQString(UString::Format("%.2lf", setup.Z)));
        RA_TimeEdit->setText(ToQString(UString::Format("%.1lf", setup.Time)));
        RA_FloatCombo->setCurrentIndex(Rules::ItemOrFirst(setup.AllowFloat, RA_FloatCombo->count()));
    }
    // Set in both directions, as the page has no control for it.
    setup.Satellites = 4;

    // Type, mode and rate.
    if (store) {
        setup.Type = Rules::TypeCodeOfItem(R_TypeCombo->currentIndex());
        setup.Mode = Rules::ModeCodeOfItem(ModeItem());
        setup.Rate = Rules::RateOfText(ToUString(R_RateCombo->currentText()));
    } else {
        // Back to the first row before the type changes, so that the type handler does not meet
        // the mode of whatever was shown before.
        R_ModeCombo->setCurrentIndex(0);
        R_TypeCombo->setCurrentIndex(Rules::TypeItemOfCode(setup.Type));
        // The two extra modes must be in the list before the mode is looked up, because the lookup
        // is given the number of rows and the row it picks has to exist.
        if (setup.Type == 5) {
            if (R_ModeCombo->count() < 5) R_ModeCombo->addItem("TerraStar");
            if (R_ModeCombo->count() < 6) R_ModeCombo->addItem("RTK Slave (RTCA)");
        }
        R_ModeCombo->setCurrentIndex(Rules::ModeItemOfCode(setup.Mode, R_ModeCombo->count()));
        // Called directly, so that the page is arranged for this receiver even when the type row
        // is the same as before.
        R_TypeComboChange(R_TypeCombo);
        SetComboText(R_RateCombo, QString::fromLatin1(Rules::RateText(setup.Rate)));
    }

    // Ports, mask and options.
    if (store) {
        // With no row selected the stored port stays, rather than -1 turning into 255.
        if (R_RadioPortCombo->currentIndex() >= 0)
            setup.RadioPort = static_cast<uint8_t>(R_RadioPortCombo->currentIndex());
        setup.RadioBaud = static_cast<int32_t>(ToUString(R_RadioBaudCombo->currentText()).ToUInt());
        setup.ElevationMask = ToUString(R_MaskCombo->currentText()).ToUInt16();
        setup.DisableGlonass = R_GlonassCheck->isChecked();
        setup.Glide = R_GlideCheck->isChecked();
        setup.Egnos = R_EgnosCheck->isChecked();
        setup.ZoneCM = ToUString(R_ZoneEdit->text()).ToDouble();
        setup.Reverse = R_DualReverseCheck->isChecked();
    } else {
        R_RadioPortCombo->setCurrentIndex(Rules::ItemOrFirst(setup.RadioPort, R_RadioPortCombo->count()));
        SetComboText(R_RadioBaudCombo, UString::Format("%lu", static_cast<uint32_t>(setup.RadioBaud)));
        SetComboText(R_MaskCombo, UString::Format("%u", unsigned{setup.ElevationMask}));
        R_GlonassCheck->setChecked(setup.DisableGlonass);
        R_GlideCheck->setChecked(setup.Glide);
        R_EgnosCheck->setChecked(setup.Egnos);
        // Shown in whole degrees: a stored -75.4 appears as -75 and is stored as that next time.
        R_ZoneEdit->setText(ToQString(UString::Format("%.0lf", setup.ZoneCM)));
        R_DualReverseCheck->setChecked(setup.Reverse);
    }
    // Runs after a store as well as a load. With the default box ticked it puts the limits for the
    // present type and mode back into the fields; otherwise it only frees them for editing.
    RA_DefaultCheckClick(RA_DefaultCheck);

    // The GMS200's schedule.
    UDateTime& preStart = setup.PreStartTime;
    if (store) {
        setup.DelayOff = ToUString(RG_OnTimeEdit->text()).ToDouble();
        setup.PreStart = RG_StartCheck->isChecked();
        if (RG_StartDayCombo->currentIndex() >= 0) preStart.Day = static_cast<uint8_t>(RG_StartDayCombo->currentIndex());
        // A time out of range keeps the one stored.
        Rules::ParseTimePart(ToUString(RG_StartHourEdit->text()), Rules::kLastHour, preStart.Hour);
        Rules::ParseTimePart(ToUString(RG_StartMinuteEdit->text()), Rules::kLastMinute, preStart.Minute);
    } else {
        RG_OnTimeEdit->setText(ToQString(UString::Format("%.1lf", setup.DelayOff)));
        RG_StartCheck->setChecked(setup.PreStart);
        RG_StartDayCombo->setCurrentIndex(Rules::ItemOrFirst(preStart.Day, RG_StartDayCombo->count()));
        RG_StartHourEdit->setText(ToQString(UString::Format("%u", unsigned(uint8_t(preStart.Hour)))));
        RG_StartMinuteEdit->setText(ToQString(UString::Format("%u", unsigned(uint8_t(preStart.Minute)))));
    }
    // Shows or hides the schedule fields to match the box just loaded.
    RG_StartCheckClick(RG_StartCheck);

    // In the order of the flags in TransferNmeaOutput, which is not the order in which the boxes
    // were made.
    QCheckBox* const ticks[9] = {R_NMEA_GGACheck, R_NMEA_GGALONGCheck, R_NMEA_VTGCheck,  R_NMEA_RMCCheck,
                                 R_NMEA_GSTCheck, R_NMEA_GSACheck,     R_NMEA_CMRCheck,  R_NMEA_RTCACheck,
                                 R_NMEA_NovatelLogCheck};
    TransferNmeaOutput(store, setup.OutputMessage.GPS, R_NMEAPortCombo, R_NMEABaudCombo, R_NMEARateCombo, ticks);
}

// Arranges the page for the selected type. It first hides what only some types have, lets each
// case show its own, then applies the two flags to what the types share. The mode handler comes
// last because it narrows the result further.
void TGPSSetupForm::R_TypeComboChange(QObject*) {
    SetTabShown(RoverPage, R_GMS200Sheet, false);
    for (QWidget* control : {static_cast<QWidget*>(R_ZonePanel), static_cast<QWidget*>(R_RateLabel),
                             static_cast<QWidget*>(R_RateCombo), static_cast<QWidget*>(R_GlideCheck),
                             static_cast<QWidget*>(R_EgnosCheck)})
        SetControlVisible(control, false);
    ShowPageButton(R_ResetNVRAMButton, false);
    ShowPageButton(R_MirloskButton, false);
    receiverOptions_ = true;
    radioButton_ = true;

    switch (R_TypeCombo->currentIndex()) {
    case Rules::NmeaItem:
        receiverOptions_ = false;
        radioButton_ = false;
        break;
    // Adds its own tab, then falls through to take all that a Topcon Euro shows as well.
    case Rules::Gms200Item:
        SetTabShown(RoverPage, R_GMS200Sheet, true);
        radioButton_ = false;
        [[fallthrough]];
    case Rules::TopconEuroItem:
        SetControlVisible(R_ZonePanel, true);
        ShowPageButton(R_ResetNVRAMButton, true);
        // Only the RTK and Omnistar modes.
        for (int removed = 0; removed < 2 && R_ModeCombo->count() > 4; ++removed) {
            // Moves the selection off a row that is about to go.
            if (ModeItem() > Rules::OmnistarItem) R_ModeCombo->setCurrentIndex(0);
            // Row 4 both times: with six rows the first pass removes the fifth, the sixth slides
            // into its place, and the second pass removes that. With four rows the loop does
            // nothing.
            R_ModeCombo->removeItem(4);
        }
        ShowPageButton(R_MirloskButton, true);
        break;
    case Rules::NovatelItem:
        for (QWidget* control : {static_cast<QWidget*>(R_ZonePanel), static_cast<QWidget*>(R_RateLabel),
                                 static_cast<QWidget*>(R_RateCombo), static_cast<QWidget*>(R_GlideCheck),
                                 static_cast<QWidget*>(R_EgnosCheck)})
            SetControlVisible(control, true);
        ShowPageButton(R_ResetNVRAMButton, true);
        // The counts keep a row from being added twice when the type is selected again. TerraStar
        // must go in first, since modes are known by their row.
        if (R_ModeCombo->count() < 5) R_ModeCombo->addItem("TerraStar");
        if (R_ModeCombo->count() < 6) R_ModeCombo->addItem("RTK Slave (RTCA)");
        break;
    // Needs only the zone panel, and leaves the mode list as the previous type had it.
    case Rules::TrimbleItem:
        SetControlVisible(R_ZonePanel, true);
        break;
    default:
        break;
    }

    ShowPageButton(R_ResetButton, receiverOptions_);
    for (QWidget* control : {static_cast<QWidget*>(R_ModeCombo), static_cast<QWidget*>(R_ModeLabel),
                             static_cast<QWidget*>(R_RadioPortCombo), static_cast<QWidget*>(R_RadioPortLabel),
                             static_cast<QWidget*>(R_MaskCombo), static_cast<QWidget*>(R_MaskLabel),
                             static_cast<QWidget*>(R_GlonassCheck), static_cast<QWidget*>(R_DualReverseCheck)})
        SetControlVisible(control, receiverOptions_);
    SetTabShown(RoverPage, R_NMEASheet, receiverOptions_);
    ShowPageButton(R_RadioButton, radioButton_);
    R_ModeComboChange(R_ModeCombo);
    // Called here too, because the mode handler returns early while the default box is unticked.
    R_NMEA_RTCACheckClick(R_NMEA_RTCACheck);
}

void TGPSSetupForm::R_ModeComboChange(QObject*) {
    if (!RA_DefaultCheck->isChecked()) return;
    radioButton_ = true;
    // The output port carries RTCA corrections or binary logs only on a NovAtel in an RTK mode.
    const bool novatel = TypeIs(Rules::NovatelItem);
    // Only the rows before RTCM3 count, which are CMR and RTCM2.x. With RTCM3.x selected both
    // boxes are hidden.
    const bool rtcaOutput = novatel && ModeItem() < Rules::Rtcm3Item;
    SetControlVisible(R_NMEA_RTCACheck, rtcaOutput);
    SetControlVisible(R_NMEA_NovatelLogCheck, rtcaOutput);

    const bool nmea = TypeIs(Rules::NmeaItem);
    SetTabShown(RoverPage, R_NMEASheet, !nmea);
    SetControlVisible(R_RadioPortLabel, !nmea);
    SetControlVisible(R_RadioPortCombo, !nmea);
    if (nmea) radioButton_ = false;

    const auto port = [this](bool shown, const char* label) {
        SetControlVisible(R_RadioPortLabel, shown);
        SetControlVisible(R_RadioPortCombo, shown);
        if (label != nullptr) R_RadioPortLabel->setText(QString::fromLatin1(label));
    };
    switch (ModeItem()) {
    case Rules::CmrItem:
    case Rules::Rtcm2Item:
    case Rules::Rtcm3Item:
        R_RadioPortLabel->setText("Radio/CORS Port:");
        break;
    // The Topcon types keep the port list and only its label changes. On Novatel and Trimble the
    // list is hidden in this mode.
    case Rules::OmnistarItem:
        if (TypeIs(Rules::TopconEuroItem) || TypeIs(Rules::Gms200Item))
            R_RadioPortLabel->setText("Omnistar Port:");
        else if (novatel || TypeIs(Rules::TrimbleItem))
            port(false, nullptr);
        radioButton_ = false;
        break;
    case Rules::TerraStarItem:
        port(false, nullptr);
        radioButton_ = false;
        break;
    // The port now brings RTCA in, and the output tab shown further up is hidden again.
    case Rules::RtcaItem:
        R_RadioPortLabel->setText("RTCA Port:");
        SetTabShown(RoverPage, R_NMEASheet, false);
        radioButton_ = false;
        break;
    default:
        break;
    }
    // After the two boxes have been shown or hidden, as the result depends on whether they can be
    // seen.
    R_NMEA_RTCACheckClick(R_NMEA_RTCACheck);
    ShowPageButton(R_RadioButton, radioButton_);

    // Overwrites the limits on the page only. The record gets them at the next store.
    const Rules::AccuracyDefaults defaults = Rules::DefaultsFor(R_TypeCombo->currentIndex(), ModeItem());
    RA_HEdit->setText(defaults.horizontal);
    RA_VEdit->setText(defaults.vertical);
    RA_TimeEdit->setText(defaults.time);
    RA_FloatCombo->setCurrentIndex(defaults.floatItem);
}

// Greys the limits while the defaults are in use. Unticking leaves the default figures in the
// fields as a start for the user's own.
void TGPSSetupForm::RA_DefaultCheckClick(QObject*) {
    const bool own = !RA_DefaultCheck->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(RA_HEdit), static_cast<QWidget*>(RA_VEdit),
                             static_cast<QWidget*>(RA_TimeEdit), static_cast<QWidget*>(RA_FloatCombo)})
        control->setEnabled(own);
    if (!own) R_ModeComboChange(R_ModeCombo);
    // Must follow the loop, which enables the dropout time whatever the float choice is.
    RA_FloatComboChange(RA_FloatCombo);
}

void TGPSSetupForm::RA_FloatComboChange(QObject*) {
    // The dropout time can be edited only with own settings and a float choice other than Always,
    // which is row 1.
    RA_TimeEdit->setEnabled(!RA_DefaultCheck->isChecked() && RA_FloatCombo->currentIndex() != 1);
}

void TGPSSetupForm::RG_StartCheckClick(QObject*) {
    SetControlVisible(RG_StartPanel, RG_StartCheck->isChecked());
}

void TGPSSetupForm::R_NMEA_RTCACheckClick(QObject*) {
    // A tick counts only while its box is visible. If RTCA was ticked on a Novatel and the type is
    // then changed to Trimble, the hidden tick remains but the sentence panel comes back.
    const bool rtca = Shown(R_NMEA_RTCACheck) && R_NMEA_RTCACheck->isChecked();
    const bool logs = Shown(R_NMEA_NovatelLogCheck) && R_NMEA_NovatelLogCheck->isChecked();
    SetControlVisible(R_NMEAPanel, !rtca && !logs);
}

// Works out the meridian from the receiver's present position and puts it in the field. It reaches
// the record only when the page is next stored.
void TGPSSetupForm::R_ZoneButtonClick(QObject*) {
    GPS::Receiver* receiver = Receiver();
    if (receiver == nullptr) return;
    const double meridian = Rules::CentralMeridianOf(receiver->geodetic.position.x);
    R_ZoneEdit->setText(ToQString(UString::Format("%.0lf", meridian)));
    const unsigned zone = GPS::Convert::Zone(static_cast<int16_t>(meridian));
    // The format gives a sign and three digits: 9 is shown as +009 and -75 as -075.
    System().ShowMessage(UString::Format("Set to Central Meridian %+04.0lf\xB0 (Zone# %u)", meridian, zone), nullptr,
                         true);
}

// The order matters: the record is updated and saved first, so that the command finds the settings
// now on the page. For an index above 1 nothing is sent and no refusal is reported.
void TGPSSetupForm::StoreAndCommand(int32_t command) {
    TransferSetup(true);
    System().SaveSettings(true);
    if (Index <= 1 && !Guide().ReceiverCommand(Index, command)) owner_->ReportRefusedRequest();
}

void TGPSSetupForm::R_ResetButtonClick(QObject*) {
    StoreAndCommand(0);
}

void TGPSSetupForm::R_MirloskButtonClick(QObject*) {
    StoreAndCommand(6);
}

// Only asks the question; the command is sent from OmnistarResetAnswer if the user accepts.
void TGPSSetupForm::R_OmnistarButtonClick(QObject*) {
    System().ShowMessage(UString("Confirm Reset HP Port on a GMS200 in Omnistar mode? (You must be plugged into the HP "
                                 "port to do this. Remember to plug back into the GPS port afterwards)"),
                         [this](bool accepted) { OmnistarResetAnswer(accepted); }, true);
}

void TGPSSetupForm::OmnistarResetAnswer(bool accepted) {
    if (accepted) StoreAndCommand(3);
}

void TGPSSetupForm::R_ResetNVRAMButtonClick(QObject*) {
    System().ShowMessage(UString("Confirm Reset NVRAM?"), [this](bool accepted) { ResetNvramAnswer(accepted); },
                         true);
}

// Goes through the owner and not StoreAndCommand, so edits on the page are not stored here first.
void TGPSSetupForm::ResetNvramAnswer(bool accepted) {
    if (accepted) owner_->ResetNvram(Index);
}

void TGPSSetupForm::R_RadioButtonClick(QObject*) {
    // Stored first because the radio page reads the receiver's type and radio port from the
    // record, not from these controls.
    TransferSetup(true);
    owner_->OpenRadioSetup(Index);
}

// Opens the number pad with a range for the two start time fields and passes other fields to the
// general handler.
void TGPSSetupForm::EditClick(QObject* sender) {
    // The pre-start time's keypad checks its range.
    const unsigned last = sender == RG_StartHourEdit ? Rules::kLastHour
                          : sender == RG_StartMinuteEdit ? Rules::kLastMinute
                                                         : 0;
    // A limit of 0 marks a field without a range. The general handler also steps in when the
    // number form does not exist.
    if (last == 0 || EditNumberForm == nullptr) {
        System().EditClick(sender);
        return;
    }
    // Only the two start time fields get this far, so the sender is known to be a line edit.
    auto* edit = static_cast<QLineEdit*>(sender);
    // The range runs from 0 to the field's last value. A cancelled entry leaves the old text, and
    // an accepted one changes the field only, not the record.
    EditNumberForm->EditValue(
        [edit](bool accepted, const UString& text) {
            if (accepted) edit->setText(ToQString(text.Trim()));
            return true;
        },
        ToUString(edit->text()), UString(), last, 0);
}
