/*
 * Checks how a map gives a height at a position, from triangles over surveyed points, from a
 * sloped plane or from a contour. Small maps are built by Fill and Square with heights that follow
 * simple formulas, so the expected numbers can be worked out by hand. FindTriangle is tested
 * first, then DesignHeightAt, which uses it and keeps the triangle it found in the caller's
 * record. The last tests cover that cache across a reload, the corners used for drawing, and the
 * shape and bounds of a map.
 */
#include "DesignSurface.h"

#include "ApplicationMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace fs = std::filesystem;
using UVector::Coord2;
using UVector::TriangleIndex;

namespace {

// first goes into z, the surveyed height, and second into Second.z, the design height.
struct Vertex {
    double x, y, first, second;
};

// A design map of the given points (first height in z, second in Second.z) and triangles.
void Fill(ApplicationMap& map, std::initializer_list<Vertex> points,
          std::initializer_list<TriangleIndex> triangles, uint32_t type = kMapDesign) {
    // Points are appended in order, and the triangles name them by that position, counted from 0.
    // Both lists have to belong together, although a test may pass a bad index on purpose.
    map.Type = type;
    for (const Vertex& v : points) {
        GPSPoint& p = map.Surface.AddPoint();
        p.x = v.x;
        p.y = v.y;
        p.z = v.first;
        p.Second.z = v.second;
    }
    for (const TriangleIndex& t : triangles)
        map.Surface.Triangles.AddNew() = t;
}

void Square(ULocus_TraversePoint& boundary, double size) {
    const double corners[][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (const auto& c : corners) {
        GPSPoint& p = boundary.AddPoint();
        p.x = c[0];
        p.y = c[1];
    }
    // Closing adds the edge from the last corner back to the first, so the corner must not be
    // repeated in the list.
    boundary.SetClosed(true);
}

// The example triangle: first heights 10, 20, 30, second heights 100 more.
void ExampleTriangle(ApplicationMap& map) {
    Fill(map, {{0, 0, 10, 110}, {10, 0, 20, 120}, {0, 10, 30, 130}}, {{0, 1, 2}});
}

TEST(TriangleSurface, InterpolatesInsideTheTriangle) {
    ApplicationMap map;
    ExampleTriangle(map);
    struct Case {
        Coord2 at;
        double first;
    };
    // The three corners lie on the plane 10 + x + 2y, so (2, 3) gives 10 + 2 + 6 = 18. Points on
    // an edge or a corner count as inside, and the second height follows with 100 more.
    const Case cases[] = {
        {{5, 5}, 25}, {{5, 0}, 15}, {{2, 3}, 18}, {{0, 7}, 24}, {{10, 0}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        GPSPoint out;
        ASSERT_EQ(map.Surface.FindTriangle(c.at, out), 0);
        EXPECT_NEAR(out.z, c.first, 1e-9);
        EXPECT_NEAR(out.Second.z, c.first + 100, 1e-9);
        EXPECT_NEAR(out.x, c.at.x, 1e-9);
        EXPECT_NEAR(out.y, c.at.y, 1e-9);
    }
    // On the first corner the corner itself, exactly.
    GPSPoint out;
    ASSERT_EQ(map.Surface.FindTriangle(Coord2(0, 0), out), 0);
    // Compared without a tolerance: on a corner its heights must come back unrounded.
    EXPECT_EQ(out.z, 10);
    EXPECT_EQ(out.Second.z, 110);
}

TEST(TriangleSurface, OutsideEveryTriangleFindsNone) {
    ApplicationMap map;
    ExampleTriangle(map);
    // The long edge is x + y = 10, so (6, 6) is just beyond it, and (5, -0.001) misses the lower
    // edge by a thousandth.
    for (const Coord2& at : {Coord2(6, 6), Coord2(-1, 5), Coord2(20, 20), Coord2(5, -0.001)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        GPSPoint out;
        out.z = -7;
        EXPECT_EQ(map.Surface.FindTriangle(at, out), -1);
        // A failed search must leave the output as the caller had it.
        EXPECT_EQ(out.z, -7);
        ApplicationMap_Point record;
        EXPECT_FALSE(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, at));
        EXPECT_FALSE(record.Valid);
        EXPECT_FALSE(record.SurfaceFound);
        EXPECT_EQ(record.Triangle, -1);
    }

    // Two points never make a surface, whatever the triangles say.
    ApplicationMap pair;
    // The indices are valid here but the triangles are flat, and with fewer than three points the
    // search gives up, even at a position that is itself a point.
    Fill(pair, {{0, 0, 1, 1}, {10, 0, 1, 1}}, {{0, 1, 1}, {0, 0, 0}});
    GPSPoint out;
    EXPECT_EQ(pair.Surface.FindTriangle(Coord2(0, 0), out), -1);
}

TEST(TriangleSurface, SharedEdgeBelongsToTheFirstTriangle) {
    ApplicationMap map;
    Fill(map, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
    GPSPoint out;
    // (5, 5) lies on the diagonal that both triangles share. They are searched in list order, so
    // the lower index wins.
    EXPECT_EQ(map.Surface.FindTriangle(Coord2(5, 5), out), 0);
    EXPECT_EQ(map.Surface.FindTriangle(Coord2(3, 7), out), 1);
    EXPECT_EQ(map.Surface.FindTriangle(Coord2(7, 3), out), 0);
}

TEST(TriangleSurface, BrokenTrianglesArePassedOver) {
    ApplicationMap map;
    ExampleTriangle(map);
    // Triangles that point past the list, as another writer might leave them, come first.
    map.Surface.Triangles.InsertNew(0) = TriangleIndex(0, 1, 3);
    // Inserted in front, so the broken triangles become 0 and 1 and the good one moves to 2. An
    // index of 4000000000 would turn negative in a signed 32-bit number and could then pass a
    // plain upper limit check.
    map.Surface.Triangles.InsertNew(0) = TriangleIndex(4000000000u, 0, 1);
    GPSPoint out;
    EXPECT_EQ(map.Surface.FindTriangle(Coord2(2, 2), out), 2);
    GPSPoint a, b, c;
    EXPECT_FALSE(map.Surface.Triangles.Corners(0, a, b, c));
    // The list has three triangles, so 3 is an index past the triangles themselves, not a bad
    // corner.
    EXPECT_FALSE(map.Surface.Triangles.Corners(3, a, b, c));
    EXPECT_FALSE(map.Surface.Triangles.Interpolate(1, Coord2(2, 2), out));
    EXPECT_TRUE(map.Surface.Triangles.Corners(2, a, b, c));
    EXPECT_EQ(c.z, 30);
    // Half of 10 * 10. The two broken triangles add nothing.
    EXPECT_NEAR(map.Surface.Triangles.Area(), 50, 1e-9);
}

TEST(DesignHeight, DisplayTypesOfADesign) {
    ApplicationMap map;
    Fill(map, {{0, 0, 100, 100.25}, {10, 0, 100, 100.25}, {0, 10, 100, 100.25}}, {{0, 1, 2}});
    struct Case {
        int display;
        double z;
    };
    // Cut or fill is design minus surveyed, 100.25 - 100 = 0.25. Whatever the display type puts in
    // z, Second.z keeps the design height.
    for (const Case& c :
         {Case{kDisplaySurveyed, 100}, Case{kDisplayDesign, 100.25}, Case{kDisplayCutFill, 0.25}}) {
        SCOPED_TRACE(c.display);
        ApplicationMap_Point record;
        EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, c.display, map, Coord2(2, 2)));
        EXPECT_NEAR(record.z, c.z, 1e-9);
        EXPECT_NEAR(record.Second.z, 100.25, 1e-9);
        EXPECT_TRUE(record.Valid);
        EXPECT_TRUE(record.SurfaceFound);
        EXPECT_TRUE(record.Inside);
        EXPECT_EQ(record.Triangle, 0);

        ApplicationMap_Point surface;
        EXPECT_TRUE(map.SurfaceHeightAt(c.display, Coord2(2, 2), surface));
        EXPECT_NEAR(surface.z, c.z, 1e-9);
    }
}

TEST(DesignHeight, ContourRisesWithTheDistanceFromTheOrigin) {
    ApplicationMap map;
    map.Type = kMapContour;
    map.Plane.Slope.y = 0.02;
    map.Plane.Point.z = 50;
    ApplicationMap_Point record;
    record.Valid = false;
    // The distance from the origin is sqrt(60 * 60 + 80 * 80) = 100, so the height is 50 + 0.02 *
    // 100 = 52. A contour has no surface to compare with, so asking for cut or fill gives this
    // same height.
    EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplayCutFill, map, Coord2(60, 80)));
    EXPECT_NEAR(record.z, 52, 1e-12);
    EXPECT_NEAR(record.Second.z, 52, 1e-12);
    EXPECT_TRUE(record.Inside);
    EXPECT_FALSE(record.SurfaceFound);
    EXPECT_FALSE(record.Valid); // left as it was
}

