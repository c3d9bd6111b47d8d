/*
 * Checks the geometry of open and closed point paths against figures worked out by hand, then
 * checks a nearest-segment index against the linear search. Small shared paths of round numbers
 * feed tables of rows, and each loop traces its row so that a failure names it. The expected
 * values share three conventions: a fraction is length travelled over total length, segment i
 * starts at point i, and a signed distance is positive to the right of travel and negative to the
 * left. The index tests take the path's own Nearest as their reference, so a failure in the
 * Nearest tables should be settled before one in the index.
 */
#include "ULocus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using UVector::Coord2;

namespace {

constexpr double kEps = 1e-9; // a millionth of a millimetre
constexpr bool kOpen = false;
constexpr bool kClosed = true;

// Fills each new point through the reference AddPoint returns, so only x and y are set and the
// other fields keep their defaults. The closed flag adds no point: a square has four stored points
// either way.
ULocus_TraversePoint Path(std::initializer_list<Coord2> points, bool closed = kOpen) {
    ULocus_TraversePoint path;
    for (const Coord2& c : points) {
        GPSPoint& p = path.AddPoint();
        p.x = c.x;
        p.y = c.y;
    }
    path.SetClosed(closed);
    return path;
}

// Reads through the base class, so one helper serves the three kinds of traverse. It walks
// Count(), not VertexCount(), so a closed ring gives its stored points without the first one
// repeated at the end.
std::vector<Coord2> Points(const ULocus_TraverseBase& t) {
    std::vector<Coord2> v;
    for (uint32_t i = 0; i < t.Count(); ++i)
        v.push_back(t.PointXY(i));
    return v;
}

void ExpectPoints(const ULocus_TraverseBase& t, std::initializer_list<Coord2> expected) {
    const std::vector<Coord2> got = Points(t);
    // The size must match before got[i] is read below. A failed ASSERT leaves only this helper,
    // and the calling test goes on with its next line.
    ASSERT_EQ(got.size(), expected.size());
    size_t i = 0;
    for (const Coord2& e : expected) {
        EXPECT_NEAR(got[i].x, e.x, kEps) << "point " << i;
        EXPECT_NEAR(got[i].y, e.y, kEps) << "point " << i;
        ++i;
    }
}

// Two segments of 10, total 20, heading along +x. Fractions are easy to follow: 0.25 is x = 5, and
// the middle point sits at exactly 0.5.
const ULocus_TraversePoint kLine = Path({{0, 0}, {10, 0}, {20, 0}});
const ULocus_TraversePoint kSquare = Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kClosed); // counter-clockwise
const ULocus_TraversePoint kSquareOpen = Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kOpen); // no closing edge
const ULocus_TraversePoint kSquareCw = Path({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, kClosed); // clockwise
// The last segment heads along +y, so the two end segments, when extended, lie on different lines.
// On kLine they lie on the same one, which matters for the extension cases below.
const ULocus_TraversePoint kCorner = Path({{0, 0}, {10, 0}, {10, 10}});                     // left turn

// Counting and length

TEST(ULocus, VertexCountAndLength) {
    struct Row {
        ULocus_TraversePoint path;
        uint32_t vertices;
        double length;
    };
    // A closed path counts its first point again as the final vertex: the square has 4 points, 5
    // vertices and length 4 * 10 = 40. A single closed point therefore has 2 vertices but no
    // length, while an empty one stays at 0.
    const Row rows[] = {
        {Path({}, kClosed), 0, 0.0},
        {Path({{3, 4}}, kClosed), 2, 0.0},
        {kSquare, 5, 40.0},
        {kSquareOpen, 4, 30.0},
        {kLine, 3, 20.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_EQ(r.path.VertexCount(), r.vertices);
        EXPECT_NEAR(r.path.Length(), r.length, kEps);
    }
}

TEST(ULocus, SegmentAtAndLengthTo) {
    // Segment 3 starts at the last stored point (0, 10) and returns to point 0, so y runs from 10
    // to 0.
    const ULine2P closing = kSquare.SegmentAt(3);
    EXPECT_EQ(closing.first.y, 10.0);
    EXPECT_EQ(closing.second.y, 0.0);
    // Five vertices make four segments, 0 to 3, so index 4 names none and gives zeros. The square
    // has no negative coordinates, so a zero sum cannot come from real values cancelling out.
    const ULine2P none = kSquare.SegmentAt(kSquare.VertexCount() - 1);
    EXPECT_EQ(none.first.x + none.first.y + none.second.x + none.second.y, 0.0);
    EXPECT_EQ(kSquare.Count(), 4u);
    EXPECT_EQ(kSquare.LengthTo(0), 0.0);
    EXPECT_NEAR(kSquare.LengthTo(2), 20.0, kEps);
    // An index past the end gives the whole length, closing edge included.
    EXPECT_NEAR(kSquare.LengthTo(99), 40.0, kEps);
}

// Walking by fraction

TEST(ULocus, SegmentAtFraction) {
    struct Row {
        double f;
        // Without clamp, a fraction outside 0 to 1 runs on along the first or last segment; with
        // it, the answer stops at the end of the path.
        bool clamp;
        int32_t segment;
        double t;
    };
    // The position on the segment comes from the length left over: 1.25 is 25 of 20, so segment 1
    // is entered at 10 and t = (25 - 10) / 10 = 1.5. A fraction that falls on a joint belongs to
    // the earlier segment, so 0.5 gives segment 0 with t = 1, not segment 1 with t = 0.
    const Row rows[] = {
        {0.25, true, 0, 0.5},    {0.75, true, 1, 0.5}, {0.5, true, 0, 1.0},   {1.25, false, 1, 1.5},
        {-0.25, false, 0, -0.5}, {1.25, true, 1, 1.0}, {-0.25, true, 0, 0.0}, {1.0, false, 1, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.f);
        // SegmentAtFraction overwrites its first argument: the path fraction goes in and the
        // position within the segment comes out. It needs a fresh copy for each row.
        double f = r.f;
        EXPECT_EQ(kLine.SegmentAtFraction(f, r.clamp), r.segment);
        EXPECT_NEAR(f, r.t, kEps);
    }
    double f = 0.5;
    EXPECT_EQ(Path({{1, 1}}).SegmentAtFraction(f, true), -1);
    // When there is no segment the result is -1 and the argument keeps the value it came in with.
    EXPECT_EQ(f, 0.5);
}

TEST(ULocus, FractionJustBelowOneStaysAtTheEnd) {
    // Summing these lengths again rounds past the last one.
    const ULocus_TraversePoint path = Path({{9.6, 63.5}, {50.8, 98.3}, {93.4, 99.5}, {23.2, 44.5}});
    // The largest double below 1, so the target length is as close to the full length as a
    // fraction can ask for without being 1.
    double f = std::nextafter(1.0, 0.0);
    EXPECT_EQ(path.SegmentAtFraction(f, true), 2);
    // Compared exactly: the position must come to rest on the end of the last segment, not a
    // rounding step to either side of it.
    EXPECT_EQ(f, 1.0);
    const Coord2 p = path.PointAtFraction(std::nextafter(1.0, 0.0), true);
    EXPECT_NEAR(p.x, 23.2, kEps);
    EXPECT_NEAR(p.y, 44.5, kEps);
}

TEST(ULocus, PointAtFraction) {
    struct Row {
        ULocus_TraversePoint path;
        double f;
        bool clamp;
        Coord2 expected;
    };
    // On the square 0.875 is 35 of 40, halfway down the closing edge at (0, 5). Paths without a
    // segment still answer: an empty one gives (0, 0) and a single point gives itself, whatever
    // the fraction.
    const Row rows[] = {
        {kLine, 0.25, true, {5, 0}},         {kLine, 1.25, false, {25, 0}},  {kLine, 1.25, true, {20, 0}},
        {kLine, -0.5, false, {-10, 0}},      {kSquare, 0.875, true, {0, 5}}, {Path({}), 0.5, true, {0, 0}},
        {Path({{7, 8}}), 0.5, true, {7, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        const Coord2 p = r.path.PointAtFraction(r.f, r.clamp);
        EXPECT_NEAR(p.x, r.expected.x, kEps);
        EXPECT_NEAR(p.y, r.expected.y, kEps);
    }
}

TEST(ULocus, HeadingAtFraction) {
    struct Row {
        ULocus_TraversePoint path;
        double f;
        double heading;
    };
    // Headings are radians counted counter-clockwise from +x, so travel along +y is half pi. A
    // segment between repeated points has no direction, so the heading comes from the neighbouring
    // segment that has length. With one point there is none to use and the result is 0.
    const Row rows[] = {
        {kCorner, 0.25, 0.0},
        {kCorner, 0.75, UHalfPi},
        {kCorner, 2.0, UHalfPi},
        {Path({{0, 0}, {0, 0}, {0, 10}}), 0.0, UHalfPi},           // repeated first point
        {Path({{0, 0}, {10, 10}, {10, 10}}), 1.0, std::atan(1.0)}, // repeated last point
        {Path({{5, 5}}), 0.5, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_NEAR(r.path.HeadingAtFraction(r.f).Value(), r.heading, kEps);
    }
}

// Nearest segment and cross-track

struct NearestRow {
    Coord2 p;
    bool clamp;
    int32_t segment;
    // distance carries the side as its sign, fraction is the place along the whole path and t the
    // place on the segment. Without clamp both fraction and t can fall outside 0 to 1.
    double distance, fraction, t;
};

void ExpectNearest(const ULocus_TraverseBase& path, const NearestRow& r) {
    SCOPED_TRACE(::testing::Message() << "(" << r.p.x << ", " << r.p.y << ") clamp " << r.clamp);
    // Starting values that no row expects, so an output that Nearest leaves unwritten fails the
    // comparison.
    double fraction = -99, t = -99, distance = -99;
    EXPECT_EQ(path.Nearest(r.p, r.clamp, &fraction, &t, &distance), r.segment);
    EXPECT_NEAR(distance, r.distance, kEps);
    EXPECT_NEAR(fraction, r.fraction, kEps);
    EXPECT_NEAR(t, r.t, kEps);
    // SignedDistance has to agree with the distance Nearest reports for the same point and clamp,
    // so each row checks both entry points.
    EXPECT_NEAR(path.SignedDistance(r.p, r.clamp), r.distance, kEps);
}

TEST(ULocus, NearestOnAnOpenLine) {
    // Without clamp the end segments run on as lines and the distance is the perpendicular one:
    // (-5, 1) is 1 to the left, at t = -5 / 10 and fraction -5 / 20. With clamp the same point
    // measures to the start itself, sqrt(25 + 1), and keeps the sign of its side.
    const NearestRow rows[] = {
        {{-5, 1}, false, 0, -1.0, -0.25, -0.5}, // before the start, left
        {{-5, -1}, false, 0, 1.0, -0.25, -0.5}, // before the start, right
        {{25, -1}, false, 1, 1.0, 1.25, 1.5},   // beyond the end
        {{5, 2}, false, 0, -2.0, 0.25, 0.5},
        {{10, 3}, false, 0, -3.0, 0.5, 1.0}, // as far from both segments: the lower wins
        {{10, -3}, true, 0, 3.0, 0.5, 1.0},
        {{15, -4}, true, 1, 4.0, 0.75, 0.5},
        {{10, 0}, true, 0, 0.0, 0.5, 1.0}, // on the vertex
        {{-5, 1}, true, 0, -std::sqrt(26.0), 0.0, 0.0},
        {{23, 4}, true, 1, -5.0, 1.0, 1.0},
    };
    for (const NearestRow& r : rows)
        ExpectNearest(kLine, r);
}

TEST(ULocus, NearestOnTwoPoints) {
    const ULocus_TraversePoint path = Path({{0, 0}, {10, 0}});
    // With two points the same segment is both first and last, so it extends at either end, and
    // fraction equals t.
    const NearestRow rows[] = {
        {{-5, 1}, false, 0, -1.0, -0.5, -0.5},
        {{-5, 1}, true, 0, -std::sqrt(26.0), 0.0, 0.0},
        {{15, -2}, false, 0, 2.0, 1.5, 1.5},
        {{4, -2}, true, 0, 2.0, 0.4, 0.4},
    };
    for (const NearestRow& r : rows)
        ExpectNearest(path, r);
}

TEST(ULocus, NearestOnOnePointIsThePlainDistance) {
    // Without a direction there is no left or right, so the distance is positive: offsets of 3 and
    // 4 give 5. The segment is still 0, not -1, because there is a point to measure to.
    ExpectNearest(Path({{1, 1}}), {{4, 5}, false, 0, 5.0, 0.0, 0.0});
    ExpectNearest(Path({{1, 1}, {1, 1}}), {{4, 5}, false, 0, 5.0, 0.0, 0.0}); // two on one spot
    ExpectNearest(Path({{3, 4}, {3, 4}, {3, 4}}), {{0, 0}, false, 0, 5.0, 0.0, 0.0});
}

TEST(ULocus, NearestOnAnEmptyPathAddsNothing) {
    ULocus_TraversePoint empty;
    double d = 1;
    // Null is accepted for outputs the caller doesn't want. The distance is still written, as 0,
    // so a caller must look at the -1 to tell an empty path from a point lying on the line.
    EXPECT_EQ(empty.Nearest({1, 1}, false, nullptr, nullptr, &d), -1);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(ULocus, NearestAtAnOuterCornerMeasuresToTheCorner) {
    const double corner = std::sqrt(8.0);
    // Only the outer ends extend. At (12, -2) the first segment's line would give 2, but that line
    // stops at the inner vertex (10, 0), so the distance is sqrt(4 + 4). Its sign is still that of
    // the outside of the left turn.
    const NearestRow rows[] = {
        {{12, -2}, false, 0, corner, 0.5, 1.0}, // past the corner: not the extended first segment
        {{-5, -2}, false, 0, 2.0, -0.25, -0.5}, // before the start: extended
        {{12, 15}, false, 1, 2.0, 1.25, 1.5},   // beyond the end: extended
        {{8, -2}, false, 0, 2.0, 0.4, 0.8},
        {{5, 5}, false, 0, -5.0, 0.25, 0.5}, // inside the turn, as far from both
    };
    for (const NearestRow& r : rows)
        ExpectNearest(kCorner, r);
}

TEST(ULocus, NearestOnARingDoesNotExtend) {
    // A ring has no ends to run past, so clamp off changes nothing here: (-3, -4) measures 5 to
    // the corner at fraction 0. Travel is counter-clockwise, which puts the inside on the left and
    // makes inside distances negative. On a tie, as at the centre, the lowest segment wins.
    const NearestRow rows[] = {
        {{-3, -4}, false, 0, 5.0, 0.0, 0.0},
        {{-2, 5}, false, 3, 2.0, 0.875, 0.5}, // the closing edge
        {{5, 3}, false, 0, -3.0, 0.125, 0.5},
        {{5, 5}, false, 0, -5.0, 0.125, 0.5}, // the centre: as far from all four
    };
    for (const NearestRow& r : rows)
        ExpectNearest(kSquare, r);
}

TEST(ULocus, NearestPassesOverRepeatedPoints) {
    // Zero-length segments still count in the numbering but are never chosen here. With the start
    // repeated, the first usable segment is 1, and that one must take over the extension before
    // the start. The total length stays 20, so fractions match kLine.
    const ULocus_TraversePoint repeatedStart = Path({{0, 0}, {0, 0}, {10, 0}, {20, 0}});
    const ULocus_TraversePoint repeatedEnd = Path({{0, 0}, {10, 0}, {20, 0}, {20, 0}});
    const ULocus_TraversePoint repeatedMiddle = Path({{0, 0}, {10, 0}, {10, 0}, {20, 0}});
    struct Row {
        // Held by reference, so the three paths above must outlive the table.
        const ULocus_TraversePoint& path;
        NearestRow expect;
    };
    const Row rows[] = {
        {repeatedStart, {{-5, 3}, false, 1, -3.0, -0.25, -0.5}},
        {repeatedStart, {{-3, 4}, true, 1, -5.0, 0.0, 0.0}}, // left of travel, even at the start point
        {repeatedStart, {{5, -1}, false, 1, 1.0, 0.25, 0.5}},
        {repeatedEnd, {{25, -1}, false, 1, 1.0, 1.25, 1.5}},
        {repeatedEnd, {{23, 4}, true, 1, -5.0, 1.0, 1.0}},
        {repeatedMiddle, {{10, 3}, false, 0, -3.0, 0.5, 1.0}},
        {repeatedMiddle, {{10, -3}, false, 0, 3.0, 0.5, 1.0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        ExpectNearest(r.path, r.expect);
    }
}

TEST(ULocus, CrossTrackIsExactAtGridCoordinates) {
    // A runline 10 km long, far from the origin of the grid.
    const ULocus_TraversePoint path =
        Path({{500000.0, 15000000.0}, {500000.0, 15010000.0}, {510000.0, 15010000.0}});
    // Doubles near 15,000,000 lie about 1.9e-9 apart, coarser than kEps, hence the wider
    // tolerance. Travel is along +y here, so a larger x is to the right and positive.
    EXPECT_NEAR(path.SignedDistance({500000.125, 15004321.0}, true), 0.125, 1e-6);
    EXPECT_NEAR(path.SignedDistance({499999.999, 15004321.0}, true), -0.001, 1e-6);
    double f = 0;
    // The second segment heads along +x, so 2 mm above it is left and negative. The fraction is
    // (10000 + 5000) / 20000 = 0.75.
    EXPECT_NEAR(path.SignedDistance({505000.0, 15010000.002}, true, &f), -0.002, 1e-6);
    EXPECT_NEAR(f, 0.75, 1e-9);
}

TEST(ULocus, FractionOf) {
    struct Row {
        const ULocus_TraversePoint& path;
        Coord2 p;
        bool clamp;
        double fraction;
    };
    // Unlike the distance, the unclamped fraction uses the foot on the nearest segment's line even
    // past an inner vertex. For (-1, 12) on the square, segment 2 wins the tie at the corner and
    // the foot lies 11 along it: (20 + 11) / 40 = 0.775. Clamped, it stops at 30 / 40 = 0.75. At
    // the start of a ring the fraction does not go below 0.
    const Row rows[] = {
        {kLine, {-5, 3}, false, -0.25},    {kLine, {-5, 3}, true, 0.0},      {kLine, {25, 3}, false, 1.25},
        {kLine, {25, 3}, true, 1.0},       {kLine, {15, 7}, false, 0.75},    {kSquare, {-3, -4}, false, 0.0},
        {kSquare, {-1, 12}, false, 0.775}, {kSquare, {-2, 5}, false, 0.875}, {kSquare, {13, 5}, false, 0.375},
        {kSquare, {-1, 12}, true, 0.75}, // clamped, the foot stays on the segment
        {kCorner, {12, -2}, false, 0.6}, // past an inner vertex the foot on the segment's line counts
        {kCorner, {12, -2}, true, 0.5},    {kCorner, {12, 15}, false, 1.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_NEAR(r.path.FractionOf(r.p, r.clamp), r.fraction, kEps);
    }
    EXPECT_EQ(Path({{1, 1}}).FractionOf({5, 5}, false), 0.0);
}

// Shape

TEST(ULocus, Contains) {
    // A square with a notch from the top whose tip touches y = 5 at x = 6.
    const ULocus_TraversePoint notched = Path({{0, 0}, {10, 0}, {10, 10}, {6, 5}, {2, 10}, {0, 10}}, kClosed);
    struct Row {
        // Some rows bind this reference to a temporary path. Brace initialisation of an aggregate
        // keeps such a temporary alive as long as the table; giving Row a constructor would end
        // that and leave the reference dangling.
        const ULocus_TraversePoint& path;
        Coord2 p;
        bool inside;
    };
    // Edges and vertices count as inside, while 1e-9 below the bottom edge is already outside.
    // Points level with a horizontal edge but beside it, such as (-5, 0) and (15, 10), must not be
    // caught by that edge. An open path contains nothing, nor does a ring of two points, not even
    // a point on its line.
    const Row rows[] = {
        {kSquare, {5, 5}, true},      {kSquare, {15, 5}, false},
        {kSquare, {-5, 5}, false},    {kSquare, {0, 5}, true},
        {kSquare, {10, 5}, true},     {kSquare, {5, 0}, true}, // on edges
        {kSquare, {5, 10}, true},     {kSquare, {0, 0}, true},
        {kSquare, {10, 10}, true}, // on vertices
        {kSquare, {5, -1e-9}, false}, {kSquare, {-5, 0}, false},
        {kSquare, {15, 10}, false},   {kSquareOpen, {5, 5}, false},
        {kSquareCw, {5, 5}, true},    {notched, {8, 5}, true}, // the ray passes the tip of the notch
        {notched, {6, 5}, true},                               // the tip itself
        {notched, {6, 7}, false},                              // in the notch
        {notched, {1, 5}, true},      {Path({{0, 0}, {10, 0}}, kClosed), {5, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << (&r - rows) << ": (" << r.p.x << ", " << r.p.y << ")");
        EXPECT_EQ(r.path.Contains(r.p), r.inside);
    }
}

TEST(ULocus, ContainsAll) {
    const ULocus_TraversePoint inner = Path({{2, 2}, {8, 2}, {5, 8}}, kClosed);
    const ULocus_TraversePoint across = Path({{2, 2}, {12, 2}});
    // One point outside is enough to fail: across has (2, 2) inside and (12, 2) outside. An empty
    // path gives false too, rather than counting as contained for want of a point that fails.
    EXPECT_TRUE(kSquare.ContainsAll(inner));
    EXPECT_FALSE(kSquare.ContainsAll(across));
    EXPECT_FALSE(kSquare.ContainsAll(ULocus_TraversePoint()));
    EXPECT_FALSE(Path({{0, 0}, {10, 0}}, kClosed).ContainsAll(inner));
}

TEST(ULocus, Orientation) {
    struct Row {
        ULocus_TraversePoint path;
        int orientation;
    };
    // The result is 1 for clockwise, -1 for counter-clockwise and 0 where the signed area cancels
    // out. In the figure of eight the cross products are 0, -100, 100 and 0. The spike's tip is
    // the topmost point but has no turn of its own, so judging the direction from that one corner
    // would give no answer.
    const Row rows[] = {
        {kSquare, -1},
        {kSquareCw, 1},
        {kSquareOpen, -1}, // the ring of stored points, whatever the flag
        {Path({{0, 0}, {5, 0}, {10, 0}}), 0},
        {Path({{0, 0}, {0, 5}, {0, 10}}), 0},
        {Path({{0, 0}, {1, 1.1}, {2, 2.2}}), 0},
        {Path({{0, 0}, {10, 0}}), 0},
        {Path({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {10, 0}}), 1}, // repeated point
        {Path({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), -1},
        {Path({{0, 0}, {0, 10}, {5, 10}, {5, 15}, {5, 10}, {10, 10}, {10, 0}}), 1}, // a spike
        {Path({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 0},                            // a figure of eight
        {Path({{0, 0}, {10, 0}, {5, 1}}), -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_EQ(r.path.Orientation(), r.orientation);
    }
}

TEST(ULocus, Area) {
    struct Row {
        ULocus_TraversePoint path;
        double area;
    };
    // Area drops the sign that Orientation reports, and closes an open path by itself. The last
    // row is a 100 by 100 square at grid coordinates, whose products run to trillions against an
    // area of 10000.
    const Row rows[] = {
        {kSquare, 100.0},
        {kSquareCw, 100.0},
        {kSquareOpen, 100.0},
        {Path({{0, 0}, {10, 0}}), 0.0},
        {Path({{500000, 15000000}, {500100, 15000000}, {500100, 15000100}, {500000, 15000100}}), 10000.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_NEAR(r.path.Area(), r.area, 1e-6);
    }
}

TEST(ULocus, Bounds) {
    // A point at exactly (0, 0) after the first is passed over as a gap. If it counted, the
    // minimum would be (0, 0) instead of (5, 2).
    const ULocus_TraversePoint gap = Path({{5, 5}, {0, 0}, {8, 2}});
    Coord2 min, max;
    ASSERT_TRUE(gap.Bounds(min, max));
    EXPECT_EQ(min.x, 5.0);
    EXPECT_EQ(min.y, 2.0);
    EXPECT_EQ(max.x, 8.0);
    EXPECT_EQ(max.y, 5.0);

    // Point 0 is the exception: by default a path may start at the origin and have that count.
    const ULocus_TraversePoint first = Path({{0, 0}, {8, 2}});
    ASSERT_TRUE(first.Bounds(min, max));
    EXPECT_EQ(min.x, 0.0);
    EXPECT_EQ(max.x, 8.0);

    // With the third argument true the box passed in is widened, not replaced. Only (8, 2) takes
    // part, so (6, 6) to (7, 7) becomes (6, 2) to (8, 7).
    Coord2 wmin(6, 6), wmax(7, 7);
    ASSERT_TRUE(first.Bounds(wmin, wmax, true)); // point 0 at (0, 0) is a gap here
    EXPECT_EQ(wmin.x, 6.0);
    EXPECT_EQ(wmin.y, 2.0);
    EXPECT_EQ(wmax.x, 8.0);
    EXPECT_EQ(wmax.y, 7.0);

    EXPECT_FALSE(ULocus_TraversePoint().Bounds(min, max));
}

// Crossings

TEST(ULocus, IntersectLine) {
    struct Row {
        const ULocus_TraversePoint& path;
        ULine2S line;
        bool found;
        // fraction is the place on the path and u the place along the crossing line, 0 at its
        // first point and 1 at its second. Either can fall outside 0 to 1 when the crossing is
        // found on an extension.
        double fraction, u;
    };
    // A line that stops short can still meet an extended end segment, provided only one candidate
    // remains. On kCorner the last segment is parallel to the line, which leaves (5, 0) with u =
    // (0 - 1) / 8 = -0.125. On kLine both end segments extend to the same crossing, so neither is
    // chosen.
    const Row rows[] = {
        {kLine, ULine2S({15, -5}, {15, 5}), true, 0.75, 0.5},
        {kLine, ULine2S({-4, -1}, {-4, 3}), true, -0.2, 0.25},  // behind the start
        {kLine, ULine2S({30, -1}, {30, 1}), true, 1.5, 0.5},    // beyond the end, as lines
        {kLine, ULine2S({5, 1}, {5, 9}), false, 0, 0},          // short of it, both end lines ambiguous
        {kCorner, ULine2S({5, 1}, {5, 9}), true, 0.25, -0.125}, // short of it, as lines
        {kLine, ULine2S({0, 1}, {20, 1}), false, 0, 0},         // parallel
        {kSquare, ULine2S({-5, 5}, {5, 5}), true, 0.875, 0.5},  // the closing edge of a ring
        {kSquareOpen, ULine2S({-5, 5}, {5, 5}), false, 0, 0},   // no closing edge to cross
        {kSquare, ULine2S({20, 5}, {30, 5}), false, 0, 0},      // a ring does not extend
        {Path({{0, 0}}), ULine2S({0, -1}, {0, 1}), false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        double fraction = 0, u = 0;
        EXPECT_EQ(r.path.IntersectLine(r.line, &fraction, &u), r.found);
        if (r.found) {
            EXPECT_NEAR(fraction, r.fraction, kEps);
            EXPECT_NEAR(u, r.u, kEps);
        }
    }
    URadian dh;
    double fraction = 0, u = 0;
    ASSERT_TRUE(kLine.IntersectLine(ULine2S({15, -5}, {15, 5}), &fraction, &u, &dh));
    // The angle is the line's heading relative to the path's: a line going up across travel along
    // +x gives plus half pi.
    EXPECT_NEAR(dh.Value(), UHalfPi, kEps);
}

TEST(ULocus, IntersectTraverse) {
    const ULocus_TraversePoint a = Path({{0, 0}, {10, 0}});
    struct Row {
        ULocus_TraversePoint other;
        double result;
        ULT_Approach approach;
    };
    // The result is 0 for a crossing and otherwise the gap between the closest places. In the last
    // row those are the end (10, 0) and the other path's end (11, 1), sqrt(1 + 1) apart, on its
    // segment 1.
    const Row rows[] = {
        {Path({{5, -5}, {5, 5}}), 0.0, {0.5, 0.5, 0, 0, 0.5, 0.5}},
        {Path({{5, 2}, {5, 8}}), 2.0, {0.5, 0.0, 0, 0, 0.5, 0.0}},
        {Path({{12, 6}, {13, 4}, {11, 1}}), std::sqrt(2.0), {1.0, 1.0, 0, 1, 1.0, 1.0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        ULT_Approach got;
        EXPECT_NEAR(a.IntersectTraverse(r.other, &got), r.result, kEps);
        EXPECT_NEAR(got.Fraction, r.approach.Fraction, kEps);
        EXPECT_NEAR(got.OtherFraction, r.approach.OtherFraction, 1e-6);
        EXPECT_EQ(got.Segment, r.approach.Segment);
        EXPECT_EQ(got.OtherSegment, r.approach.OtherSegment);
        EXPECT_NEAR(got.T, r.approach.T, kEps);
        EXPECT_NEAR(got.U, r.approach.U, kEps);
    }
    // Nothing to cross is no crossing.
    ULT_Approach got;
    // A leftover value, to show that the approach is reset even when there is nothing to report.
    // The result is infinity because 0 would read as a crossing.
    got.Fraction = 7;
    EXPECT_EQ(a.IntersectTraverse(Path({{5, 5}}), &got), std::numeric_limits<double>::infinity());
    EXPECT_EQ(got.Fraction, 0.0);
}

// Cutting and joining

TEST(ULocus, TrimAt) {
    struct Row {
        double f;
        bool keepAfter;
        // True only if the path was cut at a point inside it. Keeping the whole path or emptying
        // it gives false, so the return value alone does not tell those two apart.
        bool cut;
        std::vector<Coord2> left;
    };
    // The end of the cut segment on the discarded side is moved to the cut. At 0.5 the cut lies on
    // segment 0 with t = 1, so keeping the part after it moves point 0 onto (10, 0) while point 1
    // stays there, which leaves that point twice. Keeping the part before moves point 1 onto its
    // own place and no repeat appears.
    const Row rows[] = {
        {0.75, true, true, {{15, 0}, {20, 0}}},
        {0.75, false, true, {{0, 0}, {10, 0}, {15, 0}}},
        {0.5, true, true, {{10, 0}, {10, 0}, {20, 0}}},
        {0.5, false, true, {{0, 0}, {10, 0}}},
        {0.25, false, true, {{0, 0}, {5, 0}}},
        {0.0, true, false, {{0, 0}, {10, 0}, {20, 0}}},
        {0.0, false, false, {}},
        {1.0, false, false, {{0, 0}, {10, 0}, {20, 0}}},
        {1.0, true, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.f << (r.keepAfter ? " after" : " before"));
        ULocus_TraversePoint path = kLine;
        EXPECT_EQ(path.TrimAt(r.f, r.keepAfter), r.cut);
        const std::vector<Coord2> got = Points(path);
        ASSERT_EQ(got.size(), r.left.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, r.left[i].x, kEps);
            EXPECT_NEAR(got[i].y, r.left[i].y, kEps);
        }
    }
    ULocus_TraversePoint single = Path({{1, 1}});
    EXPECT_FALSE(single.TrimAt(0.5, true));
    // A path with no segment can't be cut and keeps its point.
    EXPECT_EQ(single.Count(), 1u);
}

TEST(ULocus, TrimKeepsTheRecordOfTheMovedPoint) {
    ULocus_TraversePoint path = kLine;
    // The cut at 0.75 falls on segment 1, so point 1 is the one moved to (15, 0) and becomes the
    // new point 0. Its time and label travel with it and are not worked out afresh for the cut.
    path.PointAt(1).Time = 5.0;
    path.PointAt(1).SetLabel("mid");
    ASSERT_TRUE(path.TrimAt(0.75, true));
    EXPECT_EQ(path.PointAt(0).Time, 5.0);
    EXPECT_STREQ(path.PointAt(0).Label(), "mid");
}

TEST(ULocus, SpliceAtEndAndStart) {
    for (bool atStart : {false, true}) {
        SCOPED_TRACE(atStart);
        ULocus_TraversePoint path = Path({{1, 1}, {2, 2}});
        // A different kind of traverse from the one it joins, so the splice has to carry points
        // across point types. Their order is kept at either end, and the source is left empty.
        ULocus_TraverseSmall other;
        other.AddPoint() = Coord2(8, 8);
        other.AddPoint() = Coord2(9, 9);
        path.Splice(other, atStart);
        if (atStart)
            ExpectPoints(path, {{8, 8}, {9, 9}, {1, 1}, {2, 2}});
        else
            ExpectPoints(path, {{1, 1}, {2, 2}, {8, 8}, {9, 9}});
        EXPECT_EQ(other.Count(), 0u);
    }
    ULocus_TraversePoint self = Path({{1, 1}, {2, 2}});
    // Splicing a path into itself must change nothing: the source is normally emptied, which here
    // would lose the points.
    self.Splice(self, false);
    ExpectPoints(self, {{1, 1}, {2, 2}});
}

TEST(ULocus, MoveRange) {
    struct Row {
        uint32_t first, last;
        std::vector<Coord2> left, moved;
    };
    // Both bounds are inclusive and the moved points go after what the destination already holds.
    // A first index past the end moves nothing.
    const Row rows[] = {
        {1, 2, {{0, 0}, {3, 3}}, {{9, 9}, {1, 1}, {2, 2}}},
        {2, 1, {{0, 0}, {1, 1}, {3, 3}}, {{9, 9}, {2, 2}}},  // last raised to first
        {2, 50, {{0, 0}, {1, 1}}, {{9, 9}, {2, 2}, {3, 3}}}, // last past the end stops there
        {4, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{9, 9}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        ULocus_TraversePoint source = Path({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        ULocus_Traverse destination;
        destination.AddPoint() = Coord2(9, 9);
        source.MoveRange(destination, r.first, r.last);
        EXPECT_EQ(Points(source).size(), r.left.size());
        ASSERT_EQ(Points(destination).size(), r.moved.size());
        // Comparing x alone is enough, as these points have equal x and y.
        for (size_t i = 0; i < r.moved.size(); ++i)
            EXPECT_EQ(destination.PointXY(uint32_t(i)).x, r.moved[i].x);
        for (size_t i = 0; i < r.left.size(); ++i)
            EXPECT_EQ(source.PointXY(uint32_t(i)).x, r.left[i].x);
    }
}

// The point lists themselves

TEST(ULocus, KindsAndTypes) {
    const ULocus_Traverse plain;
    const ULocus_TraverseSmall small;
    const ULocus base;
    // Kind does not separate the plain and the small traverse: both report 2.
    EXPECT_EQ(kLine.Kind(), 4);
    EXPECT_EQ(plain.Kind(), 2);
    EXPECT_EQ(small.Kind(), 2);
    EXPECT_EQ(kLine.Type(), 3);
    EXPECT_EQ(base.Type(), 0);
    EXPECT_EQ(kLine.TestAgainst(base), 0);
    EXPECT_EQ(base.Length(), 0.0);
    EXPECT_EQ(kLine.Scalar(), 0.0);
}

TEST(ULocus, ClosedPointAtWrapsOnce) {
    ULocus_TraversePoint ring = kSquare;
    // On a ring, index 4 reads point 0 and index 5 point 1 without adding to the list. On an open
    // path the same call grows the list up to the index asked for, so reading past the end changes
    // it.
    EXPECT_EQ(ring.PointAt(4).x, 0.0);
    EXPECT_EQ(ring.PointAt(5).x, 10.0);
    EXPECT_EQ(ring.Count(), 4u);
    ULocus_TraversePoint open = kSquareOpen;
    open.PointAt(5); // the growing access of the list
    EXPECT_EQ(open.Count(), 6u);
}

TEST(ULocus, CopiesAndClonesKeepPointsAndTheClosedFlag) {
    ULocus_TraversePoint ring = kSquare;
    ring.PointAt(0).Sections.Set(3, true);
    ring.PointAt(0).Time = 2.0;
    ring.PointAt(0).SetConnected(true);

    // Clone hands over ownership, so the result goes straight into a unique_ptr.
    std::unique_ptr<ULocus_TraversePoint> clone(ring.Clone());
    ULocus_TraversePoint assigned;
    assigned = ring;
    const ULocus_TraversePoint constructed(ring);
    ULocus_TraversePointList list;
    list.AddCopy(ring);
    const ULocus_TraversePointList listCopy(list);
    // The element type is spelled out because the list mixes pointers to const and non-const
    // paths, from which no single type can be deduced.
    for (const ULocus_TraversePoint* p : std::initializer_list<const ULocus_TraversePoint*>{
             clone.get(), &assigned, &constructed, &listCopy.Get(0)}) {
        EXPECT_TRUE(p->IsClosed());
        ASSERT_EQ(p->Count(), 4u);
        EXPECT_TRUE(p->PointAt(0).Sections.Test(3));
        EXPECT_EQ(p->PointAt(0).Time, 2.0);
        EXPECT_TRUE(p->PointAt(0).IsConnected());
        // Depends on the closed flag as well as the points, since an open square contains nothing.
        EXPECT_TRUE(p->Contains({5, 5}));
    }

    ULocus_Traverse plain;
    plain.AddPoint() = Coord2(1, 2);
    plain.AddPoint() = Coord2(3, 4);
    plain.SetClosed(true);
    std::unique_ptr<ULocus_Traverse> plainClone(plain.Clone());
    ULocus_TraverseSmall small;
    // Assign copies between point types and brings the closed flag along.
    small.Assign(plain);
    std::unique_ptr<ULocus_TraverseSmall> smallClone(small.Clone());
    for (const ULocus_TraverseBase* p : {static_cast<const ULocus_TraverseBase*>(plainClone.get()),
                                         static_cast<const ULocus_TraverseBase*>(&small),
                                         static_cast<const ULocus_TraverseBase*>(smallClone.get())}) {
        EXPECT_TRUE(p->IsClosed());
        ExpectPoints(*p, {{1, 2}, {3, 4}});
    }
}

TEST(ULocus, TakingPointsMovesTheSameRecordsAndTheClosedFlag) {
    ULocus_TraversePoint ring = kSquare;
    ring.PointAt(1).Sections.Set(3, true);
    ring.PointAt(1).Time = 2.0;
    ring.PointAt(1).Spare = 7;
    // An empty slot, as an owning array allows.
    ring.UArray<GPSPoint>::SetCount(5);
    // The address is kept to show that the records themselves change hands; a copy would pass the
    // value checks but fail the comparison of addresses.
    const GPSPoint* second = &ring.PointAt(1);

    ULocus_TraversePoint taker = Path({{9, 9}, {8, 8}, {7, 7}});
    taker.TakePoints(ring);
    EXPECT_TRUE(taker.IsClosed());
    ASSERT_EQ(taker.Count(), 5u);
    EXPECT_EQ(&taker.PointAt(1), second);
    EXPECT_TRUE(taker.PointAt(1).Sections.Test(3));
    EXPECT_EQ(taker.PointAt(1).Time, 2.0);
    EXPECT_EQ(taker.PointAt(1).Spare, 7);
    EXPECT_EQ(taker.PointAt(2).x, 10.0);
    // Looked at through the raw array before PointAt(4) is called, so the slot must have been
    // filled by the taking and not by a later access.
    ASSERT_NE(taker.UArray<GPSPoint>::begin()[4], nullptr);
    EXPECT_EQ(taker.PointAt(4).x, 0.0);
    EXPECT_EQ(ring.Count(), 0u);

    // Taking from itself must not clear the list first.
    taker.TakePoints(taker);
    EXPECT_EQ(taker.Count(), 5u);
}

TEST(ULocus, PointAccess) {
    ULocus_TraverseSmall small;
    small.AddPoint() = Coord2(1, 1);
    small.AddPoint() = Coord2(3, 3);
    small.InsertPoint(1) = Coord2(2, 2);
    // The destination comes first: the point at 2 goes to place 0, turning 1, 2, 3 into 3, 1, 2.
    small.MovePoint(0, 2);
    ExpectPoints(small, {{3, 3}, {1, 1}, {2, 2}});
    // An index past the end is ignored, and a range running past it stops at the last point.
    small.RemoveAt(7);
    small.RemoveRange(1, 100);
    ExpectPoints(small, {{3, 3}});
    small.SetCount(3);
    ExpectPoints(small, {{3, 3}, {0, 0}, {0, 0}});
    small.Clear();
    EXPECT_EQ(small.Count(), 0u);

    ULocus_TraversePoint points = kLine;
    GPSPoint mark;
    mark.x = 30;
    mark.SetLabel("end");
    mark.Time = 4.0;
    EXPECT_STREQ(points.AddCopy(mark).Label(), "end");
    EXPECT_EQ(points.PointAt(3).Time, 4.0);
    points.InsertPoint(0).x = -10;
    EXPECT_EQ(points.PointXY(0).x, -10.0);
    EXPECT_EQ(points.PointAt(0).Index1, -1);
    points.RemoveRange(1, 2);
    ExpectPoints(points, {{-10, 0}, {20, 0}, {30, 0}});
    points.SetCount(5); // new places read as (0, 0) until created
    EXPECT_EQ(points.PointXY(4).x, 0.0);
    // Reading coordinates past the end gives 0 and, unlike PointAt on an open path, does not grow
    // the list.
    EXPECT_EQ(points.PointXY(9).x, 0.0);
    EXPECT_EQ(points.Count(), 5u);
}

TEST(ULocus, TraverseIntersectListCopies) {
    TraverseIntersectList a;
    a.Fractions.Add(0.25);
    a.Inside = 1;
    TraverseIntersectList b;
    b = a;
    EXPECT_EQ(b.Fractions.Count(), 1u);
    EXPECT_EQ(b.Inside, 1);
    // Declared without an initialiser, so the zero and false below come from the type's own
    // defaults.
    const ULT_Intersect crossing;
    EXPECT_EQ(crossing.Position, 0.0);
    EXPECT_FALSE(crossing.Entering);
}

// The index answers exactly what the linear search answers.

struct Query {
    Coord2 p;
    bool clamp;
};

void ExpectIndexAgrees(const ULocus_TraverseBase& path, const std::vector<Query>& queries) {
    // The index is built once per path, and the queries then go to it alone.
    ULocus_NearestIndex index;
    index.Build(path);
    EXPECT_EQ(index.Count(), path.Count());
    for (const Query& q : queries) {
        // The two sets start from different values, so an output that neither search writes shows
        // up as a mismatch instead of two equal leftovers.
        double f1 = -7, t1 = -7, d1 = -7, f2 = -8, t2 = -8, d2 = -8;
        const int32_t s1 = path.Nearest(q.p, q.clamp, &f1, &t1, &d1);
        const int32_t s2 = index.Nearest(q.p, q.clamp, &f2, &t2, &d2);
        // Exact equality, not a tolerance: the index may skip segments but has to reach the same
        // arithmetic and the same tie rule, lowest segment first. ASSERT stops at the first
        // mismatch on this path, and the caller carries on with the next path.
        ASSERT_EQ(s1, s2) << "(" << q.p.x << ", " << q.p.y << ") clamp " << q.clamp;
        ASSERT_EQ(f1, f2);
        ASSERT_EQ(t1, t2);
        ASSERT_EQ(d1, d2);
    }
}

TEST(ULocusNearestIndex, AgreesOnTheTables) {
    // Whole-number points from (-6, -6) to (26, 16) reach beyond the shared paths on each side and
    // hit many ties, vertices and edges. Each is asked with and without clamp.
    std::vector<Query> queries;
    for (int x = -6; x <= 26; ++x)
        for (int y = -6; y <= 16; ++y)
            for (bool clamp : {false, true})
                queries.push_back({{x * 1.0, y * 1.0}, clamp});
    for (const ULocus_TraversePoint* path : {&kLine, &kSquare, &kSquareOpen, &kSquareCw, &kCorner}) {
        ExpectIndexAgrees(*path, queries);
    }
    ExpectIndexAgrees(Path({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 0}}), queries);
    ExpectIndexAgrees(Path({{3, 4}, {3, 4}, {3, 4}}), queries);
    ExpectIndexAgrees(Path({{3, 4}, {5, 4}}), queries);
    ExpectIndexAgrees(Path({{3, 4}}), queries);
    ExpectIndexAgrees(ULocus_TraversePoint(), queries);
}

// Random walks with many ties: integer coordinates, repeated points, paths that fold back on themselves.
TEST(ULocusNearestIndex, AgreesOnRandomPaths) {
    // A fixed seed, so the engine gives the same sequence on each run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_real_distribution<double> spread(-40.0, 140.0);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        ULocus_Traverse path;
        // Sizes run from 3 to 1006 points, so the index is tried on short paths as well as long
        // ones.
        const int n = 3 + trial * 17;
        Coord2 at(50, 50);
        for (int i = 0; i < n; ++i) {
            path.AddPoint() = at;
            at.x += step(random);
            at.y += step(random);
        }
        // Every third path is closed, which brings in the closing edge and turns off the extension
        // at the ends.
        path.SetClosed(trial % 3 == 0);
        std::vector<Query> queries;
        for (int k = 0; k < 400; ++k) {
            Coord2 p(spread(random), spread(random));
            if (k % 2) p = Coord2(std::round(p.x / 2) + 50, std::round(p.y / 2) + 50); // on the lattice
            // k % 4 < 2 is out of step with k % 2 above, so lattice and free points each come with
            // clamp on and off.
            queries.push_back({p, k % 4 < 2});
        }
        ExpectIndexAgrees(path, queries);
    }
}

TEST(ULocusNearestIndex, AgreesAlongALongContourInGridCoordinates) {
    // Back-and-forth passes 3 m apart, as a contour pattern, far from the grid origin.
    ULocus_TraversePoint path;
    for (int pass = 0; pass < 40; ++pass)
        for (int i = 0; i <= 250; ++i) {
            GPSPoint& p = path.AddPoint();
            // Odd passes run backwards, so each begins at the x where the one before ended and a
            // straight 3 m step joins them. Forty passes of 251 points make 10040.
            const double along = (pass % 2 ? 250 - i : i) * 2.0;
            p.x = 612000.0 + along + 3.0 * std::sin(along / 40.0);
            p.y = 15432000.0 + pass * 3.0;
        }
    std::vector<Query> queries;
    std::mt19937 random(7);
    // Neighbouring passes meet halfway at 1.5 m, so a spread of 1.2 m puts a good share of the
    // queries nearer to the next pass than to the one they started from.
    std::normal_distribution<double> off(0.0, 1.2);
    for (uint32_t i = 0; i + 1 < path.Count(); i += 3) {
        const Coord2 a = path.PointXY(i);
        queries.push_back({{a.x + off(random), a.y + off(random)}, i % 2 == 0});
    }
    // Two points about a kilometre away and unclamped, where the whole pattern is far off and the
    // extended end segments come into play.
    queries.push_back({{611000.0, 15431000.0}, false});
    queries.push_back({{613000.0, 15433000.0}, false});
    ExpectIndexAgrees(path, queries);
}

} // namespace
