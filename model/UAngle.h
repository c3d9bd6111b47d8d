#pragma once

#include <cmath>
#include <cstdint>

// The system's pi is this decimal, not the double-precision constant. Every conversion, wrap and fixed
// angle uses these three values so that stored angles and headings stay comparable with older data.
inline constexpr double UPi = 3.1415926535;
inline constexpr double UHalfPi = 1.57079632675;
inline constexpr double UTwoPi = 6.283185307;

// Wraps into (-pi, pi]: the lower bound maps to the upper one.
inline double WrapRadians(double x) {
    double whole;
    double r = std::modf(x / UTwoPi, &whole) * 2.0 * UPi;
    if (r > UPi)
        r -= UTwoPi;
    else if (r <= -UPi)
        r += UTwoPi;
    return r;
}

inline void WrapRadiansInPlace(double& x) {
    x = WrapRadians(x);
}

// Wraps into (-180, 180].
inline double WrapDegrees(double x) {
    double whole;
    double r = std::modf(x / 360.0, &whole) * 2.0 * 180.0;
    if (r > 180.0)
        r -= 360.0;
    else if (r <= -180.0)
        r += 360.0;
    return r;
}

inline void WrapDegreesInPlace(double& x) {
    x = WrapDegrees(x);
}

class UDegree;

// An angle in radians. Stored as given; only the operations that say so wrap it.
class URadian {
public:
    constexpr URadian() = default;
    constexpr URadian(double value) : value_(value) {}
    explicit URadian(const UDegree& degrees);

    constexpr double Value() const { return value_; }
    constexpr void Set(double value) { value_ = value; }

    double Sin() const { return std::sin(value_); }
    double Cos() const { return std::cos(value_); }
    double Tan() const { return std::tan(value_); }

    constexpr URadian Negate() const { return URadian(-value_); }
    static double Wrap(double radians) { return WrapRadians(radians); }

    constexpr void SetDegrees(double degrees) { value_ = degrees * UPi / 180.0; }
    constexpr double Degrees() const { return value_ * 180.0 / UPi; }
    UDegree ToDegree() const;

    friend URadian operator+(URadian a, URadian b) { return URadian(WrapRadians(a.value_ + b.value_)); }
    friend URadian operator-(URadian a, URadian b) { return URadian(WrapRadians(a.value_ - b.value_)); }

private:
    double value_ = 0.0;
};

// An angle in degrees. Stored as given; its arithmetic and comparisons wrap into (-180, 180].
class UDegree {
public:
    constexpr UDegree() = default;
    constexpr UDegree(double value) : value_(value) {}

    constexpr double Value() const { return value_; }
    constexpr void Set(double value) { value_ = value; }

    static double Wrap(double degrees) { return WrapDegrees(degrees); }
    void Normalize() { value_ = WrapDegrees(value_); }

    constexpr double Radians() const { return value_ * UPi / 180.0; }
    URadian ToRadian() const {
        URadian r;
        r.SetDegrees(value_);
        return r;
    }
    constexpr void SetRadians(double radians) { value_ = radians * 180.0 / UPi; }

    constexpr UDegree Negate() const { return UDegree(-value_); }

    UDegree& operator+=(const UDegree& other) {
        value_ = WrapDegrees(value_ + other.value_);
        return *this;
    }
    UDegree& operator-=(const UDegree& other) {
        value_ = WrapDegrees(value_ - other.value_);
        return *this;
    }
    friend UDegree operator-(const UDegree& a, const UDegree& b) {
        return UDegree(WrapDegrees(a.value_ - b.value_));
    }
    friend UDegree operator*(const UDegree& a, double factor) {
        return UDegree(WrapDegrees(a.value_ * factor));
    }

    // Compared through the wrapped difference, so 170 is below -170.
    friend bool operator<(const UDegree& a, const UDegree& b) {
        return WrapDegrees(a.value_ - b.value_) < 0.0;
    }
    friend bool operator>(const UDegree& a, const UDegree& b) {
        return WrapDegrees(a.value_ - b.value_) > 0.0;
    }

private:
    double value_ = 0.0;
};

inline URadian::URadian(const UDegree& degrees) : value_(degrees.Value() * UPi / 180.0) {}

inline UDegree URadian::ToDegree() const {
    return UDegree(value_ * 180.0 / UPi);
}

inline URadian AngleDifference(URadian a, URadian b) {
    return URadian(WrapRadians(a.Value() - b.Value()));
}

// Direction of (dx, dy), counter-clockwise from +x. Inside the dead zone around dx = 0 the result snaps to
// a quarter turn, so near-vertical vectors do not flicker between +pi/2 and -pi/2 through noise.
inline URadian VectorAngle(double dy, double dx) {
    if (dx == 0.0 && dy == 0.0) return URadian(0.0);
    const double quarter = dy > 0.0 ? UHalfPi : (dy < 0.0 ? -UHalfPi : 0.0);
    if (dx > -0.0001 && dx < 0.0001) return URadian(quarter);
    const double q = dy / dx;
    // An overflowing or invalid quotient is what a trapped fault would have been: take the quarter turn.
    if (!std::isfinite(q)) return URadian(quarter);
    const double a = std::atan(q);
    if (dx > 0.0) return URadian(a);
    return URadian(dy >= 0.0 ? a + UPi : a - UPi);
}

template <typename T> constexpr T ClampSymmetric(T value, T limit) {
    if (value > limit) return limit;
    if (value < -limit) return -limit;
    return value;
}

// The upper bound is tested first, so it wins when the bounds are crossed.
template <typename T> constexpr T ClampRange(T value, T upper, T lower) {
    if (value > upper) return upper;
    if (value < lower) return lower;
    return value;
}

template <typename T> constexpr T MinValue(T a, T b) {
    return b < a ? b : a;
}

constexpr int16_t Sign(double x) {
    return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0);
}
