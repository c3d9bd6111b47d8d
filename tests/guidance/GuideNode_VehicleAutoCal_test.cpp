// The steering auto-calibration's step on the vehicle node, fed each 0.1 s by a kinematic tractor whose
// wheel the rates sent to the stand-in controller turn: the whole sequence for valves and sensors either
// way round, the range phase's five seconds, the manual disengagements that add up, the valve tests'
// times, the speed supervision, the results and their notice, the commands and the texts.
// Then end to end on the guidance thread: the simulated tractor's receiver writes its fixes into a
// pseudo-terminal, the maker's own steering controller is simulated on the virtual bus and the tractor's
// wheel follows the rates it receives; the operator's Start reaches the thread through its command queue
// at each pause. The results reach the pages' records through the hand-over's copy-back only.
#include "GuideNodeVehicle.h"

#include "GuideEngine.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "GuideStandIns.h"
#include "Module_Control.h"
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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

constexpr double kDrivingSpeed = 4.0 / 3.6;

class RecordingShell : public UShellCalls {
public:
    void PlaySound(const UString& resource) override { ++Sounds[resource.NarrowText()]; }
    void RecalculateRunlines() override {}
    void RefreshMainForm() override {}
    std::map<std::string, int> Sounds;
};

class UpperCase : public UTranslator {
public:
    UString Translate(const UString& english) override { return english.UpperCase(); }
    UString TranslateText(const UString& text) override { return text; }
};

class AutoCalibration : public VehicleNodeTest {
protected:
    AutoCalibration() {
        UShellServices::SetShellCalls(&shell_);
        tractor_.setup.MaxWheelAngle = 40;
        tractor_.setup.FullRate = 20;
        tractor_.setup.RateLimit = 30;
        sensor_.Left = {-3500, -35};
        sensor_.Zero = {0, 0};
        sensor_.Right = {3500, 35};
        vehicle_.SetCalibrationNotice([this](bool download) { notices_.push_back(download); });
    }
    ~AutoCalibration() override { UShellServices::SetShellCalls(nullptr); }

