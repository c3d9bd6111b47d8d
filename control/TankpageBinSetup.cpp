// The tank page's rate-module set-up of one bin: output type, limits and test, input calibration, the
// speed and fan inputs and the pressure sensor. What the module must act on at once goes into the engine's
// live bin through the running copy.

#include "Editnum.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "TankRules.h"
#include "TankpageParts.h"
#include "UClock.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace TankParts;

namespace {

// The page step is set to 1 because these sliders have very short ranges. Qt's default page step
// of 10 would carry the 0 to 10 output slider from one end to the other on a single click in its
// groove.
QSlider* Slider(QWidget* parent, const char* name, int lowest, int highest) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(lowest, highest);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The format must hold exactly one conversion for a double, since a single value is passed to it.
// The callers choose the number of decimals, from "%.0lf" to "%.8lf".
UString Shown(const char* format, double value) { return UString::Format(format, value); }

// The edit boxes are the working store of this panel: the exchange functions write numbers into
// them as text and read them back through this function. No range is checked here, so limits have
// to come from the caller or from the rule that uses the number.
double NumberOf(const QLineEdit* edit) { return ToUString(edit->text()).ToDouble(); }

} // namespace

// Builds the widgets once and wires them to the handlers; the bin's values come later, from
// ExchangeBinSetup(false). Combos are wired to activated and check boxes to clicked, which Qt
// sends for the operator's actions but not for setCurrentIndex or setChecked. Code that sets such
// a control therefore has to call the handler itself. The two test sliders use valueChanged, which
// also fires when code moves them.
void TTankForm::CreateBinSetupPanel() {
    BinSetupPanel = PagePanel(this, "BinSetupPanel");
    auto* page = new QGridLayout(BinSetupPanel);
    // Makes an edit box whose click goes to a member function of the form, passed as a member
    // pointer. The box starts as a child of the whole panel; the group layout it is added to makes
    // it a child of that group.
    auto number = [this](const char* name, void (TTankForm::*handler)(QObject*)) {
        return Edit(BinSetupPanel, name, [this, handler](QObject* s) { (this->*handler)(s); });
    };

    // Bin input.
    QGroupBox* input = Group(BinSetupPanel, "BinSetupInputGroup", "Bin Input");
    auto* in = new QGridLayout(input);
    BinSetupBin0Label = Label(input, "BinSetupBin0Label", "Bin 1");
    BinSetupInputCombo = Combo(input, "BinSetupInputCombo", {"Frequency"});
    BinSetupInputRatioEdit = number("BinSetupInputRatioEdit", &TTankForm::BinSetupInputRatioEditClick);
    // "%.8lf" of a few thousand pulses.
    BinSetupInputRatioEdit->setMinimumWidth(120);
    // Left empty here because its two entries contain the unit of the bin's product.
    // ExchangeBinSetup fills it on each load, with the entry at index 1 being the inverse form,
    // unit per pulse.
    BinSetupInputRatioCombo = Combo(input, "BinSetupInputRatioCombo");
    connect(BinSetupInputRatioCombo, &QComboBox::activated, this,
            [this](int) { BinSetupInputRatioComboSelect(BinSetupInputRatioCombo); });
    BinSetupInputRateLabel = Label(input, "BinSetupInputRateLabel", "0");
    BinSetupInputUnitLabel = Label(input, "BinSetupInputUnitLabel", "L/s");
    BinSetupInputFreqLabel = Label(input, "BinSetupInputFreqLabel", "0");
    BinSetupDemandRateLabel = Label(input, "BinSetupDemandRateLabel", "0");
    BinSetupDemandUnitLabel = Label(input, "BinSetupDemandUnitLabel", "L/s");
    BinSetupDemandFreqLabel = Label(input, "BinSetupDemandFreqLabel", "0");
    BinSetupInputAlarmCheck = Check(input, "BinSetupInputAlarmCheck", "Alarm(VRC2)");
    in->addWidget(BinSetupBin0Label, 0, 0);
    in->addWidget(BinSetupInputCombo, 0, 1, 1, 2);
    Row(in, 1, "Calibration:", BinSetupInputRatioEdit, BinSetupInputRatioCombo);
    Row(in, 2, "Measured Rate:", BinSetupInputRateLabel, BinSetupInputUnitLabel);
    Row(in, 3, "Measured Freq:", BinSetupInputFreqLabel, new QLabel("Hz"));
    Row(in, 4, "Demand Rate:", BinSetupDemandRateLabel, BinSetupDemandUnitLabel);
    Row(in, 5, "Demand Freq:", BinSetupDemandFreqLabel, new QLabel("Hz"));
    in->addWidget(BinSetupInputAlarmCheck, 6, 0, 1, 3);
    page->addWidget(input, 0, 0);

    // Bin output.
    QGroupBox* output = Group(BinSetupPanel, "BinSetupOutputGroup", "Bin Output");
    auto* out = new QGridLayout(output);
    BinSetupBin1Label = Label(output, "BinSetupBin1Label", "Bin 1");
    // The position in this list is not used as the output mode itself.
    // TankRules::OutputModeOfCombo turns a position into a mode and TankRules::ComboOfOutputMode
    // turns it back, so a change of the order here needs the same change in both.
    BinSetupOutputCombo = Combo(output, "BinSetupOutputCombo",
                                {"None", "Motor (Bidirectional)", "PWM Current", "PWM Volt", "PWM Ratio",
                                 "PWM PVG32", "PWM CNH/JD"});
    connect(BinSetupOutputCombo, &QComboBox::activated, this,
            [this](int) { BinSetupOutputComboSelect(BinSetupOutputCombo); });
    // The boxes for maximum, minimum, span and offset share one handler. An accepted number in one
    // of them stores the whole panel and sends an update request to the module, not just the box
    // that was edited.
    auto voltage = [&](const char* name) {
        return Edit(output, name, [this](QObject* s) { BinSetupOutputVoltageEditClick(s); });
    };
    BinSetupOutputMaxLabel = Label(output, "BinSetupOutputMaxLabel", "Max:");
    BinSetupOutputMaxEdit = voltage("BinSetupOutputMaxEdit");
    BinSetupOutputMaxUnitLabel = Label(output, "BinSetupOutputMaxUnitLabel", "V");
    BinSetupOutputMinLabel = Label(output, "BinSetupOutputMinLabel", "Min:");
    BinSetupOutputMinEdit = voltage("BinSetupOutputMinEdit");
    BinSetupOutputMinUnitLabel = Label(output, "BinSetupOutputMinUnitLabel", "V");
    BinSetupOutputSpanLabel = Label(output, "BinSetupOutputSpanLabel", "Span:");
    BinSetupOutputSpanMaxEdit = voltage("BinSetupOutputSpanMaxEdit");
    BinSetupOutputSpanMaxUnitLabel = Label(output, "BinSetupOutputSpanMaxUnitLabel", "%");
    BinSetupOutputSpanMinEdit = voltage("BinSetupOutputSpanMinEdit");
    BinSetupOutputSpanMinUnitLabel = Label(output, "BinSetupOutputSpanMinUnitLabel", "%");
    BinSetupOutputOffsetLabel = Label(output, "BinSetupOutputOffsetLabel", "Offset:");
    BinSetupOutputOffsetEdit = voltage("BinSetupOutputOffsetEdit");
    BinSetupOutputOffsetUnitLabel = Label(output, "BinSetupOutputOffsetUnitLabel", "V");
    // The offset is kept but never shown.
    for (QWidget* offset : {static_cast<QWidget*>(BinSetupOutputOffsetLabel), static_cast<QWidget*>(BinSetupOutputOffsetEdit),
                            static_cast<QWidget*>(BinSetupOutputOffsetUnitLabel)})
        offset->setVisible(false);
    BinSetupOutputTestCheck = Check(output, "BinSetupOutputTestCheck", "Test Output");
    connect(BinSetupOutputTestCheck, &QCheckBox::clicked, this,
            [this] { BinSetupOutputTestCheckClick(BinSetupOutputTestCheck); });
    BinSetupOutputTestPanel = Panel(output, "BinSetupOutputTestPanel");
    auto* test = new QHBoxLayout(BinSetupOutputTestPanel);
    test->setContentsMargins(0, 0, 0, 0);
    // Eleven positions in steps of ten per cent. The handlers divide by 10.0, so position 7
    // becomes the manual value 0.7 and the label reads "70%".
    BinSetupOutputTestTrack = Slider(BinSetupOutputTestPanel, "BinSetupOutputTestTrack", 0, 10);
    BinSetupOutputTestLabel = Label(BinSetupOutputTestPanel, "BinSetupOutputTestLabel", "0%");
    connect(BinSetupOutputTestTrack, &QSlider::valueChanged, this,
            [this](int) { BinSetupOutputTestTrackChange(BinSetupOutputTestTrack); });
    test->addWidget(BinSetupOutputTestTrack, 1);
    test->addWidget(BinSetupOutputTestLabel);
    BinSetupOutputTestMotorPanel = Panel(output, "BinSetupOutputTestMotorPanel");
    auto* motor = new QHBoxLayout(BinSetupOutputTestMotorPanel);
    motor->setContentsMargins(0, 0, 0, 0);
    // The three positions are used directly as the manual value: -1 at the Close end, 1 at the
    // Open end and 0 between them. Unlike the slider above, nothing is divided.
    BinSetupOutputTestMotorTrack = Slider(BinSetupOutputTestMotorPanel, "BinSetupOutputTestMotorTrack", -1, 1);
    connect(BinSetupOutputTestMotorTrack, &QSlider::valueChanged, this,
            [this](int) { BinSetupOutputTestMotorTrackChange(BinSetupOutputTestMotorTrack); });
    motor->addWidget(new QLabel("Close"));
    motor->addWidget(BinSetupOutputTestMotorTrack, 1);
    motor->addWidget(new QLabel("Open"));
    BinSetupOutputReverseCheck = Check(output, "BinSetupOutputReverseCheck", "Reverse");
    BinSetupOutputSmoothEdit = number("BinSetupOutputSmoothEdit", &TTankForm::BinSetupOutputSmoothEditClick);
    BinSetupOutputAuxCombo = Combo(output, "BinSetupOutputAuxCombo",
                                   {"Input (Normal)", "Dump Valve (Caution!)", "Clutch (Caution!)",
                                    "Plant Trigger (Caution!)"});
    // The aux choice goes through the handler of the output type. That handler first stores the
    // output fields, the aux choice among them, and then takes the mode from the type combo again,
    // so choosing an aux function also reloads the output boxes.
    connect(BinSetupOutputAuxCombo, &QComboBox::activated, this,
            [this](int) { BinSetupOutputComboSelect(BinSetupOutputAuxCombo); });
    BinSetupOutputUpdateButton = Button(output, "BinSetupOutputUpdateButton", "Update Module", 130, 44);
    BinSetupOutputUpdateButton->OnClick = [this](QObject* s) { BinSetupOutputUpdateButtonClick(s); };
    out->addWidget(BinSetupBin1Label, 0, 0);
    out->addWidget(BinSetupOutputCombo, 0, 1, 1, 3);
    out->addWidget(BinSetupOutputMaxLabel, 1, 0);
    out->addWidget(BinSetupOutputMaxEdit, 1, 1);
    out->addWidget(BinSetupOutputMaxUnitLabel, 1, 2);
    out->addWidget(BinSetupOutputMinLabel, 2, 0);
    out->addWidget(BinSetupOutputMinEdit, 2, 1);
    out->addWidget(BinSetupOutputMinUnitLabel, 2, 2);
    out->addWidget(BinSetupOutputSpanLabel, 3, 0);
    auto* span = new QHBoxLayout;
    for (QWidget* control : {static_cast<QWidget*>(BinSetupOutputSpanMinEdit), static_cast<QWidget*>(BinSetupOutputSpanMinUnitLabel),
                             static_cast<QWidget*>(BinSetupOutputSpanMaxEdit), static_cast<QWidget*>(BinSetupOutputSpanMaxUnitLabel)})
        span->addWidget(control);
    out->addLayout(span, 3, 1, 1, 3);
    out->addWidget(BinSetupOutputOffsetLabel, 4, 0);
    out->addWidget(BinSetupOutputOffsetEdit, 4, 1);
    out->addWidget(BinSetupOutputOffsetUnitLabel, 4, 2);
    out->addWidget(BinSetupOutputTestCheck, 5, 0, 1, 2);
    out->addWidget(BinSetupOutputReverseCheck, 5, 2, 1, 2);
    out->addWidget(BinSetupOutputTestPanel, 6, 0, 1, 4);
    out->addWidget(BinSetupOutputTestMotorPanel, 7, 0, 1, 4);
    out->addWidget(new QLabel("Smooth:"), 8, 0);
    out->addWidget(BinSetupOutputSmoothEdit, 8, 1);
    out->addWidget(new QLabel("s"), 8, 2);
    out->addWidget(new QLabel("Aux:"), 9, 0);
    out->addWidget(BinSetupOutputAuxCombo, 9, 1, 1, 3);
    out->addWidget(BinSetupOutputUpdateButton, 10, 1, 1, 2);
    page->addWidget(output, 0, 1, 2, 1);

    // Input calibration.
    QGroupBox* calibrate = Group(BinSetupPanel, "BinSetupCalibrateGroup", "Bin Input Calibrate");
    auto* cal = new QGridLayout(calibrate);
    BinSetupBin2Label = Label(calibrate, "BinSetupBin2Label", "Bin 1");
    // The order matters: the index is written to the live bin as CalibrationKind, and the code
    // compares it with 0 for manual, 1 for time and 2 for counts.
    BinSetupInputCalibrateModeCombo =
        Combo(calibrate, "BinSetupInputCalibrateModeCombo", {"Manual", "Time", "Counts"});
    connect(BinSetupInputCalibrateModeCombo, &QComboBox::activated, this,
            [this](int) { BinSetupInputCalibrateModeComboSelect(BinSetupInputCalibrateModeCombo); });
    BinSetupInputCalibrateSectionLabel = Label(calibrate, "BinSetupInputCalibrateSectionLabel", "Section:");
    BinSetupInputCalibrateSectionCombo = Combo(calibrate, "BinSetupInputCalibrateSectionCombo");
    for (int section = 1; section <= 20; ++section)
        BinSetupInputCalibrateSectionCombo->addItem(QString::number(section));
    BinSetupInputCalibrateCountLabel = Label(calibrate, "BinSetupInputCalibrateCountLabel", "0");
    // These two boxes open the plain keypad and cause no store or module update. Their text is
    // read when it is needed: the weight by the Calculate button, the duration or target count by
    // Start and Stop.
    auto keyed = [&](const char* name) {
        return Edit(calibrate, name, [](QObject* s) { System().EditClick(s); }, 0);
    };
    BinSetupInputCalibrateWeightEdit = keyed("BinSetupInputCalibrateWeightEdit");
    BinSetupInputCalibrateUnitLabel = Label(calibrate, "BinSetupInputCalibrateUnitLabel", "L");
    BinSetupInputCalibrateCalculateButton =
        Button(calibrate, "BinSetupInputCalibrateCalculateButton", "Calculate", 110, 44);
    BinSetupInputCalibrateCalculateButton->OnClick = [this](QObject* s) {
        BinSetupInputCalibrateCalculateButtonClick(s);
    };
    BinSetupInputCalibrateRunLabel = Label(calibrate, "BinSetupInputCalibrateRunLabel", "Duration (s):");
    BinSetupInputCalibrateRunEdit = keyed("BinSetupInputCalibrateRunEdit");
    BinSetupInputCalibrateRunButton = Button(calibrate, "BinSetupInputCalibrateRunButton", "Start", 90, 44);
    BinSetupInputCalibrateStopButton = Button(calibrate, "BinSetupInputCalibrateStopButton", "Stop", 90, 44);
    BinSetupInputCalibrateResetButton = Button(calibrate, "BinSetupInputCalibrateResetButton", "Reset", 90, 44);
    // Start and Stop run the same handler, which decides from the live bin's run flag and not from
    // the button that was pressed. UpdateCalibrateButtons shows at most one of the two at a time.
    for (TBitBtn* button : {BinSetupInputCalibrateRunButton, BinSetupInputCalibrateStopButton})
        button->OnClick = [this](QObject* s) { BinSetupInputCalibrateRunButtonClick(s); };
    BinSetupInputCalibrateResetButton->OnClick = [this](QObject* s) { BinSetupInputCalibrateResetButtonClick(s); };
    BinSetupInputCalibrateCheck = Check(calibrate, "BinSetupInputCalibrateCheck", "Enable External Manual Button");
    connect(BinSetupInputCalibrateCheck, &QCheckBox::clicked, this,
            [this] { BinSetupInputCalibrateCheckClick(BinSetupInputCalibrateCheck); });
    cal->addWidget(BinSetupBin2Label, 0, 0);
    Row(cal, 1, "Method:", BinSetupInputCalibrateModeCombo);
    cal->addWidget(BinSetupInputCalibrateSectionLabel, 2, 0);
    cal->addWidget(BinSetupInputCalibrateSectionCombo, 2, 1);
    Row(cal, 3, "Measured Counts:", BinSetupInputCalibrateCountLabel);
    Row(cal, 4, "Measured Weight|Volume:", BinSetupInputCalibrateWeightEdit, BinSetupInputCalibrateUnitLabel);
    cal->addWidget(BinSetupInputCalibrateRunLabel, 5, 0);
    cal->addWidget(BinSetupInputCalibrateRunEdit, 5, 1);
    cal->addWidget(BinSetupInputCalibrateCheck, 6, 0, 1, 3);
    auto* run = new QHBoxLayout;
    for (TBitBtn* button : {BinSetupInputCalibrateRunButton, BinSetupInputCalibrateStopButton,
                            BinSetupInputCalibrateResetButton, BinSetupInputCalibrateCalculateButton})
        run->addWidget(button);
    cal->addLayout(run, 7, 0, 1, 3);
    page->addWidget(calibrate, 0, 2, 2, 1);

    // Speed and fan inputs.
    // Each a type, a calibration in pulses, and its measured rate and frequency.
    const auto inputGroup = [this, page](const char* name, const char* title, int row, QComboBox*& type,
                                    const char* typeName, std::initializer_list<const char*> types, QLineEdit*& ratio,
                                    const char* ratioName, const char* ratioUnit, QLabel*& rate,
                                    const char* rateName, const char* rateUnit, QLabel*& frequency,
                                    const char* frequencyName) {
        QGroupBox* group = Group(BinSetupPanel, name, title);
        auto* grid = new QGridLayout(group);
        type = Combo(group, typeName, types);
        ratio = Edit(group, ratioName, [this](QObject* s) { BinSetupEditClick(s); });
        rate = Label(group, rateName, "0");
        frequency = Label(group, frequencyName, "0");
        Row(grid, 0, "Type:", type);
        Row(grid, 1, "Calibration:", ratio, new QLabel(ratioUnit));
        Row(grid, 2, "Measured Rate:", rate, new QLabel(rateUnit));
        grid->addWidget(frequency, 3, 1);
        grid->addWidget(new QLabel("Hz"), 3, 2);
        page->addWidget(group, row, 0);
    };
    inputGroup("BinSetupSpeedGroup", "Speed Input", 1, BinSpeedCombo, "BinSpeedCombo", {"GPS", "Ground Speed"},
          BinSpeedRatioEdit, "BinSpeedRatioEdit", "pulse/m", BinSpeedRateLabel, "BinSpeedRateLabel", "km/h",
          BinSpeedFreqLabel, "BinSpeedFreqLabel");
    inputGroup("BinSetupFanGroup", "Fan Input", 2, BinFanCombo, "BinFanCombo", {"AC Coil", "DC Prox/Reed"},
          BinFanRatioEdit, "BinFanRatioEdit", "pulse/rev", BinFanRateLabel, "BinFanRateLabel", "rpm",
          BinFanFreqLabel, "BinFanFreqLabel");

    BinSetupBin3Group = Group(BinSetupPanel, "BinSetupBin3Group", "Bin 1 Other");
    auto* other = new QGridLayout(BinSetupBin3Group);
    BinSetupDemandPWM0Label = Label(BinSetupBin3Group, "BinSetupDemandPWM0Label", "0");
    BinSetupDemandPWM1Label = Label(BinSetupBin3Group, "BinSetupDemandPWM1Label", "0");
    BinSetupDemandPWM2Label = Label(BinSetupBin3Group, "BinSetupDemandPWM2Label", "0");
    BinSetupDemandPWM2UnitLabel = Label(BinSetupBin3Group, "BinSetupDemandPWM2UnitLabel", "%");
    BinSetupDemandAmps0Label = Label(BinSetupBin3Group, "BinSetupDemandAmps0Label", "0");
    BinSetupDemandAmps1Label = Label(BinSetupBin3Group, "BinSetupDemandAmps1Label", "0");
    BinSetupDemandControlLabel = Label(BinSetupBin3Group, "BinSetupDemandControlLabel", "0");
    BinSetupLevelExtCheck = Check(BinSetupBin3Group, "BinSetupLevelExtCheck", "External Bin Level Sensor");
    connect(BinSetupLevelExtCheck, &QCheckBox::clicked, this,
            [this] { BinSetupOutputTestCheckClick(BinSetupLevelExtCheck); });
    other->addWidget(new QLabel("Bin Ctrl PWM:"), 0, 0);
    other->addWidget(BinSetupDemandPWM0Label, 0, 1);
    other->addWidget(new QLabel("%"), 0, 2);
    other->addWidget(BinSetupDemandPWM1Label, 0, 3);
    other->addWidget(new QLabel("%"), 0, 4);
    other->addWidget(BinSetupDemandPWM2Label, 0, 5);
    other->addWidget(BinSetupDemandPWM2UnitLabel, 0, 6);
    other->addWidget(new QLabel("Bin Ctrl Current:"), 1, 0);
    other->addWidget(BinSetupDemandAmps0Label, 1, 1);
    other->addWidget(new QLabel("A"), 1, 2);
    other->addWidget(BinSetupDemandAmps1Label, 1, 3);
    other->addWidget(new QLabel("A"), 1, 4);
    other->addWidget(new QLabel("Control:"), 2, 0);
    other->addWidget(BinSetupDemandControlLabel, 2, 1);
    other->addWidget(new QLabel("%"), 2, 2);
    other->addWidget(BinSetupLevelExtCheck, 3, 0, 1, 7);
    page->addWidget(BinSetupBin3Group, 2, 1, 1, 2);

    // The menu: the module's state between the two buttons.
    BinSetupMenu = Bar(this, "BinSetupMenu");
    BinSetupAcceptButton = BarButton(BinSetupMenu, "BinSetupAcceptButton", "=Accept", "1", 0);
    BinSetupAcceptButton->OnClick = [this](QObject* s) { BinSetupAcceptButtonClick(s); };
    BinSetupUnlockButton = BarButton(BinSetupMenu, "BinSetupUnlockButton", "=OtherSetup", "9", 9);
    BinSetupUnlockButton->OnClick = [this](QObject* s) { BinSetupUnlockButtonClick(s); };
    QFrame* state = Panel(BinSetupMenu, "BinSetupStatePanel");
    // The bar's contents are placed by fixed coordinates here. The panel covers x from 82 to 718,
    // the space between the two buttons, so a wider panel would run into the button at the right.
    state->setGeometry(82, 0, 636, 85);
    auto* st = new QGridLayout(state);
    st->setContentsMargins(4, 2, 4, 2);
    st->setVerticalSpacing(0);
    BinSetupModeLabel = Label(state, "BinSetupModeLabel", "None");
    BinSetupSerialNoLabel = Label(state, "BinSetupSerialNoLabel", "0000-0000");
    BinSysVoltLabel = Label(state, "BinSysVoltLabel", "0");
    BinSysTempLabel = Label(state, "BinSysTempLabel", "0");
    BinSysCANBUSLabel = Label(state, "BinSysCANBUSLabel", "0:0");
    BinSysPeriodLabel = Label(state, "BinSysPeriodLabel", "0");
    BinSysPeriodMaxLabel = Label(state, "BinSysPeriodMaxLabel", "0");
    // The list position is stored unchanged as the sensor type, 0 to 2. Inserting an entry before
    // the end would change the meaning of settings already saved.
    BinSetupPressureCombo = Combo(state, "BinSetupPressureCombo", {"Default", "Air", "Liquid"});
    BinFanPressureLabel = Label(state, "BinFanPressureLabel", "0");
    Row(st, 0, "Mode:", BinSetupModeLabel);
    Row(st, 1, "Serial:", BinSetupSerialNoLabel);
    Row(st, 2, "Voltage:", BinSysVoltLabel, new QLabel("V"));
    st->addWidget(new QLabel("Temperature:"), 0, 3);
    st->addWidget(BinSysTempLabel, 0, 4);
    st->addWidget(new QLabel("CANBUS:"), 1, 3);
    st->addWidget(BinSysCANBUSLabel, 1, 4);
    st->addWidget(new QLabel("Period:"), 2, 3);
    auto* period = new QHBoxLayout;
    period->addWidget(BinSysPeriodLabel);
    period->addWidget(BinSysPeriodMaxLabel);
    st->addLayout(period, 2, 4);
    st->addWidget(new QLabel("Pressure Sensor:"), 0, 5);
    st->addWidget(BinSetupPressureCombo, 0, 6);
    st->addWidget(new QLabel("Pressure:"), 1, 5);
    auto* pressure = new QHBoxLayout;
    pressure->addWidget(BinFanPressureLabel);
    pressure->addWidget(new QLabel("kPa"));
    st->addLayout(pressure, 1, 6);
}

