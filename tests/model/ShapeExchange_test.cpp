/*
 * Checks that boundaries, marks, runlines and design points survive the trip to and from
 * shapefiles, with GDAL's command-line tools as the outside judge. Export tests fill the field in
 * memory, write a file, then read it back through ogrinfo or as GeoJSON from ogr2ogr and compare
 * the numbers with the program's own UTM conversion. Import tests go the other way: GeoJSON text
 * becomes a shapefile through ogr2ogr, is imported, and the field, job or map is inspected. The
 * fixture gives the tests a scratch folder, a farm with one current field and a counting message
 * box. Tests of refusals and faulty files also check that nothing was written or changed. The GDAL
 * tools must be installed for the tests that call them.
 */
#include "ShapeExchange.h"

#include "ApplicationMap.h"
#include "GPSConvert.h"
#include "GPSFarm.h"
#include "GPSJob.h"
#include "GuideModel.h"
#include "TestCommand.h"
#include "TestFarm.h"
#include "UFile.h"
#include "UPlatform.h"
#include "UString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" and zero bytes as they are, which the line-end checks and the
// byte-exact truncated copies rely on. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LonLat {
    double lon, lat;
};

// Every coordinate pair of a GeoJSON text, in order: the first two numbers after each run of "[".
std::vector<LonLat> Pairs(const std::string& json) {
    std::vector<LonLat> out;
    // Starting at the first "coordinates" key skips the bracket that opens the "features" list.
    // Without that key the position is npos and the loop does not run, so the result is empty.
    size_t i = json.find("\"coordinates\"");
    while (i != std::string::npos && (i = json.find('[', i)) != std::string::npos) {
        // Steps over a whole run such as "[[[" at once, so the nesting depth of points, lines and
        // polygons makes no difference.
        while (i < json.size() && (json[i] == '[' || json[i] == ' ' || json[i] == '\n'))
            ++i;
        const char* begin = json.c_str() + i;
        char* next = nullptr;
        const double lon = std::strtod(begin, &next);
        // strtod leaves its end pointer at the start when it finds no number. The position is
        // already past the bracket run, so going on to the next search still makes progress.
        if (next == begin) continue;
        while (*next == ',' || *next == ' ')
            ++next;
        char* after = nullptr;
        const double lat = std::strtod(next, &after);
        if (after == next) continue;
        out.push_back({lon, lat});
        // Resumes right behind the second number. A third one, as in [500000,6240000,1], is passed
        // over because the next search looks for a bracket.
        i = size_t(after - json.c_str());
    }
    return out;
}

// The value after "name = " on its line of ogrinfo's output.
std::string Value(const std::string& info, const std::string& name) {
    // The text " = " accounts for the 3 added below. For "Date (Integer)" the search is for "Date
    // (Integer) = ", and the value runs to the end of that line, or to the end of the text if no
    // line break follows.
    const size_t at = info.find(name + " = ");
    if (at == std::string::npos) return {};
    const size_t begin = at + name.size() + 3;
    return info.substr(begin, info.find('\n', begin) - begin);
}

// Stands in for the message box so that a refused export neither blocks the test run nor goes
// unnoticed. The tests read the count to tell a refusal with a message (1) from a quiet success
// (0).
class CountingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string&, const std::u16string&, uint32_t flags, uint32_t) override {
        ++shown;
        // The answer is the lowest bit of the flags: 1 if it is set, 0 otherwise.
        return flags & 1u;
    }
    int shown = 0;
};

GPSPoint Point(double x, double y, double z = 0.0) {
    GPSPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Works for perimeters, holes and runlines alike, since they are passed as the same base type. The
// point is assigned through the reference that AddPoint returns, so it lands at the end of the
// ring and the order of calls is the vertex order.
void Add(ULocus_TraversePoint& ring, double x, double y, double z = 0.0) {
    ring.AddPoint() = Point(x, y, z);
}

class ShapeExchange : public FarmTreeTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the scratch folder is used on the next line. The
        // earlier message sink is kept so that it can be put back.
        FarmTreeTest::SetUp();
        fs::create_directories(dir_ / "out.v1");
        previousBox_ = platform::SetMessageBoxSink(&box_);
    }
    void TearDown() override {
        // The sink is a member of this fixture and dies with it, so the earlier one has to be back
        // in place before the fixture is destroyed.
        platform::SetMessageBoxSink(previousBox_);
        FarmTreeTest::TearDown();
    }

    // A shapefile made by ogr2ogr from GeoJSON text.
    fs::path MakeShapefile(const std::string& name, const std::string& geojson,
                           const std::string& options = "") {
        const fs::path json = dir_ / (name + ".geojson");
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before ogr2ogr opens it.
        std::ofstream(json) << geojson;
        const fs::path shp = dir_ / (name + ".shp");
        Shell("ogr2ogr -f 'ESRI Shapefile' " + options + " '" + shp.string() + "' '" + json.string() + "'");
        return shp;
    }

    // A boundary and a runline that a failed import must leave alone.
    void StoreKnownState() {
        GPSPerimeter& perimeter = Field().Perimeters.AddNew();
        Add(perimeter, 1, 2);
        Add(perimeter, 3, 4);
        Add(perimeter, 5, 1);
        GPSRunline& runline = Field().Runlines.AddNew();
        Add(runline, 10, 20);
        Add(runline, 30, 40);
    }
    // Tests the counts before the points, since a point of a missing ring must not be fetched. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    void ExpectKnownState() {
        ASSERT_EQ(Field().Perimeters.Count(), 1u);
        ASSERT_EQ(Field().Perimeters.Get(0).Count(), 3u);
        EXPECT_EQ(Field().Perimeters.Get(0).PointAt(1).x, 3.0);
        ASSERT_EQ(Field().Runlines.Count(), 1u);
        ASSERT_EQ(Field().Runlines.Get(0).Count(), 2u);
        EXPECT_EQ(Field().Runlines.Get(0).PointAt(1).y, 40.0);
    }

    CountingBox box_;
    platform::MessageBoxSink* previousBox_ = nullptr;
};

