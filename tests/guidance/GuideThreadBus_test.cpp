// The guidance thread's bus operations (the controller setup downloads and the implement's valve test),
// posted to its queue and run in its cycles on the test's own thread, against simulated own-bus steering
// controllers on the virtual bus. Time is the fake clock; nothing sleeps.

#include "GuideThread.h"

#include "GuideFlags.h"
#include "GuideMain.h"
#include "Module_Control.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include "SimulatedSteeringController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kVehicleNode = 0x1D01;
constexpr uint32_t kImplementNode = 0x1E01;
constexpr uint32_t kCycleMs = 20;

class GuideThreadBus : public ::testing::Test {
protected:
    struct Heard {
        uint32_t ms;
        CAN::Frame frame;
    };

    GuideThreadBus() {
        clock_.SetMonotonicMicroseconds(100000000);
        start_ = TickMicroseconds();
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus_);
        main_ = std::make_unique<GuideMain>();
    }
    ~GuideThreadBus() override {
        main_.reset();
        CAN::TransportSelection::Clear();
    }

    GuideThread& Thread() { return main_->Thread(); }
    uint32_t NowMs() const { return uint32_t(TickMicroseconds() - start_) / 1000; }

    // One guidance cycle after the controllers have had their moment; what went out is heard.
    void Cycle() {
        clock_.Advance(kCycleMs * 1000);
        vehicleController_.Service();
        implementController_.Service();
        Thread().Cycle();
        CAN::Frame frame;
        while (device_.Receive(frame))
            heard_.push_back(Heard{NowMs(), frame});
    }
    void Run(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs)
            Cycle();
    }
    // The bus opened, both controllers found, bound, started and linked.
    void Discover() {
        Cycle();
        vehicleController_.Announce();
        implementController_.Announce();
        Run(1200);
        heard_.clear();
    }
    std::vector<Heard> TakeOf(CAN::ID identifier) {
        std::vector<Heard> frames;
        for (const Heard& heard : heard_)
            if (heard.frame.Identifier == identifier) frames.push_back(heard);
        heard_.clear();
        return frames;
    }
    CAN::Ordanix::Module_Control* Controller(ControlNode& role) {
        return dynamic_cast<CAN::Ordanix::Module_Control*>(role.Modules.Control.Get());
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedSleeper installed_{sleeper_};
    RunModes modes_;
    CAN::VirtualBus bus_;
    CAN::VirtualBus::Endpoint device_{bus_};
    SimulatedSteeringController vehicleController_{bus_, kVehicleNode, 48};
    SimulatedSteeringController implementController_{bus_, kImplementNode, 49};
    std::unique_ptr<GuideMain> main_;
    std::vector<Heard> heard_;
    uint32_t start_ = 0;
};

