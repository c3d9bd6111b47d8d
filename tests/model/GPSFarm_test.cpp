/*
 * Exercises the tree of farms, fields and jobs, both in memory and as folders on disk. The disk
 * tests share a fixture that gives each test its own temporary folder, and several start from a
 * small two-farm tree that is built, saved and then loaded into a fresh list. Loading the list
 * brings in farms, fields and their settings, while boundaries and jobs arrive later through
 * LoadAll or the background preload. The remaining tests build objects directly and cover copying,
 * bounds, stored areas, offsets and the adapter that hands the current farm and field to the
 * guidance model.
 */
#include "GPSFarm.h"

#include "UShellServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

UString U(const fs::path& path) {
    return UString(path.string().c_str());
}

std::string Text(const UString& s) {
    return s.NarrowText();
}

// Binary mode keeps the \r\n line ends that the expected texts spell out. A missing file reads as
// an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders as needed and replaces a file that already exists.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Every settings file ends with these.
const std::string kFileTail = "\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n";

// Adds four corners anticlockwise from the lower left and marks the ring closed instead of
// repeating the first point. Fields are passed here too, as a field is itself a layout.
void AddSquare(GPSLayout& layout, double x0, double y0, double side) {
    GPSPerimeter& ring = layout.Perimeters.AddNew();
    const double xs[] = {x0, x0 + side, x0 + side, x0};
    const double ys[] = {y0, y0, y0 + side, y0 + side};
    for (int i = 0; i < 4; ++i) {
        GPSPoint& p = ring.AddPoint();
        p.x = xs[i];
        p.y = ys[i];
    }
    ring.SetClosed(true);
}

class FarmTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "farm-XXXXXX").string();
        // mkdtemp fills in the pattern in place, so the real folder name is read from it
        // afterwards. A fatal failure in SetUp keeps the test body from running in a folder that
        // was never made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data_ = pattern;
        root_ = data_ / "Farm";
        // ProfileSuffix lives outside the fixture, so it is cleared to keep a value set by one
        // test from reaching the next.
        ProfileSuffix = UString();
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form does not throw, so a failed cleanup cannot fail the test.
        fs::remove_all(data_, ignored);
    }

    // The list's name is its folder path, written with a backslash. The files still turn up under
    // root_, which is the same folder in the host's notation.
    void Place(GPSFarmList& farms) { farms.SetName(U(data_).ConcatChars("\\Farm")); }

    // Two farms, North (Zone 55, fields Hill and Creek) and South (Zone 56, field Flat), South current
    // with Flat current; Creek has a 100 m square boundary and one job.
    void BuildAndSave() {
        GPSFarmList farms;
        Place(farms);
        GPSFarm& north = farms.AddNew();
        north.SetName("North");
        north.Zone = 55;
        north.Fields.AddNew().SetName("Hill");
        GPSField& creek = north.Fields.AddNew();
        creek.SetName("Creek");
        creek.NoPSF = true;
        AddSquare(creek, 1000.0, 2000.0, 100.0);
        // Creek is not the first field, so a load that merely fell back to index 0 would be
        // noticed.
        north.Fields.SetCurrentIndex(1);
        GPSFarm& south = farms.AddNew();
        south.SetName("South");
        south.Zone = 56;
        south.Fields.AddNew().SetName("Flat");
        farms.SetCurrentIndex(1);

        // Folders are made first, then each farm and its fields are written, and the list's own
        // file comes last. An ASSERT failure in this helper leaves only the helper; the calling
        // test carries on.
        for (uint32_t f = 0; f < farms.Count(); ++f) {
            GPSFarm& farm = farms.Item(f);
            ASSERT_TRUE(farm.CreateDirectory());
            ASSERT_TRUE(farm.Save());
            for (uint32_t i = 0; i < farm.Fields.Count(); ++i) {
                GPSField& field = farm.Fields.Item(i);
                // Compares addresses, so creek must stay where it was after South was added to the
                // list.
                if (&field == &creek) {
                    ASSERT_NE(field.Jobs.CreateJob(), nullptr);
                }
                ASSERT_TRUE(field.Save());
                ASSERT_TRUE(field.Marks.Save());
            }
        }
        ASSERT_TRUE(farms.Save());
    }

    fs::path data_;
    fs::path root_;
};

// ---- Loading and saving the tree ----

