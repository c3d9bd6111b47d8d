#include "GPSRunline.h"
#include "RunlineOffset.h"
#include "TestRunlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

using UVector::Coord2;

namespace {

constexpr double kEps = 1e-9;
constexpr double kMm = 0.001; // corner segments displace points by a fraction of a millimetre
constexpr bool kOpen = false;
constexpr bool kClosed = true;

GPSRunline Contour(const std::vector<Coord2>& points, bool closed = kOpen) {
    return MakeRunline(GPSRunline::kContour, points, closed);
}

void ExpectPoints(const ULocus_TraverseBase& t, std::initializer_list<Coord2> expected, double tolerance) {
    ASSERT_EQ(t.Count(), expected.size());
    uint32_t i = 0;
    for (const Coord2& e : expected) {
        EXPECT_NEAR(t.PointXY(i).x, e.x, tolerance) << "point " << i;
        EXPECT_NEAR(t.PointXY(i).y, e.y, tolerance) << "point " << i;
        ++i;
    }
}

// Joined bits as a string, "0111" for an open line of four points.
std::string JoinedBits(const ULocus_TraversePoint& t) {
    std::string s;
    for (uint32_t i = 0; i < t.Count(); ++i)
        s += t.PointAt(i).IsConnected() ? '1' : '0';
    return s;
}

bool HasPointNear(const ULocus_TraverseBase& t, const Coord2& p, double within) {
    for (uint32_t i = 0; i < t.Count(); ++i)
        if (t.PointXY(i).Distance(p) < within) return true;
    return false;
}

// Straight lines and circles

TEST(RunlineOffset, StraightLines) {
    struct Row {
        uint32_t type;
        std::initializer_list<Coord2> points;
        double heading;
        double offset;
        Coord2 first, second;
    };
    const Row rows[] = {
        // A+: through the point along the compass heading, 20 km either way, moved to the right.
        {GPSRunline::kStraightAPlus, {{0, 0}}, 90.0, 2.0, {-20000, -2}, {20000, -2}},
        {GPSRunline::kStraightAPlus, {{100, 200}}, 0.0, -5.0, {95, -19800}, {95, 20200}},
        {GPSRunline::kStraightAPlus, {{0, 0}, {50, 50}}, 180.0, 1.0, {-1, 20000}, {-1, -20000}},
        // A-B: the segment itself, not extended.
        {GPSRunline::kStraightAB, {{0, 0}, {0, 100}}, 0.0, 3.0, {3, 0}, {3, 100}},
        {GPSRunline::kStraightAB, {{0, 0}, {10, 0}, {99, 99}}, 45.0, 2.0, {0, -2}, {10, -2}},
        {GPSRunline::kStraightAB, {{5, 5}, {-5, 5}}, 0.0, 0.0, {5, 5}, {-5, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        GPSRunline r = MakeRunline(row.type, row.points);
        r.Heading = UDegree(row.heading);
        ULocus_TraversePoint out;
        ASSERT_TRUE(r.GenerateLine(out, row.offset, false));
        ExpectPoints(out, {row.first, row.second}, 1e-5);
        EXPECT_FALSE(out.IsClosed());
        EXPECT_EQ(JoinedBits(out), "01");
        EXPECT_EQ(out.PointAt(1).z, 0.0);
        EXPECT_EQ(out.PointAt(1).Flags, GPSPoint::kJoined);
    }
}

TEST(RunlineOffset, TooFewPointsGiveFalse) {
    struct Row {
        uint32_t type;
        std::initializer_list<Coord2> points;
    };
    const Row rows[] = {
        {GPSRunline::kStraightAPlus, {}},
        {GPSRunline::kStraightAB, {{1, 1}}},
        {GPSRunline::kStraightAB, {{1, 1}, {1, 1}}}, // no direction to move across
        {GPSRunline::kContour, {{1, 1}}},
        {GPSRunline::kContour, {{1, 1}, {1, 1}, {1, 1}}},
        {GPSRunline::kCircle, {{10, 0}, {0, 10}}},
        {GPSRunline::kCircle, {{0, 0}, {5, 5}, {10, 10}}}, // collinear: parallel bisectors
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        GPSRunline r = MakeRunline(row.type, row.points);
        ULocus_TraversePoint out;
        out.AddPoint();
        EXPECT_FALSE(r.GenerateLine(out, 1.0, false));
        EXPECT_EQ(out.Count(), 0u);
    }
}

TEST(RunlineOffset, CircleThroughThreePoints) {
    GPSRunline r = MakeRunline(GPSRunline::kCircle, {{10, 0}, {0, 10}, {-10, 0}});
    ULocus_TraversePoint out;
    EXPECT_FALSE(r.GenerateLine(out, -10.0, false)); // shrinks to nothing

    ASSERT_TRUE(r.GenerateLine(out, 5.0, false));
    ASSERT_EQ(out.Count(), 720u);
    EXPECT_TRUE(out.IsClosed());
    for (uint32_t k = 0; k < out.Count(); ++k) {
        EXPECT_NEAR(out.PointXY(k).Length(), 15.0, 1e-9) << k;
        EXPECT_TRUE(out.PointAt(k).IsConnected()) << k;
    }
    EXPECT_NEAR(out.PointXY(0).x, 15.0, kEps);
    EXPECT_NEAR(out.PointXY(0).y, 0.0, kEps);
    EXPECT_NEAR(out.PointXY(180).x, 0.0, 1e-6); // half-degree steps counter-clockwise
    EXPECT_NEAR(out.PointXY(180).y, 15.0, kEps);

    ASSERT_TRUE(r.GenerateLine(out, -9.5, false));
    EXPECT_NEAR(out.PointXY(0).x, 0.5, kEps);

    // Circles never cross themselves: the one piece is the line itself.
    ULocus_TraversePointList pieces;
    ASSERT_TRUE(r.GeneratePieces(pieces, 5.0, false));
    ASSERT_EQ(pieces.Count(), 1u);
    EXPECT_EQ(pieces.Get(0).Count(), 720u);
}

// Contours

TEST(RunlineOffset, OuterCornerIsCut) {
    // A left turn through a right angle, both legs longer than 5 m; offset to the outer side.
    GPSRunline r = Contour({{0, 0}, {20, 0}, {20, 20}});
    ULocus_TraversePoint out;
    ASSERT_TRUE(r.GenerateLine(out, 5.0, false));
    const double cut = 5.0 * std::tan(UPi / 8.0); // each leg stops this short of the mitre
    ExpectPoints(out, {{0, -5}, {20 + cut, -5}, {25, -cut}, {25, 20}}, kMm);
    EXPECT_EQ(JoinedBits(out), "0111");
    const ULine2P piece = out.SegmentAt(1);
    EXPECT_NEAR(piece.Length(), 2.0 * cut + 0.001, 1e-4); // about 4.14 m: the 1 mm piece, grown
    EXPECT_NEAR(ULine2S(piece.first, piece.second).Heading().Value(), UPi / 4.0, 1e-3);

    // The inner side is a plain mitre.
    ASSERT_TRUE(r.GenerateLine(out, -5.0, false));
    ExpectPoints(out, {{0, 5}, {15, 5}, {15, 20}}, kEps);
}

TEST(RunlineOffset, LargeOuterOffsetKeepsCutPiecesShort) {
    GPSRunline r = Contour({{0, 0}, {100, 0}, {100, 100}});
    ULocus_TraversePoint out;
    ASSERT_TRUE(r.GenerateLine(out, 60.0, false));
    ASSERT_GT(out.Count(), 6u);
    // The legs stay at the offset; the cut pieces lie outside the 60 m circle around the corner and
    // close to it.
    EXPECT_NEAR(out.PointXY(0).y, -60.0, kMm);
    EXPECT_NEAR(out.PointXY(out.Count() - 1).x, 160.0, kMm);
    for (uint32_t i = 1; i + 1 < out.Count(); ++i) {
        const double fromCorner = out.PointXY(i).Distance(Coord2(100, 0));
        EXPECT_GE(fromCorner, 60.0 - kMm) << i;
        EXPECT_LE(fromCorner, 61.0) << i;
    }
}

TEST(RunlineOffset, InnerSegmentsVanishAndNeighboursRejoin) {
    struct Row {
        GPSRunline runline;
        double offset;
        std::initializer_list<Coord2> expected;
    };
    const Row rows[] = {
        // The short segments of a bend shrink to nothing towards the inside; the long legs meet.
        {Contour({{0, 0}, {50, 0}, {52, 1}, {53, 3}, {53, 50}}), -6.0, {{0, 6}, {47, 6}, {47, 50}}},
        {Contour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, kClosed),
         -10.0,
         {{10, 10}, {90, 10}, {90, 90}, {10, 90}}},
        {Contour({{0, 0}, {30, 0}, {0, 40}}, kClosed), -5.0, {{5, 5}, {20, 5}, {5, 25}}},
        // Turning straight back: the longer segment keeps what reaches beyond the shorter one.
        {Contour({{0, 0}, {10, 0}, {4, 0}, {4, 10}}), -1.0, {{0, 1}, {3, 1}, {3, 10}}},
        {Contour({{0, 0}, {4, 0}, {-6, 0}, {-6, 10}}), 1.0, {{0, 1}, {-5, 1}, {-5, 10}}},
        {Contour({{0, 0}, {5, 0}, {10, 0}, {5, 0}, {5, 10}}), -1.0, {{0, 1}, {4, 1}, {4, 10}}},
        {Contour({{0, 0}, {10, 0}, {4, 0}}), -1.0, {{0, 1}, {4, 1}}}, // out and back: what is left of it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        GPSRunline r = row.runline;
        ULocus_TraversePoint out;
        ASSERT_TRUE(r.GenerateLine(out, row.offset, true));
        ExpectPoints(out, row.expected, 1e-6);
        EXPECT_EQ(out.IsClosed(), r.IsClosed());
    }
}

TEST(RunlineOffset, LineThatVanishesGivesFalse) {
    GPSRunline corner = Contour({{0, 0}, {20, 0}, {20, 20}});
    GPSRunline square = Contour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, kClosed);
    ULocus_TraversePoint out;
    EXPECT_FALSE(corner.GenerateLine(out, -25.0, false));
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_FALSE(square.GenerateLine(out, -60.0, false));
    ULocus_TraversePointList pieces;
    EXPECT_FALSE(square.GeneratePieces(pieces, -60.0, false));
}

TEST(RunlineOffset, EndStubsReplaceVanishedEnds) {
    struct Row {
        GPSRunline runline;
        bool noEndStubs;
        std::initializer_list<Coord2> expected;
        const char* joined;
    };
    const Row rows[] = {
        // The 1 m first segment vanishes at the inner corner; a 1 cm stub along it leads in.
        {Contour({{0, 0}, {1, 0}, {1, 20}}), false, {{-2.01, 1}, {-2, 1}, {-2, 20}}, "011"},
        {Contour({{0, 0}, {1, 0}, {1, 20}}), true, {{-2, 1}, {-2, 20}}, "01"},
        // The last segment vanishes: the stub leads out along it.
        {Contour({{0, 0}, {0, 20}, {-1, 20}}), false, {{-3, 0}, {-3, 19}, {-3.01, 19}}, "011"},
        // Nothing vanished: no stubs.
        {Contour({{0, 0}, {20, 0}, {20, 20}}), false, {{0, 3}, {17, 3}, {17, 20}}, "011"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        GPSRunline r = row.runline;
        ULocus_TraversePoint out;
        ASSERT_TRUE(r.GenerateLine(out, -3.0, row.noEndStubs));
        ExpectPoints(out, row.expected, 1e-9);
        EXPECT_EQ(JoinedBits(out), row.joined);
    }
}

TEST(RunlineOffset, RepeatedPointsAreLeftOut) {
    // A repeated point has no direction: the line is that of the runline without it.
    GPSRunline plain = Contour({{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    GPSRunline repeated = Contour({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {20, 10}});
    ULocus_TraversePoint a, b;
    ASSERT_TRUE(plain.GenerateLine(a, 2.0, false));
    ASSERT_TRUE(repeated.GenerateLine(b, 2.0, false));
    ASSERT_EQ(a.Count(), b.Count());
    for (uint32_t i = 0; i < a.Count(); ++i)
        EXPECT_EQ(a.PointXY(i).Distance(b.PointXY(i)), 0.0) << i;

    // A closed ring recorded back to its start, with a break on the repeated last point.
    GPSRunline ring = Contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, kClosed);
    ring.PointAt(0).SetConnected(false);
    ASSERT_TRUE(ring.GenerateLine(a, -2.0, false));
    ExpectPoints(a, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}, 1e-9);
    EXPECT_TRUE(a.IsClosed());
    EXPECT_TRUE(ring.PointAt(0).IsConnected()); // the first point's joined bit follows the closed flag
}

TEST(RunlineOffset, SegmentStepLimits) {
    struct Row {
        double length, startTangent, endTangent, startAngle, endAngle;
        bool settled, reversed;
        double step;
        bool takesAll;
        double limit;
        bool collapses, reaches;
    };
    const double t = 0.5; // a metre of offset grows the segment by a metre
    const Row rows[] = {
        {10, 0, 0, 0, 0, false, true, 3, false, 0, true, false},          // reversed: no step at all
        {10, 0.5, -0.5, 1, -1, false, false, 100, true, 0, false, false}, // turns cancel: any step
        {10, -1, -1, -1.5, -1.5, false, false, 3, true, 0, false, false}, // shrinks, 5 m to go
        {10, -1, -1, -1.5, -1.5, false, false, 5, false, 5, true, false},
        {10, 1, 1, 1.5, 1.5, false, false, -8, false, -5, true, false},
        {2, t, t, 1, 1, false, false, 10, false, 3, false, true}, // grows to 5 m after 3 m
        {2, t, t, 1, 1, false, false, 3, true, 0, false, false},
        {10, 0.02, 0.02, 0.04, 0.04, false, false, 300, false, 250, false, true}, // nearly straight: 20 m
        {2, t, t, 1, 1, true, false, 10, true, 0, false, false},                  // settled
        {8, t, t, 1, 1, false, false, 10, false, 0, false, true},                 // already too long
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        GPSLayoutSegment s;
        s.Line = ULine2S(Coord2(0, 0), Coord2(row.length, 0));
        s.StartTangent = row.startTangent;
        s.EndTangent = row.endTangent;
        s.StartAngle = row.startAngle;
        s.EndAngle = row.endAngle;
        s.Settled = row.settled;
        s.EndReversed = row.reversed;
        double step = row.step;
        bool collapses = true;
        bool reaches = true;
        EXPECT_EQ(s.StepLimit(step, collapses, reaches), row.takesAll);
        if (!row.takesAll) {
            EXPECT_NEAR(step, row.limit, 1e-9);
        }
        EXPECT_EQ(collapses, row.collapses);
        EXPECT_EQ(reaches, row.reaches);
    }
}

TEST(RunlineOffset, SegmentJoinAndOffset) {
    GPSLayoutSegment p, s;
    p.Line = ULine2S(Coord2(-10, 0), Coord2(0, 0));
    s.Line = ULine2S(Coord2(0, 0), Coord2(0, 10)); // a left turn of a quarter circle
    s.Joined = true;
    EXPECT_FALSE(s.Join(p));
    EXPECT_NEAR(s.StartTangent, 1.0, 1e-12);
    EXPECT_NEAR(p.EndTangent, 1.0, 1e-12);
    EXPECT_NEAR(s.StartAngle, UPi / 2.0, 1e-9);

    // Two metres to the right: the start moves back along the line to the mitre, the end stays level.
    s.Offset(2.0);
    EXPECT_NEAR(s.Line.start.x, 2.0, 1e-12);
    EXPECT_NEAR(s.Line.start.y, -2.0, 1e-12);
    EXPECT_NEAR(s.Line.PointAt(1.0, false).y, 10.0, 1e-12);
    p.Offset(2.0);
    EXPECT_NEAR(p.Line.PointAt(1.0, false).x, 2.0, 1e-12); // the two ends still meet
    EXPECT_NEAR(p.Line.PointAt(1.0, false).y, -2.0, 1e-12);

    // Straight back: both ends are marked and the segments no longer move.
    GPSLayoutSegment back;
    back.Line = ULine2S(Coord2(0, 0), Coord2(-5, 0));
    back.Joined = true;
    GPSLayoutSegment forth;
    forth.Line = ULine2S(Coord2(-5, 0), Coord2(0, 0));
    EXPECT_TRUE(back.Join(forth));
    EXPECT_TRUE(back.StartReversed);
    EXPECT_TRUE(forth.EndReversed);
    back.Offset(3.0);
    EXPECT_EQ(back.Line.start.y, 0.0);

    // A break clears the corner.
    back.Joined = false;
    EXPECT_FALSE(back.Join(forth));
    EXPECT_FALSE(back.StartReversed);
    EXPECT_FALSE(forth.EndReversed);
    EXPECT_EQ(back.StartTangent, 0.0);
    EXPECT_EQ(forth.EndAngle, 0.0);
}

// The offset line lies at the asked offset: every stretch that runs along a runline segment is exactly
// there, with the sign of the side, and no corner comes closer to the runline than the offset.
TEST(RunlineOffset, LinesLieAtTheOffset) {
    std::mt19937 random(20240501);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint32_t measured = 0;

    const auto check = [&](GPSRunline& r, double d) {
        ULocus_TraversePoint out;
        ASSERT_TRUE(r.GenerateLine(out, d, false));
        const int32_t lastSegment = int32_t(r.VertexCount()) - 2;
        for (uint32_t i = 0; i < out.Count(); ++i) {
            const Coord2 a = out.PointXY(i);
            // Near a vanished end segment the line starts on the next one, nearer than the offset.
            const int32_t nearest = r.Nearest(a, false);
            if (r.IsClosed() || (nearest != 0 && nearest != lastSegment)) {
                EXPECT_GE(std::fabs(r.SignedDistance(a, false)), std::fabs(d) - kMm) << "vertex " << i;
            }
            if (i + 1 >= out.Count()) continue;
            const Coord2 b = out.PointXY(i + 1);
            const Coord2 mid = a.Sum(b).Scaled(0.5);
            double t = 0.0;
            double distance = 0.0;
            const ULine2P s = r.SegmentAt(uint32_t(r.Nearest(mid, false, nullptr, &t, &distance)));
            const double turn = std::remainder(std::atan2(b.y - a.y, b.x - a.x) -
                                                   std::atan2(s.second.y - s.first.y, s.second.x - s.first.x),
                                               2.0 * M_PI);
            if (t <= 0.0 || t >= 1.0 || std::fabs(turn) > 1e-6) continue; // a corner piece
            EXPECT_NEAR(distance, d, kMm) << "segment " << i;
            ++measured;
        }
    };

    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const double d = (unit(random) * 2.0 - 1.0) * 20.0;
        const double base = unit(random) * 2.0 * M_PI;
        const Coord2 origin(500000.0 + 1000.0 * unit(random), 15000000.0 + 1000.0 * unit(random));

        // An A-B line.
        GPSRunline ab =
            MakeRunline(GPSRunline::kStraightAB, {origin, origin.Sum(Coord2(200.0, 0.0).Rotate(base))});
        check(ab, d);

        // A winding open contour: turns up to 45 degrees, never heading back.
        GPSRunline contour;
        contour.Type = GPSRunline::kContour;
        Coord2 p = origin;
        double h = 0.0;
        const int n = 3 + int(random() % 40);
        for (int k = 0; k < n; ++k) {
            GPSPoint& q = contour.AddPoint();
            q.x = p.x;
            q.y = p.y;
            q.SetConnected(true);
            p.Add(Coord2(1.0 + 19.0 * unit(random), 0.0).Rotate(base + h));
            h = std::clamp(h + (unit(random) * 2.0 - 1.0) * M_PI / 4.0, -M_PI / 2.0, M_PI / 2.0);
        }
        check(contour, d);

        // A closed polygon around a centre, moved out or in, never past the centre.
        std::vector<double> angles(3 + random() % 30);
        for (double& a : angles)
            a = unit(random) * 2.0 * M_PI;
        std::sort(angles.begin(), angles.end());
        double gap = angles.front() + 2.0 * M_PI - angles.back();
        for (size_t k = 1; k < angles.size(); ++k)
            gap = std::max(gap, angles[k] - angles[k - 1]);
        if (gap > 0.9 * M_PI) continue; // the centre would lie outside
        const double radius = 20.0 + 100.0 * unit(random);
        const bool clockwise = unit(random) < 0.5;
        GPSRunline ring;
        ring.Type = GPSRunline::kContour;
        for (double a : angles) {
            GPSPoint& q = ring.AddPoint();
            q.x = origin.x + radius * std::cos(clockwise ? -a : a);
            q.y = origin.y + radius * std::sin(clockwise ? -a : a);
            q.SetConnected(true);
        }
        ring.SetClosed(true);
        double inner = radius;
        for (uint32_t k = 0; k < ring.Count(); ++k) {
            const ULine2P s = ring.SegmentAt(k);
            inner = std::min(inner, std::fabs(ULine2S(s.first, s.second).DistanceTo(origin, true)));
        }
        // Outward is to the right of a counter-clockwise ring.
        const double outward = unit(random) < 0.5 ? unit(random) * radius : -unit(random) * 0.95 * inner;
        check(ring, clockwise ? -outward : outward);
    }
    EXPECT_GT(measured, 3000u);
}

// Pieces

TEST(RunlinePieces, LineWithoutCrossingsIsTheOnlyPiece) {
    GPSRunline r = Contour({{0, 0}, {20, 0}, {20, 20}});
    ULocus_TraversePoint line;
    ASSERT_TRUE(r.GenerateLine(line, 5.0, false));
    ULocus_TraversePointList pieces;
    pieces.AddNew();
    pieces.AddNew();
    ASSERT_TRUE(r.GeneratePieces(pieces, 5.0, false));
    ASSERT_EQ(pieces.Count(), 1u);
    ASSERT_EQ(pieces.Get(0).Count(), line.Count());
    for (uint32_t i = 0; i < line.Count(); ++i) {
        EXPECT_EQ(pieces.Get(0).PointXY(i).Distance(line.PointXY(i)), 0.0);
        EXPECT_EQ(pieces.Get(0).PointAt(i).Flags, line.PointAt(i).Flags);
    }
    EXPECT_FALSE(pieces.Get(0).IsClosed());
}

TEST(RunlinePieces, ClosedLineTurningInsideOutGivesFalse) {
    // Moved inwards further than it is wide, this ring comes out as a small ring turning the other way.
    GPSRunline r = Contour({{9, 20}, {-29, 11}, {-9, 0}, {-16, -9}, {10, -7}}, kClosed);
    ULocus_TraversePoint line;
    ASSERT_TRUE(r.GenerateLine(line, -14.0, false));
    ASSERT_NE(line.Orientation(), r.Orientation());
    ULocus_TraversePointList pieces;
    EXPECT_FALSE(r.GeneratePieces(pieces, -14.0, false));
    ASSERT_EQ(pieces.Count(), 1u);
    EXPECT_EQ(pieces.Get(0).Count(), 0u);
}

TEST(RunlinePieces, LoopsTurningTheRunlinesWayAreKept) {
    // Two rooms joined by a corridor 10 m wide: 7 m inwards the corridor closes and each room keeps a ring.
    GPSRunline dumbbell = Contour({{0, -20},
                                   {40, -20},
                                   {40, -5},
                                   {70, -5},
                                   {70, -20},
                                   {110, -20},
                                   {110, 20},
                                   {70, 20},
                                   {70, 5},
                                   {40, 5},
                                   {40, 20},
                                   {0, 20}},
                                  kClosed);
    ULocus_TraversePointList pieces;
    ASSERT_TRUE(dumbbell.GeneratePieces(pieces, -7.0, false));
    ASSERT_EQ(pieces.Count(), 2u);
    for (const Coord2& centre : {Coord2(20, 0), Coord2(90, 0)}) {
        const int inside = pieces.Get(0).Contains(centre) + pieces.Get(1).Contains(centre);
        EXPECT_EQ(inside, 1);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        const ULocus_TraversePoint& piece = pieces.Get(k);
        EXPECT_TRUE(piece.IsClosed());
        EXPECT_EQ(piece.Orientation(), dumbbell.Orientation());
        EXPECT_NEAR(piece.Area(), 26.0 * 26.0, 10.0);
        for (uint32_t i = 0; i < piece.Count(); ++i)
            EXPECT_EQ(piece.PointAt(i).Flags, GPSPoint::kJoined);
    }
}

TEST(RunlinePieces, LoopsTurningTheOtherWayAreDropped) {
    // A square with a narrow mouth at the top opening into a chamber. Moved 3 m outwards the mouth
    // closes; the chamber is then a ring turning clockwise, a hole, and goes.
    GPSRunline keyhole = Contour({{0, 0},
                                  {100, 0},
                                  {100, 100},
                                  {52, 100},
                                  {52, 80},
                                  {70, 80},
                                  {70, 50},
                                  {30, 50},
                                  {30, 80},
                                  {48, 80},
                                  {48, 100},
                                  {0, 100}},
                                 kClosed);
    ULocus_TraversePoint line;
    ASSERT_TRUE(keyhole.GenerateLine(line, 3.0, false));
    const Coord2 chamberCorner(67, 53);
    ASSERT_TRUE(HasPointNear(line, chamberCorner, 0.01));

    ULocus_TraversePointList pieces;
    ASSERT_TRUE(keyhole.GeneratePieces(pieces, 3.0, false));
    ASSERT_GE(pieces.Count(), 1u);
    EXPECT_TRUE(pieces.Get(0).Contains(Coord2(-2, 50))); // the outer ring comes first
    for (uint32_t k = 0; k < pieces.Count(); ++k) {
        EXPECT_EQ(pieces.Get(k).Orientation(), keyhole.Orientation()) << k;
        EXPECT_FALSE(HasPointNear(pieces.Get(k), chamberCorner, 0.01)) << k;
    }
}

TEST(RunlinePieces, LoopOfAnOpenLineStaysClosed) {
    // An open line running round a square and on past its start: 10 m inwards the last leg crosses the
    // first. The loop turns the runline's way and is kept; so is the open line before and after it, the
    // main piece, whatever the winding of the chord that would close it.
    GPSRunline r = Contour({{5, 0}, {100, 0}, {100, 100}, {0, 100}, {0, -20}});
    ULocus_TraversePointList pieces;
    ASSERT_TRUE(r.GeneratePieces(pieces, -10.0, false));
    ASSERT_EQ(pieces.Count(), 2u);
    const ULocus_TraversePoint& main = pieces.Get(0);
    EXPECT_FALSE(main.IsClosed());
    EXPECT_EQ(JoinedBits(main), "011");
    ExpectPoints(main, {{5, 10}, {10, 10}, {10, -20}}, 1e-6);
    const ULocus_TraversePoint& loop = pieces.Get(1);
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_EQ(JoinedBits(loop), "1111");
    ExpectPoints(loop, {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, 1e-6);
}

TEST(RunlinePieces, SplitAtCrossingsCutsOutTheLoop) {
    // The last segment crosses the first at (5, 0).
    ULocus_TraversePointList pieces;
    ULocus_TraversePoint& source = pieces.AddNew();
    for (const Coord2& c : {Coord2(0, 0), Coord2(10, 0), Coord2(10, 10), Coord2(5, 10), Coord2(5, -5)}) {
        GPSPoint& p = source.AddPoint();
        p.x = c.x;
        p.y = c.y;
    }
    GPSRunlineIntersectList crossings;
    FindRunlineCrossings(source, crossings);
    ASSERT_EQ(crossings.Count(), 1u);
    EXPECT_EQ(crossings.Get(0).i, 0u);
    EXPECT_EQ(crossings.Get(0).j, 3u);
    EXPECT_NEAR(crossings.Get(0).t1, 0.5, kEps);
    EXPECT_NEAR(crossings.Get(0).t2, 10.0 / 15.0, kEps);
    source.PointAt(0).Flags |= 4;
    source.PointAt(3).Flags |= 4;

    SplitAtCrossings(pieces, crossings, 0, true); // one traverse only: nothing happens
    ASSERT_EQ(pieces.Count(), 1u);
    pieces.AddNew();
    SplitAtCrossings(pieces, crossings, 1, true); // no such crossing
    EXPECT_EQ(pieces.Get(1).Count(), 0u);

    SplitAtCrossings(pieces, crossings, 0, true);
    ASSERT_EQ(pieces.Count(), 3u);
    ExpectPoints(pieces.Get(1), {{0, 0}, {5, 0}, {5, -5}}, kEps);
    ExpectPoints(pieces.Get(2), {{5, 0}, {10, 0}, {10, 10}, {5, 10}}, kEps);
}

// The crossing search passes over pairs by their boxes; it must find exactly what trying every pair finds.
TEST(RunlinePieces, CrossingSearchFindsEveryPair) {
    std::mt19937 random(77);
    std::uniform_real_distribution<double> step(-30.0, 30.0);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        ULocus_TraversePoint line;
        Coord2 p(600000.0, 5000000.0);
        const uint32_t n = 4 + random() % 150;
        for (uint32_t k = 0; k < n; ++k) {
            GPSPoint& q = line.AddPoint();
            q.x = p.x;
            q.y = p.y;
            p.Add(Coord2(step(random), step(random)));
        }
        line.SetClosed(trial % 2 == 0);

        std::vector<GPSRunlineIntersect> expected;
        const uint32_t m = line.VertexCount() - 1;
        for (uint32_t i = 0; i + 2 < m; ++i) {
            const uint32_t last = (line.IsClosed() && i == 0) ? m - 2 : m - 1;
            const ULine2P a = line.SegmentAt(i);
            for (uint32_t j = i + 2; j <= last; ++j) {
                const ULine2P b = line.SegmentAt(j);
                double t1 = 0.0;
                double t2 = 0.0;
                if (ULine2S(a.first, a.second).Intersect(ULine2S(b.first, b.second), &t1, &t2) && t1 >= 0.0 &&
                    t1 < 1.0 && t2 >= 0.0 && t2 < 1.0)
                    expected.push_back({t1, i, t2, j});
            }
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.i != b.i ? a.i < b.i : a.t1 < b.t1; });

        GPSRunlineIntersectList found;
        FindRunlineCrossings(line, found);
        ASSERT_EQ(found.Count(), expected.size());
        for (uint32_t k = 0; k < found.Count(); ++k) {
            EXPECT_EQ(found.Get(k).i, expected[k].i);
            EXPECT_EQ(found.Get(k).j, expected[k].j);
            EXPECT_EQ(found.Get(k).t1, expected[k].t1);
            EXPECT_EQ(found.Get(k).t2, expected[k].t2);
        }
    }
}

} // namespace

