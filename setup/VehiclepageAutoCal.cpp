// The steering auto-calibration page of the steering setup page. The calibration is the vehicle node's;
// the page sends it its commands through the engine's queue and follows its published state.
#include "Vehiclepage.h"
#include "VehiclepageParts.h"

#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

using vehicle_page::Tr;

// This is the engine's own node, not the snapshot that Guide().Data() gives, so its values can
// change between two reads within one refresh.
GuideNode_Vehicle& Node() {
    return Guide().Thread().VehicleNode();
}

// The index is the grid row, and UpdateAutoCalibration writes the values by the same row numbers.
// Rows 5 and 9 are section headings whose value cell stays empty.
const char* const kStatusCaptions[12] = {
    "Step Number", "Step Description", "Auto Calibrate Running/Paused", "Error Message", "Speed (km/h)",
    "Wheel Angle Sensor:", "WAS 20deg Left", "WAS Centre", "WAS 20deg Right", "Hydraulic Valve:",
    "Left Minimum/Maximum", "Right Minimum/Maximum",
};

} // namespace

// Must run before either refresh, since both dereference the grid's items. The caption column
// stays blank until RefreshAutoCalibrationCaptions fills it.
void TVehicleForm::BuildAutoCalibrationPage() {
    AutosetupPanel = new QFrame(this);
    AutosetupPanel->setObjectName("AutosetupPanel");
    AutosetupPanel->hide();
    AutosetupPanel->resize(800, 515);
    auto* title = new QLabel("Auto Calibrate Utility:", AutosetupPanel);
    title->setGeometry(10, 4, 400, 28);
    title->setFont(PageFont(14, true));
    AutosetupStatusGrid = new QTableWidget(12, 2, AutosetupPanel);
    AutosetupStatusGrid->setObjectName("AutosetupStatusGrid");
    AutosetupStatusGrid->setGeometry(10, 36, 470, 470);
    AutosetupStatusGrid->horizontalHeader()->hide();
    AutosetupStatusGrid->verticalHeader()->hide();
    AutosetupStatusGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AutosetupStatusGrid->setSelectionMode(QAbstractItemView::NoSelection);
    AutosetupStatusGrid->setColumnWidth(0, 230);
    AutosetupStatusGrid->setColumnWidth(1, 230);
    // A table cell has no item until one is set, and item() would return null to the refreshes.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 2; ++c) AutosetupStatusGrid->setItem(r, c, new QTableWidgetItem());
    AutosetupInfoMemo = new QPlainTextEdit(AutosetupPanel);
    AutosetupInfoMemo->setObjectName("AutosetupInfoMemo");
    AutosetupInfoMemo->setGeometry(490, 36, 300, 470);
    AutosetupInfoMemo->setReadOnly(true);
    AutosetupInfoMemo->clear();

    AutosetupMenu = MakeBottomBar(this, "AutosetupMenu");
    // The slot is the address of the member pointer, so MenuButton can store the button it makes
    // there. The third entry leads to the tilt averaging page, not to a calibration command.
    const struct {
        TBitBtn** slot;
        const char* name;
        const char* caption;
        const char* hint;
        int place;
        void (TVehicleForm::*handler)(QObject*);
    } buttons[] = {
        {&AutosetupResumeButton, "AutosetupResumeButton", "Start\\n---\\nCalibrate\\nSteering", "1", 0,
         &TVehicleForm::AutosetupResumeButtonClick},
        {&AutosetupEndButton, "AutosetupEndButton", "Stop", "2", 1, &TVehicleForm::AutosetupEndButtonClick},
        {&AutosetupTileButton, "AutosetupTileButton", "Start\\n---\\nCalibrate\\nTilt", "3", 2,
         &TVehicleForm::TiltAverageButtonClick},
        {&AutosetupCancelButton, "AutosetupCancelButton", "=Cancel", "9", 9, &TVehicleForm::AutosetupCancelButtonClick},
    };
    for (const auto& b : buttons) MenuButton(AutosetupMenu, *b.slot, b.name, b.caption, b.hint, b.place, b.handler);
}

// Kept apart from building, so the captions can be translated again without making the grid anew.
void TVehicleForm::RefreshAutoCalibrationCaptions() {
    for (int r = 0; r < 12; ++r) AutosetupStatusGrid->item(r, 0)->setText(ToQString(Tr(kStatusCaptions[r])));
}

// The pending flag is set afresh by each call: a stop that gets through clears it, and one that
// times out sets it for UpdateAutoCalibration to repeat.
void TVehicleForm::StopAutoCalibration() {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    Guide().AutoCalCommand(Cal::CommandStop, &status);
    // Refused while the thread does not run, when nothing runs either; a full queue or no answer in
    // time, and the refresh sends it again.
    autoCalStopPending_ = status == CommandQueue::SendStatus::TimedOut ||
                          (status == CommandQueue::SendStatus::Refused && Guide().Thread().Queue().IsDraining());
}

// The stop goes out before the page is shown, so that a calibration still under way is not carried
// into it.
void TVehicleForm::AutoSetupButtonClick(QObject*) {
    StopAutoCalibration();
    System().PushPage(AutosetupPanel, AutosetupMenu, 0);
}

