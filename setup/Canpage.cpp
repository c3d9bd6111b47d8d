/*
 * Builds and runs the CAN page, which shows live values and module states for the vehicle or the
 * implement and lets the operator turn the valves as a test. The selected tab sets side_, which
 * decides whose values UpdateDisplay shows, and it also picks the controller to be tested. A turn
 * button passes through StartTest to test_, which drives the engine through the two callbacks
 * given in the constructor. TestTimer then keeps ticking until test_ reports that it is done.
 * Values are read from Guide().Data() at each refresh, and nothing is refreshed unless this page
 * is on top.
 */
#include "Canpage.h"

#include "CanpageText.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "Tankpage.h"
#include "UClock.h"
#include "UiText.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <string>

TCANForm* CANForm = nullptr;

namespace {

// Sets how often a running test is ticked, and so also the longest normal delay before a test is
// ended after its page has gone.
constexpr int kTestTickMilliseconds = 200;

GuideData& Data() {
    return Guide().Data();
}

QString FormatWord(const char* format, unsigned value) {
    char text[48];
    // The format must take exactly one unsigned value; longer results are cut to 47 characters.
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// A caption and its value label to the right of it.
QLabel* AddRow(QWidget* parent, int x, int y, int captionWidth, const char* caption, const char* name,
               QLabel** captionLabel = nullptr) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    // The "Caption" ending keeps the two labels of a row apart; BuildModuleGroups relies on it to
    // leave captions out when it prepares the coloured labels.
    label->setObjectName(QString::fromLatin1(name) + "Caption");
    label->setGeometry(x, y, captionWidth, 22);
    label->setFont(PageFont(10));
    if (captionLabel != nullptr) *captionLabel = label;
    auto* value = new QLabel(parent);
    value->setObjectName(name);
    value->setGeometry(x + captionWidth, y, 120, 22);
    value->setFont(PageFont(10, true));
    return value;
}

} // namespace

TCANForm::TCANForm()
    : TPageForm("CANForm", "CAN"),
      test_(
          [](uint8_t side, uint8_t index, double rate) {
              // Side 0 is the vehicle, which takes no controller index; for the implement the
              // index chooses among its controllers.
              return side == 0 ? Guide().DriveVehicleAtRate(rate) : Guide().DriveImplementAtRate(rate, index);
          },
          [] { return Guide().EndValveTest(); }) {
    BuildValvePanel();
    BuildMenu();
    BuildValveSetupPanel();
    BuildTempSetupPanel();
    TestTimer = new QTimer(this);
    TestTimer->setObjectName("TestTimer");
    TestTimer->setInterval(kTestTickMilliseconds);
    connect(TestTimer, &QTimer::timeout, this, [this] { TestTimerTimer(); });
}

TCANForm::~TCANForm() {
    // A test still running ends with the page.
    if (test_.Running()) test_.Stop();
}

void TCANForm::BuildValvePanel() {
    ValvePanel = new QFrame(this);
    ValvePanel->setObjectName("ValvePanel");
    ValvePanel->hide();
    ValvePanel->resize(800, 515);
    VehicleImplementControl = new QTabWidget(ValvePanel);
    VehicleImplementControl->setObjectName("VehicleImplementControl");
    VehicleImplementControl->setGeometry(0, 0, 800, 34);
    VehicleImplementControl->setFont(PageFont(11, true));
    // The tab pages stay empty, and the control is only as high as its tab bar. All tabs share the
    // labels below, and the chosen index alone tells them apart.
    for (const char* tab : {"Vehicle", "Implement", "#2", "#3", "#4"})
        VehicleImplementControl->addTab(new QWidget, QString::fromLatin1(tab));
    // Connected only after the tabs are added: adding the first one changes the current index, and
    // the handler would then use TestTimer, which the constructor creates later.
    connect(VehicleImplementControl, &QTabWidget::currentChanged, this,
            [this](int) { VehicleImplementControlChange(VehicleImplementControl); });
    // These three place their widgets on ValvePanel, so it has to exist by now.
    BuildLiveValues();
    BuildModuleGroups();
    BuildIsoSteeringGroup();
    Label8 = new QLabel("WARNING:", ValvePanel);
    Label8->setObjectName("Label8");
    Label8->setGeometry(4, 450, 100, 22);
    Label8->setFont(PageFont(11, true));
    SetControlClick(Label8, [this](QObject* s) { Label8Click(s); });
    Label9 = new QLabel(
        "Proceed with extreme caution. Ensure personnel are safely away from all hydraulic actuators before "
        "performing any hydraulic tests or wheel turns. Return to normal operation mode (main screen) before "
        "leaving driver's seat.",
        ValvePanel);
    Label9->setObjectName("Label9");
    Label9->setGeometry(104, 450, 690, 60);
    Label9->setWordWrap(true);
    Label9->setFont(PageFont(10));
}

