/*
 * Checks that typed settings survive being written into a key tree, saved as text and read back,
 * and pins the exact text of the saved file. The fixture gives each of its tests a fresh temporary
 * directory, and its round-trip helper takes a write and a read function so that one body covers
 * many value types. A sample record sends both directions through one serialiser, which makes
 * defaults, nesting and line order testable together. The plain tests work on a bare tree without
 * a file, where a value can read differently than it does after a trip through text.
 */
#include "TestFiles.h"
#include "UDBFileText.h"
#include "USettingsKeys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Copies the narrow text into a std::string, so that comparisons look at characters and not at
// pointers.
std::string N(const UString& s) {
    return s.NarrowText();
}

// A settings record in the usual shape: one serialiser for both directions.
struct RadioSetup {
    // The starting values differ from the defaults passed in Serialize, so a default that was not
    // stored shows up as a failed comparison.
    UString title;
    bool enabled = false;
    uint8_t mode = 0;
    uint16_t port = 0;
    int16_t offset = 0;
    uint32_t serial = 0;
    int32_t baud = 0;
    int32_t plot = 0;
    double delay = 0;

    // The write flag alone chooses the direction: 1 copies the fields into the tree, 0 fills them
    // from it. The order of the calls is also the order of the lines in a newly saved file, so
    // moving a call changes the expected bytes in the save test.
    bool Serialize(UItem& node, uint8_t write) {
        UDBase::SerializeString(node, write, "Title", &title, UString("Base"));
        UDBase::SerializeBool(node, write, "Enabled", &enabled, true);
        UDBase::SerializeInt32(node, write, "Baud", &baud, 38400);
        // The section is a child of node, and the two calls that follow go to it. Port then goes
        // to node again, which is why it appears after the closing brace in the saved text.
        UItem& repeater = UDBase::OpenKey(node, UString("Repeater"));
        UDBase::SerializeUInt8(repeater, write, "Mode", &mode, 1);
        UDBase::SerializeDouble(repeater, write, "Delay", &delay, 0.5);
        UDBase::SerializeUInt16(node, write, "Port", &port, 3);
        UDBase::SerializeInt16(node, write, "Offset", &offset, -7);
        UDBase::SerializeULong(node, write, "Serial", &serial, 4000000000u);
        // Plot goes through the signed pair, which writes -1 as "-1". Baud uses the other 32-bit
        // family, where the same -1 becomes 4294967295 in the file.
        if (write)
            UDBase::WriteSignedInt32(node, "Plot", &plot);
        else
            UDBase::ReadSignedInt32(node, "Plot", &plot, -1);
        return true;
    }
    bool Save(const std::string& path) {
        UDBFileText file{UString(path.c_str())};
        Serialize(file, 1);
        return file.Save();
    }
    // The serialiser runs even when the file is missing, so every field gets its default.
    bool Load(const std::string& path) {
        UDBFileText file{UString(path.c_str())};
        const bool loaded = file.Load();
        Serialize(file, 0);
        return loaded;
    }
};

class USettingsKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/usettingskeys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }

    // Writes one key, checks its line in the saved file, and reads it back from the file and from the
    // tree that was written.
    template <class T, class Write, class Read>
    void RoundTrip(const char* what, Write write, Read read, T value, const char* line, T expected) {
        // The many cases share these assertions, so the trace is what tells which case failed.
        SCOPED_TRACE(what);
        UDBFileText out{UString(PathOf("K.ini").c_str())};
        ASSERT_TRUE(write(out, "Key", &value));
        ASSERT_TRUE(out.Save());
        // Save adds the FileType and FileVersion lines after the key, so the comparison covers the
        // complete file and would also notice an extra key.
        EXPECT_EQ(ReadBytes(PathOf("K.ini")),
                  std::string(line) + "\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n");
        // The tree that was written still holds the full value, so it is compared with value. Only
        // the copy that went through text is compared with expected. The changed case of the key
        // shows that lookup ignores case.
        T same{};
        EXPECT_TRUE(read(out, "KEY", &same, T{}));
        EXPECT_EQ(same, value);

        UDBFileText in{UString(PathOf("K.ini").c_str())};
        ASSERT_TRUE(in.Load());
        T got{};
        EXPECT_TRUE(read(in, "key", &got, T{}));
        // The branch has to be chosen at compile time, because EXPECT_NEAR does not compile for
        // UString. The tolerance of 5e-13 is half a unit of the twelfth decimal, the largest error
        // that rounding to twelve decimals brings in.
        if constexpr (std::is_floating_point_v<T>)
            EXPECT_NEAR(got, expected, 5e-13);
        else
            EXPECT_EQ(got, expected);
    }

    fs::path dir_;
};

