/*
 * Checks layouts as a whole: settings in Region.ini, runlines in Runline.path and boundaries in a
 * Perimeter shapefile pair, all in the layout's own folder. Helpers build a layout in memory, the
 * LayoutFolder fixture gives it a temporary folder, and a second layout placed on the same folder
 * reads back what the first one saved. Other tests cover copying, the choice of the current
 * runline, the move from old folder and file names to new ones, and the grid scale. A part that
 * fails makes Save or Load return false without stopping the other parts.
 */
#include "GPSLayout.h"
#include "TestFiles.h"
#include "TestRunlines.h"

#include "GPSPointFile.h"
#include "GuideModel.h"
#include "UFile.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TestDataDir()) / "layout";

UString Text(const fs::path& path) {
    return UString(path.string().c_str());
}

// Every stored setting with a value that differs from both the new layout and the read defaults.
void Populate(GPSLayout& layout) {
    layout.Width = 12.5;
    layout.Offset = -0.4;
    layout.OffsetPermanent = 0.25;
    GPSLayout::Trigger& t = layout.TriggerSettings;
    t.Mode = 3;
    t.StartMode = 1;
    t.Perimeter = true;
    t.Start = 2.0;
    t.Dist = 50.0;
    t.End = 1.5;
    t.RunlineNo = 2;
    t.Swath_Count = 40;
    t.Count = {true, 3, 4};
    t.Alert = {true, 15.0, 2.5, 1.0};
    t.ZPV.Clear();
    t.ZPV.AddNew() = {true, 10.0, 0};
    t.ZPV.AddNew() = {false, 5.0, 0};
    t.ZPV.AddNew() = {true, 7.5, 0};
    // Replaces the zero in each plotNo: the active sections 0 and 2 get 0 and 1, the inactive one
    // gets -1.
    layout.NumberZPVSections();
    layout.AdaptiveFlag = true;
    layout.ParallelNo = 1;
    layout.AdaptiveNo = 2;
}

// Spare, the name, the runlines and the boundaries are not compared, so tests that care about
// those check them on their own.
void ExpectSameSettings(const GPSLayout& a, GPSLayout& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Offset, b.Offset);
    EXPECT_EQ(a.OffsetPermanent, b.OffsetPermanent);
    const GPSLayout::Trigger& s = a.TriggerSettings;
    const GPSLayout::Trigger& t = b.TriggerSettings;
    EXPECT_EQ(s.Mode, t.Mode);
    EXPECT_EQ(s.StartMode, t.StartMode);
    EXPECT_EQ(s.Perimeter, t.Perimeter);
    EXPECT_EQ(s.Start, t.Start);
    EXPECT_EQ(s.Dist, t.Dist);
    EXPECT_EQ(s.End, t.End);
    EXPECT_EQ(s.RunlineNo, t.RunlineNo);
    EXPECT_EQ(s.Swath_Count, t.Swath_Count);
    EXPECT_EQ(s.Count.Enable, t.Count.Enable);
    EXPECT_EQ(s.Count.On, t.Count.On);
    EXPECT_EQ(s.Count.Off, t.Count.Off);
    EXPECT_EQ(s.Alert.Enable, t.Alert.Enable);
    EXPECT_EQ(s.Alert.Dist, t.Alert.Dist);
    EXPECT_EQ(s.Alert.Time, t.Alert.Time);
    EXPECT_EQ(s.Alert.Duration, t.Alert.Duration);
    // The loop indexes both lists, so different lengths end the helper here. An ASSERT leaves only
    // this function, not the calling test.
    ASSERT_EQ(s.ZPV.Count(), t.ZPV.Count());
    for (uint32_t i = 0; i < s.ZPV.Count(); ++i) {
        EXPECT_EQ(s.ZPV.Get(i).Active, t.ZPV.Get(i).Active) << i;
        EXPECT_EQ(s.ZPV.Get(i).Distance, t.ZPV.Get(i).Distance) << i;
        EXPECT_EQ(s.ZPV.Get(i).plotNo, t.ZPV.Get(i).plotNo) << i;
    }
    EXPECT_EQ(a.AdaptiveFlag, b.AdaptiveFlag);
    EXPECT_EQ(a.ParallelNo, b.ParallelNo);
    EXPECT_EQ(a.AdaptiveNo, b.AdaptiveNo);
}

