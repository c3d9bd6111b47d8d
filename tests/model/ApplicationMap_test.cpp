/*
 * Tests the design text parser, the import of a design into a job folder, the job description file
 * and the text report of ApplicationMap. Design text goes through ParseDesignText, either straight
 * into a map or by way of ImportJobDesign, which copies the source to the job's design path and
 * loads it. The JobFolder fixture supplies a temporary folder and a map whose parent names the
 * job, because the design path comes from that parent. Refusal tests call FillKnownDesign before
 * the load and ExpectKnownDesign after it, so the values in those two must be changed together.
 */
#include "ApplicationMap.h"
#include "TestFiles.h"

#include "DesignSurface.h"
#include "UDBFileText.h"
#include "UItem.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The trailing slash is needed, as the tests append file names directly.
const std::string kFixtures = TestDataDir() + "/design/";

std::string N(const UString& s) {
    return s.NarrowText();
}

UString U(const std::string& s) {
    return UString(s.c_str());
}

// Label() is tested for null first, because building a std::string from a null pointer is
// undefined. A point with a null label and one with an empty label therefore compare equal.
std::string LabelOf(const GPSPoint& p) {
    return p.Label() ? p.Label() : "";
}

// A job folder: the map's parent is a root node named after it.
class JobFolder : public ::testing::Test {
protected:
    // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array and
    // not a string literal. The job is named by a whole path, dir_/Job/Spring, and that folder is
    // not created here: a test that needs it makes it, or lets the import do so.
    void SetUp() override {
        char pattern[] = "/tmp/applicationmap-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        job_.SetName(U((dir_ / "Job" / "Spring").string()));
        map_.SetParent(&job_);
    }
    void TearDown() override {
        // Given an error_code, remove_all reports a failed deletion through ec and does not throw
        // filesystem_error, so a leftover file does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path JobPath() const { return dir_ / "Job" / "Spring"; }
    fs::path DesignPath() const { return JobPath() / "Job.tavrenko"; }
    // A design file outside the job, as on a USB stick.
    UString Source(const std::string& name, const std::string& text) {
        WriteBytes(dir_ / name, text);
        return U((dir_ / name).string());
    }

    fs::path dir_;
    // Declared before map_, which is given its address as parent. Members are destroyed in reverse
    // order, so the map goes before the node it points to.
    GPSTreeType job_;
    ApplicationMap map_;
};

// A map holding a small design that a refused load must leave alone.
void FillKnownDesign(ApplicationMap& map) {
    // Reset comes first because the loops below call this again on the same map. Without it the
    // points and layers of the previous round would add up, and the exact counts in
    // ExpectKnownDesign would fail.
    map.Reset();
    map.Title = "Known";
    for (int i = 0; i < 3; ++i) {
        GPSPoint& p = map.Surface.AddPoint();
        p.x = i;
        p.y = i * i;
    }
    map.Surface.Triangles.AddNew() = UVector::TriangleIndex(0, 1, 2);
    map.Reference.AddPoint().x = 77;
    map.AddLayer().Title = "Kept layer";
    // A recognisable value: a loaded design gets a stamp, so finding 1234 afterwards shows that
    // the refused load did not touch even this field.
    map.Stamp = 1234;
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The counts are
// asserted before the first element is read, so a list that was emptied ends the helper here and
// is not read past its end.
void ExpectKnownDesign(const ApplicationMap& map) {
    EXPECT_EQ(N(map.Title), "Known");
    EXPECT_EQ(map.Surface.Count(), 3u);
    EXPECT_EQ(map.Surface.Triangles.Count(), 1u);
    ASSERT_EQ(map.Reference.Count(), 1u);
    EXPECT_EQ(map.Reference.PointAt(0).x, 77);
    ASSERT_EQ(map.Layers.Count(), 1u);
    EXPECT_EQ(N(map.Layers.Get(0).Title), "Kept layer");
    EXPECT_EQ(map.Stamp, 1234u);
}

TEST(DesignGrammar, EverySectionOfTheFixture) {
    ApplicationMap map;
    const UString path = U(kFixtures + "every_section.tavrenko");
    ASSERT_TRUE(ParseDesignText(map, path));

    // Keyword in capitals, title kept as written.
    EXPECT_EQ(N(map.Title), "East Paddock Design");
    EXPECT_NE(map.Stamp, 0u);

    // Points: id and code skipped, the label is the rest of the line. The data line before the first
    // section and the comment lines add nothing.
    const ULocus_SurfacePoint& surface = map.Surface;
    ASSERT_EQ(surface.Count(), 5u);
    struct Expected {
        double x, y, z, design;
        const char* label;
    };
    // The fourth number, the design height, ends up in Second.z. The first four points lie on one
    // plane, z = 10 + x + 2y, with the design 0.5 above it; the copy test relies on this when it
    // asks for the height at (2, 2).
    const Expected points[] = {
        {0, 0, 10, 10.5, "Corner SW"},         {10, 0, 20, 20.5, ""},
        {0, 10, 30, 30.5, "Tank, north side"}, {10, 10, 40, 40.5, ""},
        {20, 0, 50, 50.5, "padded label"},
    };
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const GPSPoint& p = surface.PointAt(i);
        EXPECT_DOUBLE_EQ(p.x, points[i].x);
        EXPECT_DOUBLE_EQ(p.y, points[i].y);
        EXPECT_DOUBLE_EQ(p.z, points[i].z);
        EXPECT_DOUBLE_EQ(p.Second.z, points[i].design);
        EXPECT_EQ(LabelOf(p), points[i].label);
    }

    // The triangle that points past the five points is dropped.
    ASSERT_EQ(surface.Triangles.Count(), 2u);
    EXPECT_EQ(surface.Triangles.Get(0).Index[0], 0u);
    EXPECT_EQ(surface.Triangles.Get(1).Index[1], 3u);

    ASSERT_EQ(map.Reference.Count(), 2u);
    EXPECT_EQ(LabelOf(map.Reference.PointAt(0)), "Bench mark");
    EXPECT_DOUBLE_EQ(map.Reference.PointAt(1).x, 110);
    EXPECT_DOUBLE_EQ(map.Reference.PointAt(1).z, 31);
    ASSERT_EQ(map.Description.Count(), 1u);
    EXPECT_EQ(LabelOf(map.Description.PointAt(0)), "Gate");

    // The field: its first line is the plane (turned by the bearing, moved to the origin), the rest its
    // boundary at the plane's height.
    ASSERT_EQ(map.Layers.Count(), 1u);
    const ApplicationLayer& field = map.Layers.Get(0);
    EXPECT_EQ(N(field.Title), "North Bay");
    EXPECT_NEAR(field.Plane.Point.x, 1010, 1e-9);
    EXPECT_NEAR(field.Plane.Point.y, 2020, 1e-9);
    EXPECT_NEAR(field.Plane.Point.z, 105, 1e-9);
    EXPECT_NEAR(field.Plane.Slope.x, 0.01, 1e-12);
    EXPECT_NEAR(field.Plane.Slope.y, 0.02, 1e-12);
    ASSERT_EQ(field.Boundary.Count(), 3u);
    // Each height is 105 + 0.01 * (x - 1010) + 0.02 * (y - 2020). A boundary point at (1000,
    // 2000), for example, gets 105 - 0.1 - 0.4 = 104.5.
    const double heights[] = {104.5, 104.6, 104.8};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(field.Boundary.PointAt(i).z, heights[i], 1e-9);
        // Point 0 is connected too, which makes the boundary a closed ring. The feature below is
        // an open line, so its point 0 must not be connected.
        EXPECT_TRUE(field.Boundary.PointAt(i).IsConnected());
    }
    EXPECT_TRUE(field.Boundary.IsClosed());

