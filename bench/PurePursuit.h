#pragma once

// The textbook pure-pursuit steering law, the yardstick the terminal's own law is measured against. The
// circle through the rear axle, tangent to the heading, that meets the path one look-ahead distance Ld
// away has the curvature 2 sin(alpha) / Ld, alpha the angle from the heading to that goal point; the
// bicycle model drives it at the wheel angle atan(wheelbase x curvature). The look-ahead grows with the
// speed.

#include "SteeringPath.h"
#include "UVector.h"

#include <algorithm>
#include <cmath>

class PurePursuit {
public:
    struct Setup {
        double Wheelbase = 3.0;     // m
        double LookAheadTime = 1.5; // s: Ld = max(MinLookAhead, LookAheadTime x speed)
        double MinLookAhead = 3.0;  // m
        double MaxWheelAngle = 35;  // degrees either way
    };

    explicit PurePursuit(const Setup& setup) : setup_(setup) {}

    double LookAhead(double speed) const {
        return std::max(setup_.MinLookAhead, setup_.LookAheadTime * std::fabs(speed));
    }

    // The goal point: the first point of the path beyond the foot (arc length s) that lies Ld from the
    // rear axle. A vehicle already Ld or more off the path aims Ld along it from the foot instead.
    UVector::Coord2 Goal(const SteeringPath& path, const UVector::Coord2& axle, double s, double ld) const {
        if (path.At(s).point.Distance(axle) >= ld) return path.At(s + ld).point;
        constexpr double kStep = 0.5;
        double inside = s;
        double outside = s + kStep;
        while (path.At(outside).point.Distance(axle) < ld) {
            inside = outside;
            outside += kStep;
        }
        for (int i = 0; i < 40; ++i) {
            const double mid = 0.5 * (inside + outside);
            (path.At(mid).point.Distance(axle) < ld ? inside : outside) = mid;
        }
        return path.At(outside).point;
    }

    // The wheel angle (degrees, positive right) for the rear axle at axle with the heading (degrees
    // clockwise from grid north) at the speed, its foot on the path at arc length s.
    double WheelAngle(const SteeringPath& path, const UVector::Coord2& axle, double heading, double speed,
                      double s) const {
        const double ld = LookAhead(speed);
        const UVector::Coord2 goal = Goal(path, axle, s, ld);
        const double bearing = std::atan2(goal.x - axle.x, goal.y - axle.y);
        const double alpha = std::remainder(bearing - SteeringPath::Radians(heading), 2 * std::numbers::pi);
        const double curvature = 2 * std::sin(alpha) / ld;
        const double wheel = SteeringPath::Degrees(std::atan(setup_.Wheelbase * curvature));
        return std::clamp(wheel, -setup_.MaxWheelAngle, setup_.MaxWheelAngle);
    }

private:
    Setup setup_;
};