// SelectedBin comes first because it brings an index that is out of range back to 0, while
// ExchangeBinSetup merely returns on such an index. The boxes are filled before the page is
// pushed, so the operator does not see values of the bin edited before.
void TTankForm::EditSetupButtonClick(QObject*) {
    if (SelectedBin() == nullptr) return;
    ExchangeBinSetup(false);
    System().PushPage(BinSetupPanel, BinSetupMenu, 1);
}

// Moves the whole panel in one of two directions. With store it takes the boxes into the shown bin
// and into the current implement, which holds the speed, fan and pressure settings whichever list
// is shown. Without store it fills the boxes, and this has effects on the running machine: the
// live pulse count goes to 0, and an output test and the external calibration button are switched
// off.
void TTankForm::ExchangeBinSetup(bool store) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    BinType& bin = shown_->Get(selected_);
    BinSetup& setup = bin.Setup();
    ImplementTypeStatic& implement = *Guide().Data().CurrentImplement();
    ApplicatorSetup& applicator = implement.Setup().Applicator;
    UArray<FanType>& fans = implement.Applicator.Fans;

    if (store) {
        // Stores the output fields with the mode in outputMode_. This is also the part of the
        // store that writes to the engine's live bin; the alarm, speed, fan and pressure fields
        // below go into the settings alone.
        ExchangeOutputSetup(true);
        setup.Input.Alarm = BinSetupInputAlarmCheck->isChecked();
        setup.Alarm.External = BinSetupLevelExtCheck->isChecked();
        applicator.Speed.Ground = BinSpeedCombo->currentIndex() == 1;
        // The box shows pulses per metre, but the setup holds the converted value. The conversion
        // here and TankRules::KeyedOfPerPulse in the load branch belong together: if just one of
        // them changes, each open and accept of the page would alter the calibration.
        applicator.Speed.Ratio = TankRules::PerPulseOfKeyed(NumberOf(BinSpeedRatioEdit));
        // The panel edits the first fan alone. For an implement without fans the fan boxes are
        // ignored on store, and the load branch shows "0" in them.
        if (fans.Count() > 0) {
            FanType& fan = fans.Get(0);
            fan.DCCouple = BinFanCombo->currentIndex() == 1;
            fan.Ratio = TankRules::PerPulseOfKeyed(NumberOf(BinFanRatioEdit));
        }
        // Qt gives an index of -1 for a combo with no selection. Without the lower bound of 0 the
        // cast would turn it into a huge sensor number.
        const uint32_t sensor = uint32_t(std::max(0, BinSetupPressureCombo->currentIndex()));
        applicator.Pressure.SensorType = sensor;
        // What the rate module's driver reads of it.
        implement.Setup().Korvex.PressureSensor = sensor;
        return;
    }

    // Counting for a calibration starts from zero each time the panel is loaded. A reload in the
    // middle of a calibration, as after editing the smoothing time, therefore discards the counts
    // measured so far.
    ChangeLiveBin([](BinType& running) { running.State().Counter.PulseTotal = 0; });
    // Indices start at 0 and the labels at 1, so selected_ 0 is shown as "Bin 1". The translated
    // text is itself the format string, so every translation has to keep the single %u.
    const unsigned number = selected_ + 1;
    for (QLabel* label : {BinSetupBin0Label, BinSetupBin1Label, BinSetupBin2Label})
        label->setText(ToQString(UString::Format(System().Translate(UString("Bin %u")).NarrowText(), number)));
    BinSetupBin3Group->setTitle(
        ToQString(UString::Format(System().Translate(UString("Bin %u Other")).NarrowText(), number)));

    // setChecked does not send clicked, so the handler is called by hand. It clears the manual
    // flag in the live bin; otherwise the output would keep running on the test value while the
    // box shows the test as off.
    BinSetupOutputTestCheck->setChecked(false);
    BinSetupOutputTestCheckClick(BinSetupOutputTestCheck);
    BinSetupInputCalibrateCheck->setChecked(false);
    BinSetupInputCalibrateCheckClick(BinSetupInputCalibrateCheck);

    const QString unit = QString::fromLatin1(GetProductUnit(setup.Unit).ShortName);
    BinSetupInputRatioCombo->clear();
    BinSetupInputRatioCombo->addItem(QStringLiteral("pulse/") + unit);
    BinSetupInputRatioCombo->addItem(unit + QStringLiteral("/pulse"));
    BinSetupInputRatioCombo->setCurrentIndex(0);
    // Measured and demanded rates are shown in the bin's own unit per second. The weight or volume
    // of a calibration can have a different unit, which is worked out below from the product.
    BinSetupInputUnitLabel->setText(unit + QStringLiteral("/s"));
    BinSetupDemandUnitLabel->setText(unit + QStringLiteral("/s"));
    const ProductList& products = Guide().Data().Products;
    const int32_t product = products.FindByUid(setup.ProductUID);
    // A negative index means that the bin's product is not in the list. In that case, as with a
    // product whose calibration unit is 0, the label beside the weight box falls back to the bin's
    // unit.
    const uint8_t calibrationUnit = product >= 0 ? products.Get(uint32_t(product)).UnitCal : 0;
    BinSetupInputCalibrateUnitLabel->setText(
        calibrationUnit != 0 ? QString::fromLatin1(GetProductUnit(calibrationUnit).ShortName) : unit);

    BinSetupLevelExtCheck->setChecked(setup.Alarm.External);
    BinSetupInputCombo->setCurrentIndex(0);
    // The ratio is loaded in its direct form, pulses per unit, to match the combo that was just
    // set to index 0. Combo and number have to change together, because the combo decides how the
    // number is read on the next store.
    ExchangeInputRatio(false, false);
    // The mode has to be taken over before the output fields are loaded. ExchangeOutputSetup reads
    // outputMode_ for the full scale, the unit and the visible boxes, and would otherwise show
    // this bin by the mode of the one edited before.
    outputMode_ = setup.Output.Mode;
    ExchangeOutputSetup(false);
    BinSetupInputAlarmCheck->setChecked(setup.Input.Alarm);

    const uint8_t kind = bin.State().RateOutput.CalibrationKind;
    // A kind outside the three known methods is shown as manual, so 5 selects index 0. The call of
    // the mode handler further down then writes the selected index to the live bin.
    BinSetupInputCalibrateModeCombo->setCurrentIndex(kind < 3 ? kind : 0);

    BinSpeedCombo->setCurrentIndex(applicator.Speed.Ground ? 1 : 0);
    BinSpeedRatioEdit->setText(ToQString(Shown("%.3lf", TankRules::KeyedOfPerPulse(applicator.Speed.Ratio))));
    if (fans.Count() > 0) {
        const FanType& fan = fans.Get(0);
        BinFanCombo->setCurrentIndex(fan.DCCouple ? 1 : 0);
        BinFanRatioEdit->setText(ToQString(Shown("%.3lf", TankRules::KeyedOfPerPulse(fan.Ratio))));
    } else {
        BinFanCombo->setCurrentIndex(0);
        BinFanRatioEdit->setText(QStringLiteral("0"));
    }
    const uint32_t sensor = applicator.Pressure.SensorType;
    BinSetupPressureCombo->setCurrentIndex(sensor < 3 ? int(sensor) : 0);
    BinSetupOutputSmoothEdit->setText(ToQString(Shown("%.1lf", setup.Output.TimeConst)));

    BinSetupInputCalibrateSectionCombo->setCurrentIndex(0);
    // A single section can be chosen for a calibration only on an implement set to section
    // spraying. Elsewhere the combo is hidden but has just been set to index 0, which is the
    // section number a run then passes on.
    const bool sections = (implement.Setup().GuideMode & TankRules::kSectionSpraying) != 0;
    BinSetupInputCalibrateSectionCombo->setVisible(sections);
    BinSetupInputCalibrateSectionLabel->setVisible(sections);
    // setCurrentIndex sends no activated, so the handler is called by hand. It sets the caption
    // and visibility of the run box, writes the method to the live bin and brings the Start and
    // Stop buttons up to date.
    BinSetupInputCalibrateModeComboSelect(BinSetupInputCalibrateModeCombo);

    // The serial is one 32-bit number shown as its two 16-bit halves in decimal. For example
    // 786466 is 12 * 65536 + 34 and appears as "0012-0034". A half above 9999 takes five digits.
    const uint32_t serial = implement.Setup().Korvex.Serial;
    BinSetupSerialNoLabel->setText(ToQString(UString::Format(
        "%04lu-%04lu", static_cast<unsigned long>(serial >> 16), static_cast<unsigned long>(serial & 0xFFFF))));
    BinSetupModeLabel->setText(
        ToQString(System().Translate(TankRules::ModuleModeName(implement.State().Korvex.Mode))));
    UpdateOutputPanels();
}

