/*
 * Exercises how implement settings move between memory, a tree of text keys and a file, and how an
 * implement is copied. Serialize takes 1 to write a tree and 0 to read one. The reading tests
 * compare fields after loading small hand-made trees, while the file test writes a tree, saves it,
 * loads it into a second object and compares both trees as text. Missing keys, older key names and
 * unusable numbers have their own expected values. The copy test checks that an applicator leads
 * to the records of the implement that holds it.
 */
#include "ImplementSetup.h"
#include "TempFolderTest.h"

#include "UArray.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string N(const UString& s) {
    return s.NarrowText();
}

// Flattens the whole tree from an empty starting path, so two trees can be compared as one string
// and a failure prints both.
std::string TreeText(UItem& tree) {
    return N(tree.ToPathText(UString()));
}

// Backslashes in the path separate levels, and nodes that are not there yet are created, so an
// empty root can be filled key by key.
void Put(UItem& root, const char* path, const char* text) {
    root.ChildByPath(UString(path)).SetText(UString(text));
}

// Every field the implement node stores away from both its new and its missing value.
void Scramble(ImplementSetup& s) {
    s.GPSOffset = UVector::Coord3(-0.5, 2.25, 1.75);
    s.Speed.Max = 18;
    s.Gain.XTrack = 0.8;
    s.Reverse.XTrack = 1.25;
    s.Nav.Coupling.XZ = 0.125;
    s.Hitch.DisengageUp = true;
    s.Sensor.Right = {3100, 35};
    s.ValveTemp.Add({5, 110});
    s.Title = "Boom 24";
    // Each control setup gets numbers of its own, Limit 100 to 103 and Output1.Offset -10 to -40,
    // so a mixed-up index would show. The file test later expects -40 from setup 3.
    for (uint32_t i = 0; i < ImplementSetup::kControlSetups; ++i) {
        s.Control.At(i).Limit = uint16_t(100 + i);
        s.Control.At(i).Output1.Offset = int16_t(-10 * int(i + 1));
    }
    s.Width = 24;
    s.OverlapWidth = 0.5;
    s.Length = 4.5;
    s.Length1 = 1.25;
    s.HitchMode = 2;
    s.Offset = -0.75;
    // With the top bit set, the value does not fit a signed 32-bit integer, so a signed conversion
    // on the way through the file could damage it.
    s.GuideMode = 0x80000009u;
    s.ControlType = 3;
    s.RecordMode = 4;
    s.StaticStart = true;
    s.Tivomer = {true, true, false, 1.5, 2.5};
    ImplementSetup::LevellingSetup& l = s.Levelling;
    l.AdvanceTime = 0.25;
    l.DisplayScaleX = 50;
    l.DisplayScaleY = 2;
    l.Deadband = 0.01;
    l.DeadbandTilt = 0.2;
    l.Override = {0.05, 1.5};
    l.OffsetAdjust = {0.02, 0.2, true, true};
    l.NoHeight = true;
    l.TiltMode = 3;
    l.TiltTarget = 0.5;
    l.JobButton = l.Differential = l.XY_GPS = true;
    s.ImplementSteer = {true, false, 0.3};
}

using Get = std::function<double(const ImplementSetup&)>;

