/*
 * Records GPS points into a trail and checks both the list in memory and the lines that reach
 * disk. An accepted point goes into the list, the area and length sums and the append file; a
 * second GPSTrail on the same field node then loads that file for comparison. The append file is
 * shared by the trails and reached through static calls, so it outlives a trail and is closed
 * before its file is tampered with or its folder removed. Clock, memory and wait message are
 * replaced by fakes where a test has to steer them.
 */
#include "GPSTrail.h"

#include "GPSPointFile.h"
#include "GPSTrailWriter.h"
#include "MemoryInfo.h"
#include "TimeSource.h"
#include "UFile.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A point with everything the recorder fills in.
GPSPoint Recorded(double x, double y, bool joined, double width = 6.0, uint16_t sectionsOn = 128) {
    GPSPoint p(UVector::Coord3(x, y, 0.0));
    p.Second.x = width;
    // Switches on sections 0 to sectionsOn - 1; with 0 none is set, so a test can pick its own
    // bits afterwards.
    for (uint16_t i = 0; i < sectionsOn; ++i)
        p.Sections.Set(i, true);
    p.SetConnected(joined);
    p.Time = 7365.25;
    return p;
}

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // holds the folder's path after the call.
        char pattern[] = "/tmp/trail_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The node has no parent, so the full path given as its name is its whole path; the trail
        // puts its files in Job below it.
        field_.SetName(UString((folder_ + "/Field").c_str()));
    }
    void TearDown() override {
        // The open append file would otherwise carry over into the next test while its folder is
        // removed below.
        GPSTrail::CloseAppendFile();
        // With an error_code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string JobFolder() const { return folder_ + "/Field/Job"; }
    std::string TrailFile() const { return JobFolder() + "/Job.path"; }

    std::string folder_;
    GPSTreeType field_;
};

TEST_F(TrailTest, FirstPointCreatesFolderAndFile) {
    GPSTrail trail(&field_);
    // Load returns false for want of a file, yet the trail counts as loaded, with no points.
    EXPECT_FALSE(trail.Load(false)); // nothing recorded yet
    EXPECT_TRUE(trail.IsLoaded());
    EXPECT_TRUE(trail.AddPoint(Recorded(500000, 6000000, false), false));
    EXPECT_TRUE(fs::is_directory(JobFolder()));
    EXPECT_TRUE(fs::exists(TrailFile()));
    EXPECT_EQ(trail.Count(), 1u);
    EXPECT_DOUBLE_EQ(trail.CoveredArea(), 0.0);
    EXPECT_DOUBLE_EQ(trail.DrivenLength(), 0.0);
}

// One step from a first point to a second, dx metres further along x, with the area and length it
// should add.
struct StepCase {
    const char* name;
    double dx;
    bool joined;
    double area;
    double length;
};