// The CAN page's valve test drives the implement while the vehicle controller takes a new setup: every
// cycle's rate command goes out in that cycle, the download's messages go out half a second apart in the
// cycles that follow, and nothing sleeps.
TEST_F(GuideThreadBus, ADownloadPostedWhileTheCycleRunsDoesNotDelayTheSteeringCommands) {
    Discover();
    CAN::Ordanix::Module_Control* vehicle = Controller(Thread().VehicleNode());
    ASSERT_NE(vehicle, nullptr);
    ControlModule::Control::Setup setup = vehicle->SetupCopy();
    setup.Output.Max = 50000;
    setup.Limit = 900;
    vehicle->ReplaceSetup(setup);

    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::DownloadVehicleControllerSetup));
    const uint32_t t0 = NowMs() + kCycleMs;
    std::vector<Heard> downloads;
    uint32_t inTime = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        const int rate = cycle % 2 == 0 ? 30 : -30;
        ASSERT_TRUE(Thread().Queue().Post(&GuideThread::DriveImplementAtRate, double(rate), false));
        Cycle();
        for (const Heard& heard : heard_) {
            if (heard.frame.Identifier == CAN::ID(147, kImplementNode) && heard.ms == NowMs() &&
                int8_t(heard.frame.Data[0]) == rate)
                ++inTime;
            const uint16_t code = heard.frame.Identifier.Standard();
            if (heard.frame.Identifier.Extension() == kVehicleNode && code >= 160 && code <= 162)
                downloads.push_back(heard);
        }
        heard_.clear();
    }
    EXPECT_EQ(inTime, 100u) << "every cycle's rate command went out in that cycle";
    EXPECT_TRUE(Thread().ImplementNode().IsEngaged(true)) << "the valve test engages automatically";
    EXPECT_EQ(implementController_.EngageWord, 0x4000);

    ASSERT_EQ(downloads.size(), 3u);
    const uint16_t codes[] = {162, 161, 160};
    for (size_t i = 0; i < downloads.size(); ++i) {
        EXPECT_EQ(downloads[i].frame.Identifier.Standard(), codes[i]);
        EXPECT_EQ(downloads[i].ms, t0 + 500 * i) << "message " << codes[i];
    }
    EXPECT_EQ(vehicleController_.Downloads, 1);
    EXPECT_EQ(vehicleController_.OutputSetup[1], 50000);
    EXPECT_EQ(vehicleController_.Limit, 900);
    EXPECT_TRUE(sleeper_.Requests().empty()) << "the pauses passed on the clock";

    // Without the valve test's calls the automatic engagement lapses.
    Run(3100);
    EXPECT_FALSE(Thread().ImplementNode().IsEngaged(false));
    EXPECT_EQ(implementController_.EngageWord, 0);
}

// Each download goes to its own role's controller; none while the role steers with it, and none without
// a controller of the maker's own.
TEST_F(GuideThreadBus, TheDownloadGoesToTheRolesOwnControllerAndNeverWhileTheRoleIsEngaged) {
    Cycle();
    EXPECT_FALSE(Thread().DownloadVehicleControllerSetup()) << "no controller bound";
    EXPECT_FALSE(Thread().DownloadImplementControllerSetup());
    Discover();

    // The implement's role steers with its controller (the vehicle's guidance node would let go of an
    // engagement that has no path to follow).
    ASSERT_TRUE(Thread().ImplementNode().Engage(true, false));
    Run(200);
    ASSERT_TRUE(implementController_.Engaged());
    EXPECT_FALSE(Thread().DownloadImplementControllerSetup()) << "the implement steers with it";
    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::DownloadImplementControllerSetup));
    Run(1600);
    EXPECT_TRUE(TakeOf(CAN::ID(162, kImplementNode)).empty());
    EXPECT_EQ(implementController_.Downloads, 0);
    EXPECT_TRUE(Thread().ImplementNode().IsEngaged(false));

    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::DownloadVehicleControllerSetup));
    Run(1600);
    EXPECT_EQ(vehicleController_.Downloads, 1);
    EXPECT_EQ(implementController_.Downloads, 0);

    Thread().ImplementNode().Engage(false, false);
    Run(200);
    EXPECT_TRUE(Thread().DownloadImplementControllerSetup());
    EXPECT_FALSE(Thread().ImplementNode().Engage(true, false)) << "not while its setup goes down";
    Run(1600);
    EXPECT_EQ(implementController_.Downloads, 1);
    EXPECT_TRUE(sleeper_.Requests().empty());
}

// The vehicle page's three centre buttons, through the façade, reach the vehicle's own controller as
// message 165, in the order pressed.
TEST_F(GuideThreadBus, TheFacadesWheelCentreReachesTheVehicleController) {
    Discover();
    for (uint8_t code : {0, 1, 2})
        ASSERT_TRUE(main_->SetWheelCentre(code));
    Cycle(); // drained and sent
    Cycle(); // taken by the controller
    EXPECT_EQ(vehicleController_.Turns, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_TRUE(implementController_.Turns.empty());
}

} // namespace
