#include "GPSPerimeter.h"
#include "MapLayout.h"
#include "ULocus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using UVector::Coord2;

namespace {

constexpr double kEps = 1e-9;

using Pts = std::vector<Coord2>;
using RunList = std::vector<Pts>;

// A path of runs: the first point of each run starts it, the others are joined. A closed path has point 0
// joined.
ULocus_TraversePoint Path(const RunList& runs, bool closed = false) {
    ULocus_TraversePoint path;
    for (const Pts& run : runs) {
        for (size_t k = 0; k < run.size(); ++k) {
            GPSPoint& p = path.AddPoint();
            p.x = run[k].x;
            p.y = run[k].y;
            p.SetConnected(k > 0);
        }
    }
    if (closed && path.Count() > 0) path.PointAt(0).SetConnected(true);
    path.SetClosed(closed);
    return path;
}

ULocus_TraversePoint Ring(const Pts& points) {
    ULocus_TraversePoint ring = Path({points});
    ring.SetClosed(true);
    ring.ConnectAll();
    return ring;
}

GPSPerimeter Perimeter(const Pts& outer, const std::vector<Pts>& holes = {}) {
    GPSPerimeter perimeter;
    static_cast<ULocus_TraversePoint&>(perimeter) = Ring(outer);
    for (const Pts& hole : holes)
        perimeter.Holes.AddNew() = Ring(hole);
    return perimeter;
}

GPSPerimeterList List(const std::vector<GPSPerimeter>& perimeters) {
    GPSPerimeterList list;
    for (const GPSPerimeter& p : perimeters)
        list.AddCopy(p);
    return list;
}

Pts Square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

const Pts kSquare = Square(0, 0, 10);                       // counter-clockwise
const Pts kSquareCw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}}; // clockwise
const Pts kNotch = {{0, 0}, {10, 0}, {10, 4},
                    {4, 4}, {4, 10}, {0, 10}}; // an L: the corner x > 4, y > 4 cut out

// The runs of an open path, split where the joined bit is clear.
RunList RunsOf(const ULocus_TraversePoint& path) {
    RunList runs;
    for (uint32_t k = 0; k < path.Count(); ++k) {
        if (runs.empty() || !path.PointAt(k).IsConnected()) runs.emplace_back();
        runs.back().push_back(path.PointXY(k));
    }
    return runs;
}

void ExpectRuns(const ULocus_TraversePoint& path, const RunList& expected) {
    const RunList got = RunsOf(path);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), expected[r].size()) << "run " << r;
        for (size_t k = 0; k < got[r].size(); ++k) {
            EXPECT_NEAR(got[r][k].x, expected[r][k].x, kEps) << "run " << r << " point " << k;
            EXPECT_NEAR(got[r][k].y, expected[r][k].y, kEps) << "run " << r << " point " << k;
        }
    }
}

struct Flagged {
    Coord2 p;
    bool joined;
};

void ExpectPoints(const ULocus_TraversePoint& path, const std::vector<Flagged>& expected) {
    ASSERT_EQ(path.Count(), expected.size());
    for (uint32_t k = 0; k < path.Count(); ++k) {
        EXPECT_NEAR(path.PointXY(k).x, expected[k].p.x, kEps) << "point " << k;
        EXPECT_NEAR(path.PointXY(k).y, expected[k].p.y, kEps) << "point " << k;
        EXPECT_EQ(path.PointAt(k).IsConnected(), expected[k].joined) << "point " << k;
        EXPECT_TRUE(path.PointAt(k).IsKept()) << "point " << k;
    }
}

// ClipToRing

