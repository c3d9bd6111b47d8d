// The implement node's levelling step: height and tilt of the blade against the targets that the GUI's
// level-target step hands over with the implement state.

#include "GuideNode_Implement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Below this speed (m/s) the height deadband widens, the fix jitters more than the blade moves.
constexpr double kSlowSpeed = 0.2;
constexpr double kSlowDeadbandWidening = 0.01;
// Height comparisons at their limits: sums of metres are not exact in binary.
constexpr double kHeightTolerance = 1e-9;

// value moved towards 0 by band (|value| is above band).
double TowardsZero(double value, double band) {
    return value > 0 ? value - band : value + band;
}

double WrapDegrees180(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

} // namespace

bool GuideNode_Implement::UpdateLevelling(double dt, double integralTime, double decayTime) {
    const ImplementSetup& setup = Setup();
    const ImplementSetup::LevellingSetup& level = setup.Levelling;
    ImplementState& s = State();
    ImplementState::LevelState& out = s.Level;
    const ImplementState::LevelTargets& target = out.Targets;
    const double speed = s.Velocity.y;

    out.MeasuredHeight = s.z;
    out.Outputs = uint8_t((IsOutputOn() ? 1 : 0) | (IsOutput1On() ? 2 : 0));
    if (std::isfinite(dt) && std::isfinite(speed)) out.Distance += dt * speed;

    // Losing the engage conditions lets go of the blade.
    if (IsEngaged(false) && !IsEngaged(true) && !CanEngage()) {
        SetEngaged(false);
        ControlNode::Beep(3);
    }
    bool engaged = IsEngaged(false);

    // No new height since the last update (a receiver fallen silent): the valves hold until a fix comes,
    // or the lost receiver disengages; the integral takes no old error either.
    if (engaged && levelHeightStale_) {
        SetRate(0, false);
        SetRate(0, true);
        out.HeightDemand = 0;
        out.TiltDemand = 0;
        return true;
    }

    double heightCommand = 0;
    double tiltCommand = 0;
    bool sendHeight = false;
    bool sendTilt = false;

    if (target.HeightValid) {
        double e = out.MeasuredHeight - target.TargetHeight;
        out.HeightError = e;

        // A blade lifted out of the ground: the error rises from its lowest value by the limit.
        const double limit = level.Override.Z;
        if (!engaged || level.NoHeight || !(limit >= 0.0001)) {
            out.GuardArmed = false;
        } else if (!out.GuardArmed) {
            out.GuardArmed = true;
            out.GuardLowest = e;
        } else if (out.GuardLowest > e) {
            out.GuardLowest = e;
        } else if (e - out.GuardLowest >= limit - kHeightTolerance) {
            SetEngaged(false);
            ControlNode::Beep(2);
            out.GuardArmed = false;
            engaged = IsEngaged(false);
        }

        if (setup.Integral.Enable && engaged) {
            if (integralTime > 0) levelIntegral_ -= dt * e / integralTime;
        } else if (decayTime > 0) {
            levelIntegral_ -= dt * levelIntegral_ / decayTime;
        }
        if (!std::isfinite(levelIntegral_)) levelIntegral_ = 0;
        if (setup.Integral.Enable) e -= levelIntegral_;

        double band = level.Deadband;
        if (std::fabs(speed) <= kSlowSpeed) band += kSlowDeadbandWidening;
        if (level.NoHeight || !(std::fabs(e) > band + kHeightTolerance)) {
            sendHeight = engaged;
            out.HeightDemand = 0;
        } else {
            const double rate =
                std::clamp(TowardsZero(e, level.Deadband) * setup.Gain.XTrack * 1000, -100.0, 100.0);
            sendHeight = engaged;
            heightCommand = engaged ? -rate : 0;
            out.HeightDemand = engaged ? -rate : 0;
        }
    } else {
        out.HeightError = 0;
        sendHeight = engaged;
        out.HeightDemand = 0;
    }

    // The measured tilt is in degrees, the design's target tilt in radians: both are compared in radians.
    const double measuredTilt = s.Attitude.y / kDegreesPerRadian;
    if (level.TiltMode == 1 && !target.HeightValid) {
        out.TiltError = 0;
        sendTilt = engaged;
        out.TiltDemand = 0;
    } else {
        double t = 0; // radians
        if (level.TiltMode == 1)
            t = target.TiltValid ? target.TargetTilt - measuredTilt : 0;
        else if (level.TiltMode == 2)
            t = WrapDegrees180(level.TiltTarget - s.Attitude.y) / kDegreesPerRadian;
        const double degrees = std::isfinite(t) ? t * kDegreesPerRadian : 0;
        out.TiltError = degrees;
        if (level.TiltMode == 0 || !(std::fabs(degrees) > level.DeadbandTilt)) {
            sendTilt = engaged;
            out.TiltDemand = 0;
        } else {
            const double rate = std::clamp(
                TowardsZero(degrees, level.DeadbandTilt) * setup.Gain.XHeading * 20, -100.0, 100.0);
            sendTilt = engaged;
            tiltCommand = engaged ? rate : 0;
            out.TiltDemand = engaged ? -rate : 0;
        }
    }

    if (!engaged) {
        // Disengaged, by the operator or by a fault: no valve stays driven.
        SetRate(0, false);
        SetRate(0, true);
        out.HeightDemand = 0;
        out.TiltDemand = 0;
        return true;
    }
    if (!sendHeight && !sendTilt) return true;
    if (level.Differential) {
        SetRate(std::clamp(heightCommand + tiltCommand, -100.0, 100.0), false);
        SetRate(std::clamp(heightCommand - tiltCommand, -100.0, 100.0), true);
    } else {
        if (sendHeight) SetRate(heightCommand, false);
        if (sendTilt) SetRate(tiltCommand, true);
    }
    return true;
}