TEST(RunlinePieces, OpenLineWithoutCrossingsIsKeptWhateverTheChordWinding) {
    // The chord closing this line winds one way at offset 0, the extended path line the other.
    GPSRunline r = Contour({{5, 50}, {30, 60}, {60, 45}, {95, 55}});
    for (double offset : {0.0, 5.0, -5.0}) {
        ULocus_TraversePointList pieces;
        EXPECT_TRUE(r.GeneratePieces(pieces, offset, false)) << offset;
        EXPECT_EQ(pieces.Count(), 1u) << offset;
        EXPECT_TRUE(r.GeneratePathPieces(pieces, offset, false)) << offset;
        ASSERT_EQ(pieces.Count(), 1u) << offset;
        EXPECT_GT(pieces.Get(0).Length(), 4000.0) << offset; // extended 2000 m at each end
    }
}

// The step-by-step segment offset, moving every segment at every event: the reference the lazy one in
// the model must match.
namespace reference {

constexpr double kNoLength2 = 1e-10;                  // squared: pairs closer than 0.01 mm carry no direction
constexpr double kCornerLength = 0.001;               // the short segment inserted at a corner
constexpr double kCornerMin = 0.001;                  // a corner segment with any turn below this is dropped

double SegmentHeading(const ULine2S& line) {
    return std::atan2(line.direction.y, line.direction.x);
}

// The segments of one offset, with the removal bookkeeping every operation shares.
class SegmentOffset {
public:
    SegmentOffset(UArray<GPSLayoutSegment>& segments, bool closed) : s_(segments), closed_(closed) {}