// Area and length as recorded and as recomputed from the reloaded file agree.
TEST_F(TrailTest, AreaAndLengthRecordedAndReloaded) {
    // The area is dx times the 6 m width times a half, as the 128 sections switched on count for
    // half the width: 10 * 6 / 2 = 30 and 999 * 6 / 2 = 2997. A step not joined to the point
    // before, or as long as 1500 m, adds neither area nor length.
    const StepCase cases[] = {
        {"joined 10 m", 10.0, true, 30.0, 10.0},
        {"not joined", 10.0, false, 0.0, 0.0},
        {"jump of 1500 m", 1500.0, true, 0.0, 0.0},
        {"just below a jump", 999.0, true, 2997.0, 999.0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        GPSTreeType field;
        // The case's name becomes a folder of its own, so its file starts without lines from the
        // case before.
        field.SetName(UString((folder_ + "/" + c.name).c_str()));
        GPSTrail trail(&field);
        ASSERT_TRUE(trail.AddPoint(Recorded(500000, 6000000, false), false));
        ASSERT_TRUE(trail.AddPoint(Recorded(500000 + c.dx, 6000000, c.joined), false));
        EXPECT_NEAR(trail.CoveredArea(), c.area, 1e-9);
        EXPECT_NEAR(trail.DrivenLength(), c.length, 1e-9);

        GPSTrail::CloseAppendFile();
        GPSTrail reloaded(&field);
        ASSERT_TRUE(reloaded.Load(false));
        ASSERT_EQ(reloaded.Count(), 2u);
        // These sums come from coordinates parsed back out of text, so the tolerance is wider than
        // for the recorded ones.
        EXPECT_NEAR(reloaded.CoveredArea(), c.area, 1e-6);
        EXPECT_NEAR(reloaded.DrivenLength(), c.length, 1e-6);
    }
}

TEST_F(TrailTest, GapPointBreaksTheWalk) {
    GPSTrail trail(&field_);
    // A point at the origin is a gap, and that holds for this first one too. The steps to 10, back
    // to 0 and on to 20 all touch a gap and count for nothing; only 20 to 30 remains, giving
    // length 10 and area 10 * 6 / 2 = 30.
    trail.AddPoint() = Recorded(0, 0, true);
    trail.AddPoint() = Recorded(10, 0, true);
    trail.AddPoint() = Recorded(0, 0, true); // gap
    trail.AddPoint() = Recorded(20, 0, true);
    trail.AddPoint() = Recorded(30, 0, true);
    EXPECT_DOUBLE_EQ(trail.ComputeCoveredArea(), 30.0);
    EXPECT_DOUBLE_EQ(trail.DrivenLength(), 10.0);
    EXPECT_DOUBLE_EQ(trail.Length(), 10.0);
}

TEST_F(TrailTest, RefusedPointsAddNothing) {
    GPSTrail trail(&field_);
    ASSERT_TRUE(trail.AddPoint(Recorded(100, 100, false), false));
    // The origin is refused even with the flag set, whereas the flag does let the 5 cm step
    // through further down.
    EXPECT_FALSE(trail.AddPoint(Recorded(0, 0, true), true));
    EXPECT_FALSE(trail.AddPoint(Recorded(100.05, 100, true), false));
    EXPECT_EQ(trail.Count(), 1u);
    EXPECT_DOUBLE_EQ(trail.CoveredArea(), 0.0);

    EXPECT_TRUE(trail.AddPoint(Recorded(100.05, 100, true), true));
    EXPECT_EQ(trail.Count(), 2u);
    // 0.05 m * 6 m / 2 = 0.15.
    EXPECT_NEAR(trail.CoveredArea(), 0.15, 1e-9);
}

TEST_F(TrailTest, FileThatCannotBeOpenedAddsNoArea) {
    GPSTrail trail(&field_);
    ASSERT_TRUE(trail.AddPoint(Recorded(100, 100, false), false));
    // On Linux an open file still takes writes after its name is removed. Closing it makes the
    // next AddPoint open the path again and run into the directory.
    GPSTrail::CloseAppendFile();
    fs::remove(TrailFile());
    fs::create_directory(TrailFile()); // in the way of the append file

    EXPECT_FALSE(trail.AddPoint(Recorded(110, 100, true), false));
    EXPECT_EQ(trail.Count(), 1u);
    EXPECT_DOUBLE_EQ(trail.CoveredArea(), 0.0);
}

// What the recorder knew reaches the disk, and is there before the file is closed.
TEST_F(TrailTest, RecordedPointReachesDiskWhole) {
    GPSTrail trail(&field_);
    // Sections 0 to 2 here and 200 below lie far apart, so a bit set cut short on its way to disk
    // would show.
    GPSPoint point = Recorded(500000, 6000000, false, 12.0, 3);
    point.Sections.Set(200, true);
    point.Values.Add(42.5);
    point.States.Add(true);
    ASSERT_TRUE(trail.AddPoint(point, false));
    GPSPoint second = Recorded(500010, 6000000, true, 12.0, 0);
    second.Sections.Set(7, true);
    second.Time = 7365.5;
    ASSERT_TRUE(trail.AddPoint(second, false));

    // Still open: the lines are on disk already.
    ASSERT_TRUE(GPSTrailWriter::Instance().IsOpen());
    // Read through a separate stream while the append file is open, one line end for a point.
    const std::string bytes = ReadBytes(TrailFile());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);

    GPSTrail reloaded(&field_);
    ASSERT_TRUE(reloaded.Load(false));
    ASSERT_EQ(reloaded.Count(), 2u);
    const GPSPoint& first = reloaded.PointAt(0);
    EXPECT_EQ(first.Sections, point.Sections);
    EXPECT_DOUBLE_EQ(first.Time, point.Time);
    EXPECT_DOUBLE_EQ(first.Second.x, 12.0);
    ASSERT_EQ(first.Values.Count(), 1u);
    EXPECT_DOUBLE_EQ(first.Values.Get(0), 42.5);
    EXPECT_TRUE(first.States.Get(0));
    EXPECT_EQ(reloaded.PointAt(1).Sections, second.Sections);
    EXPECT_DOUBLE_EQ(reloaded.PointAt(1).Time, 7365.5);
    EXPECT_TRUE(reloaded.PointAt(1).IsConnected());
    // The list holds the full points too.
    EXPECT_EQ(trail.PointAt(0).Sections, point.Sections);
    EXPECT_DOUBLE_EQ(trail.PointAt(0).Time, point.Time);
}

