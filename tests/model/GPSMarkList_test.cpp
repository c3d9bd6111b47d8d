/*
 * Checks a list of marks that is kept in step with a file named after its parent node. The path
 * comes from the parent's name, the first added point creates the folder and the file, and reading
 * gives the points back with their labels. The fixture gives each of its tests a fresh folder with
 * a parent node below it, so they share no files. One test replaces the memory source, and the
 * teardown clears it again for the tests that follow.
 */
#include "GPSMarkList.h"
#include "TestFiles.h"

#include "GPSPointFile.h"
#include "MemoryInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Text(const UString& s) {
    return s.NarrowText();
}

GPSPoint Mark(double x, double y, const char* label = nullptr) {
    GPSPoint p(UVector::Coord3(x, y, 0.0));
    p.SetLabel(label);
    p.Time = 9131.5;
    return p;
}

// A field: a node whose folder is the temporary one.
class MarkListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/marklist_test_XXXXXX";
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array.
        // Only this top folder exists afterwards; Farm01/Field01 is left for AddPoint to create.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        field_.SetName(UString((folder_ + "/Farm01/Field01").c_str()));
    }
    void TearDown() override {
        platform::SetMemorySource({});
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string File() const { return folder_ + "/Farm01/Field01/Mark.path"; }

    std::string folder_;
    GPSTreeType field_;
};

TEST(MarkPath, FromParentAndName) {
    GPSTreeType field;
    field.SetName(UString("D:\\Farm\\North\\Big"));
    GPSMarkList marks(&field);
    EXPECT_EQ(Text(marks.Name()), "Mark");
    EXPECT_EQ(Text(marks.Path()), "D:\\Farm\\North\\Big\\Mark.path");
    // Without a name the path is the parent's alone, and without a parent it is the bare name;
    // neither gets the .path ending.
    marks.SetName(UString());
    EXPECT_EQ(Text(marks.Path()), "D:\\Farm\\North\\Big");
    GPSMarkList alone;
    EXPECT_EQ(Text(alone.Path()), "Mark");
}

TEST_F(MarkListTest, AddPointStartsTheFileAndLoadReadsItBack) {
    GPSMarkList marks(&field_);
    EXPECT_FALSE(marks.Load()); // never marked
    EXPECT_EQ(marks.Count(), 0u);

    ASSERT_TRUE(marks.AddPoint(Mark(500000.0, 5000000.0, "Rock"), true));
    ASSERT_TRUE(marks.AddPoint(Mark(500010.0, 5000000.0, "say \"stop\""), true));
    const std::string file = ReadBytes(File());
    EXPECT_EQ(file.substr(0, 11), "500000.000,"); // no header
    EXPECT_NE(file.find("\"say \"\"stop\"\"\""), std::string::npos);

    GPSMarkList back(&field_);
    ASSERT_TRUE(back.Load());
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_STREQ(back.PointAt(0).Label(), "Rock");
    EXPECT_STREQ(back.PointAt(1).Label(), "say \"stop\"");
    EXPECT_FALSE(back.PointAt(1).Sections.Any()); // the quote did not end the label early

    // Save rewrites the file whole, with the header, and leaves no temporary file beside it.
    ASSERT_TRUE(back.Save());
    EXPECT_EQ(ReadBytes(File()).substr(0, 17), "Type = Traverse\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ + "/Farm01/Field01"), fs::directory_iterator()),
              1);
    // marks already holds two points, so a count of 2 shows that Load replaces the list, and that
    // it reads a file with the header as well as one without.
    ASSERT_TRUE(marks.Load());
    EXPECT_EQ(marks.Count(), 2u);
}

TEST_F(MarkListTest, RefusedMarksChangeNothing) {
    GPSMarkList marks(&field_);
    // An unforced first mark is accepted, as there is no earlier mark for it to be too close to.
    ASSERT_TRUE(marks.AddPoint(Mark(500000.0, 5000000.0), false));
    const std::string before = ReadBytes(File());

    struct Case {
        GPSPoint point;
        bool force;
        bool result;
    };
    // The rows run in order on one list. The refused ones must stay ahead of the accepted ones,
    // because the file is compared with the bytes read before the loop. The last row lies 0.25 m
    // from the forced mark.
    const Case cases[] = {
        {Mark(0.0, 0.0), true, false},
        {Mark(500000.05, 5000000.0), false, false}, // within 0.1 m
        {Mark(500000.05, 5000000.0), true, true},   // forced
        {Mark(500000.3, 5000000.0), false, true},
    };
    uint32_t count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(marks.AddPoint(c.point, c.force), c.result);
        if (c.result) ++count;
        EXPECT_EQ(marks.Count(), count);
        if (!c.result) {
            EXPECT_EQ(ReadBytes(File()), before);
        }
    }

    // A file that cannot be opened: the folder is a file.
    GPSTreeType blocked;
    blocked.SetName(UString((folder_ + "/Farm01/Field01/Mark.path").c_str()));
    GPSMarkList nowhere(&blocked);
    EXPECT_FALSE(nowhere.AddPoint(Mark(1.0, 1.0), true));
    EXPECT_EQ(nowhere.Count(), 0u);
    EXPECT_FALSE(nowhere.Save());
}

TEST_F(MarkListTest, ClosingRepeatIsDroppedOnReading) {
    GPSMarkList marks(&field_);
    // The fourth point is 0.2 m from the first and counts as the ring closing on itself, so four
    // points are written and three are read.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 50.0}, {0.2, 0.0}})
        ASSERT_TRUE(marks.AddPoint(Mark(500000.0 + x, 5000000.0 + y), true));
    ASSERT_TRUE(marks.Load());
    EXPECT_EQ(marks.Count(), 3u);
}

TEST_F(MarkListTest, ListLimitUnderMemoryPressure) {
    GPSMarkList marks(&field_);
    for (int i = 0; i < 1001; ++i)
        marks.AddCopy(Mark(500000.0 + i, 5000000.0));
    platform::SetMemorySource([]() -> std::optional<uint64_t> { return 1u << 20; });
    ASSERT_TRUE(marks.AddPoint(Mark(600000.0, 5000000.0), false));
    // The oldest half less one (499 of 1001) gave way.
    EXPECT_EQ(marks.Count(), 503u);
    // Dropping 499 leaves 502, and the new mark makes 503; the first survivor is the one added
    // with i = 499.
    EXPECT_EQ(marks.PointAt(0).x, 500499.0);
}

TEST_F(MarkListTest, CopiesTakeThePointsAndTheName) {
    GPSMarkList marks(&field_);
    marks.AddCopy(Mark(1.0, 2.0, "A"));
    marks.SetName(UString("Other"));
    GPSMarkList copy(marks);
    EXPECT_EQ(copy.Count(), 1u);
    EXPECT_STREQ(copy.PointAt(0).Label(), "A");
    EXPECT_EQ(Text(copy.Name()), "Other");

    GPSTreeType job;
    GPSMarkList assigned(&job);
    assigned = marks;
    EXPECT_EQ(assigned.Count(), 1u);
    EXPECT_EQ(Text(assigned.Name()), "Other");
    // Assignment leaves the target under its own parent.
    EXPECT_EQ(assigned.Parent(), &job);
}

} // namespace
