/*
 * Exercises perimeters, each an outer ring with a list of holes, and lists of them: areas,
 * containment, bounds, crossings, nesting, offsets, and saving to and loading from a shapefile
 * pair. Small builders turn plain coordinate arrays into perimeters, and Snapshot turns a list
 * back into arrays so that whole lists compare in one check. The shapefile tests work in a fresh
 * folder and read saved files through shapelib and ogrinfo as well as through the loader, so a
 * mistake shared by saving and loading would still show. Raw writers and byte patches supply files
 * that the saving code did not produce.
 */
#include "GPSPerimeter.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using Triple = std::array<double, 3>; // x, y, height
using Ring = std::vector<Triple>;
using Shape = std::vector<Ring>; // outer ring, then the holes

// Replaces whatever the ring held. Closing is a flag on the ring and adds no point, so a closed
// square has four points here and gets its fifth vertex only in a file.
void FillRing(ULocus_TraversePoint& ring, const Ring& points, bool closed = true) {
    ring.Clear();
    for (const Triple& p : points) {
        GPSPoint& point = ring.AddPoint();
        point.x = p[0];
        point.y = p[1];
        point.z = p[2];
        point.SetConnected(true);
    }
    ring.SetClosed(closed);
}

// A perimeter is itself its outer ring, so the same helper fills it and each hole. An empty outer
// gives a perimeter without points that is still marked closed.
GPSPerimeter MakePerimeter(const Ring& outer, const std::vector<Ring>& holes = {}) {
    GPSPerimeter perimeter;
    FillRing(perimeter, outer);
    for (const Ring& hole : holes)
        FillRing(perimeter.Holes.AddNew(), hole);
    return perimeter;
}

GPSPerimeterList MakeList(const std::vector<GPSPerimeter>& perimeters) {
    GPSPerimeterList list;
    for (const GPSPerimeter& perimeter : perimeters)
        list.AddCopy(perimeter);
    return list;
}

// Counter-clockwise from (x, y), or clockwise; heights z, z + 1, ...
Ring Square(double x, double y, double side, bool clockwise = false, double z = 0.0) {
    Ring ring = {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
    if (clockwise) ring = {{x, y, 0}, {x, y + side, 0}, {x + side, y + side, 0}, {x + side, y, 0}};
    // Heights are given after the order is chosen, so they follow the stored order of the points.
    // Square(0, 0, 100, true, 1) gives (0, 0, 1), (0, 100, 2), (100, 100, 3), (100, 0, 4), and a
    // ring that came back reversed or shifted would not compare equal.
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i][2] = z + double(i);
    return ring;
}

Ring PointsOf(const ULocus_TraversePoint& ring) {
    Ring points;
    for (const GPSPoint* p : ring)
        points.push_back(p ? Triple{p->x, p->y, p->z} : Triple{});
    return points;
}

// Every perimeter as its outer ring and its holes, empty hole slots as empty rings.
std::vector<Shape> Snapshot(const GPSPerimeterList& list) {
    std::vector<Shape> shapes;
    for (const GPSPerimeter* perimeter : list) {
        Shape shape;
        // A null perimeter leaves an empty shape, while a perimeter without points leaves a shape
        // holding one empty ring, so the two stay distinguishable. Closed flags, labels and times
        // are not part of a snapshot and need checks of their own.
        if (perimeter) {
            shape.push_back(PointsOf(*perimeter));
            for (const ULocus_TraversePoint* hole : perimeter->Holes)
                shape.push_back(hole ? PointsOf(*hole) : Ring());
        }
        shapes.push_back(shape);
    }
    return shapes;
}

// ---- geometry ----

TEST(GPSPerimeterGeometry, AreaIsTheOuterRingLessTheHolesNeverNegative) {
    // Direction does not matter for the outer ring or for a hole: with holes of side 10 and 20 the
    // area is 10000 - 100 - 400 = 9500. Where the hole is larger than the ring, 100 - 400 would be
    // negative and the result is held at 0.
    const struct {
        const char* name;
        Ring outer;
        std::vector<Ring> holes;
        double area;
    } rows[] = {
        {"two points", {{0, 0, 0}, {10, 0, 0}}, {}, 0.0},
        {"square counter-clockwise", Square(0, 0, 100), {}, 10000.0},
        {"square clockwise", Square(0, 0, 100, true), {}, 10000.0},
        {"square with a hole", Square(0, 0, 100), {Square(10, 10, 10)}, 9900.0},
        {"square with two holes", Square(0, 0, 100), {Square(10, 10, 10, true), Square(50, 50, 20)}, 9500.0},
        {"hole larger than the ring", Square(0, 0, 10), {Square(-5, -5, 20)}, 0.0},
        {"triangle", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, 50.0},
    };
    for (const auto& row : rows) {
        const GPSPerimeter perimeter = MakePerimeter(row.outer, row.holes);
        EXPECT_DOUBLE_EQ(perimeter.Area(), row.area) << row.name;
        EXPECT_EQ(perimeter.IsValid(), row.outer.size() > 2) << row.name;
    }

    const GPSPerimeterList list = MakeList({MakePerimeter(Square(0, 0, 100), {Square(10, 10, 10)}),
                                            MakePerimeter({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}),
                                            MakePerimeter({{0, 0, 0}, {10, 0, 0}})});
    EXPECT_DOUBLE_EQ(list.Area(), 9950.0);
    EXPECT_DOUBLE_EQ(GPSPerimeterList().Area(), 0.0);
}

