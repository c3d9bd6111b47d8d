// Steering end to end: the bus coordinator and its roles against simulated own-bus steering controllers
// on the virtual bus, served cycle by cycle on the fake clock.

#include "Module_Control.h"

#include "OwnBusTest.h"
#include "SimulatedSteeringController.h"

#include <gtest/gtest.h>

namespace {

using CAN::Ordanix::Module_Control;

constexpr uint32_t kVehicleNode = 0x1D01;
constexpr uint32_t kImplementNode = 0x1E01;

class SteeringTest : public OwnBusTest {
protected:
    // The lambda captures this and uses both controllers, which are constructed before this body
    // runs. It must not be called once they are destroyed.
    SteeringTest() {
        Vehicle().SteerType = 0;
        devices_ = [this] {
            vehicleController_.Service();
            implementController_.Service();
        };
    }
    // Both controllers found, started and set up.
    void Discover() {
        // The bus is open before the controllers announce themselves. The final Take discards the
        // start-up frames, so a later TakeOf returns just what the test itself caused.
        Open();
        vehicleController_.Announce();
        implementController_.Announce();
        Run(1200);
        Take();
    }

    // The last argument is the type code: the module that talks to this controller reports 48 from
    // TypeCode(), which a test below uses to tell it from the implement's.
    SimulatedSteeringController vehicleController_{bus_, kVehicleNode, 48};
    SimulatedSteeringController implementController_{bus_, kImplementNode, 49};
};

TEST_F(SteeringTest, TheVehicleRoleSteersTheSimulatedController) {
    Discover();
    EXPECT_TRUE(vehicleController_.IsSending(17));
    EXPECT_TRUE(vehicleController_.IsSending(16));
    auto* control = OwnModule<Module_Control>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->SetupCopy().Limit, 500) << "the controller's stored setup was read back";
    EXPECT_EQ(control->SetupCopy().Output.Max, 60000);

    ASSERT_TRUE(vehicle_.Engage(true, false));
    Run(200);
    EXPECT_TRUE(vehicleController_.Engaged());
    EXPECT_TRUE(vehicle_.IsEngaged(false));
    EXPECT_FALSE(control->IsModeActive()) << "confirmed";
    // The loop lasts 50 x 20 ms, one second. At 80 counts per 200 ms the wheel turns about 400
    // counts in it, so the bound of 300 leaves room for the start.
    for (int cycle = 0; cycle < 50; ++cycle) {
        vehicle_.SetRate(40, false);
        Run(20);
    }
    EXPECT_EQ(vehicleController_.Rate, 40);
    EXPECT_GT(vehicleController_.Angle, 300);
    // The status comes every 200 ms: the reading lags the wheel by at most that much turning (80 counts).
    EXPECT_NEAR(vehicle_.AngleSensorValue(), vehicleController_.Angle, 80) << "the reading follows the wheel";
    EXPECT_TRUE(vehicle_.IsOutputOn());
    vehicle_.Engage(false, false);
    Run(40);
    EXPECT_FALSE(vehicleController_.Engaged());
    EXPECT_TRUE(beeps_.empty());
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(SteeringTest, AControllerThatStopsReportingIsLetGoWithOneBeep) {
    Discover();
    vehicle_.Engage(true, false);
    Run(200);
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    vehicleController_.Silent = true;
    // The last status may be up to 200 ms old when the silence begins, so after 700 ms its age is
    // at most 900 ms, still inside the second. The 600 ms that follow bring it to at least 1300
    // ms.
    Run(700);
    EXPECT_TRUE(vehicle_.IsEngaged(false)) << "within a second of its last status";
    Run(600);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{3});
    // The engage command went out under the same identifier, so the last frame is the one that has
    // to carry the single word 0.
    const std::vector<HeardFrame> offs = TakeOf(CAN::ID(145, kVehicleNode));
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(Words(offs.back().frame), std::vector<uint16_t>{0});
    Run(2000);
    EXPECT_EQ(beeps_.size(), 1u);
}

TEST_F(SteeringTest, AControllerThatDoesNotConfirmIsSwitchedOffAfterASecond) {
    Discover();
    vehicleController_.ConfirmsEngage = false;
    const uint32_t t0 = NowMs();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    // Stops one 20 ms cycle short of the limit, so the pair of checks pins the switch-off to the
    // cycle at exactly 1000 ms.
    Run(980);
    EXPECT_TRUE(vehicle_.IsEngaged(false));
    Run(20);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{3});
    std::vector<uint32_t> offTimes;
    // Keeps the switch-off frames and drops the engage frame sent under the same identifier. The
    // time of the first one is then compared with the limit.
    for (const HeardFrame& heard : TakeOf(CAN::ID(145, kVehicleNode)))
        if (Words(heard.frame) == std::vector<uint16_t>{0}) offTimes.push_back(heard.ms);
    ASSERT_FALSE(offTimes.empty());
    EXPECT_EQ(offTimes.front(), t0 + 1000);
}

