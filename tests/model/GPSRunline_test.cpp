/*
 * Checks runlines in memory and their text file: copying, the adaptive and main sets, the choice
 * of the current runline, and loading and saving. The file tests write bytes into a temporary
 * folder, load them into a list and look at the runlines, or save a list, compare the bytes and
 * load them again. Together they fix the reading rules, such as how headers are split, which point
 * rows are dropped and when a line counts as closed. The last tests make reads and writes fail and
 * require that the list or the old file stays as it was.
 */
#include "GPSRunline.h"
#include "TestFiles.h"

#include "UFile.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = TestDataDir() + "/runline/";
// The sections field of a row with no section on, written as 64 digits.
const std::string kNoSections(64, '0');

std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// Turns a null label into an empty string so that it can be compared as text. Tests that must tell
// the two apart ask the point directly.
std::string Label(const GPSPoint& point) {
    return point.Label() != nullptr ? point.Label() : "";
}

// "Runline yyyy/mm/dd hh:mi"
bool IsTimeName(const std::string& name) {
    // A 9 in the pattern stands for any digit; other characters have to match exactly.
    const std::string pattern = "Runline 9999/99/99 99:99";
    if (name.size() != pattern.size()) return false;
    // The sizes are equal from here on, so one index fits both strings. The cast is needed because
    // isdigit is undefined for negative char values.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != pattern[i])
            return false;
    return true;
}

// A point row as every terminal writes it.
std::string Row(const char* position, unsigned flags, const char* label = "") {
    // The order is position, flags, second vector, time, quoted label, sections. The label goes in
    // as given, so a quote inside it is not doubled.
    return std::string(position) + "," + std::to_string(flags) + ",0.000,0.000,0.000,0.000000,\"" + label +
           "\"," + kNoSections + "\r\n";
}

GPSPoint& AddPoint(ULocus_TraversePoint& runline, double x, double y, bool joined) {
    GPSPoint& point = runline.AddPoint();
    point.x = x;
    point.y = y;
    point.SetConnected(joined);
    return point;
}

// Gives each test a folder of its own, so files left by one test cannot be read by another.
class RunlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/runline_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // With the error_code argument a failed removal is not thrown out of TearDown.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name = kRunlineFileName) const { return folder_ + "/" + name; }

    // The list read from a file holding bytes.
    GPSRunlineList Loaded(const std::string& bytes) {
        WriteBytes(Path(), bytes);
        GPSRunlineList list;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(list.LoadRunlineFile(UString(Path().c_str())));
        return list;
    }

    // Takes the list by non-const reference because saving can change it: a closed line gets its
    // first point marked as connected.
    std::string Saved(GPSRunlineList& list) {
        EXPECT_TRUE(list.SaveRunlineFile(UString(Path().c_str())));
        return ReadBytes(Path());
    }

    // Saves and loads through the same path, so the file of an earlier call in the same test is
    // overwritten.
    GPSRunlineList RoundTrip(GPSRunlineList& list) { return Loaded(Saved(list)); }

    std::string folder_;
};

// ---- the runline record ----

TEST(GPSRunline, NewRunlineIsAnOpenEightMetreABLineNamedByTheTime) {
    const GPSRunline runline;
    EXPECT_EQ(runline.Type, GPSRunline::kStraightAB);
    EXPECT_TRUE(runline.IsMainLine());
    EXPECT_EQ(runline.Width, 8.0);
    EXPECT_EQ(runline.Distance2, 0.0);
    EXPECT_EQ(runline.Heading.Value(), 0.0);
    EXPECT_EQ(runline.Count(), 0u);
    EXPECT_FALSE(runline.IsClosed());
    EXPECT_TRUE(IsTimeName(Narrow(runline.Name()))) << Narrow(runline.Name());
}

// Type 0 is the only adaptive one. Numbers without a name of their own, even 0xFFFFFFFF, still
// count as main lines.
TEST(GPSRunline, TypeNames) {
    const struct {
        uint32_t type;
        const char* name;
        bool mainLine;
    } cases[] = {{0, "Racetrack", false},      {1, "Straight A-B", true},  {2, "Straight A+", true},
                 {3, "Contour", true},         {4, "Spiral (Left)", true}, {5, "Spiral (Right)", true},
                 {6, "Circle", true},          {7, "Circle1", true},       {8, "Unknown", true},
                 {0xFFFFFFFF, "Unknown", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(GPSRunline::TypeName(c.type)), c.name) << c.type;
        GPSRunline runline;
        runline.Type = c.type;
        EXPECT_EQ(runline.IsMainLine(), c.mainLine) << c.type;
    }
}

