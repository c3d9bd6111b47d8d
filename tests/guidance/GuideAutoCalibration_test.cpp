// The steering auto-calibration end to end: the simulated tractor's receiver writes its fixes into a
// pseudo-terminal, the maker's own steering controller is simulated on the virtual bus and the tractor's
// wheel follows the rates it receives; the operator's Start reaches the guidance thread through its
// command queue at each pause, and drives or stands as the step asks. The calibration runs through its
// states, learns the wheel-angle sensor, sets the wheel centre and downloads the valve's setup to the
// controller. Its results reach the pages' records through the hand-over's copy-back only.
#include "GuideMain.h"

#include "GuideEngine.h"
#include "GuideFlags.h"
#include "GuideStandIns.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "SimulatedSteeringController.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UShellServices.h"
#include "VehicleSimulator.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

constexpr uint8_t kReceiverPort = 6;
constexpr uint16_t kZone = 33;
constexpr double kDrivingSpeed = 4.0 / 3.6;

// Raw readings against degrees, as the simulated controller reports the wheel.
AngleCalibration TrueSensor() {
    AngleCalibration c;
    c.Left = {-3500, -35};
    c.Zero = {0, 0};
    c.Right = {3500, 35};
    return c;
}

class SoundCount : public UShellCalls {
public:
    void PlaySound(const UString& resource) override { sounds += resource.Equals("SoundDisengage") ? 1 : 0; }
    void RecalculateRunlines() override {}
    void RefreshMainForm() override {}
    std::atomic<int> sounds{0};
};

class AutoCalibrationOnTheTractor : public ::testing::Test {
protected:
    AutoCalibrationOnTheTractor() {
        clock_.SetMonotonicMicroseconds(100000000);
        clock_.SetUtc({2025, 5, 20, 10, 0, 0, 0});
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        SystemManager::SetShellCalls(&shell_);
        CAN::TransportSelection::SelectVirtualBus(bus_);
        map_.Set(kReceiverPort, gps_.Path());
        main_ = std::make_unique<GuideMain>();
        beeper_ = std::make_unique<BeepRecorder>();
        main_->Ports.At(0).settings = UCommPortSetup(kReceiverPort, 115200);
        main_->Receivers.At(0).Type = 0; // NMEA
        VehicleSetup& vehicle = main_->CurrentVehicle()->Setup();
        vehicle.GPSOffset = UVector::Coord3(0, 0, 0); // the antenna over the rear axle
        vehicle.Length = 3.0;
        vehicle.Sensor = TrueSensor();
        Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    }
    ~AutoCalibrationOnTheTractor() override {
        beeper_.reset();
        main_.reset();
        CAN::TransportSelection::Clear();
        SystemManager::SetShellCalls(nullptr);
    }

    GuideThread& Thread() { return main_->Thread(); }
    GuideNode_Vehicle& Vehicle() { return Thread().VehicleNode(); }
    Cal& C() { return Vehicle().AutoCal; }

