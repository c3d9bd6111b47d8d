/*
 * Works out an implement's position, heading and speed from the vehicle's pose, one time step at a
 * time. Step finds the hitch in grid coordinates, then places the implement from it by the
 * linkage's mode. Rigid linkages take the vehicle's heading directly, while pivoting ones turn
 * gradually, so Heading and Intermediate must persist from one step to the next. AlongTrack gives
 * the distance from the reference point with all parts in line, positive forward.
 */
#include "HitchPose.h"

#include "UAngle.h"

#include <algorithm>
#include <cmath>

namespace {

double SinD(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

double CosD(double degrees) {
    return std::cos(URadian(UDegree(degrees)).Value());
}

// A heading that follows another over a drawbar: it turns towards the leading heading by what the travel
// turns it, or becomes it when that is more than the difference.
double Follow(double heading, double leading, double travel, double length) {
    const double difference = WrapDegrees(leading - heading);
    // Travel and length share a unit: 0.1 travelled at 30 degrees over a length of 5 turns 0.05 /
    // 5 = 0.01 rad, about 0.57 degrees. The minimum length keeps a zero drawbar from dividing by
    // zero.
    const double turn =
        std::fabs(travel * SinD(difference)) / std::max(length, HitchPose::kMinimumTurningLength);
    const double turnDegrees = URadian(turn).Degrees();
    if (turnDegrees > std::fabs(difference)) return leading;
    return WrapDegrees(heading + (difference > 0 ? turnDegrees : -turnDegrees));
}

} // namespace

// Headings run clockwise from grid y: at 90 degrees, one unit forward is (1, 0) and one unit
// lateral is (0, -1).
UVector::Coord2 GridFromBody(double lateral, double forward, double heading) {
    const double s = SinD(heading);
    const double c = CosD(heading);
    return UVector::Coord2(lateral * c + forward * s, -lateral * s + forward * c);
}

double HitchPose::AlongTrack(const Geometry& g) {
    switch (g.Mode) {
    case FrontMounted:
        return g.HitchPosition + 2 * g.HitchLength + g.VehicleLength + g.L1;
    case TwoPivots:
        return g.HitchPosition - g.L1 - g.L2;
    default:
        return g.HitchPosition - g.L1;
    }
}

void HitchPose::Step(const Geometry& g, const Vehicle& v, double dt, bool tilt) {
    const UVector::Coord2 hitch =
        UVector::Coord2(v.Reference.x, v.Reference.y).Sum(GridFromBody(g.Offset, g.HitchPosition, v.Heading));
    const double psi = v.Heading;
    const double pitch = SinD(v.Pitch);
    const double travel = v.Speed * dt;
    double z = v.Reference.z;
    UVector::Coord2 point;
    switch (g.Mode) {
    case FrontMounted: {
        const double reach = 2 * g.HitchLength + g.VehicleLength + g.L1;
        Heading = psi;
        point = hitch.Sum(GridFromBody(0, reach, psi));
        Speed = v.Speed;
        if (tilt) z += pitch * reach;
        break;
    }
    case Trailed: {
        // Taken before Follow changes Heading, so speed and height use the angle at the start of
        // the step, while the point uses the new heading.
        const double difference = WrapDegrees(psi - Heading);
        Heading = Follow(Heading, psi, travel, g.L1);
        point = hitch.Difference(GridFromBody(0, g.L1, Heading));
        Speed = CosD(difference) * v.Speed;
        if (tilt) z -= pitch * g.L1 * CosD(difference);
        break;
    }
    case TwoPivots: {
        // The front link must turn first, as the rear one follows its new heading. The rear link's
        // travel is scaled by the cosine of the front angle: at 60 degrees it gets half.
        Intermediate = Follow(Intermediate, psi, travel, g.L2);
        const double scale = CosD(WrapDegrees(Intermediate - psi));
        Heading = Follow(Heading, Intermediate, travel * scale, g.L1);
        point =
            hitch.Difference(GridFromBody(0, g.L2, Intermediate)).Difference(GridFromBody(0, g.L1, Heading));
        const double implementAngle = WrapDegrees(Heading - psi);
        Speed = CosD(implementAngle) * v.Speed;
        if (tilt) z -= pitch * (g.L1 * CosD(implementAngle) + g.L2 * CosD(WrapDegrees(Intermediate - psi)));
        break;
    }
    default:
        Heading = psi;
        point = hitch.Difference(GridFromBody(0, g.L1, psi));
        Speed = v.Speed;
        if (tilt) z -= pitch * g.L1;
        break;
    }
    Point = UVector::Coord3(point.x, point.y, z);
}