TEST(GPSRunline, AssignmentCopiesEverythingIncludingTheRing) {
    GPSRunline source;
    source.Type = GPSRunline::kRacetrack;
    source.SetName(UString("Ring"));
    source.Width = 12.0;
    source.Distance2 = 3.5;
    source.Heading = UDegree(45.0);
    // Lays the corners (0,0), (10,0), (0,10), (10,10), so point 3 is expected at (10,10).
    for (int i = 0; i < 4; ++i)
        AddPoint(source, 10.0 * (i % 2), 10.0 * (i / 2), true).SetLabel("p");
    // Time shows how the points were copied: copy construction of a point would have dropped it,
    // assignment keeps it.
    source.PointAt(2).Time = 9000.5;
    source.SetClosed(true);
    AddPoint(source.Traverse2, 1.0, 2.0, false);

    GPSRunline copy;
    // Gives the target a point beforehand; the count of 4 after the assignment shows that it was
    // replaced and not added to.
    AddPoint(copy, 99.0, 99.0, false);
    copy = source;
    const GPSRunline constructed(source);
    for (const GPSRunline* r : {static_cast<const GPSRunline*>(&copy), &constructed}) {
        EXPECT_EQ(r->Type, source.Type);
        EXPECT_EQ(Narrow(r->Name()), "Ring");
        EXPECT_EQ(r->Width, 12.0);
        EXPECT_EQ(r->Distance2, 3.5);
        EXPECT_EQ(r->Heading.Value(), 45.0);
        ASSERT_EQ(r->Count(), 4u);
        EXPECT_EQ(r->PointAt(3).x, 10.0);
        EXPECT_EQ(r->PointAt(3).y, 10.0);
        EXPECT_EQ(Label(r->PointAt(1)), "p");
        EXPECT_EQ(r->PointAt(2).Time, 9000.5); // the full point copy
        // A copy of a ring that came back open would be guided as a line with a gap.
        EXPECT_TRUE(r->IsClosed());
        ASSERT_EQ(r->Traverse2.Count(), 1u);
        EXPECT_EQ(r->Traverse2.PointAt(0).y, 2.0);
    }
}

// ---- the list, its sets and the current runline ----

TEST(GPSRunlineList, LastOfAnEmptyListIsANewRunline) {
    GPSRunlineList list;
    // Last adds a runline when there is none, so it changes the list and callers never get a null
    // reference to deal with.
    GPSRunline& last = list.Last();
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(&last, &list.At(0));
    list.Add().Type = GPSRunline::kCircle;
    EXPECT_EQ(list.Last().Type, GPSRunline::kCircle);
    EXPECT_EQ(list.Count(), 2u);
}

TEST(GPSRunlineList, CopyKeepsEmptySlotsAndBothSets) {
    GPSRunlineList list;
    list.Add().SetName(UString("first"));
    list.SetCount(3); // slots 1 and 2 empty
    // At creates the runline of an empty slot when it is asked for. Slot 2 is filled by this line,
    // while slot 1 stays null.
    list.At(2).Type = GPSRunline::kRacetrack;
    RebuildRunlineSets(list, false);

    GPSRunlineList copy(list);
    GPSRunlineList assigned;
    assigned.Add();
    assigned = list;
    for (GPSRunlineList* c : {&copy, &assigned}) {
        ASSERT_EQ(c->Count(), 3u);
        EXPECT_EQ(Narrow(c->At(0).Name()), "first");
        // Looks at the slot through begin, since At would fill it. The null slot still has a
        // number in MainSet, which is why that set holds two entries, 0 and 1.
        EXPECT_EQ(c->begin()[1], nullptr);
        EXPECT_EQ(c->At(2).Type, GPSRunline::kRacetrack);
        // Different addresses show that the copy has runlines of its own.
        EXPECT_NE(&c->At(0), &list.At(0));
        ASSERT_EQ(c->AdaptiveSet.Count(), 1u);
        EXPECT_EQ(c->AdaptiveSet.Get(0), 2u);
        ASSERT_EQ(c->MainSet.Count(), 2u);
    }
}

// Only sets the types and does not rebuild the sets. Tests that read the sets call
// RebuildRunlineSets themselves; CurrentRunlineNo is asked without that call.
GPSRunlineList ListOfTypes(std::initializer_list<uint32_t> types) {
    GPSRunlineList list;
    for (uint32_t type : types)
        list.Add().Type = type;
    return list;
}

std::vector<uint32_t> Numbers(const UArraySmall<uint32_t, 0>& set) {
    return std::vector<uint32_t>(set.begin(), set.end());
}

