// The vehicle node's last stage: the look-ahead steering law with its integral term and limits, and the
// command to the bound steering controller (a wheel-angle target with a sensor, a valve rate without).
#include "GuideDisplay.h"
#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "Module_Control.h"

#include <algorithm>
#include <cmath>

namespace {

double SinD(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

template <typename T> T Clamp(T value, T limit) {
    return ClampSymmetric(value, limit);
}

constexpr uint8_t kRateSteerType = 3; // drives by rate although a sensor is fitted
// Paths bending less than this (1/m: a radius of 10 km, a wheel angle of a hundredth of a degree) run
// straight for the law.
constexpr double kStraightCurvature = 1e-4;
// The bend the wheels steer, and the path's direction, are the path's over this many metres to either side
// of the guided point's foot.
constexpr double kCurveSpan = 2.0;

} // namespace

bool GuideNode_Vehicle::CurveFeedForward(const UVector::Coord2& reference, double lookAhead, double gain,
                                         double speed, double& degrees) {
    bool ok = true;
    const auto at = [&](double distance) {
        bool found = false;
        const UVector::Coord2 p = TrackerB.PointAhead(reference, distance, found);
        ok = ok && found;
        return p;
    };
    // Clockwise positive, as headings and wheel angles are: the turn from direction a to direction b.
    const auto turn = [](const UVector::Coord2& a, const UVector::Coord2& b) {
        return -std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    };
    // The bend of the circle through three points of the path, 1/m.
    const auto bend = [&](const UVector::Coord2& a, const UVector::Coord2& b, const UVector::Coord2& c) {
        const double chord = c.Distance(a);
        return chord > 0.0 ? 2.0 * std::sin(turn(b.Difference(a), c.Difference(b))) / chord : 0.0;
    };
    const double way = lookAhead < 0.0 ? -1.0 : 1.0; // along the path the way it is followed
    const UVector::Coord2 behind = at(-way * kCurveSpan);
    const UVector::Coord2 foot = at(0.0);
    const UVector::Coord2 beyond = at(way * kCurveSpan);
    const UVector::Coord2 ahead = at(lookAhead);
    const double here = bend(behind, foot, beyond);
    const double over = bend(foot, at(lookAhead / 2), ahead);
    if (!ok || (!(std::fabs(here) >= kStraightCurvature) && !(std::fabs(over) >= kStraightCurvature)))
        return false;
    const VehicleSetup& setup = Setup();
    const double wheel = URadian(std::atan(setup.Length * here)).Degrees();
    // What the law's terms already steer on the path itself: the look-ahead heading term the angle from the
    // path's direction at the foot to the point ahead, the heading-rate damping the bend's yaw rate.
    const double heading = URadian(turn(beyond.Difference(behind), ahead.Difference(foot))).Degrees() * gain;
    const double yaw = speed * URadian(here).Degrees();
    degrees = wheel - heading + Clamp(yaw * setup.Gain.XHRate * 0.1, 45.0);
    return true;
}

double GuideNode_Vehicle::SteeringDemand(const UVector::Coord2& point, double ex, double eh, double dt,
                                         double weight) {
    (void)point;
    (void)dt;
    const VehicleSetup& setup = Setup();
    const VehicleState& s = State();
    double kx = weight * setup.Gain.XTrack;
    const double kxr = weight * setup.Reverse.XTrack;
    const double kr = setup.Gain.XHRate;
    const double v = std::max(std::fabs(s.Velocity.y), 1.0);
    const double psi = s.Attitude.z;
    const bool rate = setup.WithoutWheelAngle();
    const double A = std::max(URadian(UDegree(30.0)).Value() * 0.5, 0.1);
    double L = rate ? v / A : std::max(7.0, 4.0 * std::sqrt(v));
    const bool reversing = s.Reverse;

    // The reference point: the guidance point, behind the vehicle when reversing, shifted by the
    // implement's offset.
    UVector::Coord2 P(GuidanceFrame.x, GuidanceFrame.y);
    if (reversing) P = UVector::Coord2(2 * s.x - P.x, 2 * s.y - P.y);
    P.Add(GridFromBody(implementNode_->Setup().Offset, 0, psi));
    if (reversing) L = -L;
    if (TrackerB.Reversed()) L = -L;
    bool found = false;
    const UVector::Coord2 Q = TrackerB.PointAhead(P, L, found);
    if (!found) return 0.0;

    double f = 0.0;
    if (!reversing) {
        f = v <= 1.5 ? 1.0 : std::max(0.0, (3.0 - v) / 1.5);
        ex -= SinD(eh) * setup.GPSOffset.y * f;
    }
    double bearing = 90.0 - P.AngleTo(Q).Degrees();
    if (reversing) bearing += 180.0;
    double e = WrapDegrees(bearing - psi);
    double gain = v <= 3.3333 ? 1.0 : std::clamp((8.3333 - v) / 5.0, 0.0, 1.0);
    gain = std::clamp(kx * gain, 0.5, 2.0);
    e = Clamp(e * gain, 90.0);
    if (reversing) {
        if (!rate || setup.ReverseSwap) e = -e;
        kx = kxr;
    }
    const double g = 0.2 / (ex * ex + 0.2);
    const double ki = kx * g * f;
    const double yaw = s.Rate.z;
    if (rate) {
        // Towards the line, as with a sensor: a vehicle right of it is turned left.
        e -= Clamp(12.0 * ex * ki, 5.0);
        const double r = Clamp(yaw * kr * 2.0, 20.0);
        return Clamp((e - r) * 100.0 * UPi / (180.0 * A), 100.0);
    }
    e = Clamp(e - Clamp(24.0 * ex * ki, 5.0), 90.0);
    const double lateral = std::max(std::fabs(SinD(e) * v), 0.01);
    const double limit =
        std::clamp(std::fabs(URadian(UDegree(e)).Value() * 15.0 * setup.Length) / lateral, 10.0, 35.0);
    GuideDisplay().AngleLimit = limit;
    const double r = Clamp(yaw * kr * 0.1, 45.0);
    double result = e - r;
    // Forwards on a bend, the terms above alone settle beside the path (inside it where the look-ahead is
    // short, outside where the speed gain is low).
    if (double curve = 0.0; !reversing && CurveFeedForward(P, L, gain, v, curve)) result += curve;
    return std::clamp(result, -limit, limit);
}

void GuideNode_Vehicle::SteerOutput(double dt) {
    VehicleState& s = State();
    const VehicleSetup& setup = Setup();
    const PathTrackState& a = Guide.TrackerA;
    const PathTrackState& b = Guide.TrackerB;
    const double d = implementNode_->Setup().Offset;

    s.XTrack = b.XTrack + d;
    const double ex = a.XTrack + d;
    const double eh = (b.HeadingError.Value() + 0.5 * a.HeadingError.Value()) / 1.5;
    s.HeadingError = UDegree(eh);
    s.HeadingDifference = b.HeadingDifference;
    s.DistanceDone = b.DistanceDone;
    s.DistanceToGo = b.DistanceToGo;
    s.Offset = b.Offset;
    const double weight = a.HeadingError.Value() == b.HeadingError.Value() ? 1.0 : 0.5;
    GuideDisplay().HeadingError = eh;
    GuideDisplay().CourseHeading = Guide.CourseHeading;

    double demand =
        Clamp(SteeringDemand(UVector::Coord2(VehicleFrame.x, VehicleFrame.y), ex, eh, dt, weight), 50.0);
    s.Demanded.Angle = demand;

    CAN::Ordanix::Module_Control* own = OwnModule();
    const bool integral = setup.Integral.Enable && !(own != nullptr && own->State());
    if (!integral) {
        Guide.Integral = 0;
    } else {
        if (!s.Standstill && IsEngaged(false) && std::fabs(eh) < 3.0 && std::fabs(ex) < 1.5 &&
            std::fabs(s.Rate.z) < 3.0) {
            const double speed = std::fabs(s.Velocity.y);
            const double full = 10.0 / 3.6;
            const double fv = speed < full ? speed * 0.7 / full + 0.3 : 1.0;
            Guide.Integral += Clamp(-12.0 * ex, 90.0) / 10.0 * dt * fv;
        }
        demand += Guide.Integral;
    }
    const bool rate = setup.WithoutWheelAngle();
    demand = Clamp(demand, rate ? 100.0 : 90.0);
    Guide.Demand = demand;

    if (IsEngaged(true) || AutoCalibrating()) return;
    const bool engaged = IsEngaged(false);
    const double zero = setup.Sensor.Zero.Value;
    if (engaged && !CanEngage()) {
        SetEngaged(false);
        if (!rate) {
            Guide.Demand = 0;
            SetTarget(InterpolateCalibration(setup.Sensor, 0.0));
        } else {
            SetRate(0.0, false);
        }
        ControlNode::Beep(ControlNode::kFailureBeep);
        return;
    }
    if (!engaged) return;
    const bool driveByRate = rate || setup.SteerType == kRateSteerType;
    if (s.StandstillTimedOut) {
        // A stopped vehicle stays engaged without new commands; a valve driven by rate is told to stop,
        // or it would go on turning the wheels. A wheel-angle target holds where it is.
        if (driveByRate)
            SetRate(
                rate ? ControlModule::Control::ApplyTemperatureOffset(setup.ValveTemp, 0.0, Temperature()) +
                           zero
                     : zero,
                false);
        return;
    }
    if (rate) {
        SetRate(ControlModule::Control::ApplyTemperatureOffset(setup.ValveTemp, demand, Temperature()) + zero,
                false);
    } else if (setup.SteerType == kRateSteerType) {
        SetRate(2.0 * demand + zero, false);
    } else if (own != nullptr && own->HasOwnConversion()) {
        SetTarget(own->ConvertAngle(demand, true));
    } else {
        SetTarget(InterpolateCalibration(setup.Sensor, demand));
    }
}