void TCANForm::BuildLiveValues() {
    QWidget* p = ValvePanel;
    const int x = 4, w = 130;
    int y = 44;
    // Each call moves y down by 24, so the order of the calls is the order on the screen. The 13
    // rows starting at 44 end at 356, and the ENGAGED line follows from there.
    const auto row = [&](const char* caption, const char* name, QLabel** captionLabel = nullptr) {
        QLabel* label = AddRow(p, x, y, w, caption, name, captionLabel);
        y += 24;
        return label;
    };
    ValveWheelLabel = row("Wheel Angle:", "ValveWheelLabel");
    ValveWheelRawLabel = row("Raw Angle:", "ValveWheelRawLabel");
    ValveStatusLabel = row("Status:", "ValveStatusLabel");
    ValveXTrackLabel = row("Cross Track (cm):", "ValveXTrackLabel");
    ValveYAngleLabel = row("Tilt:", "ValveYAngleLabel");
    ValveTempLabel = row("Temperature:", "ValveTempLabel");
    ValveVoltLabel = row("Supply Voltage:", "ValveVoltLabel");
    // The caption is kept as well, because ShowLiveValues hides it together with its value.
    ValveSensorLabel = row("Sensor Voltage:", "ValveSensorLabel", &ValveSensorCaption);
    Label30 = row("Demand:", "Label30");
    Label31 = row("Actual:", "Label31");
    Label32 = row("Integral:", "Label32");
    ValveSwitchLabel = row("Switch:", "ValveSwitchLabel");
    ExtInputLabel = row("External Input:", "ExtInputLabel");
    ValveEngagedLabel = new QLabel("ENGAGED", p);
    ValveEngagedLabel->setObjectName("ValveEngagedLabel");
    ValveEngagedLabel->setGeometry(x, y + 4, 100, 26);
    ValveEngagedLabel->setFont(PageFont(12, true));
    ValveLeftLabel = new QLabel(p);
    ValveLeftLabel->setObjectName("ValveLeftLabel");
    ValveLeftLabel->setGeometry(x + 110, y + 4, 50, 26);
    ValveLeftLabel->setFont(PageFont(12, true));
    ValveRightLabel = new QLabel(p);
    ValveRightLabel->setObjectName("ValveRightLabel");
    ValveRightLabel->setGeometry(x + 170, y + 4, 50, 26);
    ValveRightLabel->setFont(PageFont(12, true));
}

void TCANForm::BuildModuleGroups() {
    auto* vehicle = new QGroupBox("Vehicle CANBUS Modules", ValvePanel);
    vehicle->setObjectName("VehicleModuleGroup");
    vehicle->setGeometry(270, 40, 260, 200);
    const int x = 8, w = 110;
    int y = 22;
    // y is captured by reference, so the rows of a group follow each other and setting y back to
    // 22 starts the second group at its top.
    const auto row = [&](QWidget* group, const char* caption, const char* name) {
        QLabel* label = AddRow(group, x, y, w, caption, name);
        y += 24;
        return label;
    };
    CANVHydraulicLabel = row(vehicle, "Hydraulic:", "CANVHydraulicLabel");
    CANVSwitchLabel = row(vehicle, "Switch:", "CANVSwitchLabel");
    CANVAngleLabel = row(vehicle, "Wheel Angle:", "CANVAngleLabel");
    CANNavLabel = row(vehicle, "Nav:", "CANNavLabel");
    CANTempLabel = row(vehicle, "Temperature:", "CANTempLabel");
    CANLightbarLabel = row(vehicle, "Lightbar:", "CANLightbarLabel");
    CANInputLabel = row(vehicle, "Ext Input:", "CANInputLabel");
    auto* implement = new QGroupBox("Implement CANBUS Modules", ValvePanel);
    implement->setObjectName("ImplementModuleGroup");
    implement->setGeometry(536, 40, 260, 276);
    y = 22;
    CANIHydraulicLabel = row(implement, "Hydraulic:", "CANIHydraulicLabel");
    CANISwitchLabel = row(implement, "Switch:", "CANISwitchLabel");
    CANIAngleLabel = row(implement, "Wheel Angle:", "CANIAngleLabel");
    CANNavILabel = row(implement, "Nav:", "CANNavILabel");
    CANRunHoldLabel = row(implement, "Run/Hold:", "CANRunHoldLabel");
    CANButtonLabel = row(implement, "Button Box:", "CANButtonLabel");
    CANBoomLabel0 = row(implement, "Sectional Boom:", "CANBoomLabel0");
    // The empty caption makes this a second line of the row above; the same goes for the second
    // VRC row.
    CANBoomLabel1 = row(implement, "", "CANBoomLabel1");
    CANVRCLabel0 = row(implement, "VRC:", "CANVRCLabel0");
    CANVRCLabel1 = row(implement, "", "CANVRCLabel1");
    // ShowModule colours a label through its palette background, which Qt paints for a plain label
    // only with autoFillBackground on. The search also goes into the two groups and selects by
    // object name, so a new module label must start with "CAN" to be included.
    for (QLabel* label : ValvePanel->findChildren<QLabel*>())
        if (label->objectName().startsWith("CAN") && !label->objectName().endsWith("Caption"))
            label->setAutoFillBackground(true);
}