    bool firstRemoved = false;
    bool lastRemoved = false;
    bool reversal = false; // a join found a reversal that the next clean-up must resolve

    void Run(double offset);

private:
    GPSLayoutSegment& At(uint32_t i) { return s_.Get(i); }
    uint32_t Count() const { return s_.Count(); }

    void Remove(uint32_t i) {
        if (i == 0) firstRemoved = true;
        if (i + 1 == Count()) lastRemoved = true;
        s_.DeleteAt(i);
    }
    // Joins segment i with its predecessor (the last one for i = 0); true on a reversal.
    bool JoinAt(uint32_t i) {
        const uint32_t previous = i > 0 ? i - 1 : Count() - 1;
        return At(i).Join(At(previous));
    }

    void CleanReversals();
    void RemoveCollapsed(uint32_t k);
    void InsertCorners(uint32_t k);

    UArray<GPSLayoutSegment>& s_;
    const bool closed_;
};

// A segment turning straight back over its predecessor is merged with it: the shorter one goes and the
// longer one keeps only what reaches beyond the other.
void SegmentOffset::CleanReversals() {
    while (reversal) {
        reversal = false;
        uint32_t i = 0;
        while (i < Count()) {
            GPSLayoutSegment& a = At(i);
            if (!a.EndReversed) {
                ++i;
                continue;
            }
            if (Count() < 2) {
                // Nothing to merge with: the mark only goes.
                reversal |= JoinAt(i);
                ++i;
                continue;
            }
            const uint32_t j = i + 1 < Count() ? i + 1 : 0;
            GPSLayoutSegment& b = At(j);
            const double la = a.Line.Length();
            const double lb = b.Line.Length();
            uint32_t survivor;
            bool survivorIsB;
            if (la < lb) {
                // B now runs from A's start to its own end: what is left of it once the stretch back over
                // A is gone. A break before A becomes a break before B.
                b.Line.SetStart(a.Line.start);
                b.Joined = a.Joined;
                Remove(i);
                survivor = j > i ? i : j;
                survivorIsB = true;
            } else {
                a.Line.SetLength(la - lb);
                Remove(j);
                survivor = j > i ? i : i - 1;
                survivorIsB = false;
            }
            if (At(survivor).Line.Length() * At(survivor).Line.Length() <= kNoLength2) {
                // Equal lengths: nothing is left of either; the neighbours meet directly.
                const bool joined = At(survivor).Joined;
                Remove(survivor);
                if (Count() == 0) return;
                if (survivor >= Count()) survivor = 0;
                if (!joined) At(survivor).Joined = false;
                reversal |= JoinAt(survivor);
                i = survivor > 0 ? survivor - 1 : 0;
                continue;
            }
            // Also with a single segment left: a stale reversal mark would make it collapse.
            if (survivorIsB)
                reversal |= JoinAt(survivor);
            else
                reversal |= JoinAt(survivor + 1 < Count() ? survivor + 1 : 0);
            i = survivor;
        }
    }
}

void SegmentOffset::RemoveCollapsed(uint32_t k) {
    for (;;) {
        const uint32_t count = Count();
        GPSLayoutSegment& s = At(k);
        const uint32_t next = k + 1 < count ? k + 1 : 0;
        if (!s.Joined && next != k) At(next).Joined = false;
        // Across a turn of half a circle or more the neighbours would meet inside out: the next segment
        // goes as well.
        if (k != 0 && k + 1 != count && s.Joined && At(k + 1).Joined &&
            std::fabs(s.EndAngle + s.StartAngle) >= UPi) {
            Remove(k);
            continue;
        }
        Remove(k);
        if (Count() == 0) return;
        if (k >= Count()) k = 0;
        reversal |= JoinAt(k);
        return;
    }
}

// The segment has grown as long as it may at a corner: 1 mm segments halfway through each of its corners
// take over the growth there, so a convex corner is cut progressively instead of mitred to a spike.
void SegmentOffset::InsertCorners(uint32_t k) {
    GPSLayoutSegment* seg = &At(k);
    seg->Settled = true;
    const uint32_t count = Count();
    GPSLayoutSegment* previous = nullptr;
    GPSLayoutSegment* next = nullptr;
    if (seg->Joined && count >= 2) {
        if (k > 0)
            previous = &At(k - 1);
        else if (closed_)
            previous = &At(count - 1);
    }
    if (k + 1 < count)
        next = &At(k + 1);
    else if (closed_ && count >= 2)
        next = &At(0);
    if (next && !next->Joined) next = nullptr;
    if (previous) previous->Settled = true;
    if (next) next->Settled = true;

    const double h = SegmentHeading(seg->Line);
    GPSLayoutSegment* m = nullptr;
    if (next) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h + seg->EndAngle / 2.0));
        m = &s_.InsertNew(k + 1);
        m->Joined = true;
        m->Line.start = next->Line.start.Difference(d.Scaled(0.5));
        m->Line.direction = d;
        next->Line.SetStart(m->Line.start.Sum(d));
    }
    uint32_t mIndex = k + 1;
    if (previous) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h - seg->StartAngle / 2.0));
        GPSLayoutSegment& q = s_.InsertNew(k);
        q.Joined = true;
        q.Line.start = seg->Line.start.Difference(d.Scaled(0.5));
        q.Line.direction = d;
        seg->Line.SetStart(q.Line.start.Sum(d));
        reversal |= q.Join(*previous);
        reversal |= seg->Join(q);
        if (std::fabs(q.StartTangent) < kCornerMin || std::fabs(q.StartAngle) < kCornerMin ||
            std::fabs(q.EndTangent) < kCornerMin || std::fabs(q.EndAngle) < kCornerMin) {
            s_.DeleteAt(k);
            reversal |= seg->Join(*previous);
        } else {
            ++mIndex;
        }
    }
    if (m) {
        reversal |= m->Join(*seg);
        reversal |= next->Join(*m);
        if (std::fabs(m->StartTangent) < kCornerMin || std::fabs(m->StartAngle) < kCornerMin ||
            std::fabs(m->EndTangent) < kCornerMin || std::fabs(m->EndAngle) < kCornerMin) {
            s_.DeleteAt(mIndex);
            reversal |= next->Join(*seg);
        }
    }
}

