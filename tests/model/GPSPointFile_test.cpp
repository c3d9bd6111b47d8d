/*
 * Checks the text form of GPS point lists in three layers: single lines, whole files and the
 * clean-up of a point list. The line tests go through Parsed and Formatted in memory, while the
 * file tests write into a temporary folder or read fixtures through ReadList and WriteList.
 * Expected text is spelled out to the byte, and round trips compare numbers within the rounding of
 * the written decimals. The memory source and NoPointListLimit are shared by the whole process, so
 * the fixture class resets them after each of its tests.
 */
#include "GPSPointFile.h"
#include "TestFiles.h"

#include "MemoryInfo.h"
#include "UFile.h"
#include "UShellServices.h"
#include "UTextTools.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Ends in a slash because fixture names are appended to it directly.
const std::string kFixtures = TestDataDir() + "/pointfiles/";

// False means either that the file did not open or that the reader gave up; callers cannot tell
// which. ListLimits is the one test that passes limitByMemory.
bool ReadList(const std::string& path, ULocus_TraversePoint& list, bool limitByMemory = false) {
    UFile file;
    if (!file.Open(UString(path.c_str()), UFile::ModeRead | UFile::ModeText)) return false;
    return ReadPointFile(list, file, limitByMemory);
}

bool WriteList(const std::string& path, ULocus_TraversePoint& list) {
    UFile file;
    if (!file.Open(UString(path.c_str()), UFile::ModeWrite | UFile::ModeText)) return false;
    const bool ok = WritePointFile(list, file);
    // Commit stands first in the condition so that it runs even after a failed write; with the
    // operands swapped, a false ok would skip it.
    return file.Commit() && ok;
}

// Starts from a default point, so a field the line lacks shows whatever the parser or the
// constructor gives it.
GPSPoint Parsed(const char* line) {
    GPSPoint point;
    ParsePointLine(line, point);
    return point;
}

std::string Formatted(const GPSPoint& point) {
    std::string line;
    FormatPointLine(point, line);
    return line;
}

// Turns a missing label into "", so it compares equal to an empty one. Tests that care about the
// difference compare Label() with nullptr themselves.
std::string Label(const GPSPoint& point) {
    return point.Label() != nullptr ? point.Label() : "";
}

// 64 hexadecimal digits of four sections each cover the 256 sections; all zero means none is set,
// whereas a line without this field reads as all set.
const char kNoSections[] = "0000000000000000000000000000000000000000000000000000000000000000";

// Gives each file test a folder of its own, so files with the same name in different tests cannot
// meet.
class PointFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pointfile_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // Both settings outlive a test; left as they were, the low memory of ListLimits would
        // reach tests that run later in the same process.
        platform::SetMemorySource({});
        NoPointListLimit = false;
        // The overload with an error code does not throw, so a failed removal cannot turn a passed
        // test into a failed one.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

// ---- the line format ----

TEST(PointLine, WrittenWithTheLibraryFormats) {
    GPSPoint point;
    // More decimals than the format keeps, to show the rounding: x ends in .678, y in .789, and
    // the time below goes from 9131.5123456 to 9131.512346.
    point.x = 612345.6784;
    point.y = 5123456.7891;
    point.z = -0.5;
    point.Flags = 129;
    point.Second = UVector::Coord3(24.0, 1.25, -2.0);
    point.Time = 9131.5123456;
    point.SetLabel("Wet spot");
    // Each digit holds four sections, lowest first: section 0 is bit 0 of the first digit (1),
    // section 5 is bit 1 of the second digit (2), hence "12" at the start.
    point.Sections.Set(0, true);
    point.Sections.Set(5, true);
    // Values and States are written in turn as pairs, so 120.5 with true and 0.0 with false become
    // "120.500,1,0.000,0".
    point.Values.Add(120.5);
    point.Values.Add(0.0);
    point.States.Add(true);
    point.States.Add(false);
    EXPECT_EQ(Formatted(point),
              "612345.678,5123456.789,-0.500,129,24.000,1.250,-2.000,9131.512346,\"Wet spot\","
              "1200000000000000000000000000000000000000000000000000000000000000,120.500,1,0.000,0");

    // A value replaces the label; texts, word, indexes and spare byte are never stored.
    point.HasValue = true;
    // Written with one decimal and without quotes; the missing quotes let the reader tell a value
    // from a label. The label is still set on the point but stays out of the line.
    point.Value = 3.3f;
    point.SetText2("plot");
    point.Word = 7;
    point.Values.Clear();
    EXPECT_EQ(Formatted(point), "612345.678,5123456.789,-0.500,129,24.000,1.250,-2.000,9131.512346,3.3,"
                                "1200000000000000000000000000000000000000000000000000000000000000");
}

