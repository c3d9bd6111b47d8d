// The engine's running copy as the pages reach it through the façade's lock: edits go to the mirror at
// once and to the running bins between two cycles; a cycle that finds the lock held goes on and takes
// them in a later cycle; while the thread does not run they are taken over at once; register writes reach
// a scripted multi-purpose controller on the virtual bus in order while the thread cycles.

#include "RunningCopy.h"

#include "GuideEngine.h"
#include "GuideThread.h"
#include "SimulatedKorvex.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class RunningCopyAlone : public ::testing::Test {
protected:
    RunningCopyAlone() {
        running_.AddNew().Setup().Size = 1000;
        running_.AddNew().Setup().Size = 2000;
    }
    RunningCopy::View Running() { return RunningCopy::View{running_, setup_, service_, nullptr, nullptr, nullptr}; }

    RunningCopy copy_;
    BinList running_;
    ImplementSetup::KorvexSetup setup_;
    ImplementState::KorvexServiceState service_;
};

TEST_F(RunningCopyAlone, AnEditChangesTheMirrorAtOnceAndTheRunningBinsAtTheServe) {
    copy_.Serve(Running(), {}, 1);
    ASSERT_EQ(copy_.Mirror().Bins.Count(), 2u);
    ASSERT_TRUE(copy_.Change([](RunningCopy::View& view) { view.Bins.Get(1).State().Content = 750; }));
    EXPECT_EQ(copy_.Mirror().Bins.Get(1).State().Content, 750);
    EXPECT_EQ(running_.Get(1).State().Content, 0) << "not before the serve";
    EXPECT_EQ(copy_.PendingEdits(), 1u);
    copy_.Serve(Running(), {}, 1);
    EXPECT_EQ(running_.Get(1).State().Content, 750);
    EXPECT_EQ(copy_.PendingEdits(), 0u);
    EXPECT_EQ(copy_.Serves(), 2u);
}

TEST_F(RunningCopyAlone, EditsPastTheLimitAreRefusedAndChangeNothing) {
    copy_.Serve(Running(), {}, 1);
    for (size_t i = 0; i < RunningCopy::kMaxEdits; ++i)
        ASSERT_TRUE(copy_.Change([](RunningCopy::View& view) { view.Bins.Get(0).State().Content += 1; }));
    EXPECT_FALSE(copy_.Change([](RunningCopy::View& view) { view.Bins.Get(0).State().Content = -1; }));
    EXPECT_EQ(copy_.Mirror().Bins.Get(0).State().Content, double(RunningCopy::kMaxEdits));
    copy_.Serve(Running(), {}, 1);
    EXPECT_EQ(running_.Get(0).State().Content, double(RunningCopy::kMaxEdits));
}

// The mirror takes the running states at every serve, the setups only when they changed by other means
// than the edits (the generation moved) or the count changed.
TEST_F(RunningCopyAlone, TheMirrorFollowsTheStatesAndTakesTheSetupsWhenTheGenerationMoves) {
    copy_.Serve(Running(), {}, 1);
    running_.Get(0).State().Content = 300;
    running_.Get(0).Setup().Size = 1500;
    copy_.Serve(Running(), {}, 1);
    EXPECT_EQ(copy_.Mirror().Bins.Get(0).State().Content, 300);
    EXPECT_EQ(copy_.Mirror().Bins.Get(0).Setup().Size, 1000);
    copy_.Serve(Running(), {}, 2);
    EXPECT_EQ(copy_.Mirror().Bins.Get(0).Setup().Size, 1500);
    running_.AddNew();
    copy_.Serve(Running(), {}, 2);
    EXPECT_EQ(copy_.Mirror().Bins.Count(), 3u);
}

TEST_F(RunningCopyAlone, RegisterWritesPastTheLimitAreRefusedAndWithoutABoxDropped) {
    std::vector<std::pair<uint16_t, uint16_t>> writes(RunningCopy::kMaxRegisterWrites, {0x5012, 1});
    EXPECT_TRUE(copy_.WriteRegisters(writes));
    EXPECT_FALSE(copy_.WriteRegisters({{0x5014, 2}}));
    copy_.Serve(Running(), {}, 1);
    EXPECT_TRUE(copy_.WriteRegisters(writes)) << "the serve emptied them";
    EXPECT_FALSE(copy_.Box().Present);
}