// ---- exports ----

TEST_F(ShapeExchange, BoundaryExportIsReadByGdalAndReprojectsOntoOurInverse) {
    // A UTM zone's central meridian is 6 * zone - 183, so 56 gives the 153 expected in the
    // projection text. The false northing of 10000000 there is that of the southern hemisphere.
    Farm().Zone = 56;
    GPSPerimeter& perimeter = Field().Perimeters.AddNew();
    // Counter-clockwise square near the central meridian, with a clockwise hole.
    Add(perimeter, 500000, 6240000, 11);
    Add(perimeter, 500200, 6240000, 12);
    Add(perimeter, 500200, 6240200, 13);
    Add(perimeter, 500000, 6240200, 14);
    ULocus_TraversePoint& hole = perimeter.Holes.AddNew();
    Add(hole, 500050, 6240050);
    Add(hole, 500050, 6240100);
    Add(hole, 500100, 6240100);
    Add(hole, 500100, 6240050);
    // Brings the stored area up to date once both rings are complete. The outer square has 200 *
    // 200 = 40000 square metres and the hole 50 * 50 = 2500, which leaves the 37500 looked for in
    // the table.
    Field().UpdateArea();

    // The folder's "." must not cut the path.
    const fs::path path = dir_ / "out.v1" / "bound.shp";
    ASSERT_TRUE(ExportBoundaryShapefile(&Field(), path.string().c_str()));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        EXPECT_TRUE(fs::exists(dir_ / "out.v1" / (std::string("bound") + ext))) << ext;
    // Cutting the path at the first dot of "out.v1/bound.shp" instead of the last would have put
    // the projection file here.
    EXPECT_FALSE(fs::exists(dir_ / "out.prj"));

    const std::string prj = ReadText(dir_ / "out.v1" / "bound.prj");
    EXPECT_NE(prj.find("Transverse_Mercator"), std::string::npos);
    EXPECT_NE(prj.find("PARAMETER[\"Central_Meridian\",153]"), std::string::npos);
    EXPECT_NE(prj.find("PARAMETER[\"False_Northing\",10000000]"), std::string::npos);
    EXPECT_EQ(prj.substr(prj.size() - 2), "\r\n");

    const std::string info = Shell("ogrinfo -ro -al '" + path.string() + "'");
    // The heights travel as shapefile measures: the z values 11 to 14 return as the M values of
    // the outer ring, while the hole's points, added without a height, carry 0.
    EXPECT_NE(info.find("Geometry: Measured Polygon"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos);
    EXPECT_NE(info.find("Field: String (64.0)"), std::string::npos);
    EXPECT_NE(info.find("Area: Real (20.5)"), std::string::npos);
    EXPECT_NE(info.find("Field (String) = Paddock"), std::string::npos);
    EXPECT_NE(info.find("Area (Real) = 37500.00000"), std::string::npos) << info;
    // Written clockwise from the last point; the hole counter-clockwise, reversed.
    EXPECT_NE(info.find("POLYGON M ((500000 6240200 14,500200 6240200 13,500200 6240000 12,500000 6240000 "
                        "11,500000 6240200 14),(500100 6240050 0,500100 6240100 0,500050 6240100 0,500050 "
                        "6240050 0,500100 6240050 0))"),
              std::string::npos)
        << info;

    const fs::path json = dir_ / "wgs.geojson";
    // GDAL does the reprojection from the ".prj" written with the file, so a wrong zone,
    // hemisphere or scale in that text would shift the result. Eleven decimals keep rounding far
    // below the tolerances used further down.
    Shell("ogr2ogr -f GeoJSON -t_srs EPSG:4326 -lco COORDINATE_PRECISION=11 '" + json.string() + "' '" +
          path.string() + "'");
    const std::vector<LonLat> pairs = Pairs(ReadText(json));
    // Two rings of four corners, each with its first vertex repeated at the end, make 5 + 5 pairs.
    ASSERT_EQ(pairs.size(), 10u);
    const double grid[][2] = {
        {500000, 6240200}, {500200, 6240200}, {500200, 6240000}, {500000, 6240000}, {500000, 6240200}};
    // Compares the five vertices of the outer ring, in the order they were written. The converter
    // returns the longitude in x and the latitude in y.
    for (int i = 0; i < 5; ++i) {
        UVector::Coord2 ours;
        GPS::Converter().UTMToLatLon(ours, grid[i][0], grid[i][1], 56);
        // 1 cm is about 9e-8 degrees of latitude and 1.1e-7 of longitude here.
        EXPECT_NEAR(pairs[i].lat, ours.y, 9e-8) << i;
        EXPECT_NEAR(pairs[i].lon, ours.x, 1.08e-7) << i;
    }
}

// No boundary is not a failure: the export answers true and writes a readable set with no records,
// projection file included.
TEST_F(ShapeExchange, BoundaryExportOfAFieldWithoutBoundariesIsEmpty) {
    Farm().Zone = 56;
    const fs::path path = dir_ / "empty.shp";
    ASSERT_TRUE(ExportBoundaryShapefile(&Field(), path.string().c_str()));
    EXPECT_TRUE(fs::exists(dir_ / "empty.prj"));
    const std::string info = Shell("ogrinfo -ro -al -so '" + path.string() + "'");
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
}

// The grid zone the ".prj" declares: the farm's, else the receiver's; without either nothing is written.
TEST_F(ShapeExchange, BoundaryExportTakesTheFarmZoneBeforeTheReceivers) {
    struct Case {
        uint16_t farm, receiver;
        const char* meridian; // "" when refused
    };
    // The first case has no zone at all and must be refused, the second falls back to the
    // receiver's 55 (meridian 147), and the third has both, where the farm's 56 (meridian 153)
    // must win.
    const Case cases[] = {{0, 0, ""}, {0, 55, "147"}, {56, 55, "153"}};
    GPSPerimeter& perimeter = Field().Perimeters.AddNew();
    Add(perimeter, 500000, 6240000);
    Add(perimeter, 500200, 6240000);
    Add(perimeter, 500200, 6240200);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        Farm().Zone = c.farm;
        data_.SetReceiverZone(c.receiver);
        // The box outlives the loop pass, so without this reset the refusal in the first case
        // would still count in the later ones.
        box_.shown = 0;
        // A new number per case gives it its own files, so nothing left by one case can satisfy or
        // spoil the checks of another.
        const fs::path path = dir_ / ("bound" + std::to_string(n++) + ".shp");
        const bool refused = std::string(c.meridian).empty();
        EXPECT_EQ(ExportBoundaryShapefile(&Field(), path.string().c_str()), !refused);
        EXPECT_EQ(box_.shown, refused ? 1 : 0);
        if (refused) {
            // replace_extension changes the path it is called on, hence the copy. A refusal must
            // leave none of the four files behind.
            for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
                EXPECT_FALSE(fs::exists(fs::path(path).replace_extension(ext))) << ext;
            continue;
        }
        const std::string prj = ReadText(fs::path(path).replace_extension(".prj"));
        // The quote and comma before the number and the bracket after it force a match of the
        // whole value.
        EXPECT_NE(prj.find(std::string("\"Central_Meridian\",") + c.meridian + "]"), std::string::npos)
            << prj;
    }
    data_.SetReceiverZone(0);
}

