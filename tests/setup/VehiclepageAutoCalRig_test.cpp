// The auto-calibration page against the engine's own calibration in the closed-loop rig: the guidance
// thread runs in lock-step with the simulated tractor, its receiver on a pseudo-terminal and the maker's
// steering controller on the virtual bus, and the page is refreshed every 200 ms of the fake clock as the
// main window does. The operator's Start and Stop are pressed on the page; the settings file's writes are
// counted as the kernel reports them (inotify), since the file is written under a temporary name and
// renamed into place.
#include "Vehiclepage.h"

#include "shell/ShellForms.h"

#include "PageProgramFolder.h"
#include "PseudoTerminal.h"
#include "SteeringRig.h"
#include "SteeringScenario.h"

#include "UDBFileText.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QCoreApplication>
#include <QTableWidget>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

// Counts the files renamed into place in a folder, by name.
class RenameWatch {
public:
    explicit RenameWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() {
        if (fd_ >= 0) close(fd_);
    }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    bool Watching() const { return fd_ >= 0 && watch_ >= 0; }
    // The renames onto the name so far.
    int Count(const std::string& name) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) ++renames_[std::string(event->name)];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return renames_[name];
    }

private:
    int fd_;
    int watch_ = -1;
    std::map<std::string, int> renames_;
};

// The page's waits for the engine let the world run: while the page waits for an answer, the guidance
// thread goes on cycling, a step of the world at a time, as it would in real time. A hand-over, which
// wakes the thread, is mostly served before the first step; a queued call waits for the next cycle.
// Every other wait is the world's.
class WorldWhileWaiting : public platform::Sleeper {
public:
    static constexpr uint32_t kWakeMilliseconds = 50;

    explicit WorldWhileWaiting(WorldSleeper& world) : world_(world), owner_(std::this_thread::get_id()) {}

    void Sleep(uint32_t milliseconds) override { world_.Sleep(milliseconds); }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (std::this_thread::get_id() != owner_) return world_.WaitFor(milliseconds, wait);
        if (wait(std::min(milliseconds, kWakeMilliseconds))) return true;
        // The wait may hold a lock that the cycle takes: the steps are granted from another thread.
        std::atomic<bool> done{false};
        std::thread stepper([this, &done] {
            while (!done.load())
                world_.Run(1);
        });
        const bool came = wait(milliseconds);
        done = true;
        stepper.join();
        return came;
    }

private:
    WorldSleeper& world_;
    const std::thread::id owner_;
};

constexpr double kDrivingSpeed = 4.0 / 3.6;
constexpr double kRefreshSeconds = 0.2;

SteeringScenario CalibrationScenario() {
    SteeringScenario scenario = SteeringScenarios().front();
    scenario.name = "calibration";
    scenario.speed = kDrivingSpeed;
    scenario.tractor.MaxWheelAngle = 40;
    scenario.tractor.FullRate = 20;
    return scenario;
}

class AutoCalibrationInTheRig : private PageProgramFolder, public ShellForms {
protected:
    AutoCalibrationInTheRig() {
        system.LoadSettings();
        rig_ = std::make_unique<SteeringRig>(root / "rig", CalibrationScenario(),
                                             SteeringRig::Line{receiver_.Path(), receiver_.Master()});
        waits_ = std::make_unique<WorldWhileWaiting>(rig_->sleeper);
        installedWaits_ = std::make_unique<platform::ScopedSleeper>(*waits_);
        // What the world's steps saw of the controller since the mark.
        rig_->AddDevice([this] {
            if (!watching_) return;
            engagedSince_ = engagedSince_ || rig_->controller.Engaged();
        });
    }
    ~AutoCalibrationInTheRig() override {
        delete VehicleForm;
        VehicleForm = nullptr;
        InstallSystem(&system, &guide);
        EXPECT_TRUE(rig_->Stop());
        installedWaits_.reset();
        rig_.reset();
        EXPECT_TRUE(FlushTimeoutLogs(10000)) << "the time-out log writer still busy";
    }