TEST(GPSPerimeterGeometry, ContainsRespectsHolesOnlyWhenAsked) {
    const GPSPerimeter perimeter = MakePerimeter(Square(0, 0, 100), {Square(10, 10, 10)});
    // Edges count as part of their ring. A point on the outer edge is therefore inside, and a
    // point on a hole's edge belongs to the hole and is outside once holes are respected.
    const struct {
        const char* name;
        UVector::Coord2 p;
        bool respecting;
        bool ignoring;
    } rows[] = {
        {"inside", {50, 50}, true, true},
        {"inside the hole", {15, 15}, false, true},
        {"on the hole's edge", {10, 15}, false, true},
        {"on the outer edge", {0, 50}, true, true},
        {"on an outer vertex", {100, 100}, true, true},
        {"outside", {150, 50}, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(perimeter.Contains(row.p, true), row.respecting) << row.name;
        EXPECT_EQ(perimeter.Contains(row.p, false), row.ignoring) << row.name;
    }

    // The point (50, 50) lies exactly on this line, yet a ring of two points contains nothing.
    const GPSPerimeter line = MakePerimeter({{0, 0, 0}, {100, 100, 0}});
    EXPECT_FALSE(line.IsValid());
    EXPECT_FALSE(line.Contains({50, 50}, false));

    const GPSPerimeterList list = MakeList({line, perimeter, MakePerimeter(Square(200, 0, 10))});
    EXPECT_TRUE(list.Contains({205, 5}, true));
    EXPECT_TRUE(list.Contains({15, 15}, false));
    EXPECT_FALSE(list.Contains({15, 15}, true));
    EXPECT_FALSE(list.Contains({150, 5}, false));
}

TEST(GPSPerimeterList, HasValidNeedsOnePerimeterOfMoreThanTwoPoints) {
    const GPSPerimeter line = MakePerimeter({{0, 0, 0}, {10, 0, 0}});
    EXPECT_FALSE(GPSPerimeterList().HasValid());
    EXPECT_FALSE(MakeList({line, GPSPerimeter()}).HasValid());
    EXPECT_TRUE(MakeList({line, MakePerimeter({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})}).HasValid());
}

TEST(GPSPerimeterList, BoundsCoverTheOuterRings) {
    using UVector::Coord2;
    const struct {
        const char* name;
        std::vector<GPSPerimeter> perimeters;
        bool extend;
        bool found;
        Coord2 min, max;
    } rows[] = {
        {"empty list", {}, false, false, {-1, -1}, {-1, -1}},
        {"one square starts a new box", {MakePerimeter(Square(10, 20, 30))}, false, true, {10, 20}, {40, 50}},
        {"extend widens the caller's box",
         {MakePerimeter(Square(10, 20, 30))},
         true,
         true,
         {-1, -1},
         {40, 50}},
        {"perimeters without points are passed over",
         {GPSPerimeter(), MakePerimeter(Square(10, 20, 30)), MakePerimeter(Square(100, 5, 10))},
         false,
         true,
         {10, 5},
         {110, 50}},
        {"holes take no part",
         {MakePerimeter(Square(10, 20, 30), {Square(500, 500, 10)})},
         false,
         true,
         {10, 20},
         {40, 50}},
    };
    for (const auto& row : rows) {
        const GPSPerimeterList list = MakeList(row.perimeters);
        // The box starts as the single point (-1, -1). It serves as the value that must survive
        // when nothing is found, and as the caller's box when extending: the minimum stays at -1
        // because that is below 10 and 20, while the maximum grows to 40 and 50.
        Coord2 min(-1, -1);
        Coord2 max(-1, -1);
        EXPECT_EQ(list.GetBounds(min, max, row.extend), row.found) << row.name;
        EXPECT_EQ(min.x, row.min.x) << row.name;
        EXPECT_EQ(min.y, row.min.y) << row.name;
        EXPECT_EQ(max.x, row.max.x) << row.name;
        EXPECT_EQ(max.y, row.max.y) << row.name;
    }
}

TEST(GPSPerimeterList, CrossesTheOuterRingsOnly) {
    GPSPerimeter open = MakePerimeter({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    open.SetClosed(false);
    const GPSPerimeterList ringWithHole = MakeList({MakePerimeter(Square(0, 0, 100), {Square(40, 40, 20)})});
    const GPSPerimeterList openRing = MakeList({open});
    const struct {
        const char* name;
        // The lists are held by reference, so each must outlive the table. The empty list in the
        // last row is a temporary, which the braced initialisation keeps alive as long as the
        // array.
        const GPSPerimeterList& list;
        ULine2S line;
        bool clamped;
        bool unclamped;
    } rows[] = {
        {"across an edge", ringWithHole, {{50, -10}, {50, 10}}, true, true},
        {"across the closing edge", ringWithHole, {{-10, 50}, {10, 50}}, true, true},
        {"short of the ring", ringWithHole, {{-20, 50}, {-10, 50}}, false, false},
        {"across the hole only", ringWithHole, {{45, 50}, {55, 50}}, false, false},
        {"open ring: the line reaches the first edge only when extended",
         openRing,
         {{50, -20}, {50, -10}},
         false,
         true},
        {"open ring: before its start", openRing, {{-10, -5}, {-10, 5}}, false, false},
        {"empty list", GPSPerimeterList(), {{0, 0}, {1, 1}}, false, false},
    };
    // Both settings run on each row, and they differ for the open ring alone, where stretching the
    // line from (50, -10) upwards meets the first edge at (50, 0). The line at x = -10 meets only
    // the backward extension of that edge, which does not count.
    for (const auto& row : rows) {
        EXPECT_EQ(row.list.Crosses(row.line, true), row.clamped) << row.name;
        EXPECT_EQ(row.list.Crosses(row.line, false), row.unclamped) << row.name;
    }
}

TEST(GPSPerimeterList, NestHolesTurnsInnerPerimetersIntoHoles) {
    const Ring outer = Square(0, 0, 100);
    const Ring in1 = Square(40, 40, 10);
    const Ring in2 = Square(70, 10, 5, true);
    const Ring corner = Square(0, 0, 10); // on the outer ring's edges
    const Ring overlapping = Square(90, 90, 20);
    // The bounding box of these two points covers in1, so a test by boxes alone would nest it.
    const Ring line = {{-10, -10, 0}, {200, 200, 0}};
    // A ring is taken in by a perimeter that stands before it in the list, so {in1, outer} stays
    // as it is. With lastOnly just the last perimeter may become a hole: in2 moves into outer, and
    // in1 remains although it lies inside too.
    const struct {
        const char* name;
        std::vector<Ring> rings;
        bool lastOnly;
        std::vector<Shape> after;
    } rows[] = {
        {"inner after outer", {outer, in1}, false, {{outer, in1}}},
        {"inner before outer", {in1, outer}, false, {{in1}, {outer}}},
        {"two inner", {outer, in1, in2}, false, {{outer, in1, in2}}},
        {"touching the edges", {outer, corner}, false, {{outer, corner}}},
        {"overlapping", {outer, overlapping}, false, {{outer}, {overlapping}}},
        {"last only", {outer, in1, in2}, true, {{outer, in2}, {in1}}},
        {"last only, last is the outer", {in1, outer}, true, {{in1}, {outer}}},
        {"one perimeter", {in1}, false, {{in1}}},
        {"a ring of two points takes no holes", {line, in1}, false, {{line}, {in1}}},
        {"a perimeter without points stays", {outer, {}}, false, {{outer}, {{}}}},
    };
    for (const auto& row : rows) {
        GPSPerimeterList list;
        for (const Ring& ring : row.rings)
            list.AddCopy(MakePerimeter(ring));
        EXPECT_EQ(list.NestHoles(row.lastOnly), row.after.size()) << row.name;
        EXPECT_EQ(Snapshot(list), row.after) << row.name;
        for (const GPSPerimeter* perimeter : list)
            for (const ULocus_TraversePoint* hole : perimeter->Holes)
                EXPECT_TRUE(hole->IsClosed()) << row.name;
    }
}

TEST(GPSPerimeter, ApplyOffsetMovesEveryRingAndKeepsWhatElseThePointsHold) {
    GPSPerimeter perimeter = MakePerimeter(Square(0, 0, 10), {Square(2, 2, 2)});
    perimeter.PointAt(0).SetLabel("corner");
    perimeter.PointAt(0).Sections.Set(3, true);
    // Second.x keeps its 6 although x moves from 0 to 100, so the shift applies to the point's own
    // coordinates and not to this one.
    perimeter.PointAt(0).Second.x = 6.0;
    perimeter.PointAt(0).Time = 8000.25;
    GPSPoint offset;
    offset.x = 100;
    offset.y = -50;
    offset.z = 2;
    perimeter.ApplyOffset(offset);

    EXPECT_EQ(PointsOf(perimeter), (Ring{{100, -50, 2}, {110, -50, 3}, {110, -40, 4}, {100, -40, 5}}));
    EXPECT_EQ(PointsOf(perimeter.Holes.Get(0)),
              (Ring{{102, -48, 2}, {104, -48, 3}, {104, -46, 4}, {102, -46, 5}}));
    const GPSPoint& first = perimeter.PointAt(0);
    EXPECT_STREQ(first.Label(), "corner");
    EXPECT_TRUE(first.Sections.Test(3));
    EXPECT_EQ(first.Second.x, 6.0);
    EXPECT_EQ(first.Time, 8000.25);
    EXPECT_TRUE(first.IsConnected());
}

// ---- shapefiles ----

struct Vertex {
    // Both z and m are kept, so that a test can give them different values and see which one the
    // loader takes as the height.
    double x, y, z, m;
};

struct RawShape {
    int type = 0;
    std::vector<int> starts;
    std::vector<Vertex> vertices;
};

// A shapefile written by shapelib directly, as another program would.
void WriteRaw(const std::string& base, int type,
              const std::vector<std::vector<std::vector<Vertex>>>& shapes) {
    // ASSERT_NE returns from this helper only, which therefore has to return void; the calling
    // test carries on after a failure here.
    SHPHandle file = SHPCreate(base.c_str(), type);
    ASSERT_NE(file, nullptr);
    for (const auto& parts : shapes) {
        std::vector<int> starts;
        std::vector<double> x, y, z, m;
        for (const auto& part : parts) {
            // A part starts at the number of vertices gathered so far: parts of 5, 4 and 3
            // vertices start at 0, 5 and 9.
            starts.push_back(int(x.size()));
            for (const Vertex& v : part) {
                x.push_back(v.x);
                y.push_back(v.y);
                z.push_back(v.z);
                m.push_back(v.m);
            }
        }
        SHPObject* object = SHPCreateObject(type, -1, int(starts.size()), starts.data(), nullptr,
                                            int(x.size()), x.data(), y.data(), z.data(), m.data());
        ASSERT_NE(object, nullptr);
        EXPECT_GE(SHPWriteObject(file, -1, object), 0);
        SHPDestroyObject(object);
    }
    SHPClose(file);
}

// Appends to shapes, so the caller passes an empty vector. On a record that cannot be read it
// closes the file and returns false, and the shapes read up to then stay in the vector.
bool ReadRaw(const std::string& base, int& type, std::vector<RawShape>& shapes) {
    SHPHandle file = SHPOpen(base.c_str(), "rb");
    if (!file) return false;
    int count = 0;
    double min[4], max[4];
    SHPGetInfo(file, &count, &type, min, max);
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(file, i);
        if (!object) {
            SHPClose(file);
            return false;
        }
        RawShape shape;
        shape.type = object->nSHPType;
        shape.starts.assign(object->panPartStart, object->panPartStart + object->nParts);
        for (int v = 0; v < object->nVertices; ++v)
            shape.vertices.push_back({object->padfX[v], object->padfY[v],
                                      object->padfZ ? object->padfZ[v] : 0.0,
                                      object->padfM ? object->padfM[v] : 0.0});
        shapes.push_back(shape);
        SHPDestroyObject(object);
    }
    SHPClose(file);
    return true;
}

// Overwrites four bytes in place and does not lengthen the string, so at + 3 has to lie within it.
// The shapefile format stores shape types and part counts low byte first.
void PutLE32(std::string& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
}

// Record headers, index entries and file lengths are stored high byte first: 8000050 is 0x007A1232
// and becomes the bytes 00 7A 12 32.
void PutBE32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// ogrinfo's report of a shapefile: its exit status and output.
std::string Ogrinfo(const std::string& path, int& status) {
    // Error text is merged into the output so that a failed check can print it. The path stands in
    // single quotes for the shell and so must not contain one itself.
    const std::string command = "ogrinfo -ro -al '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose gives a wait status, not the exit code. A program ended by a signal is reported as
    // -1, the same as a pipe that did not open.
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // ogrinfo indents some lines, so leading spaces are left out of both the match and the
        // result. The prefix has to begin the line: POLYGON does not pick up a line starting with
        // MULTIPOLYGON.
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(first));
    }
    return lines;
}

