/*
 * Pins down the angle helpers and the plane and space vector and line types against values worked
 * out by hand. The table tests push each input through the returning, in-place and static forms
 * and require identical results, so the forms cannot drift apart. Comparison is exact where the
 * result must match to the last bit and uses a tolerance where wrapping or rotation rounds. Lines
 * build on coordinates and coordinates on angles, so a failure in an early test usually explains
 * later ones. Overflow, NaN and lines too short to have a direction are expected to give fixed
 * fallback values.
 */
#include "UAngle.h"
#include "UVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using UVector::Coord2;
using UVector::Coord3;

namespace {

// Shared by the radian and the degree table, so the unit depends on the test that uses it.
struct WrapCase {
    double in;
    double out;
};

// The constants are the ten-decimal pi and its exact half and double. It is about 9e-11 below
// std::numbers::pi, so mixing the two breaks the exact comparisons further down.
TEST(Angle, SystemPiValues) {
    EXPECT_EQ(UPi, 3.1415926535);
    EXPECT_EQ(UHalfPi, 1.57079632675);
    EXPECT_EQ(UTwoPi, 6.283185307);
}

// The wrapped range is above -UPi up to and including UPi. For example 4.0 loses one turn and
// becomes about -2.283, while -3 UPi gains two turns and lands on UPi, not -UPi.
TEST(Angle, WrapRadiansTable) {
    const WrapCase cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {-1.0, -1.0},
        {UPi, UPi},
        {-UPi, UPi},
        {UTwoPi, 0.0},
        {-UTwoPi, 0.0},
        {UPi + 1.0, UPi + 1.0 - UTwoPi},
        {-UPi - 1.0, -UPi - 1.0 + UTwoPi},
        {3.0 * UPi, UPi},
        {-3.0 * UPi, UPi},
        {4.0, 4.0 - UTwoPi},
        {UTwoPi + 0.5, 0.5},
    };
    for (const WrapCase& c : cases) {
        EXPECT_NEAR(WrapRadians(c.in), c.out, 1e-12) << "in " << c.in;
        double v = c.in;
        WrapRadiansInPlace(v);
        // The in-place and static forms are compared exactly with the returned value, not with the
        // table, so they must share its rounding too.
        EXPECT_EQ(v, WrapRadians(c.in));
        EXPECT_EQ(URadian::Wrap(c.in), WrapRadians(c.in));
    }
    // Half-open: the upper bound is kept, the lower bound maps to it.
    EXPECT_EQ(WrapRadians(3.1415926535), 3.1415926535);
    EXPECT_EQ(WrapRadians(-3.1415926535), 3.1415926535);
    // The full-precision pi is past the system's pi.
    EXPECT_NEAR(WrapRadians(std::numbers::pi), std::numbers::pi - UTwoPi, 1e-12);
    // The result is about -3.14159265341, so this bound shows that a whole turn was taken off
    // rather than the input being returned or cut to UPi.
    EXPECT_LT(WrapRadians(std::numbers::pi), -3.14159265339);
}

// The range is above -180 up to and including 180. The last row takes many turns at once: 1e6 is
// 2777 turns plus 280 degrees, and 280 wraps to -80.
TEST(Angle, WrapDegreesTable) {
    const WrapCase cases[] = {
        {0.0, 0.0},     {90.0, 90.0},     {-90.0, -90.0}, {180.0, 180.0},  {-180.0, 180.0},
        {540.0, 180.0}, {-540.0, 180.0},  {360.0, 0.0},   {190.0, -170.0}, {-190.0, 170.0},
        {720.5, 0.5},   {-179.5, -179.5}, {179.5, 179.5}, {1e6, -80.0},
    };
    for (const WrapCase& c : cases) {
        EXPECT_NEAR(WrapDegrees(c.in), c.out, 1e-9) << "in " << c.in;
        double v = c.in;
        WrapDegreesInPlace(v);
        EXPECT_EQ(v, WrapDegrees(c.in));
        EXPECT_EQ(UDegree::Wrap(c.in), WrapDegrees(c.in));
    }
    // The range ends are repeated without a tolerance, because 1e-9 in the table would also accept
    // a value just beside 180.
    EXPECT_EQ(WrapDegrees(180.0), 180.0);
    EXPECT_EQ(WrapDegrees(-180.0), 180.0);
    EXPECT_EQ(WrapDegrees(540.0), 180.0);
}