// Two sets of defaults are in play: what the constructor gives, and what reading a tree without
// the key gives. They differ for some fields, such as Speed Max with 30 against 25. Scrambling
// first matters because a field that Serialize left alone would keep its scrambled value, for
// example Width 24 instead of the expected 6.
TEST(ImplementSetupTest, NewRecordAndMissingKeys) {
    const ImplementSetup fresh;
    ImplementSetup read;
    Scramble(read);
    UStringValue empty;
    ASSERT_TRUE(read.Serialize(empty, 0));

    // This is atan(0.001) in degrees, about 0.0573. The rows are compared exactly, so the
    // shortened pi matters: a longer one gives a slightly different double.
    const double tiltDeadband = std::atan(0.001) * 180 / 3.1415926535;
    const struct {
        const char* field;
        Get get;
        double whenNew;
        double whenMissing;
    } rows[] = {
        {"Title empty", [](auto& s) { return s.Title.IsEmpty(); }, 0, 1},
        {"Control count", [](auto& s) { return s.Control.Count(); }, 4, 4},
        {"Control 3 Limit", [](auto& s) { return s.Control.Get(3).Limit; }, 0, 0},
        {"Width", [](auto& s) { return s.Width; }, 6, 6},
        {"OverlapWidth", [](auto& s) { return s.OverlapWidth; }, 0, 0},
        {"Length", [](auto& s) { return s.Length; }, 3, 3},
        {"Length1", [](auto& s) { return s.Length1; }, 0, 0},
        {"HitchMode", [](auto& s) { return s.HitchMode; }, 0, 0},
        {"Offset", [](auto& s) { return s.Offset; }, 0, 0},
        {"GuideMode", [](auto& s) { return s.GuideMode; }, 8, 0},
        {"ControlType", [](auto& s) { return s.ControlType; }, 1, 1},
        {"RecordMode", [](auto& s) { return s.RecordMode; }, 1, 1},
        {"StaticStart", [](auto& s) { return s.StaticStart; }, 0, 0},
        {"Tivomer LeftSide", [](auto& s) { return s.Tivomer.LeftSide; }, 0, 0},
        {"Tivomer DoubleStroke", [](auto& s) { return s.Tivomer.DoubleStroke; }, 0, 0},
        {"Tivomer RetractOnStart", [](auto& s) { return s.Tivomer.RetractOnStart; }, 0, 1},
        {"Tivomer ValveInTime", [](auto& s) { return s.Tivomer.ValveInTime; }, 0, 2},
        {"Tivomer ValveOutTime", [](auto& s) { return s.Tivomer.ValveOutTime; }, 0, 2},
        {"AdvanceTime", [](auto& s) { return s.Levelling.AdvanceTime; }, 0, 0},
        {"DisplayScaleX", [](auto& s) { return s.Levelling.DisplayScaleX; }, 100, 100},
        {"DisplayScaleY", [](auto& s) { return s.Levelling.DisplayScaleY; }, 1, 1},
        {"Deadband", [](auto& s) { return s.Levelling.Deadband; }, 0, 0.005},
        {"DeadbandTilt", [](auto& s) { return s.Levelling.DeadbandTilt; }, 0, tiltDeadband},
        {"Override Z", [](auto& s) { return s.Levelling.Override.Z; }, 0, 0},
        {"Override YAngle", [](auto& s) { return s.Levelling.Override.YAngle; }, 0, 0},
        {"OffsetAdjust Min", [](auto& s) { return s.Levelling.OffsetAdjust.Min; }, 0.01, 0.01},
        {"OffsetAdjust Max", [](auto& s) { return s.Levelling.OffsetAdjust.Max; }, 0.1, 0.1},
        {"MaxEnable", [](auto& s) { return s.Levelling.OffsetAdjust.MaxEnable; }, 0, 0},
        {"NoOriginal", [](auto& s) { return s.Levelling.OffsetAdjust.NoOriginal; }, 0, 0},
        {"NoHeight", [](auto& s) { return s.Levelling.NoHeight; }, 0, 0},
        {"TiltMode", [](auto& s) { return s.Levelling.TiltMode; }, 0, 1},
        {"TiltTarget", [](auto& s) { return s.Levelling.TiltTarget; }, 0, 0},
        {"JobButton", [](auto& s) { return s.Levelling.JobButton; }, 0, 0},
        {"Differential", [](auto& s) { return s.Levelling.Differential; }, 0, 0},
        {"XY_GPS", [](auto& s) { return s.Levelling.XY_GPS; }, 0, 0},
        {"UseWAS", [](auto& s) { return s.ImplementSteer.UseWAS; }, 0, 0},
        {"AutoCentre", [](auto& s) { return s.ImplementSteer.AutoCentre; }, 0, 1},
        {"Steer Offset", [](auto& s) { return s.ImplementSteer.Offset; }, 0, 0},
        // The node setup underneath, with the values that differ between new and missing.
        {"GPSOffset y", [](auto& s) { return s.GPSOffset.y; }, 0, 0},
        {"Speed Max", [](auto& s) { return s.Speed.Max; }, 30, 25},
        {"Gain XTrack", [](auto& s) { return s.Gain.XTrack; }, 0, 1},
        {"Integral Enable", [](auto& s) { return s.Integral.Enable; }, 1, 0},
        {"ValveTemp count", [](auto& s) { return s.ValveTemp.Count(); }, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.get(fresh), row.whenNew) << row.field << " new";
        EXPECT_EQ(row.get(read), row.whenMissing) << row.field << " missing";
    }
    EXPECT_EQ(N(fresh.Title), "Default");
    EXPECT_NEAR(tiltDeadband, 0.0573, 0.0001);
}