    // The receiver's port is open and the controller on the bus: the tractor starts.
    void Begin() {
        clock_.Advance(20000);
        Thread().Cycle();
        ASSERT_TRUE(Thread().Receiver(0)->GetPort()->IsOpen());
        controller_.Announce();
        sim_ = std::make_unique<VehicleSimulator>(clock_, DescriptorSink(gps_.Master()));
        sim_->receiver.Zone = kZone;
        sim_->vehicle.position = VehicleSimulator::GridOf(48.2, 16.4, kZone);
        sim_->vehicle.setup.MaxWheelAngle = 40;
        sim_->vehicle.setup.FullRate = 20;
        sim_->vehicle.setup.RateLimit = 30;
        sim_->vehicle.speed = kDrivingSpeed;
        sim_->Attach(controller_, TrueSensor());
    }
    // One guidance cycle 20 ms on, once the receiver's bytes of that time have reached its port.
    void Cycle() {
        GPS::Port& port = *Thread().Receiver(0)->GetPort();
        const uint32_t waiting = port.BytesAvailable();
        const uint64_t before = sim_->BytesSent();
        sim_->Step(0.02);
        const uint64_t sent = sim_->BytesSent() - before;
        ASSERT_TRUE(Eventually([&] { return port.BytesAvailable() >= waiting + sent; }));
        Thread().Cycle();
        controller_.Service();
    }
    void Cycles(int n) {
        for (int i = 0; i < n && !HasFatalFailure(); ++i)
            Cycle();
    }
    // The vehicle setup page's Start, through the command queue.
    void PressStart() { ASSERT_TRUE(Thread().Queue().Post(&GuideThread::AutoCalCommand, uint8_t(2))); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedSleeper installedSleeper_{sleeper_};
    RunModes modes_;
    SoundCount shell_;
    CAN::VirtualBus bus_;
    SimulatedSteeringController controller_{bus_};
    Pty gps_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    std::unique_ptr<GuideMain> main_;
    std::unique_ptr<BeepRecorder> beeper_;
    std::unique_ptr<VehicleSimulator> sim_;
};

TEST_F(AutoCalibrationOnTheTractor, RunsThroughItsStatesAndSetsUpTheController) {
    Begin();
    // Driving until the direction is known and the controller is set up.
    Cycles(150);
    ASSERT_TRUE(Vehicle().State().DirectionEstablished);
    ASSERT_NE(Vehicle().OwnControl(), nullptr);
    PressStart();
    std::vector<int> states;
    int cycles = 0;
    for (; cycles < 40000 && !HasFatalFailure(); ++cycles) {
        const uint8_t state = C().State;
        if (state == Cal::Stopped && !states.empty()) break;
        if (state != Cal::Stopped && (states.empty() || states.back() != state)) states.push_back(state);
        ASSERT_NE(C().Reason, Cal::ManualDisengage);
        if (C().Paused) {
            // The operator drives or stops as the instructions ask, then presses Start.
            sim_->vehicle.speed = C().NeedsDriving ? kDrivingSpeed : 0.0;
            Cycles(100);
            PressStart();
        }
        Cycle();
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(C().State, Cal::Stopped);
    EXPECT_EQ(C().Reason, Cal::NoReason);
    EXPECT_EQ(shell_.sounds.load(), 9);
    EXPECT_TRUE(beeper_->Beeps().empty());

    // The sensor's points against the true ones, within a degree; the sensor reads the right way round.
    const AngleCalibration& learnt = Vehicle().Setup().Sensor;
    EXPECT_NEAR(learnt.Left.Value, -2000, 100);
    EXPECT_NEAR(learnt.Zero.Value, 0, 100);
    EXPECT_NEAR(learnt.Right.Value, 2000, 100);
    const ControlModule::Control::Setup& control = Vehicle().Setup().Control;
    EXPECT_FALSE(control.InputReverse);

    // The wheel centre, then the new output and input setup downloaded to the controller.
    Cycles(150);
    EXPECT_EQ(controller_.Turns, std::vector<uint16_t>{0});
    EXPECT_EQ(controller_.Downloads, 1);
    EXPECT_EQ(controller_.OutputSetup[0], control.Output.Min);
    EXPECT_EQ(controller_.OutputSetup[1], control.Output.Max);
    EXPECT_EQ(int16_t(controller_.OutputSetup[3]), control.Output.Offset);
    EXPECT_EQ(controller_.InputSetup[2], 0x8001);
    EXPECT_EQ(controller_.InputSetup[3], 0x7FFF);
    EXPECT_GT(control.Output.Max, control.Output.Min);
    EXPECT_FALSE(controller_.Engaged());

    // The pages' record is still as it was: the copy-back of a hand-over brings the results.
    EXPECT_EQ(main_->Data().GetNodeSetup(0).Sensor.Right.Value, 3500);
    Thread().ExchangeSettings(GuideThread::Direction::BackToData);
    EXPECT_EQ(main_->Data().GetNodeSetup(0).Sensor.Right.Value, learnt.Right.Value);
    EXPECT_EQ(main_->CurrentVehicle()->Setup().Control.Output.Max, control.Output.Max);
    // The cycle never slept.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

// On a running guidance thread: the finished calibration marks the settings changed, and the next
// snapshot request of the GUI thread takes them back into the current vehicle.
TEST(AutoCalibrationHandOver, TheResultsComeBackWithTheNextRequest) {
    GuideEngine engine;
    engine.modes.Simulate(true);
    GuideMain& main = engine.main;
    main.CurrentVehicle()->Setup().Sensor = TrueSensor();
    // The last step, waiting for the operator's Start.
    Cal& c = main.Thread().VehicleNode().AutoCal;
    c.State = Cal::Finalised;
    c.Paused = true;
    c.Calibration.Left.Value = -1900;
    c.Calibration.Zero.Value = 25;
    c.Calibration.Right.Value = 2100;
    c.ValveLeftMin = c.ValveRightMin = 10;
    c.ValveLeftMax = c.ValveRightMax = 60;
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.RequestSettingsReload(true));
    ASSERT_TRUE(main.Thread().Queue().Post(&GuideThread::AutoCalCommand, uint8_t(2)));
    ASSERT_TRUE(engine.sleeper.WaitUntil([&c](uint32_t, uint32_t) { return c.State == Cal::Stopped; }));
    EXPECT_EQ(main.CurrentVehicle()->Setup().Sensor.Right.Value, 3500);
    ASSERT_TRUE(main.RequestSettingsReload(false));
    const VehicleSetup& setup = main.CurrentVehicle()->Setup();
    EXPECT_EQ(setup.Sensor.Left.Value, -1900);
    EXPECT_EQ(setup.Sensor.Zero.Value, 25);
    EXPECT_EQ(setup.Sensor.Right.Value, 2100);
    EXPECT_EQ(setup.Control.Output.Min, 6554);  // 10 % of 12 V
    EXPECT_EQ(setup.Control.Output.Max, 39321); // 60 %
    EXPECT_EQ(setup.Control.Output.Offset, 0);
}

} // namespace
