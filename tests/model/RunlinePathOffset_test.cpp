/*
 * Checks how a runline is turned into a path line at a signed distance, where a positive offset
 * lies to the right of travel. One group of tests calls GeneratePathLine on whole runlines and
 * looks at the resulting points, flags and end positions. The other works a level lower, on the
 * list of segment vertices: turns are computed first, corner arcs are inserted next, and then the
 * trims grow with the offset while vanished segments are removed and reversals merged.
 * ScanOffsetTrims is a slow reference for that last step, compared with OffsetTrims on random
 * lines. Most tests loop over a table of cases and pass the case name along, so a failure tells
 * which row broke.
 */
#include "RunlinePathOffset.h"
#include "TestRunlines.h"

#include "GPSRunline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using UVector::Coord2;
using Seg = GPSRunline_LineSeg;

namespace {

constexpr uint32_t kAB = GPSRunline::kStraightAB;
constexpr uint32_t kAPlus = GPSRunline::kStraightAPlus;
constexpr uint32_t kContour = GPSRunline::kContour;
constexpr uint32_t kCircle = GPSRunline::kCircle;
constexpr uint32_t kCircle1 = GPSRunline::kCircle1;

using Points = std::vector<Coord2>;

// Copies coordinates only. The connected flags and the closed state are lost, which is why the
// helpers below take closed as a separate argument.
Points OutputPoints(const ULocus_TraversePoint& output) {
    Points points;
    for (uint32_t i = 0; i < output.Count(); ++i)
        points.push_back(output.PointXY(i));
    return points;
}

// Unsigned distance from p to the polyline (closing edge included when closed).
double DistanceToLine(const Points& line, bool closed, const Coord2& p) {
    // A line with a single point and no closing edge has no segments, so the result stays infinite
    // and fails a comparison with a finite distance. An open line must have at least one point,
    // because n - 1 is unsigned.
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = line.size();
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const ULine2S s(line[i], line[(i + 1) % n]);
        // The sign of the distance tells the side of the segment. It is dropped before taking the
        // minimum, or a far segment with a negative distance would win over a near one.
        best = std::min(best, std::fabs(s.DistanceTo(p, true)));
    }
    return best;
}

// The largest change of heading between consecutive segments of the output.
double MaxTurn(const Points& line, bool closed) {
    std::vector<double> headings;
    const std::size_t n = line.size();
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Coord2& a = line[i];
        const Coord2& b = line[(i + 1) % n];
        // Segments of 0.1 mm or less are left out, since rounding decides their heading. The two
        // longer segments around such a gap are then compared with each other.
        if (a.Distance(b) > 1e-4) headings.push_back(a.AngleTo(b).Value());
    }
    double worst = 0.0;
    for (std::size_t i = 1; i < headings.size(); ++i)
        worst = std::max(worst, std::fabs(WrapRadians(headings[i] - headings[i - 1])));
    // On a ring the corner between the last and the first segment counts as well. An open line has
    // no such corner.
    if (closed && headings.size() > 1)
        worst = std::max(worst, std::fabs(WrapRadians(headings.front() - headings.back())));
    return worst;
}

// The tolerance applies to x and y separately, not to the distance between the points. Failures do
// not stop the test, so both coordinates are reported.
void ExpectPoint(const Coord2& actual, const Coord2& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// ---------------------------------------------------------------------------------------------------
// Straight lines and circles

struct StraightCase {
    const char* name;
    uint32_t type;
    Points points;
    double heading; // compass degrees, A+ only
    double offset;
    Coord2 first;
    Coord2 last;
};

// A straight line is extended by 20000 m from its end points before it is compared. For A-B that
// means back from A and onward from B, so points at y = 0 and y = 100 give -20000 and 20100. An A+
// line has one point and is extended from it both ways, giving -20000 and 20000 for a point at the
// origin.
TEST(PathLineStraight, RunFarBeyondTheirPoints) {
    const StraightCase cases[] = {
        {"A-B right", kAB, {{0, 0}, {0, 100}}, 0, 5, {5, -20000}, {5, 20100}},
        {"A-B left", kAB, {{0, 0}, {0, 100}}, 0, -3, {-3, -20000}, {-3, 20100}},
        {"A-B eastward", kAB, {{10, 10}, {110, 10}}, 0, 2, {-19990, 8}, {20110, 8}},
        {"A+ east", kAPlus, {{0, 0}}, 90, 2, {-20000, -2}, {20000, -2}},
        {"A+ north", kAPlus, {{1, 1}}, 0, -1, {0, -19999}, {0, 20001}},
    };
    for (const StraightCase& c : cases) {
        GPSRunline runline = MakeRunline(c.type, c.points);
        // Set for each case, but only A+ takes its direction from it: the eastward A-B case has
        // heading 0 and must still run east along its two points.
        runline.Heading = UDegree(c.heading);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, c.offset, false)) << c.name;
        // This has to stop the test on failure, because points 0 and 1 are read next.
        ASSERT_EQ(output.Count(), 2u) << c.name;
        EXPECT_FALSE(output.IsClosed()) << c.name;
        ExpectPoint(output.PointXY(0), c.first, 1e-6, c.name);
        ExpectPoint(output.PointXY(1), c.last, 1e-6, c.name);
        // The first point starts the line and so is not connected to anything before it. The
        // second one continues from it.
        EXPECT_FALSE(output.PointAt(0).IsConnected()) << c.name;
        EXPECT_TRUE(output.PointAt(1).IsConnected()) << c.name;
        // The extension does not depend on the flag.
        ULocus_TraversePoint unextended;
        ASSERT_TRUE(runline.GeneratePathLine(unextended, c.offset, true)) << c.name;
        ExpectPoint(unextended.PointXY(1), c.last, 1e-6, c.name);
    }
}

struct CircleCase {
    const char* name;
    uint32_t type;
    Points points;
    double offset;
    // When false, only the return value is checked and the fields after this one are not used.
    bool ok;
    uint32_t count; // 0: not checked
    Coord2 centre;
    double radius;
};