    // The feature: joined after its first point; the unknown "#" line keeps the section.
    ASSERT_EQ(map.Features.Count(), 1u);
    const ApplicationFeature& feature = map.Features.Get(0);
    EXPECT_EQ(N(feature.Title), "Drain");
    ASSERT_EQ(feature.Count(), 4u);
    EXPECT_FALSE(feature.PointAt(0).IsConnected());
    EXPECT_TRUE(feature.PointAt(1).IsConnected());
    EXPECT_DOUBLE_EQ(feature.PointAt(2).z, 3);
    EXPECT_DOUBLE_EQ(feature.PointAt(3).x, 7);

    // The base layer has no boundary or plane of its own from a design file.
    EXPECT_EQ(map.Boundary.Count(), 0u);
    // The map is itself a layer and has two titles: map.Title, checked above, and the one of its
    // ApplicationLayer base, which only the qualified name reaches. Parsing fills the first and
    // leaves the second empty.
    EXPECT_EQ(N(map.ApplicationLayer::Title), "");
}

// A bad field never costs the line: what is missing or is not a number becomes 0 and the point or
// triangle is still added. The counts are therefore as important here as the values, since a
// dropped line would shift the indexes that triangles use.
TEST(DesignGrammar, ShortAndUnreadableFieldsReadAsZero) {
    ApplicationMap map;
    const UString path = U(kFixtures + "short_fields.tavrenko");
    ASSERT_TRUE(ParseDesignText(map, path));
    EXPECT_EQ(N(map.Title), "Short fields");

    ASSERT_EQ(map.Surface.Count(), 3u);
    const GPSPoint& shortLine = map.Surface.PointAt(0);
    EXPECT_EQ(shortLine.x, 7);
    EXPECT_EQ(shortLine.y, 8);
    EXPECT_EQ(shortLine.z, 0);
    EXPECT_EQ(shortLine.Second.z, 0);
    EXPECT_EQ(LabelOf(shortLine), "");
    EXPECT_EQ(map.Surface.PointAt(1).x, 0); // "abc"
    EXPECT_EQ(map.Surface.PointAt(1).y, 4);
    EXPECT_EQ(map.Surface.PointAt(2).x, 0); // overflows to infinity: no number
    EXPECT_EQ(map.Surface.PointAt(2).Second.z, 4);

    // Missing and unreadable indexes are 0, which is a point.
    ASSERT_EQ(map.Surface.Triangles.Count(), 2u);
    EXPECT_EQ(map.Surface.Triangles.Get(0).Index[1], 1u);
    EXPECT_EQ(map.Surface.Triangles.Get(0).Index[2], 0u);

    // A first field line of fewer than six numbers is a boundary point, not the plane.
    ASSERT_EQ(map.Layers.Count(), 1u);
    // Both lines of the field are counted as boundary points, and the plane keeps its height of 0
    // because no line supplied it.
    EXPECT_EQ(map.Layers.Get(0).Boundary.Count(), 2u);
    EXPECT_EQ(map.Layers.Get(0).Plane.Point.z, 0);
    ASSERT_EQ(map.Features.Count(), 1u);
    EXPECT_EQ(N(map.Features.Get(0).Title), "");
    EXPECT_EQ(map.Features.Get(0).PointAt(0).x, 1);
}