GPSRunline& AddRunline(GPSLayout& layout, uint32_t type, const std::vector<UVector::Coord2>& points) {
    GPSRunline& runline = layout.Runlines.Add();
    runline = MakeRunline(type, points);
    return runline;
}

// Lays out the corners as (x, y), (x + side, y), (x + side, y + side), (x, y + side). The ring is
// closed by its flag and does not repeat the first corner, so it counts four points.
void FillRing(ULocus_TraversePoint& ring, double x, double y, double side) {
    ring.Clear();
    for (const UVector::Coord2& p : {UVector::Coord2(x, y), UVector::Coord2(x + side, y),
                                     UVector::Coord2(x + side, y + side), UVector::Coord2(x, y + side)}) {
        GPSPoint& point = ring.AddPoint();
        point.x = p.x;
        point.y = p.y;
        point.SetConnected(true);
    }
    ring.SetClosed(true);
}

GPSPerimeter& AddSquare(GPSLayout& layout, double x, double y, double side) {
    GPSPerimeter& perimeter = layout.Perimeters.AddNew();
    FillRing(perimeter, x, y, side);
    return perimeter;
}

// A layout with settings, one main and one adaptive runline and a boundary with a hole.
void Furnish(GPSLayout& layout) {
    Populate(layout);
    AddRunline(layout, GPSRunline::kStraightAB, {{500000, 6000000}, {500000, 6000400}});
    AddRunline(layout, GPSRunline::kRacetrack, {{500010, 6000010}, {500290, 6000010}, {500290, 6000390}});
    // Populate chose runlines 1 and 2, but only 0 and 1 exist here. Both numbers index the one
    // Runlines list: 0 is the straight line, 1 the racetrack.
    layout.ParallelNo = 0;
    layout.AdaptiveNo = 1;
    GPSPerimeter& field = AddSquare(layout, 500000, 6000000, 300);
    FillRing(field.Holes.AddNew(), 500100, 6000100, 20);
}

using XY = std::pair<double, double>;

// Null entries are skipped. Only x and y are kept, so rings are compared exactly by position and
// order, and not by flags or labels.
std::vector<XY> PointsOf(const ULocus_TraversePoint& ring) {
    std::vector<XY> points;
    for (const GPSPoint* p : ring)
        if (p) points.emplace_back(p->x, p->y);
    return points;
}

class LayoutFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "layout-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A layout whose folder is root/name.
    fs::path Place(GPSLayout& layout, const std::string& name = "North") {
        // Without a parent the name is the layout's whole path. Nothing is created on disk here:
        // Save makes the folder, and a test that only loads has to put the files there itself.
        layout.SetName(Text(root_ / name));
        return root_ / name;
    }

    fs::path root_;
};

// ---- Settings ----

TEST_F(LayoutFolder, SaveSettingsWritesTheGoldenFileAndReadsItBack) {
    GPSLayout layout;
    Populate(layout);
    const fs::path folder = Place(layout);
    ASSERT_TRUE(layout.SaveSettings());
    EXPECT_EQ(ReadBytes(folder / "Region.ini"), ReadBytes(kFixtures / "Region.ini"));

    GPSLayout loaded;
    Place(loaded);
    ASSERT_TRUE(loaded.ReadSettings());
    ExpectSameSettings(layout, loaded);
}