TEST_F(TrailTest, AppendFileFollowsTheTrail) {
    GPSTreeType other;
    other.SetName(UString((folder_ + "/Other").c_str()));
    GPSTrail a(&field_);
    GPSTrail b(&other);
    ASSERT_TRUE(a.AddPoint(Recorded(10, 10, false), false));
    ASSERT_TRUE(b.AddPoint(Recorded(20, 20, false), false));
    // Back to the first trail after the second one took over the append file: reopening must add
    // to the file, not start it anew, or a would reload with one point.
    ASSERT_TRUE(a.AddPoint(Recorded(30, 30, true), false));
    GPSTrail::CloseAppendFile();

    GPSTrail ra(&field_);
    GPSTrail rb(&other);
    ra.Load(false);
    rb.Load(false);
    EXPECT_EQ(ra.Count(), 2u);
    EXPECT_EQ(rb.Count(), 1u);
}

TEST_F(TrailTest, SaveReportsWriteFailure) {
    GPSTrail trail(&field_);
    trail.Comment = UString("north end");
    EXPECT_FALSE(trail.Save()); // written, but the points are not loaded
    EXPECT_TRUE(fs::exists(JobFolder() + "/Job.ini"));
    // Finds no trail file but marks the trail as loaded, which is what lets the next Save return
    // true.
    trail.Load(false);
    EXPECT_TRUE(trail.Save());

    fs::remove(JobFolder() + "/Job.ini");
    // A directory under the file's name makes the write fail. The trail is loaded by now, so the
    // false comes from the write alone.
    fs::create_directory(JobFolder() + "/Job.ini");
    EXPECT_FALSE(trail.Save());
}

TEST_F(TrailTest, UnloadKeepsRecordAndCopyKeepsEverything) {
    GPSTrail trail(&field_);
    ASSERT_TRUE(trail.AddPoint(Recorded(100, 100, false), false));
    ASSERT_TRUE(trail.AddPoint(Recorded(110, 100, true), false));
    trail.Operator = UString("Kim");

    GPSTrail copy(trail);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_TRUE(copy.IsLoaded());
    EXPECT_DOUBLE_EQ(copy.CoveredArea(), 30.0);
    EXPECT_EQ(copy.PointAt(0).Sections, trail.PointAt(0).Sections);
    // Marks has to hang under the copy; a parent pointer taken over as it was would still lead to
    // the original trail.
    EXPECT_EQ(copy.Marks.Parent(), &copy);

    EXPECT_TRUE(trail.Unload());
    EXPECT_FALSE(trail.IsLoaded());
    EXPECT_EQ(trail.Count(), 0u);
    EXPECT_STREQ(trail.Operator.NarrowText(), "Kim");
}