TEST_F(FarmTree, EmptyDataFolderLoadsNoFarmsAndSavesADefaultFarm) {
    fs::create_directories(root_);
    GPSFarmList farms;
    Place(farms);
    // False here means that nothing was found. The list stays empty, and it is Save that adds the
    // default farm.
    EXPECT_FALSE(farms.Load());
    EXPECT_EQ(farms.Count(), 0u);

    ASSERT_TRUE(farms.Save());
    EXPECT_EQ(farms.Count(), 1u);
    EXPECT_EQ(Text(farms.Item(0).Name()), "Farm");
    EXPECT_EQ(ReadBytes(root_ / "Farm.ini"), "\"Farm\" = \"Farm\"\r\n" + kFileTail);
}

TEST_F(FarmTree, SavedTreeWritesItsDescriptionFilesAndLoadsBack) {
    BuildAndSave();
    EXPECT_EQ(ReadBytes(root_ / "Farm.ini"), "\"Farm\" = \"South\"\r\n" + kFileTail);
    EXPECT_EQ(ReadBytes(root_ / "North" / "Farm.ini"),
              "\"Field\" = \"Creek\"\r\n\"Zone\" = 55\r\n" + kFileTail);
    EXPECT_EQ(ReadBytes(root_ / "North" / "Creek" / "Field.ini"), "\"NoPSF\" = 1\r\n" + kFileTail);
    EXPECT_TRUE(fs::exists(root_ / "North" / "Creek" / "Region.ini"));
    EXPECT_TRUE(fs::exists(root_ / "North" / "Creek" / "Perimeter.shp"));
    EXPECT_TRUE(fs::is_directory(root_ / "North" / "Creek" / "Job" / "Job01"));

    GPSFarmList farms;
    Place(farms);
    ASSERT_TRUE(farms.Load());
    ASSERT_EQ(farms.Count(), 2u);
    // Folder order is not fixed, so North is looked up by name. The current farm is checked by
    // name for the same reason.
    GPSFarm& north = farms.Item(Text(farms.Item(0).Name()) == "North" ? 0 : 1);
    EXPECT_EQ(Text(farms.Current().Name()), "South");
    EXPECT_EQ(north.Zone, 55);
    ASSERT_EQ(north.Fields.Count(), 2u);
    GPSField& creek = north.Fields.Current();
    EXPECT_EQ(Text(creek.Name()), "Creek");
    EXPECT_TRUE(creek.NoPSF);
    // Path is made from the names of the list, the farm and the field, joined with backslashes.
    EXPECT_EQ(Text(creek.Path()), Text(farms.Name().ConcatChars("\\North\\Creek")));

    // The farm list reads only the fields' own files; the rest comes with LoadAll.
    EXPECT_FALSE(creek.IsLoaded());
    EXPECT_EQ(creek.Perimeters.Count(), 0u);
    EXPECT_EQ(creek.GetArea(), 0.0);
    EXPECT_TRUE(creek.LoadAll());
    EXPECT_TRUE(creek.IsLoaded());
    EXPECT_EQ(creek.Perimeters.Count(), 1u);
    // The 100 m square gives 100 * 100 = 10000, and LoadAll fills this in without a separate
    // UpdateArea call.
    EXPECT_DOUBLE_EQ(creek.GetArea(), 10000.0);
    ASSERT_EQ(creek.Jobs.Count(), 1u);
    EXPECT_EQ(Text(creek.Jobs.Current().Name()), "Job01");
    EXPECT_EQ(creek.JobList, &creek.Jobs);
}