TEST_F(LayoutFolder, NewLayoutAndMissingKeysHaveTheirOwnDefaults) {
    GPSLayout fresh;
    GPSLayout read;
    Place(read);
    fs::create_directories(root_ / "North");
    fs::copy_file(kFixtures / "no_trigger" / "Region.ini", root_ / "North" / "Region.ini");
    ASSERT_TRUE(read.ReadSettings());
    EXPECT_EQ(read.Width, 12.0);

    // There are two sets of defaults: those of a new layout and those used when a key is missing
    // from the file. Dist is 0 in a new layout but reads as 100, and the alert is off in a new
    // layout but reads as on.
    struct Case {
        const char* what;
        std::function<double(const GPSLayout&)> get;
        double asNew;
        double whenMissing;
    };
    const Case cases[] = {
        {"Dist", [](const GPSLayout& l) { return l.TriggerSettings.Dist; }, 0.0, 100.0},
        {"Alert.Enable", [](const GPSLayout& l) { return double(l.TriggerSettings.Alert.Enable); }, 0.0, 1.0},
        {"Alert.Dist", [](const GPSLayout& l) { return l.TriggerSettings.Alert.Dist; }, 0.0, 10.0},
        {"Swath_Count", [](const GPSLayout& l) { return double(l.TriggerSettings.Swath_Count); }, 50.0, 50.0},
        {"Mode", [](const GPSLayout& l) { return double(l.TriggerSettings.Mode); }, 0.0, 0.0},
        {"Count.Enable", [](const GPSLayout& l) { return double(l.TriggerSettings.Count.Enable); }, 0.0, 0.0},
        {"sections", [](const GPSLayout& l) { return double(l.TriggerSettings.ZPV.Count()); }, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(fresh), c.asNew) << c.what;
        EXPECT_EQ(c.get(read), c.whenMissing) << c.what;
    }
    EXPECT_EQ(fresh.Width, 8.0);
    EXPECT_EQ(fresh.Spare, 20.0);
    EXPECT_EQ(fresh.Name(), UString("Region"));
}

TEST_F(LayoutFolder, ReadSettingsWithoutFileLeavesEveryField) {
    GPSLayout layout;
    Populate(layout);
    // Made with the copy constructor, as assignment would leave out the sections and the runline
    // choice.
    const GPSLayout before(layout);
    Place(layout);
    EXPECT_FALSE(layout.ReadSettings());
    ExpectSameSettings(before, layout);
}