// The rings of a "POLYGON M ((x y m,...),(...))" line of ogrinfo, each with its closing vertex.
std::vector<Ring> ParsePolygonM(const std::string& wkt) {
    const std::string head = "POLYGON M ((";
    std::vector<Ring> rings;
    if (wkt.compare(0, head.size(), head) != 0 || wkt.size() < head.size() + 2) return rings;
    const std::string body = wkt.substr(head.size(), wkt.size() - head.size() - 2);
    size_t at = 0;
    while (at <= body.size()) {
        // Splitting "0 0 1,0 9 2),(3 3 5" at "),(" gives two rings. For the last ring end is the
        // body's size, so at lands three past it and the loop stops.
        size_t end = body.find("),(", at);
        if (end == std::string::npos) end = body.size();
        Ring ring;
        std::istringstream vertices(body.substr(at, end - at));
        std::string vertex;
        while (std::getline(vertices, vertex, ',')) {
            Triple p{};
            std::istringstream(vertex) >> p[0] >> p[1] >> p[2];
            ring.push_back(p);
        }
        rings.push_back(ring);
        at = end + 3;
    }
    return rings;
}

// A ring as a shapefile holds it: closed by repeating its first vertex.
Ring Closed(const Ring& ring) {
    Ring closed = ring;
    if (!ring.empty()) closed.push_back(ring.front());
    return closed;
}

