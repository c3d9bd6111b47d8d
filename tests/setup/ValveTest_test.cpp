// The CAN page's valve test and its texts: the test's steps against recorded engine calls, then the
// real engine driving the simulated steering controllers on the virtual bus through the façade, its cycles
// run on the test's own thread. Time is the fake clock; nothing sleeps.

#include "ValveTest.h"

#include "CanpageText.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include "CanViews.h"
#include "SimulatedSteeringController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The test's calls into the engine, with the answers the engine gives.
struct Calls {
    std::vector<std::tuple<uint8_t, uint8_t, double>> drives;
    int ends = 0;
    int refuseEnds = 0; // the next so many ends are not answered
    ValveTest test{[this](uint8_t side, uint8_t index, double rate) {
                       drives.emplace_back(side, index, rate);
                       return true;
                   },
                   [this] {
                       ++ends;
                       if (refuseEnds == 0) return true;
                       --refuseEnds;
                       return false;
                   }};
};

constexpr uint32_t kTick = 200000;

TEST(ValveTest, ADriveIsRenewedEveryTickAndEndsAfterThreeSeconds) {
    Calls c;
    const uint32_t t0 = 0xFFFFFFFFu - 1000000; // the microsecond tick wraps during the test
    c.test.Start(0, 0, -60, t0);
    ASSERT_EQ(c.drives.size(), 1u);
    EXPECT_EQ(c.drives[0], std::make_tuple(uint8_t(0), uint8_t(0), -60.0));
    uint32_t now = t0;
    int ticks = 0;
    while (c.test.Tick(now += kTick, true))
        ++ticks;
    EXPECT_EQ(ticks, 14) << "keep-alives until 3 s have passed";
    EXPECT_EQ(c.drives.size(), 15u);
    for (const auto& drive : c.drives)
        EXPECT_EQ(std::get<2>(drive), -60.0);
    EXPECT_EQ(c.ends, 1);
    EXPECT_FALSE(c.test.Running());
    EXPECT_FALSE(c.test.Tick(now += kTick, true)) << "nothing more";
    EXPECT_EQ(c.ends, 1);
}

TEST(ValveTest, AnImplementTestDrivesTheTabsControllerAndZeroesTheOthers) {
    Calls c;
    c.test.Start(1, 2, 40, 0);
    ASSERT_EQ(c.drives.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.drives[i], std::make_tuple(uint8_t(1), i, i == 2 ? 40.0 : 0.0));
    ASSERT_TRUE(c.test.Tick(kTick, false));
    EXPECT_EQ(c.drives.back(), std::make_tuple(uint8_t(1), uint8_t(2), 40.0)) << "only the tab's controller";
}

// The publish lags the first drive: a role not yet seen engaged keeps its drive; one that was engaged and
// is no longer ends the test, with its end sent.
TEST(ValveTest, ARoleThatDropsOutEndsTheTest) {
    Calls c;
    c.test.Start(0, 0, 20, 0);
    EXPECT_TRUE(c.test.Tick(1 * kTick, false));
    EXPECT_TRUE(c.test.Tick(2 * kTick, true));
    EXPECT_FALSE(c.test.Tick(3 * kTick, false));
    EXPECT_EQ(c.drives.size(), 3u);
    EXPECT_EQ(c.ends, 1);
    EXPECT_FALSE(c.test.Running());
}

TEST(ValveTest, AnUnansweredEndIsSentAgainAtEveryTickUntilAnswered) {
    Calls c;
    c.test.Start(0, 0, 100, 0);
    c.refuseEnds = 3;
    c.test.Stop();
    EXPECT_FALSE(c.test.Running());
    EXPECT_TRUE(c.test.StopPending());
    uint32_t now = 0;
    int ticks = 0;
    while (c.test.Tick(now += kTick, true))
        ++ticks;
    EXPECT_EQ(c.ends, 4);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(c.test.StopPending());
    EXPECT_EQ(c.drives.size(), 1u) << "no drive after the stop";
    c.test.Stop();
    EXPECT_EQ(c.ends, 4) << "a stop without a test sends nothing";
}

TEST(ValveTest, RateButtonsAndTypedRates) {
    const struct {
        const char* text;
        int16_t rate;
    } typed[] = {{"100", 100}, {"150", 100}, {"-20", 0}, {"55.7", 55}, {"abc", 0}, {"", 0}, {"1e400", 100}};
    for (const auto& t : typed)
        EXPECT_EQ(ValveTestRate(UString(t.text)), t.rate) << t.text;
    const std::pair<int16_t, int16_t> plusOne[] = {{100, 1}, {1, 2}, {99, 100}, {0, 1}};
    for (const auto& [rate, next] : plusOne)
        EXPECT_EQ(ValveRatePlusOne(rate), next) << rate;
}