TEST_F(ShapeExchange, MarkExportWritesMultipointsWithLabels) {
    Farm().Zone = 56;
    GPSPoint a = Point(500000, 6240000);
    a.SetLabel("Rock");
    GPSPoint b = Point(500100, 6240100);
    b.SetLabel("Tree");
    // The qualified call picks the base class's AddPoint, whatever the type of Marks declares
    // under that name. It returns the slot that the labelled point is copied into.
    Field().Marks.ULocus_TraversePoint::AddPoint() = a;
    Field().Marks.ULocus_TraversePoint::AddPoint() = b;

    const fs::path grid = dir_ / "marks.shp";
    // The last argument chooses the coordinates: false writes the grid metres as stored, true,
    // further down, writes longitude and latitude.
    ASSERT_TRUE(ExportMarkShapefile(&Field(), grid.string().c_str(), false));
    std::string info = Shell("ogrinfo -ro -al '" + grid.string() + "'");
    EXPECT_NE(info.find("Geometry: Multi Point"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos);
    EXPECT_NE(info.find("Type: String (10.0)"), std::string::npos);
    EXPECT_NE(info.find("Type (String) = Rock"), std::string::npos);
    EXPECT_NE(info.find("Type (String) = Tree"), std::string::npos);
    EXPECT_NE(info.find("MULTIPOINT ((500100 6240100))"), std::string::npos) << info;

    const fs::path geo = dir_ / "marksgeo.shp";
    ASSERT_TRUE(ExportMarkShapefile(&Field(), geo.string().c_str(), true));
    const fs::path json = dir_ / "marks.geojson";
    // No target system is given because the file is already in degrees. The numbers are therefore
    // the exporter's own, which allows a far tighter tolerance, 1e-9 degrees or about a tenth of a
    // millimetre, than in the boundary test, where GDAL computed them.
    Shell("ogr2ogr -f GeoJSON -lco COORDINATE_PRECISION=11 '" + json.string() + "' '" + geo.string() + "'");
    const std::vector<LonLat> pairs = Pairs(ReadText(json));
    ASSERT_EQ(pairs.size(), 2u);
    UVector::Coord2 ours;
    GPS::Converter().UTMToLatLon(ours, 500000, 6240000, 56);
    EXPECT_NEAR(pairs[0].lon, ours.x, 1e-9);
    EXPECT_NEAR(pairs[0].lat, ours.y, 1e-9);
}

TEST_F(ShapeExchange, MarkExportAddsTheMarksOfThePassPattern) {
    // A square field with an A-B line 5 m in from its west edge; trees every 20 m on the passes next to it.
    GPSPerimeter& square = Field().Perimeters.AddNew();
    Add(square, 500000, 6240000);
    Add(square, 500100, 6240000);
    Add(square, 500100, 6240100);
    Add(square, 500000, 6240100);
    square.SetClosed(true);
    GPSRunline& ab = Field().Runlines.AddNew();
    Add(ab, 500005, 6240000);
    Add(ab, 500005, 6240100);
    // Comes after both points of the line are in place, so that the rebuilt sets are based on the
    // finished A-B line.
    RebuildRunlineSets(Field().Runlines, false);
    Field().Width = 10;
    // With Start and End at 10 and Dist at 20, the line of 100 m gets trees at 10, 30, 50, 70 and
    // 90 m, which is five per pass. The checks below look for the first and last, at northings
    // 6240010 and 6240090.
    GPSLayout::Trigger& trigger = Field().TriggerSettings;
    trigger.Mode = 1;
    trigger.Start = 10;
    trigger.End = 10;
    trigger.Dist = 20;
    trigger.Perimeter = true;
    trigger.Swath_Count = 1;
    GPSPoint rock = Point(500050, 6240050);
    rock.SetLabel("Rock");
    Field().Marks.ULocus_TraversePoint::AddPoint() = rock;

    const fs::path path = dir_ / "pattern.shp";
    ASSERT_TRUE(ExportMarkShapefile(&Field(), path.string().c_str(), false));
    const std::string info = Shell("ogrinfo -ro -al '" + path.string() + "'");
    // The rock, A and B of the runline's own pass, five trees on it and five on pass 1 (one swath in grid
    // metres over); pass -1 lies outside the field and gets none.
    EXPECT_NE(info.find("Feature Count: 13"), std::string::npos) << info;
    EXPECT_NE(info.find("Type (String) = Rock"), std::string::npos);
    // The line break in the pattern makes the label exactly "A"; without it a longer label
    // starting with that letter would match too.
    EXPECT_NE(info.find("Type (String) = A\n"), std::string::npos);
    EXPECT_NE(info.find("Type (String) = B\n"), std::string::npos);
    // The second pass lies at 500005 + 9.996 = 500014.996. The swath is 10 m on the ground, and
    // the UTM grid is scaled by 0.9996 at the central meridian, where this field lies.
    for (const char* tree : {"MULTIPOINT ((500005 6240010))", "MULTIPOINT ((500005 6240090))",
                             "MULTIPOINT ((500014.996 6240010.0))", "MULTIPOINT ((500014.996 6240090.0))"})
        EXPECT_NE(info.find(tree), std::string::npos) << tree << "\n" << info;
    size_t trees = 0;
    for (size_t at = info.find("Type (String) = Tree"); at != std::string::npos;
         at = info.find("Type (String) = Tree", at + 1))
        ++trees;
    EXPECT_EQ(trees, 10u);
}

// This test gives neither the farm nor the receiver a zone. The output is in degrees, so without a
// zone there is nothing to convert with, and the user gets one message. A receiver zone alone is
// enough, as the next test shows.
TEST_F(ShapeExchange, RunlineExportWithoutFarmZoneIsRefused) {
    GPSRunline& line = Field().Runlines.AddNew();
    Add(line, 500000, 6240000);
    Add(line, 500000, 6240100);
    const fs::path path = dir_ / "lines.shp";
    EXPECT_FALSE(ExportRunlineShapefile(&Field(), UString(path.string().c_str())));
    EXPECT_EQ(box_.shown, 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir_ / "lines.dbf"));
}

