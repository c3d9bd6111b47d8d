// The vehicle node's steering auto-calibration: the wheel-angle sensor's range, direction and three-point
// calibration from the wheel angle that the yaw rate and speed give, the valve's least and greatest drive
// levels from timed turns, then the centre while driving, and the results written into the node's own
// setup and the controller's.
#include "GuideNode_Vehicle.h"

#include "Module_Control.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Cal = GuideNode_Vehicle::AutoCalibration;

constexpr uint64_t kStepMicroseconds = 100000;
constexpr uint64_t kManualLimitMicroseconds = 1000000;
constexpr uint64_t kRangePhaseMicroseconds = 5000000;
constexpr uint64_t kCentreMicroseconds = 15000000;
constexpr double kSupervisedSpeedKmh = 1.0;
constexpr double kTestLimitSeconds = 10.0;

const char* const kStateTexts[] = {
    "Auto Calibrate Stopped",       "Auto Calibrate Initialising",  "Finding range of WAS",
    "Turning wheels right to left", "Turning wheels left to right", "Finding Valve left minimum",
    "Finding Valve right minimum",  "Finding Valve left maximum",   "Finding Valve right maximum",
    "Averaging WAS centre point",   "Auto Calibrate Finalised",
};

const char kPressStart[] = "Press Start (Calibrate Steering) when ready.";

double Degrees(double radians) {
    return URadian(radians).Degrees();
}

double Radians(double degrees) {
    return URadian(UDegree(degrees)).Value();
}

// Moves value towards target by the fraction (at most all the way).
void Smooth(double& value, double target, double fraction) {
    value += std::min(1.0, fraction) * (target - value);
}

// Volts (percent of 12 V) in the controller's output units.
double OutputUnits(double percent) {
    return percent * 0.01 * 12.0 * 5461.25;
}

uint16_t OutputLevel(double percent) {
    return uint16_t(std::clamp(std::lround(OutputUnits(percent)), 0L, 65535L));
}

int16_t OutputOffset(double percent) {
    return int16_t(std::clamp(std::lround(OutputUnits(percent)), -32767L, 32767L));
}

} // namespace

// ---- texts ----

uint8_t GuideNode_Vehicle::AutoCalStateText(UString* text) {
    const uint8_t state = AutoCal.State;
    if (text != nullptr)
        *text = state <= Cal::Finalised ? UShellServices::Translate(UString(kStateTexts[state])) : UString();
    return state;
}

uint8_t GuideNode_Vehicle::AutoCalAbortText(UString* text) {
    const uint8_t reason = AutoCal.Reason;
    if (text != nullptr) {
        const char* english = "";
        if (reason == Cal::TooSlow) english = "Driving too slow, drive at 4km/h";
        if (reason == Cal::TooFast) english = "Driving too fast, drive at <1km/h";
        if (reason == Cal::ManualDisengage) english = "Manual steering disengagement triggered";
        *text = *english != 0 ? UShellServices::Translate(UString(english)) : UString();
    }
    return reason;
}

void GuideNode_Vehicle::AutoCalInstructionText(UString& text, int state) {
    if (state < 0) state = AutoCal.State;
    const auto warning = [](const char* what) {
        return std::pair<const char*, const char*>(what, kPressStart);
    };
    std::pair<const char*, const char*> lines{"", nullptr};
    const char* third = nullptr;
    switch (state) {
    case Cal::Stopped:
        lines = {
            "Auto Calibrate Stopped.",
            "Steering Hydraulics must be set to 0V Minimum, 0V Offset, 12V Maximum, WAS Reversed off, and "
            "Valves Reversed off before starting."};
        third = "Please drive forward at 4 km/h and press Start (Calibrate Steering) when ready.";
        break;
    case Cal::Initialising:
        lines = {"Auto Calibrate Initialising.", kPressStart};
        break;
    case Cal::FindingRange:
    case Cal::LeftToRight:
        lines = warning("WARNING - Auto Calibrate will now turn the wheels through a large left/right turn.");
        break;
    case Cal::RightToLeft:
        lines = warning("WARNING - Auto Calibrate will now turn the wheels through a large right/left turn.");
        break;
    case Cal::LeftMinimum:
    case Cal::LeftMaximum:
        lines = warning("WARNING - Auto Calibrate will now turn the wheels to the left repeatedly.");
        break;
    case Cal::RightMinimum:
    case Cal::RightMaximum:
        lines = warning("WARNING - Auto Calibrate will now turn the wheels to the right repeatedly.");
        break;
    case Cal::Centre:
        lines = {"WARNING - Auto Calibrate will now adjust centre wheel angle position.",
                 "Please drive forward at 4km/h and press Start (Calibrate Steering) when ready."};
        break;
    case Cal::Finalised:
        lines = {"Auto Calibrate Finalising.", nullptr};
        break;
    default:
        text = UString();
        return;
    }
    text = UShellServices::Translate(UString(lines.first));
    for (const char* line : {lines.second, third}) {
        if (line == nullptr) continue;
        text.AppendNarrow("\r\n");
        text.Append(UShellServices::Translate(UString(line)));
    }
}