// The arguments are dy, then dx. When dx is close to zero the sign of dy alone picks a quarter
// turn or zero: 0.00005 is inside that zone, 0.0001 is not. Elsewhere the result is atan(dy / dx),
// with UPi added or subtracted when dx is negative. The expected values use the short pi, so
// std::atan2 would not match them exactly.
TEST(Angle, VectorAngleTable) {
    struct Case {
        double dy, dx, out;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},
        {1.0, 0.00005, 1.57079632675},
        {-1.0, 0.00005, -1.57079632675},
        {1.0, -0.00005, 1.57079632675},
        {0.0, 0.00005, 0.0},
        {1.0, 0.0, 1.57079632675},
        {-1.0, 0.0, -1.57079632675},
        {0.0, 1.0, 0.0},
        {0.0, -1.0, 3.1415926535},
        {1.0, 1.0, std::atan(1.0)},
        {-1.0, -1.0, std::atan(1.0) - 3.1415926535},
        {1.0, -1.0, std::atan(-1.0) + 3.1415926535},
        {-1.0, 1.0, -std::atan(1.0)},
        // Just outside the dead zone the arc tangent applies.
        {1.0, 0.0001, std::atan(1.0 / 0.0001)},
        {1.0, -0.0001, std::atan(1.0 / -0.0001) + 3.1415926535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectorAngle(c.dy, c.dx).Value(), c.out) << c.dy << ", " << c.dx;
}

// 1.7e308 / 0.001 overflows to infinity, whose arc tangent would be the full-precision quarter
// turn. The exact comparison therefore proves that the system's own constant is returned, with the
// sign of dy. NaN gives zero.
TEST(Angle, VectorAngleFaultFallsBackToQuarterTurn) {
    // An overflowing quotient is handled like a trapped fault.
    EXPECT_EQ(VectorAngle(1.7e308, 0.001).Value(), 1.57079632675);
    EXPECT_EQ(VectorAngle(-1.7e308, 0.001).Value(), -1.57079632675);
    EXPECT_EQ(VectorAngle(NAN, 1.0).Value(), 0.0);
}

TEST(Angle, Clamps) {
    EXPECT_EQ(ClampSymmetric(5.0, 2.0), 2.0);
    EXPECT_EQ(ClampSymmetric(-5.0, 2.0), -2.0);
    EXPECT_EQ(ClampSymmetric(1.5, 2.0), 1.5);
    // The upper limit comes before the lower one. With the limits crossed, as in 1.0 and 2.0 here,
    // a value above the upper limit still takes the upper and one below the lower takes the lower.
    EXPECT_EQ(ClampRange(5.0, 1.0, 2.0), 1.0);
    EXPECT_EQ(ClampRange(-5.0, 1.0, 0.0), 0.0);
    EXPECT_EQ(ClampRange(0.5, 1.0, 0.0), 0.5);
    EXPECT_EQ(ClampRange(0.0, 1.0, 2.0), 2.0);
    EXPECT_EQ(MinValue(3.0, 2.0), 2.0);
    EXPECT_EQ(MinValue(2.0, 3.0), 2.0);
    EXPECT_EQ(Sign(4.0), 1);
    EXPECT_EQ(Sign(-0.1), -1);
    EXPECT_EQ(Sign(0.0), 0);
    EXPECT_EQ(Sign(-0.0), 0);
}