TEST(PointLine, LabelsThatWouldBreakTheLine) {
    GPSPoint point;
    point.x = 1.0;
    // What comes before and after the label when x is 1 and the rest is default: 47 characters in
    // front, 65 behind with the comma.
    const std::string head = "1.000,0.000,0.000,0,0.000,0.000,0.000,0.000000,";
    const std::string tail = std::string(",") + kNoSections;

    // A quote is doubled; the reader takes it back.
    point.SetLabel("say \"hi\"");
    EXPECT_EQ(Formatted(point), head + "\"say \"\"hi\"\"\"" + tail);
    EXPECT_EQ(Label(Parsed(Formatted(point).c_str())), "say \"hi\"");

    // A line break would split the point in two.
    point.SetLabel("two\r\nlines");
    // The carriage return and the line feed each become one space, so there are two between the
    // words.
    EXPECT_EQ(Formatted(point), head + "\"two  lines\"" + tail);

    // A line the reader would skip loses the end of its label, not the point.
    point.SetLabel(std::string(700, '"').c_str());
    // Doubling turns 700 quotes into 1400 characters, so the label must be cut to fit.
    const std::string line = Formatted(point);
    EXPECT_LE(line.size(), kMaxPointLine);
    const GPSPoint back = Parsed(line.c_str());
    // Had the cut reached the sections, the field would be missing or damaged and would not read
    // back as none set.
    EXPECT_FALSE(back.Sections.Any());
    // The room left after head, tail and the two enclosing quotes is halved because each quote
    // takes two characters. With a limit of 512 that is (512 - 47 - 65 - 2) / 2 = 199. A cut
    // through the middle of a doubled quote would break the closing quote.
    EXPECT_EQ(Label(back), std::string((kMaxPointLine - head.size() - tail.size() - 2) / 2, '"'));
}

// Holds what is expected from the ninth field on; the first eight fields are alike in every row
// and are checked with fixed numbers. allSections is true where no usable sections field is found,
// and false where the zeros were read.
struct ParseCase {
    const char* line;
    const char* label;
    bool hasValue;
    float value;
    bool allSections;
    uint32_t values;
};