    Cal& C() { return vehicle_.AutoCal; }
    // The controller's reading for a wheel angle.
    int16_t Reading(double wheel) const {
        return int16_t(std::lround(sensorSign_ * InterpolateCalibration(sensor_, wheel)));
    }
    // 0.1 s: the wheel follows the last rate sent while the controller is driven, then the node's step.
    void Tick() {
        const bool driven = vehicle_.IsEngaged(true) && !steering_->Rates.empty();
        if (driven)
            tractor_.SteerAtRate(valveSign_ * steering_->Rates.back());
        else
            tractor_.Hold();
        clock_.Advance(100000);
        tractor_.Move(0.1);
        VehicleState& s = vehicle_.State();
        s.Velocity.y = tractor_.speed;
        s.Rate.z = tractor_.YawRate();
        s.Measured.Raw = Reading(tractor_.wheel);
        vehicle_.AutoCalStep(0.1);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    // A running state from the step before it: its pause is waited out at the speed it asks for.
    void Resume() {
        tractor_.speed = C().NeedsDriving ? kDrivingSpeed : 0.0;
        Ticks(10);
        vehicle_.AutoCalCommand(Cal::CommandStart);
    }
    // From Stopped into the range phase, running, the tractor driving.
    void StartRange() {
        tractor_.speed = kDrivingSpeed;
        Ticks(10);
        vehicle_.AutoCalCommand(Cal::CommandStart);
        Tick();
        ASSERT_EQ(C().State, Cal::FindingRange);
        ASSERT_TRUE(C().Paused);
        Resume();
    }
    // A valve test in its timed phase, with the calibration learnt as the sensor reads.
    void StartValveTest(uint8_t state, double duty, double directionSign) {
        C().State = state;
        C().Paused = false;
        C().Phase = true;
        C().PhaseTime = 0;
        C().Duty = duty;
        C().DirectionSign = directionSign;
        C().NeedsDriving = false;
        C().Calibration.Left = {-2000, -20};
        C().Calibration.Right = {2000, 20};
        C().ValveLeftMin = 3.5f;
        vehicle_.DriveAtRate(true, 0.0);
    }

    TractorModel tractor_;
    AngleCalibration sensor_;
    double sensorSign_ = 1;
    double valveSign_ = 1;
    RecordingShell shell_;
    std::vector<bool> notices_;
};

TEST_F(AutoCalibration, LearnsSensorAndValveWhicheverWayTheyAreFitted) {
    const struct Case {
        const char* name;
        double valve;  // +1: a positive rate turns right
        double sensor; // +1: the reading rises to the right
    } cases[] = {
        {"as expected", 1, 1},
        {"sensor reversed", 1, -1},
        {"valve reversed", -1, 1},
        {"both reversed", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        valveSign_ = c.valve;
        sensorSign_ = c.sensor;
        TractorModel fresh;
        fresh.setup = tractor_.setup;
        tractor_ = fresh;
        shell_.Sounds.clear();
        notices_.clear();
        StartRange();
        std::vector<int> states{Cal::Initialising};
        double rightmost = -90;
        for (int i = 0; i < 20000 && C().State != Cal::Stopped; ++i) {
            if (C().Paused) Resume();
            if (states.back() != C().State) {
                if (C().State == Cal::RightToLeft) {
                    // Found: which way the valve and the sensor turn.
                    EXPECT_EQ(C().DirectionSign, c.valve);
                    EXPECT_EQ(C().SensorSign, c.sensor);
                }
                states.push_back(C().State);
            }
            if (C().State == Cal::RightToLeft && !C().Phase) rightmost = std::max(rightmost, tractor_.wheel);
            EXPECT_NE(C().Reason, Cal::ManualDisengage);
            Tick();
        }
        EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        ASSERT_EQ(C().State, Cal::Stopped);
        EXPECT_EQ(C().Reason, Cal::NoReason);
        // The fixed drive of the sweep turned the wheels to the right, towards its mark.
        EXPECT_GT(rightmost, 21.0);
        // The sensor's points, in the reading the controller gives once its input is set the same way.
        const AngleCalibration& learnt = vehicle_.Setup().Sensor;
        EXPECT_NEAR(learnt.Left.Value, -2000, 150);
        EXPECT_NEAR(learnt.Zero.Value, 0, 60);
        EXPECT_NEAR(learnt.Right.Value, 2000, 150);
        EXPECT_EQ(learnt.Left.Angle, -20);
        EXPECT_EQ(learnt.Right.Angle, 20);
        const ControlModule::Control::Setup& control = vehicle_.Setup().Control;
        EXPECT_EQ(control.InputReverse, c.sensor < 0);
        EXPECT_EQ(int16_t(control.Working[2]) < int16_t(control.Working[1]), c.sensor < 0);
        // 4 degrees in 5 s and 20 degrees in 2 s at 0.2 degrees per second per percent take 4 % and 50 %;
        // each test starts a little past the centre, where positioning left the wheels.
        const float limits[] = {C().ValveLeftMin, C().ValveRightMin, C().ValveLeftMax, C().ValveRightMax};
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(limits[i], 3.5);
            EXPECT_LT(limits[i], 7.0);
            EXPECT_GT(limits[i + 2], 45);
            EXPECT_LT(limits[i + 2], 75);
        }
        // In volts of 12 as the controller's output units.
        const auto units = [](double percent) { return std::lround(percent * 0.12 * 5461.25); };
        EXPECT_EQ(control.Output.Min, units((limits[0] + limits[1]) / 2));
        EXPECT_EQ(control.Output.Offset, units((limits[1] - limits[0]) / 2));
        EXPECT_EQ(control.Output.Max, units((limits[2] + limits[3]) / 2));
        // One sound at each of the nine pauses; the stand-in is no own-bus controller: nothing to send.
        EXPECT_EQ(shell_.Sounds["SoundDisengage"], 9);
        EXPECT_EQ(notices_, std::vector<bool>{false});
        EXPECT_FALSE(vehicle_.IsEngaged(false));
    }
}

TEST_F(AutoCalibration, TheRangePhaseEndsOnlyAfterMoreThanFiveSeconds) {
    StartRange();
    steering_->Rates.clear();
    Ticks(50);
    EXPECT_FALSE(C().Phase);
    EXPECT_EQ(steering_->Rates, std::vector<double>(50, -100.0));
    Tick();
    EXPECT_TRUE(C().Phase);
    EXPECT_EQ(steering_->Rates.back(), 100.0);
    Ticks(50);
    EXPECT_EQ(C().State, Cal::FindingRange);
    Tick();
    EXPECT_EQ(C().State, Cal::RightToLeft);
    EXPECT_TRUE(C().Paused);
}

// The node's own update with no path loaded: its tracker finds nothing to follow, which ends a
// guidance engagement but not the calibration's drive.
TEST_F(AutoCalibration, NoPathToFollowDoesNotEndTheCalibration) {
    double x = 0, y = 0;
    StartNorth(x, y, kDrivingSpeed);
    vehicle_.SetEngaged(true);
    Drive(x, y, kDrivingSpeed, 0, 0.2);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    vehicle_.AutoCalCommand(Cal::CommandStart);
    Drive(x, y, kDrivingSpeed, 0, 0.3);
    ASSERT_EQ(C().State, Cal::FindingRange);
    vehicle_.AutoCalCommand(Cal::CommandStart);
    Drive(x, y, kDrivingSpeed, 0, 2.0);
    EXPECT_EQ(C().State, Cal::FindingRange);
    EXPECT_EQ(C().Reason, Cal::NoReason);
    EXPECT_TRUE(vehicle_.IsEngaged(true));
    EXPECT_EQ(steering_->Rates.back(), -100.0);
}

// The valve test's rate drive follows no path either: with none to follow it holds until it lapses.
TEST_F(AutoCalibration, NoPathToFollowDoesNotEndARateDrive) {
    double x = 0, y = 0;
    StartNorth(x, y, kDrivingSpeed);
    ASSERT_TRUE(vehicle_.DriveAtRate(true, 40.0));
    Drive(x, y, kDrivingSpeed, 0, 1.0);
    EXPECT_TRUE(vehicle_.IsEngaged(true));
    EXPECT_EQ(steering_->Rates.back(), 40.0);
    // A guidance engagement still ends.
    vehicle_.DriveAtRate(false, 0.0);
    vehicle_.SetEngaged(true);
    Drive(x, y, kDrivingSpeed, 0, 0.2);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
}

TEST_F(AutoCalibration, ManualDisengagementsAddUpWithinOneRunningStretch) {
    // The operator takes the steering for so many steps: the controller lets go of its engagement, as the
    // role's update finds it, and refuses meanwhile.
    const auto takeOver = [this](int steps) {
        steering_->Engageable = false;
        vehicle_.Engage(false, false);
        Ticks(steps);
        steering_->Engageable = true;
        Tick(); // found let go once more before the step engages again
    };
    struct Case {
        const char* name;
        std::vector<int> stretches;
        bool pauseBetween;
        bool stopped;
    } cases[] = {
        {"one of 0.9 s", {8}, false, false},
        {"two of 0.6 s", {5, 5}, false, true},
        {"two of 0.6 s with a pause between", {5, 5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vehicle_.AutoCalCommand(Cal::CommandStop);
        C().Reason = Cal::NoReason;
        StartRange();
        for (size_t i = 0; i < c.stretches.size(); ++i) {
            if (i > 0 && c.pauseBetween) {
                vehicle_.AutoCalCommand(Cal::CommandPause);
                Tick();
                vehicle_.AutoCalCommand(Cal::CommandStart);
            }
            takeOver(c.stretches[i]);
            Ticks(3);
        }
        EXPECT_EQ(C().State, c.stopped ? Cal::Stopped : Cal::FindingRange);
        EXPECT_EQ(C().Reason, c.stopped ? Cal::ManualDisengage : Cal::NoReason);
        EXPECT_EQ(vehicle_.IsEngaged(true), !c.stopped);
    }
}

// A disengage asked of the node is no brief take-over of the wheel: a running calibration ends at once and
// its next steps leave the valve alone. Paused, or writing its results, it waits on.
TEST_F(AutoCalibration, ADisengageAskedOfTheNodeEndsARunningCalibration) {
    StartRange();
    Ticks(3);
    ASSERT_TRUE(vehicle_.IsEngaged(true));
    vehicle_.SetEngaged(false);
    EXPECT_EQ(C().State, Cal::Stopped);
    EXPECT_EQ(C().Reason, Cal::ManualDisengage);
    const size_t rates = steering_->Rates.size();
    Ticks(10);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(steering_->Rates.size(), rates);

    for (const uint8_t state : {uint8_t(Cal::RightToLeft), uint8_t(Cal::Finalised)}) {
        SCOPED_TRACE(int(state));
        C().State = state;
        C().Reason = Cal::NoReason;
        C().Paused = state != Cal::Finalised;
        vehicle_.SetEngaged(false);
        EXPECT_EQ(C().State, state);
        EXPECT_EQ(C().Reason, Cal::NoReason);
    }
    vehicle_.AutoCalCommand(Cal::CommandStop);
}

TEST_F(AutoCalibration, AValveTestSucceedsWithinATenthOfItsTime) {
    struct Case {
        const char* name;
        uint8_t state;
        double directionSign;
        int crossing; // step at which the wheel passes the test's angle; 0 never
        bool found;
        double duty; // after the test
    } cases[] = {
        {"left minimum in 5.4 s", Cal::LeftMinimum, 1, 54, true, 50},
        {"left minimum in 5.6 s", Cal::LeftMinimum, 1, 56, false, 50 * 1.024},
        {"left minimum in 4.4 s", Cal::LeftMinimum, 1, 44, false, 50 * (1 - 0.12 * 0.2)},
        {"right minimum never", Cal::RightMinimum, 1, 0, false, 50 * (1 + (10.1 / 5 - 1) * 0.2)},
        {"left maximum in 2.1 s", Cal::LeftMaximum, 1, 21, true, 50},
        {"right maximum never", Cal::RightMaximum, 1, 0, false, 50 * 1.6},
        {"left minimum of a reversed valve", Cal::LeftMinimum, -1, 54, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartValveTest(c.state, 50, c.directionSign);
        const bool right = c.state == Cal::RightMinimum || c.state == Cal::RightMaximum;
        const bool maximum = c.state >= Cal::LeftMaximum;
        // Past the test's angle: 5 or 25 degrees to its side, in the calibration being learnt.
        const int16_t past = int16_t((right ? 1 : -1) * (maximum ? 2500 : 500));
        steering_->Rates.clear();
        for (int step = 1; step <= 101 && C().State == c.state && C().Phase; ++step) {
            vehicle_.State().Measured.Raw = step >= c.crossing && c.crossing > 0 ? past : 0;
            clock_.Advance(100000);
            vehicle_.AutoCalStep(0.1);
        }
        // Driven towards the test's side: the controller's rate carries the valve's direction.
        ASSERT_FALSE(steering_->Rates.empty());
        EXPECT_EQ(steering_->Rates.front(), (right ? 50 : -50) * c.directionSign);
        EXPECT_EQ(C().State, c.found ? c.state + 1 : c.state);
        EXPECT_EQ(bool(C().Paused), c.found);
        if (c.found) {
            const float stored =
                c.state == Cal::LeftMinimum ? C().ValveLeftMin.load() : C().ValveLeftMax.load();
            EXPECT_FLOAT_EQ(stored, 50.0f);
            // The next test starts from the left minimum, or after the left maximum from it.
            EXPECT_FLOAT_EQ(float(C().Duty), c.state == Cal::LeftMaximum ? 50.0f : float(C().ValveLeftMin));
        } else {
            EXPECT_NEAR(C().Duty, c.duty, 1e-9);
            EXPECT_FALSE(C().Phase); // positioning again
        }
    }
}

TEST_F(AutoCalibration, TheSpeedIsSupervisedAndAStateInterruptedStartsOver) {
    struct Case {
        const char* name;
        uint8_t state;
        bool needsDriving;
        double speed; // km/h
        uint8_t reason;
    } cases[] = {
        {"the range phase too slow", Cal::FindingRange, true, 0.5, Cal::TooSlow},
        {"the range phase reversing", Cal::FindingRange, true, -4, Cal::TooSlow},
        {"the centre too slow", Cal::Centre, true, 0.8, Cal::TooSlow},
        {"a valve test too fast", Cal::LeftMinimum, false, 2, Cal::TooFast},
        {"a valve test reversing", Cal::RightMaximum, false, -2, Cal::TooFast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C().State = c.state;
        C().Paused = false;
        C().NeedsDriving = c.needsDriving;
        C().Phase = true;
        C().PhaseTime = 3000000;
        C().DriveRate = 40;
        vehicle_.DriveAtRate(true, 40);
        tractor_.speed = c.speed / 3.6;
        Ticks(20);
        EXPECT_EQ(C().Reason, c.reason);
        EXPECT_EQ(C().State, c.state);
        // Held at 0 %, still driven by the calibration; the measurement starts over.
        EXPECT_EQ(steering_->Rates.back(), 0.0);
        EXPECT_TRUE(vehicle_.IsEngaged(true));
        EXPECT_FALSE(C().Phase);
        EXPECT_EQ(C().PhaseTime, 0u);
        EXPECT_EQ(C().ManualTime, 0u);
        // The right speed: the reason goes and the state's action runs again.
        tractor_.speed = c.needsDriving ? kDrivingSpeed : 0.0;
        Ticks(20);
        EXPECT_EQ(C().Reason, Cal::NoReason);
        if (c.state == Cal::FindingRange) {
            EXPECT_EQ(steering_->Rates.back(), -100.0);
        }
    }
}

TEST_F(AutoCalibration, TheResultsGoIntoTheNodesSetupAndAnOwnControllerOnceItIsOff) {
    const auto finalise = [this](double directionSign, double sensorSign) {
        C().State = Cal::Finalised;
        C().Paused = false;
        C().DirectionSign = directionSign;
        C().SensorSign = sensorSign;
        C().Calibration.Left.Value = -2010;
        C().Calibration.Zero.Value = 12;
        C().Calibration.Right.Value = 1990;
        C().ValveLeftMin = 3;
        C().ValveRightMin = 5;
        C().ValveLeftMax = 30;
        C().ValveRightMax = 34;
        clock_.Advance(100000);
        vehicle_.AutoCalStep(0.1);
    };
    finalise(-1, -1);
    EXPECT_EQ(C().State, Cal::Stopped);
    const AngleCalibration& sensor = vehicle_.Setup().Sensor;
    EXPECT_EQ(sensor.Left.Value, -2010);
    EXPECT_EQ(sensor.Left.Angle, -20);
    EXPECT_EQ(sensor.Zero.Value, 12);
    EXPECT_EQ(sensor.Zero.Angle, 0);
    EXPECT_EQ(sensor.Right.Value, 1990);
    EXPECT_EQ(sensor.Right.Angle, 20);
    // A valve that turns left on positive rates swaps its sides.
    EXPECT_FLOAT_EQ(C().ValveLeftMin, 5);
    EXPECT_FLOAT_EQ(C().ValveRightMax, 30);
    const ControlModule::Control::Setup& control = vehicle_.Setup().Control;
    EXPECT_EQ(control.Output.Min, 2621);    // 4 % of 12 V
    EXPECT_EQ(control.Output.Offset, -655); // (3 - 5) / 2 %
    EXPECT_EQ(control.Output.Max, 20971);   // 32 %
    EXPECT_EQ(control.Working[1], 0x7FFF);  // the input reversed
    EXPECT_EQ(control.Working[2], 0x8001);
    EXPECT_TRUE(control.InputReverse);
    EXPECT_EQ(notices_, std::vector<bool>{false});

    // The maker's own controller takes the new output and input once it reports itself off.
    CAN::Ordanix::Module_Control* own = new CAN::Ordanix::Module_Control;
    modules_.emplace_back(own);
    vehicle_.Modules.Control.Bind(own);
    ControlModule::Control::Setup reported = own->SetupCopy();
    reported.Limit = 700;
    reported.Output.Threshold = 9;
    own->ReplaceSetup(reported);
    own->StatusWord = CAN::Ordanix::Module_Control::kEngagedAuto;
    own->StatusTime = TickMicroseconds();
    notices_.clear();
    finalise(1, 1);
    EXPECT_EQ(C().State, Cal::Finalised);
    EXPECT_TRUE(notices_.empty());
    own->StatusWord = 0;
    clock_.Advance(100000);
    vehicle_.AutoCalStep(0.1);
    EXPECT_EQ(C().State, Cal::Stopped);
    EXPECT_EQ(notices_, std::vector<bool>{true});
    const ControlModule::Control::Setup sent = own->SetupCopy();
    EXPECT_EQ(sent.Output.Min, 2621);
    EXPECT_EQ(sent.Output.Offset, 655);
    EXPECT_EQ(sent.Output.Max, 20971);
    EXPECT_EQ(sent.Working[1], 0x8001);
    EXPECT_EQ(sent.Working[2], 0x7FFF);
    EXPECT_FALSE(sent.InputReverse);
    EXPECT_EQ(sent.Limit, 700);
    EXPECT_EQ(sent.Output.Threshold, 9);
}

TEST_F(AutoCalibration, CommandsStartPauseAndStop) {
    tractor_.speed = kDrivingSpeed;
    Ticks(10);
    EXPECT_EQ(C().State, Cal::Stopped);
    vehicle_.AutoCalCommand(Cal::CommandStart);
    EXPECT_EQ(C().State, Cal::Initialising);
    EXPECT_TRUE(vehicle_.IsEngaged(true)); // at 0 %
    EXPECT_EQ(steering_->Rates.back(), 0.0);
    Tick();
    ASSERT_EQ(C().State, Cal::FindingRange);
    EXPECT_TRUE(C().Paused);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    vehicle_.AutoCalCommand(Cal::CommandStart);
    Ticks(3);
    // A second Start while running changes nothing.
    const double startRaw = C().StartRaw;
    Ticks(2);
    vehicle_.AutoCalCommand(Cal::CommandStart);
    EXPECT_EQ(C().StartRaw, startRaw);
    // Pause: the valve let go with the sound; resume drives at the last rate again.
    shell_.Sounds.clear();
    vehicle_.AutoCalCommand(Cal::CommandPause);
    EXPECT_TRUE(C().Paused);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(shell_.Sounds["SoundDisengage"], 1);
    vehicle_.AutoCalCommand(Cal::CommandStart);
    EXPECT_TRUE(vehicle_.IsEngaged(true));
    EXPECT_EQ(steering_->Rates.back(), -100.0);
    vehicle_.AutoCalCommand(Cal::CommandStop);
    EXPECT_EQ(C().State, Cal::Stopped);
    EXPECT_FALSE(C().Paused);
    EXPECT_FALSE(vehicle_.IsEngaged(false));
}

TEST_F(AutoCalibration, TextsAreTranslatedPhraseByPhrase) {
    UpperCase table;
    UShellServices::SetTranslator(&table);
    UString text;
    C().State = Cal::RightToLeft;
    EXPECT_EQ(vehicle_.AutoCalStateText(&text), Cal::RightToLeft);
    EXPECT_EQ(std::string(text.NarrowText()), "TURNING WHEELS RIGHT TO LEFT");
    EXPECT_EQ(vehicle_.AutoCalStateText(nullptr), Cal::RightToLeft);
    vehicle_.AutoCalInstructionText(text);
    EXPECT_EQ(std::string(text.NarrowText()),
              "WARNING - AUTO CALIBRATE WILL NOW TURN THE WHEELS THROUGH A LARGE RIGHT/LEFT TURN.\r\n"
              "PRESS START (CALIBRATE STEERING) WHEN READY.");
    vehicle_.AutoCalInstructionText(text, Cal::Stopped);
    EXPECT_EQ(
        std::string(text.NarrowText()),
        "AUTO CALIBRATE STOPPED.\r\nSTEERING HYDRAULICS MUST BE SET TO 0V MINIMUM, 0V OFFSET, 12V MAXIMUM, "
        "WAS REVERSED OFF, AND VALVES REVERSED OFF BEFORE STARTING.\r\nPLEASE DRIVE FORWARD AT 4 KM/H AND "
        "PRESS START (CALIBRATE STEERING) WHEN READY.");
    vehicle_.AutoCalInstructionText(text, Cal::Finalised);
    EXPECT_EQ(std::string(text.NarrowText()), "AUTO CALIBRATE FINALISING.");
    const struct {
        uint8_t reason;
        const char* text;
    } reasons[] = {{Cal::NoReason, ""},
                   {Cal::TooSlow, "DRIVING TOO SLOW, DRIVE AT 4KM/H"},
                   {Cal::TooFast, "DRIVING TOO FAST, DRIVE AT <1KM/H"},
                   {Cal::ManualDisengage, "MANUAL STEERING DISENGAGEMENT TRIGGERED"},
                   {3, ""}};
    for (const auto& r : reasons) {
        C().Reason = r.reason;
        EXPECT_EQ(vehicle_.AutoCalAbortText(&text), r.reason);
        EXPECT_EQ(std::string(text.NarrowText()), r.text);
    }
    UShellServices::SetTranslator(nullptr);
    C().State = Cal::Stopped;
}

constexpr uint8_t kReceiverPort = 6;
constexpr uint16_t kZone = 33;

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
        UShellServices::SetShellCalls(&shell_);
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
        UShellServices::SetShellCalls(nullptr);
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

// The never-lost disengage request of the guidance thread ends the calibration: the valve is let go and
// stays so.
TEST_F(AutoCalibrationOnTheTractor, TheDisengageRequestEndsTheCalibration) {
    Begin();
    Cycles(150);
    PressStart();
    Cycles(10);
    ASSERT_EQ(C().State, Cal::FindingRange);
    ASSERT_TRUE(C().Paused);
    PressStart();
    Cycles(50);
    ASSERT_FALSE(C().Paused);
    ASSERT_TRUE(controller_.Engaged());
    Thread().RequestVehicleDisengage();
    Cycles(50);
    EXPECT_EQ(C().State, Cal::Stopped);
    EXPECT_EQ(C().Reason, Cal::ManualDisengage);
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_FALSE(controller_.Engaged());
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