// Constructing, setting and negating keep the number as given, while adding and subtracting wrap
// it. So Negate can return -UPi, but 0 - UPi comes out as UPi.
TEST(Angle, RadianArithmetic) {
    EXPECT_EQ(URadian().Value(), 0.0);
    EXPECT_EQ(URadian(4.0).Value(), 4.0);
    URadian r(4.0);
    URadian copy = r;
    EXPECT_EQ(copy.Value(), 4.0);
    EXPECT_EQ(URadian(3.1415926535).Negate().Value(), -3.1415926535);
    EXPECT_EQ((URadian(0.0) - URadian(3.1415926535)).Value(), 3.1415926535);
    EXPECT_NEAR((URadian(3.0) + URadian(1.0)).Value(), 4.0 - UTwoPi, 1e-12);
    EXPECT_NEAR((URadian(-3.0) - URadian(1.0)).Value(), -4.0 + UTwoPi, 1e-12);
    // Exactly 180 is possible only with the short pi in the conversion. The full-precision pi
    // would give about 5e-9 less.
    EXPECT_EQ(URadian(3.1415926535).Degrees(), 180.0);
    EXPECT_EQ(URadian(3.1415926535).ToDegree().Value(), 180.0);
    URadian d;
    d.SetDegrees(90.0);
    EXPECT_EQ(d.Value(), 90.0 * 3.1415926535 / 180.0);
    EXPECT_EQ(URadian(UDegree(180.0)).Value(), 3.1415926535);
    r.Set(0.5);
    EXPECT_EQ(r.Value(), 0.5);
    EXPECT_EQ(r.Sin(), std::sin(0.5));
    EXPECT_EQ(r.Cos(), std::cos(0.5));
    EXPECT_EQ(r.Tan(), std::tan(0.5));
    // The difference is first minus second, wrapped: 3 - (-3) is 6, which becomes about -0.283.
    // The second case fixes the sign without any wrapping.
    EXPECT_NEAR(AngleDifference(URadian(3.0), URadian(-3.0)).Value(), 6.0 - UTwoPi, 1e-12);
    EXPECT_NEAR(AngleDifference(URadian(0.25), URadian(0.5)).Value(), -0.25, 1e-15);
}

TEST(Angle, DegreeArithmetic) {
    EXPECT_EQ(UDegree().Value(), 0.0);
    UDegree a(170.0);
    a += UDegree(20.0);
    EXPECT_NEAR(a.Value(), -170.0, 1e-9);
    // 10 - (-175) is 185, which wraps to -175.
    EXPECT_NEAR((UDegree(10.0) - UDegree(-175.0)).Value(), -175.0, 1e-9);
    UDegree b(-180.0);
    b.Normalize();
    EXPECT_EQ(b.Value(), 180.0);
    UDegree c(540.0);
    EXPECT_EQ(c.Value(), 540.0); // stored unwrapped
    c.Normalize();
    EXPECT_EQ(c.Value(), 180.0);
    UDegree d(10.0);
    d -= UDegree(30.0);
    EXPECT_NEAR(d.Value(), -20.0, 1e-12);
    d -= UDegree(170.0);
    EXPECT_NEAR(d.Value(), 170.0, 1e-9);
    // Scaling wraps, so 200 becomes -160, whereas Negate on the next line leaves -200 outside the
    // range.
    EXPECT_NEAR((UDegree(100.0) * 2.0).Value(), -160.0, 1e-9);
    EXPECT_EQ(UDegree(200.0).Negate().Value(), -200.0);
    // The order follows the shorter way round, not the numbers: from 170 to -170 is 20 degrees
    // forward through 180, so 170 counts as the smaller one.
    EXPECT_TRUE(UDegree(170.0) < UDegree(-170.0));
    EXPECT_FALSE(UDegree(170.0) > UDegree(-170.0));
    EXPECT_TRUE(UDegree(-170.0) > UDegree(170.0));
    EXPECT_TRUE(UDegree(10.0) > UDegree(5.0));
    EXPECT_FALSE(UDegree(10.0) < UDegree(10.0));
    EXPECT_FALSE(UDegree(10.0) > UDegree(10.0));
    EXPECT_EQ(UDegree(180.0).Radians(), 3.1415926535);
    EXPECT_EQ(UDegree(180.0).ToRadian().Value(), 3.1415926535);
    UDegree e;
    e.SetRadians(3.1415926535);
    EXPECT_EQ(e.Value(), 180.0);
    e = 45.0;
    EXPECT_EQ(e.Value(), 45.0);
    e.Set(400.0);
    EXPECT_EQ(e.Value(), 400.0);
}