TEST_F(JobFolder, FieldPlaneFollowsTheGrid) {
    struct Case {
        const char* grid;
        double x, y, z, slopeX, slopeY;
    };
    // The bearing turns clockwise: x' = x cos b + y sin b and y' = y cos b - x sin b, so 90 takes
    // (10, 20) to (20, -10), and the slope turns the same way. The origin is added after the turn,
    // even when its line comes later: -90 gives (-20, 10), then (-15, 16). Keywords match in
    // either case and take a space or "=" before the value; the last case holds grid lines that
    // must not move the plane.
    const Case cases[] = {
        {"origin 1000,2000\nbearing 0\n", 1010, 2020, 105, 0.01, 0.02},
        {"bearing    90\n", 20, -10, 105, 0.02, -0.01},
        {"BEARING -90\nORIGIN=5, 6\n", -20 + 5, 10 + 6, 105, -0.02, 0.01},
        {"distancex 50\ngridy 3\n", 10, 20, 105, 0.01, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        // The field line is the same for each case, and only the grid above it varies. Its numbers
        // are height 100, slopes 0.01 and 0.02, the point (10, 20) and 5 more of height, hence z =
        // 105 throughout.
        const UString path =
            Source("plane.txt", std::string("#grid\n") + c.grid + "#field\n100, 0.01, 0.02, 10, 20, 5\n");
        ApplicationMap map;
        ASSERT_TRUE(ParseDesignText(map, path));
        ASSERT_EQ(map.Layers.Count(), 1u);
        const ApplicationPlane& plane = map.Layers.Get(0).Plane;
        EXPECT_NEAR(plane.Point.x, c.x, 1e-6);
        EXPECT_NEAR(plane.Point.y, c.y, 1e-6);
        EXPECT_NEAR(plane.Point.z, c.z, 1e-9);
        EXPECT_NEAR(plane.Slope.x, c.slopeX, 1e-9);
        EXPECT_NEAR(plane.Slope.y, c.slopeY, 1e-9);
        // The six-number line is used up by the plane and must not appear a second time as a
        // boundary point.
        EXPECT_EQ(map.Layers.Get(0).Boundary.Count(), 0u);
    }
}

TEST_F(JobFolder, TrianglesMustIndexTheFirstSurface) {
    const std::string points = "#points\n1,,0,0,0,0\n2,,1,0,0,0\n3,,0,1,0,0\n4,,1,1,0,0\n5,,2,2,0,0\n";
    struct Case {
        const char* line;
        bool kept;
    };
    // Five points make 0 to 4 the valid indexes, so 4 is kept and 5 is not. 4294967296 is 2^32,
    // which would wrap to a valid 0 if it were cut to 32 bits before the range check. A negative
    // index does not drop the triangle, and spaces around the commas are allowed.
    const Case cases[] = {
        {"0,1,5", false}, {"0,1,4", true}, {"4294967296,1,2", false}, {"-1,1,2", true}, {"2 , 3 , 4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ApplicationMap map;
        ASSERT_TRUE(ParseDesignText(map, Source("t.txt", points + "#surface\n" + c.line + "\n")));
        EXPECT_EQ(map.Surface.Triangles.Count(), c.kept ? 1u : 0u);
    }
    // Triangles before their points index nothing yet.
    ApplicationMap map;
    ASSERT_TRUE(ParseDesignText(map, Source("t.txt", "#surface\n0,1,2\n" + points)));
    EXPECT_EQ(map.Surface.Triangles.Count(), 0u);
}

// A design that does not name itself still needs a title to show, so the path it was parsed from
// is used exactly as passed in.
TEST_F(JobFolder, TitleIsThePathWithoutAFileLine) {
    const UString path = Source("untitled.txt", "#points\n1,,1,2,3,4\n");
    ASSERT_TRUE(ParseDesignText(map_, path));
    EXPECT_EQ(N(map_.Title), N(path));
}

// Files refused whole: nothing of the map changes, not even its stamp.
TEST_F(JobFolder, RefusedFilesLeaveTheMapAlone) {
    std::string manyFields;
    // The loop runs to the limit inclusive, which gives one section more than allowed: the
    // smallest file that must be refused. The features below and the points in
    // TooManyPointsAreRefused are counted the same way.
    for (uint32_t i = 0; i <= kMaxDesignLayers; ++i)
        manyFields += "#field F\n";
    std::string manyFeatures;
    for (uint32_t i = 0; i <= kMaxDesignFeatures; ++i)
        manyFeatures += "#feature F\n";
    const struct {
        const char* what;
        UString path;
    } cases[] = {
        {"missing", U((dir_ / "absent.txt").string())},
        {"a folder", U(dir_.string())},
        {"empty path", UString()},
        {"line too long", U(kFixtures + "long_line.tavrenko")},
        {"too many fields", Source("fields.txt", manyFields)},
        {"too many features", Source("features.txt", manyFeatures)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled again for each case, so that a map damaged by one case cannot make the following
        // ones fail as well.
        FillKnownDesign(map_);
        EXPECT_FALSE(ParseDesignText(map_, c.path));
        ExpectKnownDesign(map_);
    }
}

TEST_F(JobFolder, OversizedFileIsRefused) {
    const fs::path big = dir_ / "big.txt";
    {
        // The inner block closes the stream before the parse. Otherwise the last part of the text
        // could still sit in the stream's buffer, and the file on disk might be short of the
        // limit.
        std::ofstream out(big, std::ios::binary);
        const std::string line = "/ " + std::string(1000, 'x') + "\n";
        // Each line is 1003 bytes long and written follows the file size, so the loop ends with a
        // file that is over the limit by at most one line.
        for (uint32_t written = 0; written <= kMaxDesignFileSize; written += line.size())
            out << line;
    }
    FillKnownDesign(map_);
    EXPECT_FALSE(ParseDesignText(map_, U(big.string())));
    ExpectKnownDesign(map_);
}

TEST_F(JobFolder, TooManyPointsAreRefused) {
    std::string text = "#points\n";
    // A point line takes 7 bytes and the heading 8, so 8 bytes for each point plus 16 hold the
    // whole text, including the one point over the limit, without reallocation.
    text.reserve(kMaxDesignPoints * 8 + 16);
    for (uint32_t i = 0; i <= kMaxDesignPoints; ++i)
        text += "1,,1,2\n";
    FillKnownDesign(map_);
    EXPECT_FALSE(ParseDesignText(map_, Source("points.txt", text)));
    ExpectKnownDesign(map_);
}

// A new design replaces every list of the old one: its reference points would otherwise adjust the new
// design, and its descriptions would be shown with it.
TEST_F(JobFolder, ReparseLeavesNothingOfTheOldDesign) {
    ASSERT_TRUE(ParseDesignText(map_, U(kFixtures + "every_section.tavrenko")));
    ASSERT_EQ(map_.Reference.Count(), 2u);
    // Set by hand so that either outcome shows: Type and Plane.Point1 have to outlive the second
    // parse, while Offset, Rates and RateValid have to be cleared by it.
    map_.Type = kMapDesign;
    map_.Plane.Point1 = UVector::Coord3(1, 2, 3);
    map_.Offset.z = 0.5;
    map_.Rates.Add(3.5);
    map_.RateValid.Add(true);

    ASSERT_TRUE(ParseDesignText(map_, U(kFixtures + "short_fields.tavrenko")));
    EXPECT_EQ(map_.Surface.Count(), 3u);
    EXPECT_EQ(map_.Reference.Count(), 0u);
    EXPECT_EQ(map_.Description.Count(), 0u);
    EXPECT_EQ(map_.Rates.Count(), 0u);
    EXPECT_EQ(map_.RateValid.Count(), 0u);
    EXPECT_EQ(map_.Layers.Count(), 1u);
    EXPECT_EQ(N(map_.Layers.Get(0).Title), "Flat");
    EXPECT_EQ(map_.Features.Count(), 1u);
    EXPECT_EQ(map_.Offset.z, 0);
    // Settings of the job, not of the design, stay.
    EXPECT_EQ(map_.Type, kMapDesign);
    EXPECT_EQ(map_.Plane.Point1.y, 2);
}

TEST_F(JobFolder, ImportCopiesIntoTheJobFolderAndLoads) {
    const std::string text = ReadBytes(kFixtures + "every_section.tavrenko");
    const UString source = Source("stick.txt", text);
    // Neither Job nor Spring exists yet, so the import has to create the whole path before it can
    // write the copy.
    ASSERT_FALSE(fs::exists(JobPath()));
    ASSERT_TRUE(ImportJobDesign(map_, source));
    EXPECT_EQ(ReadBytes(DesignPath()), text);
    EXPECT_EQ(map_.Surface.Count(), 5u);
    EXPECT_EQ(N(map_.Title), "East Paddock Design");

    // Without a "#file" line the title is the copy's path.
    ASSERT_TRUE(ImportJobDesign(map_, Source("stick2.txt", "#points\n1,,1,2,3,4\n")));
    EXPECT_EQ(N(map_.Title), N(map_.DesignFilePath()));
    EXPECT_EQ(map_.Surface.Count(), 1u);
    EXPECT_EQ(map_.Reference.Count(), 0u);

    // Importing the job's own copy again works too.
    ASSERT_TRUE(ImportJobDesign(map_, U(DesignPath().string())));
    EXPECT_EQ(map_.Surface.Count(), 1u);
}

// A copy that fails is reported, and the copy already in the job folder is not loaded in its place.
TEST_F(JobFolder, FailedImportKeepsTheOldCopyAndTheMap) {
    const std::string old = ReadBytes(kFixtures + "every_section.tavrenko");
    fs::create_directories(JobPath());
    WriteBytes(DesignPath(), old);

    struct Case {
        const char* what;
        UString source;
    };
    // The second source exists and can be read but is refused for its content. The old copy must
    // still match byte for byte, so a source has to prove loadable before it replaces anything.
    const Case cases[] = {
        {"source missing", U((dir_ / "gone.txt").string())},
        {"source refused", U(kFixtures + "long_line.tavrenko")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillKnownDesign(map_);
        EXPECT_FALSE(ImportJobDesign(map_, c.source));
        ExpectKnownDesign(map_);
        EXPECT_EQ(ReadBytes(DesignPath()), old);
    }

    // The copy cannot be written: a folder stands where it goes.
    fs::remove(DesignPath());
    // The folder is given a child because an empty one could be removed or replaced to make room
    // for the file. A folder with something in it makes the write fail reliably.
    fs::create_directories(DesignPath() / "inside");
    FillKnownDesign(map_);
    EXPECT_FALSE(ImportJobDesign(map_, Source("stick.txt", old)));
    ExpectKnownDesign(map_);
    EXPECT_TRUE(fs::is_directory(DesignPath()));
}

TEST(DesignImport, MapWithoutAFolderImportsNothing) {
    ApplicationMap map;
    EXPECT_TRUE(map.DesignFilePath().IsEmpty());
    FillKnownDesign(map);
    // The source is the fixture that loads elsewhere, so the missing parent, which leaves
    // DesignFilePath() empty, is the reason for the refusal.
    EXPECT_FALSE(ImportJobDesign(map, U(kFixtures + "every_section.tavrenko")));
    ExpectKnownDesign(map);
}

// Written and read back through the job description file: type, titles, planes of every layer and the
// offset heights; points only through the design file.
TEST_F(JobFolder, JobFileRoundTrip) {
    const UString iniPath = U((dir_ / "Job.ini").string());
    {
        // Serialize writes with 1 and reads with 0. The writing map and its file object end with
        // this block, so what is checked below can only have come from the disk.
        ApplicationMap map(&job_);
        map.Type = kMapPlane;
        map.Title = "Bay plan";
        map.Plane.Point = UVector::Coord3(1, 2, 3);
        map.Plane.Point1 = UVector::Coord3(4, 5, 6);
        map.Plane.Slope = UVector::Coord2(0.001, -0.002);
        map.Plane.adjustFlag = 1;
        map.Plane.Bearing = UDegree(-45.5);
        // This layer has a height but no title, and the next one a title and a slope. If the
        // layers came back in the wrong order or ran into each other, the checks by index below
        // would show it.
        map.AddLayer().Plane.Point.z = 7;
        ApplicationLayer& second = map.AddLayer();
        second.Title = "Second";
        second.Plane.Slope.y = 0.25;
        map.Offset.z = 0.125;
        map.OffsetPermanent.z = -0.5;
        // Added so that the zero count at the end means something: the point is there when the map
        // is written and must not come back. With kMapPlane the read does not need a design file
        // either.
        map.Surface.AddPoint().x = 9;
        UDBFileText file(iniPath);
        ASSERT_TRUE(map.Serialize(UDBase::OpenKey(file, "ApplicationMap"), 1));
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(iniPath);
    ASSERT_TRUE(file.Load());
    ApplicationMap map(&job_);
    ASSERT_TRUE(map.Serialize(UDBase::OpenKey(file, "ApplicationMap"), 0));
    EXPECT_EQ(map.Type, kMapPlane);
    EXPECT_EQ(N(map.Title), "Bay plan");
    // The writer set map.Title alone, yet after the read the title of the layer base has the same
    // text.
    EXPECT_EQ(N(map.ApplicationLayer::Title), "Bay plan");
    EXPECT_DOUBLE_EQ(map.Plane.Point.z, 3);
    EXPECT_DOUBLE_EQ(map.Plane.Point1.y, 5);
    EXPECT_DOUBLE_EQ(map.Plane.Slope.y, -0.002);
    EXPECT_EQ(map.Plane.adjustFlag, 1);
    EXPECT_DOUBLE_EQ(map.Plane.Bearing.Value(), -45.5);
    ASSERT_EQ(map.Layers.Count(), 2u);
    EXPECT_DOUBLE_EQ(map.Layers.Get(0).Plane.Point.z, 7);
    EXPECT_EQ(N(map.Layers.Get(1).Title), "Second");
    EXPECT_DOUBLE_EQ(map.Layers.Get(1).Plane.Slope.y, 0.25);
    EXPECT_DOUBLE_EQ(map.Offset.z, 0.125);
    EXPECT_DOUBLE_EQ(map.OffsetPermanent.z, -0.5);
    EXPECT_EQ(map.Surface.Count(), 0u);
}

TEST_F(JobFolder, DesignMapReadsItsDesignFromTheJobFolder) {
    fs::create_directories(JobPath());
    // Two fields in the design, one stored: the stored title and plane win, the other field goes.
    WriteBytes(DesignPath(), "#points\n1,,0,0,1,2\n2,,1,0,1,2\n#field One\n1,0,0,0,0,0\n#field Two\n");
    // Neither loaded nor saved: the object only provides a tree in memory, which is filled by hand
    // as a stored job would have it. A backslash in a key separates the levels, so "Offset\\Z" is
    // Z below Offset.
    UDBFileText file(U((dir_ / "Job.ini").string()));
    UItem& node = UDBase::OpenKey(file, "ApplicationMap");
    node.ChildByPath("Type").SetText("1");
    node.ChildByPath("Title").SetText("Stored");
    node.ChildByPath("Offset\\Z").SetText("0.75");
    UItem& layers = node.ChildByPath("Layer");
    layers.SetCount(1);
    layers.ChildAt(0).ChildByPath("Title").SetText("Renamed");
    layers.ChildAt(0).ChildByPath("Plane\\Point\\Z").SetText("42");

    // The design has to be parsed before the stored values are applied. A parse resets the offset
    // and sets the title, here to the path for want of a "#file" line, so the other order would
    // lose "Stored" and 0.75.
    ASSERT_TRUE(map_.Serialize(node, 0));
    EXPECT_EQ(map_.Type, kMapDesign);
    EXPECT_EQ(map_.Surface.Count(), 2u);
    EXPECT_NE(map_.Stamp, 0u);
    EXPECT_EQ(N(map_.Title), "Stored");
    EXPECT_DOUBLE_EQ(map_.Offset.z, 0.75);
    // The stored count of 1 cuts the two fields of the design down to the first. That field's own
    // line gives a height of 1, which the stored 42 replaces.
    ASSERT_EQ(map_.Layers.Count(), 1u);
    EXPECT_EQ(N(map_.Layers.Get(0).Title), "Renamed");
    EXPECT_DOUBLE_EQ(map_.Layers.Get(0).Plane.Point.z, 42);
}

TEST(ApplicationMapReport, TextForEachMapType) {
    ApplicationMap map;
    map.Title = "Design";
    // A right triangle of 200 m by 100 m: 1 ha.
    const double corners[][2] = {{0, 0}, {200, 0}, {0, 100}};
    for (const auto& c : corners) {
        GPSPoint& p = map.Surface.AddPoint();
        p.x = c[0];
        p.y = c[1];
    }
    map.Surface.Triangles.AddNew() = UVector::TriangleIndex(0, 1, 2);
    // Only points 0 to 2 exist, so index 3 refers to nothing. The area must leave this triangle
    // out and stay at 200 * 100 / 2 = 10000 square metres.
    map.Surface.Triangles.AddNew() = UVector::TriangleIndex(0, 1, 3); // not counted
    ApplicationLayer& layer = map.AddLayer();
    layer.Title = "Bay";
    layer.Plane.Point = UVector::Coord3(1, 2, 3.5);
    layer.Plane.Slope = UVector::Coord2(0.001, -0.002);
    ApplicationFeature& feature = map.AddFeature();
    feature.Title = "Drain";
    feature.AddPoint();
    feature.AddPoint();

    map.Type = kMapDesign;
    // Fall is the slope in percent with its sign turned: 0.001 rises along x and is shown as -0.1.
    // The bay reports an area of 0.0 because it was given a plane but no boundary.
    EXPECT_EQ(N(map.FormatReport()), "Title: Design\n"
                                     "Surface: \n"
                                     "  Points= 3\n"
                                     "  Area= 1.0Ha\n"
                                     "  Surface: Bay\n"
                                     "    Area= 0.0Ha\n"
                                     "    RefPoint(X,Y,Z)= 1.000000, 2.000000, 3.500000\n"
                                     "    Fall%(X,Y)= -0.100000, 0.200000\n"
                                     "Feature: Drain\n"
                                     "  Points= 2\n");

    // Other types report the boundary's area and the rates.
    map.Layers.DeleteAll();
    map.Features.DeleteAll();
    const double square[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (const auto& c : square) {
        GPSPoint& p = map.Boundary.AddPoint();
        p.x = c[0];
        p.y = c[1];
    }
    // Two rates but one flag: a rate without an entry in RateValid is reported as Invalid, and the
    // shorter list must not be read past its end.
    map.Rates.Add(12.5);
    map.Rates.Add(0);
    map.RateValid.Add(true);
    map.Type = kMapRates;
    EXPECT_EQ(N(map.FormatSurface(map.Type, UString())), "Surface: \n"
                                                         "  Area= 1.0Ha\n"
                                                         "  Rate[0]= 12.500000 Valid\n"
                                                         "  Rate[1]= 0.000000 Invalid\n");
}

TEST(ApplicationMapCopy, CopiesHaveTheirOwnTriangles) {
    // Held by pointer so that it can be destroyed before the copies are examined. A copy whose
    // triangles still referred to the original's points would then be reading freed memory.
    auto original = std::make_unique<ApplicationMap>();
    ASSERT_TRUE(ParseDesignText(*original, U(kFixtures + "every_section.tavrenko")));
    original->Type = kMapDesign;
    original->Offset.z = 0.3;
    ApplicationMap assigned;
    assigned = *original;
    ApplicationMap constructed(*original);
    original.reset();

    for (const ApplicationMap* map : {&assigned, &constructed}) {
        EXPECT_EQ(map->Type, kMapDesign);
        EXPECT_EQ(N(map->Title), "East Paddock Design");
        // The triangles keep a pointer to the point array they index, so a copy has to aim it at
        // its own Surface. Copying the pointer as it is would leave it on the original.
        EXPECT_EQ(map->Surface.Triangles.Points(), static_cast<const UArray<GPSPoint>*>(&map->Surface));
        EXPECT_EQ(map->Reference.Count(), 2u);
        EXPECT_EQ(map->Layers.Count(), 1u);
        EXPECT_EQ(map->Features.Get(0).Count(), 4u);
        EXPECT_DOUBLE_EQ(map->Offset.z, 0.3);
        ApplicationMap_Point record;
        // At (2, 2) the plane through the first points gives 10 + 2 + 2 * 2 = 16, and the design
        // lies 0.5 higher at 16.5. The offset of 0.3 is in neither height.
        EXPECT_TRUE(ApplicationMap::DesignHeightAt(record, kDisplaySurveyed, *map, UVector::Coord2(2, 2)));
        EXPECT_NEAR(record.z, 16, 1e-9);
        EXPECT_NEAR(record.Second.z, 16.5, 1e-9);
    }
}

TEST(ApplicationMapLayers, LastAndIndexedLayersAreMadeWhenMissing) {
    ApplicationMap map;
    // With no layers yet, LastLayer adds one, and the next call returns that same layer instead of
    // adding another.
    map.LastLayer().Title = "first";
    EXPECT_EQ(map.Layers.Count(), 1u);
    EXPECT_EQ(&map.LastLayer(), &map.Layers.Get(0));
    // Index 2 with one layer present adds two more, leaving layer 1 in between with its defaults.
    // Code that only wants to look at a layer should use Layers.Get, which the tests use after
    // checking the count.
    map.Layer(2).Title = "third";
    EXPECT_EQ(map.Layers.Count(), 3u);
    map.LastFeature().Title = "line";
    map.AddFeature();
    EXPECT_EQ(map.Features.Count(), 2u);
    EXPECT_EQ(&map.LastFeature(), &map.Features.Get(1));

    map.Plane.Point1 = UVector::Coord3(1, 1, 1);
    map.Plane.Slope = UVector::Coord2(1, 1);
    map.Type = kMapPlane;
    // Reset empties the lists and clears the slope but leaves Type and Plane.Point1 alone, the
    // same division between design and job settings that a second parse keeps.
    map.Reset();
    EXPECT_EQ(map.Layers.Count(), 0u);
    EXPECT_EQ(map.Features.Count(), 0u);
    EXPECT_EQ(map.Plane.Slope.x, 0);
    EXPECT_EQ(map.Plane.Point1.x, 1);
    EXPECT_EQ(map.Type, kMapPlane);
}

} // namespace