TEST(PointLine, NinthFieldAndSections) {
    const std::string secs = std::string(",") + kNoSections;
    // The table keeps bare pointers, so these composed lines need named strings that live as long
    // as it does.
    const std::string l1 = "1,2,3,1,4,5,6,7.5,\"a\"\"b\"" + secs;
    // The label "a" survives, but the b after its closing quote makes the reader ignore the rest,
    // so the zeros in the sections field do not count.
    const std::string l2 = "1,2,3,1,4,5,6,7.5,\"a\"b" + secs;
    // After the sections comes one pair, value 1.5 and state 1, which gives a count of one.
    const std::string l3 = "1,2,3,1,4,5,6,7.5,12.5" + secs + ",1.5,1";
    const std::string l4 = "1,2,3,1,4,5,6,7.5,\"x\",   " + std::string(kNoSections);
    const ParseCase cases[] = {
        {l1.c_str(), "a\"b", false, 0.0f, false, 0},
        {l2.c_str(), "a", false, 0.0f, true, 0},                    // closing quote not followed by a comma
        {"1,2,3,1,4,5,6,7.5,\"open", "open", false, 0.0f, true, 0}, // no closing quote
        {"1,2,3,1,4,5,6,7.5,\"\"", "", false, 0.0f, true, 0},       // fewer than three characters left
        {l3.c_str(), "", true, 12.5f, false, 1},
        {"1,2,3,1,4,5,6,7.5,12.5,ff", "", true, 12.5f, true, 0}, // fewer than three after the value
        {l4.c_str(), "x", false, 0.0f, false, 0},                // blanks before the sections
        {"1,2,3,1,4,5,6,7.5", "", false, 0.0f, true, 0},         // eight fields
        {"1,2,3,1,4,5,6,7.5,", "", false, 0.0f, true, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        const GPSPoint p = Parsed(c.line);
        EXPECT_EQ(p.x, 1.0);
        EXPECT_EQ(p.Second.z, 6.0);
        EXPECT_EQ(p.Time, 7.5);
        EXPECT_EQ(Label(p), c.label);
        EXPECT_EQ(p.HasValue, c.hasValue);
        EXPECT_EQ(p.Value, c.value);
        EXPECT_EQ(p.Sections.IsAll(true), c.allSections);
        // "Not all set" would also hold for a half-read field, so none may be set here.
        if (!c.allSections) {
            EXPECT_FALSE(p.Sections.Any());
        }
        EXPECT_EQ(p.Values.Count(), c.values);
    }
}

TEST(PointLine, NumbersAsTheScanReadsThem) {
    // Blanks and bytes outside "!" to "z" before a field, "+" and hexadecimal as the C library reads
    // them, flags cut to eight bits, unreadable numbers as 0.
    const GPSPoint p = Parsed("  1.5,+2.25,0x10,257,abc,1e2,-.5");
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, 2.25);
    EXPECT_EQ(p.z, 16.0);
    // 257 is 256 + 1, and the low eight bits leave 1.
    EXPECT_EQ(p.Flags, 1);
    // The unreadable "abc" gives 0 without stopping the line: the next field still reads 1e2 as
    // 100.
    EXPECT_EQ(p.Second.x, 0.0);
    EXPECT_EQ(p.Second.y, 100.0);
    EXPECT_EQ(p.Second.z, -0.5);
    // The line ends after seven fields, so the time stays 0 and the sections default to all.
    EXPECT_EQ(p.Time, 0.0);
    EXPECT_TRUE(p.Sections.IsAll(true));
}

TEST(PointLine, NumbersReadAsTheLibraryParsersReadThem) {
    // The reader finds plain decimals itself; it must give what the formatted scan (fields 1 to 7) and
    // StrToDouble (time, value, bin values) give.
    std::mt19937 random(7);
    // Forms at the edge of a plain decimal: signs without digits, exponents, hexadecimal,
    // infinities, trailing letters, and more digits than a double can hold. Random decimals are
    // added below from a fixed seed, so a failure can be repeated.
    std::vector<std::string> texts = {"0",
                                      "-0.000",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "1e3",
                                      "1.5E-2",
                                      "0x1A",
                                      "+2.5",
                                      "inf",
                                      "-nan",
                                      "12ab",
                                      "1.2.3",
                                      "-",
                                      ".",
                                      "9.99999999999999999",
                                      "1234567890.12345",
                                      "123456789012.3456",
                                      "4294967296.5",
                                      "0.000000000000001"};
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 18);
    for (int i = 0; i < 2000; ++i) {
        std::string text = i % 3 == 0 ? "-" : "";
        const int n = length(random);
        // May equal n, in which case the loop never meets it and the text has no decimal point.
        // For three digits, 0 gives ".123", 1 gives "1.23" and 3 gives "123".
        const int point = std::uniform_int_distribution<int>(0, n)(random);
        for (int d = 0; d < n; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Starts at 0 because the scan leaves it alone when the text is no number, as with "-",
        // and the reader must give 0 there too.
        double scanned = 0.0;
        ScanText(text.c_str(), "%lf", &scanned);
        const double number = StrToDouble(text.c_str(), nullptr, 30);
        // The same text stands as x, which must match the scan, and as time, ninth field and first
        // bin value, which must match StrToDouble. The final 1 is the state that completes the bin
        // pair.
        const std::string line =
            text + ",0,0,0,0,0,0," + text + "," + text + "," + kNoSections + "," + text + ",1";
        const GPSPoint p = Parsed(line.c_str());
        // NaN never equals itself, so it needs a check of its own.
        if (std::isnan(scanned)) {
            EXPECT_TRUE(std::isnan(p.x));
        } else {
            EXPECT_EQ(p.x, scanned);
            // -0.0 and 0.0 compare equal, so a sign lost from "-0.000" would go unnoticed without
            // this.
            EXPECT_EQ(std::signbit(p.x), std::signbit(scanned));
        }
        EXPECT_EQ(p.Time, number);
        EXPECT_EQ(p.Value, static_cast<float>(number));
        ASSERT_EQ(p.Values.Count(), 1u);
        EXPECT_EQ(p.Values.begin()[0], number);
    }
}