TEST_F(ShapeExchange, RunlineExportTakesTheFarmZoneBeforeTheReceivers) {
    struct Case {
        uint16_t farm, receiver, used;
    };
    // The third value is the zone that the conversion must use: the receiver's only when the farm
    // has 0. Neighbouring zones have meridians 6 degrees apart, so a wrong choice misses the
    // tolerance of 1e-9 by far.
    const Case cases[] = {{0, 55, 55}, {56, 55, 56}, {54, 0, 54}};
    GPSRunline& line = Field().Runlines.AddNew();
    Add(line, 500000, 6240000);
    Add(line, 500100, 6240100);
    int n = 0;
    for (const Case& c : cases) {
        Farm().Zone = c.farm;
        data_.SetReceiverZone(c.receiver);
        const fs::path path = dir_ / ("zone" + std::to_string(n++) + ".shp");
        ASSERT_TRUE(ExportRunlineShapefile(&Field(), UString(path.string().c_str()))) << c.farm;
        const fs::path json = dir_ / (path.stem().string() + ".geojson");
        Shell("ogr2ogr -f GeoJSON -lco COORDINATE_PRECISION=11 '" + json.string() + "' '" + path.string() +
              "'");
        const std::vector<LonLat> pairs = Pairs(ReadText(json));
        ASSERT_EQ(pairs.size(), 2u);
        UVector::Coord2 ours;
        // Uses the second vertex of the line; pairs[1] is the same point as written by the
        // exporter.
        GPS::Converter().UTMToLatLon(ours, 500100, 6240100, c.used);
        EXPECT_NEAR(pairs[1].lon, ours.x, 1e-9) << c.farm << " " << c.receiver;
        EXPECT_NEAR(pairs[1].lat, ours.y, 1e-9) << c.farm << " " << c.receiver;
    }
    EXPECT_EQ(box_.shown, 0);
    data_.SetReceiverZone(0);
}