    // The engine up from the rig's settings and warmed up: the controller found and the travel direction
    // known. Then the page on it, as the main window makes it, on the calibration page.
    void StartAndOpen() {
        ASSERT_TRUE(rig_->Start());
        ASSERT_TRUE(rig_->DriveToStart());
        ASSERT_NE(Node().OwnControl(), nullptr);
        ASSERT_TRUE(Node().State().DirectionEstablished);
        InstallSystem(&system, &rig_->Main());
        VehicleForm = new TVehicleForm;
        Start();
        EditNumberForm->InitPage();
        VehicleForm->InitPage();
        Page().ShowPage(0);
        PressButton(Page().WheelCentreButton);
        PressButton(Page().AutoSetupButton);
        ASSERT_EQ(system.CurrentPage()->PageControl, Page().AutosetupPanel);
    }

    TVehicleForm& Page() { return *VehicleForm; }
    GuideNode_Vehicle& Node() { return rig_->Thread().VehicleNode(); }
    Cal& C() { return Node().AutoCal; }
    void PressButton(TBitBtn* button) {
        TRGButton* replaced = Replacement(button);
        ASSERT_NE(replaced, nullptr);
        ASSERT_TRUE(replaced->isVisible());
        Press(replaced);
        QCoreApplication::processEvents();
    }
    // The world drives on for one refresh period, then the main window's hand-over and the page's
    // refresh, as the window's timer runs them.
    void Refresh() {
        ASSERT_TRUE(rig_->Drive(kRefreshSeconds));
        ASSERT_TRUE(Guide().RequestSettingsReload(false));
        Page().UpdateDisplay();
    }
    void Refreshes(int n) {
        for (int i = 0; i < n && !HasFatalFailure(); ++i)
            Refresh();
    }
    // The operator drives or stands as the paused step asks, for 2 s, then presses Start on the page.
    void AnswerPause() {
        rig_->sim.vehicle.speed = C().NeedsDriving ? kDrivingSpeed : 0.0;
        Refreshes(10);
        PressButton(Page().AutosetupResumeButton);
    }
    std::string SettingsName() const {
        const std::string path = ToQString(system.MainSettingsPath()).toStdString();
        return path.substr(path.find_last_of('/') + 1);
    }

    Pty receiver_;
    std::unique_ptr<SteeringRig> rig_;
    std::unique_ptr<WorldWhileWaiting> waits_;
    std::unique_ptr<platform::ScopedSleeper> installedWaits_;
    RenameWatch watch_{root.string()};
    bool watching_ = false;
    bool engagedSince_ = false;
};