// ---- commands ----

namespace {

// The steps of one run of the calibration on the node, for the time T that the step covers.
class AutoCalRun {
public:
    AutoCalRun(GuideNode_Vehicle& node, uint64_t elapsed)
        : node_(node), c_(node.AutoCal), elapsed_(elapsed), T_(double(elapsed) / 1e6) {}

    // Drives the valve at a rate towards the right (percent), the drive rate from now on; the direction
    // sign turns it into the controller's.
    void Drive(double rate) {
        c_.DriveRate = rate;
        node_.DriveAtRate(true, rate * c_.DirectionSign);
    }
    void Advance() {
        UShellServices::PlaySound(UString("SoundDisengage"));
        c_.Paused = true;
        node_.DriveAtRate(false, 0.0);
        c_.State = uint8_t(c_.State + 1);
    }
    double RawRange() const { return std::fabs(c_.RawMaximum - c_.RawMinimum); }

    // Changes the drive rate towards a raw rate r. The rate goes out at every step, changed or not: an
    // automatic engagement lapses without it.
    void HoldRawRate(double r) {
        const double a = c_.RawRate;
        if (r != 0.0) {
            const double step = T_ * 10.0 * std::max(0.1, std::fabs(a / r - 1.0));
            const bool fast = r > 0 ? a > 1.1 * r : a < 1.1 * r;
            const bool slow = r > 0 ? a < 0.9 * r : a > 0.9 * r;
            const double towards = r > 0 ? 1.0 : -1.0;
            if (fast) c_.DriveRate = std::clamp(c_.DriveRate - towards * step, -100.0, 100.0);
            if (slow) c_.DriveRate = std::clamp(c_.DriveRate + towards * step, -100.0, 100.0);
        }
        Drive(c_.DriveRate);
    }

    // The raw value where the estimated angle crossed the target in this step.
    double RawAt(double target) const {
        const double span = c_.Estimated - c_.PreviousEstimated;
        const double f = span != 0.0 ? (target - c_.PreviousEstimated) / span : 1.0;
        return c_.PreviousRaw + (c_.Raw - c_.PreviousRaw) * f;
    }