TEST(DesignHeight, PlaneHeightInsideItsBoundary) {
    ApplicationMap map;
    map.Type = kMapPlane;
    map.Plane.Point = UVector::Coord3(0, 0, 100);
    map.Plane.Slope = Coord2(0.01, -0.02);

    // Fewer than three boundary points: the plane everywhere.
    for (int points = 0; points < 3; ++points) {
        double h = -1;
        EXPECT_TRUE(map.PlaneHeightAt(Coord2(500, 50), h));
        // The slope is height per unit of distance in x and y: 500 * 0.01 = 5 up and 50 * 0.02 = 1
        // down.
        EXPECT_NEAR(h, 100 + 5 - 1, 1e-9);
        // Adding the point at the end of the pass means the height is checked with 0, 1 and 2
        // boundary points.
        map.Boundary.AddPoint().x = points * 10.0;
    }

    map.Boundary.Clear();
    Square(map.Boundary, 100);
    struct Case {
        Coord2 at;
        bool inside;
        double h;
    };
    const Case cases[] = {
        {{50, 50}, true, 99.5},
        {{0, 50}, true, 99},
        {{150, 50}, false, 0},
        {{50, -1}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        double h = -1;
        EXPECT_EQ(map.PlaneHeightAt(c.at, h), c.inside);
        // A position outside sets the height to 0 instead of leaving the -1 given here, so callers
        // must go by the return value. The edge counts as inside, as (0, 50) shows.
        EXPECT_NEAR(h, c.h, 1e-9);

        // Without design points the design height is the plane, but there is no surface to be valid on.
        ApplicationMap_Point record;
        // The return value speaks of the surface, not of the plane: it is false even at (50, 50),
        // where Inside is true and z holds the height of the plane.
        EXPECT_FALSE(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, c.at));
        EXPECT_EQ(record.Inside, c.inside);
        EXPECT_NEAR(record.z, c.h, 1e-9);
        EXPECT_FALSE(record.SurfaceFound);
    }
}

