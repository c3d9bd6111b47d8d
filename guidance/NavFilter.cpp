/*
 * Estimates pitch, roll and yaw from single-axis samples and learns the gyros' biases. AddSample
 * maps the unit's axis through the mounting to X, Y or Z; an acceleration then sets a reference
 * angle, a rate runs RateStep and an increment runs IncrementStep. Update decides what those steps
 * may do: until the averaging has lasted its full time the axes stay inactive, and afterwards it
 * passes on the learning permission and turns tilt between pitch and roll. Yaw rate samples also
 * refresh the offsets that later pitch and roll steps take off.
 */
#include "NavFilter.h"

#include "GuideDisplay.h"
#include "UAngle.h"
#include "UClock.h"
#include "VehicleSetup.h"

#include <algorithm>
#include <cmath>

namespace {

// The unit's axis (1..3) and direction that feed pitch, roll and yaw in the mounting in use.
constexpr int kMounting[3] = {1, 2, 3};

// The first reference-rate step of the run sets the bias outright; one flag for every filter and axis.
bool firstReferenceRateStep = true;

// Codes count axes from 1 and carry the direction in their sign: -3 is axis 2 with sign -1. A code
// of 0 would give -1, so AddSample tests for it first.
int MountingAxis(int code) {
    return code < 0 ? -code - 1 : code - 1;
}

double MountingSign(int code) {
    return code < 0 ? -1.0 : 1.0;
}

double AsinDegrees(double x) {
    return URadian(std::asin(std::clamp(x, -1.0, 1.0))).Degrees();
}

// One step of a first-order smoothing with a 5 s time constant; taken fully when the step is that long.
double Smooth(double value, double target, double dt) {
    constexpr double kTimeConstant = 5.0;
    if (dt >= kTimeConstant) return target;
    return value + (target - value) * dt / kTimeConstant;
}

} // namespace

NavFilter::NavFilter() {
    X.Smoothing = true;
    Y.Smoothing = true;
}

void NavFilter::Bind(const NodeSetup* vehicleSetup, const FrameState* vehicleFrame) {
    vehicleSetup_ = vehicleSetup;
    vehicleFrame_ = vehicleFrame;
}

// Each axis is rebuilt from its defaults, which makes it inactive and also ends ReferenceRateMode;
// only the saved settings are put back. The full averaging time must pass again before rates come
// out.
void NavFilter::Reset() {
    for (Axis* axis : {&X, &Y, &Z}) {
        const double zero = axis->Zero;
        const double scale = axis->Scale;
        const bool smoothing = axis->Smoothing;
        *axis = Axis();
        axis->Zero = zero;
        axis->Scale = scale;
        axis->Smoothing = smoothing;
        axis->SamplePeriod = samplePeriod_;
    }
    StatusWord = 0;
    flagA_ = false;
    noTiltCorrection_ = false;
    calibrated_ = false;
    timeLeft_ = kCalibrationSeconds;
    haveYawAngle_ = false;
    rememberedYaw_ = 0;
}

double NavFilter::RateBias(uint8_t axis) {
    switch (axis) {
    case 0:
        return X.Bias;
    case 1:
        return Y.Bias;
    case 2:
        return Z.Bias;
    default:
        return 0.0;
    }
}

void NavFilter::SetSamplePeriod(double seconds) {
    if (std::isfinite(seconds) && seconds > 0) samplePeriod_ = float(seconds);
}

void NavFilter::SetZeroes(double pitch, double roll) {
    X.Zero = pitch;
    Y.Zero = roll;
}

void NavFilter::SetYawScale(double scale) {
    Z.Scale = scale;
}

void NavFilter::SetYawReference(double degrees, bool valid) {
    Z.Reference = degrees;
    Z.ReferenceValid = valid;
}

void NavFilter::SetReferenceRateMode(bool on, double rate) {
    for (Axis* axis : {&X, &Y, &Z}) {
        axis->ReferenceRateMode = on;
        if (on) axis->ReferenceRate = rate;
    }
}

