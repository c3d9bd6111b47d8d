/*
 * Geometry on a line kept as a start point and an unnormalised direction, going from line
 * parameters to points and from points back to parameters and signed distances. Parameters are
 * fractions of the line's length, so distances in metres are divided by Length() first; Normal()
 * is as long as the direction and is scaled the same way.
 */
#include "UVector.h"

using UVector::Coord2;

void ULine2S::SetLength(double length) {
    const double current = Length();
    // Too short to carry a direction: scaling it would only amplify noise.
    if (current < 0.0001) return;
    // The start stays and the end point moves: direction (3, 4) set to length 10 is scaled by 2 to
    // (6, 8). A negative length reverses the line.
    direction.Scale(length / current);
}

Coord2 ULine2S::PointAt(double t, bool clamp) const {
    if (clamp) t = ClampRange(t, 1.0, 0.0);
    return start.Sum(direction.Scaled(t));
}

Coord2 ULine2S::PointAtDistance(double distance, bool clamp) const {
    const double length = Length();
    if (length < 1e-11) return start;
    double f = distance / length;
    if (clamp) f = ClampRange(f, 1.0, 0.0);
    return start.Sum(direction.Scaled(f));
}

Coord2 ULine2S::PointAtOffset(double along, double right, bool clamp) const {
    const double length = Length();
    if (length < 1e-11) return start;
    double u = along / length;
    const double v = right / length;
    if (clamp) u = ClampRange(u, 1.0, 0.0);
    // Clamping limits only the along part. With direction (0, 10), along 5 and right 2, u is 0.5,
    // v is 0.2 and the normal is (10, 0), giving start + (2, 5).
    return start.Sum(direction.Scaled(u)).Sum(Normal().Scaled(v));
}

ULine2S ULine2S::Offset(const Coord2& offset) const {
    const double length = Length();
    if (length < 1e-6) return *this;
    ULine2S moved = *this;
    moved.start.Add(direction.Scaled(offset.x / length));
    moved.start.Add(Normal().Scaled(offset.y / length));
    return moved;
}

double ULine2S::Project(const Coord2& p, bool clamp) const {
    const double d = direction.x * direction.x + direction.y * direction.y;
    // d is the squared length, so this cut-off is reached at a length of 0.001.
    if (std::fabs(d) < 1e-6) return 0.0;
    const Coord2 v = p.Difference(start);
    double t = (v.x * direction.x + v.y * direction.y) / d;
    if (clamp) {
        if (t <= 0.0)
            t = 0.0;
        else if (t >= 1.0)
            t = 1.0;
    }
    return t;
}

double ULine2S::DistanceTo(const Coord2& p, bool clamp, double* t) const {
    const double l2 = direction.x * direction.x + direction.y * direction.y;
    const double dx = p.x - start.x;
    const double dy = p.y - start.y;
    // Cross product, equal to the signed distance times the line's length: direction (0, 10) and a
    // point 2 to the right give 20, divided by 10 at the end.
    const double c = dx * direction.y - dy * direction.x;
    if (clamp || t) {
        const double k = dx * direction.x + dy * direction.y;
        // k / l2 would be the parameter, so comparing k with 0 and l2 finds the ends without
        // dividing, even for a zero direction.
        if (clamp && k <= 0.0) {
            if (t) *t = 0.0;
            const double d = start.Distance(p);
            return c < 0.0 ? -d : d;
        }
        if (clamp && k >= l2) {
            if (t) *t = 1.0;
            const double d = start.Sum(direction).Distance(p);
            return c < 0.0 ? -d : d;
        }
        if (t) *t = l2 > 1e-10 ? k / l2 : k;
    }
    return l2 > 1e-10 ? c / std::sqrt(l2) : c;
}

bool ULine2S::Intersect(const ULine2S& other, double* t, double* u, URadian* headingDifference) const {
    const Coord2& s1 = start;
    const Coord2& d1 = direction;
    const Coord2& s2 = other.start;
    const Coord2& d2 = other.direction;
    const double a = d1.y * d2.x - d1.x * d2.y;
    const double b = d1.x * d2.y - d1.y * d2.x;
    // b is -a, so both tests pass or fail together.
    if (std::fabs(a) >= 1e-9 && std::fabs(b) >= 1e-9) {
        if (t) *t = ((s2.y - s1.y) * d2.x + (s1.x - s2.x) * d2.y) / a;
        if (u) *u = ((s2.x - s1.x) * d1.y + (s1.y - s2.y) * d1.x) / b;
        if (headingDifference) *headingDifference = AngleDifference(other.Heading(), Heading());
        return true;
    }
    // Separate parallel lines fail this test and leave the outputs untouched.
    if (std::fabs((s2.y - s1.y) * d1.x - (s2.x - s1.x) * d1.y) < 1e-9) {
        if (t) *t = 0.0;
        if (u) *u = 0.0;
        if (headingDifference) *headingDifference = URadian(0.0);
    }
    return false;
}