TEST_F(RunningCopyAlone, TheServiceFieldsAreEditedAndMirrored) {
    copy_.Serve(Running(), {}, 1);
    copy_.Change([](RunningCopy::View& view) {
        view.Setup.Serial = 0x13050007;
        view.Service.ServiceMode = 12;
        view.Service.ServiceRequest = 1;
    });
    copy_.Serve(Running(), {}, 1);
    EXPECT_EQ(setup_.Serial, 0x13050007u);
    EXPECT_EQ(service_.ServiceMode, 12);
    EXPECT_EQ(service_.ServiceRequest, 1);
    // The driver takes the request.
    service_.ServiceRequest = 0;
    copy_.Serve(Running(), {}, 1);
    EXPECT_EQ(copy_.Mirror().Service.ServiceRequest, 0);
}

// The façade and its thread.
class RunningCopyEngine : public ::testing::Test, protected GuideEngine {
protected:
    void SetUp() override {
        modes.Simulate(true);
        main.Data().CurrentImplement()->Applicator.Bins.AddNew().Setup().Size = 1000;
    }
    uint32_t Serves() { return main.Running().Copy().Serves(); }
    // Until the thread has served the copy so many times more.
    bool WaitServes(uint32_t more) {
        const uint32_t target = Serves() + more;
        for (int i = 0; i < 1000; ++i) {
            if (Serves() >= target) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(RunningCopyEngine, WhileTheThreadDoesNotRunAnEditIsTakenOverAtOnce) {
    ASSERT_EQ(main.Running().Mirror().Bins.Count(), 0u) << "the thread has not had the settings";
    main.Thread().ImplementNode().Applicator.Bins.AddNew();
    GuideMain::RunningAccess running = main.Running();
    ASSERT_EQ(running.Mirror().Bins.Count(), 1u) << "taken at the access";
    ASSERT_TRUE(running.Change([](RunningCopy::View& view) { view.Bins.Get(0).State().Content = 42; }));
    EXPECT_EQ(main.Thread().ImplementNode().Applicator.Bins.Get(0).State().Content, 42);
    EXPECT_EQ(running.Copy().PendingEdits(), 0u);
}

// The edit is taken between two cycles; the next hand-over publishes the running bin's state, which
// then holds it.
TEST_F(RunningCopyEngine, AnEditThroughTheLockReachesTheRunningBinBetweenCycles) {
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.RequestSettingsReload(true));
    ASSERT_TRUE(WaitServes(1));
    {
        GuideMain::RunningAccess running = main.Running();
        ASSERT_EQ(running.Mirror().Bins.Count(), 1u);
        ASSERT_TRUE(running.Change([](RunningCopy::View& view) { view.Bins.Get(0).State().Content = 640; }));
        EXPECT_EQ(running.Mirror().Bins.Get(0).State().Content, 640);
    }
    ASSERT_TRUE(WaitServes(1));
    ASSERT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(main.Data().CurrentImplement()->Applicator.Bins.Get(0).State().Content, 640);
}

// A page holding the lock never holds the cycle up: the thread goes on cycling and leaves the edits to a
// cycle after the page has let go.
TEST_F(RunningCopyEngine, ACycleThatFindsTheLockHeldGoesOnAndTakesTheEditsLater) {
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.RequestSettingsReload(true));
    ASSERT_TRUE(WaitServes(1));
    uint32_t served = 0;
    {
        GuideMain::RunningAccess running = main.Running();
        served = running.Copy().Serves();
        running.Change([](RunningCopy::View& view) { view.Bins.Get(0).State().Content = 5; });
        ASSERT_TRUE(WaitCycles(sleeper.Waits() + 5)) << "the thread waits for the page";
        EXPECT_EQ(running.Copy().Serves(), served);
        EXPECT_EQ(running.Copy().PendingEdits(), 1u);
    }
    ASSERT_TRUE(WaitServes(1));
    EXPECT_EQ(main.Running().Copy().PendingEdits(), 0u);
    ASSERT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(main.Data().CurrentImplement()->Applicator.Bins.Get(0).State().Content, 5);
}

// Many edits from the page while the thread cycles: each is taken once, in order.
TEST_F(RunningCopyEngine, EditsWhileTheThreadCyclesAreAllTakenInOrder) {
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.RequestSettingsReload(true));
    for (int i = 1; i <= 200; ++i) {
        GuideMain::RunningAccess running = main.Running();
        running.Change([i](RunningCopy::View& view) {
            BinState& state = view.Bins.Get(0).State();
            // Taken in order: each edit finds its predecessor's value.
            if (state.Content == i - 1) state.Content = i;
        });
    }
    ASSERT_TRUE(WaitServes(2));
    ASSERT_TRUE(main.RequestSettingsReload(false));
    EXPECT_EQ(main.Data().CurrentImplement()->Applicator.Bins.Get(0).State().Content, 200);
}