// Each step goes as far as no segment vanishes or outgrows its limit, so the work follows the number of
// such events, not the size of the offset.
void SegmentOffset::Run(double offset) {
    const double sign = offset < 0.0 ? -1.0 : 1.0;
    double remaining = std::fabs(offset);
    while (remaining > 0.0) {
        CleanReversals();

        double step = remaining;
        int64_t limiting = -1;
        bool collapses = false;
        bool reaches = false;
        const uint32_t count = Count();
        GPSLayoutSegment* const* segments = s_.begin();
        for (uint32_t i = 0; i < count; ++i) {
            double s = sign * remaining;
            bool c = false;
            bool r = false;
            if (segments[i]->StepLimit(s, c, r)) continue;
            const double limit = std::fabs(s);
            if (limiting < 0 || limit < step) {
                step = limit;
                limiting = i;
                collapses = c;
                reaches = r;
            }
            if (limit == 0.0) break;
        }
        if (step > 0.0)
            for (uint32_t i = 0; i < count; ++i)
                segments[i]->Offset(sign * step);
        remaining -= step;
        if (limiting < 0) break;
        if (collapses)
            RemoveCollapsed(uint32_t(limiting));
        else if (reaches)
            InsertCorners(uint32_t(limiting));
    }
}

// GenerateLine for the segment-offset types, with the step-by-step offset loop.
bool GenerateLine(GPSRunline& runline, ULocus_TraversePoint& output, double offset, bool noEndStubs) {
    return GenerateSegmentOffset(runline, output, offset, noEndStubs,
                                 [](UArray<GPSLayoutSegment>& segments, bool closed, bool reversal, double d,
                                    bool& firstRemoved, bool& lastRemoved) {
                                     SegmentOffset work(segments, closed);
                                     work.reversal = reversal;
                                     work.Run(d);
                                     firstRemoved = work.firstRemoved;
                                     lastRemoved = work.lastRemoved;
                                 });
}

} // namespace reference