// ---- whole files ----

TEST_F(PointFileTest, RandomPointsRoundTrip) {
    std::mt19937 random(20240611);
    // Keeps any two points within about 42.5 km (a square of 30 km sides), because the reader
    // drops points that jump too far; a dropped point would break the count and the pairing by
    // index.
    std::uniform_real_distribution<double> offset(-15000.0, 15000.0);
    std::uniform_real_distribution<double> small(-50.0, 50.0);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> bins(0, 25);
    // Holds the characters that matter to the format, such as commas, quotes and braces, and bytes
    // above 127. Line breaks are left out because they are written as spaces and would not come
    // back equal.
    const char labelChars[] = "abc XYZ,\"'{}\xe9\xfc\x80\t";

    ULocus_TraversePoint list;
    for (int i = 0; i < 500; ++i) {
        GPSPoint& p = list.AddPoint();
        p.x = 500000.0 + offset(random);
        p.y = 5000000.0 + offset(random);
        p.z = small(random);
        p.Flags = static_cast<uint8_t>(byte(random));
        p.Second = UVector::Coord3(small(random), small(random), small(random));
        p.Time = 9000.0 + std::abs(small(random));
        // 64 of 256 byte values set a section, so about a quarter are on.
        for (int s = 0; s < 256; ++s)
            p.Sections.Set(static_cast<uint16_t>(s), byte(random) < 64);
        // Points that get a value get a label as well, which shows below that the value wins.
        if (byte(random) < 100) {
            p.HasValue = true;
            p.Value = static_cast<float>(small(random));
        }
        std::string label;
        // Builds 0 to 19 characters. The - 1 leaves out the terminating zero of the array, which
        // would end a label early.
        for (int n = byte(random) % 20; n > 0; --n)
            label.push_back(labelChars[byte(random) % (sizeof labelChars - 1)]);
        p.SetLabel(label.c_str());
        p.SetText2("not stored");
        p.Word = 5;
        p.Index1 = 6;
        p.Spare = 1;
        // Adds a value and its state together, since the format writes them as pairs; 0 to 25
        // pairs include a point with no bins.
        for (int b = bins(random); b > 0; --b) {
            p.Values.Add(small(random));
            p.States.Add(byte(random) < 128);
        }
    }
    // The flags are random, and a first point marked as joined would make the list read back as
    // closed.
    list.PointAt(0).Flags &= static_cast<uint8_t>(~GPSPoint::kJoined); // an open list

    ASSERT_TRUE(WriteList(Path("random.path"), list));
    ULocus_TraversePoint back;
    ASSERT_TRUE(ReadList(Path("random.path"), back));
    ASSERT_EQ(back.Count(), list.Count());
    EXPECT_FALSE(back.IsClosed());
    for (uint32_t i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        const GPSPoint& a = list.PointAt(i);
        const GPSPoint& b = back.PointAt(i);
        // Survives: geometry to the millimetre, time to the microday, value to a tenth, flags, sections,
        // the label when no value is present, the bins.
        EXPECT_NEAR(b.x, a.x, 0.00051);
        // Three decimals can move a number by half of 0.001; the extra 0.00001 allows for binary
        // rounding. The time and value limits follow the same rule for six decimals and one.
        EXPECT_NEAR(b.y, a.y, 0.00051);
        EXPECT_NEAR(b.z, a.z, 0.00051);
        EXPECT_EQ(b.Flags, a.Flags);
        EXPECT_NEAR(b.Second.x, a.Second.x, 0.00051);
        EXPECT_NEAR(b.Second.y, a.Second.y, 0.00051);
        EXPECT_NEAR(b.Second.z, a.Second.z, 0.00051);
        EXPECT_NEAR(b.Time, a.Time, 0.00000051);
        EXPECT_EQ(b.HasValue, a.HasValue);
        if (a.HasValue) {
            EXPECT_NEAR(b.Value, a.Value, 0.0501);
            EXPECT_EQ(b.Label(), nullptr);
        } else {
            // Goes through the helper because a random label may be empty, and null and "" count
            // as the same here.
            EXPECT_EQ(Label(b), Label(a));
        }
        EXPECT_EQ(b.Sections, a.Sections);
        ASSERT_EQ(b.Values.Count(), a.Values.Count());
        for (uint32_t v = 0; v < b.Values.Count(); ++v) {
            EXPECT_NEAR(b.Values.begin()[v], a.Values.begin()[v], 0.00051);
            EXPECT_EQ(b.States.begin()[v], a.States.begin()[v]);
        }
        // Lost: the second text, word, indexes and spare byte.
        EXPECT_EQ(b.Text2(), nullptr);
        EXPECT_EQ(b.Word, 0);
        // -1 is the default, not the 6 set above, so the index was neither stored nor made up.
        EXPECT_EQ(b.Index1, -1);
        EXPECT_EQ(b.Spare, 0);
    }

    // Written again, the file is the same: what was read is what was written.
    ASSERT_TRUE(WriteList(Path("again.path"), back));
    // Stricter than the limits above: the first write has done the rounding, so the second must
    // find nothing left to change.
    EXPECT_EQ(ReadBytes(Path("again.path")), ReadBytes(Path("random.path")));
}