    void FindRange();
    void Sweep(bool rightToLeft);
    // True once the level under test is found.
    bool ValveTest(bool maximum, bool right);
    void Centre();
    void Finalise(const GuideNode_Vehicle::CalibrationNotice& notice);

private:
    GuideNode_Vehicle& node_;
    Cal& c_;
    uint64_t elapsed_;
    double T_;
};

void AutoCalRun::FindRange() {
    c_.RawMinimum = std::min(c_.RawMinimum, c_.Raw);
    c_.RawMaximum = std::max(c_.RawMaximum, c_.Raw);
    c_.PhaseTime += elapsed_;
    if (c_.PhaseTime > kRangePhaseMicroseconds) {
        if (!c_.Phase) {
            c_.Phase = true;
            c_.PhaseTime = 0;
            c_.StartRaw = c_.Raw;
        } else {
            // The last phase drove at +100 %: the wheels went right, unless the valve is reversed.
            const bool reversedValve = c_.Estimated < 0;
            if (reversedValve) c_.DirectionSign = -1;
            // The raw value must rise as the wheels turn right.
            const bool rawRose = c_.Raw > c_.StartRaw;
            if (rawRose == reversedValve) {
                c_.SensorSign = -c_.SensorSign;
                c_.Raw = -c_.Raw;
                c_.PreviousRaw = -c_.PreviousRaw;
                c_.StartRaw = -c_.StartRaw;
                c_.RawRate = -c_.RawRate;
                c_.RawMinimum = -std::exchange(c_.RawMaximum, -c_.RawMinimum);
            }
            c_.NeedsDriving = true;
            c_.Phase = false;
            c_.PhaseTime = 0;
            Advance();
            return;
        }
    }
    Drive(c_.Phase ? 100.0 : -100.0);
}

void AutoCalRun::Sweep(bool rightToLeft) {
    const double s = rightToLeft ? 1.0 : -1.0; // the side the sweep starts from
    if (!c_.Phase) {
        if (s * c_.Estimated > 21.0) {
            c_.Phase = true;
            c_.DriveRate = 0;
            Drive(0);
        } else {
            Drive(s * 100.0);
        }
        return;
    }
    HoldRawRate(-s * RawRange() / 14.0);
    bool crossed = false;
    AngleCalibration& cal = c_.Calibration;
    const AngleCalibration& first = c_.FirstSweep;
    const struct {
        double target;
        AngleCalibration::Point* point;
        double earlier;
    } marks[] = {{20.0, &cal.Right, first.Right.Value},
                 {0.0, &cal.Zero, first.Zero.Value},
                 {-20.0, &cal.Left, first.Left.Value}};
    for (const auto& mark : marks) {
        const bool crossing = rightToLeft ? c_.PreviousEstimated > mark.target && c_.Estimated <= mark.target
                                          : c_.PreviousEstimated < mark.target && c_.Estimated >= mark.target;
        if (!crossing) continue;
        crossed = true;
        // The way back takes the mean with the way there: the estimate lags either way.
        mark.point->Value = rightToLeft ? RawAt(mark.target) : (RawAt(mark.target) + mark.earlier) / 2.0;
    }
    if (crossed || s * c_.Estimated >= -20.0) return;
    if (rightToLeft) {
        c_.FirstSweep = c_.Calibration;
        c_.NeedsDriving = true;
    } else {
        c_.NeedsDriving = false;
        c_.Duty = 50;
        c_.PhaseTime = 0;
    }
    c_.Phase = false;
    Advance();
}

bool AutoCalRun::ValveTest(bool maximum, bool right) {
    const double target = maximum ? 20.0 : 4.0;
    const double time = maximum ? 2.0 : 5.0;
    const double s = right ? 1.0 : -1.0;
    if (!c_.Phase) {
        // The wheels first go to the other side of the centre.
        HoldRawRate(-s * RawRange() / 8.0);
        if (s * c_.Measured < 0) {
            c_.Phase = true;
            c_.PhaseTime = 0;
        }
        return false;
    }
    c_.DriveRate = s * c_.Duty;
    Drive(c_.DriveRate);
    c_.PhaseTime += elapsed_;
    const double t = double(c_.PhaseTime) / 1e6;
    if (t <= kTestLimitSeconds && s * c_.Measured <= target) return false;
    if (std::fabs(t - time) / time < 0.1) return true;
    const double f = std::clamp(t / time - 1.0, -3.0, 3.0);
    c_.Duty = std::clamp(c_.Duty + c_.Duty * f * 0.2, -100.0, 100.0);
    c_.PhaseTime = 0;
    c_.Phase = false;
    c_.DriveRate = 0;
    Drive(0);
    return false;
}

void AutoCalRun::Centre() {
    const double leftMinimum = c_.ValveLeftMin;
    const double rightMinimum = c_.ValveRightMin;
    if (c_.Estimated > 0) {
        if (c_.DriveRate > 0) c_.Duty = 0;
        c_.Duty += (c_.ValveLeftMax - leftMinimum) * T_ * 0.05;
        c_.DriveRate = -(leftMinimum + c_.Duty);
    } else if (c_.Estimated < 0) {
        if (c_.DriveRate < 0) c_.Duty = 0;
        c_.Duty += (c_.ValveRightMax - rightMinimum) * T_ * 0.05;
        c_.DriveRate = rightMinimum + c_.Duty;
    }
    Drive(c_.DriveRate);
    if (std::fabs(c_.Estimated) > 1.0) return;
    AngleCalibration& cal = c_.Calibration;
    Smooth(cal.Zero.Value, c_.Raw, T_ * 0.2);
    // Counts while the reading stays within a tenth of the sensor's range of the centre either way.
    if (std::fabs(c_.Raw - cal.Zero.Value) > 0.1 * std::fabs(cal.Right.Value - cal.Left.Value)) return;
    c_.PhaseTime += elapsed_;
    if (c_.PhaseTime < kCentreMicroseconds) return;
    c_.NeedsDriving = false;
    c_.PhaseTime = 0;
    Advance();
}

void AutoCalRun::Finalise(const GuideNode_Vehicle::CalibrationNotice& notice) {
    CAN::Ordanix::Module_Control* own = node_.OwnModule();
    // The new setup can only be sent to a controller that is off.
    if (own != nullptr && (own->IsPowered() || own->IsModeActive())) return;
    double rightMinimum = c_.ValveRightMin, rightMaximum = c_.ValveRightMax;
    double leftMinimum = c_.ValveLeftMin, leftMaximum = c_.ValveLeftMax;
    if (c_.DirectionSign < 0) {
        std::swap(leftMinimum, rightMinimum);
        std::swap(leftMaximum, rightMaximum);
        c_.ValveRightMin = float(rightMinimum);
        c_.ValveRightMax = float(rightMaximum);
        c_.ValveLeftMin = float(leftMinimum);
        c_.ValveLeftMax = float(leftMaximum);
    }
    VehicleSetup& setup = node_.Setup();
    setup.Sensor.Left = {c_.Calibration.Left.Value, -20};
    setup.Sensor.Zero = {c_.Calibration.Zero.Value, 0};
    setup.Sensor.Right = {c_.Calibration.Right.Value, 20};
    const bool reverse = c_.SensorSign < 0;
    const auto apply = [&](ControlModule::Control::Setup& control) {
        control.Output.Min = OutputLevel((rightMinimum + leftMinimum) / 2);
        control.Output.Offset = OutputOffset((rightMinimum - leftMinimum) / 2);
        control.Output.Max = OutputLevel((rightMaximum + leftMaximum) / 2);
        control.Working[1] = reverse ? 0x7FFF : 0x8001;
        control.Working[2] = reverse ? 0x8001 : 0x7FFF;
        control.InputReverse = reverse;
    };
    apply(setup.Control);
    if (own != nullptr) {
        // What the controller reported of the rest of its setup stays.
        ControlModule::Control::Setup controller = own->SetupCopy();
        apply(controller);
        own->ReplaceSetup(controller);
    }
    if (notice) notice(own != nullptr);
    c_.Completed.fetch_add(1);
    node_.AutoCalCommand(Cal::CommandStop);
}

} // namespace