TEST(GPSRunlineList, RebuildRunlineSets) {
    GPSRunlineList list = ListOfTypes({1, 0, 3, 2, 0, 3, 7});
    RebuildRunlineSets(list, false);
    EXPECT_EQ(Numbers(list.AdaptiveSet), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(Numbers(list.MainSet), (std::vector<uint32_t>{0, 2, 3, 5, 6}));
    // With true, contours (type 3) are left out of the main set, so numbers 2 and 5 disappear. The
    // adaptive set stays the same, and the old numbers are replaced rather than added to.
    RebuildRunlineSets(list, true);
    EXPECT_EQ(Numbers(list.AdaptiveSet), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(Numbers(list.MainSet), (std::vector<uint32_t>{0, 3, 6}));

    // Numbers past 255 are kept whole.
    GPSRunlineList many;
    // Only the last runline is adaptive. Cut to eight bits, its number 299 would come back as 43.
    for (int i = 0; i < 300; ++i)
        many.Add().Type = i == 299 ? 0 : 1;
    RebuildRunlineSets(many, false);
    EXPECT_EQ(Numbers(many.AdaptiveSet), (std::vector<uint32_t>{299}));
    EXPECT_EQ(many.MainSet.Count(), 299u);
}

TEST(GPSRunlineList, CurrentRunlineNo) {
    const struct {
        std::initializer_list<uint32_t> types;
        bool adaptive;
        uint32_t number;
        int16_t result;
        uint32_t stored;
    } cases[] = {
        {{1, 0, 2}, false, 2, 2, 2}, // names a main line
        {{1, 0, 2}, false, 1, 0, 0}, // names an adaptive line: the first main line instead
        {{0, 0, 2}, false, 1, 2, 2}, // the first main line is not number 0
        {{1, 0, 2}, false, 7, 0, 0}, // past the end
        {{1, 0, 0}, true, 2, 2, 2},  // names an adaptive line
        {{1, 2, 3}, true, 1, -1, 1}, // no adaptive line: nothing stored
        {{0, 0}, false, 0, -1, 0},   // no main line
        {{}, false, 0, -1, 0},       // empty list
        {{3, 0}, false, 5, 0, 0},    // contours are main lines here
    };
    for (const auto& c : cases) {
        GPSRunlineList list = ListOfTypes(c.types);
        // The call may write to its argument, so it gets a copy of the table's value.
        uint32_t number = c.number;
        EXPECT_EQ(list.CurrentRunlineNo(c.adaptive, number), c.result) << c.number;
        EXPECT_EQ(number, c.stored) << c.number;
    }
}

// ---- the runline file ----

struct Expected {
    uint32_t type;
    const char* name;
    double width;
    double distance2;
    double heading;
    uint32_t points;
    bool closed;
};

// Mirrors the fixture file runline by runline, with the type equal to the position. A change to
// the fixture has to be made here too. The numbers are exact in binary, so they are compared
// without a tolerance.
const Expected kEveryType[] = {
    {0, "Headland, west", 12.5, 0.0, 0.0, 4, true}, {1, "Say \"hi\"", 8.0, 0.0, 0.0, 2, false},
    {2, "North A+", 6.0, 1.25, 33.5, 1, false},     {3, "Creek contour", 24.0, 0.0, 0.0, 4, false},
    {4, "Spiral left", 9.0, 0.0, -12.25, 3, false}, {5, "Spiral right", 9.0, 0.0, 0.0, 3, false},
    {6, "Pivot", 36.0, 0.0, 0.0, 3, false},         {7, "Pivot centre", 36.0, 0.0, 0.0, 2, false},
};

TEST_F(RunlineTest, FileOfEveryTypeFromAnotherTerminalLoads) {
    GPSRunlineList list;
    ASSERT_TRUE(list.LoadRunlineFile(UString((kFixtures + "every_type.path").c_str())));
    ASSERT_EQ(list.Count(), std::size(kEveryType));
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const GPSRunline& r = list.At(i);
        const Expected& e = kEveryType[i];
        EXPECT_EQ(r.Type, e.type) << i;
        EXPECT_EQ(Narrow(r.Name()), e.name) << i;
        EXPECT_EQ(r.Width, e.width) << i;
        EXPECT_EQ(r.Distance2, e.distance2) << i;
        EXPECT_EQ(r.Heading.Value(), e.heading) << i;
        EXPECT_EQ(r.Count(), e.points) << i;
        EXPECT_EQ(r.IsClosed(), e.closed) << i;
    }
    const GPSPoint& b = list.At(1).PointAt(1);
    EXPECT_EQ(b.x, 500010.5);
    EXPECT_EQ(b.y, 6000420.25);
    EXPECT_EQ(b.z, 101.75);
    EXPECT_EQ(b.Flags, 1);
    EXPECT_EQ(Label(b), "B");
    EXPECT_EQ(Label(list.At(1).PointAt(0)), "A");
    EXPECT_EQ(list.At(3).PointAt(2).Flags, 3); // the break bit travels
    EXPECT_EQ(list.At(3).PointAt(0).Second.x, 24.0);
    // A point without a label comes back with a null pointer, not with an empty text.
    EXPECT_EQ(list.At(3).PointAt(0).Label(), nullptr);
}

// Holds the writer to the field order, number of decimals, quoting and line ends of the fixture;
// any change to one of them shows up here.
TEST_F(RunlineTest, FileOfEveryTypeIsWrittenBackByteForByte) {
    const std::string original = ReadBytes(kFixtures + "every_type.path");
    GPSRunlineList list = Loaded(original);
    EXPECT_EQ(Saved(list), original);
}

TEST_F(RunlineTest, EveryTypeKeepsItsTypeAcrossSaveAndLoad) {
    // Spirals were once read back as racetrack lines; unknown types have always been saved as A-B lines.
    const struct {
        uint32_t type;
        const char* key;
        uint32_t loaded;
    } cases[] = {{0, "Adaptive", 0},   {1, "A-B", 1},         {2, "A+", 2},     {3, "Traverse", 3},
                 {4, "SpiralLeft", 4}, {5, "SpiralRight", 5}, {6, "Circle", 6}, {7, "Circle1", 7},
                 {8, "A-B", 1},        {1000, "A-B", 1}};
    GPSRunlineList list;
    for (const auto& c : cases) {
        GPSRunline& runline = list.Add();
        runline.Type = c.type;
        // Three points are needed because a contour with only two is turned into an A-B line on
        // loading, which would hide its type.
        for (int i = 0; i < 3; ++i)
            AddPoint(runline, 500000.0 + i, 6000000.0, i != 0);
    }
    const std::string bytes = Saved(list);
    GPSRunlineList loaded = Loaded(bytes);
    ASSERT_EQ(loaded.Count(), std::size(cases));
    for (uint32_t i = 0; i < loaded.Count(); ++i) {
        // The comma after the key matters: without it, "Circle" would also be found in "Circle1".
        EXPECT_NE(bytes.find(std::string("Type = ") + cases[i].key + ",8.00000000,"), std::string::npos);
        EXPECT_EQ(loaded.At(i).Type, cases[i].loaded) << cases[i].type;
    }
}

TEST_F(RunlineTest, HeaderLines) {
    // A null marks the rows that expect the generated name. An empty string instead means that the
    // name was loaded as empty.
    const char* kDefault = nullptr; // the name of a new runline
    // A bare "Type" leaves a new runline's values in place, width 8 included. Once there is a key,
    // missing or unreadable fields become 0 and a missing name becomes empty, as for "type =
    // circle1". A quoted text in the heading's place is taken as the name, so "A+,10,2,"Old line""
    // gets heading 0. Numbers that are not finite, such as 1e999, also become 0. Outer quotes are
    // removed from a name only as a pair; a single one stays.
    const struct {
        const char* header;
        uint32_t type;
        double width;
        double distance2;
        double heading;
        const char* name;
    } cases[] = {
        {"Type", 1, 8.0, 0.0, 0.0, kDefault},
        {"type = circle1", 7, 0.0, 0.0, 0.0, ""},
        {"Type = A+,10,2,\"Old line\"", 2, 10.0, 2.0, 0.0, "Old line"}, // no heading before the name
        {"TYPE=A+ , 10.5 , 2.25 , 271.125 , \"Blank, spaced\"  ", 2, 10.5, 2.25, 271.125, "Blank, spaced"},
        {"Type = Circle,1,2,3,unquoted name", 6, 1.0, 2.0, 3.0, "unquoted name"},
        {"Type = A-B,1,2,3,\"", 1, 1.0, 2.0, 3.0, "\""},
        {"Type = A-B,1,2,3,\"\"", 1, 1.0, 2.0, 3.0, ""},
        {"Type = A-B,wide,,x,\"Bad numbers\"", 1, 0.0, 0.0, 0.0, "Bad numbers"},
        {"Type = A-B,1e999,nan,-inf,\"Not finite\"", 1, 0.0, 0.0, 0.0, "Not finite"},
        {"Type = A-B,8,0,0,\"\xE9t\xE9 \x80\"", 1, 8.0, 0.0, 0.0, "\xE9t\xE9 \x80"}, // 8-bit code page
    };
    for (const auto& c : cases) {
        // Three points, one metre apart, are neither thinned nor too few for any of the types, so
        // the count of 3 holds for every row of the table.
        const std::string rows =
            Row("1.000,1.000,0.000", 0) + Row("2.000,1.000,0.000", 1) + Row("3.000,1.000,0.000", 1);
        GPSRunlineList list = Loaded(std::string(c.header) + "\r\n" + rows);
        ASSERT_EQ(list.Count(), 1u) << c.header;
        const GPSRunline& r = list.At(0);
        EXPECT_EQ(r.Type, c.type) << c.header;
        EXPECT_EQ(r.Width, c.width) << c.header;
        EXPECT_EQ(r.Distance2, c.distance2) << c.header;
        EXPECT_EQ(r.Heading.Value(), c.heading) << c.header;
        // Compares pointers, not texts. Only the start of the generated name is checked, because
        // the rest depends on the clock.
        if (c.name == kDefault)
            EXPECT_EQ(Narrow(r.Name()).rfind("Runline ", 0), 0u) << c.header;
        else
            EXPECT_EQ(Narrow(r.Name()), c.name) << c.header;
        EXPECT_EQ(r.Count(), 3u) << c.header;
    }
}

// Keys ignore case and surrounding blanks. "Spiral" and "HeadlandSpiral" give an adaptive line,
// unlike "SpiralLeft" and "SpiralRight". An unknown or empty key falls back to A-B.
TEST_F(RunlineTest, TypeKeysAsRead) {
    const struct {
        const char* key;
        uint32_t type;
    } cases[] = {{"Adaptive", 0},    {"ADAPTIVE", 0}, {"Spiral", 0}, {"HeadlandSpiral", 0}, {"SpiralLeft", 4},
                 {"spiralright", 5}, {"A+", 2},       {"a-b", 1},    {"Traverse", 3},       {"Circle", 6},
                 {"CIRCLE1", 7},     {"Circle2", 1},  {"", 1},       {"  traverse  ", 3}};
    std::string bytes;
    for (const auto& c : cases)
        bytes += std::string("Type = ") + c.key + ",8,0,0,\"x\"\r\n" + Row("1.000,1.000,0.000", 0) +
                 Row("2.000,1.000,0.000", 1) + Row("3.000,1.000,0.000", 1);
    GPSRunlineList list = Loaded(bytes);
    ASSERT_EQ(list.Count(), std::size(cases));
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.At(i).Type, cases[i].type) << cases[i].key;
}