// Moves the output fields between the boxes and the shown bin. The setup holds limits as fractions
// of full scale, while the boxes show them in the unit of the mode, so both directions depend on
// outputMode_ being the mode for which the boxes were last filled.
void TTankForm::ExchangeOutputSetup(bool store) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    BinSetup::OutputSetup& output = shown_->Get(selected_).Setup().Output;
    const uint32_t mode = outputMode_;
    const double fullScale = TankRules::OutputFullScale(mode);

    if (store) {
        TankRules::SetAuxFromCombo(output, BinSetupOutputAuxCombo->currentIndex());
        // The reverse box is hidden for modes that cannot use it but may still be ticked. Testing
        // the mode as well stores false for those modes instead of a setting the operator cannot
        // see.
        output.Reverse = TankRules::ReverseApplies(mode) && BinSetupOutputReverseCheck->isChecked();
        // The span boxes are filled and shown for mode 1 alone. In other modes they may hold text
        // from another bin, so the stored input range is left as it is.
        if (mode == 1) {
            output.InputRange.Max = TankRules::FractionOfShown(NumberOf(BinSetupOutputSpanMaxEdit), 100);
            output.InputRange.Min = TankRules::FractionOfShown(NumberOf(BinSetupOutputSpanMinEdit), 100);
        }
        output.Max = TankRules::FractionOfShown(NumberOf(BinSetupOutputMaxEdit), fullScale);
        output.Min = TankRules::FractionOfShown(NumberOf(BinSetupOutputMinEdit), fullScale);
        output.Offset = TankRules::FractionOfShown(NumberOf(BinSetupOutputOffsetEdit), fullScale);
        output.Mode = mode;
        // A copy is taken so that the change to the live bin does not depend on the shown bin.
        // Just the limits, offset and mode are passed on here; the aux function, reverse and input
        // range are not, and go with the settings when these are saved.
        const BinSetup::OutputSetup values = output;
        ChangeLiveBin([values](BinType& running) {
            BinSetup::OutputSetup& live = running.Setup().Output;
            live.Max = values.Max;
            live.Min = values.Min;
            live.Offset = values.Offset;
            live.Mode = values.Mode;
        });
        return;
    }

    BinSetupOutputMaxLabel->setText(ToQString(System().Translate(UString("Max:"))));
    BinSetupOutputMinLabel->setText(ToQString(System().Translate(UString("Min:"))));
    for (QWidget* span : {static_cast<QWidget*>(BinSetupOutputSpanLabel), static_cast<QWidget*>(BinSetupOutputSpanMaxEdit),
                          static_cast<QWidget*>(BinSetupOutputSpanMinEdit), static_cast<QWidget*>(BinSetupOutputSpanMaxUnitLabel),
                          static_cast<QWidget*>(BinSetupOutputSpanMinUnitLabel)})
        span->setVisible(mode == 1);
    // Modes 1 to 6 have an output to set up. Mode 1 shows the minimum and the span but no maximum,
    // the others show maximum and minimum, and any other number hides them all and selects the
    // first entry, "None".
    const bool known = mode >= 1 && mode <= 6;
    for (QWidget* control : {static_cast<QWidget*>(BinSetupOutputMaxLabel), static_cast<QWidget*>(BinSetupOutputMaxEdit),
                             static_cast<QWidget*>(BinSetupOutputMaxUnitLabel)})
        control->setVisible(known && mode != 1);
    for (QWidget* control : {static_cast<QWidget*>(BinSetupOutputMinLabel), static_cast<QWidget*>(BinSetupOutputMinEdit),
                             static_cast<QWidget*>(BinSetupOutputMinUnitLabel)})
        control->setVisible(known);
    BinSetupOutputCombo->setCurrentIndex(known ? TankRules::ComboOfOutputMode(mode) : 0);
    if (mode == 1) {
        BinSetupOutputSpanMaxEdit->setText(
            ToQString(Shown("%.1lf", TankRules::ShownOfFraction(output.InputRange.Max, 100))));
        BinSetupOutputSpanMinEdit->setText(
            ToQString(Shown("%.1lf", TankRules::ShownOfFraction(output.InputRange.Min, 100))));
    }
    // The maximum is written even when its box is hidden, as in mode 1, because the store branch
    // reads the box in every mode. Skipping it here would store the maximum of the bin shown
    // before.
    BinSetupOutputMaxEdit->setText(ToQString(Shown("%.3lf", TankRules::ShownOfFraction(output.Max, fullScale))));
    BinSetupOutputMinEdit->setText(ToQString(Shown("%.3lf", TankRules::ShownOfFraction(output.Min, fullScale))));
    BinSetupOutputOffsetEdit->setText(
        ToQString(Shown("%.4lf", mode == 0 ? TankRules::ShownOfFraction(output.Offset, fullScale) : 0.0)));
    const QString unit = QString::fromLatin1(TankRules::OutputUnit(mode));
    for (QLabel* label : {BinSetupOutputMaxUnitLabel, BinSetupOutputMinUnitLabel, BinSetupOutputOffsetUnitLabel})
        label->setText(unit);
    BinSetupOutputReverseCheck->setChecked(output.Reverse);
    BinSetupOutputAuxCombo->setCurrentIndex(TankRules::AuxComboOf(output));
}