int TCANForm::MakeMenuButtons(QFrame* bar, std::initializer_list<MenuButton> buttons) {
    int x = 2;
    int hint = 1;
    // Each entry points to the member that receives its button. The handler is copied into the
    // callback because the entries last only as long as this call, while the buttons live on.
    for (const MenuButton& b : buttons) {
        *b.button = new TBitBtn(bar, b.name, QString::fromUtf8(b.caption), QString::number(hint++), x, 4);
        (*b.button)->OnClick = [this, handler = b.handler](QObject* s) { (this->*handler)(s); };
        x += 78;
    }
    return x;
}

void TCANForm::BuildMenu() {
    ValveMenuPanel = MakeBottomBar(this, "ValveMenuPanel");
    const int x = MakeMenuButtons(
        ValveMenuPanel,
        {
            {&ValveBackButton, "ValveBackButton", "=MenuBack", &TCANForm::ValveBackButtonClick},
            {&ValveLeftButton, "ValveLeftButton", "Turn Left", &TCANForm::ValveLeftButtonClick},
            {&ValveStopButton, "ValveStopButton", "Stop Turn", &TCANForm::ValveStopButtonClick},
            {&ValveRightButton, "ValveRightButton", "Turn Right", &TCANForm::ValveRightButtonClick},
            {&ValveRate20Button, "ValveRate20Button", "Turn Rate +20%", &TCANForm::ValveRate20ButtonClick},
            {&ValveRate1Button, "ValveRate1Button", "Turn Rate +1%", &TCANForm::ValveRate1ButtonClick},
            {&ValveSetupButton, "ValveSetupButton", "=Setup", &TCANForm::ValveSetupButtonClick},
            {&CANSetupButton, "CANSetupButton", "Reset CANBUS", &TCANForm::CANSetupButtonClick},
        });
    // The combo takes up what the buttons leave free: eight of them, 78 apart from 2, give x =
    // 626, so it starts at 630, is 164 wide and ends at 794.
    ValveRateCombo = new QComboBox(ValveMenuPanel);
    ValveRateCombo->setObjectName("ValveRateCombo");
    ValveRateCombo->setGeometry(x + 4, 24, 800 - x - 10, 36);
    ValveRateCombo->setFont(PageFont(14, true));
    // Editable, so that rates between the listed ones can be typed or set by the +1% button.
    ValveRateCombo->setEditable(true);
    for (const char* item : {"1", "20", "40", "60", "80", "100"})
        ValveRateCombo->addItem(QString::fromLatin1(item));
    // Index 5 is "100", the last entry.
    ValveRateCombo->setCurrentIndex(5);
}

void TCANForm::InitPage() {
    System().TranslateControl(this);
    System().ReplaceButtons(this);
    // Looked up only after ReplaceButtons has run, so that it finds what that call left in place
    // for the stop button.
    stopReplacement_ = System().FindButton(ValveStopButton);
    ShowPageButton(ValveStopButton, false);
    // Set after TranslateControl, so these two texts do not go through that translation.
    ValveLeftLabel->setText("< L");
    ValveRightLabel->setText("R >");
}

void TCANForm::ShowPage(int side) {
    // Any value other than 0 means the implement, and the page then opens on the first implement
    // tab even if "#3" was selected before.
    side_ = side != 0 ? 1 : 0;
    // If this changes the tab, VehicleImplementControlChange runs at once and ends a test that is
    // still going.
    VehicleImplementControl->setCurrentIndex(side_);
    ValveRateCombo->setCurrentIndex(5);
    // The page must be pushed before the refresh, since UpdateDisplay returns early while another
    // page is on top.
    System().PushPage(ValvePanel, ValveMenuPanel, 0);
    UpdateDisplay();
}