TEST(DesignHeight, PlaneMapOverASurveyedSurface) {
    ApplicationMap map;
    Fill(map, {{0, 0, 10, 0}, {100, 0, 10, 0}, {0, 100, 10, 0}}, {{0, 1, 2}}, kMapPlane);
    map.Plane.Point = UVector::Coord3(0, 0, 12);
    map.Plane.Slope = Coord2(0.01, 0);
    const Coord2 at(20, 10);
    struct Case {
        int display;
        double z;
        bool inside;
    };
    // At (20, 10) the plane is at 12 + 20 * 0.01 = 12.2 and the survey at 10, so cut or fill is
    // 2.2. Inside stays false for the surveyed height, which does not consult the plane.
    for (const Case& c : {Case{kDisplaySurveyed, 10, false}, Case{kDisplayDesign, 12.2, true},
                          Case{kDisplayCutFill, 2.2, true}}) {
        SCOPED_TRACE(c.display);
        ApplicationMap_Point record;
        EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, c.display, map, at));
        EXPECT_NEAR(record.z, c.z, 1e-9);
        EXPECT_EQ(record.Inside, c.inside);
        EXPECT_TRUE(record.SurfaceFound);
        EXPECT_TRUE(record.Valid);

        ApplicationMap_Point surface;
        EXPECT_TRUE(map.SurfaceHeightAt(c.display, at, surface));
        EXPECT_NEAR(surface.z, c.z, 1e-9);
    }
    // Display type 2 of a plane map does not need the surface.
    ApplicationMap_Point surface;
    // Far outside the triangle, the plane alone answers: 12 + 500 * 0.01 = 17.
    EXPECT_TRUE(map.SurfaceHeightAt(kDisplayDesign, Coord2(500, 500), surface));
    EXPECT_NEAR(surface.z, 17, 1e-9);
}