TEST_F(RunlineTest, PointRowsThatAreKeptAndDropped) {
    // 620 characters, more than the 512 a row may have. The whole row is dropped, and reading goes
    // on with the next one.
    const std::string tooLong = "1.000,5.000,0.000,0," + std::string(600, '0');
    // Distance limits apply to joined rows only and are measured from the last point kept. In the
    // 60 km case the joined row at 60001 is dropped, and 2.0 is then compared with 1.0; measured
    // from the dropped row it would be lost as well. The 0.2 m step lies in z alone and still
    // counts as too short. A row that breaks off keeps what was read before, so "6.000,junk" gives
    // x = 6.
    const struct {
        const char* what;
        std::string rows;
        std::vector<double> kept; // x of the points kept
    } cases[] = {
        {"all zero", Row("0.000,0.000,0.000", 1) + Row("1.000,0.000,0.000", 1), {1.0}},
        {"closing brace", "}\r\n" + Row("1.000,0.000,0.000", 0), {1.0}},
        {"over 512 characters", tooLong + "\r\n" + Row("2.000,0.000,0.000", 0), {2.0}},
        {"leading blanks", "  \t" + Row("3.000,0.000,0.000", 0), {3.0}},
        {"blank lines", "\r\n   \r\n\r\n" + Row("3.000,0.000,0.000", 0) + "\n\n", {3.0}},
        {"joined, 60 km on",
         Row("1.000,0.000,0.000", 0) + Row("60001.000,0.000,0.000", 1) + Row("2.000,0.000,0.000", 1),
         {1.0, 2.0}},
        {"not joined, 60 km on",
         Row("1.000,0.000,0.000", 0) + Row("60001.000,0.000,0.000", 0),
         {1.0, 60001.0}},
        {"joined, 0.2 m on, in 3-D", Row("1.000,0.000,0.000", 0) + Row("1.000,0.000,0.200", 1), {1.0}},
        {"not a number",
         Row("nan,0.000,0.000", 0) + Row("inf,0.000,0.000", 0) + Row("4.000,0.000,0.000", 1),
         {4.0}},
        {"seven fields only", "5.000,1.000,0.000,1,3.000,0.000,0.000\r\n", {5.0}},
        {"short and broken", "6.000,junk\r\n7.000\r\n", {6.0, 7.0}},
    };
    for (const auto& c : cases) {
        GPSRunlineList list = Loaded("Type = A-B,8,0,0,\"r\"\r\n" + c.rows);
        ASSERT_EQ(list.Count(), 1u) << c.what;
        std::vector<double> xs;
        for (uint32_t i = 0; i < list.At(0).Count(); ++i)
            xs.push_back(list.At(0).PointAt(i).x);
        EXPECT_EQ(xs, c.kept) << c.what;
    }
}

