// The implement node's steering: its guidance point on the layout path, the steering law with its
// integral term, and the command to the implement's valve (a target with a wheel-angle sensor, a rate
// without), including the centring of the steering that the engage inputs start.
#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "HitchPose.h"
#include "UClock.h"

#include <algorithm>
#include <cmath>

namespace {

double SinD(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

// Below these the integral term moves, degrees and metres.
constexpr double kIntegralHeading = 3.0;
constexpr double kIntegralCrossTrack = 2.5;
// Beyond this heading error a far-off implement is steered back the short way round.
constexpr double kTurnedAround = 160.0;
constexpr double kTurnedAroundCrossTrack = 2.0;

} // namespace

double GuideNode_Implement::SteeringDemand(double ex, double eh, double dt) {
    const ImplementSetup& setup = Setup();
    const double v = std::fabs(State().Velocity.y);
    const double kh = v * setup.Gain.XHeading / (v + 2.0);
    double kx = setup.Gain.XTrack;
    // Above 5 km/h the cross-track gain falls with the speed.
    if (v > 5 / 3.6) kx *= (5 / 3.6) / v;

    const bool engaged = IsEngaged(false);
    const bool enabled = setup.Integral.Enable;
    double& integral = Guide.Integral;
    const bool active =
        enabled && engaged && std::fabs(eh) < kIntegralHeading && std::fabs(ex) < kIntegralCrossTrack;
    if (!enabled || !engaged || std::fabs(eh) >= kIntegralHeading) integral -= integral / 10 * dt;

    const bool reversing = vehicleNode != nullptr && vehicleNode->State().Reverse;
    double tx = 0;
    double th = 0;
    double ti = 0;
    if (!reversing) {
        tx = ClampSymmetric(-ex * kx * 12, 90.0);
        th = ClampSymmetric(eh * kh, 90.0);
        if (active) integral += tx / 10 * dt;
        if (enabled) ti = integral;
    } else {
        tx = ClampSymmetric(ex * setup.Reverse.XTrack * 12, 90.0);
        th = ClampSymmetric(-eh * kh, 90.0);
        if (active) integral += tx / 10 * dt;
        if (enabled) ti = -integral;
    }
    const double tr = ClampSymmetric(State().Rate.z * setup.Gain.XHRate * 0.1, 45.0);
    return ClampSymmetric(tx + th + tr + ti, 60.0);
}

void GuideNode_Implement::CentreOutput() {
    if (Setup().ImplementSteer.UseWAS)
        SetTarget(InterpolateCalibration(Setup().Sensor, 0.0));
    else
        SetRate(0.0, false);
}

void GuideNode_Implement::Steer(double dt) {
    const ImplementSetup& setup = Setup();
    ImplementState& s = State();
    const bool implementReceiver =
        vehicleNode != nullptr && !vehicleNode->ReceiverStatus() && ReceiverStatus();
    const double psi = s.Attitude.z;

    // The guidance point: the implement's receiver moved onto the implement's centre line, then ahead.
    FrameState point = s;
    if (receiver != nullptr) {
        point.x = receiver->grid.position.x + receiver->offset.x;
        point.y = receiver->grid.position.y + receiver->offset.y;
    }
    const double lateral = NavUsable() && !implementReceiver ? -SinD(s.Attitude.y) * setup.GPSOffset.z : 0.0;
    const UVector::Coord2 across = GridFromBody(lateral - setup.GPSOffset.x, 0, psi);
    const UVector::Coord2 ahead = GridFromBody(0, setup.LookAhead * s.Velocity.y, psi);
    point.x += across.x + ahead.x;
    point.y += across.y + ahead.y;

    Tracker.Active = implementReceiver;
    Tracker.CaptureWidth = setup.Width;
    if (!IsEngaged(false) && implementReceiver)
        Tracker.SelectNearestPath(UVector::Coord2(point.x, point.y), psi, false);
    else if (vehicleNode != nullptr)
        Guide.Tracker = vehicleNode->Guide.TrackerA;
    const bool located = Tracker.Locate(point, true) && Tracker.Evaluate(point);
    if (!located && IsEngaged(false)) SetEngaged(false);

    const PathTrackState& track = Guide.Tracker;
    double ex = track.XTrack;
    double eh = track.HeadingError.Value();
    if (setup.ImplementSteer.Offset != 0)
        ex += Tracker.Reversed() ? setup.ImplementSteer.Offset : -setup.ImplementSteer.Offset;
    s.XTrack = ex;
    s.HeadingError = UDegree(eh);
    s.HeadingDifference = track.HeadingDifference;
    s.DistanceDone = track.DistanceDone;
    s.DistanceToGo = track.DistanceToGo;
    s.Offset = track.Offset;
    // Far off the path and facing away, the implement turns back towards the side it is on.
    if (std::fabs(eh) > kTurnedAround) {
        if (ex > kTurnedAroundCrossTrack && eh > 0)
            eh -= 360;
        else if (ex < -kTurnedAroundCrossTrack && eh < 0)
            eh += 360;
    }
    const double demand = SteeringDemand(ex, eh, dt);
    s.Demanded.Angle = demand;

    if (!IsEngaged(false)) {
        CentreOutput();
        return;
    }
    if (IsEngaged(true)) return; // driven at a rate
    if (!CanEngage()) {
        SetEngaged(false);
        CentreOutput();
        ControlNode::Beep(ControlNode::kFailureBeep);
        return;
    }
    if (s.AutoCentre != 0) {
        // The operator switched off: the steering goes back to the centre first, then lets go once the
        // angle has reached it or passed it, or the time is up.
        const uint32_t now = TickMicroseconds();
        if (!centring_) {
            centring_ = true;
            centreStart_ = now;
        }
        s.Demanded.Angle = 0;
        if (s.SteerAngle * s.AutoCentre <= 0 || IsTimeUp(centreStart_, kAutoCentreMicroseconds, now)) {
            s.AutoCentre = 0;
            centring_ = false;
            SetEngaged(false);
        }
        CentreOutput();
        return;
    }
    if (setup.ImplementSteer.UseWAS)
        SetTarget(InterpolateCalibration(setup.Sensor, demand));
    else
        SetRate(demand, false);
}