// A failed ASSERT inside RoundTrip leaves the helper but not this test, so the later cases still
// run.
TEST_F(USettingsKeysTest, EveryFamilyRoundTripsThroughAFile) {
    RoundTrip("bool", UDBase::WriteBool, UDBase::ReadBool, true, "\"Key\" = 1", true);
    RoundTrip("uint8", UDBase::WriteUInt8, UDBase::ReadUInt8, uint8_t{255}, "\"Key\" = 255", uint8_t{255});
    RoundTrip("int8", UDBase::WriteInt8, UDBase::ReadInt8, int8_t{-7}, "\"Key\" = -7", int8_t{-7});
    RoundTrip("uint16", UDBase::WriteUInt16, UDBase::ReadUInt16, uint16_t{65535}, "\"Key\" = 65535",
              uint16_t{65535});
    RoundTrip("int16", UDBase::WriteInt16, UDBase::ReadInt16, int16_t{-5}, "\"Key\" = -5", int16_t{-5});
    RoundTrip("int16 min", UDBase::WriteInt16, UDBase::ReadInt16, int16_t{INT16_MIN}, "\"Key\" = -32768",
              int16_t{INT16_MIN});
    // 2^31 is the first value that does not fit a signed 32-bit number, so a detour through
    // int32_t on either side would show here.
    RoundTrip("ulong 2^31", UDBase::WriteULong, UDBase::ReadULong, 2147483648u, "\"Key\" = 2147483648",
              2147483648u);
    RoundTrip("ulong max", UDBase::WriteULong, UDBase::ReadULong, 4294967295u, "\"Key\" = 4294967295",
              4294967295u);
    // This family stores the bit pattern as unsigned: -1 becomes 2^32 - 1 = 4294967295, and
    // reading has to turn it back into -1.
    RoundTrip("int32 -1 as unsigned", UDBase::WriteInt32, UDBase::ReadInt32, -1, "\"Key\" = 4294967295", -1);
    RoundTrip("int32 min as unsigned", UDBase::WriteInt32, UDBase::ReadInt32, int32_t{INT32_MIN},
              "\"Key\" = 2147483648", int32_t{INT32_MIN});
    RoundTrip("int32 max", UDBase::WriteInt32, UDBase::ReadInt32, int32_t{INT32_MAX}, "\"Key\" = 2147483647",
              int32_t{INT32_MAX});
    RoundTrip("signed -1", UDBase::WriteSignedInt32, UDBase::ReadSignedInt32, -1, "\"Key\" = -1", -1);
    RoundTrip("signed min", UDBase::WriteSignedInt32, UDBase::ReadSignedInt32, int32_t{INT32_MIN},
              "\"Key\" = -2147483648", int32_t{INT32_MIN});
    RoundTrip("double 2.5", UDBase::WriteDouble, UDBase::ReadDouble, 2.5, "\"Key\" = 2.500000000000", 2.5);
    RoundTrip("double 0.1", UDBase::WriteDouble, UDBase::ReadDouble, 0.1, "\"Key\" = 0.100000000000", 0.1);
    RoundTrip("double negative", UDBase::WriteDouble, UDBase::ReadDouble, -1234.000000000001,
              "\"Key\" = -1234.000000000001", -1234.000000000001);
    // The excess of 4e-13 is below half of 1e-12, so the text rounds down to 1.000000000000. The
    // tree still returns 1.0000000000004, while the file returns 1.0.
    RoundTrip("double rounded to 12 decimals", UDBase::WriteDouble, UDBase::ReadDouble, 1.0000000000004,
              "\"Key\" = 1.000000000000", 1.0);
    RoundTrip("double UTM northing", UDBase::WriteDouble, UDBase::ReadDouble, 15123456.75,
              "\"Key\" = 15123456.750000000000", 15123456.75);
    // The lambda gives SetString the node, key and pointer shape in which RoundTrip calls its
    // write argument.
    const auto setString = [](UItem& n, const char* k, const UString* f) {
        return UDBase::SetString(n, k, f);
    };
    // Quotes inside a text are written without an escape, so reading stops at the second quote: a
    // "b is saved in full but comes back as "a ".
    RoundTrip("text", setString, UDBase::ReadString, UString("a \"b"), "\"Key\" = \"a \"b\"", UString("a "));
    // Leading blanks are in the file but are dropped on reading, while trailing blanks stay.
    RoundTrip("text blanks", setString, UDBase::ReadString, UString("  x  "), "\"Key\" = \"  x  \"",
              UString("x  "));
    RoundTrip("empty text", setString, UDBase::ReadString, UString(), "\"Key\" = \"\"", UString());

    const char* green = "Green";
    UDBFileText color{UString(PathOf("C.ini").c_str())};
    // WriteText takes the address of the char pointer, in line with the other writers, which take
    // the address of the value.
    EXPECT_TRUE(UDBase::WriteText(color, "Color", &green));
    ASSERT_TRUE(color.Save());
    EXPECT_EQ(ReadBytes(PathOf("C.ini")),
              "\"Color\" = \"Green\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n");
    ASSERT_TRUE(color.Load());
    UString text;
    EXPECT_TRUE(UDBase::ReadString(color, "color", &text, UString("none")));
    EXPECT_EQ(N(text), "Green");
}