// Chooses the test controls that fit outputMode_: the Close and Open slider for mode 1, the
// percentage slider for the rest. It has to run after each change of the mode, or the visible
// slider would not be the one ApplyOutputTest reads.
void TTankForm::UpdateOutputPanels() {
    const bool motor = outputMode_ == 1;
    BinSetupOutputTestMotorPanel->setVisible(motor);
    BinSetupDemandPWM2Label->setVisible(motor);
    BinSetupDemandPWM2UnitLabel->setVisible(motor);
    BinSetupOutputTestPanel->setVisible(!motor);
    BinSetupOutputReverseCheck->setVisible(TankRules::ReverseApplies(outputMode_));
}

// Moves the calibration factor, which the bin holds as pulses per unit. With inverse the box shows
// the reciprocal: a factor of 250 appears as "0.00400000", and typing 0.004 stores 250 again. The
// limit of 1e-6 keeps a zero from being divided by; on a store that zero is then refused below.
void TTankForm::ExchangeInputRatio(bool store, bool inverse) {
    if (shown_ == nullptr || selected_ >= shown_->Count()) return;
    BinType& bin = shown_->Get(selected_);
    if (!store) {
        double value = bin.CalibrationFactor();
        if (inverse && value >= 1e-6) value = 1 / value;
        BinSetupInputRatioEdit->setText(ToQString(Shown("%.8lf", value)));
        return;
    }
    double value = NumberOf(BinSetupInputRatioEdit);
    if (inverse && value >= 1e-6) value = 1 / value;
    // A factor of 0 would stop the rate control: only a positive one is stored.
    if (!(value > 0) || !std::isfinite(value)) return;
    // The same point goes into the live bin and the shown one, so that the running rate control
    // and the list being edited keep the same calibration.
    ChangeLiveBin([value](BinType& running) { running.AddCalibrationPoint(value); });
    bin.AddCalibrationPoint(value);
}