TEST_F(RunlineTest, WhatARowSets) {
    // Only position, flags (low eight bits), second vector and label: a runline point carries nothing else.
    GPSRunlineList list = Loaded("Type = Traverse,8,0,0,\"r\"\r\n"
                                 "  1.500,2.250,3.125,257,4.000,5.000,6.000,9131.500000,\"Gate\",ffffffff" +
                                 std::string(56, '0') + ",2.500,1\r\n");
    ASSERT_EQ(list.At(0).Count(), 1u);
    const GPSPoint& p = list.At(0).PointAt(0);
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, 2.25);
    EXPECT_EQ(p.z, 3.125);
    // 257 is 0x101, so its low eight bits leave 1.
    EXPECT_EQ(p.Flags, 1);
    EXPECT_EQ(p.Second.x, 4.0);
    EXPECT_EQ(p.Second.y, 5.0);
    EXPECT_EQ(p.Second.z, 6.0);
    EXPECT_EQ(Label(p), "Gate");
    // The row did hold a time of 9131.5, sections that were on and two trailing fields. None of
    // them reaches the point.
    EXPECT_EQ(p.Time, 0.0);
    EXPECT_FALSE(p.Sections.Any());
    EXPECT_EQ(p.Values.Count(), 0u);
    EXPECT_FALSE(p.HasValue);
}

TEST_F(RunlineTest, JoinedRowsAreThinnedToAQuarterMetre) {
    std::string rows;
    // Rows stand 0.1 m apart. From 0.0 the steps to 0.1 and 0.2 are under 0.25 m and are dropped,
    // and 0.3 is kept and becomes the next point to measure from. The last joined row, 1.0, is
    // dropped too, being 0.1 m from 0.9.
    for (int i = 0; i <= 10; ++i)
        rows += Row(UString::Format("%.3lf,0.000,0.000", 500000.0 + 0.1 * i).NarrowText(), i == 0 ? 0 : 1);
    // A row that is not joined starts afresh, however close.
    rows += Row("500001.050,0.000,0.000", 0);
    GPSRunlineList list = Loaded("Type = Traverse,8,0,0,\"r\"\r\n" + rows);
    // Near 500000 a double cannot hold tenths exactly, so the differences are rounded to
    // millimetres before they are compared.
    std::vector<double> kept;
    for (uint32_t i = 0; i < list.At(0).Count(); ++i)
        kept.push_back(std::round((list.At(0).PointAt(i).x - 500000.0) * 1000.0) / 1000.0);
    EXPECT_EQ(kept, (std::vector<double>{0.0, 0.3, 0.6, 0.9, 1.05}));
}