class RecordingSink : public UWaitMessageSink {
public:
    void Show(const UString& a, const UString& b, const UString& c, int type) override {
        // Replaced as a whole at each Show, so the texts are those of the latest message.
        texts = {a.NarrowText(), b.NarrowText(), c.NarrowText()};
        shownType = type;
        shown = true;
    }
    void Hide() override {
        shown = false;
        ++hides;
    }
    bool Shown() override { return shown; }

    std::vector<std::string> texts;
    int shownType = -1;
    bool shown = false;
    int hides = 0;
};

// Past a thousand points a recording trail keeps the recent half when memory runs short. Reading the free
// memory costs more than the point, so it is read at most once a second; the file keeps every point.
TEST_F(TrailTest, ShortMemoryHalvesTheListAndIsReadOnceASecond) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    // Declared after the clock and its scope, so its destructor runs before theirs, also when an
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() {
            platform::SetMemorySource({});
            // The writer thread reads the clock: it ends before the clock goes.
            GPSTrail::CloseAppendFile();
            GPSTrailWriter::Instance().Stop();
        }
    } restore;
    int reads = 0;
    uint64_t available = uint64_t{512} << 20;
    platform::SetMemorySource([&]() -> std::optional<uint64_t> {
        ++reads;
        return available;
    });

    GPSTrail trail(&field_);
    uint32_t recorded = 0;
    auto record = [&] { return trail.AddPoint(Recorded(500000 + recorded++, 6000000, true), false); };
    for (int i = 0; i < 1100; ++i)
        ASSERT_TRUE(record());
    EXPECT_EQ(trail.Count(), 1100u);
    EXPECT_EQ(reads, 1); // at the first point past a thousand

    available = uint64_t{5} << 20;
    // Stops 1000 microseconds short of the interval; the next Advance supplies exactly those.
    clock.Advance(GPSTrail::kMemoryCheckMicroseconds - 1000);
    ASSERT_TRUE(record());
    EXPECT_EQ(reads, 1); // not yet read again
    EXPECT_EQ(trail.Count(), 1101u);

    clock.Advance(1000);
    ASSERT_TRUE(record());
    EXPECT_EQ(reads, 2);
    // 1101 / 2 - 1 = 549 of the oldest points go, 552 stay, and the new one makes 553.
    EXPECT_EQ(trail.Count(), 1101u - (1101u / 2 - 1) + 1);
    EXPECT_EQ(trail.PointAt(trail.Count() - 1).x, 500000.0 + recorded - 1);

    ASSERT_TRUE(GPSTrail::CloseAppendFile());
    available = uint64_t{512} << 20; // the reader, too, drops points when memory is short
    GPSTrail reloaded(&field_);
    ASSERT_TRUE(reloaded.Load(false));
    EXPECT_EQ(reloaded.Count(), recorded);
}

TEST_F(TrailTest, LargeTrailShowsWaitMessage) {
    fs::create_directories(JobFolder());
    {
        std::ofstream out(TrailFile(), std::ios::binary);
        // A line is 130 bytes with its line end, so the file comes to 52,000 bytes.
        for (int i = 0; i < 400; ++i)
            out << 500000 + i << ".000,6000000.000,0.000,1,6.000,0.000,0.000,7365.000000,\"\","
                << std::string(64, '0') << "\r\n";
    }
    RecordingSink sink;
    UShellServices::SetWaitMessageSink(&sink);
    GPSTrail trail(&field_);
    EXPECT_TRUE(trail.Load(false));
    // The sink is a local, so it is taken out before the ASSERT below could leave the test with
    // the pointer still set.
    UShellServices::SetWaitMessageSink(nullptr);

    EXPECT_EQ(trail.Count(), 400u);
    ASSERT_EQ(sink.texts.size(), 3u);
    EXPECT_EQ(sink.texts[0],
              "Loading Coverage Map. Please Wait. You may consider creating a new blank coverage "
              "map for faster operation");
    EXPECT_EQ(sink.texts[1], "Loading...");
    EXPECT_EQ(sink.texts[2], "");
    EXPECT_EQ(sink.shownType, 0);
    EXPECT_EQ(sink.hides, 1);
}

} // namespace