TEST(Coord2, Operations) {
    Coord2 p;
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    p.SetXY(3.0, 4.0);
    EXPECT_EQ(p.Length(), 5.0);
    EXPECT_EQ(p.Distance(Coord2(0.0, 0.0)), 5.0);
    EXPECT_EQ(p.Angle().Value(), std::atan(4.0 / 3.0));
    // AngleTo looks from the object towards the argument. Here the step is (0, 2), a quarter turn;
    // on the next line it is (-1, 0), half a turn.
    EXPECT_EQ(Coord2(1.0, 1.0).AngleTo(Coord2(1.0, 3.0)).Value(), 1.57079632675);
    EXPECT_EQ(Coord2(1.0, 1.0).AngleTo(Coord2(0.0, 1.0)).Value(), 3.1415926535);

    const Coord2 r = Coord2(1.0, 0.0).Rotate(URadian(UHalfPi));
    // UHalfPi is about 4.5e-11 short of a true quarter turn, so x keeps a remainder of that size
    // and needs a wider tolerance than y.
    EXPECT_NEAR(r.x, 0.0, 1e-10);
    EXPECT_NEAR(r.y, 1.0, 1e-12);
    const Coord2 r2 = Coord2(2.0, 1.0).Rotate(URadian(0.3));
    EXPECT_EQ(r2.x, 2.0 * std::cos(0.3) - 1.0 * std::sin(0.3));
    EXPECT_EQ(r2.y, 1.0 * std::cos(0.3) + 2.0 * std::sin(0.3));

    const Coord2 a(1.0, 2.0), b(4.0, -1.0);
    EXPECT_EQ(a.Sum(b).x, 5.0);
    EXPECT_EQ(a.Sum(b).y, 1.0);
    EXPECT_EQ(a.Difference(b).x, -3.0);
    EXPECT_EQ(a.Difference(b).y, 3.0);
    EXPECT_EQ(a.Scaled(2.0).y, 4.0);
    EXPECT_EQ(a.Negate().x, -1.0);
    EXPECT_EQ(a.Negate().y, -2.0);
    // From here the calls change c itself, each building on the one before: (1, 2), (5, 1), (1,
    // 2), (3, 6), (1.5, 3).
    Coord2 c = a;
    c.Add(b);
    EXPECT_EQ(c.x, 5.0);
    c.Subtract(b);
    EXPECT_EQ(c.x, 1.0);
    EXPECT_EQ(c.y, 2.0);
    c.Scale(3.0);
    EXPECT_EQ(c.y, 6.0);
    c.Divide(2.0);
    EXPECT_EQ(c.x, 1.5);
    EXPECT_EQ(c.y, 3.0);
    c.Assign(b);
    EXPECT_EQ(c.x, 4.0);
    c.Set(a);
    EXPECT_EQ(c.y, 2.0);
}

// Squaring 1e200 overflows, and the distance is then reported as 0, as it is for NaN. A caller
// cannot tell this from two points that coincide.
TEST(Coord2, DistanceFaultGivesZero) {
    EXPECT_EQ(Coord2(0.0, 0.0).Distance(Coord2(1e200, 1e200)), 0.0);
    EXPECT_EQ(Coord2(NAN, 0.0).Distance(Coord2(1.0, 1.0)), 0.0);
}