void NavFilter::AddSample(uint8_t unitAxis, uint16_t kind, double value) {
    if (unitAxis > 2 || !std::isfinite(value)) return;
    lastSampleTime_ = TickMicroseconds();
    // Both flags hold until the next sample of whichever axis. They are masked off below because
    // the switch compares the bare kind: 0x8001 sets flagA_ and leaves 1, a rate.
    flagA_ = (kind & kFlagA) != 0;
    noTiltCorrection_ = (kind & kNoTiltCorrection) != 0;
    kind &= uint16_t(~(kFlagA | kNoTiltCorrection));

    // Which of the mounting's codes names this axis of the unit: 0 pitch rate and roll tilt, 1 roll rate
    // and pitch tilt, 2 yaw.
    int slot = -1;
    for (int i = 0; i < 3; ++i)
        if (kMounting[i] != 0 && MountingAxis(kMounting[i]) == unitAxis) slot = i;
    if (slot < 0) return;
    const double sign = MountingSign(kMounting[slot]);
    Axis& axis = slot == 0 ? X : (slot == 1 ? Y : Z);

    switch (kind) {
    case kAcceleration:
        if (slot == 0) {
            // Tilt about one axis shows as acceleration along the other, so slot 0 feeds roll and
            // slot 1 pitch. In a turn the centripetal part must come off first: 10 degrees a
            // second at 5 m/s is 0.175 * 5 / 9.8 = 0.089 g, which would read as about 5 degrees of
            // roll.
            double t = -value * sign;
            if (Y.LearningAllowed && Z.LearningAllowed && vehicleFrame_ != nullptr)
                t -= URadian(UDegree(Z.Rate)).Value() * vehicleFrame_->Velocity.y / 9.8;
            Y.Reference = AsinDegrees(std::clamp(t, -0.9, 0.9));
            Y.ReferenceValid = true;
        } else if (slot == 1) {
            // An acceleration beyond 1 g gives a right angle, not a number that is none.
            X.Reference = AsinDegrees(value * sign);
            X.ReferenceValid = true;
        }
        break;
    case kRate:
        axis.RawRate = value * sign;
        axis.NewRate = true;
        RateStep(axis, slot < 2);
        if (slot == 2) YawCoupling();
        break;
    case kIncrement:
        axis.Increment += value * sign;
        if (slot == 2) {
            const uint32_t now = lastSampleTime_;
            if (axis.HaveIncrement)
                GuideDisplay().CourseHeading = double(uint32_t(now - axis.PreviousIncrement)) / 1e6;
            axis.PreviousIncrement = now;
            axis.HaveIncrement = true;
        }
        IncrementStep(axis);
        break;
    default:
        break;
    }
}

void NavFilter::RateStep(Axis& axis, bool smoothed) {
    const uint32_t now = lastSampleTime_;
    double T = axis.SamplePeriod;
    if (!flagA_ && axis.HavePrevious) T = double(uint32_t(now - axis.PreviousSample)) / 1e6;
    T = std::max(T, 0.0001);
    // Stamped before the inactive return, so the first step after the averaging spans one sample
    // interval and not the whole averaging.
    axis.PreviousSample = now;
    axis.HavePrevious = true;
    // While the filter averages, the rates only feed the averaging.
    if (!axis.Active) {
        axis.Rate = 0;
        return;
    }

    double delta = axis.RawRate - axis.Bias;
    if (axis.ReferenceRateMode) {
        if (firstReferenceRateStep) {
            firstReferenceRateStep = false;
            axis.Bias = delta;
        }
        const double scale = axis.Scale <= 0.0001 ? 1.0 : axis.Scale;
        // Pulls the bias until the scaled rate matches the reference rate. The error is limited to
        // 1 degree a second and the time constant is 10 s, so an error of 0.5 over 0.04 s moves
        // the bias by 0.002.
        axis.Bias += std::clamp(delta - axis.ReferenceRate / scale, -1.0, 1.0) * std::min(T, 10.0) / 10.0;
    }
    if (flagA_) axis.RateTotal += float(delta * std::min(T, 1.0));
    axis.Rate = WrapDegrees(delta * axis.Scale - axis.RateOffset);

    // Only one of two paths integrates the angle: this one for samples with flagA_, IncrementStep
    // for those without.
    if (flagA_ && axis.LearningAllowed) {
        if (!axis.ReferenceValid) {
            axis.Angle = WrapDegrees(axis.Angle + axis.Rate * std::min(T, 1.0));
        } else {
            // At T = 0.04 k is 0.02, so a step takes 2 % of the gap to the reference and 98 % of
            // the rate's turn. The gap is wrapped: from 179 to -179 is 2 degrees, not 358.
            const double k = 0.5 * T;
            axis.Angle = WrapDegrees(axis.Angle + k * WrapDegrees(axis.Reference - axis.Angle) +
                                     (1 - k) * axis.Rate * T);
        }
    }

    if (!axis.ReferenceTracking || !axis.ReferenceValid) return;
    const double difference = WrapDegrees(axis.Reference - axis.Angle);
    if (!smoothed) {
        axis.Smoothed = difference;
    } else if (!axis.SmoothedStarted) {
        axis.Smoothed = difference;
        axis.SmoothedStarted = true;
    } else {
        axis.Smoothed = Smooth(axis.Smoothed, difference, T);
    }
    if (axis.ReferenceRateMode) {
        axis.DriftCounter = 0;
        return;
    }
    // Time with one sign cancels time with the other, so only a lasting difference reaches the
    // limit. A positive one means the angle lags the reference, and a lower bias then raises the
    // rate; at 0.04 s a sample that takes about 50 samples.
    if (axis.Smoothed > 0)
        axis.DriftCounter += T;
    else if (axis.Smoothed < 0)
        axis.DriftCounter -= T;
    if (axis.DriftCounter > kDriftSeconds) {
        axis.Bias -= kDriftBiasStep;
        axis.Smoothed -= kDriftDifferenceStep;
        axis.DriftCounter = 0;
    } else if (axis.DriftCounter < -kDriftSeconds) {
        axis.Bias += kDriftBiasStep;
        axis.Smoothed += kDriftDifferenceStep;
        axis.DriftCounter = 0;
    }
}