TEST_F(PointFileTest, ATrailFromAnotherTerminalIsWrittenBackByteForByte) {
    ULocus_TraversePoint list;
    ASSERT_TRUE(ReadList(kFixtures + "terminal_trail.path", list));
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.PointAt(0).Values.Count(), 2u);
    EXPECT_TRUE(list.PointAt(2).HasValue);
    EXPECT_EQ(Label(list.PointAt(3)), "Wet spot");
    // Bytes above 127 are compared raw, so the label must pass through without any change of
    // encoding.
    EXPECT_EQ(Label(list.PointAt(4)), "\xd6lsaat \xe9");
    ASSERT_TRUE(WriteList(Path("copy.path"), list));
    EXPECT_EQ(ReadBytes(Path("copy.path")), ReadBytes(kFixtures + "terminal_trail.path"));
}

TEST_F(PointFileTest, ClosedListsMarkTheirFirstPoint) {
    ULocus_TraversePoint ring;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 100.0}})
        ring.AddPoint() = GPSPoint(UVector::Coord3(500000.0 + x, 5000000.0 + y, 0.0));
    ring.SetClosed(true);
    ASSERT_TRUE(WriteList(Path("ring.path"), ring));
    // The closed state travels in the flags of the first point, which the reader turns back into a
    // closed list.
    EXPECT_TRUE(ring.PointAt(0).IsConnected());
    // 15 characters and the two of the line end make 17; the carriage return is part of the format
    // even though the file is opened as text.
    EXPECT_EQ(ReadBytes(Path("ring.path")).substr(0, 17), "Type = Traverse\r\n");

    ULocus_TraversePoint back;
    ASSERT_TRUE(ReadList(Path("ring.path"), back));
    EXPECT_TRUE(back.IsClosed());
    // No repeat of the first corner is added to close the ring.
    EXPECT_EQ(back.Count(), 3u);
}

// check runs after the count has been asserted, so it may index points up to count - 1.
struct FixtureCase {
    const char* file;
    uint32_t count;
    std::function<void(const ULocus_TraversePoint&)> check;
};