class PerimeterShapes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "perimeter-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    UString Folder() const { return UString(dir_.c_str()); }
    // As a sorted set the names compare regardless of the order in which the folder yields them,
    // and a leftover temporary file makes the comparison fail.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

// What the saves below write: a clockwise field with a counter-clockwise hole, a counter-clockwise triangle,
// a perimeter without points and a field with two holes and an empty hole slot between them.
GPSPerimeterList SampleList() {
    GPSPerimeterList list;
    list.AddCopy(MakePerimeter(Square(0, 0, 100, true, 1), {Square(10, 10, 10, false, 10)}));
    list.AddCopy(MakePerimeter({{200, 0, 0.5}, {210, 0, 1.5}, {205, 8.5, -2.25}}));
    list.AddNew();
    // AddCopy returns the list's own copy, so filling its hole slot 2 changes the list and leaves
    // slot 1 empty. The squares start at different heights (1, 10, 100, 0 and 7), which would
    // expose rings that were swapped.
    GPSPerimeter& last = list.AddCopy(MakePerimeter(Square(300, 0, 100, true, 100), {Square(310, 10, 10)}));
    FillRing(last.Holes.At(2), Square(350, 50, 20, false, 7));
    return list;
}

// SampleList as it is written: without the empty perimeter and the empty hole.
std::vector<Shape> SampleWritten() {
    return {{Square(0, 0, 100, true, 1), Square(10, 10, 10, false, 10)},
            {{{200, 0, 0.5}, {210, 0, 1.5}, {205, 8.5, -2.25}}},
            {Square(300, 0, 100, true, 100), Square(310, 10, 10), Square(350, 50, 20, false, 7)}};
}

