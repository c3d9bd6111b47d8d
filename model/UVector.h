#pragma once

#include "UAngle.h"

#include <cmath>

namespace UVector {

// A plane point or vector: metres in the grid (x easting, y northing), or degrees for a geodetic position
// (x longitude, y latitude).
struct Coord2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Coord2() = default;
    constexpr Coord2(double x_, double y_) : x(x_), y(y_) {}

    constexpr void SetXY(double x_, double y_) {
        x = x_;
        y = y_;
    }
    constexpr void Assign(const Coord2& other) { *this = other; }
    constexpr void Set(const Coord2& other) { *this = other; }

    double Length() const { return std::sqrt(x * x + y * y); }
    URadian Angle() const { return VectorAngle(y, x); }
    URadian AngleTo(const Coord2& other) const { return VectorAngle(other.y - y, other.x - x); }
    double Distance(const Coord2& other) const {
        const double dx = other.x - x;
        const double dy = other.y - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Overflow or a NaN coordinate would have trapped; the fallback is no distance.
        return std::isfinite(d) ? d : 0.0;
    }

    // Counter-clockwise for a positive angle.
    Coord2 Rotate(URadian a) const {
        const double c = a.Cos();
        const double s = a.Sin();
        return Coord2(x * c - y * s, y * c + x * s);
    }

    constexpr Coord2 Sum(const Coord2& other) const { return Coord2(x + other.x, y + other.y); }
    constexpr Coord2 Difference(const Coord2& other) const { return Coord2(x - other.x, y - other.y); }
    constexpr Coord2 Scaled(double factor) const { return Coord2(x * factor, y * factor); }
    constexpr Coord2 Negate() const { return Coord2(-x, -y); }

    constexpr void Add(const Coord2& other) {
        x += other.x;
        y += other.y;
    }
    constexpr void Subtract(const Coord2& other) {
        x -= other.x;
        y -= other.y;
    }
    constexpr void Scale(double factor) {
        x *= factor;
        y *= factor;
    }
    constexpr void Divide(double d) {
        x /= d;
        y /= d;
    }
};

struct Coord3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Coord3() = default;
    constexpr Coord3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    constexpr Coord3(const Coord2& p) : x(p.x), y(p.y), z(0.0) {}

    constexpr void Assign(const Coord3& other) { *this = other; }

    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    double Distance(const Coord3& other) const {
        const double dx = other.x - x;
        const double dy = other.y - y;
        const double dz = other.z - z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    constexpr Coord3 operator+(const Coord3& other) const {
        return Coord3(x + other.x, y + other.y, z + other.z);
    }
    constexpr Coord3 operator-(const Coord3& other) const {
        return Coord3(x - other.x, y - other.y, z - other.z);
    }
    constexpr Coord3& operator+=(const Coord3& other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }

    // About the vertical axis, counter-clockwise seen from above.
    Coord3 RotateZ(URadian a) const {
        const double c = a.Cos();
        const double s = a.Sin();
        return Coord3(x * c - y * s, y * c + x * s, z);
    }
    Coord3 RotateX(URadian a) const {
        const double c = a.Cos();
        const double s = a.Sin();
        return Coord3(x, y * c - z * s, z * c + y * s);
    }
    Coord3 RotateY(URadian a) const {
        const double c = a.Cos();
        const double s = a.Sin();
        return Coord3(x * c + z * s, y, z * c - x * s);
    }
};

} // namespace UVector

// A segment held as its two end points.
struct ULine2P {
    UVector::Coord2 first;
    UVector::Coord2 second;

    constexpr ULine2P() = default;
    constexpr ULine2P(const UVector::Coord2& a, const UVector::Coord2& b) : first(a), second(b) {}

    double Length() const { return first.Distance(second); }
};

// A line held as start point plus direction: t = 0 is the start, t = 1 the end point start + direction.
// The tolerances are absolute (metres and their products).
struct ULine2S {
    UVector::Coord2 start;
    UVector::Coord2 direction;

    constexpr ULine2S() = default;
    constexpr ULine2S(const UVector::Coord2& a, const UVector::Coord2& b)
        : start(a), direction(b.Difference(a)) {}

    constexpr void Set(const UVector::Coord2& a, const UVector::Coord2& b) {
        start = a;
        direction = b.Difference(a);
    }
    constexpr void SetFromSegment(const ULine2P& segment) { Set(segment.first, segment.second); }

    // Moves the start and keeps the end point.
    constexpr void SetStart(const UVector::Coord2& p) {
        direction.Add(start.Difference(p));
        start = p;
    }

    double Length() const {
        if (direction.x == 0.0 && direction.y == 0.0) return 0.0;
        const double d = direction.Length();
        return std::isfinite(d) ? d : 0.0;
    }
    URadian Heading() const { return VectorAngle(direction.y, direction.x); }
    // The direction turned a quarter turn clockwise (to the right), not normalised.
    constexpr UVector::Coord2 Normal() const { return UVector::Coord2(direction.y, -direction.x); }

    void SetLength(double length);

    UVector::Coord2 PointAt(double t, bool clamp) const;
    UVector::Coord2 PointAtDistance(double distance, bool clamp) const;
    UVector::Coord2 PointAtOffset(double along, double right, bool clamp) const;

    // Same direction, start moved offset.x along and offset.y to the right.
    ULine2S Offset(const UVector::Coord2& offset) const;

    // Parameter of the foot of the perpendicular from p.
    double Project(const UVector::Coord2& p, bool clamp) const;

    // Signed perpendicular distance, positive to the right. With clamp the distance is to the nearer end
    // point beyond either end. t, when given, receives the parameter of the foot.
    double DistanceTo(const UVector::Coord2& p, bool clamp, double* t = nullptr) const;

    // True when the lines cross. t is the parameter on this line, u on the other, headingDifference the
    // other's heading minus this one's; none is limited to the segments. Parallel lines give false;
    // collinear ones also set every given output to 0.
    bool Intersect(const ULine2S& other, double* t = nullptr, double* u = nullptr,
                   URadian* headingDifference = nullptr) const;
};