// Reads keys in their older places and expects writing to use the newer ones. RecordMode moves to
// Record\Mode, and the four limits under Planovek move to Planovek\OffsetAdjust.
TEST(ImplementSetupTest, OlderKeysReadNewerKeysWritten) {
    UStringValue old;
    Put(old, "RecordMode", "3");
    Put(old, "Planovek\\Min", "0.04");
    Put(old, "Planovek\\Max", "0.3");
    Put(old, "Planovek\\MaxEnable", "1");
    Put(old, "Planovek\\NoOriginal", "1");
    ImplementSetup read;
    read.Serialize(old, 0);
    EXPECT_EQ(read.RecordMode, 3u);
    EXPECT_EQ(read.Levelling.OffsetAdjust.Min, 0.04);
    EXPECT_EQ(read.Levelling.OffsetAdjust.Max, 0.3);
    EXPECT_TRUE(read.Levelling.OffsetAdjust.MaxEnable);
    EXPECT_TRUE(read.Levelling.OffsetAdjust.NoOriginal);

    UStringValue written;
    read.Serialize(written, 1);
    // Absence is tested with HasName because ChildByPath would make the missing node itself.
    EXPECT_FALSE(written.HasName("RecordMode"));
    EXPECT_EQ(written.ChildByPath("Record\\Mode").GetUInt32(), 3u);
    UItem& levelling = written.ChildByPath("Planovek");
    for (const char* key : {"Min", "Max", "MaxEnable", "NoOriginal"})
        EXPECT_FALSE(levelling.HasName(key)) << key;
    EXPECT_EQ(written.ChildByPath("Planovek\\OffsetAdjust\\Min").GetDouble(), 0.04);

    // The newer layout wins when both are there.
    Put(old, "Record\\Mode", "5");
    // This puts Max alone into the newer node. The node's presence decides for the whole group:
    // Min then falls to its default 0.01 even though the older key still says 0.04.
    Put(old, "Planovek\\OffsetAdjust\\Max", "0.15");
    const std::string before = TreeText(old);
    read.Serialize(old, 0);
    EXPECT_EQ(read.RecordMode, 5u);
    EXPECT_EQ(read.Levelling.OffsetAdjust.Max, 0.15);
    EXPECT_EQ(read.Levelling.OffsetAdjust.Min, 0.01); // not in the newer node
    EXPECT_EQ(TreeText(old), before);                 // reading changed nothing
}

TEST(ImplementSetupTest, ReadValues) {
    // TiltMode keeps the low byte: 258 is 0x102, which reads as 2. Numbers that overflow a double,
    // 1e999 and -1e999, give the field's default, while 0e999 is a plain zero. Values that parse
    // can be replaced too: a Gain XTrack of 0.05 reads as 1, and a coupling of 0.9 as 0.5.
    const struct {
        const char* key;
        const char* text;
        Get get;
        double expected;
    } rows[] = {
        {"Planovek\\TiltMode", "258", [](auto& s) { return s.Levelling.TiltMode; }, 2}, // one byte
        {"GuideMode", "4294967295", [](auto& s) { return s.GuideMode; }, 4294967295.0},
        {"Width", "1e999", [](auto& s) { return s.Width; }, 6},
        {"OverlapWidth", "0e999", [](auto& s) { return s.OverlapWidth; }, 0},
        {"Planovek\\Deadband", "-1e999", [](auto& s) { return s.Levelling.Deadband; }, 0.005},
        {"Gain\\XTrack", "0.05", [](auto& s) { return s.Gain.XTrack; }, 1},
        {"Nav\\Coupling\\YZ", "0.9", [](auto& s) { return s.Nav.Coupling.YZ; }, 0.5},
    };
    for (const auto& row : rows) {
        UStringValue root;
        Put(root, row.key, row.text);
        ImplementSetup read;
        read.Serialize(root, 0);
        EXPECT_EQ(row.get(read), row.expected) << row.key << " = " << row.text;
    }

    ImplementSetup setup;
    // Writing keeps one byte as well: 0x1FF goes out as 0xFF, so 255 is stored and not 511.
    setup.Levelling.TiltMode = 0x1FF;
    UStringValue root;
    setup.Serialize(root, 1);
    EXPECT_EQ(root.ChildByPath("Planovek\\TiltMode").GetUInt32(), 0xFFu);
}

// The swath is width minus overlap, held at 0.1 or more. So 12 - 0.5 gives 11.5, while 3 - 2.95 =
// 0.05 and 3 - 5 = -2 both become 0.1, and neither zero nor a negative swath comes out.
TEST(ImplementSetupTest, SwathWidth) {
    const struct {
        double width;
        double overlap;
        double swath;
    } rows[] = {{6, 0, 6}, {12, 0.5, 11.5}, {3, 3, 0.1}, {3, 2.95, 0.1}, {3, 5, 0.1}, {0, 0, 0.1}};
    for (const auto& row : rows) {
        ImplementSetup setup;
        setup.Width = row.width;
        setup.OverlapWidth = row.overlap;
        EXPECT_DOUBLE_EQ(setup.SwathWidth(), row.swath) << row.width << " - " << row.overlap;
    }
}

