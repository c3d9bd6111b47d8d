// The steering auto-calibration page against the vehicle node's own calibration on the running guidance
// thread: entering stops a run through the queue, Start and Stop reach the node, the log follows the
// steps, and a run that completes is saved once with its results, even when it ends between two
// refreshes.
#include "Vehiclepage.h"

#include "SteeringPageTest.h"

#include <QPlainTextEdit>
#include <QTableWidget>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

// An engine that stops answering: while stalled, the guidance thread's pause holds it, and the page's waits
// for the engine run out at once. Every other wait is the next sleeper's.
class StallingSleeper : public platform::Sleeper {
public:
    explicit StallingSleeper(platform::Sleeper& next) : next_(next), gui_(std::this_thread::get_id()) {}

    void Sleep(uint32_t milliseconds) override { next_.Sleep(milliseconds); }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        std::unique_lock<std::mutex> lock(lock_);
        if (stalled_ && std::this_thread::get_id() == gui_) {
            lock.unlock();
            return wait(0);
        }
        if (stalled_ && milliseconds == GuideThread::kCycleMilliseconds) {
            parked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !stalled_; });
            parked_ = false;
            return false;
        }
        lock.unlock();
        return next_.WaitFor(milliseconds, wait);
    }
    // Until the guidance thread is held in its pause.
    bool Stall() {
        std::unique_lock<std::mutex> lock(lock_);
        stalled_ = true;
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        stalled_ = false;
        changed_.notify_all();
    }

private:
    platform::Sleeper& next_;
    const std::thread::id gui_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stalled_ = false;
    bool parked_ = false;
};

class AutoCalibrationPage : public steering_page::SteeringPage {
protected:
    Cal& Calibration() { return guide.Thread().VehicleNode().AutoCal; }
    // Until the guidance thread has made the condition true.
    bool Until(const std::function<bool()>& done) {
        return sleeper.WaitUntil([&](uint32_t, uint32_t) { return done(); });
    }
    void Open() {
        Page().ShowPage(0);
        PressButton(Page().WheelCentreButton);
        PressButton(Page().AutoSetupButton);
    }
    QString Cell(int row) { return Page().AutosetupStatusGrid->item(row, 1)->text(); }
    bool Shown(TBitBtn* button) { return Replacement(button)->isVisible(); }
};

TEST_F(AutoCalibrationPage, EnteringStopsARunningCalibrationAndItsDrive) {
    ASSERT_TRUE(system.StartGuidance());
    Open();
    ASSERT_EQ(TopPanel(), Page().AutosetupPanel);
    EXPECT_TRUE(Shown(Page().AutosetupResumeButton));
    EXPECT_FALSE(Shown(Page().AutosetupEndButton));
    PressButton(Page().AutosetupResumeButton);
    EXPECT_EQ(Calibration().State.load(), Cal::Initialising) << "the send ran before it answered";
    Page().UpdateDisplay();
    EXPECT_EQ(Cell(0), "1");
    EXPECT_EQ(Cell(2), "Running");
    EXPECT_TRUE(Shown(Page().AutosetupEndButton));
    EXPECT_FALSE(Shown(Page().AutosetupCancelButton));

    // Away and back: entering sends the stop.
    system.Back();
    PressButton(Page().AutoSetupButton);
    EXPECT_EQ(Calibration().State.load(), Cal::Stopped);
    guide.Stop();
    ASSERT_TRUE(guide.Thread().Stop(10000));
    EXPECT_FALSE(guide.Thread().VehicleNode().IsEngaged(false)) << "the stop ended the drive";
    EXPECT_EQ(guide.Thread().VehicleNode().DriveRate(), 0);
}

TEST_F(AutoCalibrationPage, StopEndsTheRunAndCancelGoesBack) {
    ASSERT_TRUE(system.StartGuidance());
    Open();
    PressButton(Page().AutosetupResumeButton);
    ASSERT_EQ(Calibration().State.load(), Cal::Initialising);
    PressButton(Page().AutosetupEndButton);
    EXPECT_EQ(Calibration().State.load(), Cal::Stopped);
    PressButton(Page().AutosetupResumeButton);
    PressButton(Page().AutosetupCancelButton);
    EXPECT_EQ(Calibration().State.load(), Cal::Stopped);
    EXPECT_EQ(TopPanel(), Page().WheelPanel);
}