bool GuideNode_Vehicle::AutoCalCommand(uint8_t command) {
    AutoCalibration& c = AutoCal;
    switch (command) {
    case AutoCalibration::CommandStop:
        c.State = AutoCalibration::Stopped;
        c.NeedsDriving = false;
        c.Paused = false;
        DriveAtRate(false, 0.0);
        return true;
    case AutoCalibration::CommandPause:
        c.Paused = true;
        DriveAtRate(false, 0.0);
        UShellServices::PlaySound(UString("SoundDisengage"));
        return true;
    case AutoCalibration::CommandStart:
        if (c.State == AutoCalibration::Stopped) {
            c.State = AutoCalibration::Initialising;
            DriveAtRate(true, 0.0);
        } else if (c.Paused) {
            // The last step only writes the results: the valve stays off for the controller's download.
            if (c.State != AutoCalibration::Finalised) DriveAtRate(true, c.DriveRate * c.DirectionSign);
        } else {
            // Running already: a second press must not move the start of a drive phase.
            return true;
        }
        c.Paused = false;
        c.StartRaw = c.Raw;
        return true;
    default:
        return true;
    }
}

void GuideNode_Vehicle::AutoCalDisengaged() {
    AutoCalibration& c = AutoCal;
    // Paused, nothing drives the valve; the last step only writes the results.
    if (c.State == AutoCalibration::Stopped || c.State >= AutoCalibration::Finalised || c.Paused) return;
    c.Reason = AutoCalibration::ManualDisengage;
    AutoCalCommand(AutoCalibration::CommandStop);
}

// ---- the step ----