uint8_t TCANForm::ControllerIndex() const {
    const int tab = VehicleImplementControl->currentIndex();
    // "Vehicle" and "Implement" both give 0, and "#2" to "#4" give 1 to 3. The index therefore
    // means something only together with side_.
    return tab > 0 ? uint8_t(tab - 1) : 0;
}

bool TCANForm::PageShown() const {
    const UDisplayPage* top = System().CurrentPage();
    return top != nullptr && top->PageControl == ValvePanel;
}

void TCANForm::VehicleImplementControlChange(QObject*) {
    // The test ends before the new tab takes effect, so switching tabs never carries a movement
    // over to another controller's display.
    StopTest();
    // Tabs 1 to 4 all count as the implement side, so they show the same live values and differ
    // only in the controller that a test drives.
    side_ = VehicleImplementControl->currentIndex() != 0 ? 1 : 0;
    UpdateDisplay();
}

// The valve test.

void TCANForm::StartTest(int sign) {
    // The rate comes from the combo's text and not its index, so typed values count too. The sign
    // gives the direction: a rate of 40 becomes -40 for left and stays 40 for right.
    const int16_t rate = ValveTestRate(ToUString(ValveRateCombo->currentText()));
    test_.Start(side_, ControllerIndex(), int16_t(sign * rate), TickMicroseconds());
    // Starting a timer that is already active restarts its interval.
    TestTimer->start();
}

void TCANForm::StopTest() {
    // Also called by tab changes, Back and the CAN reset, whether or not a test is going. The
    // timer may stop only when no end is pending and no test is running, because its ticks are
    // what repeat an unanswered end.
    test_.Stop();
    // An end the engine has not answered yet is sent again at the next tick.
    if (test_.StopPending())
        TestTimer->start();
    else if (!test_.Running())
        TestTimer->stop();
}

void TCANForm::ValveLeftButtonClick(QObject*) {
    StartTest(-1);
}
void TCANForm::ValveRightButtonClick(QObject*) {
    StartTest(1);
}
void TCANForm::ValveStopButtonClick(QObject*) {
    StopTest();
}

void TCANForm::TestTimerTimer() {
    // Leaving the page in any way ends the test.
    if (test_.Running() && !PageShown()) StopTest();
    // The side comes from the test itself and not from side_, which follows the selected tab and
    // may have changed while an end is still pending.
    const bool engaged = test_.Side() == 0 ? Data().VehicleEngaged : Data().ImplementEngaged;
    // Tick decides whether further ticks are needed; this has the last word even if StopTest has
    // just started the timer again above.
    if (!test_.Tick(TickMicroseconds(), engaged)) TestTimer->stop();
}

void TCANForm::ValveRate20ButtonClick(QObject*) {
    CycleComboBox(ValveRateCombo);
}

void TCANForm::ValveRate1ButtonClick(QObject*) {
    const int16_t rate = ValveRatePlusOne(ValveTestRate(ToUString(ValveRateCombo->currentText())));
    // Written as edit text because the result, such as 41, need not be among the list entries.
    ValveRateCombo->setEditText(QString::number(rate));
}

void TCANForm::ValveBackButtonClick(QObject*) {
    // Ended here directly; otherwise the test would go on until the next tick noticed that the
    // page is gone.
    StopTest();
    System().Back();
}

void TCANForm::Label8Click(QObject*) {
    // TankForm may not exist, and then the click does nothing.
    if (TankForm != nullptr) TankForm->BinSetupUnlockButtonClick(nullptr);
}

void TCANForm::CANSetupButtonClick(QObject*) {
    // Any test is ended before the modules are reset, so that the reset is not requested in the
    // middle of a commanded turn.
    StopTest();
    UpdateDisplay();
    // A refused reset is not repeated automatically; the message asks the operator to press again.
    if (!Guide().ResetCanModules())
        System().ShowMessage(UString("CAN module reset refused: the engine is busy, press again"), nullptr,
                             false);
}

// The refresh.

const CanRoleView& TCANForm::SideView() const {
    return side_ == 0 ? Data().Can.Vehicle : Data().Can.Implement;
}