TEST_F(ShapeExchange, RunlineExportIsGeographicWithItsAttributes) {
    Farm().Zone = 56;
    data_.CurrentImplement()->Setup().Width = 12.0;
    Field().Runlines.AddNew(); // empty: no record
    // The empty runline before this one takes no number: the ids run 1, 2, 3 over the lines that
    // are written, not over the positions in the list.
    GPSRunline& ab = Field().Runlines.AddNew();
    ab.SetName("North");
    Add(ab, 500000, 6240000);
    Add(ab, 500000, 6240100);
    GPSRunline& plus = Field().Runlines.AddNew();
    // A line of this type has one point and a heading, so the exporter has to make up the second.
    // With heading 90 it comes out 100 m to the east, at 500100, 6240000.
    plus.Type = GPSRunline::kStraightAPlus;
    plus.Heading = UDegree(90.0);
    Add(plus, 500000, 6240000);
    // Coordinates this small are taken as offsets from the grid origin. The export adds 500000 to
    // the easting and 10000000 to the northing, so (120, 45) is written as the position of
    // (500120, 10000045).
    GPSRunline& local = Field().Runlines.AddNew();
    Add(local, 120, 45);
    Add(local, 220, 45);

    const fs::path path = dir_ / "out.v1" / "lines.shp";
    ASSERT_TRUE(ExportRunlineShapefile(&Field(), UString(path.string().c_str())));
    EXPECT_EQ(box_.shown, 0);
    const std::string prj = ReadText(dir_ / "out.v1" / "lines.prj");
    // rfind with start 0 can match only at the very beginning, so this tests how the text starts.
    // Unlike the boundary file, this one declares plain degrees and no projection.
    EXPECT_EQ(prj.rfind("GEOGCS[\"GCS_WGS_1984\"", 0), 0u) << prj;
    EXPECT_EQ(prj.substr(prj.size() - 2), "\r\n");

    const std::string info = Shell("ogrinfo -ro -al '" + path.string() + "'");
    EXPECT_NE(info.find("Geometry: Line String"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 3"), std::string::npos);
    for (const char* field :
         {"Date: Integer (8.0)", "Time: String (10.0)", "Version: String (8.0)", "Id: Integer (4.0)",
          "Name: String (48.0)", "Length: Real (9.3)", "Dist1: Real (9.3)", "Dist2: Real (9.3)"})
        EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
    EXPECT_NE(info.find("Id (Integer) = 1\n"), std::string::npos);
    EXPECT_NE(info.find("Id (Integer) = 2\n"), std::string::npos);
    EXPECT_NE(info.find("Id (Integer) = 3\n"), std::string::npos);
    EXPECT_NE(info.find("Name (String) = North"), std::string::npos);
    EXPECT_NE(info.find("Version (String) = 7.30.037"), std::string::npos);
    EXPECT_NE(info.find("Length (Real) = 10.000"), std::string::npos) << info;
    // This is the width given to the current implement at the top of the test.
    EXPECT_NE(info.find("Dist1 (Real) = 12.000"), std::string::npos);
    const std::string date = Value(info, "Date (Integer)");
    // Eight digits that begin with the century. The time is eight characters with colons at
    // positions 2 and 5, and its length is asserted first because those positions are indexed
    // directly.
    EXPECT_EQ(date.size(), 8u);
    EXPECT_EQ(date.substr(0, 2), "20");
    const std::string time = Value(info, "Time (String)");
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');

    const fs::path json = dir_ / "lines.geojson";
    Shell("ogr2ogr -f GeoJSON -lco COORDINATE_PRECISION=11 '" + json.string() + "' '" + path.string() + "'");
    const std::vector<LonLat> pairs = Pairs(ReadText(json));
    // Three lines with two points each; the expected grid positions below follow the same order.
    ASSERT_EQ(pairs.size(), 6u);
    const double grid[][2] = {{500000, 6240000}, {500000, 6240100},  {500000, 6240000},
                              {500100, 6240000}, {500120, 10000045}, {500220, 10000045}};
    for (int i = 0; i < 6; ++i) {
        UVector::Coord2 ours;
        GPS::Converter().UTMToLatLon(ours, grid[i][0], grid[i][1], 56);
        EXPECT_NEAR(pairs[i].lon, ours.x, 1e-9) << i;
        EXPECT_NEAR(pairs[i].lat, ours.y, 1e-9) << i;
    }
}

// ---- imports ----

TEST_F(ShapeExchange, GeographicBoundaryImportSetsZoneAndMeridian) {
    const fs::path shp = MakeShapefile(
        "geo", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":
        {"type":"Polygon","coordinates":[[[151.2,-33.9],[151.201,-33.9],[151.201,-33.899],[151.2,-33.899],
        [151.2,-33.9]]]}}]})");
    // Gives the import something to replace. Afterwards there is one perimeter, not two, while the
    // runline stored here is still present.
    StoreKnownState();
    ASSERT_TRUE(ImportBoundaryShapefile(&Field(), shp.string().c_str(), &Farm().Zone));
    // Longitude 151.2 falls in zone floor((151.2 + 180) / 6) + 1 = 56, whose central meridian is
    // 153. The zone is written through the pointer passed in, the meridian into the field.
    EXPECT_EQ(Farm().Zone, 56);
    EXPECT_EQ(Field().CentralMeridian, 153);
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    const GPSPerimeter& perimeter = Field().Perimeters.Get(0);
    ASSERT_EQ(perimeter.Count(), 4u); // the repeated vertex is dropped
    EXPECT_TRUE(perimeter.IsClosed());
    UVector::Coord2 expected;
    GPS::Converter().LatLonToUTM(expected, UVector::Coord2(151.2, -33.9), 56, true);
    // The writer may reorder the ring; the point must be one of the four.
    bool found = false;
    for (uint32_t i = 0; i < 4; ++i)
        found = found || (std::fabs(perimeter.PointAt(i).x - expected.x) < 1e-6 &&
                          std::fabs(perimeter.PointAt(i).y - expected.y) < 1e-6);
    EXPECT_TRUE(found);
    EXPECT_EQ(Field().Runlines.Count(), 1u);
}

// A file counts as geographic once any vertex is in degree range; the zone comes from such a vertex, not
// from a first vertex far outside it.
TEST_F(ShapeExchange, ZoneOfAMixedFileComesFromAVertexInDegreeRange) {
    const std::string geojson = R"({"type":"FeatureCollection","features":[{"type":"Feature",
        "properties":{"RATE":2.5},"geometry":{"type":"Polygon","coordinates":
        [[[3e9,-33.9],[151.2,-33.9],[151.2,-33.8],[3e9,-33.9]]]}}]})";
    const fs::path shp = MakeShapefile("mixed", geojson);
    ASSERT_TRUE(ImportBoundaryShapefile(&Field(), shp.string().c_str(), &Farm().Zone));
    EXPECT_EQ(Field().CentralMeridian, 153);
    EXPECT_EQ(Farm().Zone, 56);
    UVector::Coord2 expected;
    GPS::Converter().LatLonToUTM(expected, UVector::Coord2(151.2, -33.8), 56, true);
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    ASSERT_EQ(Field().Perimeters.Get(0).Count(), 3u);
    // The ring already runs clockwise, the direction shapefiles use for outer rings, so its order
    // is kept and index 2 is the vertex (151.2, -33.8).
    EXPECT_NEAR(Field().Perimeters.Get(0).PointAt(2).x, expected.x, 1e-6);

    ApplicationMap map;
    uint16_t zone = 0;
    // This loader takes the path without an extension, whereas the import functions are given the
    // ".shp" file.
    ASSERT_TRUE(LoadDesignPointsShapefile(map, UString((dir_ / "mixed").string().c_str()), &zone));
    EXPECT_EQ(zone, 56);
    ASSERT_EQ(map.Layers.Count(), 1u);
    EXPECT_NEAR(map.Layers.Get(0).Boundary.PointAt(2).y, expected.y, 1e-6);
}