TEST_F(USettingsKeysTest, MissingFileGivesEveryDefault) {
    RadioSetup r;
    EXPECT_FALSE(r.Load(PathOf("None.ini")));
    EXPECT_EQ(N(r.title), "Base");
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.baud, 38400);
    EXPECT_EQ(r.mode, 1);
    // 0.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(r.delay, 0.5);
    EXPECT_EQ(r.port, 3);
    EXPECT_EQ(r.offset, -7);
    EXPECT_EQ(r.serial, 4000000000u);
    EXPECT_EQ(r.plot, -1);
}

TEST_F(USettingsKeysTest, RecordSaveLoadSaveGivesTheSameBytes) {
    RadioSetup r;
    // The numbers sit at or near the ends of their types, so that a wrong width or sign in one
    // serialiser call changes the text.
    r.title = "Rover 2";
    r.enabled = false;
    r.baud = -1;
    r.mode = 200;
    r.delay = -0.25;
    r.port = 65535;
    r.offset = -32768;
    r.serial = 3000000000u;
    r.plot = -1;
    ASSERT_TRUE(r.Save(PathOf("Radio.ini")));
    const std::string first = ReadBytes(PathOf("Radio.ini"));
    EXPECT_EQ(first, "\"Title\" = \"Rover 2\"\r\n"
                     "\"Enabled\" = 0\r\n"
                     "\"Baud\" = 4294967295\r\n"
                     "\"Repeater\" {\r\n"
                     "  \"Mode\" = 200\r\n"
                     "  \"Delay\" = -0.250000000000\r\n"
                     "}\r\n"
                     "\"Port\" = 65535\r\n"
                     "\"Offset\" = -32768\r\n"
                     "\"Serial\" = 3000000000\r\n"
                     "\"Plot\" = -1\r\n"
                     "\"FileType\" = 0\r\n"
                     "\"FileVersion\" = 1\r\n");

    // A second record with untouched fields takes everything from the file. Saving it over the
    // same path and getting equal bytes shows that loading lost nothing that saving writes.
    RadioSetup back;
    ASSERT_TRUE(back.Load(PathOf("Radio.ini")));
    ASSERT_TRUE(back.Save(PathOf("Radio.ini")));
    EXPECT_EQ(ReadBytes(PathOf("Radio.ini")), first);
    EXPECT_EQ(back.baud, -1);
    EXPECT_EQ(back.serial, 3000000000u);
    EXPECT_EQ(back.offset, -32768);
}