// A Circle1 runline has only a centre, so the offset itself is the radius, and a negative offset
// gives a single point at the centre instead of a failure. A Circle runs through three points, and
// the offset is added to its radius: the points here lie on a circle of radius 10, so 5 gives 15
// and -4 gives 6. At -10 nothing is left and the call must fail, as it must for points that define
// no circle.
TEST(PathLineCircle, RadiusAndPoints) {
    const Points three = {{10, 0}, {0, 10}, {-10, 0}};
    const CircleCase cases[] = {
        {"Circle1 offset 0", kCircle1, {{10, 10}}, 0, true, 1, {10, 10}, 0},
        {"Circle1 offset 4", kCircle1, {{10, 10}}, 4, true, 720, {10, 10}, 4},
        {"Circle1 inward", kCircle1, {{10, 10}}, -1, true, 1, {10, 10}, 0},
        {"Circle1 without centre", kCircle1, {}, 4, false, 0, {}, 0},
        {"Circle grown", kCircle, three, 5, true, 720, {0, 0}, 15},
        {"Circle shrunk", kCircle, three, -4, true, 720, {0, 0}, 6},
        {"Circle shrunk to nothing", kCircle, three, -10, false, 0, {}, 0},
        {"Circle through collinear points", kCircle, {{0, 0}, {5, 0}, {10, 0}}, 1, false, 0, {}, 0},
        {"Circle through a repeated point", kCircle, {{0, 0}, {0, 0}, {10, 0}}, 1, false, 0, {}, 0},
        {"Circle of two points", kCircle, {{0, 0}, {10, 0}}, 1, false, 0, {}, 0},
    };
    for (const CircleCase& c : cases) {
        GPSRunline runline = MakeRunline(c.type, c.points);
        ULocus_TraversePoint output;
        ASSERT_EQ(runline.GeneratePathLine(output, c.offset, false), c.ok) << c.name;
        if (!c.ok) continue;
        ASSERT_EQ(output.Count(), c.count) << c.name;
        // The ring starts at angle 0, straight along +x from the centre. With radius 0 this is the
        // centre itself, so the check also covers the single-point results.
        ExpectPoint(output.PointXY(0), Coord2(c.centre.x + c.radius, c.centre.y), 1e-9, c.name);
        // A single point is no ring and has no second point to measure an angle with.
        if (c.count == 1) continue;
        EXPECT_TRUE(output.IsClosed()) << c.name;
        for (uint32_t i = 0; i < output.Count(); ++i) {
            EXPECT_NEAR(output.PointXY(i).Distance(c.centre), c.radius, 1e-9) << c.name << " point " << i;
            EXPECT_TRUE(output.PointAt(i).IsConnected()) << c.name << " point " << i;
        }
        // Half-degree steps counter-clockwise.
        const Coord2 second = output.PointXY(1);
        // 720 points on a full turn are 2 * pi / 720 = pi / 360 apart. The positive sign of the
        // angle is what shows the direction.
        EXPECT_NEAR(std::atan2(second.y - c.centre.y, second.x - c.centre.x), UPi / 360.0, 1e-9) << c.name;
    }
}