// Puts the test controls into effect on the live bin. The output is under manual control only if
// enable is true and the box is ticked, so the same call switches the test on and off.
void TTankForm::ApplyOutputTest(bool enable) {
    const bool on = enable && BinSetupOutputTestCheck->isChecked();
    double value = 0;
    if (on) {
        if (outputMode_ == 1) {
            value = BinSetupOutputTestMotorTrack->value();
        } else {
            value = BinSetupOutputTestTrack->value() / 10.0;
            BinSetupOutputTestLabel->setText(ToQString(UString::Format("%.0lf%%", value * 100)));
        }
    } else {
        BinSetupOutputTestLabel->setText(QStringLiteral("0%"));
    }
    // The value and the flag change together in one access to the running copy, so the engine
    // cannot see manual control switched on with the value of an earlier test. When the test ends,
    // the old value stays but the flag no longer selects it.
    ChangeLiveBin([on, value](BinType& running) {
        BinState::RateOutputPart& out = running.State().RateOutput;
        if (on) out.ManualValue = value;
        out.Manual = on ? 1 : 0;
    });
}

// Brings the external button's permission in the live bin into line with the check box, then shows
// Start or Stop. With enable false it withdraws the permission and also ends a calibration that is
// still running, as is needed when leaving the set-up.
void TTankForm::UpdateCalibrateButtons(bool enable) {
    const bool external = enable && BinSetupInputCalibrateCheck->isChecked();
    bool run = false;
    bool remote = false;
    // If there is no live bin to read, known stays false: nothing is written, and run remains
    // false, so the panel offers Start.
    const bool known = ReadLiveBin([&](const BinType& running) {
        run = running.State().RateOutput.CalibrationRun != 0;
        remote = running.State().RateOutput.RemoteRun != 0;
    });
    // Written only when it changes: the 200 ms refresh runs this too.
    if (known && (remote != external || (!enable && run))) {
        ChangeLiveBin([external, enable](BinType& running) {
            BinState::RateOutputPart& out = running.State().RateOutput;
            out.RemoteRun = external ? 1 : 0;
            if (!enable) out.CalibrationRun = 0;
        });
        // The local flag was read before the change that has just ended the run. Without this
        // correction the lines below would still show the Stop button.
        if (!enable) run = false;
    }
    // With the manual method and the external button enabled, that button controls the run, so
    // neither Start nor Stop is shown. The method is tested too, because the check box keeps its
    // tick while another method hides it.
    const bool manualExternal =
        BinSetupInputCalibrateModeCombo->currentIndex() == 0 && BinSetupInputCalibrateCheck->isChecked();
    SetButtonVisible(BinSetupInputCalibrateRunButton, !run && !manualExternal);
    SetButtonVisible(BinSetupInputCalibrateStopButton, run && !manualExternal);
}