TEST(CanpageText, ModuleLabels) {
    using K = CanModuleView::Kind;
    const struct {
        CanModuleView module;
        const char* text;
        bool red;
    } cases[] = {
        {CanModuleView(), "N/C", false},
        {Module(K::Module, 0x1D01), "0x1d01", false},
        {Module(K::Module, 0x21, 0, true), "0x0021", true},
        {Module(K::Korvex, 0x2A, 1234), "2a:1234", false},
        {Module(K::Korvex, 0x05, 77, true), "05:0077", true},
        {Module(K::Combined, 0x1D01), "^ Combined", false},
        {Module(K::Combined, 0x1D01, 0, true), "^ Combined", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModuleLabelText(c.module), c.text);
        EXPECT_EQ(ModuleLabelAlarm(c.module), c.red) << c.text;
    }
    EXPECT_EQ(ValveSwitchText(true, true), "Engage | Manual");
    EXPECT_EQ(ValveSwitchText(false, true), "Manual");
    EXPECT_EQ(ValveSwitchText(true, false), "Engage");
    EXPECT_EQ(ValveSwitchText(false, false), "");
}

TEST(CanpageText, BoomAndVrcLabelsFollowTheKorvexMode) {
    using K = CanModuleView::Kind;
    CanRoleView role;
    role.Spray = Module(K::Module, 0x30);
    role.Spray2 = Module(K::Module, 0x31);
    ImplementBoomLabels labels = BoomLabels(role);
    EXPECT_EQ(labels.Boom[0].Node, 0x30u);
    EXPECT_EQ(labels.Boom[1].Node, 0x31u);
    EXPECT_EQ(labels.VRC[0].Type, K::None);
    role.Korvex[0] = Module(K::Korvex, 0x40, 1);
    role.Korvex[1] = Module(K::Korvex, 0x41, 2);
    role.KorvexCount = 2;
    for (uint32_t mode : {3u, 6u, 9u}) {
        role.KorvexMode = mode;
        labels = BoomLabels(role);
        EXPECT_EQ(labels.Boom[0].Node, 0x40u) << mode;
        EXPECT_EQ(labels.Boom[1].Node, 0x41u) << mode;
        EXPECT_EQ(labels.VRC[0].Type, K::None) << mode;
    }
    role.KorvexMode = 2;
    labels = BoomLabels(role);
    EXPECT_EQ(labels.Boom[0].Type, K::None);
    EXPECT_EQ(labels.Boom[1].Node, 0x31u) << "the second spray module";
    EXPECT_EQ(labels.VRC[0].Node, 0x40u);
    EXPECT_EQ(labels.VRC[1].Node, 0x41u);
}

constexpr uint32_t kVehicleNode = 0x1D01;
constexpr uint32_t kImplementNode = 0x1E01;
constexpr uint32_t kCycleMs = 20;

// A wait for the guidance thread: the thread's cycle runs while the sender waits, as the real thread
// would run meanwhile.
class CyclingSleeper : public platform::Sleeper {
public:
    void Sleep(uint32_t) override {}
    bool WaitFor(uint32_t, const std::function<bool(uint32_t)>& wait) override {
        if (cycle && !inCycle_) {
            inCycle_ = true;
            cycle();
            inCycle_ = false;
        }
        return wait(0);
    }
    std::function<void()> cycle;

private:
    bool inCycle_ = false;
};

class ValveTestOnTheBus : public ::testing::Test {
protected:
    ValveTestOnTheBus() {
        clock_.SetMonotonicMicroseconds(100000000);
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus_);
        main_ = std::make_unique<GuideMain>();
        sleeper_.cycle = [this] { Cycle(); };
        Cycle();
        vehicleController_.Announce();
        implementController_.Announce();
        Run(1200);
    }
    ~ValveTestOnTheBus() override {
        main_->Thread().Queue().SetDraining(false);
        main_.reset();
        CAN::TransportSelection::Clear();
    }

    void Cycle() {
        clock_.Advance(kCycleMs * 1000);
        vehicleController_.Service();
        implementController_.Service();
        main_->Thread().Cycle();
        main_->Thread().PublishState();
    }
    void Run(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs)
            Cycle();
    }
    // The page's 200 ms tick, after the cycles in between.
    bool Tick(bool fillQueue = false) {
        Run(200);
        if (fillQueue)
            while (main_->Thread().Queue().Post(&GuideThread::ClearVehicleFlags)) {
            }
        const GuideData& data = main_->Data();
        return test_.Tick(TickMicroseconds(),
                          test_.Side() == 0 ? data.VehicleEngaged : data.ImplementEngaged);
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    CyclingSleeper sleeper_;
    platform::ScopedSleeper installed_{sleeper_};
    RunModes modes_;
    CAN::VirtualBus bus_;
    SimulatedSteeringController vehicleController_{bus_, kVehicleNode, 48};
    SimulatedSteeringController implementController_{bus_, kImplementNode, 49};
    std::unique_ptr<GuideMain> main_;
    ValveTest test_{[this](uint8_t side, uint8_t index, double rate) {
                        return side == 0 ? main_->DriveVehicleAtRate(rate)
                                         : main_->DriveImplementAtRate(rate, index);
                    },
                    [this] { return main_->EndValveTest(); }};
};