TEST_F(PerimeterShapes, SavedFilesArePolygonMWithHeightsAsMeasures) {
    GPSPerimeterList list = SampleList();
    ASSERT_TRUE(list.SavePerimeterShapes(Folder()));
    EXPECT_EQ(Listing(), (std::set<std::string>{"Perimeter.shp", "Perimeter.shx"}));

    // shapelib's view: type, parts, vertices in stored order closed by the first, heights in M.
    int type = 0;
    std::vector<RawShape> raw;
    ASSERT_TRUE(ReadRaw(Path("Perimeter"), type, raw));
    EXPECT_EQ(type, SHPT_POLYGONM);
    const std::vector<Shape> expected = SampleWritten();
    ASSERT_EQ(raw.size(), expected.size());
    // Each ring gains its closing vertex, so the squares take 5 vertices: the first shape's parts
    // start at 0 and 5, the third's at 0, 5 and 10.
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(raw[i].type, SHPT_POLYGONM);
        std::vector<int> starts;
        std::vector<Triple> vertices;
        for (const Ring& ring : expected[i]) {
            starts.push_back(int(vertices.size()));
            const Ring closed = Closed(ring);
            vertices.insert(vertices.end(), closed.begin(), closed.end());
        }
        EXPECT_EQ(raw[i].starts, starts) << "shape " << i;
        std::vector<Triple> written;
        for (const Vertex& v : raw[i].vertices)
            written.push_back({v.x, v.y, v.m});
        EXPECT_EQ(written, vertices) << "shape " << i;
    }

    // GDAL's view of the same files.
    int status = 0;
    const std::string report = Ogrinfo(Path("Perimeter.shp"), status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(LinesStarting(report, "Geometry: "), std::vector<std::string>{"Geometry: Measured Polygon"});
    EXPECT_EQ(LinesStarting(report, "Feature Count: "), std::vector<std::string>{"Feature Count: 3"});
    const std::vector<std::string> polygons = LinesStarting(report, "POLYGON");
    ASSERT_EQ(polygons.size(), expected.size()) << report;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::vector<Ring> rings;
        for (const Ring& ring : expected[i])
            rings.push_back(Closed(ring));
        EXPECT_EQ(ParsePolygonM(polygons[i]), rings) << polygons[i];
    }
    // GDAL would report a multipolygon if it took a part for a second outer ring instead of a
    // hole.
    EXPECT_TRUE(LinesStarting(report, "MULTIPOLYGON").empty()) << report;
}

TEST_F(PerimeterShapes, LoadGivesBackRingsHolesAndHeights) {
    GPSPerimeterList list = SampleList();
    list.Get(0).SetClosed(false); // the save closes every ring
    ASSERT_TRUE(list.SavePerimeterShapes(Folder()));
    EXPECT_TRUE(list.Get(0).IsClosed());

    // Starts with an unrelated perimeter, which loading has to replace and not add to.
    GPSPerimeterList loaded = MakeList({MakePerimeter(Square(-5, -5, 1))});
    ASSERT_TRUE(loaded.LoadPerimeterShapes(Folder()));
    // The triangle runs counter-clockwise and still comes back as an outer ring and not as a hole.
    EXPECT_EQ(Snapshot(loaded), SampleWritten());
    for (const GPSPerimeter* perimeter : loaded) {
        EXPECT_TRUE(perimeter->IsClosed());
        for (const GPSPoint* point : *perimeter)
            EXPECT_TRUE(point->IsConnected());
        for (const ULocus_TraversePoint* hole : perimeter->Holes) {
            EXPECT_TRUE(hole->IsClosed());
            for (const GPSPoint* point : *hole)
                EXPECT_TRUE(point->IsConnected());
        }
    }
    // The first field gives 10000 - 100, the triangle 10 * 8.5 / 2 = 42.5, and the last field
    // 10000 less holes of 100 and 400: 19442.5 in all.
    EXPECT_DOUBLE_EQ(loaded.Area(), 9900.0 + 42.5 + 10000.0 - 100.0 - 400.0);

    // Saving the loaded list again writes the same bytes.
    const std::string shp = ReadBytes(Path("Perimeter.shp"));
    const std::string shx = ReadBytes(Path("Perimeter.shx"));
    ASSERT_TRUE(loaded.SavePerimeterShapes(Folder()));
    EXPECT_EQ(ReadBytes(Path("Perimeter.shp")), shp);
    EXPECT_EQ(ReadBytes(Path("Perimeter.shx")), shx);
}