TEST(PathClip, ClipToRingOpenPaths) {
    struct Row {
        const char* name;
        RunList path;
        Pts ring;
        bool invert;
        bool noExtend;
        RunList expected;
    };
    const Row rows[] = {
        {"through, inside kept", {{{-10, 5}, {20, 5}}}, kSquare, false, false, {{{0, 5}, {10, 5}}}},
        {"through, outside kept",
         {{{-10, 5}, {20, 5}}},
         kSquare,
         true,
         false,
         {{{-10, 5}, {0, 5}}, {{10, 5}, {20, 5}}}},
        {"clockwise ring", {{{-10, 5}, {20, 5}}}, kSquareCw, false, false, {{{0, 5}, {10, 5}}}},
        {"clockwise ring, outside kept",
         {{{-10, 5}, {20, 5}}},
         kSquareCw,
         true,
         true,
         {{{-10, 5}, {0, 5}}, {{10, 5}, {20, 5}}}},
        // One crossing point at each corner, not one per edge.
        {"through two corners", {{{-5, -5}, {15, 15}}}, kSquare, false, true, {{{0, 0}, {10, 10}}}},
        {"through two corners, outside kept",
         {{{-5, -5}, {15, 15}}},
         kSquare,
         true,
         true,
         {{{-5, -5}, {0, 0}}, {{10, 10}, {15, 15}}}},
        {"touches a corner", {{{-5, 5}, {5, -5}}}, kSquare, false, true, {}},
        {"touches a corner, extended", {{{-5, 5}, {5, -5}}}, kSquare, false, false, {}},
        {"touches a corner, outside kept", {{{-5, 5}, {5, -5}}}, kSquare, true, true, {{{-5, 5}, {5, -5}}}},
        // Passes 5 cm outside the corner (10, 0) of a 10 m ring.
        {"grazes a corner", {{{9.05, -1}, {11.05, 1}}}, kSquare, false, false, {}},
        {"line never meets the ring", {{{20, 15}, {30, 15}}}, kSquare, false, false, {}},
        {"line never meets the ring, outside kept",
         {{{20, 15}, {30, 15}}},
         kSquare,
         true,
         false,
         {{{20, 15}, {30, 15}}}},
        // The first segment, extended backwards, crosses the ring.
        {"outside, extended", {{{20, 5}, {30, 5}}}, kSquare, false, false, {{{0, 5}, {10, 5}}}},
        {"outside, not extended", {{{20, 5}, {30, 5}}}, kSquare, false, true, {}},
        {"inside, extended both ways", {{{3, 5}, {6, 5}}}, kSquare, false, false, {{{0, 5}, {10, 5}}}},
        {"inside, not extended", {{{3, 5}, {6, 5}}}, kSquare, false, true, {{{3, 5}, {6, 5}}}},
        {"starts inside, not extended",
         {{{5, 5}, {6, 5}, {20, 5}}},
         kSquare,
         false,
         true,
         {{{5, 5}, {6, 5}, {10, 5}}}},
        {"starts inside, outside kept",
         {{{2, 5}, {4, 5}, {20, 5}}},
         kSquare,
         true,
         true,
         {{{10, 5}, {20, 5}}}},
        // Outside a ring there is no boundary ahead to reach.
        {"outside kept, not extended", {{{-10, 5}, {-5, 5}}}, kSquare, true, false, {{{-10, 5}, {-5, 5}}}},
        // Starts on the ring and leaves it: one point is left, which is no path.
        {"two points become one", {{{0, 5}, {-5, 5}}}, kSquare, false, true, {}},
        // Extended backwards from the ring, the same path runs through it.
        {"starts on the ring, extended", {{{0, 5}, {-5, 5}}}, kSquare, false, false, {{{10, 5}, {0, 5}}}},
        {"vertex on the ring, passing through",
         {{{15, 5}, {10, 5}, {5, 5}}},
         kSquare,
         false,
         true,
         {{{10, 5}, {5, 5}}}},
        {"vertex touches the ring from outside",
         {{{5, 1}, {15, 1}, {15, 5}, {10, 5}, {15, 9}}},
         kSquare,
         false,
         true,
         {{{5, 1}, {10, 1}}}},
        {"vertex touches the ring from inside",
         {{{5, 2}, {10, 5}, {5, 8}}},
         kSquare,
         false,
         true,
         {{{5, 2}, {10, 5}, {5, 8}}}},
        {"along an edge", {{{-5, 0}, {15, 0}}}, kSquare, false, true, {{{0, 0}, {10, 0}}}},
        {"two runs",
         {{{-5, 2}, {5, 2}}, {{5, 8}, {15, 8}}},
         kSquare,
         false,
         true,
         {{{0, 2}, {5, 2}}, {{5, 8}, {10, 8}}}},
        // The gap between the runs leaves the ring through its notch; it is no part of the path.
        {"gap between runs leaves the ring",
         {{{6, 1}, {8, 1}}, {{1, 8}, {2, 8}}},
         kNotch,
         false,
         true,
         {{{6, 1}, {8, 1}}, {{1, 8}, {2, 8}}}},
        {"a run of one point",
         {{{1, 1}, {2, 1}}, {{5, 5}}, {{7, 7}, {8, 8}}},
         kSquare,
         false,
         true,
         {{{1, 1}, {2, 1}}, {{7, 7}, {8, 8}}}},
        // The first segment cuts the corner (0, 0) by 7 mm: what is left of that is no run.
        {"cuts a corner by a hair",
         {{{-1, 1.005}, {1.005, -1}, {5, 20}}},
         kSquare,
         false,
         true,
         {{{1.005 + 3.995 / 21, 0}, {1.005 + 3.995 * 11 / 21, 10}}}},
        {"concave ring", {{{-2, 7}, {12, 7}}}, kNotch, false, true, {{{0, 7}, {4, 7}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path(r.path);
        EXPECT_TRUE(path.ClipToRing(Ring(r.ring), r.invert, r.noExtend));
        ExpectRuns(path, r.expected);
        for (uint32_t k = 0; k < path.Count(); ++k)
            EXPECT_TRUE(path.PointAt(k).IsKept());
        EXPECT_FALSE(path.IsClosed());
    }
}

TEST(PathClip, ClipToRingClosedPaths) {
    struct Row {
        const char* name;
        Pts path;
        bool noExtend;
        std::vector<Flagged> expected;
        bool closed;
    };
    const Row rows[] = {
        // The kept part wraps over point 0: the path stays closed with a break where it re-enters.
        {"crossing, point 0 inside",
         {{5, 2}, {15, 2}, {15, 8}, {5, 8}},
         false,
         {{{5, 2}, true}, {{10, 2}, true}, {{10, 8}, false}, {{5, 8}, true}},
         true},
        {"crossing, point 0 outside",
         {{15, 2}, {15, 8}, {5, 8}, {5, 2}},
         false,
         {{{10, 8}, false}, {{5, 8}, true}, {{5, 2}, true}, {{10, 2}, true}},
         false},
        {"inside",
         {{2, 2}, {8, 2}, {8, 8}, {2, 8}},
         false,
         {{{2, 2}, true}, {{8, 2}, true}, {{8, 8}, true}, {{2, 8}, true}},
         true},
        {"inside, not extended",
         {{2, 2}, {8, 2}, {8, 8}, {2, 8}},
         true,
         {{{2, 2}, true}, {{8, 2}, true}, {{8, 8}, true}, {{2, 8}, true}},
         true},
        {"outside", {{20, 2}, {28, 2}, {28, 8}, {20, 8}}, false, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path({r.path}, true);
        path.SetClosed(false); // the joined bit of point 0 alone closes it
        EXPECT_TRUE(path.ClipToRing(Ring(kSquare), false, r.noExtend));
        ExpectPoints(path, r.expected);
        if (!r.expected.empty()) {
            EXPECT_EQ(path.IsClosed(), r.closed);
        }
    }
}

// Inside, or on an edge to within rounding (a kept link may run along the ring).
bool InsideOrOn(const ULocus_TraversePoint& ring, const Coord2& p) {
    if (ring.Contains(p)) return true;
    for (uint32_t j = 0; j < ring.Count(); ++j)
        if (std::fabs(ULine2S(ring.PointXY(j), ring.PointXY((j + 1) % ring.Count())).DistanceTo(p, true)) <
            1e-9)
            return true;
    return false;
}

// On lattice points paths run through ring vertices, touch them and run along edges all the time. Whatever
// the path (open, closed, in several runs), the part kept inside and the part kept outside add up to the
// whole path, and every kept segment lies inside the ring; a closed path crosses the ring an even number of
// times.
TEST(PathClip, ClipToRingSplitsLatticePathsExactly) {
    const Pts rings[] = {
        kSquare, kSquareCw, kNotch, {{0, 0}, {10, 5}, {0, 10}}, {{5, 0}, {10, 5}, {5, 10}, {0, 5}}};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coordinate(-3, 13);
    std::uniform_int_distribution<int> size(2, 7);
    std::uniform_int_distribution<int> shape(0, 5);
    // Length of the joined links, the closing one included.
    const auto length = [](const ULocus_TraversePoint& path) {
        const uint32_t n = path.Count();
        double sum = 0.0;
        for (uint32_t k = 1; k < n; ++k)
            if (path.PointAt(k).IsConnected()) sum += path.PointXY(k - 1).Distance(path.PointXY(k));
        if (n > 1 && path.IsClosed() && path.PointAt(0).IsConnected())
            sum += path.PointXY(n - 1).Distance(path.PointXY(0));
        return sum;
    };
    for (const Pts& points : rings) {
        const ULocus_TraversePoint ring = Ring(points);
        for (int trial = 0; trial < 600; ++trial) {
            const int kind = shape(random); // 0: closed, 1: two runs, else open
            RunList runs(kind == 1 ? 2 : 1);
            for (Pts& run : runs)
                for (int k = size(random) + (kind == 0 ? 1 : 0); k > 0; --k)
                    run.push_back(Coord2(coordinate(random), coordinate(random)));
            const ULocus_TraversePoint path = Path(runs, kind == 0);
            std::string trace = kind == 0 ? "closed" : "open";
            for (const Pts& run : runs) {
                trace += " |";
                for (const Coord2& c : run)
                    trace += " (" + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)) + ")";
            }
            SCOPED_TRACE(trace);
            if (kind == 0) {
                // A closed path enters as often as it leaves.
                ULocus_TraversePointDetail detail;
                static_cast<ULocus_TraversePoint&>(detail) = path;
                TraverseIntersectList list;
                ASSERT_TRUE(detail.FindRingCrossings(list, ring));
                EXPECT_EQ(list.Fractions.Count() % 2, 0u);
            }
            ULocus_TraversePoint inside = path;
            ULocus_TraversePoint outside = path;
            ASSERT_TRUE(inside.ClipToRing(ring, false, true));
            ASSERT_TRUE(outside.ClipToRing(ring, true, true));
            EXPECT_NEAR(length(inside) + length(outside), length(path), 0.05);
            for (uint32_t k = 0; k < inside.Count(); ++k) {
                const bool closing = k == 0;
                if (!inside.PointAt(k).IsConnected() || (closing && !inside.IsClosed())) continue;
                const Coord2 a = inside.PointXY(closing ? inside.Count() - 1 : k - 1);
                const Coord2 b = inside.PointXY(k);
                EXPECT_TRUE(InsideOrOn(ring, Coord2((a.x + b.x) / 2, (a.y + b.y) / 2))) << k;
            }
        }
    }
}

TEST(PathClip, ClipToRingRefusesShortInput) {
    ULocus_TraversePoint path = Path({{{-10, 5}, {20, 5}}});
    EXPECT_FALSE(path.ClipToRing(Ring({{0, 0}, {10, 0}}), false, false));
    ExpectRuns(path, {{{-10, 5}, {20, 5}}});

    ULocus_TraversePoint single = Path({{{5, 5}}});
    EXPECT_FALSE(single.ClipToRing(Ring(kSquare), false, false));
    EXPECT_EQ(single.Count(), 1u);

    // Repeated points and a ring with a repeated vertex: no segment without length is cut.
    ULocus_TraversePoint repeated = Path({{{-10, 5}, {-10, 5}, {20, 5}, {20, 5}}});
    EXPECT_TRUE(repeated.ClipToRing(Ring({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), false, true));
    ExpectRuns(repeated, {{{0, 5}, {10, 5}}});
}

TEST(PathClip, ClipToRingKeepsPointData) {
    ULocus_TraversePoint path = Path({{{5, 5}, {20, 5}}});
    path.PointAt(0).z = 3.0;
    path.PointAt(0).SetLabel("A");
    path.PointAt(0).Flags |= GPSPoint::kBreak;
    ASSERT_TRUE(path.ClipToRing(Ring(kSquare), false, true));
    ASSERT_EQ(path.Count(), 2u);
    EXPECT_EQ(path.PointAt(0).z, 3.0);
    ASSERT_NE(path.PointAt(0).Label(), nullptr);
    EXPECT_EQ(std::string(path.PointAt(0).Label()), "A");
    EXPECT_EQ(path.PointAt(0).Flags, GPSPoint::kBreak);
    EXPECT_EQ(path.PointAt(1).Flags, GPSPoint::kJoined); // the crossing point is new
}

// Perimeters

TEST(PathClip, ClipToPerimeterCutsOutHoles) {
    const GPSPerimeter field = Perimeter(Square(0, 0, 100), {Square(40, 40, 20)});
    struct Row {
        const char* name;
        Pts path;
        bool noExtend;
        RunList expected;
    };
    const Row rows[] = {
        {"through", {{-10, 50}, {110, 50}}, false, {{{0, 50}, {40, 50}}, {{60, 50}, {100, 50}}}},
        {"starts in the hole, extended",
         {{50, 50}, {110, 50}},
         false,
         {{{0, 50}, {40, 50}}, {{60, 50}, {100, 50}}}},
        {"starts in the hole", {{50, 50}, {52, 50}, {110, 50}}, true, {{{60, 50}, {100, 50}}}},
        {"outside the field", {{-10, 150}, {110, 150}}, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path({r.path});
        EXPECT_TRUE(path.ClipToPerimeter(field, r.noExtend));
        ExpectRuns(path, r.expected);
    }

    // An empty hole slot is reported, the other rings still cut.
    GPSPerimeter withEmpty = field;
    withEmpty.Holes.Insert(0, static_cast<ULocus_TraversePoint*>(nullptr));
    withEmpty.Holes.AddNew();
    ULocus_TraversePoint path = Path({{{-10, 50}, {110, 50}}});
    EXPECT_FALSE(path.ClipToPerimeter(withEmpty, false));
    ExpectRuns(path, {{{0, 50}, {40, 50}}, {{60, 50}, {100, 50}}});
}

TEST(PathClip, ClipToPerimetersInListOrder) {
    const GPSPerimeter a = Perimeter(Square(0, 0, 10));
    const GPSPerimeter b = Perimeter(Square(20, 0, 10));
    const GPSPerimeter empty;
    const RunList line = {{{-5, 5}, {35, 5}}};
    struct Row {
        const char* name;
        std::vector<GPSPerimeter> list;
        bool ok;
        RunList expected;
    };
    const Row rows[] = {
        {"one", {b}, true, {{{20, 5}, {30, 5}}}},
        {"a then b", {a, b}, true, {{{0, 5}, {10, 5}}, {{20, 5}, {30, 5}}}},
        {"b then a", {b, a}, true, {{{20, 5}, {30, 5}}, {{0, 5}, {10, 5}}}},
        // A boundary without points holds nothing of the path, not the whole path.
        {"with an empty perimeter", {a, empty, b}, false, {{{0, 5}, {10, 5}}, {{20, 5}, {30, 5}}}},
        {"only empty perimeters", {empty, empty}, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path(line);
        EXPECT_EQ(path.ClipToPerimeters(List(r.list), false), r.ok);
        ExpectRuns(path, r.expected);
        EXPECT_FALSE(path.IsClosed());
    }
}

TEST(PathClip, ClipToPerimetersEmptyListLeavesThePath) {
    ULocus_TraversePoint path = Path({{{-5, 5}, {35, 5}, {35, 20}}}, true);
    EXPECT_TRUE(path.ClipToPerimeters(GPSPerimeterList(), false));
    ExpectPoints(path, {{{-5, 5}, true}, {{35, 5}, true}, {{35, 20}, true}});
    EXPECT_TRUE(path.IsClosed());
}

TEST(PathClip, ClipToPerimetersKeepsRingPiecesWhole) {
    // A closed path across both boundaries: the piece in a and the piece in b each wrap or run on, and
    // neither is joined to the other.
    const GPSPerimeter a = Perimeter(Square(0, 0, 10));
    const GPSPerimeter b = Perimeter(Square(20, 0, 10));
    ULocus_TraversePoint path = Path({{{5, 2}, {25, 2}, {25, 8}, {5, 8}}}, true);
    EXPECT_TRUE(path.ClipToPerimeters(List({b, a}), false));
    ExpectRuns(path, {{{20, 2}, {25, 2}, {25, 8}, {20, 8}}, {{10, 8}, {5, 8}, {5, 2}, {10, 2}}});
    EXPECT_FALSE(path.IsClosed());

    // A whole loop after another piece is written out closed by repeating its first point.
    const GPSPerimeter left = Perimeter(Square(0, 0, 24));
    ULocus_TraversePoint loop = Path({{{22, 2}, {28, 2}, {28, 8}, {22, 8}}}, true);
    EXPECT_TRUE(loop.ClipToPerimeters(List({left, b}), false));
    ExpectRuns(loop, {{{24, 8}, {22, 8}, {22, 2}, {24, 2}}, {{22, 2}, {28, 2}, {28, 8}, {22, 8}, {22, 2}}});
    EXPECT_FALSE(loop.IsClosed());

    // Alone, a loop stays a closed path.
    ULocus_TraversePoint alone = Path({{{22, 2}, {28, 2}, {28, 8}, {22, 8}}}, true);
    EXPECT_TRUE(alone.ClipToPerimeters(List({a, b}), false));
    ExpectPoints(alone, {{{22, 2}, true}, {{28, 2}, true}, {{28, 8}, true}, {{22, 8}, true}});
    EXPECT_TRUE(alone.IsClosed());
}

// Crossings

ULocus_TraversePointDetail Detail(const Pts& points, bool closed = false) {
    ULocus_TraversePointDetail detail;
    static_cast<ULocus_TraversePoint&>(detail) = Path({points}, closed);
    return detail;
}

TEST(PathClip, FindCrossings) {
    const GPSPerimeter square = Perimeter(kSquare);
    const GPSPerimeter field = Perimeter(Square(0, 0, 100), {Square(40, 40, 20)});
    struct Row {
        const char* name;
        Pts path;
        bool closed;
        std::vector<GPSPerimeter> list;
        std::vector<double> fractions;
        int32_t inside;
    };
    const Row rows[] = {
        {"through", {{-10, 5}, {20, 5}}, false, {square}, {1.0 / 3, 2.0 / 3}, 0},
        // The ends reach out: behind the start a negative fraction, beyond the end one above 1.
        {"starts inside", {{5, 5}, {20, 5}}, false, {square}, {-1.0 / 3, 1.0 / 3}, 1},
        {"ends inside", {{-10, 5}, {5, 5}}, false, {square}, {2.0 / 3, 4.0 / 3}, 0},
        {"through two corners", {{-5, -5}, {15, 15}}, false, {square}, {0.25, 0.75}, 0},
        {"touches a corner", {{-5, 5}, {5, -5}}, false, {square}, {}, 0},
        {"vertex on the ring", {{15, 5}, {10, 5}, {5, 5}}, false, {square}, {0.5, 1.5}, 0},
        {"vertex touches the ring", {{15, 2}, {10, 5}, {15, 8}}, false, {square}, {}, 0},
        {"hole",
         {{-10, 50}, {110, 50}},
         false,
         {field},
         {10.0 / 120, 50.0 / 120, 70.0 / 120, 110.0 / 120},
         0},
        {"starts in the hole",
         {{50, 50}, {110, 50}},
         false,
         {field},
         {-50.0 / 60, -10.0 / 60, 10.0 / 60, 50.0 / 60},
         0},
        {"the same ring twice", {{-10, 5}, {20, 5}}, false, {square, square}, {1.0 / 3, 2.0 / 3}, 0},
        // A closed path has no ends to reach out from.
        {"closed", {{5, 2}, {15, 2}, {15, 8}, {5, 8}}, true, {square}, {5.0 / 32, 21.0 / 32}, 1},
        {"no perimeters", {{-10, 5}, {20, 5}}, false, {}, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePointDetail detail = Detail(r.path, r.closed);
        detail.Crossings.Fractions.Add(99.0); // stale
        EXPECT_TRUE(detail.FindCrossings(List(r.list)));
        const auto& f = detail.Crossings.Fractions;
        ASSERT_EQ(f.Count(), r.fractions.size());
        for (uint32_t k = 0; k < f.Count(); ++k)
            EXPECT_NEAR(f.begin()[k], r.fractions[k], kEps) << "crossing " << k;
        EXPECT_EQ(detail.Crossings.Inside, r.inside);
    }
}

TEST(PathClip, FindCrossingsReportsBadRings) {
    // A ring of two points fails its search; the other rings are still searched.
    const GPSPerimeter line = Perimeter({{0, 0}, {10, 0}});
    ULocus_TraversePointDetail detail = Detail({{-10, 5}, {20, 5}});
    EXPECT_FALSE(detail.FindCrossings(List({line, Perimeter(kSquare)})));
    EXPECT_EQ(detail.Crossings.Fractions.Count(), 2u);

    ULocus_TraversePointDetail empty;
    empty.Crossings.Fractions.Add(0.5);
    empty.Crossings.Inside = 1;
    EXPECT_TRUE(empty.FindCrossings(List({Perimeter(kSquare)})));
    EXPECT_EQ(empty.Crossings.Fractions.Count(), 0u);
    EXPECT_EQ(empty.Crossings.Inside, 0);

    TraverseIntersectList list;
    ULocus_TraversePointDetail tiny = Detail({{5, 5}, {5.0005, 5}});
    EXPECT_FALSE(tiny.FindRingCrossings(list, Ring(kSquare)));
    ULocus_TraversePointDetail one = Detail({{5, 5}});
    EXPECT_FALSE(one.FindRingCrossings(list, Ring(kSquare)));
    EXPECT_EQ(list.Fractions.Count(), 0u);
}

// Corner rounding

TEST(PathClip, RoundCornersReplacesACornerByAnArc) {
    // The reach may pass over a short segment before the corner: the arc starts on the one before it.
    const RunList inputs[] = {{{{0, 0}, {10, 0}, {10, 10}}}, {{{0, 0}, {9, 0}, {10, 0}, {10, 10}}}};
    for (const RunList& input : inputs) {
        SCOPED_TRACE(input[0].size());
        ULocus_TraversePoint path = Path(input);
        path.RoundCorners(3.0);
        ASSERT_EQ(path.Count(), 12u);
        EXPECT_NEAR(path.PointXY(0).x, 0.0, kEps);
        EXPECT_NEAR(path.PointXY(1).x, 7.0, kEps);
        EXPECT_NEAR(path.PointXY(1).y, 0.0, kEps);
        EXPECT_NEAR(path.PointXY(10).x, 10.0, kEps);
        EXPECT_NEAR(path.PointXY(10).y, 3.0, kEps);
        EXPECT_NEAR(path.PointXY(11).y, 10.0, kEps);
        // A quadratic curve from (7, 0) through the control point (10, 0) to (10, 3) in nine pieces.
        for (uint32_t k = 1; k <= 8; ++k) {
            const double f = k / 9.0;
            const double x = (1 - f) * (1 - f) * 7 + 2 * f * (1 - f) * 10 + f * f * 10;
            const double y = f * f * 3;
            EXPECT_NEAR(path.PointXY(1 + k).x, x, kEps) << k;
            EXPECT_NEAR(path.PointXY(1 + k).y, y, kEps) << k;
        }
        for (uint32_t k = 1; k < path.Count(); ++k)
            EXPECT_TRUE(path.PointAt(k).IsConnected());
    }
}

TEST(PathClip, RoundCornersLeavesSomeCornersAlone) {
    struct Row {
        const char* name;
        RunList path;
    };
    const Row rows[] = {
        {"turn below 5 degrees", {{{0, 0}, {10, 0}, {20, 0.5}}}},
        {"vertex starts a run", {{{0, 0}, {5, 0}}, {{10, 0}, {10, 10}}}},
        {"vertex ends a run", {{{0, 0}, {10, 0}}, {{10, 10}, {20, 10}}}},
        {"two points", {{{0, 0}, {0.01, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path(r.path);
        path.RoundCorners(3.0);
        ExpectRuns(path, r.path);
    }
}

TEST(PathClip, RoundCornersDropsClosePoints) {
    struct Row {
        const char* name;
        RunList path;
        RunList expected;
    };
    const Row rows[] = {
        {"several in a row", {{{0, 0}, {0.01, 0}, {0.02, 0}, {0.03, 0}, {1, 0}}}, {{{0, 0}, {1, 0}}}},
        // Measured from the point kept last, not from the neighbour just dropped.
        {"from the kept point",
         {{{0, 0}, {0.04, 0}, {0.08, 0}, {0.12, 0}, {1, 0}}},
         {{{0, 0}, {0.08, 0}, {1, 0}}}},
        {"a run start stays",
         {{{0, 0}, {1, 0}}, {{1.01, 0}, {2, 0}}},
         {{{0, 0}, {1, 0}}, {{1.01, 0}, {2, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ULocus_TraversePoint path = Path(r.path);
        path.RoundCorners(0.0);
        ExpectRuns(path, r.expected);
    }

    // In three dimensions a point above its neighbour is not close.
    ULocus_TraversePoint raised = Path({{{0, 0}, {0.01, 0}, {1, 0}}});
    raised.PointAt(1).z = 1.0;
    raised.RoundCorners(0.0);
    EXPECT_EQ(raised.Count(), 3u);
}

TEST(PathClip, RoundCornersDegenerateInput) {
    // A segment too short to have a heading is merged into the corner before the corner is rounded.
    ULocus_TraversePoint shortOut = Path({{{0, 0}, {10, 0}, {10.02, 0}, {10.02, 10}}});
    shortOut.RoundCorners(3.0);
    ASSERT_EQ(shortOut.Count(), 12u);
    EXPECT_NEAR(shortOut.PointXY(1).x, 7.0, kEps);
    EXPECT_NEAR(shortOut.PointXY(11).x, 10.02, kEps);

    ULocus_TraversePoint repeated = Path({{{0, 0}, {0, 10}, {0, 10}, {0, 20}}});
    repeated.RoundCorners(3.0);
    ExpectRuns(repeated, {{{0, 0}, {0, 10}, {0, 20}}});

    // An endless reach rounds nothing; close points still go.
    ULocus_TraversePoint endless = Path({{{0, 0}, {10, 0}, {10.01, 0}, {10, 10}}});
    endless.RoundCorners(std::numeric_limits<double>::infinity());
    ExpectRuns(endless, {{{0, 0}, {10, 0}, {10, 10}}});

    // A reach far beyond the segments is held to 0.9 of them.
    ULocus_TraversePoint wide = Path({{{0, 0}, {10, 0}, {10, 10}}});
    wide.RoundCorners(1e6);
    EXPECT_NEAR(wide.PointXY(1).x, 1.0, kEps);
    EXPECT_NEAR(wide.PointXY(wide.Count() - 2).y, 9.0, kEps);
    for (uint32_t k = 0; k < wide.Count(); ++k) {
        EXPECT_TRUE(std::isfinite(wide.PointXY(k).x));
        EXPECT_TRUE(std::isfinite(wide.PointXY(k).y));
    }
}

TEST(PathClip, RoundCornersOnAClosedPath) {
    // Every corner but point 0's is rounded, the last one against point 0 after the wrap.
    ULocus_TraversePoint ring = Ring(kSquare);
    ring.RoundCorners(3.0);
    EXPECT_EQ(ring.Count(), 4u + 3u * 9u);
    EXPECT_NEAR(ring.PointXY(0).x, 0.0, kEps);
    EXPECT_NEAR(ring.PointXY(0).y, 0.0, kEps);
    for (uint32_t k = 1; k < ring.Count(); ++k) {
        const Coord2 p = ring.PointXY(k);
        EXPECT_FALSE(p.x == 10.0 && (p.y == 0.0 || p.y == 10.0)) << k;
        EXPECT_FALSE(p.x == 0.0 && p.y == 10.0) << k;
        EXPECT_TRUE(p.x >= 0.0 && p.x <= 10.0 && p.y >= 0.0 && p.y <= 10.0) << k;
    }
    EXPECT_TRUE(ring.IsClosed());
}

// RunList and point access

TEST(PathClip, ConnectAllAndEnds) {
    ULocus_TraversePoint empty;
    empty.ConnectAll();
    EXPECT_EQ(empty.Count(), 0u);

    ULocus_TraversePoint open = Path({{{0, 0}}, {{1, 0}}, {{2, 0}}});
    open.PointAt(0).SetConnected(true);
    open.ConnectAll();
    ExpectPoints(open, {{{0, 0}, false}, {{1, 0}, true}, {{2, 0}, true}});

    ULocus_TraversePoint closed = Path({{{0, 0}}, {{1, 0}}, {{2, 0}}});
    closed.SetClosed(true);
    closed.ConnectAll();
    EXPECT_TRUE(closed.PointAt(0).IsConnected());

    EXPECT_NEAR(open.LastPoint().x, 2.0, kEps);
    EXPECT_NEAR(open.FirstPoint().x, 0.0, kEps);
    EXPECT_EQ(open.Count(), 3u);
    ULocus_TraversePoint none;
    none.LastPoint().x = 4.0;
    EXPECT_EQ(none.Count(), 1u);
    ULocus_TraversePoint none2;
    none2.FirstPoint();
    EXPECT_EQ(none2.Count(), 1u);
}

} // namespace