TEST(GPSLayout, NumberZPVSectionsCountsOnlyActiveSections) {
    GPSLayout layout;
    const bool active[] = {true, false, true, true, false};
    for (bool a : active)
        layout.TriggerSettings.ZPV.AddNew().Active = a;
    layout.NumberZPVSections();
    // Numbers run over the active sections from 0, and an inactive one gets -1 without using up a
    // number.
    const int32_t expected[] = {0, -1, 1, 2, -1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(layout.TriggerSettings.ZPV.Get(i).plotNo, expected[i]) << i;
}

// ---- Copying ----

TEST(GPSLayout, AssignmentKeepsTheTargetsSectionsAndSelectionWhileCopyTakesAll) {
    // Assignment leaves the target its own parent, sections, AdaptiveFlag and both runline
    // numbers, and takes over the name, the other settings, Spare, the runlines and the
    // boundaries. The copy constructor takes the parent, sections and runline choice as well.
    GPSTreeType parent;
    GPSLayout source;
    source.SetParent(&parent);
    Furnish(source);
    source.SetName("South");
    source.Spare = 3.0;
    // Furnish leaves 0 here, the same as in a new layout; 3 makes it visible whether assignment
    // carried the number over.
    source.ParallelNo = 3;
    ASSERT_EQ(source.TriggerSettings.ZPV.Count(), 3u);

    GPSLayout assigned;
    assigned = source;
    EXPECT_EQ(assigned.Name(), UString("South"));
    EXPECT_EQ(assigned.Parent(), nullptr);
    EXPECT_EQ(assigned.Width, source.Width);
    EXPECT_EQ(assigned.TriggerSettings.Dist, source.TriggerSettings.Dist);
    EXPECT_EQ(assigned.TriggerSettings.Alert.Time, source.TriggerSettings.Alert.Time);
    EXPECT_EQ(assigned.Spare, 3.0);
    EXPECT_EQ(assigned.Runlines.Count(), 2u);
    EXPECT_EQ(assigned.Perimeters.Count(), 1u);
    EXPECT_EQ(assigned.Perimeters.Get(0).Holes.Count(), 1u);
    EXPECT_EQ(assigned.TriggerSettings.ZPV.Count(), 0u);
    EXPECT_FALSE(assigned.AdaptiveFlag);
    EXPECT_EQ(assigned.ParallelNo, 0u);
    EXPECT_EQ(assigned.AdaptiveNo, 0u);

    GPSLayout copied(source);
    EXPECT_EQ(copied.Parent(), &parent);
    ExpectSameSettings(source, copied);
    EXPECT_EQ(copied.Spare, 3.0);
    EXPECT_EQ(copied.Runlines.Count(), 2u);
    EXPECT_EQ(PointsOf(copied.Perimeters.Get(0).Holes.Get(0)),
              PointsOf(source.Perimeters.Get(0).Holes.Get(0)));
    // Deep: the copy's sections are its own.
    copied.TriggerSettings.ZPV.At(0).Distance = 99.0;
    EXPECT_EQ(source.TriggerSettings.ZPV.Get(0).Distance, 10.0);
}

// ---- Runline selection ----

TEST(GPSLayout, SelectAdaptiveQueriesWithoutCommitAndSwitchesWithIt) {
    GPSLayout layout;
    AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    AddRunline(layout, GPSRunline::kRacetrack, {{0, 0}, {10, 0}});
    AddRunline(layout, GPSRunline::kRacetrack, {{0, 0}, {20, 0}});
    layout.AdaptiveNo = 2;

    // With false as the second argument the call only answers which runline would be chosen: 2
    // comes back while the flag and the current runline stay as they were.
    EXPECT_EQ(layout.SelectAdaptive(true, false), 2);
    EXPECT_FALSE(layout.AdaptiveFlag);
    EXPECT_EQ(layout.CurrentRunlineNo(), 0);

    // The same request with commit makes runline 2 current, taking AdaptiveNo as an index into the
    // whole list.
    EXPECT_EQ(layout.SelectAdaptive(true, true), 2);
    EXPECT_TRUE(layout.AdaptiveFlag);
    EXPECT_EQ(&layout.CurrentRunline(), &layout.Runlines.Get(2));

    layout.Runlines.Clear();
    // Asked before CurrentRunline, which adds a runline to an empty list; after that call the list
    // would no longer be empty.
    EXPECT_FALSE(layout.HasCurrentRunline());
    EXPECT_EQ(layout.SelectAdaptive(false, true), -1);
    // With no runline at all the creating access gives a default one.
    EXPECT_EQ(layout.CurrentRunline().Type, GPSRunline::kStraightAB);
    EXPECT_EQ(layout.Runlines.Count(), 1u);
}

// ---- The whole folder ----

TEST_F(LayoutFolder, SaveAndLoadRoundTrip) {
    GPSLayout layout;
    Furnish(layout);
    const fs::path folder = Place(layout);
    ASSERT_TRUE(layout.Save());
    // The index file is checked too, since Load uses the shapefile only when both halves are
    // present.
    for (const char* name : {"Region.ini", "Runline.path", "Perimeter.shp", "Perimeter.shx"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;

    GPSLayout loaded;
    Place(loaded);
    ASSERT_TRUE(loaded.Load());
    ExpectSameSettings(layout, loaded);
    ASSERT_EQ(loaded.Runlines.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.Runlines.Get(i).Type, layout.Runlines.Get(i).Type);
        EXPECT_EQ(PointsOf(loaded.Runlines.Get(i)), PointsOf(layout.Runlines.Get(i)));
    }
    ASSERT_EQ(loaded.Perimeters.Count(), 1u);
    EXPECT_EQ(PointsOf(loaded.Perimeters.Get(0)), PointsOf(layout.Perimeters.Get(0)));
    ASSERT_EQ(loaded.Perimeters.Get(0).Holes.Count(), 1u);
    EXPECT_EQ(PointsOf(loaded.Perimeters.Get(0).Holes.Get(0)),
              PointsOf(layout.Perimeters.Get(0).Holes.Get(0)));

    // A layout without runlines or boundaries comes back as it went.
    GPSLayout empty;
    Place(empty, "Empty");
    ASSERT_TRUE(empty.Save());
    GPSLayout emptyLoaded;
    Place(emptyLoaded, "Empty");
    EXPECT_TRUE(emptyLoaded.Load());
    EXPECT_EQ(emptyLoaded.Runlines.Count(), 0u);
    EXPECT_EQ(emptyLoaded.Perimeters.Count(), 0u);
}

TEST_F(LayoutFolder, LoadTakesTheShapefilePairOverThePointFileOnlyWhenBothFilesExist) {
    struct Case {
        const char* what;
        bool withShx;
        // Tells which source was read: 300 is the side of the square in the shapefile, 50 that of
        // the one in Perimeter.path.
        double expectedSide;
    };
    const Case cases[] = {{"pair and point file", true, 300.0}, {"shp alone and point file", false, 50.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GPSLayout layout;
        const fs::path folder = Place(layout, c.withShx ? "Pair" : "Single");
        AddSquare(layout, 500000, 6000000, 300);
        ASSERT_TRUE(layout.Save());
        if (!c.withShx) fs::remove(folder / "Perimeter.shx");

        ULocus_TraversePoint ring;
        FillRing(ring, 500000, 6000000, 50);
        UFile file;
        ASSERT_TRUE(file.Open(Text(folder / "Perimeter.path"), UFile::ModeWrite | UFile::ModeText));
        ASSERT_TRUE(WritePointFile(ring, file));
        // The UFile is still in scope while the layout loads, so the write has to be committed
        // first.
        ASSERT_TRUE(file.Commit());

        GPSLayout loaded;
        Place(loaded, c.withShx ? "Pair" : "Single");
        EXPECT_TRUE(loaded.Load());
        ASSERT_EQ(loaded.Perimeters.Count(), 1u);
        const GPSPerimeter& perimeter = loaded.Perimeters.Get(0);
        EXPECT_TRUE(perimeter.IsClosed());
        ASSERT_EQ(perimeter.Count(), 4u);
        // Points 0 and 2 are opposite corners, so their difference in x is the side in either
        // direction round the ring.
        EXPECT_EQ(perimeter.PointAt(2).x - perimeter.PointAt(0).x, c.expectedSide);
    }
}

TEST_F(LayoutFolder, LoadReportsEveryMissingOrUnreadablePartAndReadsTheRest) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        bool loads;
        bool settingsRead;
        uint32_t runlines;
        uint32_t perimeters;
    };
    // In each row the counts show what is still read beside the damaged part. An unreadable pair
    // gives the same result as a missing one: false, and no boundaries.
    const Case cases[] = {
        {"nothing missing", [](const fs::path&) {}, true, true, 2, 1},
        {"no Region.ini", [](const fs::path& f) { fs::remove(f / "Region.ini"); }, false, false, 2, 1},
        {"no Runline.path", [](const fs::path& f) { fs::remove(f / "Runline.path"); }, false, true, 0, 1},
        {"no boundary file",
         [](const fs::path& f) {
             fs::remove(f / "Perimeter.shp");
             fs::remove(f / "Perimeter.shx");
         },
         false, true, 2, 0},
        {"unreadable shapefile pair",
         [](const fs::path& f) {
             WriteBytes(f / "Perimeter.shp", "not a shapefile");
             WriteBytes(f / "Perimeter.shx", "not an index");
         },
         false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GPSLayout layout;
        Furnish(layout);
        const fs::path folder = Place(layout, "L");
        // All cases share the folder L, so files left by the previous one are cleared first.
        fs::remove_all(folder);
        ASSERT_TRUE(layout.Save());
        c.damage(folder);

        GPSLayout loaded;
        Place(loaded, "L");
        EXPECT_EQ(loaded.Load(), c.loads);
        // 12.5 comes from the file; 8.0 is the width of a new layout, left alone when there were
        // no settings to read.
        EXPECT_EQ(loaded.Width, c.settingsRead ? 12.5 : 8.0);
        EXPECT_EQ(loaded.Runlines.Count(), c.runlines);
        EXPECT_EQ(loaded.Perimeters.Count(), c.perimeters);
    }
}

// A boundary pair that could not be read must still be there after the layout is saved again (for a
// runline change, say), until the operator gives the field boundaries of its own.
TEST_F(LayoutFolder, SavingKeepsABoundaryPairThatCouldNotBeRead) {
    GPSLayout layout;
    Furnish(layout);
    const fs::path folder = Place(layout, "Kept");
    ASSERT_TRUE(layout.Save());
    WriteBytes(folder / "Perimeter.shp", "damaged boundary");
    WriteBytes(folder / "Perimeter.shx", "damaged index");

    GPSLayout loaded;
    Place(loaded, "Kept");
    EXPECT_FALSE(loaded.Load());
    // The loaded layout has no boundaries because the read failed, not because the field has none.
    // Save must leave the damaged files in place and still return true.
    EXPECT_TRUE(loaded.Save());
    EXPECT_EQ(ReadBytes(folder / "Perimeter.shp"), "damaged boundary");
    EXPECT_EQ(ReadBytes(folder / "Perimeter.shx"), "damaged index");

    // Now the layout has a boundary of its own, so Save replaces the damaged pair and the next
    // Load succeeds.
    AddSquare(loaded, 500000, 6000000, 100);
    EXPECT_TRUE(loaded.Save());
    GPSLayout reloaded;
    Place(reloaded, "Kept");
    EXPECT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.Perimeters.Count(), 1u);
}

TEST_F(LayoutFolder, LoadWithoutRunlineOfTheActiveSetClearsBothNumbers) {
    GPSLayout layout;
    AddRunline(layout, GPSRunline::kRacetrack, {{500000, 6000000}, {500100, 6000000}});
    // The only runline is a racetrack, while the flag selects the parallel set, which is therefore
    // empty. Load still returns true, but the stored 3 and 4 both become 0.
    layout.AdaptiveFlag = false;
    layout.ParallelNo = 3;
    layout.AdaptiveNo = 4;
    Place(layout);
    ASSERT_TRUE(layout.Save());

    GPSLayout loaded;
    Place(loaded);
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.Runlines.Count(), 1u);
    EXPECT_EQ(loaded.ParallelNo, 0u);
    EXPECT_EQ(loaded.AdaptiveNo, 0u);
}

