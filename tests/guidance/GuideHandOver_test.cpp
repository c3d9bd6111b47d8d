#include "GuideThread.h"

#include "GuideEngine.h"
#include "Sleeper.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int32_t kBound = GuideEngine::kBound;

// The hand-over between the GUI thread (the test) and a running guidance thread.
class HandOver : public ::testing::Test, protected GuideEngine {
protected:
    void SetUp() override { modes.Simulate(true); }

    GuideData& Data() { return main.Data(); }
    GuideThread& Thread() { return main.Thread(); }
};

TEST_F(HandOver, TheThreadWaitsTwentyMillisecondsBetweenCyclesAndARequestCutsTheWaitShort) {
    ASSERT_TRUE(main.Start());
    EXPECT_FALSE(main.Start());
    ASSERT_TRUE(WaitCycles(2));
    EXPECT_EQ(sleeper.Pauses(), (std::set<uint32_t>{GuideThread::kStartPauseMilliseconds}));
    EXPECT_EQ(sleeper.Limits(), (std::set<uint32_t>{GuideThread::kCycleMilliseconds}));
    EXPECT_TRUE(main.RequestSettingsReload(false));
    EXPECT_TRUE(sleeper.WaitUntil([](uint32_t woken, uint32_t) { return woken >= 1; }));
    // The boxes of the serial link are registered at the start, spray controller first.
    ASSERT_EQ(Thread().SerialBoxLink().Modules.Count(), 2u);
    EXPECT_NE(dynamic_cast<Merivane::Module_Lunvesk*>(&Thread().SerialBoxLink().Modules.At(0)), nullptr);
    EXPECT_NE(dynamic_cast<Merivane::Module_SwitchBox*>(&Thread().SerialBoxLink().Modules.At(1)), nullptr);
}

// Without fresh data a tick's request returns at once and publishes nothing.
TEST_F(HandOver, ASnapshotIsPublishedOnlyWhenTheThreadHasNewData) {
    modes.Simulate(false);
    InterfaceOnly = true; // no receiver, no CAN service: nothing is fresh after the first cycle
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(WaitCycles(1));
    EXPECT_TRUE(main.RequestSettingsReload(false)); // the first cycle's data
    const uint64_t first = Data().SnapshotTime;
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(WaitCycles(4));
    EXPECT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(Data().SnapshotTime, first);
    // A forced reload still copies the settings.
    Data().CurrentVehicle()->Setup().Title = "Forced";
    EXPECT_TRUE(main.RequestSettingsReload(true));
    EXPECT_EQ(Thread().VehicleNode().Setup().Title, UString("Forced"));
    EXPECT_EQ(Data().SnapshotTime, first);
}

// One serve with new data and a forced reload publishes first, then takes the settings: the published
// receiver list has the thread's two entries, and the thread then takes the data's count.
TEST_F(HandOver, AServePublishesBeforeItTakesTheSettings) {
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(WaitCycles(1));
    EXPECT_TRUE(main.RequestSettingsReload(false));
    ASSERT_TRUE(WaitCycles(sleeper.Waits() + 2)); // a whole cycle since: there is new data
    Data().Receivers.At(2);
    EXPECT_EQ(Data().Receivers.Count(), 3u);
    EXPECT_TRUE(main.RequestSettingsReload(true));
    EXPECT_EQ(Data().Receivers.Count(), 2u);
    EXPECT_EQ(Thread().ReceiverCount(), 2u);
}

TEST_F(HandOver, TheLayoutReachesTheThread) {
    ASSERT_TRUE(main.Start());
    main.EditLayout().At(2).PassNumber = 2;
    EXPECT_TRUE(main.RequestLayoutReload());
    ASSERT_EQ(Thread().Layout().Count(), 3u);
    EXPECT_EQ(Thread().Layout().Get(2).PassNumber, 2);
}

// A nav zero set on the guidance thread reaches the pages' record through the copy-back, never directly.
TEST_F(HandOver, ANavZeroSetByTheThreadComesBackThroughTheHandOver) {
    Data().Vehicles.At(0);
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.RequestSettingsReload(true));
    ASSERT_TRUE(Thread().Queue().Post(&Cordavik::SetVehicleNavZero, 1.25));
    ASSERT_TRUE(WaitCycles(sleeper.Waits() + 2));
    EXPECT_EQ(Data().CurrentVehicle()->Setup().Nav.XZero, 0.0);
    EXPECT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(Data().CurrentVehicle()->Setup().Nav.XZero, 1.25);
}