TEST_F(AutoCalibrationPage, ACompletedRunIsSavedOnceWithItsResults) {
    ASSERT_TRUE(system.StartGuidance());
    Open();
    ASSERT_TRUE(FirstHandOver()) << "the main timer's first hand-over";
    Page().UpdateDisplay();
    const uint32_t before = Calibration().Completed;
    // The node's last step comes due on the thread; the page never sees its state.
    Calibration().Paused = false;
    Calibration().State = Cal::Finalised;
    ASSERT_TRUE(Until([&] { return Calibration().Completed.load() != before && Calibration().State == Cal::Stopped; }));
    Page().UpdateDisplay();
    const AngleCalibration& stored = Data().GetNodeSetup(0).Sensor;
    EXPECT_EQ(stored.Left.Angle, -20) << "the results came back before the save";
    EXPECT_EQ(stored.Right.Angle, 20);
    const std::string saved = Settings();
    EXPECT_NE(saved.find("-20"), std::string::npos);

    // Once: a later refresh writes nothing more.
    Vehicle().Gain.XTrack = 7.75;
    Page().UpdateDisplay();
    Page().UpdateDisplay();
    EXPECT_EQ(Settings(), saved);
}

// A run that ends while the engine does not answer: the save waits until its results have come back,
// rather than writing the settings from before the run and handing them to the engine over its results.
TEST_F(AutoCalibrationPage, AResultIsSavedOnlyOnceItHasComeBack) {
    StallingSleeper stalling(sleeper);
    platform::ScopedSleeper installedStalling(stalling);
    ASSERT_TRUE(system.StartGuidance());
    Open();
    ASSERT_TRUE(FirstHandOver());
    Page().UpdateDisplay();
    const std::string before = Settings();
    ASSERT_TRUE(stalling.Stall());
    // The run's end as the node makes it: its results in the engine's setup, marked for the copy-back,
    // and counted.
    GuideNode_Vehicle& node = guide.Thread().VehicleNode();
    node.Setup().Sensor.Right = {1990, 20};
    guide.Thread().Updates().SetSettingsChanged();
    Calibration().Completed.fetch_add(1);
    Page().UpdateDisplay();
    Page().UpdateDisplay();
    EXPECT_TRUE(Settings() == before) << "saved while the engine did not answer";
    EXPECT_EQ(node.Setup().Sensor.Right.Value, 1990) << "the results overwritten";

    stalling.Release();
    Page().UpdateDisplay();
    EXPECT_EQ(Vehicle().Sensor.Right.Value, 1990) << "the results came back";
    const std::string saved = Settings();
    EXPECT_NE(saved.find("1990"), std::string::npos) << "saved with them";
    Page().UpdateDisplay();
    EXPECT_EQ(Settings(), saved) << "once";
    guide.Stop();
    ASSERT_TRUE(guide.Thread().Stop(10000));
}

TEST_F(AutoCalibrationPage, TheLogDescribesEachStepOnceAndEachAbortReasonOnce) {
    Open(); // the engine does not run: the page follows the node's state as it is
    Page().UpdateDisplay();
    const QString first = Page().AutosetupInfoMemo->toPlainText();
    EXPECT_TRUE(first.contains("---------------------------------------")) << first.toStdString();
    EXPECT_FALSE(first.contains("Step Finished!"));
    Calibration().State = Cal::Initialising;
    Page().UpdateDisplay();
    EXPECT_EQ(Page().AutosetupInfoMemo->toPlainText().count("Step Finished!"), 1);
    // A jump of two steps describes the step after the one shown.
    Calibration().State = Cal::RightToLeft;
    Page().UpdateDisplay();
    UString expected;
    guide.Thread().VehicleNode().AutoCalInstructionText(expected, 2);
    EXPECT_TRUE(Page().AutosetupInfoMemo->toPlainText().endsWith(ToQString(expected).replace("\r\n", "\n")));
    Calibration().Reason = Cal::TooSlow;
    Page().UpdateDisplay();
    Page().UpdateDisplay();
    EXPECT_EQ(Page().AutosetupInfoMemo->toPlainText().count("Driving too slow, drive at 4km/h"), 1);
    EXPECT_EQ(Cell(3), "Driving too slow, drive at 4km/h");
    Calibration().State = Cal::Stopped;
    Calibration().Reason = Cal::NoReason;
}

} // namespace