// Each runline type has a least number of distinct points: repeated points have no direction, and
// a ring of two points encloses nothing. The two NaN cases cover an offset and a coordinate that
// are not numbers.
TEST(PathLine, RejectsWhatHasNoLine) {
    struct Case {
        const char* name;
        uint32_t type;
        Points points;
        bool closed;
        double offset;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"A-B of one point", kAB, {{0, 0}}, false, 1},
        {"A-B of a repeated point", kAB, {{3, 4}, {3, 4}}, false, 1},
        {"A+ without a point", kAPlus, {}, false, 1},
        {"contour of one point", kContour, {{0, 0}}, false, 1},
        {"contour of a repeated point", kContour, {{1, 1}, {1, 1}, {1, 1}}, false, 1},
        {"closed runline of two points", kContour, {{0, 0}, {0, 10}}, true, 1},
        {"offset not a number", kContour, {{0, 0}, {0, 10}, {10, 10}}, false, nan},
        {"point not a number", kContour, {{0, 0}, {nan, 10}, {10, 10}}, false, 1},
    };
    for (const Case& c : cases) {
        GPSRunline runline = MakeRunline(c.type, c.points, c.closed);
        ULocus_TraversePoint output;
        EXPECT_FALSE(runline.GeneratePathLine(output, c.offset, false)) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------
// The vertex list

// Appends a vertex starting at p heading at degrees for length metres.
Seg* AddSeg(GPSRunline_LineSegList& list, Coord2 p, double degrees, double length) {
    Seg* v = list.AddNew();
    v->Point = p;
    // Headings of vertices are counter-clockwise from the x axis, so 90 points to +y. This differs
    // from the compass heading that the A+ cases above use, where 90 is east.
    v->Heading = URadian(degrees * UPi / 180.0);
    v->Length = length;
    return v;
}

std::size_t CountOf(const GPSRunline_LineSegList& list) {
    std::size_t n = 0;
    // The last vertex of a closed list leads back to the first, while that of an open list leads
    // to null. Both end the walk, so a ring is counted once around and an empty list gives 0.
    for (const Seg* v = list.First(); v; v = v->Next() == list.First() ? nullptr : v->Next())
        ++n;
    return n;
}

// Turn is the change of heading from the previous vertex, wrapped to half a turn either way and
// positive to the left. From 170 to -170 the raw difference is -340 degrees, which wraps to 20
// degrees, or pi / 9. A reversal comes out as +pi whichever way it was reached: 90 to -90 gives
// +pi, not -pi.
TEST(PathVertex, UpdateTurnWrapsAndFindsReversals) {
    struct Case {
        double from;
        double to;
        double turn;
        bool reversal;
    };
    const Case cases[] = {
        {0, 90, UHalfPi, false},     {90, 0, -UHalfPi, false},
        {170, -170, UPi / 9, false}, {0, 179.99, 179.99 * UPi / 180, false},
        {90, -90, UPi, true},        {0, 180, UPi, true},
    };
    for (const Case& c : cases) {
        GPSRunline_LineSegList list;
        AddSeg(list, {0, 0}, c.from, 10);
        Seg* v = AddSeg(list, {0, 0}, c.to, 10);
        EXPECT_EQ(v->UpdateTurn(), c.reversal) << c.from << " to " << c.to;
        EXPECT_NEAR(v->Turn.Value(), c.turn, 1e-9) << c.from << " to " << c.to;
        // At a half turn the tangent is that of a right angle, which has no usable value, so it is
        // not compared. For a left turn of 90 degrees it is tan(-45 degrees) = -1: one metre of
        // positive offset lengthens the segments on both sides of the corner by one metre.
        if (!c.reversal) {
            EXPECT_NEAR(v->TurnTangent, std::tan(-c.turn / 2), 1e-9);
        }
        // Without a predecessor there is no corner.
        EXPECT_FALSE(list.First()->UpdateTurn());
        // Turn and tangent are both zero here, so a caller that adds up the tangents at a
        // segment's ends gets nothing from an open start.
        EXPECT_EQ(list.First()->Turn.Value(), 0.0);
        EXPECT_EQ(list.First()->TurnTangent, 0.0);
    }
}

// V runs straight back over U. The shorter one is deleted and the longer one is trimmed at the
// shared corner by the usable length of the other. With U 30 long and V 50 long, the first 30 m of
// V only undo U, so V survives with StartTrim 30. The last case shows that trims already present
// count: U is 30 long with 10 trimmed, so 20 are left and V gets StartTrim 20. Two equal lengths
// remove both.
TEST(PathVertex, MergeReversalKeepsTheRestOfTheLonger) {
    struct Case {
        const char* name;
        double lengthU;
        double startTrimU;
        double lengthV;
        std::size_t left;  // vertices left of before, U, V, after
        double startTrimV; // when V survives
        double endTrimU;   // when U survives
        bool uSurvives;
        bool vSurvives;
    };
    const Case cases[] = {
        {"U shorter", 30, 0, 50, 3, 30, 0, false, true},
        {"U longer", 50, 0, 30, 3, 0, 30, true, false},
        {"equal", 40, 0, 40, 2, 0, 0, false, false},
        {"trimmed U shorter", 30, 10, 25, 3, 20, 0, false, true},
    };
    for (const Case& c : cases) {
        GPSRunline_LineSegList list;
        Seg* before = AddSeg(list, {-10, 0}, 0, 10);
        Seg* u = AddSeg(list, {0, 0}, 90, c.lengthU);
        u->StartTrim = c.startTrimU;
        Seg* v = AddSeg(list, {0, c.lengthU}, -90, c.lengthV);
        // The next segment starts where V ends, so the line stays continuous whichever of the two
        // is the longer.
        Seg* after = AddSeg(list, {0, c.lengthU - c.lengthV}, 0, 10);
        ASSERT_TRUE(v->UpdateTurn()) << c.name;
        Seg* reached = Seg::MergeReversal(v);
        EXPECT_EQ(CountOf(list), c.left) << c.name;
        EXPECT_EQ(list.First(), before) << c.name;
        EXPECT_EQ(list.Last(), after) << c.name;
        // The returned vertex is the one whose corner with its predecessor is new: V when it
        // survives, otherwise the vertex after it. That corner may itself be a reversal, which is
        // how a chain can be followed.
        if (c.vSurvives) {
            ASSERT_EQ(reached, v) << c.name;
            EXPECT_EQ(v->Previous(), before) << c.name;
            EXPECT_DOUBLE_EQ(v->StartTrim, c.startTrimV) << c.name;
        } else {
            EXPECT_EQ(reached, after) << c.name;
        }
        if (c.uSurvives) {
            ASSERT_EQ(before->Next(), u) << c.name;
            EXPECT_DOUBLE_EQ(u->EndTrim, c.endTrimU) << c.name;
        }
    }
}

TEST(PathVertex, ResolveReversalsFollowsTheChain) {
    // North 10, back 4, back 3 more: one segment north to 3 m is left.
    GPSRunline_LineSegList list;
    Seg* u = AddSeg(list, {0, 0}, 90, 10);
    Seg* v = AddSeg(list, {0, 10}, -90, 4);
    AddSeg(list, {0, 6}, -90, 3);
    // Only the last turn is set in advance; that of v is left to ResolveReversals. The first merge
    // trims U by 4, the second by 3 more, and 10 - 7 = 3 remains.
    list.Last()->UpdateTurn();
    EXPECT_EQ(Seg::ResolveReversals(v), u);
    ASSERT_EQ(CountOf(list), 1u);
    EXPECT_DOUBLE_EQ(u->TrimmedLength(), 3.0);

    // A ring of two equal segments there and back cancels out completely.
    GPSRunline_LineSegList ring;
    AddSeg(ring, {0, 0}, 0, 10);
    Seg* back = AddSeg(ring, {10, 0}, 180, 10);
    ring.SetClosed(true);
    // Null means that the list has nothing left to go on with, which ScanOffsetTrims below treats
    // as a collapsed line.
    EXPECT_EQ(Seg::ResolveReversals(back), nullptr);
    EXPECT_TRUE(ring.IsEmpty());
}

struct ArcCase {
    const char* name;
    double turnDegrees;
    double offset;
    std::size_t pieces;
};

// An arc is needed where the offset lies outside the corner, which is when turn and offset have
// the same sign. It is made of vertices of zero length at the corner point that share the turn
// equally: 90 degrees in 7 pieces is about 12.9 degrees each. A small turn or offset gets no
// pieces, as with 30 degrees at 2 m. The pieces gain their length later, when their negative trims
// grow with the offset.
TEST(PathVertex, CornerArcsOnTheOuterSideOnly) {
    const ArcCase cases[] = {
        {"right angle outward 10", 90, 10, 7},  {"right angle inward 10", 90, -10, 0},
        {"right turn outward 10", -90, -10, 7}, {"right turn inward 10", -90, 10, 0},
        {"right angle outward 5", 90, 5, 3},    {"shallow", 30, 2, 0},
        {"right angle, no offset", 90, 0, 0},   {"half turn-ish outward 20", 170, 20, 29},
    };
    for (const ArcCase& c : cases) {
        GPSRunline_LineSegList list;
        Seg* u = AddSeg(list, {0, 0}, 90, 100);
        Seg* v = AddSeg(list, {0, 100}, 90 + c.turnDegrees, 100);
        // InsertCornerArcs works from the turn, so it has to be set first, in the same order as in
        // RandomLine.
        v->UpdateTurn();
        InsertCornerArcs(list, c.offset);
        ASSERT_EQ(CountOf(list), 2 + c.pieces) << c.name;
        const double turn = c.turnDegrees * UPi / 180.0;
        std::size_t k = 0;
        // Without pieces u is directly followed by v and the body does not run, so nothing is
        // divided by a zero piece count.
        for (Seg* piece = u->Next(); piece != v; piece = piece->Next()) {
            ++k;
            EXPECT_EQ(piece->Length, 0.0) << c.name;
            ExpectPoint(piece->Point, {0, 100}, 1e-12, c.name);
            EXPECT_NEAR(WrapRadians(piece->Heading.Value() - (UHalfPi + k * turn / c.pieces)), 0.0, 1e-9)
                << c.name << " piece " << k;
            EXPECT_NEAR(piece->Turn.Value(), turn / c.pieces, 1e-9) << c.name << " piece " << k;
        }
        // The last piece already has the heading of v, so the whole turn has moved into the arc
        // and v continues straight.
        if (c.pieces > 0) {
            EXPECT_NEAR(v->Turn.Value(), 0.0, 1e-9) << c.name;
        }
    }
}

// The main offset done the plain way, one scan of every vertex per event: the smallest step to the next
// vanishing (on a tie the later vertex), then every trim grows by it.
bool ScanOffsetTrims(GPSRunline_LineSegList& list, double offset) {
    // Tangents are given for a positive offset. For a negative one the same corner acts the other
    // way, so both the rates and the trims are multiplied by this sign.
    const double sign = offset < 0.0 ? -1.0 : 1.0;
    const auto after = [&](Seg* v) { return v->Next() == list.First() ? nullptr : v->Next(); };
    double remaining = std::fabs(offset);
    while (remaining > 0.0) {
        double step = remaining;
        Seg* noted = nullptr;
        for (Seg* v = list.First(); v; v = after(v)) {
            // Metres of length that v loses per metre of offset, at its start and at its end
            // together. For a counter-clockwise square offset inward, both tangents are -1 and the
            // sign is -1, so the rate is 2. A side of 100 m then vanishes after (100 - 0.001) / 2
            // = 49.9995 m.
            double rate = v->Previous() ? v->TurnTangent : 0.0;
            if (v->Next()) rate += v->Next()->TurnTangent;
            rate *= sign;
            // A segment that grows or keeps its length does not vanish. Skipping it also avoids
            // dividing by a rate near zero.
            if (rate < 1e-7) continue;
            // A segment counts as vanished once 1 mm is left. One that is already shorter would
            // give a negative step, so it is raised to 0 and the segment goes at once, without
            // moving the other trims.
            const double vanish = std::max((v->TrimmedLength() - 0.001) / rate, 0.0);
            if (vanish <= step) {
                step = vanish;
                noted = v;
            }
        }
        for (Seg* v = list.First(); v; v = after(v)) {
            // The first vertex of an open line has no corner, so the start of the line is not
            // trimmed.
            if (!v->Previous()) continue;
            // A corner takes the same length off the end of one segment and the start of the next.
            // Negative trims are normal and mean that a segment has grown past its original
            // points, as on the outer side of a corner.
            v->Previous()->EndTrim += sign * step * v->TurnTangent;
            v->StartTrim += sign * step * v->TurnTangent;
        }
        remaining -= step;
        // Nothing vanished, so step was the whole of remaining, which is now zero, and the loop
        // ends.
        if (!noted) continue;
        // Has to be read before the deletion. In a ring of one vertex the next one is the vertex
        // itself, which is about to go, so there is none.
        Seg* next = noted->Next() != noted ? noted->Next() : nullptr;
        delete noted;
        // The deletion makes neighbours of two segments that did not meet before. They may run
        // back over each other, so the new corner is resolved before the next scan uses its
        // tangent. If the last vertex of an open line went, there is no new corner.
        if (list.IsEmpty() || (next && !Seg::ResolveReversals(next))) return false;
        // A single segment that follows itself is a ring shrunk to nothing. A single open segment
        // has a null next and remains a valid line.
        if (list.First()->Next() == list.First()) return false;
    }
    return true;
}

// A random line, its corners and arcs set up: a wandering open one, an open one of right angles and
// whole metres (its U-turns and equal steps make reversals and ties), or a closed star-shaped one.
void RandomLine(GPSRunline_LineSegList& list, std::mt19937& random, bool closed, bool square, double offset) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = 3 + static_cast<int>(random() % 12);
    Points points;
    double heading = 0.0;
    Coord2 p(0, 0);
    int direction = 0;
    for (int i = 0; i < n; ++i) {
        if (square) {
            static const Coord2 steps[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            points.push_back(p);
            // Adding 1 or 3 modulo 4 turns left or right, so two steps in a row are at right
            // angles and never continue straight or reverse.
            direction = (direction + (random() % 2 == 0 ? 1 : 3)) % 4;
            p = p.Sum(steps[direction].Scaled(1.0 + double(random() % 20)));
        } else if (closed) {
            // The random part stays below 0.8 of a step, so the angles increase from point to
            // point and the ring runs counter-clockwise around the origin.
            const double a = 2.0 * UPi * (i + 0.8 * unit(random)) / n;
            const double r = 20.0 + 60.0 * unit(random);
            points.push_back({r * std::cos(a), r * std::sin(a)});
        } else {
            points.push_back(p);
            p = p.Sum(Coord2(std::cos(heading), std::sin(heading)).Scaled(1.0 + 60.0 * unit(random)));
            // The heading changes by at most 2.5 radians, less than a half turn, so this kind of
            // line does not start with an exact reversal.
            heading += (unit(random) - 0.5) * 5.0;
        }
    }
    // A vertex stands for the segment that starts at it. The last point of an open line starts
    // none and is present only through the length of the last segment.
    const std::size_t segments = closed ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Coord2& from = points[i];
        const Coord2& to = points[(i + 1) % points.size()];
        Seg* v = list.AddNew();
        v->Point = from;
        v->Length = from.Distance(to);
        v->Heading = from.AngleTo(to);
    }
    // Must come before the turns are updated: the first vertex has a predecessor, and so a corner,
    // only once the list is closed.
    list.SetClosed(closed);
    for (Seg* v = list.First(); v; v = v->Next() == list.First() ? nullptr : v->Next())
        v->UpdateTurn();
    InsertCornerArcs(list, offset);
}