void GuideNode_Vehicle::AutoCalStep(double dt) {
    AutoCalibration& c = AutoCal;
    const VehicleState& s = State();
    const double forward = s.Velocity.y;
    if (!c.SpeedStarted) {
        c.SpeedStarted = true;
        c.Speed = forward;
    }
    // Whole microseconds, so that the step's timers add up exactly.
    c.Accumulated += std::isfinite(dt) && dt > 0 ? uint64_t(std::llround(dt * 1e6)) : 0;
    if (c.Accumulated < kStepMicroseconds) return;
    const uint64_t elapsed = std::exchange(c.Accumulated, 0);
    const double T = double(elapsed) / 1e6;
    Smooth(c.Speed, forward, T / 0.5);
    const uint8_t state = c.State;
    if (state == AutoCalibration::Stopped) return;

    c.PreviousEstimated = c.Estimated;
    if (c.Speed <= 0.1)
        c.Estimated = 0;
    else
        Smooth(c.Estimated, Degrees(std::atan(Radians(s.Rate.z) * Setup().Length / c.Speed)), T / 0.4);
    c.PreviousRaw = c.Raw;
    c.Raw = s.Measured.Raw * c.SensorSign;
    Smooth(c.RawRate, (c.Raw - c.PreviousRaw) / T, T / 1.0);
    c.PreviousMeasured = c.Measured;
    c.Measured = InterpolateCalibrationAngle(c.Calibration, c.Raw);
    Smooth(c.MeasuredRate, (c.Measured - c.PreviousMeasured) / T, T / 0.25);

    AutoCalRun run(*this, elapsed);
    const bool driving = state >= AutoCalibration::FindingRange && state <= AutoCalibration::Centre;
    if (state == AutoCalibration::Initialising || c.Paused) {
        c.ManualTime = 0;
        c.Reason = AutoCalibration::NoReason;
    } else if (driving) {
        // The operator took the steering: after a second of it within one running stretch, stop.
        if (!IsEngaged(true)) {
            c.ManualTime += elapsed;
            if (c.ManualTime >= kManualLimitMicroseconds) {
                c.Reason = AutoCalibration::ManualDisengage;
                AutoCalCommand(AutoCalibration::CommandStop);
                return;
            }
        }
        // The estimate needs the vehicle driving forward; the valve tests need it standing.
        const double kmh = c.Speed * 3.6;
        uint8_t reason = AutoCalibration::NoReason;
        if (c.NeedsDriving && kmh < kSupervisedSpeedKmh) reason = AutoCalibration::TooSlow;
        if (!c.NeedsDriving && std::fabs(kmh) > kSupervisedSpeedKmh) reason = AutoCalibration::TooFast;
        if (reason != AutoCalibration::NoReason) {
            // The valve held; what was being measured starts over once the speed is right.
            c.Reason = reason;
            c.DriveRate = 0;
            c.Phase = false;
            c.PhaseTime = 0;
            run.Drive(0);
            return;
        }
        if (c.Reason == AutoCalibration::TooSlow || c.Reason == AutoCalibration::TooFast)
            c.Reason = AutoCalibration::NoReason;
    }
    if (c.Paused) return;

    switch (state) {
    case AutoCalibration::Initialising:
        c.Reason = AutoCalibration::NoReason;
        c.DirectionSign = 1;
        c.DriveRate = 0;
        DriveAtRate(true, 0.0);
        c.Phase = false;
        c.Duty = 0;
        c.PhaseTime = 0;
        c.ValveLeftMin = 0;
        c.ValveRightMin = 0;
        c.ValveLeftMax = 100;
        c.ValveRightMax = 100;
        c.SensorSign = 1;
        c.Raw = s.Measured.Raw;
        c.Calibration.Left = {0, -20};
        c.Calibration.Zero = {0, 0};
        c.Calibration.Right = {0, 20};
        c.RawRate = 0;
        // The range starts from the reading itself: a sensor need not read 0 anywhere in it.
        c.RawMinimum = c.RawMaximum = c.Raw;
        c.StartRaw = c.PreviousRaw = c.Raw;
        c.NeedsDriving = true;
        run.Advance();
        break;
    case AutoCalibration::FindingRange:
        run.FindRange();
        break;
    case AutoCalibration::RightToLeft:
        run.Sweep(true);
        break;
    case AutoCalibration::LeftToRight:
        run.Sweep(false);
        break;
    case AutoCalibration::LeftMinimum:
    case AutoCalibration::RightMinimum:
    case AutoCalibration::LeftMaximum:
    case AutoCalibration::RightMaximum: {
        const bool maximum = state >= AutoCalibration::LeftMaximum;
        const bool right = state == AutoCalibration::RightMinimum || state == AutoCalibration::RightMaximum;
        if (!run.ValveTest(maximum, right)) break;
        const float found = float(c.Duty);
        (maximum ? (right ? c.ValveRightMax : c.ValveLeftMax) : (right ? c.ValveRightMin : c.ValveLeftMin)) =
            found;
        c.Duty = state == AutoCalibration::LeftMaximum    ? double(c.ValveLeftMax)
                 : state == AutoCalibration::RightMaximum ? 0.0
                                                          : double(c.ValveLeftMin);
        c.NeedsDriving = state == AutoCalibration::RightMaximum;
        c.Phase = false;
        c.PhaseTime = 0;
        run.Advance();
        break;
    }
    case AutoCalibration::Centre:
        run.Centre();
        break;
    case AutoCalibration::Finalised:
        run.Finalise(calibrationNotice_);
        break;
    default:
        c.State = AutoCalibration::Stopped;
        DriveAtRate(false, 0.0);
        c.NeedsDriving = false;
        ControlNode::Beep(0);
        break;
    }
    c.LeftValue = c.Calibration.Left.Value;
    c.ZeroValue = c.Calibration.Zero.Value;
    c.RightValue = c.Calibration.Right.Value;
}