// Handlers.

void TTankForm::BinSetupAcceptButtonClick(QObject*) {
    // The test and the calibration are ended before anything is stored, so that the output is not
    // left on a manual value after the page closes. The box is cleared by code, which sends no
    // clicked, hence the direct call of the handler.
    BinSetupOutputTestCheck->setChecked(false);
    BinSetupOutputTestCheckClick(BinSetupOutputTestCheck);
    // The external button runs no calibration once the set-up is left.
    BinSetupInputCalibrateCheck->setChecked(false);
    UpdateCalibrateButtons(false);
    // The store comes before RefreshCalibrationGrid, so that the bin panel is refreshed from the
    // new values. Going back is the last step, once the module request has been made.
    ExchangeBinSetup(true);
    BinSetupOutputUpdateButtonClick(nullptr);
    RefreshCalibrationGrid();
    System().Back();
}

void TTankForm::BinSetupOutputUpdateButtonClick(QObject*) {
    // The boxes go into the shown bin first, because saving takes the settings and not the text on
    // the panel. Accept and the keypad handlers call this function as well as the button, and the
    // sender is not used.
    ExchangeBinSetup(true);
    // The settings reach the engine first, so that the request is not overwritten by the hand-over.
    System().SaveSettings(true);
    ChangeLiveBin([](BinType& running) { running.Setup().Module.UpdateRequest = true; });
}