// The two methods must agree on whether the line collapses, and if it does not, on the vertices
// left and on their trims. Rounds take turns between closed, right-angled and wandering lines,
// with offsets from -50 to 50 m.
TEST(PathVertex, OffsetTrimsMatchesThePlainScan) {
    // The fixed seed repeats the same lines on each run, so a round number in a failure can be
    // traced.
    std::mt19937 random(20240501);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int thinned = 0;
    for (int round = 0; round < 400; ++round) {
        const bool closed = round % 3 == 0;
        const bool square = round % 3 == 1;
        const double offset = (unit(random) - 0.5) * 100.0;
        // Both lists are built from copies of this one state and so start out identical. Those
        // copies do not advance random itself, which is why it is moved on by the discard.
        const std::mt19937 shape = random;
        random.discard(100);
        GPSRunline_LineSegList fast;
        GPSRunline_LineSegList plain;
        std::mt19937 a = shape;
        std::mt19937 b = shape;
        RandomLine(fast, a, closed, square, offset);
        RandomLine(plain, b, closed, square, offset);
        // Lines that start with a reversal are left to the reversal tests.
        bool reversal = false;
        // The limit lies just under pi, to catch half turns despite rounding.
        for (Seg* v = fast.First(); v; v = v->Next() == fast.First() ? nullptr : v->Next())
            reversal = reversal || std::fabs(v->Turn.Value()) > 3.1415;
        if (reversal) continue;
        const std::size_t before = CountOf(fast);
        const bool ok = OffsetTrims(fast, offset);
        ASSERT_EQ(ok, ScanOffsetTrims(plain, offset)) << "round " << round;
        // After a collapse the two methods may have stopped at different points, so what is left
        // in the lists is not compared.
        if (!ok) continue;
        ASSERT_EQ(CountOf(fast), CountOf(plain)) << "round " << round;
        if (CountOf(fast) < before) ++thinned;
        const Seg* f = fast.First();
        const Seg* g = plain.First();
        // The equal counts asserted above let one index step through both lists without running
        // past the end of either.
        for (std::size_t i = 0; i < CountOf(fast); ++i, f = f->Next(), g = g->Next()) {
            ExpectPoint(f->Point, g->Point, 1e-9, "round " + std::to_string(round));
            EXPECT_NEAR(f->StartTrim, g->StartTrim, 1e-6) << "round " << round << " vertex " << i;
            EXPECT_NEAR(f->EndTrim, g->EndTrim, 1e-6) << "round " << round << " vertex " << i;
            EXPECT_NEAR(f->Turn.Value(), g->Turn.Value(), 1e-9) << "round " << round << " vertex " << i;
        }
    }
    // Most lines lost segments on the way.
    EXPECT_GT(thinned, 200);
}