// Start on the page, every pause answered as its instruction asks: the run goes through its steps, and
// its completion writes the settings file once, with the results the engine learnt.
TEST_F(AutoCalibrationInTheRig, ACompletedRunIsSavedOnceWithItsResults) {
    ASSERT_TRUE(watch_.Watching());
    ASSERT_NO_FATAL_FAILURE(StartAndOpen());
    EXPECT_EQ(watch_.Count(SettingsName()), 0) << "entering the page writes nothing";
    PressButton(Page().AutosetupResumeButton);
    std::vector<int> states;
    for (int refresh = 0; refresh < 5000 && !HasFatalFailure(); ++refresh) {
        const uint8_t state = C().State;
        if (state == Cal::Stopped && !states.empty()) break;
        if (state != Cal::Stopped && (states.empty() || states.back() != state)) states.push_back(state);
        ASSERT_EQ(C().Reason.load(), Cal::NoReason) << "in step " << int(state);
        if (C().Paused) ASSERT_NO_FATAL_FAILURE(AnswerPause());
        Refresh();
    }
    // The steps in their order to the last; the page samples the engine, so under load a short step can
    // pass between two refreshes unseen.
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end())) << ::testing::PrintToString(states);
    EXPECT_GE(states.front(), 1);
    EXPECT_EQ(states.back(), 10) << ::testing::PrintToString(states);
    EXPECT_GE(states.size(), 8u) << ::testing::PrintToString(states);
    ASSERT_EQ(C().State.load(), Cal::Stopped);
    EXPECT_EQ(C().Completed.load(), 1u);
    Refreshes(5);
    EXPECT_EQ(watch_.Count(SettingsName()), 1);
    // Read back as the program reads it: the learnt points (as the file writes numbers), not the ones the
    // rig started from.
    GuideData read;
    UDBFileText file(system.MainSettingsPath());
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(read.Serialize(file, 0));
    const AngleCalibration& saved = read.CurrentVehicle()->Setup().Sensor;
    const AngleCalibration& learnt = Node().Setup().Sensor;
    EXPECT_NEAR(saved.Left.Value, learnt.Left.Value, 0.01);
    EXPECT_NEAR(saved.Zero.Value, learnt.Zero.Value, 0.01);
    EXPECT_NEAR(saved.Right.Value, learnt.Right.Value, 0.01);
    EXPECT_EQ(saved.Left.Angle, -20);
    EXPECT_EQ(saved.Right.Angle, 20);
    EXPECT_NEAR(saved.Right.Value, 2000, 150) << "20 degrees of the simulated sensor";
    EXPECT_EQ(read.CurrentVehicle()->Setup().Control.Output.Max, Node().Setup().Control.Output.Max);

    // Once: the page goes on refreshing and writes nothing more.
    Refreshes(10);
    EXPECT_EQ(watch_.Count(SettingsName()), 1);
}

// A second run, stopped on the page while it drives the wheels: the manual drive ends with the stop and
// nothing steers from then on.
TEST_F(AutoCalibrationInTheRig, AStopOnThePageEndsTheDrive) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        PressButton(Page().AutosetupResumeButton);
        Refreshes(2);
        ASSERT_EQ(C().State.load(), Cal::FindingRange);
        ASSERT_TRUE(C().Paused);
        rig_->sim.vehicle.speed = kDrivingSpeed;
        PressButton(Page().AutosetupResumeButton);
        Refreshes(5);
        ASSERT_FALSE(C().Paused);
        ASSERT_TRUE(rig_->controller.Engaged()) << "the range phase drives the valve";
        ASSERT_NE(rig_->controller.Rate, 0);

        PressButton(Page().AutosetupEndButton);
        EXPECT_EQ(C().State.load(), Cal::Stopped) << "the stop was answered";
        // What the cycle before the stop sent is taken in the next step; from then on nothing engages.
        ASSERT_TRUE(rig_->Drive(SteeringRig::kCycleSeconds));
        const size_t mark = rig_->controller.Received.size();
        watching_ = true;
        engagedSince_ = false;
        Refreshes(15);
        watching_ = false;
        EXPECT_FALSE(engagedSince_) << "the controller engaged after the stop";
        EXPECT_FALSE(Node().IsEngaged(false));
        for (size_t i = mark; i < rig_->controller.Received.size(); ++i) {
            const CAN::Frame& frame = rig_->controller.Received[i];
            const uint16_t code = frame.Identifier.Standard();
            if (frame.Remote) continue;
            EXPECT_FALSE(code == 145 && CAN::ReadLE16(frame, 0) != 0) << "an engage sent after the stop";
            EXPECT_FALSE(code == 147 && frame.Data[0] != 0) << "a rate sent after the stop";
        }
        EXPECT_EQ(C().Completed.load(), 0u);
        EXPECT_TRUE(Replacement(Page().AutosetupResumeButton)->isVisible());
        EXPECT_FALSE(Replacement(Page().AutosetupEndButton)->isVisible());
    }
    EXPECT_EQ(watch_.Count(SettingsName()), 0) << "a stopped run saves nothing";
}

} // namespace