void TTankForm::BinSetupOutputComboSelect(QObject*) {
    // The boxes still hold numbers in the scale of the old mode, so they are stored before
    // outputMode_ changes and reloaded afterwards. Suppose the full scales were 12 and 100: a
    // limit of 6 stands for 0.5 in the old mode, but read after the switch it would become 0.06.
    ExchangeOutputSetup(true);
    outputMode_ = TankRules::OutputModeOfCombo(BinSetupOutputCombo->currentIndex());
    ExchangeOutputSetup(false);
    const uint32_t mode = outputMode_;
    // The live bin gets the new mode at once. The shown bin was stored with the old mode just
    // above and takes the new one at the next store, by the update button or by Accept.
    ChangeLiveBin([mode](BinType& running) { running.Setup().Output.Mode = mode; });
    UpdateOutputPanels();
}

// The accepted text has to be in the box before the update, because the update reads all boxes
// again. A sender that is not an edit box, or a missing keypad form, makes the call do nothing; a
// cancelled entry leaves box and module alone.
void TTankForm::EditAndUpdateModule(QObject* sender, const char* caption) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr || EditNumberForm == nullptr) return;
    EditNumberForm->EditValue(
        [this, edit](bool accepted, const UString& value) {
            if (!accepted) return true;
            edit->setText(ToQString(value));
            BinSetupOutputUpdateButtonClick(edit);
            return true;
        },
        ToUString(edit->text()), System().Translate(UString(caption)), 0, 0);
}

void TTankForm::BinSetupOutputVoltageEditClick(QObject* sender) { EditAndUpdateModule(sender, "Voltage"); }

void TTankForm::BinSetupEditClick(QObject* sender) { EditAndUpdateModule(sender, "Value"); }

// The ratio does not go through EditAndUpdateModule, since the general store does not read this
// box. It is stored directly as a calibration point, and the combo tells whether the number was
// typed as pulses per unit or as its inverse.
void TTankForm::BinSetupInputRatioEditClick(QObject*) {
    if (EditNumberForm == nullptr) return;
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& value) {
            if (!accepted) return true;
            BinSetupInputRatioEdit->setText(ToQString(value));
            ExchangeInputRatio(true, BinSetupInputRatioCombo->currentIndex() == 1);
            return true;
        },
        ToUString(BinSetupInputRatioEdit->text()), System().Translate(UString("Ratio")), 0, 0);
}