TEST_F(LayoutFolder, SaveReportsEachPartThatFailed) {
    // Permissions do not stop root, so each part is blocked by a folder standing where its file goes.
    struct Case {
        const char* what;
        const char* blocked;
        // Files that must still be saved although one part is blocked. For the blocked .shp the
        // .shx is not listed, so the test makes no demand on half a pair.
        std::vector<const char*> written;
    };
    const Case cases[] = {
        {"settings", "Region.ini", {"Runline.path", "Perimeter.shp", "Perimeter.shx"}},
        {"runlines", "Runline.path", {"Region.ini", "Perimeter.shp", "Perimeter.shx"}},
        {"boundaries", "Perimeter.shp", {"Region.ini", "Runline.path"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GPSLayout layout;
        Furnish(layout);
        const fs::path folder = Place(layout, c.what);
        fs::create_directories(folder / c.blocked);
        // A file inside keeps the folder from being removed as an empty one.
        WriteBytes(folder / c.blocked / "keep", "x");
        EXPECT_FALSE(layout.Save());
        for (const char* name : c.written)
            EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    }

    // A folder that cannot be made at all: its parent is a file.
    WriteBytes(root_ / "file", "x");
    GPSLayout layout;
    Furnish(layout);
    const fs::path folder = Place(layout, "file/L");
    EXPECT_FALSE(layout.SaveSettings());
    EXPECT_FALSE(layout.Save());
    // ApplyOffset saves as part of its work, so it reports the same failure.
    EXPECT_FALSE(layout.ApplyOffset(GPSPoint()));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LayoutFolder, ApplyOffsetMovesEveryPointAndSaves) {
    GPSLayout layout;
    Furnish(layout);
    // This point gets a label and a Second value so that the test can see ApplyOffset leave them
    // alone.
    GPSPoint& first = layout.Runlines.At(0).PointAt(0);
    first.SetLabel("A");
    first.Second.x = 6.0;
    const uint8_t flags = first.Flags;
    const std::vector<XY> runline = PointsOf(layout.Runlines.Get(1));
    const std::vector<XY> hole = PointsOf(layout.Perimeters.Get(0).Holes.Get(0));
    Place(layout);

    GPSPoint offset;
    offset.x = 1.5;
    offset.y = -2.0;
    offset.Second.x = 100.0; // not applied
    ASSERT_TRUE(layout.ApplyOffset(offset));

    EXPECT_EQ(first.Label(), std::string("A"));
    EXPECT_EQ(first.Second.x, 6.0);
    EXPECT_EQ(first.Flags, flags);
    // Save is not called in this test, so reading a fresh layout shows that ApplyOffset itself
    // wrote the moved points.
    GPSLayout loaded;
    Place(loaded);
    ASSERT_TRUE(loaded.Load());
    // Adds the same offset to the points remembered from before the move. 1.5 and 2.0 are exact in
    // binary, so the results can be compared for equality: (500010, 6000010) becomes (500011.5,
    // 6000008).
    const auto moved = [](std::vector<XY> points) {
        for (XY& p : points) {
            p.first += 1.5;
            p.second -= 2.0;
        }
        return points;
    };
    EXPECT_EQ(PointsOf(loaded.Runlines.Get(1)), moved(runline));
    EXPECT_EQ(PointsOf(loaded.Perimeters.Get(0).Holes.Get(0)), moved(hole));
}

// ---- Migration and the list ----

TEST_F(LayoutFolder, LegacyFieldIsMigratedWhenItsLayoutsAreLoaded) {
    // Works on a copy, since loading the list renames folders and files and would change the
    // fixture.
    fs::copy(kFixtures / "legacy_field", root_ / "Field", fs::copy_options::recursive);
    GPSTreeType field;
    field.SetName(Text(root_ / "Field"));
    GPSLayoutList list(&field);
    ASSERT_TRUE(list.Load());

    // Loading moved Field/Layout to Field/Region and, inside North, Layout.ini to Region.ini.
    EXPECT_FALSE(fs::exists(root_ / "Field" / "Layout"));
    const fs::path north = root_ / "Field" / "Region" / "North";
    EXPECT_TRUE(fs::exists(north / "Region.ini"));
    EXPECT_FALSE(fs::exists(north / "Layout.ini"));

    ASSERT_EQ(list.Count(), 1u);
    GPSLayout& layout = list.Item(0);
    EXPECT_EQ(layout.Name(), UString("North"));
    EXPECT_EQ(layout.Parent(), static_cast<GPSTreeType*>(&list));
    EXPECT_EQ(layout.Width, 6.5);
    EXPECT_EQ(layout.Offset, 0.25);
    EXPECT_EQ(layout.TriggerSettings.Mode, 1);
    EXPECT_EQ(layout.TriggerSettings.Dist, 25.0);
    // A missing key would read as true, so this false was taken from the old file.
    EXPECT_FALSE(layout.TriggerSettings.Alert.Enable);
    EXPECT_EQ(layout.TriggerSettings.Alert.Dist, 10.0);
    EXPECT_EQ(layout.TriggerSettings.Swath_Count, 50);
    ASSERT_EQ(layout.Runlines.Count(), 2u);
    EXPECT_EQ(layout.CurrentRunline().Name(), UString("East edge"));
    ASSERT_EQ(layout.Perimeters.Count(), 1u);
    EXPECT_EQ(layout.Perimeters.Get(0).Count(), 4u);
    EXPECT_TRUE(layout.Perimeters.Get(0).IsClosed());
    EXPECT_DOUBLE_EQ(layout.Perimeters.Area(), 300.0 * 400.0);

    // Saved again, the layout lands in the new folder and the boundary in the shapefile pair.
    ASSERT_TRUE(layout.Save());
    EXPECT_TRUE(fs::exists(north / "Perimeter.shp"));
}

TEST_F(LayoutFolder, NewNamesWinOverLegacyOnes) {
    const fs::path field = root_ / "Field";
    // Old and new names stand side by side here. An existing Region folder keeps Layout from being
    // moved, and an existing Region.ini keeps Layout.ini from being renamed over it. The old
    // entries stay on disk but are not read, so the width is 4 and not 3.
    fs::create_directories(field / "Layout" / "Old");
    fs::create_directories(field / "Region" / "New");
    WriteBytes(field / "Region" / "New" / "Layout.ini", "\"Swath\" {\n\"Width\" = 3\n}\n");
    WriteBytes(field / "Region" / "New" / "Region.ini", "\"Swath\" {\n\"Width\" = 4\n}\n");

    GPSTreeType node;
    node.SetName(Text(field));
    GPSLayoutList list(&node);
    ASSERT_TRUE(list.Load());
    EXPECT_TRUE(fs::exists(field / "Layout" / "Old"));
    EXPECT_TRUE(fs::exists(field / "Region" / "New" / "Layout.ini"));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Item(0).Name(), UString("New"));
    EXPECT_EQ(list.Item(0).Width, 4.0);
}

TEST(GPSLayoutList, PathFollowsParentAndName) {
    GPSTreeType field;
    field.SetName("D:\\Farm\\Home\\Big");
    struct Case {
        GPSTreeType* parent;
        const char* name;
        const char* path;
    };
    // With a parent, the path is the parent's plus Region and then the list's name if it has one.
    // Without a parent the name is the whole path.
    const Case cases[] = {
        {&field, "", "D:\\Farm\\Home\\Big\\Region"},
        {&field, "Plots", "D:\\Farm\\Home\\Big\\Region\\Plots"},
        {nullptr, "C:\\Layouts", "C:\\Layouts"},
    };
    for (const Case& c : cases) {
        GPSLayoutList list(c.parent);
        list.SetName(c.name);
        EXPECT_EQ(list.Path(), UString(c.path)) << c.name;
        // A new layout is named Region by default, which gives the last step of its path.
        EXPECT_EQ(list.AddNew().Path(), UString(c.path).ConcatChars("\\Region")) << c.name;
    }
}

} // namespace