namespace {

// A random line for the comparison: every kind of shape the offset has to get through.
GPSRunline RandomShape(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    GPSRunline r;
    r.Type = GPSRunline::kContour;
    const auto add = [&r](const Coord2& p, bool joined) {
        GPSPoint& q = r.AddPoint();
        q.x = p.x;
        q.y = p.y;
        q.SetConnected(joined);
    };
    const uint32_t kind = random() % 4;
    // Grid coordinates for the walks now and then. Not for the polygons: their vanishing corners leave
    // millimetre segments mitred hundreds of metres, and a millimetre far from the origin has too few bits
    // for its direction to carry that to 1e-9 m.
    const Coord2 origin = kind >= 2 && random() % 4 == 0 ? Coord2(612000.0 + 100.0 * unit(random), 15432000.0)
                                                         : Coord2(100.0 * unit(random), -50.0 * unit(random));
    const bool closed = random() % 2 == 0;
    if (kind == 0) {
        // Nearly regular polygons and stars: near ties everywhere.
        const uint32_t corners = 3 + random() % 6;
        const bool star = random() % 2 == 0;
        const double radius = 1.0 + 50.0 * unit(random);
        const double turn = random() % 2 == 0 ? 0.0 : unit(random) * M_PI;
        const uint32_t points = star ? 2 * corners : corners;
        for (uint32_t k = 0; k < points; ++k) {
            const double rho = star && k % 2 == 1 ? radius * 0.4 : radius;
            const double a = turn + 2.0 * M_PI * k / points;
            // Moved up to a centimetre: an exact mirror tie is decided by the last bit of the step-by-step
            // arithmetic, which no other order of rounding reproduces.
            add(origin.Sum(Coord2(rho * std::cos(a) + 0.01 * unit(random), rho * std::sin(a))), true);
        }
        if (!closed) add(r.PointXY(0), true);
    } else if (kind == 1) {
        // Axis-aligned squares and rectangles, whole metres.
        const double w = double(1 + random() % 40);
        const double h = random() % 2 == 0 ? w : double(1 + random() % 40);
        const Coord2 o(std::round(origin.x), std::round(origin.y));
        for (const Coord2& c : {Coord2(0, 0), Coord2(w, 0), Coord2(w, h), Coord2(0, h)})
            add(o.Sum(c), true);
        if (!closed) add(o, true);
    } else {
        // Walks, smooth (kind 2) or jagged (kind 3), with the odd straight reversal, repeated point and
        // break.
        const uint32_t n = 3 + random() % 60;
        Coord2 p = origin;
        double heading = unit(random) * 2.0 * M_PI;
        const double maxTurn = kind == 2 ? 0.2 : 3.0;
        for (uint32_t k = 0; k < n; ++k) {
            add(p, random() % 25 != 0);
            const uint32_t event = random() % 20;
            if (event == 0)
                heading += M_PI;
            else if (event != 1) // 1: the next point repeats this one
                heading += (unit(random) * 2.0 - 1.0) * maxTurn;
            const double step = event == 1  ? 0.0
                                : kind == 2 ? 1.0 + 3.0 * unit(random)
                                            : 0.01 + 10.0 * unit(random);
            p.Add(Coord2(step * std::cos(heading), step * std::sin(heading)));
        }
    }
    r.SetClosed(closed);
    return r;
}

} // namespace