TEST_F(PerimeterShapes, FilesFromElsewhereLoadByTheirType) {
    // Shapefiles mark an absent measure with a value below -1e38; such a height has to load as 0.
    const double noMeasure = -1e39;
    // A square whose z and m can differ, so a row shows which of them became the height. With
    // repeat a fifth vertex follows at (gap, 0), the gap being its distance from the first.
    const auto ring = [](double z, double m, bool repeat, double gap = 0.0) {
        std::vector<Vertex> v = {{0, 0, z, m}, {0, 10, z, m}, {10, 10, z, m}, {10, 0, z, m}};
        if (repeat) v.push_back({gap, 0, z, m});
        return v;
    };
    const std::vector<Vertex> hole1 = {{2, 2, 1, 1}, {4, 2, 1, 1}, {4, 4, 1, 1}, {2, 2, 1, 1}};
    const std::vector<Vertex> hole2 = {{6, 6, 1, 1}, {8, 6, 1, 1}, {8, 8, 1, 1}};
    const struct {
        const char* name;
        int type;
        std::vector<std::vector<Vertex>> parts;
        std::vector<size_t> ringSizes;
        double height;
    } rows[] = {
        {"PolygonZ: heights from Z", SHPT_POLYGONZ, {ring(7, 9, true)}, {4}, 7.0},
        {"PolygonM: heights from M", SHPT_POLYGONM, {ring(7, 5, true)}, {4}, 5.0},
        {"PolygonM without measures", SHPT_POLYGONM, {ring(7, noMeasure, true)}, {4}, 0.0},
        {"Polygon: no heights", SHPT_POLYGON, {ring(7, 9, true)}, {4}, 0.0},
        {"three parts", SHPT_POLYGONZ, {ring(3, 0, true), hole1, hole2}, {4, 3, 3}, 3.0},
        {"ring without its closing repeat", SHPT_POLYGONZ, {ring(1, 0, false)}, {4}, 1.0},
        {"closing repeat under 1 mm off", SHPT_POLYGONZ, {ring(1, 0, true, 0.0009)}, {4}, 1.0},
        {"last point 2 mm off the first", SHPT_POLYGONZ, {ring(1, 0, true, 0.002)}, {5}, 1.0},
    };
    for (const auto& row : rows) {
        WriteRaw(Path("Perimeter"), row.type, {row.parts});
        GPSPerimeterList list;
        ASSERT_TRUE(list.LoadPerimeterShapes(Folder())) << row.name;
        ASSERT_EQ(list.Count(), 1u) << row.name;
        const GPSPerimeter& perimeter = list.Get(0);
        std::vector<size_t> sizes = {perimeter.Count()};
        for (const ULocus_TraversePoint* hole : perimeter.Holes)
            sizes.push_back(hole->Count());
        EXPECT_EQ(sizes, row.ringSizes) << row.name;
        EXPECT_EQ(perimeter.PointAt(0).z, row.height) << row.name;
        EXPECT_EQ(perimeter.PointAt(0).x, 0.0) << row.name;
        EXPECT_EQ(perimeter.PointAt(1).y, 10.0) << row.name;
    }
}

TEST_F(PerimeterShapes, SaveReplacesThePairWhateverItsLetterCase) {
    // A pair written on another system in capitals is read, and replaced under its own names.
    WriteRaw(Path("PERIMETER"), SHPT_POLYGONZ, {{{{0, 0, 1, 0}, {0, 5, 1, 0}, {5, 5, 1, 0}, {0, 0, 1, 0}}}});
    std::filesystem::rename(Path("PERIMETER.shp"), Path("PERIMETER.SHP"));
    std::filesystem::rename(Path("PERIMETER.shx"), Path("PERIMETER.SHX"));
    GPSPerimeterList list;
    ASSERT_TRUE(list.LoadPerimeterShapes(Folder()));
    EXPECT_EQ(Snapshot(list), (std::vector<Shape>{{{{0, 0, 1}, {0, 5, 1}, {5, 5, 1}}}}));

    GPSPerimeterList replacement = SampleList();
    ASSERT_TRUE(replacement.SavePerimeterShapes(Folder()));
    // On a file system that tells capitals apart, writing Perimeter.shp without looking for the
    // existing names would leave two pairs side by side, and a later load could pick the old one.
    EXPECT_EQ(Listing(), (std::set<std::string>{"PERIMETER.SHP", "PERIMETER.SHX"}));
    ASSERT_TRUE(list.LoadPerimeterShapes(Folder()));
    EXPECT_EQ(Snapshot(list), SampleWritten());

    // An empty list leaves a valid file without shapes.
    GPSPerimeterList empty;
    ASSERT_TRUE(empty.SavePerimeterShapes(Folder()));
    ASSERT_TRUE(list.LoadPerimeterShapes(Folder()));
    // Loading no shapes succeeds and empties the list, in contrast to a failed load, which keeps
    // it.
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Listing(), (std::set<std::string>{"PERIMETER.SHP", "PERIMETER.SHX"}));
}