TEST_F(ValveTestOnTheBus, TheRolesAreShownAsBound) {
    const CanView& can = main_->Data().Can;
    EXPECT_EQ(ModuleLabelText(can.Vehicle.Control), "0x1d01");
    EXPECT_EQ(ModuleLabelText(can.Implement.Control), "0x1e01");
    EXPECT_FALSE(ModuleLabelAlarm(can.Vehicle.Control));
    EXPECT_TRUE(can.Vehicle.OwnController);
    EXPECT_EQ(ModuleLabelText(can.Vehicle.Lightbar), "N/C");

    // A controller that stops reporting turns red.
    vehicleController_.Silent = true;
    Run(11000);
    EXPECT_TRUE(ModuleLabelAlarm(main_->Data().Can.Vehicle.Control));
}

// The drive holds for 3 s with its keep-alives and then stops; the stop falls due with the queue full,
// goes through the disengage path at once, and is sent again until the engine answers it.
TEST_F(ValveTestOnTheBus, TheValveIsDrivenForThreeSecondsAndStopsEvenWithTheQueueFull) {
    main_->Thread().Queue().SetDraining(true);
    test_.Start(1, 0, 60, TickMicroseconds());
    const uint32_t start = TickMicroseconds();
    int ticks = 0;
    bool drivenThroughout = true;
    while (test_.Running() && ticks < 30) {
        // The last keep-alive goes at 2.8 s; at 3 s the stop, with the queue full.
        Tick(IsTimeUp(start, 3000000, TickMicroseconds() + 200000));
        ++ticks;
        if (test_.Running())
            drivenThroughout =
                drivenThroughout && implementController_.Engaged() && implementController_.Rate == 60;
    }
    EXPECT_TRUE(drivenThroughout) << "the keep-alives held the drive";
    EXPECT_EQ(ticks, 15);
    EXPECT_FALSE(test_.Running());
    EXPECT_TRUE(test_.StopPending()) << "the full queue refused the stop";
    Run(60);
    EXPECT_FALSE(implementController_.Engaged()) << "the disengage request switched the valve off";
    EXPECT_EQ(implementController_.Rate, 0);
    EXPECT_FALSE(Tick()) << "sent again and answered";
    EXPECT_FALSE(test_.StopPending());
    Run(3200);
    EXPECT_FALSE(implementController_.Engaged());
}

// The vehicle's drive reaches its controller; the implement's controller is left alone.
TEST_F(ValveTestOnTheBus, AVehicleTestDrivesTheVehicleController) {
    main_->Thread().Queue().SetDraining(true);
    test_.Start(0, 0, -25, TickMicroseconds());
    for (int i = 0; i < 3 && !vehicleController_.Engaged(); ++i)
        Tick();
    EXPECT_TRUE(vehicleController_.Engaged());
    EXPECT_EQ(vehicleController_.Rate, -25);
    EXPECT_FALSE(implementController_.Engaged());
    test_.Stop();
    EXPECT_FALSE(test_.StopPending()) << "answered at once";
    Run(60);
    EXPECT_FALSE(vehicleController_.Engaged());
}

TEST_F(ValveTestOnTheBus, AnImplementTestWatchesTheImplementsRole) {
    main_->Thread().Queue().SetDraining(true);
    test_.Start(1, 0, -40, TickMicroseconds());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Tick());
    EXPECT_TRUE(implementController_.Engaged());
    EXPECT_EQ(implementController_.Rate, -40);
    EXPECT_FALSE(vehicleController_.Engaged()) << "the vehicle is not engaged, and the test goes on";
    EXPECT_TRUE(test_.Running());

    // The implement's controller drops out: the test ends with its end sent.
    implementController_.Silent = true;
    for (int i = 0; i < 10 && test_.Running(); ++i)
        Tick();
    EXPECT_FALSE(test_.Running());
    EXPECT_FALSE(test_.StopPending());
}

// The set-up panel's accepted setup reaches the side's own controller through the queue, and comes back in
// the published view.
TEST_F(ValveTestOnTheBus, AnAcceptedValveSetupIsDownloadedToTheSidesController) {
    ControlModule::Control::Setup setup = main_->Data().Can.Implement.ControllerSetup;
    setup.Output.Max = 50000;
    setup.Limit = 900;
    ASSERT_TRUE(main_->DownloadValveSetup(1, setup));
    Run(1600);
    EXPECT_EQ(implementController_.Downloads, 1);
    EXPECT_EQ(implementController_.OutputSetup[1], 50000);
    EXPECT_EQ(implementController_.Limit, 900);
    EXPECT_EQ(vehicleController_.Downloads, 0);
    EXPECT_EQ(main_->Data().Can.Implement.ControllerSetup.Output.Max, 50000);
    // Nothing given: nothing sent.
    EXPECT_FALSE(main_->Thread().TakeVehicleValveSetup());
}

TEST_F(ValveTestOnTheBus, ResetCanModulesFindsTheControllersAgain) {
    ASSERT_TRUE(main_->ResetCanModules());
    Cycle();
    EXPECT_EQ(ModuleLabelText(main_->Data().Can.Vehicle.Control), "N/C");
    vehicleController_.Announce();
    Run(1200);
    EXPECT_EQ(ModuleLabelText(main_->Data().Can.Vehicle.Control), "0x1d01");
}

} // namespace