class ImplementFileTest : public TempFolderTest {};

// An implement definition with its applicator goes through a file and writes the same tree again; the
// manual section masks keep sections 31 and up to 31.
TEST_F(ImplementFileTest, EveryFieldSurvivesASaveAndLoad) {
    ImplementTypeStatic implement;
    Scramble(implement.Setup());
    ApplicatorSetup& applicator = implement.Setup().Applicator;
    applicator.Manual.Mode = Bits256(0x80000005u);
    applicator.Manual.Demand = Bits256(0xFFFFFFFFu);
    applicator.Widths.SetCount(2);
    applicator.Widths.begin()[0] = 12;
    applicator.Widths.begin()[1] = 12;
    // Naming bin 1 means the list has at least two entries; the loaded list must have exactly two.
    implement.Applicator.Bins.At(1).Title = "Tank 2";
    implement.Applicator.Fans.At(0).Ratio = 1.5;

    UStringValue written;
    implement.Serialize(written, 1);
    {
        // The scope ends this file object before the next one loads, so the values checked below
        // come from disk and not from shared memory.
        UDBFileText file(PathOf("Implement.ini"));
        implement.Serialize(UDBase::OpenKey(file, "Implement"), 1);
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(PathOf("Implement.ini"));
    ASSERT_TRUE(file.Load());
    ImplementTypeStatic loaded;
    ASSERT_TRUE(loaded.Serialize(UDBase::OpenKey(file, "Implement"), 0));

    const ImplementSetup& s = loaded.Setup();
    EXPECT_EQ(s.GuideMode, 0x80000009u);
    EXPECT_EQ(s.Control.Get(3).Output1.Offset, -40);
    EXPECT_EQ(s.Applicator.Manual.Mode.ToULong(), 0x80000005u);
    EXPECT_TRUE(s.Applicator.Manual.Mode.Test(31));
    EXPECT_EQ(s.Applicator.Manual.Demand.ToULong(), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(s.Applicator.TotalWidth(), 24);
    ASSERT_EQ(loaded.Applicator.Bins.Count(), 2u);
    EXPECT_EQ(N(loaded.Applicator.Bins.At(1).Title), "Tank 2");
    EXPECT_EQ(loaded.Applicator.Fans.At(0).Ratio, 1.5);

    UStringValue rewritten;
    loaded.Serialize(rewritten, 1);
    // Comparing the rewritten tree with the first one also covers fields without a check of their
    // own above.
    EXPECT_EQ(TreeText(rewritten), TreeText(written));
}

// A copy, as the implement list makes it, carries setup, state, bins and fans, and its applicator works
// on the copy's own records.
TEST(ImplementTypeTest, CopiesStayBoundToTheirOwnRecords) {
    UArray<ImplementTypeStatic> list;
    ImplementTypeStatic& first = list.At(0);
    first.Setup().Title = "Seeder";
    first.Setup().Applicator.StartSpeed = 4;
    first.State().Applicator.ApplicationOn = 1;
    first.State().Sections.At(2).Width = 0.75;
    first.Applicator.Bins.At(0).Size = 3000;

    UArray<ImplementTypeStatic> copy(list);
    ImplementTypeStatic& second = copy.At(0);
    EXPECT_EQ(N(second.Setup().Title), "Seeder");
    // The applicator reaches setup and state through its implement. Had the copy kept the
    // original's addresses, its values would still look right at this point, so the addresses
    // themselves are compared.
    EXPECT_EQ(&second.Applicator.Setup(), &second.Setup().Applicator);
    EXPECT_EQ(&second.Applicator.State(), &second.State().Applicator);
    EXPECT_EQ(second.Applicator.Setup().StartSpeed, 4);
    EXPECT_EQ(second.Applicator.State().ApplicationOn, 1);
    EXPECT_EQ(second.State().Sections.At(2).Width, 0.75);
    EXPECT_EQ(second.Applicator.Bins.At(0).Size, 3000);

    // Writing through the copy and then looking at the original shows that neither the setup nor
    // the bins are shared: StartSpeed stays 4 and Size stays 3000.
    second.Applicator.Setup().StartSpeed = 6;
    second.Applicator.Bins.At(0).Size = 100;
    EXPECT_EQ(first.Setup().Applicator.StartSpeed, 4);
    EXPECT_EQ(first.Applicator.Bins.At(0).Size, 3000);
}

} // namespace
