// "Base.ini": the base-station records and their list through the settings file.
#include "GPSBase.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "TimeSource.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

namespace {

// Runs each test in a temporary folder with the clock fixed at 2024-03-05 14:07 UTC, so default
// names are predictable.
class BaseListTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::CalendarTime now;
        now.Year = 2024;
        now.Month = 3;
        now.Day = 5;
        now.Hour = 14;
        now.Minute = 7;
        clock_.SetUtc(now);
    }
    bool Save(GPS::BaseList& list) {
        UDBFileText file(PathOf("Base.ini"));
        // Mode 1 writes the list into the file object and mode 0 reads it back; nothing is saved
        // if serializing fails.
        return list.Serialize(file, 1) && file.Save();
    }
    void Load(GPS::BaseList& list) {
        UDBFileText file(PathOf("Base.ini"));
        // A failed ASSERT leaves only this helper, not the calling test, so callers check the
        // count themselves.
        ASSERT_TRUE(file.Load());
        EXPECT_TRUE(list.Serialize(file, 0));
    }

    platform::FakeTimeSource clock_;
    // Declared after clock_, which it refers to, so it is destroyed first.
    platform::ScopedTimeSource installed_{clock_};
};

TEST_F(BaseListTest, NewBaseIsNamedByTheTimeOfConstruction) {
    const GPS::Base base;
    EXPECT_EQ(base.Name, UString("Default 2024/03/05 14:07"));
    EXPECT_EQ(base.Number, 1);
    EXPECT_EQ(base.Delay, 0.03);
}

TEST_F(BaseListTest, RoundTripKeepsOrderNamesAndCurrent) {
    GPS::BaseList list;
    for (int i = 0; i < 3; ++i) {
        GPS::Base& base = list.Item(list.AppendNew());
        base.Name = UString("Shed"); // two children may share a name
        base.Position = UVector::Coord3(-117.5 + i, -33.25 - i, 101.5 + i);
        // Gives 2, 3 and 4, avoiding the default of 1, so a number that was not read back would
        // show.
        base.Number = static_cast<uint8_t>(i + 2);
        // 0.1 has no exact binary form, so the exact comparison after loading requires the text to
        // keep enough digits.
        base.Delay = 0.1 * i;
    }
    list.Item(2).Name = UString("Paddock");
    list.Current = 9; // past the end, kept as it is
    ASSERT_TRUE(Save(list));
    const std::string text = ReadBytes(dir_ / "Base.ini");
    EXPECT_NE(text.find("\"Current\" = 9"), std::string::npos);
    EXPECT_NE(text.find("\"Paddock\" {"), std::string::npos);

    GPS::BaseList read;
    Load(read);
    ASSERT_EQ(read.Count(), 3u);
    EXPECT_EQ(read.Current, 9);
    // Index 9 is outside the three items, so the first is used, while Current itself stays 9.
    // Comparing addresses proves it is the list's own item and not a copy.
    EXPECT_EQ(&read.CurrentBase(), &read.Item(0));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Item(i).Name, list.Item(i).Name);
        EXPECT_EQ(read.Item(i).Position.x, list.Item(i).Position.x);
        EXPECT_EQ(read.Item(i).Position.y, list.Item(i).Position.y);
        EXPECT_EQ(read.Item(i).Position.z, list.Item(i).Position.z);
        EXPECT_EQ(read.Item(i).Number, list.Item(i).Number);
        EXPECT_EQ(read.Item(i).Delay, list.Item(i).Delay);
    }
}

TEST_F(BaseListTest, ReadingResizesToTheFileAndFillsMissingKeys) {
    WriteBytes(dir_ / "Base.ini",
               "\"Current\" = 1\r\n\"Base\" {\r\n  \"A\" {\r\n    \"Longitude\" = 1.5\r\n  }\r\n"
               "  \"B\" {\r\n  }\r\n  \"C\" {\r\n    \"Number\" = 4\r\n    \"Delay\" = 0.5\r\n  }\r\n}\r\n");
    // Starts with more items than the file holds, so loading has to drop two; the empty list below
    // has to grow by three.
    GPS::BaseList five;
    for (int i = 0; i < 5; ++i)
        five.AppendNew();
    Load(five);
    ASSERT_EQ(five.Count(), 3u);
    EXPECT_EQ(five.Item(0).Name, UString("A"));
    EXPECT_EQ(five.Item(0).Position.x, 1.5);
    EXPECT_EQ(five.Item(0).Number, 0); // missing: 0, while a new base has 1
    // A missing delay falls back to the 0.03 of a new base, unlike the missing number above.
    EXPECT_EQ(five.Item(1).Delay, 0.03);
    EXPECT_EQ(five.Item(2).Number, 4);
    EXPECT_EQ(five.Item(2).Delay, 0.5);
    // Current counts from 0, so 1 selects "B".
    EXPECT_EQ(&five.CurrentBase(), &five.Item(1));

    GPS::BaseList empty;
    Load(empty);
    EXPECT_EQ(empty.Count(), 3u);
}

} // namespace