TEST_F(PointFileTest, ReaderRules) {
    const FixtureCase cases[] = {
        {"header_brace.path", 3,
         [](const ULocus_TraversePoint& l) {
             EXPECT_EQ(l.PointAt(2).x, 500002.0);
             EXPECT_NEAR(l.PointAt(1).Time, 9131.5001, 1e-9);
         }},
        {"no_header.path", 2,
         [](const ULocus_TraversePoint& l) {
             EXPECT_EQ(l.PointAt(0).x, 500000.0);
             EXPECT_EQ(Label(l.PointAt(0)), "Rock");
             EXPECT_FALSE(l.PointAt(0).Sections.Any());
         }},
        {"seven_fields.path", 2,
         [](const ULocus_TraversePoint& l) {
             const GPSPoint& p = l.PointAt(1);
             // The flags are the fourth field, so even a line this short still carries the
             // connection.
             EXPECT_TRUE(p.IsConnected());
             EXPECT_EQ(p.Second.x, 3.0);
             EXPECT_EQ(p.Time, 0.0);
             EXPECT_TRUE(p.Sections.IsAll(true));
             EXPECT_EQ(p.Label(), nullptr);
             EXPECT_EQ(p.Values.Count(), 0u);
         }},
        {"legacy_sections.path", 3,
         [](const ULocus_TraversePoint& l) {
             // 32 and 34 digits are the older 128-section form: old section k is sections 2k and 2k + 1.
             for (uint32_t i = 0; i < 2; ++i) {
                 // Old sections 0 and 1 widen to 0, 1 and 2, 3, so the first four are expected.
                 Bits256 widened;
                 for (uint16_t s = 0; s < 4; ++s)
                     widened.Set(s, true);
                 EXPECT_EQ(l.PointAt(i).Sections, widened);
             }
             EXPECT_EQ(l.PointAt(2).Sections, Bits256(3));
         }},
        {"long_line.path", 4,
         [](const ULocus_TraversePoint& l) {
             // The 600-character label's line is skipped; 512 characters and blanks at either end are not.
             EXPECT_EQ(l.PointAt(1).x, 500001.0);
             EXPECT_EQ(Label(l.PointAt(1)), std::string(383, 'y'));
             EXPECT_EQ(l.PointAt(2).x, 500002.0);
             EXPECT_EQ(l.PointAt(3).x, 500003.0);
             EXPECT_FALSE(l.PointAt(3).Sections.IsAll(true));
         }},
        {"jump.path", 3,
         [](const ULocus_TraversePoint& l) {
             // The gap and the point 60 km away go; the next is measured from the last one kept.
             EXPECT_EQ(l.PointAt(0).x, 500000.0);
             EXPECT_EQ(l.PointAt(1).x, 500100.0);
             EXPECT_EQ(l.PointAt(2).x, 500200.0);
             EXPECT_FALSE(l.IsClosed());
         }},
        {"closing_repeat.path", 4,
         [](const ULocus_TraversePoint& l) {
             // The last point of the file repeats the first: it is removed and the list is marked
             // closed instead, leaving four real corners.
             EXPECT_TRUE(l.IsClosed());
             EXPECT_EQ(l.PointAt(3).y, 5000100.0);
         }},
        {"value_pairs.path", 2,
         [](const ULocus_TraversePoint& l) {
             const GPSPoint& p = l.PointAt(0);
             // A failed ASSERT leaves this lambda at once, which protects the access to index 24
             // below.
             ASSERT_EQ(p.Values.Count(), 25u);
             EXPECT_EQ(p.Values.begin()[24], 24.5);
             EXPECT_FALSE(p.States.begin()[0]);
             EXPECT_TRUE(p.States.begin()[1]);
             EXPECT_TRUE(l.PointAt(1).HasValue);
             EXPECT_EQ(l.PointAt(1).Value, 2.5f);
         }},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        ULocus_TraversePoint list;
        ASSERT_TRUE(ReadList(kFixtures + c.file, list));
        ASSERT_EQ(list.Count(), c.count);
        c.check(list);
    }
}

TEST_F(PointFileTest, EmptyAndDegenerateFiles) {
    const std::string line =
        "500000.000,5000000.000,0.000,0,0.000,0.000,0.000,0.000,\"\"," + std::string(kNoSections);
    // Pairs a file's whole text with the number of points expected. The last two rows differ by
    // one x: 100000 trailing blanks do not count towards the line length, but a character behind
    // them makes them part of the line, which is then too long and skipped.
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0},
        {"Type = Traverse\r\n", 0},
        {"Type = Traverse\r\n{\r\n", 0},
        {"  TYPE = traverse and more\n" + line + "\n", 1}, // header without a brace, text after it
        {"\r\n\r\n   \r\n" + line + "\r\n\r\n}\r\n", 1},
        {line, 1},                                   // no line end at the end of the file
        {"500000.0\r,5000000.0,0,0,0,0,0\n", 1},     // a lone carriage return is dropped
        {"nan,1,1,0,0,0,0\ninf,0,0,0,0,0,0\n", 0},   // positions that cannot be measured
        {std::string(100000, ' ') + "\n" + line, 1}, // a blank line longer than a read block
        {std::string(100000, 'x') + "\n" + line, 1}, // a long line across read blocks
        {line + std::string(100000, ' ') + "\n", 1}, // trailing blanks across read blocks
        {line + std::string(100000, ' ') + "x\n", 0},
    };
    for (const auto& [text, count] : cases) {
        // Some texts run to 100000 characters, so the trace shows just the start.
        SCOPED_TRACE(text.substr(0, 60));
        WriteBytes(Path("case.path"), text);
        ULocus_TraversePoint list;
        list.AddPoint().x = 1.0; // cleared first
        // Even a file without a usable point is a successful read; failure is kept for a medium
        // that cannot be read.
        ASSERT_TRUE(ReadList(Path("case.path"), list));
        EXPECT_EQ(list.Count(), count);
    }
}