TEST(DesignHeight, OtherTypesOnlyLookAtTheSurface) {
    for (uint32_t type : {kMapNone, kMapRates}) {
        SCOPED_TRACE(type);
        ApplicationMap map;
        ExampleTriangle(map);
        map.Type = type;
        ApplicationMap_Point record;
        EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, Coord2(5, 5)));
        EXPECT_NEAR(record.z, 125, 1e-9);
        EXPECT_TRUE(record.Inside);
        // For these types the call succeeds without reporting a surface or keeping a triangle, so
        // callers cannot take SurfaceFound as a sign that z is usable.
        EXPECT_FALSE(record.SurfaceFound);
        EXPECT_EQ(record.Triangle, -1);
        EXPECT_FALSE(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, Coord2(50, 5)));
        EXPECT_FALSE(record.Valid);
        EXPECT_EQ(record.z, 0); // nothing left from the last evaluation
    }
}

// The design is surveyed in its own frame: the first reference point stands for the plane's point, and
// with a second reference point and Point1 set the frame turns by the bearing plus the direction of the
// two reference points.
TEST(DesignHeight, ReferencePointAdjustment) {
    struct Case {
        const char* what;
        bool secondReference;
        Coord2 point1;
        double bearing;
        Coord2 at;
        bool valid;
        double design;
    };
    // In the first case (2, 3) becomes (102, 203) in the design's frame, where the design height
    // is 10 + 2 + 2 * 3 = 18. The result then moves by the plane's height less that of the
    // reference, 5 - 30, giving -7. The two reference points run due north, a turn of 90 degrees,
    // which takes (3, -2) to the same spot (2, 3). A bearing of -90 cancels that turn. Turned (2,
    // 3) becomes (-3, 2), which is outside the triangle.
    const Case cases[] = {
        {"moved", false, {0, 0}, 0, {2, 3}, true, 5 - 30 + 18},
        {"moved, no turn without Point1", true, {0, 0}, 0, {2, 3}, true, 5 - 30 + 18},
        {"turned a quarter", true, {1, 0}, 0, {3, -2}, true, 5 - 30 + 18},
        {"turn undone by the bearing", true, {0, 1}, -90, {2, 3}, true, 5 - 30 + 18},
        {"turned out of the design", true, {1, 0}, 0, {2, 3}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationMap map;
        // Design heights 10 + dx + 2 dy over the triangle at the first reference point.
        Fill(map, {{100, 200, 0, 10}, {110, 200, 0, 20}, {100, 210, 0, 30}}, {{0, 1, 2}});
        map.Plane.Point = UVector::Coord3(0, 0, 5);
        // A Point1 that is not at the origin only switches the turn on. The angle comes from the
        // bearing and the reference points.
        map.Plane.Point1 = UVector::Coord3(c.point1.x, c.point1.y, 0);
        map.Plane.Bearing = UDegree(c.bearing);
        map.Plane.adjustFlag = 1;
        GPSPoint& first = map.Reference.AddPoint();
        first.x = 100;
        first.y = 200;
        first.z = 30;
        if (c.secondReference) {
            GPSPoint& second = map.Reference.AddPoint();
            second.x = 100;
            second.y = 260; // due north of the first
        }
        ApplicationMap_Point record;
        EXPECT_EQ(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, c.at), c.valid);
        if (c.valid) {
            EXPECT_NEAR(record.z, c.design, 1e-6);
            // The surveyed height and the cut or fill are not moved.
            EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplayCutFill, map, c.at));
            // Design 18 less surveyed 0. Moving this difference by the reference height as well
            // would make it wrong by 25.
            EXPECT_NEAR(record.z, 18, 1e-6);
        }
    }

    // Without the flag, or without a reference point, the position is taken as it is.
    ApplicationMap map;
    Fill(map, {{0, 0, 0, 10}, {10, 0, 0, 20}, {0, 10, 0, 30}}, {{0, 1, 2}});
    // The flag is set but there is no reference point, so there is nothing to move by and the
    // height is the plain 10 + 2 + 6.
    map.Plane.adjustFlag = 1;
    ApplicationMap_Point record;
    EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplayDesign, map, Coord2(2, 3)));
    EXPECT_NEAR(record.z, 18, 1e-9);
}

class DesignFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/designsurface-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw if the directory cannot be removed, so
        // cleaning up cannot fail a test that passed.
        fs::remove_all(dir_, ec);
    }
    // The name is fixed, so a second call within a test replaces the first file.
    UString Write(const std::string& text) {
        const fs::path path = dir_ / "design.txt";
        std::ofstream(path, std::ios::binary) << text;
        return UString(path.c_str());
    }
    fs::path dir_;
};

// Two overlapping triangles: the first at height 0, the second at 100. Where both hold a position the
// search takes the first, the cache the one it had.
TEST_F(DesignFile, CacheKeepsItsTriangleUntilTheDesignIsLoadedAgain) {
    // In the text the points are numbered from 1, but the triangles under #surface count them from
    // 0.
    const UString path = Write("#points\n"
                               "1,,0,0,0,0\n2,,10,0,0,0\n3,,0,10,0,0\n"
                               "4,,2,2,100,100\n5,,12,2,100,100\n6,,2,12,100,100\n"
                               "#surface\n0,1,2\n3,4,5\n");
    ApplicationMap map;
    map.Type = kMapDesign;
    ASSERT_TRUE(ParseDesignText(map, path));
    ApplicationMap_Point record;
    // (8, 3) is outside the first triangle, since 8 + 3 is more than 10, and inside the second.
    // This puts triangle 1 into the record's cache.
    ASSERT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplaySurveyed, map, Coord2(8, 3)));
    EXPECT_EQ(record.Triangle, 1);

    ASSERT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplaySurveyed, map, Coord2(3, 3)));
    // (3, 3) lies in both triangles. A search from the start would give 0, so 1 shows that the
    // cached triangle is tried first.
    EXPECT_EQ(record.Triangle, 1);
    EXPECT_NEAR(record.z, 100, 1e-9);

    // Loaded again at once, within the same tick: the stamp still changes and the search runs.
    const uint32_t stamp = map.Stamp;
    ASSERT_TRUE(ParseDesignText(map, path));
    // The record remembers a triangle of the old design. The changed stamp is what tells it to
    // forget that index, which might mean another triangle after loading.
    EXPECT_NE(map.Stamp, stamp);
    ASSERT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplaySurveyed, map, Coord2(3, 3)));
    EXPECT_EQ(record.Triangle, 0);
    EXPECT_NEAR(record.z, 0, 1e-9);

    // A cached index past the triangles is dropped.
    record.Triangle = 57;
    ASSERT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplaySurveyed, map, Coord2(8, 3)));
    // Only two triangles exist, so 57 must not be looked up. The full search then finds triangle 1
    // again.
    EXPECT_EQ(record.Triangle, 1);
}

TEST(TriangleAt, CornersForDrawing) {
    ApplicationMap map;
    Fill(map, {{0, 0, 10, 11}, {10, 0, 20, 22}, {0, 10, 30, 33}}, {{0, 1, 2}, {0, 1, 7}});
    GPSPoint a, b, c;
    struct Case {
        int display;
        double z[3];
    };
    for (const Case& k : {Case{kDisplaySurveyed, {10, 20, 30}}, Case{kDisplayDesign, {11, 22, 33}},
                          Case{kDisplayCutFill, {1, 2, 3}}}) {
        SCOPED_TRACE(k.display);
        ASSERT_TRUE(map.TriangleAt(k.display, 0, a, b, c));
        EXPECT_EQ(a.z, k.z[0]);
        EXPECT_EQ(b.z, k.z[1]);
        EXPECT_EQ(c.z, k.z[2]);
    }
    // Triangle 1 names point 7 of a list of three, and triangle 2 does not exist. Both are
    // refused.
    EXPECT_FALSE(map.TriangleAt(kDisplaySurveyed, 1, a, b, c));
    EXPECT_FALSE(map.TriangleAt(kDisplaySurveyed, 2, a, b, c));

    // A plane map puts the plane's height on the corners inside its boundary.
    map.Type = kMapPlane;
    map.Plane.Point.z = 50;
    map.Plane.Slope.x = 0.1;
    Square(map.Boundary, 10);
    // The plane is at 50 where x is 0 and at 51 where x is 10, and these heights replace the
    // second heights. The corners lie on the edge of the boundary, which still counts as inside.
    ASSERT_TRUE(map.TriangleAt(kDisplayCutFill, 0, a, b, c));
    EXPECT_NEAR(a.z, 50 - 10, 1e-9);
    EXPECT_NEAR(b.z, 51 - 20, 1e-9);
    EXPECT_NEAR(c.Second.z, 50, 1e-9);
    map.Boundary.Clear();
    Square(map.Boundary, 5);
    // With the smaller square two corners fall outside, which is enough to refuse the triangle.
    // The heights come back as 0, even for the corner at the origin. The surveyed heights do not
    // depend on the boundary and are still given.
    EXPECT_FALSE(map.TriangleAt(kDisplayDesign, 0, a, b, c));
    EXPECT_EQ(a.z, 0);
    EXPECT_EQ(b.Second.z, 0);
    EXPECT_TRUE(map.TriangleAt(kDisplaySurveyed, 0, a, b, c));
}