// The lazy segment offset against the step-by-step reference: the same points, bits and answer.
TEST(RunlineOffset, MatchesStepByStepOffset) {
    std::mt19937 random(31337);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        GPSRunline r = RandomShape(random);
        const double scale = std::pow(10.0, -2.0 + 4.5 * unit(random)); // 1 cm to 300 m
        const double offset = (random() % 2 == 0 ? -1.0 : 1.0) * scale;
        const bool noEndStubs = random() % 3 == 0;
        GPSRunline copy = r;
        ULocus_TraversePoint expected;
        ULocus_TraversePoint actual;
        const bool expectedOk = reference::GenerateLine(copy, expected, offset, noEndStubs);
        const bool actualOk = r.GenerateLine(actual, offset, noEndStubs);
        ASSERT_EQ(actualOk, expectedOk) << "offset " << offset;
        ASSERT_EQ(actual.Count(), expected.Count()) << "offset " << offset;
        ASSERT_EQ(JoinedBits(actual), JoinedBits(expected)) << "offset " << offset;
        EXPECT_EQ(actual.IsClosed(), expected.IsClosed());
        for (uint32_t i = 0; i < actual.Count(); ++i) {
            const Coord2 e = expected.PointXY(i);
            // Far from the origin a metre coordinate has fewer bits after the point than 1e-9 m needs.
            const double tolerance = kEps + 1e-14 * std::max(std::fabs(e.x), std::fabs(e.y));
            ASSERT_NEAR(actual.PointXY(i).x, e.x, tolerance) << "point " << i << " offset " << offset;
            ASSERT_NEAR(actual.PointXY(i).y, e.y, tolerance) << "point " << i << " offset " << offset;
        }
    }
}