TEST(Coord3, Operations) {
    const Coord3 z;
    EXPECT_EQ(z.x + z.y + z.z, 0.0);
    const Coord3 from2(Coord2(1.0, 2.0));
    EXPECT_EQ(from2.x, 1.0);
    EXPECT_EQ(from2.y, 2.0);
    EXPECT_EQ(from2.z, 0.0);
    const Coord3 p(1.0, 2.0, 2.0);
    EXPECT_EQ(p.Length(), 3.0);
    EXPECT_EQ(p.Distance(Coord3()), 3.0);
    const Coord3 s = p + Coord3(1.0, 1.0, 1.0);
    EXPECT_EQ(s.z, 3.0);
    const Coord3 d = p - Coord3(1.0, 1.0, 1.0);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.z, 1.0);
    Coord3 q = p;
    q += Coord3(0.5, 0.5, 0.5);
    EXPECT_EQ(q.y, 2.5);
    Coord3 e;
    e.Assign(p);
    EXPECT_EQ(e.z, 2.0);

    // Each rotation is counter-clockwise about its axis and keeps that axis's coordinate. The
    // expected terms are written out from the unrotated p, so a rotation that reused an already
    // changed coordinate would fail.
    const double a = 0.4, ca = std::cos(a), sa = std::sin(a);
    const Coord3 rz = p.RotateZ(URadian(a));
    EXPECT_EQ(rz.x, 1.0 * ca - 2.0 * sa);
    EXPECT_EQ(rz.y, 2.0 * ca + 1.0 * sa);
    EXPECT_EQ(rz.z, 2.0);
    const Coord3 rx = p.RotateX(URadian(a));
    EXPECT_EQ(rx.x, 1.0);
    EXPECT_EQ(rx.y, 2.0 * ca - 2.0 * sa);
    EXPECT_EQ(rx.z, 2.0 * ca + 2.0 * sa);
    const Coord3 ry = p.RotateY(URadian(a));
    EXPECT_EQ(ry.x, 1.0 * ca + 2.0 * sa);
    EXPECT_EQ(ry.y, 2.0);
    EXPECT_EQ(ry.z, 2.0 * ca - 1.0 * sa);
}

TEST(ULine2P, Length) {
    const ULine2P s(Coord2(1.0, 1.0), Coord2(4.0, 5.0));
    EXPECT_EQ(s.Length(), 5.0);
    EXPECT_EQ(s.first.x, 1.0);
    EXPECT_EQ(s.second.y, 5.0);
}

// The constructor takes two points but stores the second as a difference: (4, 6) - (1, 2) gives
// the direction (3, 4). Code that writes direction directly must not put an end point there.
TEST(ULine2S, Construction) {
    const ULine2S zero;
    EXPECT_EQ(zero.start.x, 0.0);
    EXPECT_EQ(zero.direction.y, 0.0);
    const ULine2S l(Coord2(1.0, 2.0), Coord2(4.0, 6.0));
    EXPECT_EQ(l.start.x, 1.0);
    EXPECT_EQ(l.direction.x, 3.0);
    EXPECT_EQ(l.direction.y, 4.0);
    EXPECT_EQ(l.Length(), 5.0);
    ULine2S copy(l);
    EXPECT_EQ(copy.direction.y, 4.0);
    ULine2S m;
    m = l;
    EXPECT_EQ(m.start.y, 2.0);
    m.Set(Coord2(0.0, 0.0), Coord2(0.0, 2.0));
    EXPECT_EQ(m.direction.y, 2.0);
    EXPECT_EQ(m.Heading().Value(), 1.57079632675);
    m.SetFromSegment(ULine2P(Coord2(1.0, 1.0), Coord2(2.0, 3.0)));
    EXPECT_EQ(m.start.x, 1.0);
    EXPECT_EQ(m.direction.x, 1.0);
    EXPECT_EQ(m.direction.y, 2.0);
}