// The level targets are the GUI thread's: written into the data between two hand-overs, the next snapshot
// gives them to the implement node instead of publishing over them, and the node keeps them.
TEST_F(HandOver, TheLevelTargetsOfTheGuiReachTheImplementNode) {
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(WaitCycles(1));
    EXPECT_TRUE(main.RequestSettingsReload(false));
    ImplementState::LevelTargets& targets = Data().CurrentImplement()->State().Level.Targets;
    targets.TargetHeight = 12.5;
    targets.HeightValid = true;
    ASSERT_TRUE(WaitCycles(sleeper.Waits() + 2)); // a whole cycle since: there is new data
    EXPECT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(Data().CurrentImplement()->State().Level.Targets.TargetHeight, 12.5);
    // Untouched since, the next snapshot publishes the node's copy.
    ASSERT_TRUE(WaitCycles(sleeper.Waits() + 2));
    EXPECT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(Data().CurrentImplement()->State().Level.Targets.TargetHeight, 12.5);
    EXPECT_TRUE(Data().CurrentImplement()->State().Level.Targets.HeightValid);
}

// Every answer comes from a serve that saw the request: right after each one the thread holds the
// settings of that moment, never older ones.
TEST_F(HandOver, EachAnswerComesFromAServeThatSawTheRequest) {
    ASSERT_TRUE(main.Start());
    for (int i = 0; i < 200; ++i) {
        const UString title(("T" + std::to_string(i)).c_str());
        Data().CurrentVehicle()->Setup().Title = title;
        ASSERT_TRUE(main.RequestSettingsReload(true));
        ASSERT_EQ(Thread().VehicleNode().Setup().Title, title) << i;
    }
}

// Two threads asking at once, for a layout and a snapshot: both are answered.
TEST_F(HandOver, TwoRequestersAtOnceAreBothAnswered) {
    ASSERT_TRUE(main.Start());
    std::atomic<int> failed{0};
    std::thread other([&] {
        for (int i = 0; i < 100; ++i)
            if (!main.RequestLayoutReload()) ++failed;
    });
    for (int i = 0; i < 100; ++i)
        if (!main.RequestSettingsReload(false)) ++failed;
    other.join();
    EXPECT_EQ(failed.load(), 0);
}

// A stop while a requester waits ends its wait; later requests return at once.
TEST_F(HandOver, AStopDuringRequestsLeavesNoRequesterWaiting) {
    ASSERT_TRUE(main.Start());
    std::atomic<bool> done{false};
    std::atomic<int> served{0};
    std::thread requester([&] {
        while (!done)
            if (main.RequestSettingsReload(true)) ++served;
    });
    ASSERT_TRUE(sleeper.WaitUntil([&](uint32_t, uint32_t) { return served >= 20; }));
    main.Stop();
    EXPECT_TRUE(Thread().Stop(kBound));
    done = true;
    requester.join();
    EXPECT_FALSE(Thread().IsRunning());
    EXPECT_TRUE(main.RequestSettingsReload(true));
    EXPECT_TRUE(main.RequestLayoutReload());
    EXPECT_FALSE(main.SetReceiverHold(true)); // a send to a stopped thread is refused at once
}

// Pauses block until the test lets them go; waits look once and let their time pass on the fake clock.
class GateSleeper : public platform::Sleeper {
public:
    explicit GateSleeper(platform::FakeTimeSource& clock) : clock_(clock) {}
    void Sleep(uint32_t) override {
        std::unique_lock<std::mutex> guard(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, std::chrono::milliseconds(kBound), [this] { return open_; });
    }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        const bool came = wait(0);
        if (!came) clock_.Advance(uint64_t{milliseconds} * 1000u);
        std::lock_guard<std::mutex> guard(lock_);
        ++waits_;
        changed_.notify_all();
        return came;
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(kBound), [this] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitWaits(uint32_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(kBound), [&] { return waits_ >= n; });
    }

private:
    platform::FakeTimeSource& clock_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    uint32_t waits_ = 0;
};

// The thread is held in its start pause: the requests run out on the fake clock, report it, and are
// withdrawn, so that the thread, once going, never copies into data whose requester has left.
TEST(HandOverBound, RequestsThatRunOutReportItAndAreWithdrawn) {
    RunModes modes;
    modes.Simulate(true);
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    GateSleeper sleeper(clock);
    platform::ScopedSleeper installed(sleeper);
    GuideMain main;
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(sleeper.WaitEntered());

    main.Data().CurrentVehicle()->Setup().Title = "Late";
    const uint64_t before = clock.MonotonicMicroseconds();
    EXPECT_FALSE(main.RequestSettingsReload(true));
    EXPECT_EQ(clock.MonotonicMicroseconds() - before,
              uint64_t{GuideThread::kHandOverBoundMilliseconds} * 1000u);
    EXPECT_FALSE(main.RequestLayoutReload());
    EXPECT_FALSE(main.SetReceiverHold(true));

    sleeper.Open();
    ASSERT_TRUE(sleeper.WaitWaits(3 + 10)); // the three requests' waits and ten cycles
    EXPECT_EQ(main.Data().SnapshotTime, 0u);
    EXPECT_FALSE(main.Thread().ReceiverHold());
    EXPECT_NE(main.Thread().VehicleNode().Setup().Title, UString("Late"));
    main.Stop();
    EXPECT_TRUE(main.Thread().Stop(kBound));
}

} // namespace