// Millimetres written must not change which points come back: a line that was loaded and saved loads again
// with the same points.
TEST_F(RunlineTest, LoadedLineSavesAndLoadsWithTheSamePoints) {
    // In the first case each axis moves 0.17678 m, which makes a step of 0.250005 m, just enough
    // to be kept. Rounded to millimetres, each axis moves 0.176 m, the step is 0.2489 m and the
    // point would be dropped on the next load. In the second case 0.0004 would be written as
    // 0.000, and a row of zeros is not read as a point.
    const struct {
        const char* what;
        std::string rows;
        uint32_t points;
    } cases[] = {
        {"a joined step just over a quarter metre that rounds under it",
         Row("500000.0006,6000000.0006,0.000", 0) + Row("500000.17738,6000000.17738,0.000", 1) +
             Row("500001.000,6000001.000,0.000", 1),
         3},
        {"a point next to the origin", Row("0.0004,0.0000,0.0000", 0) + Row("5.000,0.000,0.000", 1), 2},
        {"a row measured from one written in full",
         Row("500000.1846,6000000.9216,0.000", 0) + Row("500000.3614,6000001.0986,0.000", 1) +
             Row("500000.5384,6000001.2754,0.000", 1),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the third case the second row depends on the first and the third on the second. With
        // the second written in full, a third row rounded to 500000.538,6000001.275 would lie only
        // 0.2496 m from it and be lost, so the writer has to measure from what it really wrote.
        GPSRunlineList first = Loaded("Type = Traverse,8,0,0,\"r\"\r\n" + c.rows);
        ASSERT_EQ(first.At(0).Count(), c.points);
        GPSRunlineList again = RoundTrip(first);
        ASSERT_EQ(again.Count(), 1u);
        ASSERT_EQ(again.At(0).Count(), c.points);
        for (uint32_t i = 0; i < c.points; ++i) {
            const GPSPoint& a = first.At(0).PointAt(i);
            const GPSPoint& b = again.At(0).PointAt(i);
            // Half a millimetre is the most that rounding to three decimals moves a coordinate.
            EXPECT_NEAR(b.x, a.x, 0.0005) << i;
            EXPECT_NEAR(b.y, a.y, 0.0005) << i;
            EXPECT_NEAR(b.z, a.z, 0.0005) << i;
        }
    }
    // Only the rows that need it are written in full; the others stay as every terminal writes them.
    GPSRunlineList list = Loaded("Type = Traverse,8,0,0,\"r\"\r\n" + cases[0].rows);
    const std::string bytes = Saved(list);
    // The first row needs its full digits as well: from a rounded 500000.001 to 500000.17738 each
    // axis moves 0.17638 m, a step of 0.2494 m. The third row is far enough away to keep three
    // decimals.
    EXPECT_NE(bytes.find("\r\n500000.0006,6000000.0006,0,0,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n500000.17738,6000000.17738,0,1,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n500001.000,6000001.000,0.000,1,"), std::string::npos) << bytes;
}

TEST_F(RunlineTest, RowsBeforeTheFirstHeaderMakeAnABLine) {
    GPSRunlineList list = Loaded(Row("1.000,1.000,0.000", 0) + Row("9.000,1.000,0.000", 1) +
                                 "Type = Adaptive,8,0,0,\"second\"\r\n" + Row("1.000,2.000,0.000", 0));
    // Points that come before any header get a runline with the default type, and the first header
    // then starts a second one instead of renaming it.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0).Type, 1u);
    EXPECT_EQ(list.At(0).Count(), 2u);
    EXPECT_EQ(list.At(1).Type, 0u);
    EXPECT_EQ(list.At(1).Count(), 1u);
}

TEST_F(RunlineTest, IndentedTypeLineIsARowNotAHeader) {
    GPSRunlineList list = Loaded("Type = A+,8,0,0,\"one\"\r\n" + Row("1.000,1.000,0.000", 0) +
                                 "  Type = Circle,1,1,1,\"x\"\r\n");
    // A header is recognised only at the very start of a line. The indented one starts no runline
    // and adds no point either.
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).Count(), 1u);
}

TEST_F(RunlineTest, RingsAndContoursAfterLoading) {
    // A line comes back closed when its first point is joined and it has at least three points. A
    // racetrack of two keeps its type but is open, while a contour of two becomes an A-B line. The
    // last case shows that a joined first point does not make such a pair closed.
    const struct {
        const char* what;
        const char* key;
        uint32_t points;
        bool firstJoined;
        uint32_t type;
        bool closed;
    } cases[] = {
        {"ring of three", "Adaptive", 3, true, 0, true},
        {"ring of two", "Adaptive", 2, true, 0, false},
        {"first not joined", "Circle", 3, false, 6, false},
        {"contour of three", "Traverse", 3, false, 3, false},
        {"contour of two", "Traverse", 2, false, 1, false},
        {"closed contour of two", "Traverse", 2, true, 1, false},
    };
    for (const auto& c : cases) {
        std::string rows;
        // Points lie more than 10 m apart, so thinning cannot change the counts the table is
        // about.
        for (uint32_t i = 0; i < c.points; ++i)
            rows += Row(UString::Format("%.3lf,%.3lf,0.000", 100.0 + 10.0 * i, 10.0 * (i % 2)).NarrowText(),
                        i == 0 ? c.firstJoined : 1);
        GPSRunlineList list = Loaded(std::string("Type = ") + c.key + ",8,0,0,\"r\"\r\n" + rows);
        ASSERT_EQ(list.Count(), 1u) << c.what;
        EXPECT_EQ(list.At(0).Type, c.type) << c.what;
        EXPECT_EQ(list.At(0).IsClosed(), c.closed) << c.what;
    }
}