// Changes the display alone: the stored factor is shown again in the chosen form, and no
// calibration point is added.
void TTankForm::BinSetupInputRatioComboSelect(QObject*) {
    ExchangeInputRatio(false, BinSetupInputRatioCombo->currentIndex() == 1);
}

void TTankForm::BinSetupOutputSmoothEditClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr || EditNumberForm == nullptr) return;
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& text) {
            if (!accepted) return true;
            const double value = text.ToDouble();
            // The reload below overwrites every box from the settings, so entries not yet stored,
            // such as a ticked alarm, are saved first. The smoothing time itself is not part of
            // that store, which is why it is written separately to the shown and the live bin.
            ExchangeBinSetup(true);
            if (BinType* shown = SelectedBin()) shown->Setup().Output.TimeConst = value;
            ChangeLiveBin([value](BinType& running) { running.Setup().Output.TimeConst = value; });
            ExchangeBinSetup(false);
            return true;
        },
        Shown("%.0lf", bin->Setup().Output.TimeConst), System().Translate(UString("Smooth [s]")), 10000, 0);
}

// Passes true for both states of the box, because ApplyOutputTest reads the box itself and ends
// the test when it is not ticked.
void TTankForm::BinSetupOutputTestCheckClick(QObject*) { ApplyOutputTest(true); }

// Changes the value but not the manual flag, so moving the slider affects the output only while
// the test is on. If it was moved before, ApplyOutputTest takes up the position when the box is
// ticked.
void TTankForm::BinSetupOutputTestTrackChange(QObject*) {
    const double value = BinSetupOutputTestTrack->value() / 10.0;
    ChangeLiveBin([value](BinType& running) { running.State().RateOutput.ManualValue = value; });
    BinSetupOutputTestLabel->setText(ToQString(UString::Format("%.0lf%%", value * 100)));
}

void TTankForm::BinSetupOutputTestMotorTrackChange(QObject*) {
    const double value = BinSetupOutputTestMotorTrack->value();
    ChangeLiveBin([value](BinType& running) { running.State().RateOutput.ManualValue = value; });
}

void TTankForm::BinSetupInputCalibrateModeComboSelect(QObject*) {
    const int item = std::max(0, BinSetupInputCalibrateModeCombo->currentIndex());
    ChangeLiveBin([item](BinType& running) { running.State().RateOutput.CalibrationKind = uint8_t(item); });
    if (item == 1) BinSetupInputCalibrateRunLabel->setText(ToQString(System().Translate(UString("Duration (s):"))));
    if (item == 2) BinSetupInputCalibrateRunLabel->setText(ToQString(System().Translate(UString("Target Counts:"))));
    // Time and counts need a target and share one box for it, whose caption says which is meant.
    // The manual method has no target and offers the external button instead. The buttons are
    // updated last because they depend on the selected method.
    const bool target = item != 0;
    BinSetupInputCalibrateRunLabel->setVisible(target);
    BinSetupInputCalibrateRunEdit->setVisible(target);
    BinSetupInputCalibrateCheck->setVisible(!target);
    UpdateCalibrateButtons(true);
}

void TTankForm::BinSetupInputCalibrateCheckClick(QObject*) { UpdateCalibrateButtons(true); }

void TTankForm::BinSetupInputCalibrateRunButtonClick(QObject*) {
    // The state comes from the live bin, since a run can have ended without a press on this page.
    // Without a live bin the flag stays false and the press counts as a start.
    bool running = false;
    ReadLiveBin([&running](const BinType& bin) { running = bin.State().RateOutput.CalibrationRun != 0; });
    const uint16_t section = uint16_t(std::max(0, BinSetupInputCalibrateSectionCombo->currentIndex()));
    const uint16_t target = ToUString(BinSetupInputCalibrateRunEdit->text()).ToUInt16();
    const bool timed = BinSetupInputCalibrateModeCombo->currentIndex() == 1;
    // A 32-bit microsecond count wraps after about 4295 seconds, roughly 71 minutes. The elapsed
    // time has to be taken as an unsigned difference from this start, and is ambiguous for
    // anything longer.
    const uint32_t now = TickMicroseconds();
    // The operator pressed Start or Stop as the page showed it.
    const bool run = !running;
    ChangeLiveBin([=](BinType& bin) {
        BinState::RateOutputPart& out = bin.State().RateOutput;
        out.CalibrationSection = section;
        out.CalibrationRun = run ? 1 : 0;
        out.CalibrationAmount = target;
        // The starting point depends on the method: the clock for a timed run, otherwise the pulse
        // count at this moment, read inside the change so that it is the live one. With 500 pulses
        // already counted and a target of 1000, the start is 500 and the amount 1000.
        out.CalibrationStart = timed ? now : bin.State().Counter.PulseTotal;
    });
    UpdateCalibrateButtons(true);
}

// Works out a new factor from the counted pulses and the amount the operator weighed or measured.
// Counts and product come from the live bin, where the pulses are counted; a product without a
// usable density is passed on as density 0.
void TTankForm::BinSetupInputCalibrateCalculateButtonClick(QObject*) {
    double counts = 0;
    uint32_t product = 0;
    if (!ReadLiveBin([&](const BinType& bin) {
            counts = bin.State().Counter.PulseTotal;
            product = bin.Setup().ProductUID;
        }))
        return;
    const double measured = NumberOf(BinSetupInputCalibrateWeightEdit);
    const ProductType* dense = TankRules::DensityProduct(Guide().Data().Products, product,
                                                         uint8_t(std::max(0, UnitCombo->currentIndex())));
    const bool inverse = BinSetupInputRatioCombo->currentIndex() == 1;
    double ratio = 0;
    // The rule gets the direction of the combo, so the ratio is already in the form the box shows.
    // For 1000 pulses and 4 litres that is 250 as pulses per litre, or 0.004 as litres per pulse.
    // If it fails, the old calibration stays and the operator is told.
    if (!TankRules::CalibrationRatio(counts, measured, dense != nullptr ? dense->Density : 0, inverse, ratio)) {
        System().ShowMessage(System().Translate(UString("No counts or no weight measured: calibration unchanged")),
                             nullptr, false);
        return;
    }
    BinSetupInputRatioEdit->setText(ToQString(Shown("%.3lf", ratio)));
    // Reads the number back from the box set just above, so the two lines must stay in this order.
    // It gets the same inverse flag as the calculation; a different one would store the
    // reciprocal.
    ExchangeInputRatio(true, inverse);
}

// Sets the live pulse count to zero for a new measurement. The calibration factor and the run flag
// are not touched, so a run in progress goes on.
void TTankForm::BinSetupInputCalibrateResetButtonClick(QObject*) {
    ChangeLiveBin([](BinType& running) { running.State().Counter.PulseTotal = 0; });
}