// ---------------------------------------------------------------------------------------------------
// Curves

const Points kLeftL = {{0, 0}, {0, 100}, {-100, 100}};
const Points kRightL = {{0, 0}, {0, 100}, {100, 100}};
// As a positive offset lies to the right, it makes the counter-clockwise square larger and the
// clockwise one smaller.
const Points kSquareCCW = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const Points kSquareCW = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};

// Counter-clockwise from (radius, 0). With 36 sides each corner turns by only 10 degrees.
Points Polygon(int sides, double radius) {
    Points points;
    for (int i = 0; i < sides; ++i) {
        const double a = 2.0 * UPi * i / sides;
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return points;
}

// A straight start, a right angle and a straight end, with points every 10 m.
Points DenseL(bool left) {
    Points points;
    for (int y = 0; y <= 100; y += 10)
        points.push_back({0, double(y)});
    // Starts at 10 because the corner at (0, 100) was already added by the first loop. Starting at
    // 0 would repeat that point.
    for (int x = 10; x <= 100; x += 10)
        points.push_back({left ? -double(x) : double(x), 100});
    return points;
}

struct CurveCase {
    const char* name;
    Points points;
    bool closed;
    double offset;
    double cornerClearance; // points nearer a corner than this are not held to the offset distance
};

// Returns the points where the heading changes by more than 0.01 radians. Of the 21 points of a
// DenseL line this leaves just (0, 100), since the others lie within straight stretches.
std::vector<Coord2> Corners(const Points& line, bool closed) {
    std::vector<Coord2> corners;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The ends of an open line have a neighbour on one side only and are no corners.
        if (!closed && (i == 0 || i + 1 == n)) continue;
        // n is added before subtracting 1, so that i = 0 gives the last point and not an unsigned
        // wrap-around.
        const Coord2& a = line[(i + n - 1) % n];
        const Coord2& b = line[i];
        const Coord2& c = line[(i + 1) % n];
        if (std::fabs(WrapRadians(b.AngleTo(c).Value() - a.AngleTo(b).Value())) > 0.01) corners.push_back(b);
    }
    return corners;
}