TEST_F(RunlineTest, ClosedRunlinesSurviveSaveAndLoad) {
    GPSRunlineList list;
    // The ring's first point is added unjoined. The file has no field for being closed, so saving
    // must mark that point as connected, or the ring would come back open.
    GPSRunline& ring = list.Add();
    ring.Type = GPSRunline::kRacetrack;
    for (int i = 0; i < 4; ++i)
        AddPoint(ring, 100.0 + 10.0 * (i % 2), 100.0 + 10.0 * (i / 2), i != 0);
    ring.SetClosed(true);
    GPSRunline& pair = list.Add();
    AddPoint(pair, 1.0, 1.0, false);
    AddPoint(pair, 9.0, 1.0, true);
    // Two points are too few for a ring, so this line is expected to come back open although it
    // was closed when saved.
    pair.SetClosed(true);

    GPSRunlineList loaded = RoundTrip(list);
    EXPECT_TRUE(list.At(0).PointAt(0).IsConnected()); // marked in the list as in the file
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_TRUE(loaded.At(0).IsClosed());
    EXPECT_FALSE(loaded.At(1).IsClosed());
}

TEST_F(RunlineTest, TextsWithQuotesComeBackWhole) {
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"Say \"hi\"", "a\"b"}, {"\"", "\""},           {"\"\"", "\"\"x"},
        {"end\"", "end\""},     {"\"start", "\"start"}, {"plain", "plain"},
    };
    GPSRunlineList list;
    for (const auto& c : cases) {
        GPSRunline& runline = list.Add();
        runline.SetName(UString(c.name));
        AddPoint(runline, 1.0, 1.0, false).SetLabel(c.label);
        AddPoint(runline, 5.0, 1.0, true);
    }
    const std::string bytes = Saved(list);
    // Names are written as they are; other terminals read them back the same way.
    EXPECT_NE(bytes.find(",\"Say \"hi\"\"\r\n"), std::string::npos) << bytes;
    // A label has its inner quotes doubled, because more fields follow it and a single quote would
    // end it. The name stands last on its line and can do without.
    EXPECT_NE(bytes.find(",\"a\"\"b\","), std::string::npos) << bytes;
    GPSRunlineList loaded = Loaded(bytes);
    ASSERT_EQ(loaded.Count(), std::size(cases));
    for (uint32_t i = 0; i < loaded.Count(); ++i) {
        EXPECT_EQ(Narrow(loaded.At(i).Name()), cases[i].name);
        ASSERT_EQ(loaded.At(i).Count(), 2u) << cases[i].name;
        EXPECT_EQ(Label(loaded.At(i).PointAt(0)), cases[i].label);
        EXPECT_EQ(loaded.At(i).PointAt(1).Label(), nullptr);
    }
}

TEST_F(RunlineTest, LabelsOfOtherTerminals) {
    // Their writers never double a quote: a label is read up to its next quote, as there.
    const struct {
        const char* field;
        const char* label;
    } cases[] = {
        {"\"A\"", "A"},
        {"\"\"", ""},
        {"\"a\"b\"", "a"},
        {"\"\"x\"", ""},
    };
    // An inner quote that is not doubled ends the label, so "a"b" gives a. In ""x" the second
    // quote closes the label at once; a label that really begins with a quote is written with
    // three.
    for (const auto& c : cases) {
        GPSRunlineList list =
            Loaded("Type = A-B,8,0,0,\"r\"\r\n1.000,1.000,0.000,0,0.000,0.000,0.000,0.000000," +
                   std::string(c.field) + "," + kNoSections + "\r\n");
        ASSERT_EQ(list.At(0).Count(), 1u) << c.field;
        EXPECT_EQ(Label(list.At(0).PointAt(0)), c.label) << c.field;
    }
}

TEST_F(RunlineTest, LineBreaksInTextsAreWrittenAsBlanks) {
    GPSRunlineList list;
    GPSRunline& runline = list.Add();
    runline.SetName(UString("two\r\nlines"));
    AddPoint(runline, 1.0, 1.0, false).SetLabel("x\ny");
    GPSRunlineList loaded = RoundTrip(list);
    ASSERT_EQ(loaded.Count(), 1u);
    // The carriage return and the line feed become one blank each, hence two. Written as they are,
    // they would split the header into two lines.
    EXPECT_EQ(Narrow(loaded.At(0).Name()), "two  lines");
    ASSERT_EQ(loaded.At(0).Count(), 1u);
    EXPECT_EQ(Label(loaded.At(0).PointAt(0)), "x y");
}