// The same command starts and resumes, as the button is shown both when stopped and when paused.
// An answer of false with status Done gives no message.
void TVehicleForm::AutosetupResumeButtonClick(QObject*) {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    if (!Guide().AutoCalCommand(Cal::CommandStart, &status) && status != CommandQueue::SendStatus::Done)
        System().ShowMessage(Tr("The calibration did not start: press again"), nullptr, false);
}

void TVehicleForm::AutosetupEndButtonClick(QObject*) {
    StopAutoCalibration();
}

// The page is left even when the stop did not get through; the pending flag keeps the request for
// the refresh.
void TVehicleForm::AutosetupCancelButtonClick(QObject*) {
    StopAutoCalibration();
    System().Back();
}

void TVehicleForm::UpdateAutoCalibration() {
    GuideNode_Vehicle& node = Node();
    Cal& cal = node.AutoCal;
    // Read once, so that the grid, the log and the buttons of one refresh agree on the state even
    // if the node moves on meanwhile.
    const uint8_t state = cal.State;
    // The counter found at the first refresh is the baseline. If it already stands at 3, nothing
    // is saved until it becomes 4.
    if (!autoCalStarted_) {
        autoCalStarted_ = true;
        autoCalCompleted_ = cal.Completed;
    }
    // The flag is dropped once the node is seen stopped; until then every refresh sends the stop
    // again.
    if (autoCalStopPending_) {
        if (state == Cal::Stopped)
            autoCalStopPending_ = false;
        else
            StopAutoCalibration();
    }

    UString text;
    const auto cell = [this](int row, const QString& value) { AutosetupStatusGrid->item(row, 1)->setText(value); };
    cell(0, ToQString(UString::Format("%lu", static_cast<unsigned long>(state))));
    node.AutoCalStateText(&text);
    cell(1, ToQString(text));
    cell(2, state != Cal::Stopped ? ToQString(Tr(cal.Paused ? "Paused" : "Running")) : QString());
    node.AutoCalAbortText(&text);
    cell(3, ToQString(text));
    // Metres per second to km/h: 2.5 is shown as 9.0.
    cell(4, ToQString(UString::Format("%.1f", Guide().Data().CurrentVehicle()->State().Velocity.y * 3.6)));
    cell(6, ToQString(UString::Format("%.0f", cal.LeftValue.load())));
    cell(7, ToQString(UString::Format("%.0f", cal.ZeroValue.load())));
    cell(8, ToQString(UString::Format("%.0f", cal.RightValue.load())));
    cell(10, ToQString(UString::Format("%.1f/%.1f", double(cal.ValveLeftMin), double(cal.ValveLeftMax))));
    cell(11, ToQString(UString::Format("%.1f/%.1f", double(cal.ValveRightMin), double(cal.ValveRightMax))));

    // A run that completed wrote its results into the engine's setup: they come back first, then the
    // file is written. Counted, so that a run that ends between two refreshes is saved too. While the
    // engine does not answer the save waits for the next refresh: saving then would write the settings
    // from before the run and hand them to the engine over its results.
    const uint32_t completed = cal.Completed;
    // The reload is requested only when the counter has moved, and the counter is taken over only
    // when the reload succeeds. A move from 2 to 4 between refreshes gives one save, which holds
    // the latest results.
    if (completed != autoCalCompleted_ && Guide().RequestSettingsReload(false)) {
        autoCalCompleted_ = completed;
        System().SaveSettings(true);
    }

    QString memo = AutosetupInfoMemo->toPlainText();
    const int16_t shown = int16_t(state);
    if (shown != autoCalShown_) {
        // The instruction number is the last shown state plus one: going from 3 to 4 asks for
        // number 4. A run that falls back to Stopped resets the last state to -1, so the number is
        // 0 and the log begins again with the opening instruction.
        if (state == Cal::Stopped && autoCalShown_ > 0) autoCalShown_ = -1;
        UString instruction;
        node.AutoCalInstructionText(instruction, autoCalShown_ + 1);
        if (state != Cal::Stopped) memo += "\n" + ToQString(Tr("Step Finished!"));
        memo += "\n--------------------------------------- \n" + ToQString(instruction).replace("\r\n", "\n");
    }
    autoCalShown_ = shown;
    const uint8_t reason = cal.Reason;
    // A reason is logged when it changes to something other than 0. Since 0 is remembered too, the
    // sequence 2, 0, 2 logs the reason twice, while 2, 2 logs it once.
    if (reason != autoCalReason_ && reason != 0) {
        node.AutoCalAbortText(&text);
        memo += "\n" + ToQString(text);
    }
    autoCalReason_ = reason;
    // Setting the text moves the view back to the top, so it is done only on a change and followed
    // by a scroll to the newest line.
    if (memo != AutosetupInfoMemo->toPlainText()) {
        AutosetupInfoMemo->setPlainText(memo);
        AutosetupInfoMemo->verticalScrollBar()->setValue(AutosetupInfoMemo->verticalScrollBar()->maximum());
    }

    // Running shows Stop alone, paused shows Start and Stop, and stopped shows Start and Cancel.
    // The page's Cancel is therefore offered only once the node has stopped.
    ShowPageButton(AutosetupEndButton, state != Cal::Stopped);
    ShowPageButton(AutosetupResumeButton, state == Cal::Stopped || cal.Paused);
    ShowPageButton(AutosetupCancelButton, state == Cal::Stopped);
}