// The vehicle controller takes a new setup while the implement steers: the implement's commands go out
// in the cycle that computes them, and its engage watch keeps working.
TEST_F(SteeringTest, ADownloadWhileTheCycleRunsDoesNotDelayTheSteeringCommands) {
    Discover();
    ASSERT_TRUE(implement_.Engage(true, false));
    Run(100);
    ASSERT_TRUE(implementController_.Engaged());
    auto* vehicleControl = OwnModule<Module_Control>(0);
    ASSERT_NE(vehicleControl, nullptr);
    // Guards the choice of module 0: the test means nothing if the setup is sent to the
    // implement's controller.
    ASSERT_EQ(vehicleControl->TypeCode(), 48u);
    ControlModule::Control::Setup setup = vehicleControl->SetupCopy();
    setup.Output.Max = 50000;
    setup.Limit = 900;
    vehicleControl->ReplaceSetup(setup);
    Take();

    const uint32_t t0 = NowMs();
    ASSERT_TRUE(vehicleControl->DownloadSetup());
    EXPECT_FALSE(vehicle_.Engage(true, false)) << "not while its setup goes down";
    std::vector<uint32_t> commandTimes;
    for (int cycle = 0; cycle < 100; ++cycle) {
        const uint32_t now = NowMs();
        // The sign flips each cycle, so a command that arrives one cycle late shows up as the
        // wrong rate instead of passing unnoticed.
        const int rate = cycle % 2 == 0 ? 25 : -25;
        implement_.SetRate(rate, false);
        // Collects what SetRate sent before the clock moves. A frame stamped with another time was
        // held back and is not counted.
        Listen();
        for (const HeardFrame& heard : heard_)
            if (heard.frame.Identifier == CAN::ID(147, kImplementNode) && heard.ms == now)
                commandTimes.push_back(now);
        // Cleared before the clock runs on, so that no frame is counted again in the next cycle.
        heard_.clear();
        Run(20);
        EXPECT_EQ(implementController_.Rate, rate) << "at " << now << " ms";
    }
    EXPECT_EQ(commandTimes.size(), 100u) << "every cycle's command went out in that cycle";
    EXPECT_TRUE(implement_.IsEngaged(false));
    EXPECT_EQ(vehicleController_.Downloads, 1);
    EXPECT_EQ(vehicleController_.OutputSetup[1], 50000);
    EXPECT_EQ(vehicleController_.Limit, 900);
    EXPECT_TRUE(sleeper_.Requests().empty()) << "nothing slept: the pauses passed on the clock";
    // The loop alone takes 100 x 20 = 2000 ms of fake time, and the download has finished within
    // it.
    EXPECT_GE(NowMs() - t0, 1500u);
}

TEST_F(SteeringTest, TheEngageWatchRunsDuringADownload) {
    Discover();
    auto* vehicleControl = OwnModule<Module_Control>(0);
    ASSERT_TRUE(vehicleControl->DownloadSetup());
    implementController_.ConfirmsEngage = false;
    const uint32_t t0 = NowMs();
    ASSERT_TRUE(implement_.Engage(true, false));
    // One cycle past the one-second limit, yet short enough for the download to be still running.
    // If it had ended, the watch would not have been tested against it.
    Run(1020);
    EXPECT_TRUE(vehicleControl->IsSetupRunning()) << "the download is still going";
    EXPECT_FALSE(implement_.IsEngaged(false));
    std::vector<uint32_t> offTimes;
    for (const HeardFrame& heard : TakeOf(CAN::ID(145, kImplementNode)))
        if (Words(heard.frame) == std::vector<uint16_t>{0}) offTimes.push_back(heard.ms);
    ASSERT_FALSE(offTimes.empty());
    EXPECT_EQ(offTimes.front(), t0 + 1000);
}

TEST_F(SteeringTest, AutomaticDriveLapsesWhenItIsNoLongerCalled) {
    Discover();
    // Twenty calls 20 ms apart keep the drive alive for 400 ms. After that nothing calls it, and
    // the lapse is an ordinary end, so no beep is expected.
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(vehicle_.DriveAtRate(true, -30, false));
        Run(20);
    }
    EXPECT_TRUE(vehicle_.IsEngaged(true));
    EXPECT_EQ(vehicleController_.EngageWord, 0x4000);
    EXPECT_EQ(vehicleController_.Rate, -30);
    Run(3000);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(vehicleController_.EngageWord, 0);
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(SteeringTest, TheRoleTakesTheControllersInputsAndTheWheelCentre) {
    Discover();
    vehicleController_.Inputs = 0x0030;
    // Two status periods of 200 ms, so at least one status sent after the inputs changed has
    // arrived.
    Run(400);
    EXPECT_TRUE(vehicle_.IsEngageSwitchOn());
    EXPECT_TRUE(vehicle_.IsOverride());
    EXPECT_EQ(vehicle_.ControlStatus() & 0x0030, 0x0030);
    EXPECT_TRUE(coordinator_->SetWheelCentre(2));
    Run(20);
    EXPECT_EQ(vehicleController_.Turns, std::vector<uint16_t>{2});
}

} // namespace