TEST_F(RunlineTest, VeryLongNameIsCutToWhatReadsBack) {
    GPSRunlineList list;
    list.Add().SetName(UString(std::string(10000, 'n').c_str()));
    AddPoint(list.At(0), 1.0, 1.0, false);
    GPSRunlineList loaded = RoundTrip(list);
    ASSERT_EQ(loaded.Count(), 1u);
    const std::string name = Narrow(loaded.At(0).Name());
    // The exact limit is left open: the name may be cut, but it has to stay long and hold nothing
    // except its own characters. The point row after it must still be read.
    EXPECT_GT(name.size(), 4000u);
    EXPECT_EQ(name, std::string(name.size(), 'n'));
    EXPECT_EQ(loaded.At(0).Count(), 1u);
}

TEST_F(RunlineTest, EmptyFileGivesNoRunlines) {
    for (const char* bytes : {"", "\r\n  \r\n\t\n"}) {
        WriteBytes(Path(), bytes);
        GPSRunlineList list;
        // A runline is put in first, because a file without content is a successful load and has
        // to empty the list.
        list.Add();
        EXPECT_TRUE(list.LoadRunlineFile(UString(Path().c_str())));
        EXPECT_EQ(list.Count(), 0u);
    }
}

TEST_F(RunlineTest, ReadFailureLeavesTheListAsItWas) {
    GPSRunlineList list;
    list.Add().SetName(UString("kept"));
    // Reading the start of the process's own memory fails with an I/O error.
    EXPECT_FALSE(list.LoadRunlineFile(UString("/proc/self/mem")));
    // The two calls cover different failures: /proc/self/mem opens but cannot be read at its
    // start, while this file cannot be opened. In both cases the old runlines must still be there.
    EXPECT_FALSE(list.LoadRunlineFile(UString(Path("missing.path").c_str())));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(Narrow(list.At(0).Name()), "kept");
}

TEST_F(RunlineTest, RunlinesPastTheLastNumberAreNotRead) {
    std::string bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += "Type = A-B\n1,1,0,0\n";
    GPSRunlineList list = Loaded(bytes);
    EXPECT_EQ(list.Count(), GPSRunlineList::kMaxRunlines);
    // The rows are not joined, so none would be thinned. A count of 1 shows that points of the
    // runlines left out were not added to the last one read.
    EXPECT_EQ(list.At(GPSRunlineList::kMaxRunlines - 1).Count(), 1u);
}

// Takes the first limit bytes, then refuses.
class ShortDevice : public UDevice {
public:
    explicit ShortDevice(uint32_t limit) : limit_(limit) {}
    // Returns how much was taken, which can be less than asked for, and counts limit_ down by it.
    // Once that reaches zero, further calls take nothing.
    uint32_t WriteBlock(const void* data, uint32_t count) override {
        const uint32_t taken = count < limit_ ? count : limit_;
        written.append(static_cast<const char*>(data), taken);
        limit_ -= taken;
        return taken;
    }
    std::string written;

private:
    uint32_t limit_;
};

GPSRunlineList ListOfPoints(int runlines, int points) {
    GPSRunlineList list;
    for (int r = 0; r < runlines; ++r) {
        GPSRunline& runline = list.Add();
        for (int i = 0; i < points; ++i)
            AddPoint(runline, 500000.0 + i, 6000000.0 + r, i != 0);
    }
    return list;
}

TEST_F(RunlineTest, WriteFailuresAreReported) {
    GPSRunlineList list = ListOfPoints(3, 2000);
    // Takes the whole output; its size then gives the limit that is one byte short.
    ShortDevice whole(UINT32_MAX);
    EXPECT_TRUE(list.WriteRunlineFile(whole));
    // The limits stop the output before anything is written, inside the first header, in the
    // middle, and at the very last byte. The last one catches a writer that ignores the result of
    // its final block.
    for (uint32_t limit : {0u, 10u, 70000u, static_cast<uint32_t>(whole.written.size() - 1)}) {
        ShortDevice device(limit);
        EXPECT_FALSE(list.WriteRunlineFile(device)) << limit;
    }
}

TEST_F(RunlineTest, FailedSaveLeavesTheOldFile) {
    WriteBytes(Path(), "Type = A-B,8.00000000,0.00000000,0.000,\"old\"\r\n");
    GPSRunlineList list = ListOfPoints(2, 500);

    // A file size limit makes the writes fail as a full disk would.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved = list.SaveRunlineFile(UString(Path().c_str()));
    // The limit holds for the whole process, so it is lifted before anything else is written or
    // checked. An ASSERT between setting and restoring it could return early and leave it in
    // force.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(Path()), "Type = A-B,8.00000000,0.00000000,0.000,\"old\"\r\n");
    // Only the old file may be in the folder: a failed save must not leave a partly written one
    // next to it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()),
        1);
    // Missing folders are not created by a save; it reports failure.
    EXPECT_FALSE(list.SaveRunlineFile(UString(Path("no/such/folder/Runline.path").c_str())));

    // The same list saves whole once the disk takes it.
    EXPECT_EQ(RoundTrip(list).At(1).Count(), 500u);
}

} // namespace