namespace {

// Farm source that has neither a farm nor a field and answers only the question about the point
// scale factor.
struct NoPsfSource : GuideFarmSource {
    bool noPsf = false;
    GPSFarm* CurrentFarm() override { return nullptr; }
    GPSField* CurrentField() override { return nullptr; }
    bool CurrentFieldNoPSF() override { return noPsf; }
};

} // namespace

TEST(GPSLayoutGrid, ScaleFactorAtTheCurrentRunlineUnlessTheFieldSaysNo) {
    GuideModel guide;
    NoPsfSource source;
    guide.SetFarmSource(&source);
    // Keeps the earlier instance: guide is local, so the global has to be put back before the test
    // returns.
    GuideModel* previous = GuideModel::SetInstance(&guide);
    struct Case {
        const char* what;
        bool noPsf;
        std::vector<UVector::Coord2> points; // empty: no runline at all
        // The factor is 0.9996 at easting 500000. At 400000 it grows by 1.23 * 0.01 * 0.01 =
        // 0.000123 to 0.999723. A field without point scale factor, or a layout without a runline,
        // gives 1.
        double factor;
    } cases[] = {
        {"central meridian", false, {{500000, 6000000}, {500100, 6000000}}, 0.9996},
        {"100 km west", false, {{400000, 6000000}, {400100, 6000000}}, 0.9996 + 1.23 * 0.01 * 0.01},
        {"field without point scale factor", true, {{400000, 6000000}, {400100, 6000000}}, 1.0},
        {"no runline", false, {}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.noPsf = c.noPsf;
        GPSLayout layout;
        layout.Width = 12;
        if (!c.points.empty()) AddRunline(layout, GPSRunline::kStraightAB, c.points);
        // By the same rule the runline's other end, 100 further east, would differ by more than
        // 1e-10, so this tolerance also fixes which end is used.
        EXPECT_NEAR(layout.GridScaleFactor(), c.factor, 1e-12);
        // Three swaths of 12 at 0.9996 make 35.9856; with a factor of 1 they make 36.
        EXPECT_NEAR(layout.ParallelDistance(3), c.factor * 3 * 12, 1e-9);
    }
    GuideModel::SetInstance(previous);
}