TEST_F(ShapeExchange, GridBoundaryWithHoleIsNestedAndKeepsTheGivenZone) {
    const fs::path shp = MakeShapefile("grid", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":
        [[[500000,6240000],[500000,6240200],[500200,6240200],[500200,6240000],[500000,6240000]]]}},
        {"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":
        [[[500050,6240050],[500050,6240100],[500100,6240100],[500100,6240050],[500050,6240050]]]}}]})");
    // Grid coordinates say nothing about their zone, so the value given here must come through
    // unchanged. The hole arrives as a feature of its own and is placed inside the first square
    // because it lies within it.
    Farm().Zone = 55;
    ASSERT_TRUE(ImportBoundaryShapefile(&Field(), shp.string().c_str(), &Farm().Zone));
    EXPECT_EQ(Farm().Zone, 55);
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    EXPECT_EQ(Field().Perimeters.Get(0).Holes.Count(), 1u);
    EXPECT_EQ(Field().Perimeters.Get(0).PointAt(0).y, 6240000.0);
}

TEST_F(ShapeExchange, BoundaryExportRoundTripsThroughTheImport) {
    Farm().Zone = 56;
    GPSPerimeter& perimeter = Field().Perimeters.AddNew();
    Add(perimeter, 500000, 6240000, 7);
    Add(perimeter, 500000, 6240200, 8);
    Add(perimeter, 500200, 6240200, 9);
    const fs::path path = dir_ / "round.shp";
    ASSERT_TRUE(ExportBoundaryShapefile(&Field(), path.string().c_str()));
    // Empties the list so that the checks below can be met only by what the import reads.
    Field().Perimeters.DeleteAll();
    // A null zone pointer is accepted; the coordinates are in grid metres and need no zone. The
    // middle vertex, with height 8, has index 1 whichever way round the triangle is read.
    ASSERT_TRUE(ImportBoundaryShapefile(&Field(), path.string().c_str(), nullptr));
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    ASSERT_EQ(Field().Perimeters.Get(0).Count(), 3u);
    EXPECT_EQ(Field().Perimeters.Get(0).PointAt(1).z, 8.0); // heights come back from the measures
}

TEST_F(ShapeExchange, FaultyFilesLeaveTheFieldAlone) {
    StoreKnownState();
    const fs::path line = MakeShapefile(
        "line", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"a":1},
        "geometry":{"type":"LineString","coordinates":[[500000,6240000],[500100,6240100]]}}]})");
    const fs::path empty =
        MakeShapefile("empty", R"({"type":"FeatureCollection","features":[]})", "-nlt POLYGON");
    const fs::path polygon = MakeShapefile(
        "poly", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"a":1},
        "geometry":{"type":"Polygon","coordinates":[[[1,1],[1,2],[2,2],[2,1],[1,1]]]}}]})");
    uint16_t zone = 0;
    EXPECT_FALSE(ImportBoundaryShapefile(&Field(), line.string().c_str(), &zone));
    EXPECT_FALSE(ImportBoundaryShapefile(&Field(), empty.string().c_str(), &zone));
    EXPECT_FALSE(ImportBoundaryShapefile(&Field(), (dir_ / "missing.shp").string().c_str(), &zone));
    EXPECT_FALSE(ImportRunlineShapefile(&Field(), false, polygon.string().c_str(), 8.0, &zone));
    EXPECT_FALSE(ImportRunlineShapefile(&Field(), false, empty.string().c_str(), 8.0, &zone));
    ExpectKnownState();
    // Has to be tested before the loop: the imports with a damaged table succeed there, and their
    // vertices are in degree range, so they may set the zone.
    EXPECT_EQ(zone, 0);

    // Truncated copies of each file of a good set: never a crash, and a bad main file or index changes
    // nothing.
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const std::string whole = ReadText(dir_ / (std::string("poly") + ext));
        // The lengths lie around the 100-byte header that ".shp" and ".shx" files share: nothing,
        // part of it, one byte short, the header alone, then half the file and all but the last
        // byte.
        for (size_t keep :
             {size_t(0), size_t(20), size_t(99), size_t(100), whole.size() / 2, whole.size() - 1}) {
            // ext + 1 skips the dot, which gives names such as "cutshp99". Names must not repeat,
            // because copy_file fails on a target that already exists.
            const std::string name = std::string("cut") + (ext + 1) + std::to_string(keep);
            for (const char* other : {".shp", ".shx", ".dbf"})
                fs::copy_file(dir_ / (std::string("poly") + other), dir_ / (name + other));
            // All three files were copied whole just before; only the one under test is then
            // overwritten with its shortened content.
            std::ofstream(dir_ / (name + ext), std::ios::binary | std::ios::trunc) << whole.substr(0, keep);
            const std::string shp = (dir_ / (name + ".shp")).string();
            const bool boundary = ImportBoundaryShapefile(&Field(), shp.c_str(), &zone);
            if (std::string(ext) != ".dbf") {
                EXPECT_FALSE(boundary) << name;
                EXPECT_FALSE(ImportRunlineShapefile(&Field(), true, shp.c_str(), 8.0, &zone)) << name;
                ExpectKnownState();
            } else {
                EXPECT_TRUE(boundary); // the table is not needed for boundaries
                // The successful import has replaced the known perimeter, so the state is built
                // again. StoreKnownState also adds a second runline, and deleting the one at index
                // 1 brings the count back to one for the next pass.
                Field().Perimeters.DeleteAll();
                StoreKnownState();
                Field().Runlines.DeleteAt(1);
            }
        }
    }
}