// Moving the start has to recompute the direction, here to (8, -1), or the end would move along
// with it.
TEST(ULine2S, SetStartKeepsEnd) {
    ULine2S l(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    l.SetStart(Coord2(2.0, 1.0));
    EXPECT_EQ(l.start.x, 2.0);
    EXPECT_EQ(l.start.y, 1.0);
    EXPECT_EQ(l.start.x + l.direction.x, 10.0);
    EXPECT_EQ(l.start.y + l.direction.y, 0.0);
}

TEST(ULine2S, LengthNormalAndSetLength) {
    ULine2S l(Coord2(0.0, 0.0), Coord2(3.0, 4.0));
    // The normal is (dy, -dx): it points to the right of the direction and keeps the line's length
    // rather than being scaled to 1.
    const Coord2 n = l.Normal();
    EXPECT_EQ(n.x, 4.0);
    EXPECT_EQ(n.y, -3.0);
    l.SetLength(10.0);
    EXPECT_NEAR(l.direction.x, 6.0, 1e-12);
    EXPECT_NEAR(l.direction.y, 8.0, 1e-12);
    // A line about 0.00005 long is treated as having no usable direction, so SetLength leaves it
    // unchanged instead of dividing by its tiny length.
    ULine2S tiny(Coord2(1.0, 1.0), Coord2(1.00005, 1.0));
    const Coord2 before = tiny.direction;
    tiny.SetLength(5.0);
    EXPECT_EQ(tiny.direction.x, before.x);
    EXPECT_EQ(tiny.direction.y, before.y);
    EXPECT_EQ(ULine2S().Length(), 0.0);
    ULine2S huge;
    huge.direction = Coord2(1e200, 1e200);
    EXPECT_EQ(huge.Length(), 0.0);
}

// PointAt takes a fraction of the line and PointAtDistance a length from the start. The flag
// limits both to the segment.
TEST(ULine2S, Points) {
    const ULine2S l(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    EXPECT_EQ(l.PointAt(0.5, false).x, 5.0);
    EXPECT_EQ(l.PointAt(1.5, false).x, 15.0);
    EXPECT_EQ(l.PointAt(1.5, true).x, 10.0);
    EXPECT_EQ(l.PointAt(-0.5, true).x, 0.0);
    EXPECT_EQ(l.PointAtDistance(3.0, false).x, 3.0);
    EXPECT_EQ(l.PointAtDistance(13.0, false).x, 13.0);
    EXPECT_EQ(l.PointAtDistance(13.0, true).x, 10.0);
    EXPECT_EQ(l.PointAtDistance(-2.0, true).x, 0.0);
    const Coord2 o = l.PointAtOffset(3.0, 2.0, false);
    EXPECT_EQ(o.x, 3.0);
    EXPECT_EQ(o.y, -2.0);
    // The flag limits only the distance along the line: -3 becomes 0, while the sideways -2 stays
    // and, being left of the line, gives y = 2.
    const Coord2 oc = l.PointAtOffset(-3.0, -2.0, true);
    EXPECT_EQ(oc.x, 0.0);
    EXPECT_EQ(oc.y, 2.0);
    // Without a direction, distance and side offset are both ignored and the start point is
    // returned.
    const ULine2S dot(Coord2(1.0, 2.0), Coord2(1.0, 2.0));
    EXPECT_EQ(dot.PointAtDistance(5.0, false).x, 1.0);
    EXPECT_EQ(dot.PointAtOffset(5.0, 3.0, false).y, 2.0);
}

// The offset's x runs along the line and its y to the right of it, so (2, 1) moves the start to
// (2, -1) and leaves the direction alone.
TEST(ULine2S, Offset) {
    const ULine2S l(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    const ULine2S o = l.Offset(Coord2(2.0, 1.0));
    EXPECT_EQ(o.start.x, 2.0);
    EXPECT_EQ(o.start.y, -1.0);
    EXPECT_EQ(o.direction.x, 10.0);
    EXPECT_EQ(o.direction.y, 0.0);
    ULine2S tiny;
    tiny.start = Coord2(5.0, 5.0);
    tiny.direction = Coord2(1e-7, 0.0);
    const ULine2S t = tiny.Offset(Coord2(2.0, 1.0));
    EXPECT_EQ(t.start.x, 5.0);
    EXPECT_EQ(t.start.y, 5.0);
}

// The result is a fraction of the line's length, 5 / 10 = 0.5, not a distance. A line that is too
// short gives 0.
TEST(ULine2S, Project) {
    const ULine2S l(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    EXPECT_EQ(l.Project(Coord2(5.0, 3.0), false), 0.5);
    EXPECT_EQ(l.Project(Coord2(-5.0, 3.0), false), -0.5);
    EXPECT_EQ(l.Project(Coord2(-5.0, 3.0), true), 0.0);
    EXPECT_EQ(l.Project(Coord2(15.0, 3.0), true), 1.0);
    ULine2S tiny;
    tiny.direction = Coord2(0.0005, 0.0);
    EXPECT_EQ(tiny.Project(Coord2(5.0, 3.0), false), 0.0);
}

// The distance is positive to the right of the direction and negative to the left. Limited to the
// segment, it is measured to the nearer end but keeps the side's sign: (-3, 4) is 5 from the start
// and on the left, so -5.
TEST(ULine2S, DistanceTo) {
    const ULine2S l(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    struct Case {
        double x, y;
        bool clamp;
        double distance, t;
    };
    const Case cases[] = {
        {5.0, 2.0, false, -2.0, 0.5}, {5.0, -2.0, false, 2.0, 0.5},   {-3.0, 4.0, true, -5.0, 0.0},
        {13.0, -4.0, true, 5.0, 1.0}, {-3.0, 4.0, false, -4.0, -0.3}, {13.0, -4.0, false, 4.0, 1.3},
        {5.0, 2.0, true, -2.0, 0.5},
    };
    for (const Case& c : cases) {
        double t = 99.0;
        EXPECT_DOUBLE_EQ(l.DistanceTo(Coord2(c.x, c.y), c.clamp, &t), c.distance) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(t, c.t) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(l.DistanceTo(Coord2(c.x, c.y), c.clamp), c.distance);
    }
    // A line without length reports distance 0 and parameter 0, although the point is 5 away.
    const ULine2S zero(Coord2(1.0, 1.0), Coord2(1.0, 1.0));
    double t = 99.0;
    EXPECT_EQ(zero.DistanceTo(Coord2(4.0, 5.0), false, &t), 0.0);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(zero.DistanceTo(Coord2(4.0, 5.0), false), 0.0);
}

// t is the fraction along a and u along b, so the crossing at (2, 0) gives 0.2 and 0.5. The last
// output is b's heading relative to a's. Each output pointer may be left out.
TEST(ULine2S, Intersect) {
    const ULine2S a(Coord2(0.0, 0.0), Coord2(10.0, 0.0));
    const ULine2S b(Coord2(2.0, -1.0), Coord2(2.0, 1.0));
    double t = 0, u = 0;
    URadian dh;
    EXPECT_TRUE(a.Intersect(b, &t, &u, &dh));
    EXPECT_DOUBLE_EQ(t, 0.2);
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_DOUBLE_EQ(dh.Value(), 1.57079632675);
    // Outside both segments: the parameters are not limited.
    const ULine2S c(Coord2(20.0, 5.0), Coord2(20.0, 6.0));
    EXPECT_TRUE(a.Intersect(c, &t, &u));
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(u, -5.0);
    EXPECT_TRUE(a.Intersect(c));

    // Parallel lines that do not coincide return false and leave the outputs as they were, which
    // the preset values prove.
    const ULine2S parallel(Coord2(0.0, 1.0), Coord2(10.0, 1.0));
    t = 7.0;
    u = 8.0;
    dh = URadian(9.0);
    EXPECT_FALSE(a.Intersect(parallel, &t, &u, &dh));
    EXPECT_EQ(t, 7.0);
    EXPECT_EQ(u, 8.0);
    EXPECT_EQ(dh.Value(), 9.0);

    // Lines on top of each other also return false, but set the outputs to zero. A caller must not
    // rely on its old values surviving a false result.
    const ULine2S collinear(Coord2(20.0, 0.0), Coord2(30.0, 0.0));
    EXPECT_FALSE(a.Intersect(collinear, &t, &u, &dh));
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(dh.Value(), 0.0);
}

} // namespace