TEST(PathLineCurve, OffsetDistanceAndSmoothness) {
    // The clearances lie just inside the tangent points of the ten-metre fillets. For the square
    // inward by 5, the fillet at (0, 0) touches the offset lines at (15, 5) and (5, 15). Both are
    // sqrt(250) = 15.81 m from the corner, so a clearance of 15.5 leaves them to be checked and
    // excludes the arc between them.
    const CurveCase cases[] = {
        {"dense L left, outer 10", DenseL(true), false, 10, 25},
        {"dense L left, inner 10", DenseL(true), false, -10, 25},
        {"dense L right, outer 20", DenseL(false), false, -20, 35},
        {"dense L right, inner 5", DenseL(false), false, 5, 25},
        {"dense L left, no offset", DenseL(true), false, 0, 25},
        // Only the tangent points of the fillets are left outside the clearance.
        {"square outward 5", kSquareCCW, true, 5, 7},
        {"square inward 5", kSquareCCW, true, -5, 15.5},
        {"clockwise square inward 15", kSquareCW, true, 15, 29},
        // Shallow corners: every point is a fillet's tangent point.
        {"36-gon outward 5", Polygon(36, 200), true, 5, 0},
        {"36-gon inward 5", Polygon(36, 200), true, -5, 0},
    };
    for (const CurveCase& c : cases) {
        GPSRunline runline = MakeRunline(kContour, c.points, c.closed);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, c.offset, true)) << c.name;
        EXPECT_EQ(output.IsClosed(), c.closed) << c.name;
        const Points line = OutputPoints(output);
        ASSERT_GE(line.size(), c.closed ? 3u : 2u) << c.name;
        const std::vector<Coord2> corners = Corners(c.points, c.closed);
        // Counts the points that were measured. Without it, a clearance that excluded the whole
        // line would let the case pass unchecked.
        std::size_t held = 0;
        for (const Coord2& p : line) {
            bool nearCorner = false;
            for (const Coord2& corner : corners)
                nearCorner = nearCorner || corner.Distance(p) < c.cornerClearance;
            if (nearCorner) continue;
            ++held;
            EXPECT_NEAR(DistanceToLine(c.points, c.closed, p), std::fabs(c.offset), 1e-3)
                << c.name << " at " << p.x << ", " << p.y;
        }
        EXPECT_GT(held, 1u) << c.name;
        // A right angle rounded in 7 pieces turns by about 0.224 radians per point, below the
        // limit. A corner left sharp would show up as 1.57.
        EXPECT_LT(MaxTurn(line, c.closed), 0.3) << c.name;
        // Every point after the first continues the line; the first says whether it is a ring.
        EXPECT_EQ(output.PointAt(0).IsConnected(), c.closed) << c.name;
        for (uint32_t i = 1; i < output.Count(); ++i)
            EXPECT_TRUE(output.PointAt(i).IsConnected()) << c.name;
    }
}

TEST(PathLineCurve, OpenEndsExtendUnlessTold) {
    struct Case {
        const char* name;
        double offset;
        bool noExtension;
        Coord2 first;
        Coord2 last;
    };
    // Curves are extended by 2000 m at each end, not by 20000 m as straight lines are. The
    // extension follows the end segments: the line starts northward, so its start moves to y =
    // -2000, and it ends eastward, so its end moves from x = 100 to x = 2100.
    const Case cases[] = {
        {"extended", 5, false, {5, -2000}, {2100, 95}},
        {"extended, left", -5, false, {-5, -2000}, {2100, 105}},
        {"not extended", 5, true, {5, 0}, {100, 95}},
        {"not extended, no offset", 0, true, {0, 0}, {100, 100}},
    };
    for (const Case& c : cases) {
        GPSRunline runline = MakeRunline(kContour, kRightL);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, c.offset, c.noExtension)) << c.name;
        EXPECT_FALSE(output.IsClosed()) << c.name;
        ExpectPoint(output.PointXY(0), c.first, 1e-6, c.name);
        ExpectPoint(output.PointXY(output.Count() - 1), c.last, 1e-6, c.name);
    }
    // A closed runline has no ends to extend.
    GPSRunline square = MakeRunline(kContour, kSquareCCW, true);
    ULocus_TraversePoint output;
    ASSERT_TRUE(square.GeneratePathLine(output, 5, false));
    UVector::Coord2 min;
    UVector::Coord2 max;
    // Fillets cut the corners, but the straight sides still reach the full offset, so the bounds
    // are those of the square grown by 5.
    ASSERT_TRUE(output.Bounds(min, max));
    ExpectPoint(min, {-5, -5}, 1e-3, "square bounds");
    ExpectPoint(max, {105, 105}, 1e-3, "square bounds");
}

TEST(PathLineCurve, CornersGetTenMetreFillets) {
    // Inner corner: the offset lines x = 5 and y = 95 are joined by a circle of radius 10 about
    // (15, 85), 7 pieces from one line to the other.
    {
        GPSRunline runline = MakeRunline(kContour, kRightL);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, 5, true));
        const Points line = OutputPoints(output);
        // The two ends plus the 8 points that bound the 7 pieces of the fillet.
        ASSERT_EQ(line.size(), 10u);
        ExpectPoint(line[1], {5, 85}, 1e-6, "inner fillet start");
        ExpectPoint(line[8], {15, 95}, 1e-6, "inner fillet end");
        for (std::size_t i = 1; i <= 8; ++i)
            EXPECT_NEAR(line[i].Distance({15, 85}), 10.0, 1e-6) << "inner point " << i;
    }
    // Outer corner of an offset of 10: the arc about the corner and the fillet both have a radius of 10.
    {
        GPSRunline runline = MakeRunline(kContour, kLeftL);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, 10, true));
        const Points line = OutputPoints(output);
        ASSERT_EQ(line.size(), 10u);
        // The arc runs about the runline's own corner, from the line x = 10 to the line y = 110.
        for (std::size_t i = 1; i <= 8; ++i)
            EXPECT_NEAR(line[i].Distance({0, 100}), 10.0, 0.02) << "outer point " << i;
        EXPECT_LT(MaxTurn(line, false), UHalfPi / 7 + 1e-6);
    }
}