TEST_F(PointFileTest, ListLimits) {
    std::string text;
    // Points one unit apart are too far from each other to be dropped as repeats, so the count
    // depends on the memory limit alone.
    for (int i = 0; i < 1001; ++i)
        text += std::to_string(500000 + i) + ".000,5000000.000,0.000,1,0.000,0.000,0.000\r\n";
    WriteBytes(Path("many.path"), text);

    // Trimming needs limitByMemory, short memory and no NoPointListLimit together, which the first
    // row alone has: 1000 - 249 = 751 points remain, and adding the last gives 752.
    struct Case {
        bool limitByMemory;
        bool lowMemory;
        bool noLimit;
        uint32_t count;
    };
    // With memory short, the oldest quarter less one (249 of 1000) goes before point 1001 is added.
    const Case cases[] = {{true, true, false, 752},
                          {false, true, false, 1001},
                          {true, false, false, 1001},
                          {true, true, true, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Reports 1048576 when memory is to be short and 4294967296 otherwise. The flag is
        // captured by value because the source stays installed until TearDown, after the table is
        // gone.
        platform::SetMemorySource(
            [low = c.lowMemory]() -> std::optional<uint64_t> { return low ? (1u << 20) : (1ull << 32); });
        NoPointListLimit = c.noLimit;
        ULocus_TraversePoint list;
        ASSERT_TRUE(ReadList(Path("many.path"), list, c.limitByMemory));
        ASSERT_EQ(list.Count(), c.count);
        // Shows that the points went from the front: with 752 left, the first is 500000 + 249 =
        // 500249; with all 1001 it is 500000.
        EXPECT_EQ(list.PointAt(0).x, 500000.0 + (1001 - c.count));
    }
}

TEST_F(PointFileTest, FailuresAreReported) {
    // A medium that fails while being read.
    ULocus_TraversePoint list;
    UFile broken;
    // On Linux this opens normally, but reading from its start gives an error and not an end of
    // file, so the reader must not take it for an empty list.
    ASSERT_TRUE(broken.Open(UString("/proc/self/mem"), UFile::ModeRead | UFile::ModeText));
    EXPECT_FALSE(ReadPointFile(list, broken, false));

    // A full disk: more than the stream buffers.
    for (int i = 0; i < 2000; ++i)
        list.AddPoint().x = 1.0 + i;
    UFile full;
    // This device opens normally and then refuses writes as if the disk were full.
    ASSERT_TRUE(full.Open(UString("/dev/full"), UFile::ModeWrite | UFile::ModeText));
    // With a short list the data could still sit in the buffer here, and the error would not show
    // before Commit.
    EXPECT_FALSE(WritePointFile(list, full));
    EXPECT_FALSE(full.Commit());
}

// In the first row 10.1 goes because it is 0.1 from 10, while 10.3 is measured from 10, the last
// point kept, and stays at 0.3. In the second, 20 is measured from 10 and not from the dropped
// 70000. In the third, 10.2 lies within 0.2 of the first point and goes as the closing repeat.
TEST(CleanPathPoints, RemovesGapsRepeatsJumpsAndTheClosingRepeat) {
    struct Case {
        std::vector<double> xs; // y = z = 0; x = 0 is a gap
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{0, 10, 10.1, 10.3, 0, 20}, {10, 10.3, 20}},
        {{10, 70000, 20}, {10, 20}},
        {{10, 20, 30, 10.2}, {10, 20, 30}},
        {{10, 10.1}, {10}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ULocus_TraversePoint list;
        for (double x : c.xs)
            list.AddPoint().x = x;
        // An empty list is a success too, as the last row shows.
        EXPECT_TRUE(CleanPathPoints(list));
        std::vector<double> kept;
        for (uint32_t i = 0; i < list.Count(); ++i)
            kept.push_back(list.PointAt(i).x);
        // Exact comparison: the points that stay keep their order and are not moved.
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