TEST_F(FarmTree, CurrentFarmAndFieldAreFoundByNameWithoutRegardToCase) {
    BuildAndSave();
    // A plain file beside the farm folders, to show that it is not taken for a farm.
    WriteBytes(root_ / "Notes.txt", "not a farm");
    struct Case {
        const char* rootFile;
        const char* farmFile;
        const char* farm;
        const char* field;
    };
    // The first row differs from the folder names only in case and must still match. The second
    // names entries that do not exist; its null pointers select the check that everything falls
    // back to index 0.
    const Case cases[] = {
        {"\"Farm\" = \"NORTH\"\r\n", "\"Field\" = \"hill\"\r\n", "North", "Hill"},
        {"\"Farm\" = \"Gone\"\r\n", "\"Field\" = \"Gone\"\r\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootFile);
        // These files lack the usual closing lines, and the load is still expected to succeed.
        WriteBytes(root_ / "Farm.ini", c.rootFile);
        WriteBytes(root_ / "North" / "Farm.ini", c.farmFile);
        GPSFarmList farms;
        Place(farms);
        EXPECT_TRUE(farms.Load());
        // Only sub-folders become farms.
        ASSERT_EQ(farms.Count(), 2u);
        if (c.farm != nullptr) {
            EXPECT_EQ(Text(farms.Current().Name()), c.farm);
            EXPECT_EQ(Text(farms.Current().Fields.Current().Name()), c.field);
        } else {
            EXPECT_EQ(farms.CurrentIndex(), 0u);
            for (uint32_t f = 0; f < farms.Count(); ++f)
                EXPECT_EQ(farms.Item(f).Fields.CurrentIndex(), 0u);
        }
    }
}

TEST_F(FarmTree, MissingDescriptionFilesGiveDefaultsButKeepTheNodes) {
    fs::create_directories(root_ / "Lone" / "Paddock");
    WriteBytes(root_ / "Lone" / "Paddock" / "Field.ini", "\"NoPSF\" = 1\r\n");
    fs::create_directories(root_ / "Lone" / "Bare");
    GPSFarmList farms;
    Place(farms);
    // The root folder and Lone have no Farm.ini, so the result is false, yet the nodes found from
    // the folders remain in the list.
    EXPECT_FALSE(farms.Load());
    ASSERT_EQ(farms.Count(), 1u);
    GPSFarm& lone = farms.Item(0);
    EXPECT_EQ(lone.Zone, 0);
    ASSERT_EQ(lone.Fields.Count(), 2u);
    EXPECT_FALSE(lone.Load());
    // Loading the farm a second time must not add its two fields again.
    EXPECT_EQ(lone.Fields.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        GPSField& field = lone.Fields.Item(i);
        // Load reports whether the field's own file was there: Paddock has one and Bare does not.
        // Names are compared because the order of the two folders is not fixed.
        EXPECT_EQ(field.Load(), Text(field.Name()) == "Paddock");
        EXPECT_EQ(field.NoPSF, Text(field.Name()) == "Paddock");
    }
}

TEST_F(FarmTree, CreateDirectoryFailsWhenAFolderCannotBeMade) {
    GPSFarmList farms;
    Place(farms);
    GPSFarm& farm = farms.AddNew();
    farm.SetName("North");
    farm.Fields.AddNew().SetName("Hill");
    farm.Fields.AddNew().SetName("Blocked");
    // This also creates the North folder. A regular file with the field's name then keeps a folder
    // of that name from being made.
    WriteBytes(root_ / "North" / "Blocked", "a file in the way");
    EXPECT_FALSE(farm.CreateDirectory());
    // Folders made before the failure stay; nothing is rolled back.
    EXPECT_TRUE(fs::is_directory(root_ / "North" / "Hill"));
}

// ---- Copies ----

TEST(GPSFieldCopy, CopiesBelongToTheirOwnField) {
    GPSFarm farm;
    GPSField& field = farm.Fields.AddNew();
    field.SetName("Hill");
    field.NoPSF = true;
    field.CentralMeridian = 147;
    field.Area = 12.5;
    field.Jobs.AddNew().SetName("Job07");
    field.Layouts.AddNew().SetName("Spray");

    // Both ways of copying are tested, since the construction and the assignment treat the parent
    // differently.
    const GPSField copy(field);
    GPSField assigned;
    assigned = field;
    // The cast gives both pointers the same type, which the braced list needs.
    for (const GPSField* f : {&copy, static_cast<const GPSField*>(&assigned)}) {
        EXPECT_EQ(Text(f->Name()), "Hill");
        EXPECT_TRUE(f->NoPSF);
        EXPECT_EQ(f->CentralMeridian, 147);
        EXPECT_EQ(f->GetArea(), 12.5);
        // A plain member-by-member copy would leave this pointer, and the parents below, aimed at
        // the source field. They would dangle once the source was destroyed.
        EXPECT_EQ(f->JobList, &f->Jobs);
        EXPECT_EQ(f->Jobs.Parent(), f);
        EXPECT_EQ(f->Marks.Parent(), f);
        EXPECT_EQ(f->Layouts.Parent(), f);
        ASSERT_EQ(f->Jobs.Count(), 1u);
        ASSERT_EQ(f->Layouts.Count(), 1u);
    }
    // A constructed copy takes over the source's parent, while an assigned field keeps its own,
    // here none.
    EXPECT_EQ(copy.Parent(), field.Parent());
    EXPECT_EQ(assigned.Parent(), nullptr);

    GPSFarm farmCopy(farm);
    EXPECT_EQ(farmCopy.Fields.Parent(), &farmCopy);
    // Copying a farm also re-attaches its fields, so the copy is a complete tree of its own.
    EXPECT_EQ(farmCopy.Fields.Item(0).Parent(), &farmCopy.Fields);
}

// ---- Bounds, areas and offsets ----

TEST(GPSFieldBounds, TrailUntilAValidBoundaryExists) {
    GPSField field;
    UVector::Coord2 min(-1, -1);
    UVector::Coord2 max(-1, -1);
    // With neither a boundary nor a trail the call returns false and leaves the caller's box as it
    // was.
    EXPECT_FALSE(field.GetBounds(min, max, false));
    EXPECT_EQ(min.x, -1.0);

    GPSJob& job = field.Jobs.AddNew();
    const double trail[][2] = {{10, 20}, {30, 5}, {15, 40}};
    for (const auto& xy : trail) {
        GPSPoint& p = job.AddPoint();
        p.x = xy[0];
        p.y = xy[1];
    }
    // The box comes from the smallest and largest value on each axis, so its corners need not be
    // trail points: (10, 5) and (30, 40) here. With the last argument false, the -1 values passed
    // in are discarded.
    ASSERT_TRUE(field.GetBounds(min, max, false));
    EXPECT_EQ(min.x, 10.0);
    EXPECT_EQ(min.y, 5.0);
    EXPECT_EQ(max.x, 30.0);
    EXPECT_EQ(max.y, 40.0);

    // Two points are no valid boundary: the trail still rules.
    GPSPerimeter& line = field.Perimeters.AddNew();
    line.AddPoint().x = 500;
    line.AddPoint().x = 600;
    ASSERT_TRUE(field.GetBounds(min, max, false));
    EXPECT_EQ(max.x, 30.0);

    field.Perimeters.Clear();
    AddSquare(field, 100, 200, 10);
    ASSERT_TRUE(field.GetBounds(min, max, false));
    EXPECT_EQ(min.x, 100.0);
    EXPECT_EQ(max.y, 210.0);
    // Extending widens the box it is given.
    min = UVector::Coord2(0, 0);
    ASSERT_TRUE(field.GetBounds(min, max, true));
    // The box passed in reaches down to 0 and the square up to 110, so the result spans both.
    EXPECT_EQ(min.x, 0.0);
    EXPECT_EQ(max.x, 110.0);
}

TEST(GPSFarmBounds, UnionOfFieldsAndStoredAreas) {
    GPSFarm farm;
    UVector::Coord2 min(7, 7);
    UVector::Coord2 max(8, 8);
    farm.Fields.AddNew();
    // A farm whose only field is empty has no bounds, and the values passed in are kept.
    EXPECT_FALSE(farm.GetBounds(min, max));
    EXPECT_EQ(min.x, 7.0);
    EXPECT_EQ(max.y, 8.0);
    EXPECT_EQ(farm.TotalArea(), 0.0);

    AddSquare(farm.Fields.AddNew(), 100, 100, 10);
    AddSquare(farm.Fields.AddNew(), 50, 130, 20);
    ASSERT_TRUE(farm.GetBounds(min, max));
    // The squares span 100 to 110 and 50 to 70 in x, and 100 to 110 and 130 to 150 in y. The old
    // minimum of 7 is gone, so the union starts afresh, and the empty first field adds nothing.
    EXPECT_EQ(min.x, 50.0);
    EXPECT_EQ(min.y, 100.0);
    EXPECT_EQ(max.x, 110.0);
    EXPECT_EQ(max.y, 150.0);

    // Areas count as last updated.
    EXPECT_EQ(farm.TotalArea(), 0.0);
    EXPECT_DOUBLE_EQ(farm.Fields.Item(1).UpdateArea(), 100.0);
    EXPECT_DOUBLE_EQ(farm.Fields.Item(2).UpdateArea(), 400.0);
    AddSquare(farm.Fields.Item(2), 0, 0, 1000);
    // The new 1000 m square is not counted because UpdateArea was not called after it was added;
    // the sum is still 100 + 400.
    EXPECT_DOUBLE_EQ(farm.TotalArea(), 500.0);
}

TEST_F(FarmTree, FarmOffsetShiftsEveryLayoutAndSaves) {
    GPSFarmList farms;
    Place(farms);
    GPSFarm& farm = farms.AddNew();
    farm.SetName("North");
    GPSField& field = farm.Fields.AddNew();
    field.SetName("Hill");
    AddSquare(field, 100, 100, 10);
    GPSLayout& extra = field.Layouts.AddNew();
    extra.SetName("Spray");
    AddSquare(extra, 0, 0, 5);

    GPSPoint offset;
    offset.x = 3;
    offset.y = -2;
    // One call moves the field's own boundary and its extra layouts, then writes the files.
    // Nothing was saved beforehand, so the folders checked below come from this call as well.
    ASSERT_TRUE(farm.ApplyOffset(offset));
    EXPECT_EQ(field.Perimeters.Get(0).Get(0).x, 103.0);
    EXPECT_EQ(field.Perimeters.Get(0).Get(0).y, 98.0);
    EXPECT_EQ(extra.Perimeters.Get(0).Get(0).x, 3.0);
    EXPECT_TRUE(fs::exists(root_ / "North" / "Farm.ini"));
    EXPECT_TRUE(fs::exists(root_ / "North" / "Hill" / "Field.ini"));
    EXPECT_TRUE(fs::exists(root_ / "North" / "Hill" / "Perimeter.shp"));
    EXPECT_TRUE(fs::exists(root_ / "North" / "Hill" / "Region" / "Spray" / "Perimeter.shp"));
    // Shifting keeps the size at 10 * 10. UpdateArea is never called here, so ApplyOffset itself
    // must have refreshed the stored area.
    EXPECT_DOUBLE_EQ(field.GetArea(), 100.0);
}

// ---- The field preload ----

TEST_F(FarmTree, PreloadLoadsEveryFieldButTheCurrentOne) {
    BuildAndSave();
    GPSFarmList farms;
    Place(farms);
    ASSERT_TRUE(farms.Load());
    GPSField& current = farms.Current().Fields.Current();

    // With stop already set the preload returns without reporting any progress.
    std::atomic<bool> stop{true};
    std::vector<double> progress;
    farms.PreloadFields(stop, [&](double p) { progress.push_back(p); });
    EXPECT_TRUE(progress.empty());

    // Must be cleared before the thread starts, or the second run would end at once like the
    // first.
    stop = false;
    std::thread preload([&] { farms.PreloadFields(stop, [&](double p) { progress.push_back(p); }); });
    // The GUI thread may change the tree while it holds the lock.
    {
        // The lock is held only for this block. Keeping it through the join below could leave the
        // two threads waiting for each other.
        auto lock = farms.Lock();
        farms.Current().Fields.AddNew().SetName("Late");
    }
    // The progress list and the tree are read without the lock from here on, which is sound only
    // once the worker has ended.
    preload.join();

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    // The current field is left out of the preload, so it must still be unloaded.
    EXPECT_FALSE(current.IsLoaded());
    for (uint32_t f = 0; f < farms.Count(); ++f) {
        GPSFarm& farm = farms.Item(f);
        for (uint32_t i = 0; i < farm.Fields.Count(); ++i) {
            GPSField& field = farm.Fields.Item(i);
            // Late may be added before or after the worker passes its farm, so whether it gets
            // loaded depends on timing and is not checked.
            if (&field == &current || Text(field.Name()) == "Late") continue;
            EXPECT_TRUE(field.IsLoaded()) << Text(field.Name());
            if (Text(field.Name()) == "Creek") {
                EXPECT_EQ(field.Jobs.Count(), 1u);
            }
        }
    }
}

TEST(GPSFarmSource, GivesTheListsCurrentFarmAndField) {
    GPSFarmList farms;
    // Works on the list itself, not on a copy: the addresses compared below are those of the
    // list's own items.
    GPSFarmSource source(farms);
    GuideModel data;
    data.SetFarmSource(&source);
    // An empty list gains a default farm and field.
    ASSERT_NE(data.CurrentField(), nullptr);
    EXPECT_EQ(data.CurrentFarm(), &farms.Item(0));
    EXPECT_EQ(data.CurrentField(), &farms.Item(0).Fields.Item(0));
    EXPECT_FALSE(data.CurrentFieldNoPSF());
    farms.Item(0).Fields.Item(0).NoPSF = true;
    EXPECT_TRUE(data.CurrentFieldNoPSF());
    data.SetFarmSource(nullptr);

    // Releasing trails reaches the jobs of every field of every farm.
    GPSJob& job = farms.AddNew().Fields.AddNew().Jobs.AddNew();
    job.AddPoint().x = 1.0;
    source.UnloadAllTrails();
    EXPECT_EQ(job.Count(), 0u);
}

} // namespace