TEST_F(PerimeterShapes, FailedSaveReportsFalseAndKeepsTheOldPair) {
    GPSPerimeterList old = MakeList({MakePerimeter(Square(0, 0, 10, true, 1))});
    ASSERT_TRUE(old.SavePerimeterShapes(Folder()));
    const std::string oldShp = ReadBytes(Path("Perimeter.shp"));
    const std::string oldShx = ReadBytes(Path("Perimeter.shx"));

    Ring many;
    // An almost full circle of radius 1000. The last angle is 1999 * 0.00314 = 6.277, short of a
    // full turn by 0.006, so the end stays about 6 m from the start and is not dropped as a
    // closing repeat when loaded.
    for (int i = 0; i < 2000; ++i)
        many.push_back({1000 * std::cos(i * 0.00314), 1000 * std::sin(i * 0.00314), double(i)});
    GPSPerimeterList big = MakeList({MakePerimeter(many)});
    GPSPerimeterList small = MakeList({MakePerimeter(Square(5, 5, 10))});

    // The system refuses to let the files grow past a size. shapelib reports a record it could not write,
    // but not a buffered record, header or index that fails when it closes the files.
    const struct {
        const char* name;
        GPSPerimeterList& list;
        // The size in bytes a file may reach. big needs over 48000 for its vertices and breaks its
        // limit within the record; the one square of small takes 292 bytes in the .shp, which
        // breaks the limit of 200, while its index of 108 would fit.
        rlim_t limit;
    } rows[] = {
        {"a record fails as it is written", big, 4096},
        {"the writes fail only when the files are closed", small, 200},
    };
    for (const auto& row : rows) {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the save can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        // Only the soft limit is lowered, since an ordinary process can raise it again up to an
        // unchanged hard limit.
        limited.rlim_cur = row.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool result = row.list.SavePerimeterShapes(Folder());
        // The limit holds for the whole process, so it is lifted before the checks below, whose
        // failure output might go to a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(result) << row.name;
        // Both files must still hold the old bytes, as a new .shp beside an old .shx would be read
        // at offsets that do not match.
        EXPECT_EQ(ReadBytes(Path("Perimeter.shp")), oldShp) << row.name;
        EXPECT_EQ(ReadBytes(Path("Perimeter.shx")), oldShx) << row.name;
        EXPECT_EQ(Listing(), (std::set<std::string>{"Perimeter.shp", "Perimeter.shx"})) << row.name;
    }

    // The index cannot be put in place (a folder has its name): the old .shp is put back.
    std::filesystem::remove(Path("Perimeter.shx"));
    // A file cannot take the place of a directory by renaming, so the save fails at one half of
    // the pair and must not leave the other half changed.
    std::filesystem::create_directory(Path("Perimeter.shx"));
    EXPECT_FALSE(big.SavePerimeterShapes(Folder()));
    EXPECT_EQ(ReadBytes(Path("Perimeter.shp")), oldShp);
    EXPECT_EQ(Listing(), (std::set<std::string>{"Perimeter.shp", "Perimeter.shx"}));

    // No folder to write into.
    EXPECT_FALSE(big.SavePerimeterShapes(UString((dir_ + "/missing").c_str())));
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));

    // The list itself is untouched by the failures, and saves when it can.
    std::filesystem::remove(Path("Perimeter.shx"));
    ASSERT_TRUE(big.SavePerimeterShapes(Folder()));
    GPSPerimeterList loaded;
    ASSERT_TRUE(loaded.LoadPerimeterShapes(Folder()));
    EXPECT_EQ(Snapshot(loaded), Snapshot(big));
}