void TCANForm::UpdateDisplay() {
    if (!PageShown()) return;
    // InitPage hid the stop button, and it appears with the first refresh of the shown page.
    ShowPageButton(ValveStopButton, true);
    ShowLiveValues(SideView());
    ShowModules();
    ShowIsoSteering();
}

void TCANForm::ShowLiveValues(const CanRoleView& role) {
    // The casts give both branches of the conditional one common type, so the code below can read
    // either side in the same way.
    const NodeState& state = side_ == 0 ? static_cast<const NodeState&>(Data().CurrentVehicle()->State())
                                        : static_cast<const NodeState&>(Data().CurrentImplement()->State());
    ValveWheelLabel->setText(FormatNumber("%05.1lf", state.Measured.Angle));
    ValveWheelRawLabel->setText(FormatNumber("%05.1lf", double(state.Measured.Raw)));
    ValveStatusLabel->setText(FormatWord("0x%04x", role.Status));
    // The caption promises centimetres, hence the factor: a cross track of 0.25 is shown as 25.0,
    // padded with zeros.
    ValveXTrackLabel->setText(FormatNumber("%05.1lf", state.XTrack * 100.0));
    ValveYAngleLabel->setText(FormatNumber("%+.1lf", state.Attitude.y) + QChar(0x00B0));
    ValveTempLabel->setText(FormatNumber("%.1lf", role.Temperature) + QChar(0x00B0));
    ValveVoltLabel->setText(FormatNumber("%.2lfV", role.SupplyVolts));
    ValveSensorLabel->setText(FormatNumber("%.2lfV", role.SensorVolts));
    // A negative voltage means there is no reading to show, so value and caption disappear
    // together; 0 V is still shown.
    const bool sensor = role.SensorVolts >= 0;
    ValveSensorLabel->setVisible(sensor);
    ValveSensorCaption->setVisible(sensor);
    QLabel* const words[] = {Label30, Label31, Label32};
    for (int i = 0; i < 3; ++i)
        words[i]->setText(FormatWord("%+6u", role.StatusWords[i]));
    // Any one of these flags is enough, so ENGAGED can be visible while neither direction label
    // is.
    ValveEngagedLabel->setVisible(role.Engaged || role.OutputOn || role.Output1On || role.AnyOutputOn);
    ValveLeftLabel->setVisible(role.OutputOn);
    ValveRightLabel->setVisible(role.Output1On);
    ValveSwitchLabel->setText(QString::fromStdString(ValveSwitchText(role.Override, role.EngageSwitch)));
    ExtInputLabel->setText(FormatWord("0x%04x", 0));
}

void TCANForm::ShowModule(QLabel* label, const CanModuleView& module) {
    label->setText(QString::fromStdString(ModuleLabelText(module)));
    const bool night = System().ColorMode;
    // Changes a copy of the label's own palette, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    // An alarm comes before the day and night colours for the background, while the text colour
    // still follows the night setting.
    palette.setColor(QPalette::Window, ModuleLabelAlarm(module) ? QColor(Qt::red)
                                       : night                  ? Qt::black
                                                                : Qt::white);
    palette.setColor(QPalette::WindowText, night ? Qt::white : Qt::black);
    label->setPalette(palette);
}

void TCANForm::ShowModules() {
    const CanRoleView& v = Data().Can.Vehicle;
    ShowModule(CANVHydraulicLabel, v.Control);
    ShowModule(CANVSwitchLabel, v.Switch);
    ShowModule(CANVAngleLabel, v.Angle);
    ShowModule(CANNavLabel, v.Nav);
    ShowModule(CANTempLabel, v.TemperatureSensor);
    ShowModule(CANLightbarLabel, v.Lightbar);
    ShowModule(CANInputLabel, v.ExtInput);
    const CanRoleView& i = Data().Can.Implement;
    ShowModule(CANIHydraulicLabel, i.Control);
    ShowModule(CANISwitchLabel, i.Switch);
    ShowModule(CANIAngleLabel, i.Angle);
    ShowModule(CANNavILabel, i.Nav);
    ShowModule(CANRunHoldLabel, i.RunHold);
    ShowModule(CANButtonLabel, i.Button);
    // The boom and VRC rows are not fields of the role view like the others; BoomLabels derives
    // two of each from it.
    const ImplementBoomLabels boom = BoomLabels(i);
    ShowModule(CANBoomLabel0, boom.Boom[0]);
    ShowModule(CANBoomLabel1, boom.Boom[1]);
    ShowModule(CANVRCLabel0, boom.VRC[0]);
    ShowModule(CANVRCLabel1, boom.VRC[1]);
}