struct ReversalCase {
    const char* name;
    Points points;
    double offset;
    Points merged; // the runline the reversal leaves
    Coord2 first;
    Coord2 last;
};

TEST(PathLineCurve, ReversalsAreMerged) {
    // In the first case the way back is shorter, so the first segment is cut to 50 m. In the
    // second it is longer and goes on past the start to (0, -50). In the third the top has length
    // 10 and shrinks by 2 m per metre, so it vanishes at (10 - 0.001) / 2 = 4.9995, just before
    // the offset of 5. Both sides then lie on x = 5, and the 50 m down cancel half of the 100 m
    // up.
    const ReversalCase cases[] = {
        {"back part of the way",
         {{0, 0}, {0, 100}, {0, 50}, {50, 50}},
         5,
         {{0, 0}, {0, 50}, {50, 50}},
         {5, 0},
         {50, 45}},
        {"back past the start",
         {{-50, 0}, {0, 0}, {0, 50}, {0, -50}},
         -20,
         {{-50, 0}, {0, 0}, {0, -50}},
         {-50, 20},
         {20, -50}},
        // The top vanishes in the offset and leaves the two sides running back over each other.
        {"sides meeting in the offset",
         {{0, 0}, {0, 100}, {10, 100}, {10, 50}},
         5,
         {{5, 0}, {5, 50}},
         {5, 0},
         {5, 50}},
    };
    for (const ReversalCase& c : cases) {
        GPSRunline runline = MakeRunline(kContour, c.points);
        ULocus_TraversePoint output;
        ASSERT_TRUE(runline.GeneratePathLine(output, c.offset, true)) << c.name;
        const Points line = OutputPoints(output);
        ExpectPoint(line.front(), c.first, 1e-3, c.name);
        ExpectPoint(line.back(), c.last, 1e-3, c.name);
        // Fillets keep within a few metres of the offset; a spike left by an unmerged reversal would not.
        const double reach = c.merged.size() == 2 ? 1e-3 : std::fabs(c.offset) + 5.0;
        // A merged line of two points is already the offset line, so the output must lie on it.
        // The other two are runlines, and there the offset plus 5 m is allowed. In the first case
        // that is 10 m, while an unmerged spike towards (0, 100) would reach about 50 m away.
        for (const Coord2& p : line)
            EXPECT_LE(DistanceToLine(c.merged, false, p), reach) << c.name << " at " << p.x << ", " << p.y;
    }
}

TEST(PathLineCurve, CollapseGivesFalse) {
    const double side = 100.0;
    const Points triangleCW = {{0, 0}, {side / 2, side * std::sqrt(3.0) / 2}, {side, 0}};
    // The distance from the centre to each side, about 28.87 m here. The triangle is clockwise, so
    // a positive offset moves its sides inward and this is where they would meet.
    const double inradius = side / (2 * std::sqrt(3.0));
    struct Case {
        const char* name;
        Points points;
        double offset;
        bool ok;
    };
    // The square is 100 m wide, so its sides meet at 50 and an inward offset of 60 leaves nothing.
    // Stopping 12 m short of the triangle's centre leaves an inner triangle that still has room
    // for fillets of radius 10.
    const Case cases[] = {
        {"square inward by more than half", kSquareCCW, -60, false},
        {"triangle inward past its centre", triangleCW, inradius + 1, false},
        {"triangle inward short of its centre", triangleCW, inradius - 12, true},
        {"triangle outward", triangleCW, -30, true},
    };
    for (const Case& c : cases) {
        GPSRunline runline = MakeRunline(kContour, c.points, true);
        ULocus_TraversePoint output;
        EXPECT_EQ(runline.GeneratePathLine(output, c.offset, false), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(output.IsClosed()) << c.name;
            EXPECT_GE(output.Count(), 3u) << c.name;
        }
    }
}

TEST(PathLineCurve, TinySegmentInAnInnerCornerVanishesAtOnce) {
    // A 0.5 mm cut across the corner must not turn inside out while the offset grows.
    const Points chamfered = {{0, 0}, {0, 100}, {0.00035, 100.00035}, {100, 100.00035}};
    const Points sharp = {{0, 0}, {0, 100.00035}, {100, 100.00035}};
    for (double offset : {5.0, 20.0}) {
        GPSRunline a = MakeRunline(kContour, chamfered);
        GPSRunline b = MakeRunline(kContour, sharp);
        ULocus_TraversePoint withCut;
        ULocus_TraversePoint without;
        ASSERT_TRUE(a.GeneratePathLine(withCut, offset, true)) << offset;
        ASSERT_TRUE(b.GeneratePathLine(without, offset, true)) << offset;
        const Points p = OutputPoints(withCut);
        const Points q = OutputPoints(without);
        // Equal counts show that the cut left no extra points behind, and allow the comparison
        // point by point.
        ASSERT_EQ(p.size(), q.size()) << offset;
        for (std::size_t i = 0; i < p.size(); ++i)
            ExpectPoint(p[i], q[i], 2e-3, "offset " + std::to_string(offset) + " point " + std::to_string(i));
    }
}