TEST_F(PerimeterShapes, UnreadableOrWrongFilesLeaveTheListUnchanged) {
    // A good pair of two shapes of one part each (4 points, 5 vertices), to be spoilt below.
    GPSPerimeterList good =
        MakeList({MakePerimeter(Square(0, 0, 10, true, 1)), MakePerimeter(Square(20, 0, 5))});
    ASSERT_TRUE(good.SavePerimeterShapes(Folder()));
    const std::string shp = ReadBytes(Path("Perimeter.shp"));
    const std::string shx = ReadBytes(Path("Perimeter.shx"));
    // Record 0 starts at 100: header (8), type (4), box (32), part count, vertex count, part starts.
    constexpr size_t kType0 = 108;
    // The part count follows type and box at 108 + 4 + 32 = 144, the vertex count is at 148 and
    // the single part start at 152, which puts the first x at 156. A second part would move it by
    // 4.
    constexpr size_t kParts0 = 144;
    constexpr size_t kX0 = 156;
    const std::string nan = [] {
        const double value = std::numeric_limits<double>::quiet_NaN();
        return std::string(reinterpret_cast<const char*>(&value), 8);
    }();

    // Index entries take 8 bytes each after a 100-byte header, and lengths count 16-bit words. A
    // length of 8000050 words is 16000100 bytes, room for (16000100 - 100) / 8 = 2000000 shapes,
    // though the file itself has two entries. An entry holds the offset first and the length 4
    // bytes later, so 100 + 8 is the second offset and 100 + 4 the first length.
    const struct {
        const char* name;
        // Works on copies of the good bytes. The text "-" stands for a file that is not written at
        // all, which an empty string could not express, since that means a file of no bytes.
        std::function<void(std::string& shp, std::string& shx)> spoil;
    } rows[] = {
        {"no files", [](std::string& s, std::string& x) { s = x = "-"; }},
        {"no index", [](std::string&, std::string& x) { x = "-"; }},
        {"empty files",
         [](std::string& s, std::string& x) {
             s.clear();
             x.clear();
         }},
        {"garbage", [](std::string& s, std::string& x) { s = x = std::string(300, '\x5a'); }},
        {"cut in the first record", [](std::string& s, std::string&) { s.resize(150); }},
        {"cut in the second record", [](std::string& s, std::string&) { s.resize(s.size() - 20); }},
        {"index header cut", [](std::string&, std::string& x) { x.resize(60); }},
        {"index claims two million shapes", [](std::string&, std::string& x) { PutBE32(x, 24, 8000050); }},
        {"index of more shapes than allowed",
         [](std::string&, std::string& x) {
             // One entry more than the limit, with the length in the header brought into line
             // below, so that the file's size and its header agree on the count.
             x.resize(100 + 8 * (kMaxPerimeterShapes + 1));
             PutBE32(x, 24, uint32_t(x.size() / 2));
         }},
        {"index entry past the end of the shapes",
         [](std::string&, std::string& x) { PutBE32(x, 100 + 8, 0x00100000); }},
        {"index entry of a huge record",
         [](std::string&, std::string& x) { PutBE32(x, 100 + 4, 0x7FFFFFF0); }},
        {"file of another shape type",
         [](std::string& s, std::string& x) {
             // Both headers get the new type, so the two files still agree with each other.
             PutLE32(s, 32, SHPT_ARCM);
             PutLE32(x, 32, SHPT_ARCM);
         }},
        {"record of another shape type",
         [](std::string& s, std::string&) { PutLE32(s, kType0, SHPT_MULTIPOINTM); }},
        {"more parts than vertices", [](std::string& s, std::string&) { PutLE32(s, kParts0, 9); }},
        {"no number for x", [&nan](std::string& s, std::string&) { s.replace(kX0, 8, nan); }},
    };
    for (const auto& row : rows) {
        std::string badShp = shp;
        std::string badShx = shx;
        row.spoil(badShp, badShx);
        // Both files go first; otherwise a row that writes none would find those of the row
        // before.
        std::filesystem::remove(Path("Perimeter.shp"));
        std::filesystem::remove(Path("Perimeter.shx"));
        if (badShp != "-") WriteBytes(Path("Perimeter.shp"), badShp);
        if (badShx != "-") WriteBytes(Path("Perimeter.shx"), badShx);

        // The list has a hole as well, so losing or replacing only part of a perimeter would show.
        GPSPerimeterList list = MakeList({MakePerimeter(Square(-5, -5, 1), {Square(-4.5, -4.5, 0.1)})});
        const std::vector<Shape> before = Snapshot(list);
        EXPECT_FALSE(list.LoadPerimeterShapes(Folder())) << row.name;
        EXPECT_EQ(Snapshot(list), before) << row.name;
    }

    // Other shape types written whole by shapelib.
    for (const int type : {SHPT_POINT, SHPT_ARC, SHPT_MULTIPOINTZ, SHPT_MULTIPATCH}) {
        std::filesystem::remove(Path("Perimeter.shp"));
        std::filesystem::remove(Path("Perimeter.shx"));
        WriteRaw(Path("Perimeter"), type, {{{{0, 0, 0, 0}, {0, 5, 0, 0}, {5, 5, 0, 0}, {0, 0, 0, 0}}}});
        GPSPerimeterList list = MakeList({MakePerimeter(Square(-5, -5, 1))});
        EXPECT_FALSE(list.LoadPerimeterShapes(Folder())) << "type " << type;
        EXPECT_EQ(Snapshot(list), (std::vector<Shape>{{Square(-5, -5, 1)}})) << "type " << type;
    }
}

} // namespace
