// The tank page's service panel of the rate module, behind the service access code: programming the
// module's serial number and mode, the firmware download, the harness tests and the calibration file.
// Everything reaches the module through the engine's running copy: the mode and serial number as
// requests of the running implement's state, the calibration as writes of the module's page-write inbox,
// the simple test's outputs as the module's test outputs.

#include "Canpage.h"
#include "Edittext.h"
#include "GuideMain.h"
#include "KorvexCalibrationFile.h"
#include "ServiceAccess.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "TankRules.h"
#include "TankpageParts.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace TankParts;

namespace {

// Address of gain 0. KorvexCalLoadButtonClick steps by 2 for each gain, so gain 1 goes to 0x5014
// and gain 5 to 0x501C.
constexpr uint16_t kGainRegister = 0x5012;
// The simple test's grid has four input rows, 0 to 3, followed by twelve rows for switchable
// points, 4 to 15. Clicks and redraws both turn a row into a point by subtracting kFirstPointRow,
// so these constants must change together.
constexpr int kSimpleRows = 16;
constexpr int kSimpleColumns = 4;
constexpr int kFirstPointRow = 4;

// Unpacks a colour whose lowest byte is red, then green, then blue, which is the reverse of the
// usual 0xRRGGBB. For example 0x00FF8040 gives red 64, green 128, blue 255.
QColor ColourOf(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QLabel* Wrapped(QWidget* parent, const QString& text) {
    QLabel* label = Label(parent, nullptr, text);
    label->setWordWrap(true);
    return label;
}

UString Translated(const char* english) { return System().Translate(UString(english)); }

} // namespace

void TTankForm::CreateServicePanels() {
    // The service panel.
    SetupUnlockPanel = PagePanel(this, "SetupUnlockPanel");
    auto* unlock = new QGridLayout(SetupUnlockPanel);
    unlock->addWidget(Label(SetupUnlockPanel, nullptr, "WARNING:"), 0, 0);
    unlock->addWidget(Wrapped(SetupUnlockPanel, "Ensure a Korvex is programmed in the right mode for its cable "
                                                "harness, otherwise damage to Korvex or cabling may occur"),
                      0, 1, 1, 4);
    SetupUnlockModeCombo = Combo(SetupUnlockPanel, "SetupUnlockModeCombo");
    // Items are added in mode order with none left out, because the item's index is used as the
    // mode number itself, both when the panel is filled and when Accept programs the module.
    for (uint32_t mode = 0; mode < TankRules::ServiceModeCount(); ++mode)
        SetupUnlockModeCombo->addItem(ToQString(TankRules::ServiceModeName(mode)));
    Row(unlock, 1, "Mode:", SetupUnlockModeCombo);
    const auto editClick = [](QObject* sender) { System().EditClick(sender); };
    SetupUnlockSerialHighEdit = Edit(SetupUnlockPanel, "SetupUnlockSerialHighEdit", editClick, 0);
    SetupUnlockSerialLowEdit = Edit(SetupUnlockPanel, "SetupUnlockSerialLowEdit", editClick, 0);
    // Starting text only: ShowServicePanel replaces both halves with the implement's stored serial
    // number before the panel is pushed.
    SetupUnlockSerialHighEdit->setText("1305");
    SetupUnlockSerialLowEdit->setText("0001");
    auto* serial = new QHBoxLayout;
    serial->addWidget(SetupUnlockSerialHighEdit);
    serial->addWidget(new QLabel("-"));
    serial->addWidget(SetupUnlockSerialLowEdit);
    unlock->addWidget(new QLabel("Serial#:"), 2, 0);
    unlock->addLayout(serial, 2, 1);
    SetupUnlockVersionLabel = Label(SetupUnlockPanel, "SetupUnlockVersionLabel", "Unknown");
    Row(unlock, 3, "Version:", SetupUnlockVersionLabel);

    BinSetupBootButtonClick = Button(SetupUnlockPanel, "BinSetupBootButtonClick", "Bootload\\n(Caution!)", 140, 60);
    BinSetupBootButtonClick->OnClick = [this](QObject* s) { BinSetupBootButtonClickClick(s); };
    BinSetupBootLenLabel = Label(SetupUnlockPanel, "BinSetupBootLenLabel", "No update in progress");
    unlock->addWidget(BinSetupBootButtonClick, 4, 0);
    unlock->addWidget(BinSetupBootLenLabel, 4, 1);
    BinSetupTestButton = Button(SetupUnlockPanel, "BinSetupTestButton", "Run Full Test", 140, 60);
    BinSetupTestSimpleButton = Button(SetupUnlockPanel, "BinSetupTestSimpleButton", "Run Simple Test", 140, 60);
    BinSetupTestButton->OnClick = [this](QObject* s) { BinSetupTestButtonClick(s); };
    BinSetupTestSimpleButton->OnClick = [this](QObject* s) { BinSetupTestButtonClick(s); };
    unlock->addWidget(BinSetupTestButton, 5, 0);
    unlock->addWidget(BinSetupTestSimpleButton, 5, 1);
    unlock->addWidget(new QLabel("(Only do when connected to test harness)"), 5, 2, 1, 3);
    KorvexCalSaveButton = Button(SetupUnlockPanel, "KorvexCalSaveButton", "Save Current\\nCalibrations", 140, 60);
    KorvexCalLoadButton = Button(SetupUnlockPanel, "KorvexCalLoadButton", "Load Current\\nCalibrations", 140, 60);
    KorvexCalSaveButton->OnClick = [this](QObject* s) { KorvexCalSaveButtonClick(s); };
    KorvexCalLoadButton->OnClick = [this](QObject* s) { KorvexCalLoadButtonClick(s); };
    unlock->addWidget(KorvexCalSaveButton, 6, 0);
    unlock->addWidget(KorvexCalLoadButton, 6, 1);
    unlock->setRowStretch(7, 1);
    unlock->setColumnStretch(4, 1);

    SetupUnlockMenu = Bar(this, "SetupUnlockMenu");
    SetupUnlockAcceptButton = BarButton(SetupUnlockMenu, "SetupUnlockAcceptButton", "=Accept", "1", 0);
    SetupUnlockCancelButton = BarButton(SetupUnlockMenu, "SetupUnlockCancelButton", "=Cancel", "2", 1);
    SetupUnlockAcceptButton->OnClick = [this](QObject* s) { SetupUnlockAcceptButtonClick(s); };
    SetupUnlockCancelButton->OnClick = [this](QObject* s) { SetupUnlockCancelButtonClick(s); };

    // The full test.
    SetupTestPanel = PagePanel(this, "SetupTestPanel");
    auto* full = new QGridLayout(SetupTestPanel);
    full->addWidget(new QLabel("WARNING:"), 0, 0);
    full->addWidget(Wrapped(SetupTestPanel, "This should only be done when Korvex plugged into the test harness!"),
                    0, 1, 1, 4);
    SetupTestRepeatCheck = Check(SetupTestPanel, "SetupTestRepeatCheck", "Repeat Power Test Continuously");
    full->addWidget(SetupTestRepeatCheck, 1, 0, 1, 2);
    SetupTestStepLabel = Label(SetupTestPanel, "SetupTestStepLabel", "Inactive");
    full->addWidget(SetupTestStepLabel, 1, 2);
    SetupTestVoltLabel = Label(SetupTestPanel, "SetupTestVoltLabel", "0");
    SetupTestTempLabel = Label(SetupTestPanel, "SetupTestTempLabel", "0");
    full->addWidget(new QLabel("System Voltage:"), 2, 0);
    full->addWidget(SetupTestVoltLabel, 2, 1);
    full->addWidget(new QLabel("Temperature:"), 2, 2);
    full->addWidget(SetupTestTempLabel, 2, 3);
    SetupTestGrid = Grid(SetupTestPanel, "SetupTestGrid");
    SetupTestGrid->setRowCount(TankRules::kTestGridRows);
    SetupTestGrid->setColumnCount(TankRules::kTestGridColumns);
    SetupTestGrid->setSelectionMode(QAbstractItemView::NoSelection);
    full->addWidget(SetupTestGrid, 3, 0, 1, 5);
    full->setRowStretch(3, 1);

    SetupTestMenu = Bar(this, "SetupTestMenu");
    SetupTestBackButton = BarButton(SetupTestMenu, "SetupTestBackButton", "=MenuBack", "1", 0);
    SetupTestStopButton = BarButton(SetupTestMenu, "SetupTestStopButton", "Stop Test", "2", 1);
    SetupTestBackButton->OnClick = [this](QObject* s) { SetupTestBackButtonClick(s); };
    SetupTestStopButton->OnClick = [this](QObject* s) { SetupTestStopButtonClick(s); };

    // The simple test.
    SetupTestSimplePanel = PagePanel(this, "SetupTestSimplePanel");
    auto* simple = new QGridLayout(SetupTestSimplePanel);
    simple->addWidget(Wrapped(SetupTestSimplePanel, "The Korvex must be in its Simple Test mode for this test: "
                                                    "the outputs are switched from this page."),
                      0, 0, 1, 5);
    SetupTestSimpleRateLabel = Label(SetupTestSimplePanel, "SetupTestSimpleRateLabel", "0%");
    SetupTestSimpleScroll = new QScrollBar(Qt::Horizontal, SetupTestSimplePanel);
    SetupTestSimpleScroll->setObjectName("SetupTestSimpleScroll");
    SetupTestSimpleScroll->setRange(0, 100);
    SetupTestSimpleScroll->setMinimumWidth(300);
    simple->addWidget(new QLabel("Test PWM Rate:"), 1, 0);
    simple->addWidget(SetupTestSimpleRateLabel, 1, 1);
    simple->addWidget(SetupTestSimpleScroll, 1, 2, 1, 3);
    SetupTestSimpleVoltLabel = Label(SetupTestSimplePanel, "SetupTestSimpleVoltLabel", "0");
    SetupTestSimpleTempLabel = Label(SetupTestSimplePanel, "SetupTestSimpleTempLabel", "0");
    simple->addWidget(new QLabel("System Voltage:"), 2, 0);
    simple->addWidget(SetupTestSimpleVoltLabel, 2, 1);
    simple->addWidget(new QLabel("Temperature:"), 2, 2);
    simple->addWidget(SetupTestSimpleTempLabel, 2, 3);
    SetupTestSimpleGrid = Grid(SetupTestSimplePanel, "SetupTestSimpleGrid");
    // Qt's signal gives the row first while the handler takes the column first, so the lambda
    // swaps them.
    connect(SetupTestSimpleGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { SetupTestSimpleGridSelectCell(column, row); });
    simple->addWidget(SetupTestSimpleGrid, 3, 0, 1, 5);
    simple->setRowStretch(3, 1);

    SetupTestSimpleMenu = Bar(this, "SetupTestSimpleMenu");
    BitBtn2 = BarButton(SetupTestSimpleMenu, "BitBtn2", "=MenuBack", "1", 0);
    // Shares the full test panel's back handler, so leaving by either menu ends the test in the
    // same way.
    BitBtn2->OnClick = [this](QObject* s) { SetupTestBackButtonClick(s); };

    // Refreshes both test panels, whether or not one is shown.
    SetupTestTimer = new QTimer(this);
    SetupTestTimer->setObjectName("SetupTestTimer");
    SetupTestTimer->setInterval(250);
    connect(SetupTestTimer, &QTimer::timeout, this, [this] { SetupTestTimerTimer(); });
    // Started after the widgets the handler writes to have been made. The simple grid's rows,
    // columns and fixed labels are not made here but on the first tick, 250 ms later.
    SetupTestTimer->start();
}

// The access gate.

void TTankForm::BinSetupUnlockButtonClick(QObject*) {
    // One correct code opens the panel for later visits as well, until Lock clears the flag.
    if (unlocked_) {
        ShowServicePanel(true);
        return;
    }
    if (EditTextForm == nullptr) return;
    EditTextForm->EditSecret(
        [this](bool accepted, const UString& entry) {
            if (!accepted) return true;
            // The keyboard goes whatever the answer.
            System().Back();
            // An access checker set in access_ takes the place of the shared one. The keyboard
            // page has to be popped before this point: ShowServicePanel pushes a page, and a Back
            // after that would remove the service panel instead of the keyboard.
            switch ((access_ != nullptr ? *access_ : TheServiceAccess()).Check(entry)) {
            case ServiceAccess::Result::Open:
                unlocked_ = true;
                ShowServicePanel(true);
                break;
            case ServiceAccess::Result::Locked:
                System().ShowMessage(Translated("Too many wrong access codes: try again in a minute"), nullptr,
                                     false);
                break;
            // A wrong code shows no message: the keyboard closes and the panel stays locked.
            case ServiceAccess::Result::Wrong:
                break;
            }
            return false;
        },
        Translated("Access Code"));
}

// Affects only the next press of the unlock button; a service panel that is already showing stays
// where it is.
void TTankForm::Lock() { unlocked_ = false; }

// Fills the panel from the current implement and, when push is true, opens it. The test's back
// button passes false, because the service panel is then already on the stack and only needs its
// fields brought up to date.
void TTankForm::ShowServicePanel(bool push) {
    const ImplementTypeStatic& implement = *Guide().Data().CurrentImplement();
    const uint32_t serial = implement.Setup().Korvex.Serial;
    // The serial number is one 32-bit value shown as two decimal halves of 16 bits each. 85524481
    // is 1305 * 65536 + 1 and appears as 1305-0001. Four digits is the least width, not a limit: a
    // half can reach 65535.
    SetupUnlockSerialLowEdit->setText(ToQString(UString::Format("%04lu", static_cast<unsigned long>(serial & 0xFFFF))));
    SetupUnlockSerialHighEdit->setText(ToQString(UString::Format("%04lu", static_cast<unsigned long>(serial >> 16))));
    const uint16_t mode = implement.State().Korvex.ServiceMode;
    // A mode with no item in the list selects item 0, so pressing Accept without another choice
    // then programs mode 0.
    SetupUnlockModeCombo->setCurrentIndex(mode < SetupUnlockModeCombo->count() ? mode : 0);
    // The version words are copied out so that the running copy's access object is gone before the
    // label and the page stack are touched.
    uint16_t version[2] = {};
    {
        GuideMain::RunningAccess running = Guide().Running();
        version[0] = running.Mirror().Setup.Hardware[0];
        version[1] = running.Mirror().Setup.Hardware[1];
    }
    // Two zeros count as no version known and leave the label alone: it keeps "Unknown", or the
    // last version shown.
    if (version[0] != 0 || version[1] != 0)
        SetupUnlockVersionLabel->setText(ToQString(UString::Format("%u.%u", unsigned(version[0]), unsigned(version[1]))));
    if (push) System().PushPage(SetupUnlockPanel, SetupUnlockMenu, 1);
}

// Programming.

uint32_t TTankForm::SerialOfEdits() const {
    // Reads one half of the serial number. Blank or non-numeric text gives 0, and base 10 stops
    // the leading zeros from meaning octal. The remainder keeps each half within 16 bits, so an
    // oversized low half cannot carry into the high one: "70000" becomes 4464.
    const auto half = [](const QLineEdit* edit) {
        bool ok = false;
        const qulonglong value = edit->text().trimmed().toULongLong(&ok, 10);
        return ok ? uint32_t(value % 65536) : 0u;
    };
    return half(SetupUnlockSerialHighEdit) * 65536u + half(SetupUnlockSerialLowEdit);
}

// Stores the serial number and mode in the current implement and in the running copy, then raises
// the request there. The implement's copy is what ShowServicePanel and the calibration buttons
// read later, so both have to agree.
void TTankForm::ProgramModule(uint16_t mode) {
    // Read from the edits on every call, so starting or ending a test also programs whatever
    // number stands in them, not just Accept.
    const uint32_t serial = SerialOfEdits();
    GuideMain::RunningAccess running = Guide().Running();
    ImplementTypeStatic& implement = *Guide().Data().CurrentImplement();
    implement.Setup().Korvex.Serial = serial;
    implement.State().Korvex.ServiceMode = mode;
    // The serial number and mode go in the same change as the request flag, so that the request
    // does not run ahead of the values it is for.
    running.Change([serial, mode](RunningCopy::View& live) {
        live.Setup.Serial = serial;
        live.Service.ServiceMode = mode;
        live.Service.ServiceRequest = 1;
    });
}

// Works by running the CAN page's own setup button handler, and does nothing while that page does
// not exist. Callers use it last, after the mode has been programmed.
void TTankForm::ResetCanBus() {
    if (CANForm != nullptr) CANForm->CANSetupButtonClick(nullptr);
}

void TTankForm::SetupUnlockAcceptButtonClick(QObject*) {
    const int item = SetupUnlockModeCombo->currentIndex();
    // With nothing selected the index is -1, which would become 65535 as a 16-bit mode, so
    // anything not above 0 is programmed as mode 0.
    ProgramModule(item > 0 ? uint16_t(item) : 0);
    System().Back();
    ResetCanBus();
}

// Nothing is written. Text changed in the edits is dropped the next time ShowServicePanel fills
// them, and the panel stays unlocked.
void TTankForm::SetupUnlockCancelButtonClick(QObject*) { System().Back(); }

void TTankForm::BinSetupBootButtonClickClick(QObject*) {
    // The driver loads the firmware image through its checked path: a bad or missing file sends nothing.
    GuideMain::RunningAccess running = Guide().Running();
    running.Change([](RunningCopy::View& live) { live.Service.FirmwareRequest = 1; });
}

// The tests.

void TTankForm::ClearSimpleOutputs() {
    GuideMain::RunningAccess running = Guide().Running();
    if (!running.Box().SimpleBox) return;
    for (uint32_t point = 0; point < RunningCopy::kSimplePoints; ++point)
        running.SetSimpleOutput(point, false, 0);
}

void TTankForm::BinSetupTestButtonClick(QObject*) {
    // Cleared before the mode is programmed, so that a point left on by an earlier test is not
    // still requested when this one begins.
    ClearSimpleOutputs();
    ProgramModule(12);
    testPanelOpen_ = true;
    System().PushPage(SetupTestSimplePanel, SetupTestSimpleMenu, 1);
    // Counted after the push, so it includes the test panel. If the panel is page 4, a page
    // covering it makes 5 and the test goes on; once the count drops to 3 the panel has gone and
    // TestPanelHidden ends the test.
    testDepth_ = System().PageCount();
    ResetCanBus();
}

// Only clears the running flag. The page stays open and the module keeps its mode until EndTest
// runs.
void TTankForm::SetupTestStopButtonClick(QObject*) {
    GuideMain::RunningAccess running = Guide().Running();
    running.Change([](RunningCopy::View& live) { live.Service.TestRunning = 0; });
}

void TTankForm::EndTest() {
    {
        // The block drops this access object before the two calls below take their own.
        GuideMain::RunningAccess running = Guide().Running();
        running.Change([](RunningCopy::View& live) { live.Service.TestRunning = 0; });
    }
    // The outputs are switched off while the module is still in the test's mode, ahead of the
    // change to mode 0.
    ClearSimpleOutputs();
    // The module is left in mode 0 after every test.
    ProgramModule(0);
}

void TTankForm::SetupTestBackButtonClick(QObject*) {
    // Cleared before Back hides the panel, so that the deferred check in TestPanelHidden finds
    // nothing to do. Otherwise it would end the test a second time and lock the service panel the
    // user is returning to.
    testPanelOpen_ = false;
    EndTest();
    System().Back();
    ResetCanBus();
    // Refreshes the panel now uncovered, since EndTest has just changed the stored mode to 0.
    ShowServicePanel(false);
}

// Ends a test whose panel was left by some way other than its back button, and locks the service
// panel as well. The check waits for the next pass of the event loop, when the page stack has
// settled and its count can be compared. Giving the form as context drops the call if the form is
// destroyed first.
void TTankForm::TestPanelHidden() {
    // A test panel hides when a page covers it, too: the test ends only when it has left the stack.
    QTimer::singleShot(0, this, [this] {
        if (!testPanelOpen_ || System().PageCount() >= testDepth_) return;
        testPanelOpen_ = false;
        EndTest();
        ResetCanBus();
        Lock();
    });
}

void TTankForm::SetupTestSimpleGridSelectCell(int column, int row) {
    // Only the PWM/Idle column of the point rows reacts. A click on row 7 toggles point 3, the row
    // labelled I/O[4].
    if (column != 3 || row < kFirstPointRow || row >= kSimpleRows) return;
    const uint32_t point = uint32_t(row - kFirstPointRow);
    GuideMain::RunningAccess running = Guide().Running();
    if (!running.Box().SimpleBox) return;
    const RunningCopy& copy = running.Copy();
    // Flips the point and keeps its duty. The cell's text is not changed here: the next timer tick
    // redraws it from the running copy.
    running.SetSimpleOutput(point, !copy.SimpleOutput(point), copy.SimpleDuty(point));
}

void TTankForm::SetupTestTimerTimer() {
    // Voltage and temperature come from the current implement's state, while the test flags below
    // come from the running copy's mirror.
    const ImplementState::KorvexServiceState& state = Guide().Data().CurrentImplement()->State().Korvex;
    // Held to the end of the handler, because box and live are used throughout it and the outputs
    // are written through it at the end.
    GuideMain::RunningAccess running = Guide().Running();
    const RunningCopy::ServiceBox& box = running.Box();
    const ImplementState::KorvexServiceState& live = running.Mirror().Service;

    // Written only when it changes.
    const uint8_t repeat = SetupTestRepeatCheck->isChecked() ? 1 : 0;
    if (live.RepeatTest != repeat)
        running.Change([repeat](RunningCopy::View& view) { view.Service.RepeatTest = repeat; });

    const auto text = [](QLabel* label, const UString& value) { label->setText(ToQString(value)); };
    // The format is translated before the number is filled in, so a translation has to keep its
    // %u. The step reads 0 until the box carries one.
    if (live.TestRunning != 0)
        text(SetupTestStepLabel, UString::Format(Translated("Step %u of 76").NarrowText(),
                                                 unsigned(box.StepBox ? box.Step : 0)));
    else
        text(SetupTestStepLabel, Translated("Inactive"));
    for (QLabel* label : {SetupTestVoltLabel, SetupTestSimpleVoltLabel})
        text(label, UString::Format("%.2lf", state.SupplyVolts));
    for (QLabel* label : {SetupTestTempLabel, SetupTestSimpleTempLabel})
        text(label, UString::Format("%.1lf", state.Temperature));

    // The full test's results.
    const CAN::Ordanix::Module_Korvex::TestRecord* record = box.Present ? &box.Test : nullptr;
    for (int row = 0; row < TankRules::kTestGridRows; ++row)
        for (int column = 0; column < TankRules::kTestGridColumns; ++column) {
            // The record is null while the module is not present, and the cells are still asked
            // for, so the grid is redrawn on each tick either way.
            const TankRules::TestCell cell = TankRules::TestGridCell(record, box.Gains, column, row);
            SetCell(SetupTestGrid, row, column, ToQString(cell.Text));
            // The text has to be set first: a table cell that has never been given an item returns
            // null here.
            SetupTestGrid->item(row, column)->setBackground(QBrush(ColourOf(cell.Colour)));
            SetupTestGrid->item(row, column)->setForeground(QBrush(Qt::black));
        }

    // Done once, on the first tick, and ahead of the SimpleBox check, so the row labels stand even
    // when there are no readings.
    if (!simpleGridMade_) {
        simpleGridMade_ = true;
        SetupTestSimpleGrid->setColumnCount(kSimpleColumns);
        SetupTestSimpleGrid->setRowCount(kSimpleRows);
        // All sixteen rows in view.
        SetupTestSimpleGrid->verticalHeader()->setMinimumSectionSize(20);
        // The minimum is lowered first because a header does not make its sections smaller than
        // that minimum.
        SetupTestSimpleGrid->verticalHeader()->setDefaultSectionSize(26);
        for (int row = 0; row < kSimpleRows; ++row)
            SetupTestSimpleGrid->setRowHeight(row, 26);
        for (int row = 0; row < kFirstPointRow; ++row)
            SetCell(SetupTestSimpleGrid, row, 0, ToQString(UString::Format("Input[%u]", unsigned(row))));
        // Points are labelled from 1 although they are indexed from 0: row 4 is point 0 and reads
        // I/O[1], row 15 is point 11 and reads I/O[12].
        for (int row = kFirstPointRow; row < kSimpleRows; ++row)
            SetCell(SetupTestSimpleGrid, row, 0,
                    ToQString(UString::Format("I/O[%lu]", static_cast<unsigned long>(row - kFirstPointRow + 1))));
    }
    // Without the simple test's box no output is written, and the cells keep their last readings.
    if (!box.SimpleBox) return;
    const int position = SetupTestSimpleScroll->value();
    // The scroll bar runs from 0 to 100 and the duty is a fraction, so position 35 gives 0.35.
    const float rate = float(position) * 0.01f;
    text(SetupTestSimpleRateLabel, UString::Format("%lu%%", static_cast<unsigned long>(position)));
    const CAN::Ordanix::Module_Korvex::TestRecord::Simple& values = box.Simple;
    const auto level = [](bool high) { return QString::fromLatin1(high ? "High" : "Low"); };
    // The first two inputs are measured voltages; the other two are only on or off.
    SetCell(SetupTestSimpleGrid, 0, 1, ToQString(UString::Format("%.2lfV", double(values.Input0Volts))));
    SetCell(SetupTestSimpleGrid, 1, 1, ToQString(UString::Format("%.2lfV", double(values.Input1Volts))));
    SetCell(SetupTestSimpleGrid, 2, 1, level(values.Input2On));
    SetCell(SetupTestSimpleGrid, 3, 1, level(values.Input3On));
    for (uint32_t point = 0; point < RunningCopy::kSimplePoints; ++point) {
        const int row = kFirstPointRow + int(point);
        const bool pwm = running.Copy().SimpleOutput(point);
        SetCell(SetupTestSimpleGrid, row, 1, level(values.PointOn[point]));
        // Currents arrive in milliamperes and are shown in amperes: 1250 reads 1.25A.
        SetCell(SetupTestSimpleGrid, row, 2,
                ToQString(UString::Format("%.2lfA", double(values.CurrentMilliamperes[point]) * 0.001)));
        SetCell(SetupTestSimpleGrid, row, 3, QString::fromLatin1(pwm ? "PWM" : "Idle"));
        // Writes the scroll bar's rate to each point with its on or off state unchanged. This is
        // how a moved scroll bar reaches the outputs, within one tick, and how a point just
        // clicked on gets the current rate.
        running.SetSimpleOutput(point, pwm, rate);
    }
}

// The calibration file.

UString TTankForm::CalibrationFilePath() const {
    // A path set in calibrationFile_ wins; otherwise the file lies in the data folder.
    return calibrationFile_.IsEmpty() ? System().DataFolderPath().ConcatChars("/Korvex.csv") : calibrationFile_;
}

void TTankForm::KorvexCalSaveButtonClick(QObject*) {
    // A copy, so that the running copy is not held while the file is written or a message is
    // shown.
    RunningCopy::ServiceBox box;
    {
        GuideMain::RunningAccess running = Guide().Running();
        box = running.Box();
    }
    if (!box.Present) return;
    // Until the module has reported them its gains are the driver's zeros, which would load as such.
    if (!box.GainsReported) {
        System().ShowMessage(Translated("The Korvex has not reported its Current Calibration Values yet: nothing saved"),
                             nullptr, false);
        return;
    }
    // The row is saved under the implement's stored serial number, not the text in the edits, so a
    // number typed but not yet programmed has no effect. Loading looks the row up by the same
    // value.
    const uint32_t serial = Guide().Data().CurrentImplement()->Setup().Korvex.Serial;
    if (!KorvexCalibrationFile(CalibrationFilePath()).Append(serial, box.Gains))
        System().ShowMessage(Translated("Current Calibration Values NOT Saved"), nullptr, false);
}

void TTankForm::KorvexCalLoadButtonClick(QObject*) {
    {
        // This access covers only the presence check. The file is read without one, and a new one
        // is taken for the writes.
        GuideMain::RunningAccess running = Guide().Running();
        if (!running.Box().Present) return;
    }
    const uint32_t serial = Guide().Data().CurrentImplement()->Setup().Korvex.Serial;
    uint16_t gains[KorvexCalibrationFile::kGains] = {};
    bool loaded = KorvexCalibrationFile(CalibrationFilePath()).Find(serial, gains);
    if (loaded) {
        // All the gains are gathered as address and value pairs and handed over in one call, so
        // there is a single result to report.
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        for (uint32_t i = 0; i < KorvexCalibrationFile::kGains; ++i)
            writes.emplace_back(uint16_t(kGainRegister + 2 * i), gains[i]);
        GuideMain::RunningAccess running = Guide().Running();
        // Reusing the flag means the success message needs both a row found for this serial number
        // and a true result from the writes.
        loaded = running.WriteRegisters(writes);
    }
    System().ShowMessage(Translated(loaded ? "Current Calibration Values Loaded Ok"
                                           : "Current Calibration Values NOT Loaded Ok"),
                         nullptr, false);
}