// The bus is chosen before the façade makes its transport, and outlives it.
struct BusFirst {
    BusFirst() { CAN::TransportSelection::SelectVirtualBus(bus_); }
    ~BusFirst() { CAN::TransportSelection::Clear(); }
    CAN::VirtualBus bus_;
};

// A scripted multi-purpose controller on the virtual bus, served by a thread of its own, against the
// running guidance thread.
class RunningCopyBus : public ::testing::Test, protected BusFirst, protected GuideEngine {
protected:
    void SetUp() override {
        modes.Simulate(false);
        InterfaceOnly = false;
        main.Data().Interface.Setup->KorvexGuard = "0x5AA5";
        box_.AsServiceBox(0x13050001, 1000);
        box_.Start();
    }
    void TearDown() override {
        main.Stop();
        EXPECT_TRUE(main.Thread().Stop(kBound));
        box_.Stop();
    }
    // Until the condition holds of the box the thread last served, at most 20 s.
    bool WaitBox(const std::function<bool(const RunningCopy::ServiceBox&)>& condition) {
        for (int i = 0; i < 4000; ++i) {
            {
                GuideMain::RunningAccess running = main.Running();
                if (condition(running.Box())) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool WaitTaken(uint16_t reg, size_t count) {
        for (int i = 0; i < 4000; ++i) {
            if (box_.ValuesOf(reg).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ServedKorvex box_{bus_};
};

TEST_F(RunningCopyBus, RegisterWritesReachTheBoxInOrderWhileTheCycleRuns) {
    ASSERT_TRUE(main.Start());
    // Once the thread has opened the bus.
    ASSERT_TRUE(WaitCycles(3));
    box_.Claim();
    ASSERT_TRUE(WaitBox([](const RunningCopy::ServiceBox& box) { return box.Present && box.GainsReported; }))
        << "the box was never found";
    {
        GuideMain::RunningAccess running = main.Running();
        EXPECT_EQ(running.Box().Serial, 0x13050001u);
        EXPECT_EQ(running.Box().Gains[7], 1007);
    }
    // Three loads' worth, each of the eight gains, handed over from this thread while the thread cycles.
    for (uint16_t load = 0; load < 3; ++load) {
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        for (uint16_t i = 0; i < 8; ++i)
            writes.emplace_back(uint16_t(0x5012 + 2 * i), uint16_t(100 * load + i));
        GuideMain::RunningAccess running = main.Running();
        ASSERT_TRUE(running.WriteRegisters(writes));
    }
    ASSERT_TRUE(WaitTaken(0x5020, 3)) << "the writes never reached the box";
    std::vector<RegisterPair> gains;
    for (const RegisterPair& pair : box_.Taken())
        if (pair.reg >= 0x5012 && pair.reg <= 0x5020) gains.push_back(pair);
    ASSERT_EQ(gains.size(), 24u);
    for (size_t n = 0; n < gains.size(); ++n) {
        EXPECT_EQ(gains[n].reg, 0x5012 + 2 * (n % 8)) << n;
        EXPECT_EQ(gains[n].value, 100 * (n / 8) + n % 8) << n;
    }
    // The box's register image holds the last load.
    EXPECT_TRUE(WaitBox([](const RunningCopy::ServiceBox& box) { return box.Gains[7] == 207; }));
}

} // namespace