TEST(USettingsKeys, ReadingAMissingKeyStoresTheDefaultAndChangesNothing) {
    UStringValue node;
    bool b = false;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t ul = 0;
    int32_t i32 = 0, s32 = 0;
    double d = 0;
    // Starts with a text so that both replacing it with the default and clearing it later are
    // visible.
    UString text("old");
    EXPECT_FALSE(UDBase::ReadBool(node, "K", &b, true));
    // The defaults differ in value or type from call to call, so a result that ended up in the
    // wrong variable would be noticed.
    EXPECT_FALSE(UDBase::ReadUInt8(node, "K", &u8, 8));
    EXPECT_FALSE(UDBase::ReadUInt16(node, "K", &u16, 16));
    EXPECT_FALSE(UDBase::ReadInt16(node, "K", &i16, -16));
    EXPECT_FALSE(UDBase::ReadULong(node, "K", &ul, 32));
    EXPECT_FALSE(UDBase::ReadInt32(node, "K", &i32, -32));
    EXPECT_FALSE(UDBase::ReadSignedInt32(node, "K", &s32, -33));
    EXPECT_FALSE(UDBase::ReadDouble(node, "K", &d, 1.5));
    EXPECT_FALSE(UDBase::SerializeString(node, 0, "K", &text, UString("dflt")));
    // Reading must not create the key it looks for, or a later save would write keys nobody set.
    EXPECT_EQ(node.Count(), 0u);
    EXPECT_TRUE(b);
    EXPECT_EQ(u8, 8);
    EXPECT_EQ(u16, 16);
    EXPECT_EQ(i16, -16);
    EXPECT_EQ(ul, 32u);
    EXPECT_EQ(i32, -32);
    EXPECT_EQ(s32, -33);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(N(text), "dflt");
    // GetString has no default to fall back on: it reports the missing key and empties the target.
    EXPECT_FALSE(UDBase::GetString(node, "K", &text));
    EXPECT_EQ(N(text), "");
}

TEST(USettingsKeys, KeysInTheTree) {
    UStringValue node;
    uint16_t port = 3;
    UDBase::WriteUInt16(node, "BAUD", &port);
    port = 4;
    UDBase::WriteUInt16(node, "baud", &port); // same key, last value wins
    EXPECT_EQ(node.Count(), 1u);
    uint16_t got = 0;
    EXPECT_TRUE(UDBase::ReadUInt16(node, "Baud", &got, 0));
    EXPECT_EQ(got, 4);
    bool flag = false;
    // The stored number is 4, so a bool read takes a nonzero value as true and not just 1.
    EXPECT_TRUE(UDBase::ReadBool(node, "Baud", &flag, false));
    EXPECT_TRUE(flag);

    // Present without value: 0, not the default.
    node.ChildByPath("Empty");
    double d = 9;
    EXPECT_TRUE(UDBase::ReadDouble(node, "Empty", &d, 9));
    EXPECT_EQ(d, 0.0);

    int16_t minus = -5;
    UDBase::WriteInt16(node, "Neg", &minus);
    EXPECT_TRUE(UDBase::ReadUInt16(node, "Neg", &got, 1));
    EXPECT_EQ(got, 65531); // the same tree keeps the typed value's low bits

    // A key that holds a value becomes a section when opened, and a written key loses its children.
    UItem& section = UDBase::OpenKey(node, UString("Baud"));
    // Opening Baud as a section has dropped its number 4. The key still exists, so the read below
    // succeeds with 0 and does not use the default 7.
    UDBase::WriteUInt16(section, "Inner", &port);
    EXPECT_EQ(node.ChildByPath("Baud").Count(), 1u);
    EXPECT_TRUE(UDBase::ReadUInt16(node, "Baud", &got, 7));
    EXPECT_EQ(got, 0);
    // Writing a value turns the section back into a plain key, and Inner goes with it.
    UDBase::WriteUInt16(node, "Baud", &port);
    EXPECT_EQ(node.ChildByPath("Baud").Count(), 0u);
}

// Once saved, the value is the text "-5", and the unsigned read clamps it to 0. Without the file
// the same read gives 65536 - 5 = 65531, so the result depends on whether the tree was reloaded in
// between.
TEST_F(USettingsKeysTest, SignedReadAsUnsignedFromAFile) {
    UDBFileText out{UString(PathOf("S.ini").c_str())};
    int16_t v = -5;
    UDBase::WriteInt16(out, "Offset", &v);
    ASSERT_TRUE(out.Save());
    UDBFileText in{UString(PathOf("S.ini").c_str())};
    ASSERT_TRUE(in.Load());
    // Both the start value and the default are 1, so a 0 can only come from the key itself.
    uint16_t u = 1;
    EXPECT_TRUE(UDBase::ReadUInt16(in, "Offset", &u, 1));
    EXPECT_EQ(u, 0);
}

} // namespace