TEST(PathLineCurve, CornerWithoutRoomForAFilletStaysSharp) {
    // The inner corner eats into the arc of the outer one, and the smoothing pass that trims it removes
    // arc pieces next to corners the other pass had opened: its segments then reach past their crossing,
    // and the corner is kept sharp there.
    const Points zigzag = {{0, 49}, {0, 91}, {14, 91}, {14, 100}};
    GPSRunline runline = MakeRunline(kContour, zigzag);
    ULocus_TraversePoint output;
    ASSERT_TRUE(runline.GeneratePathLine(output, 19, true));
    const Points line = OutputPoints(output);
    ExpectPoint(line.front(), {19, 49}, 1e-6, "start");
    ExpectPoint(line.back(), {33, 100}, 1e-6, "end");
    // The straight offset runs on up to the corner.
    EXPECT_NEAR(line[1].x, 19.0, 1e-6);
    EXPECT_GT(line[1].y, 60.0);
    // The line x = 19 meets the circle of radius 19 about the outer corner (14, 91) at y = 91 -
    // sqrt(361 - 25) = 72.67. Going on past that would overshoot the corner.
    EXPECT_LT(line[1].y, 72.7);
    // Nowhere along the line closer to the runline than the offset (no loop back), and no farther out
    // than a fillet would reach.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // Points along each segment are tested as well as its ends, because a segment can pass too
        // near the runline even when both its ends are far enough away.
        for (int k = 0; k <= 10; ++k) {
            const Coord2 p = ULine2S(line[i], line[i + 1]).PointAt(k / 10.0, false);
            const double distance = DistanceToLine(zigzag, false, p);
            EXPECT_GT(distance, 19.0 - 0.01) << "segment " << i << " at " << p.x << ", " << p.y;
            EXPECT_LT(distance, 19.0 + 3.0) << "segment " << i << " at " << p.x << ", " << p.y;
        }
    }
    EXPECT_LT(MaxTurn(line, false), UHalfPi);
}

// The vertices of a runline are kept for the next offset of the same points: whatever changed in
// between, the line is what a thread that never offset anything before makes of the changed runline.
TEST(PathLineCurve, AChangedRunlineIsOffsetAnew) {
    // 41 points, 5 m apart, on a wave 8 m high. The offset of 30 m used below is large compared
    // with the bends.
    Points wavy;
    for (int k = 0; k <= 40; ++k)
        wavy.push_back({5.0 * k, 8.0 * std::sin(k / 4.0)});
    struct Change {
        const char* name;
        void (*apply)(GPSRunline& runline, bool& noExtension);
    };
    // Moving a coordinate to the next representable double is the smallest change possible, so a
    // comparison with a tolerance would miss it. The last two rows leave the points alone and
    // change only the closed state or the extension.
    const Change changes[] = {
        {"nothing", [](GPSRunline&, bool&) {}},
        {"one point a bit along",
         [](GPSRunline& r, bool&) { r.PointAt(20).x = std::nextafter(r.PointAt(20).x, 1e9); }},
        {"one point a bit aside",
         [](GPSRunline& r, bool&) { r.PointAt(20).y = std::nextafter(r.PointAt(20).y, -1e9); }},
        {"the last point gone", [](GPSRunline& r, bool&) { r.RemoveAt(r.Count() - 1); }},
        {"closed", [](GPSRunline& r, bool&) { r.SetClosed(true); }},
        {"not extended", [](GPSRunline&, bool& noExtension) { noExtension = true; }},
    };
    struct Made {
        bool ok = false;
        bool closed = false;
        Points points;
    };
    const auto make = [](GPSRunline& runline, bool noExtension) {
        ULocus_TraversePoint output;
        Made made;
        made.ok = runline.GeneratePathLine(output, 30.0, noExtension);
        made.closed = output.IsClosed();
        made.points = OutputPoints(output);
        return made;
    };
    for (const Change& c : changes) {
        GPSRunline runline = MakeRunline(kContour, wavy);
        // The result is ignored. This call only makes sure that vertices of the unchanged points
        // are kept when the changed runline is offset.
        make(runline, false);
        bool noExtension = false;
        c.apply(runline, noExtension);
        const Made got = make(runline, noExtension);

        Made fresh;
        // Being joined at once, the thread does not run alongside the test, and the locals it
        // captures by reference outlive it.
        std::thread([&] {
            GPSRunline changed = MakeRunline(kContour, wavy);
            bool unused = false;
            c.apply(changed, unused);
            // Uses the outer noExtension, already set by the first apply, so both runs get the
            // same flag. The local one only satisfies the signature.
            fresh = make(changed, noExtension);
        }).join();
        EXPECT_EQ(got.ok, fresh.ok) << c.name;
        EXPECT_EQ(got.closed, fresh.closed) << c.name;
        ASSERT_EQ(got.points.size(), fresh.points.size()) << c.name;
        for (std::size_t i = 0; i < got.points.size(); ++i) {
            // Compared exactly, not within a tolerance: reused vertices must lead to the very same
            // numbers as new ones.
            EXPECT_EQ(got.points[i].x, fresh.points[i].x) << c.name << " point " << i;
            EXPECT_EQ(got.points[i].y, fresh.points[i].y) << c.name << " point " << i;
        }
    }
}

TEST(PathLineCurve, ClosedRunlineMarksItsFirstPoint) {
    GPSRunline runline = MakeRunline(kContour, kSquareCCW, true);
    // Cleared on purpose, to show that GeneratePathLine sets the flag on the closed runline it is
    // given and not just on the output.
    runline.PointAt(0).SetConnected(false);
    ULocus_TraversePoint output;
    ASSERT_TRUE(runline.GeneratePathLine(output, -5, false));
    EXPECT_TRUE(runline.PointAt(0).IsConnected());
    EXPECT_TRUE(output.IsClosed());
    EXPECT_TRUE(output.PointAt(0).IsConnected());
    EXPECT_EQ(output.Orientation(), runline.Orientation());

    GPSRunline open = MakeRunline(kContour, kRightL);
    // Reuses the output that held a ring. The call must clear the closed state, or the open line
    // would inherit it.
    ASSERT_TRUE(open.GeneratePathLine(output, 5, false));
    EXPECT_FALSE(open.PointAt(0).IsConnected());
    EXPECT_FALSE(output.IsClosed());
}

} // namespace