TEST_F(ShapeExchange, OneRunlineImportJoinsShapesWithoutJoiningThem) {
    const fs::path shp = MakeShapefile("lines", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":
        [[500000,6240000,1],[0,0,0],[500000,6240100,2]]}},
        {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":
        [[500010,6240100,3],[500010,6240000,4]]}}]})");
    // The second argument true gathers the shapes into one racetrack runline. The width of 9 goes
    // to both the runline and the field, and the adaptive flag is turned on.
    ASSERT_TRUE(ImportRunlineShapefile(&Field(), true, shp.string().c_str(), 9.0, nullptr));
    ASSERT_EQ(Field().Runlines.Count(), 1u);
    const GPSRunline& runline = Field().Runlines.Get(0);
    EXPECT_EQ(runline.Type, GPSRunline::kRacetrack);
    EXPECT_EQ(runline.Width, 9.0);
    EXPECT_TRUE(Field().AdaptiveFlag);
    EXPECT_EQ(Field().Width, 9.0);
    ASSERT_EQ(runline.Count(), 4u); // (0, 0, 0) is skipped
    // The first point of each shape is not connected, the one after it is. That keeps the gap
    // between (500000, 6240100) and (500010, 6240100) from counting as part of the track, although
    // both shapes share one point list.
    EXPECT_FALSE(runline.PointAt(0).IsConnected());
    EXPECT_TRUE(runline.PointAt(1).IsConnected());
    EXPECT_FALSE(runline.PointAt(2).IsConnected());
    EXPECT_EQ(runline.PointAt(2).x, 500010.0);
    EXPECT_EQ(runline.PointAt(3).z, 4.0);
    // The name starts with the base name of the file and a space; what follows is left open.
    EXPECT_EQ(std::string(runline.Name().NarrowText()).rfind("lines ", 0), 0u);
}

TEST_F(ShapeExchange, RunlineImportMakesOneABLinePerShapeAndProjects) {
    const fs::path shp = MakeShapefile("geo", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":
        [[151.2,-33.9],[151.2,-33.89]]}},
        {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":
        [[151.21,-33.9],[151.21,-33.89]]}}]})");
    // With false as the second argument each shape becomes a straight A-B line of its own, the
    // adaptive flag stays off, and degrees are converted to the zone found from the longitudes.
    ASSERT_TRUE(ImportRunlineShapefile(&Field(), false, shp.string().c_str(), 8.0, &Farm().Zone));
    EXPECT_EQ(Farm().Zone, 56);
    ASSERT_EQ(Field().Runlines.Count(), 2u);
    EXPECT_EQ(Field().ParallelNo, 1u);
    EXPECT_FALSE(Field().AdaptiveFlag);
    UVector::Coord2 expected;
    GPS::Converter().LatLonToUTM(expected, UVector::Coord2(151.21, -33.89), 56, true);
    const GPSRunline& second = Field().Runlines.Get(1);
    EXPECT_EQ(second.Type, GPSRunline::kStraightAB);
    ASSERT_EQ(second.Count(), 2u);
    EXPECT_TRUE(second.PointAt(0).IsConnected());
    EXPECT_NEAR(second.PointAt(1).x, expected.x, 1e-6);
    EXPECT_NEAR(second.PointAt(1).y, expected.y, 1e-6);
}

TEST_F(ShapeExchange, ProjectLastRunlineConvertsOnlyGeographicLines) {
    GPSRunline& runline = Field().Runlines.AddNew();
    Add(runline, 151.2, -33.9);
    Add(runline, 151.3, -33.8);
    uint16_t zone = 0;
    ProjectLastRunline(&Field(), &zone);
    EXPECT_EQ(zone, 56);
    EXPECT_EQ(Field().CentralMeridian, 153);
    const double x = Field().Runlines.Get(0).PointAt(0).x;
    // Longitude 151.2 is 1.8 degrees west of meridian 153, so the easting comes to about 333,600
    // m, well outside the range of degrees.
    EXPECT_GT(x, 100000.0);
    ProjectLastRunline(&Field(), &zone); // grid now: left alone
    // Exact equality is intended: the second call must recognise grid values by their size and not
    // touch them, so calling it again does no harm.
    EXPECT_EQ(Field().Runlines.Get(0).PointAt(0).x, x);
}

TEST_F(ShapeExchange, DesignPointsTakeTheirRatesByIdAndAreProjected) {
    const fs::path shp = MakeShapefile("design", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"SHAPE_ID":2,"RATE":70.25},"geometry":{"type":"Polygon","coordinates":
        [[[151.2,-33.9],[151.201,-33.9],[151.201,-33.899],[151.2,-33.9]]]}},
        {"type":"Feature","properties":{"SHAPE_ID":1,"RATE":50.5},"geometry":{"type":"Polygon","coordinates":
        [[[151.202,-33.9],[151.203,-33.9],[151.203,-33.899],[151.202,-33.9]]]}}]})");
    // The table lists id 2 with 70.25 before id 1 with 50.5. Layer 0 must get 50.5, which taking
    // the rates in record order would get wrong.
    GPSJob* job = Field().Jobs.CreateJob();
    ASSERT_NE(job, nullptr);
    uint16_t zone = 0;
    ASSERT_TRUE(ImportDesignPointsShapefile(job, shp.string().c_str(), &zone));
    EXPECT_EQ(zone, 56);
    // The import also copies the set into the job's own folder under the name "Job".
    EXPECT_TRUE(fs::exists(fs::path(UFile::NativePath(job->Path())) / "Job.dbf"));
    ASSERT_EQ(job->Map.Layers.Count(), 2u);
    const ApplicationLayer& first = job->Map.Layers.Get(0);
    ASSERT_GE(first.Rates.Count(), 1u);
    EXPECT_EQ(first.Rates.Get(0), 50.5); // the record with id 1
    EXPECT_TRUE(first.RateValid.Get(0));
    EXPECT_EQ(job->Map.Layers.Get(1).Rates.Get(0), 70.25);
    // The file holds four vertices for the triangle; the repeated closing one is dropped.
    ASSERT_EQ(first.Boundary.Count(), 3u);
    EXPECT_GT(first.Boundary.PointAt(0).x, 100000.0);
}