void NavFilter::IncrementStep(Axis& axis) {
    if (axis.Active && axis.LearningAllowed && !flagA_) {
        axis.Angle = WrapDegrees(axis.Angle + axis.Increment * axis.Scale);
        axis.RateTotal += float(axis.Increment);
        axis.Angle = WrapDegrees(axis.Angle - axis.RateOffset * axis.SamplePeriod);
    }
    // Cleared even when it was not applied, so motion during averaging or a learning stop is not
    // added in one lump later.
    axis.Increment = 0;
}

// The yaw motion couples into the pitch and roll gyros of a unit that is not mounted quite level.
void NavFilter::YawCoupling() {
    const double yz = vehicleSetup_ != nullptr ? vehicleSetup_->Nav.Coupling.YZ : 0.0;
    const double xz = vehicleSetup_ != nullptr ? vehicleSetup_->Nav.Coupling.XZ : 0.0;
    if (TestMode || (Z.LearningAllowed && !LearnHold)) {
        // Only the turn since the previous call counts: 90 degrees with a coupling of 0.01 takes
        // 0.9 degrees off the roll angle.
        const double turned = haveYawAngle_ ? WrapDegrees(Z.Angle - rememberedYaw_) : 0.0;
        Y.RateOffset = Z.Rate * yz;
        Y.Angle = WrapDegrees(Y.Angle - turned * yz);
        if (!noTiltCorrection_) {
            X.RateOffset = Z.Rate * xz;
            X.Angle = WrapDegrees(X.Angle - turned * xz);
        } else {
            X.RateOffset = 0;
        }
        rememberedYaw_ = Z.Angle;
        haveYawAngle_ = true;
        return;
    }
    X.RateOffset = 0;
    Y.RateOffset = 0;
    // Forgotten, so that coupling resumed later does not apply the whole turn made meanwhile.
    haveYawAngle_ = false;
}

void NavFilter::Average(Axis& axis, double dt) {
    if (axis.NewRate) {
        axis.Bias = axis.BiasStarted ? Smooth(axis.Bias, axis.RawRate, dt) : axis.RawRate;
        axis.BiasStarted = true;
    }
    if (axis.ReferenceValid) {
        axis.Angle = axis.AngleStarted ? Smooth(axis.Angle, axis.Reference, dt) : axis.Reference;
        axis.AngleStarted = true;
    }
    axis.Rate = 0;
    axis.Increment = 0;
    axis.RateTotal = 0;
}

void NavFilter::RestartAveraging() {
    for (Axis* axis : {&X, &Y, &Z}) {
        axis->BiasStarted = false;
        axis->AngleStarted = false;
    }
}

void NavFilter::Update(double dt, bool learnAllowed, bool zeroLearning) {
    MountingRow = kMountingRow;
    MountingColumn = kMountingColumn;
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    if (calibrated_) {
        for (Axis* axis : {&X, &Y, &Z}) {
            axis->SamplePeriod = samplePeriod_;
            axis->LearningAllowed = learnAllowed;
        }
        if (!noTiltCorrection_ && !(LearnHold && !TestMode)) {
            // Turning on a slope moves tilt from one axis to the other: 5 degrees of pitch and no
            // roll become, after a quarter turn, no pitch and -5 of roll. The zeroes come off
            // first and go back on, since the mounting error turns with the vehicle and the slope
            // does not.
            const double q = URadian(UDegree(Z.Rate)).Value() * dt;
            const double p = X.Angle - X.Zero;
            const double r = Y.Angle - Y.Zero;
            X.Angle = p * std::cos(q) + r * std::sin(q) + X.Zero;
            Y.Angle = r * std::cos(q) - p * std::sin(q) + Y.Zero;
        }
        return;
    }

    if (zeroLearning && timeLeft_ > 0) {
        for (Axis* axis : {&X, &Y, &Z})
            Average(*axis, dt);
        timeLeft_ -= float(dt);
        if (timeLeft_ <= 0) {
            timeLeft_ = 0;
            calibrated_ = true;
            for (Axis* axis : {&X, &Y, &Z}) {
                axis->Active = true;
                axis->SamplePeriod = samplePeriod_;
            }
        }
        return;
    }
    // Calibration needs the standstill without a break.
    timeLeft_ = kCalibrationSeconds;
    RestartAveraging();
}

double DelayLine::Front() {
    const uint32_t now = TickMicroseconds();
    const double delay = std::max(0.0, double(Delay)) * 1e6;
    // Capped because converting a double beyond the range of uint32_t is undefined. With entries
    // 0.9, 0.6 and 0.2 s old and a delay of 0.5 s, the first goes because the second is also past
    // the delay, and the one of 0.6 s is returned.
    const uint32_t period = delay >= 4294967295.0 ? 4294967295u : uint32_t(delay);
    // Wrap-safe: the age as an unsigned difference.
    while (values_.Count() >= 2 && uint32_t(now - values_.Get(1).Time) > period)
        values_.RemoveAt(0);
    return values_.Count() > 0 ? values_.Get(0).Value : 0.0;
}