TEST(ApplicationMapShape, IsSingleSurface) {
    struct Case {
        uint32_t type;
        bool points, boundary, layer, single;
    };
    // A design needs points, and a plane needs both points and a boundary. A contour or an empty
    // map needs neither, while a layer rules out a single surface in the cases here.
    const Case cases[] = {
        {kMapDesign, true, false, false, true}, {kMapDesign, false, false, false, false},
        {kMapPlane, true, true, false, true},   {kMapPlane, true, false, false, false},
        {kMapPlane, false, true, false, false}, {kMapContour, false, false, false, true},
        {kMapNone, false, false, false, true},  {kMapDesign, true, false, true, false},
        {kMapRates, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.points << c.boundary << c.layer);
        ApplicationMap map;
        map.Type = c.type;
        if (c.points) map.Surface.AddPoint();
        if (c.boundary) map.Boundary.AddPoint();
        if (c.layer) map.AddLayer();
        EXPECT_EQ(map.IsSingleSurface(), c.single);
    }
}

// The box over every layer, whether a layer has only a boundary (a variable-rate map) or only points.
TEST(ApplicationMapShape, ExtendBoundsCoversEveryLayer) {
    ApplicationMap map;
    Coord2 min, max;
    // With nothing to measure the call reports false, so min and max must not be used.
    EXPECT_FALSE(map.ExtendBounds(min, max, false));

    auto corner = [](ULocus_TraversePoint& list, double x, double y) {
        GPSPoint& p = list.AddPoint();
        p.x = x;
        p.y = y;
    };
    corner(map.AddLayer().Boundary, 10, 20);
    corner(map.Layers.Get(0).Boundary, 30, 25);
    corner(map.AddLayer().Boundary, -5, 40);
    corner(map.AddLayer().Surface, 12, -3);
    // The last argument says whether the box passed in counts. With false it starts afresh from
    // the layers, taking its left and top from the second layer, its bottom from the surface point
    // of the third and its right from the first.
    ASSERT_TRUE(map.ExtendBounds(min, max, false));
    EXPECT_EQ(min.x, -5);
    EXPECT_EQ(min.y, -3);
    EXPECT_EQ(max.x, 30);
    EXPECT_EQ(max.y, 40);

    // A box given to be widened is kept when the base layer has nothing.
    min = Coord2(-100, -100);
    max = Coord2(-90, -90);
    ASSERT_TRUE(map.ExtendBounds(min, max, true));
    EXPECT_EQ(min.x, -100);
    // The given box ended at -90 on the right and is widened to reach the layers, while its left
    // side at -100 is already further out and stays.
    EXPECT_EQ(max.x, 30);

    // The base layer's boundary and points count as well.
    ApplicationMap base;
    corner(base.Boundary, 1, 1);
    corner(base.Surface, 4, 5);
    // min and max still hold the box from before, and false makes the call ignore it. Otherwise
    // min.x would remain -100.
    ASSERT_TRUE(base.ExtendBounds(min, max, false));
    EXPECT_EQ(min.x, 1);
    EXPECT_EQ(max.y, 5);
}

} // namespace