TEST_F(ShapeExchange, DesignTableWithOnlyLatitudeGivesLayersWithoutValues) {
    const fs::path shp = MakeShapefile("lat", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"LAT":1.5},"geometry":{"type":"Polygon","coordinates":
        [[[500000,6240000],[500100,6240000],[500100,6240100],[500000,6240000]]]}}]})");
    ApplicationMap map;
    ASSERT_TRUE(LoadDesignPointsShapefile(map, UString((dir_ / "lat").string().c_str()), nullptr));
    ASSERT_EQ(map.Layers.Count(), 1u);
    // A column that holds no rate must not be mistaken for one, so the layer has its outline but
    // an empty list of rates.
    EXPECT_EQ(map.Layers.Get(0).Rates.Count(), 0u);

    // A truncated table or main file leaves the map as it was.
    for (const char* ext : {".dbf", ".shp"}) {
        // Has to be read before the next statement, since opening the file with trunc empties it.
        const std::string whole = ReadText(dir_ / (std::string("lat") + ext));
        std::ofstream(dir_ / (std::string("lat") + ext), std::ios::binary | std::ios::trunc)
            << whole.substr(0, whole.size() - 3);
        EXPECT_FALSE(LoadDesignPointsShapefile(map, UString((dir_ / "lat").string().c_str()), nullptr));
        EXPECT_EQ(map.Layers.Count(), 1u);
        // Makes the file whole again, so that in the next pass only one of the two files is
        // damaged.
        std::ofstream(dir_ / (std::string("lat") + ext), std::ios::binary | std::ios::trunc) << whole;
    }
}

// A variable-rate job reads its design points back with its record.
TEST_F(ShapeExchange, RateJobLoadsItsDesignPointsWithItsRecord) {
    const fs::path shp = MakeShapefile("rates", R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"RATE":3.5},"geometry":{"type":"Polygon","coordinates":
        [[[500000,6240000],[500100,6240000],[500100,6240100],[500000,6240000]]]}}]})");
    GPSJob* job = Field().Jobs.CreateJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(ImportDesignPointsShapefile(job, shp.string().c_str(), nullptr));
    // Set before saving so that the record marks the job as one with rates; the list loaded below
    // finds this type in it.
    job->Map.Type = kMapRates;
    job->Save();

    // A separate list reads everything from disk, so the values checked below cannot come from the
    // job still held in memory.
    GPSJobList jobs(&Field());
    jobs.Load(); // the records come with the list
    ASSERT_EQ(jobs.Count(), 1u);
    const GPSJob& read = jobs.Item(0);
    EXPECT_EQ(read.Map.Type, kMapRates);
    ASSERT_EQ(read.Map.Layers.Count(), 1u);
    EXPECT_EQ(read.Map.Layers.Get(0).Rates.Get(0), 3.5); // by record order without ids
    EXPECT_EQ(read.Map.Layers.Get(0).Boundary.Count(), 3u);
}

// An import that cannot copy or load the whole set answers false and leaves the job's map and files alone.
TEST_F(ShapeExchange, FailedDesignImportLeavesTheJobAlone) {
    const std::string square = R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"RATE":%s},"geometry":{"type":"Polygon","coordinates":
        [[[500000,6240000],[500100,6240000],[500100,6240100],[500000,6240000]]]}}]})";
    // Puts the rate in place of the two characters "%s" in a copy of the text. The good set uses
    // 1.5 and the faulty ones 7, so a value that slipped through from a failed import would show.
    auto withRate = [&](const char* rate) {
        std::string text = square;
        text.replace(text.find("%s"), 2, rate);
        return text;
    };
    const fs::path good = MakeShapefile("good", withRate("1.5"));
    GPSJob* job = Field().Jobs.CreateJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(ImportDesignPointsShapefile(job, good.string().c_str(), nullptr));
    const fs::path folder = UFile::NativePath(job->Path());
    // Holds the job's files byte for byte in the order .shp, .shx, .dbf. The loop further down
    // walks the extensions in the same order and indexes this list by position.
    std::vector<std::string> before;
    for (const char* ext : {".shp", ".shx", ".dbf"})
        before.push_back(ReadText(folder / (std::string("Job") + ext)));

    // A set without its table, one with a folder in place of its index, a truncated main file, none at all.
    const fs::path noTable = MakeShapefile("notable", withRate("7"));
    fs::remove(dir_ / "notable.dbf");
    const fs::path noIndex = MakeShapefile("noindex", withRate("7"));
    fs::remove(dir_ / "noindex.shx");
    // A folder of that name exists, so a mere test for existence would pass, but it cannot be
    // copied as a file.
    fs::create_directory(dir_ / "noindex.shx");
    const fs::path cut = MakeShapefile("cut", withRate("7"));
    const std::string whole = ReadText(cut);
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 3);
    for (const fs::path& source : {noTable, noIndex, cut, dir_ / "missing.shp"}) {
        SCOPED_TRACE(source.filename().string());
        uint16_t zone = 0;
        EXPECT_FALSE(ImportDesignPointsShapefile(job, source.string().c_str(), &zone));
        // The caller's zone must stay as it was too, along with the map and the files.
        EXPECT_EQ(zone, 0);
        ASSERT_EQ(job->Map.Layers.Count(), 1u);
        EXPECT_EQ(job->Map.Layers.Get(0).Rates.Get(0), 1.5);
        size_t i = 0;
        for (const char* ext : {".shp", ".shx", ".dbf"})
            EXPECT_EQ(ReadText(folder / (std::string("Job") + ext)), before[i++]) << ext;
        // Counts the entries of the folder: three files of the set and the job's own make four. A
        // temporary copy left behind by a failed import would raise the number.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4); // and Job.ini
    }
}

} // namespace
