/*
 * Tests how ApplicatorSetup is written to and read from a settings tree, in memory and through a
 * file. Serialize does both, writing with 1 and reading with 0, and the tests compare records or
 * trees before and after. Scramble moves the fields off their defaults, so that a value lost or
 * left untouched by a read can be told from one that was restored. Stored formats are fixed here
 * too, such as the integer kept beside the 256-bit masks for older programs.
 */
#include "ApplicatorSetup.h"
#include "TempFolderTest.h"

#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string N(const UString& s) {
    return s.NarrowText();
}

// Every field away from its default.
void Scramble(ApplicatorSetup& s) {
    s.FlowFlag = s.BypassValve = true;
    s.Line1.OutputNo = 3;
    s.Line2.Mode = 1;
    s.Line2.StepMode = 2;
    s.Line2.Priority = true;
    s.Line2.PressureStepOn = 300.5;
    s.Line2.PressureStepOff = 150.25;
    s.Line2.OutputNo = 4;
    s.SlowHold = 1.5;
    s.SlowHoldMode = true;
    s.Pressure.Enable = true;
    s.Pressure.Offset = -2.5;
    s.Pressure.UnitPSI = true;
    s.Pressure.LowAlarm = 80;
    s.Pressure.HighAlarm = 450;
    s.Pressure.SensorType = 2;
    s.CtrlTime = 4;
    s.PulsesPerLitre = 600;
    s.MetresPerPulse = 0.75;
    s.CANAddress.Add(CAN::ID(1, 0x1D01));
    // The largest values of 11 and 18 bits, so the 29 bits of an extended CAN identifier are all
    // set and a cut in storage would show.
    s.CANAddress.Add(CAN::ID(0x7FF, 0x3FFFF));
    s.Type = 5;
    // The count is set first because the widths are then written straight into the array's
    // storage. They add up to 6.75, which the file test checks through TotalWidth().
    s.Widths.SetCount(3);
    s.Widths.begin()[0] = 1.5;
    s.Widths.begin()[1] = 2.25;
    s.Widths.begin()[2] = 3;
    s.Action.Coverage = false;
    s.Action.Perimeter = true;
    s.Action.OverlapGap = 0.2;
    s.Invert = true;
    s.OnTime = 0.9;
    s.OffTime = 0.4;
    s.Overlap = 0.1;
    s.SlowSpeed = 1;
    s.StartSpeed = 3;
    s.RecordOnFlush = s.ShowFeedback = true;
    s.Flush.Duration = 30;
    // Bits 0, 2 and 31. The top bit would spoil the value if it passed through a signed 32-bit
    // number on its way to the file and back.
    s.Manual.Mode = Bits256(0x80000005u);
    s.Manual.Demand = Bits256(0xFFFFFFFFu);
    s.Dump.Enable = true;
    s.Dump.Output = 6;
    s.Speed.Ground = true;
    s.Speed.Ratio = 1.02;
}

// Flattens a whole tree into one text, so that two trees can be compared in a single check and a
// failure prints the paths that differ.
std::string TreeText(UItem& tree) {
    return N(tree.ToPathText(UString()));
}

TEST(ApplicatorSetupTest, NewRecordAndMissingKeys) {
    ApplicatorSetup fresh;
    ApplicatorSetup read;
    // The record is scrambled before it reads the empty tree. A key that is missing must put a
    // default in place, so a field the read merely skipped would still hold its scrambled value
    // and fail.
    Scramble(read);
    UStringValue empty;
    ASSERT_TRUE(read.Serialize(empty, 0));

    using Get = std::function<double(const ApplicatorSetup&)>;
    // New and missing differ in two rows: a new record has four widths and no perimeter action,
    // while a read without keys gives no widths and turns the perimeter on. Each getter converts
    // to double, so flags, counts and measures fit one table.
    const struct {
        const char* field;
        Get get;
        double whenNew;
        double whenMissing;
    } rows[] = {
        {"FlowFlag", [](auto& s) { return s.FlowFlag; }, 0, 0},
        {"BypassValve", [](auto& s) { return s.BypassValve; }, 0, 0},
        {"Line1 OutputNo", [](auto& s) { return s.Line1.OutputNo; }, 0, 0},
        {"Line2 Mode", [](auto& s) { return s.Line2.Mode; }, 0, 0},
        {"Line2 StepMode", [](auto& s) { return s.Line2.StepMode; }, 0, 0},
        {"Line2 Priority", [](auto& s) { return s.Line2.Priority; }, 0, 0},
        {"PressureStepOn", [](auto& s) { return s.Line2.PressureStepOn; }, 325, 325},
        {"PressureStepOff", [](auto& s) { return s.Line2.PressureStepOff; }, 165, 165},
        {"Line2 OutputNo", [](auto& s) { return s.Line2.OutputNo; }, 0, 0},
        {"SlowHold", [](auto& s) { return s.SlowHold; }, 0, 0},
        {"SlowHoldMode", [](auto& s) { return s.SlowHoldMode; }, 0, 0},
        {"Pressure Enable", [](auto& s) { return s.Pressure.Enable; }, 0, 0},
        {"Pressure Offset", [](auto& s) { return s.Pressure.Offset; }, 0, 0},
        {"Pressure UnitPSI", [](auto& s) { return s.Pressure.UnitPSI; }, 0, 0},
        {"Pressure LowAlarm", [](auto& s) { return s.Pressure.LowAlarm; }, 100, 100},
        {"Pressure HighAlarm", [](auto& s) { return s.Pressure.HighAlarm; }, 500, 500},
        {"Pressure SensorType", [](auto& s) { return s.Pressure.SensorType; }, 0, 0},
        {"CtrlTime", [](auto& s) { return s.CtrlTime; }, 6, 6},
        {"PulsesPerLitre", [](auto& s) { return s.PulsesPerLitre; }, 650, 650},
        {"MetresPerPulse", [](auto& s) { return s.MetresPerPulse; }, 0.8, 0.8},
        {"CANAddress count", [](auto& s) { return s.CANAddress.Count(); }, 0, 0},
        {"Type", [](auto& s) { return s.Type; }, 2, 2},
        {"Widths count", [](auto& s) { return s.Widths.Count(); }, 4, 0},
        {"TotalWidth", [](auto& s) { return s.TotalWidth(); }, 0, 0},
        {"Action Coverage", [](auto& s) { return s.Action.Coverage; }, 1, 1},
        {"Action Perimeter", [](auto& s) { return s.Action.Perimeter; }, 0, 1},
        {"Action OverlapGap", [](auto& s) { return s.Action.OverlapGap; }, 0, 0},
        {"Invert", [](auto& s) { return s.Invert; }, 0, 0},
        {"OnTime", [](auto& s) { return s.OnTime; }, 1.2, 1.2},
        {"OffTime", [](auto& s) { return s.OffTime; }, 0.6, 0.6},
        {"Overlap", [](auto& s) { return s.Overlap; }, 0, 0},
        {"SlowSpeed", [](auto& s) { return s.SlowSpeed; }, 0.5, 0.5},
        {"StartSpeed", [](auto& s) { return s.StartSpeed; }, 2, 2},
        {"RecordOnFlush", [](auto& s) { return s.RecordOnFlush; }, 0, 0},
        {"ShowFeedback", [](auto& s) { return s.ShowFeedback; }, 0, 0},
        {"Flush Duration", [](auto& s) { return s.Flush.Duration; }, 0, 0},
        {"Manual Mode", [](auto& s) { return s.Manual.Mode.Any(); }, 0, 0},
        {"Manual Demand", [](auto& s) { return s.Manual.Demand.Any(); }, 0, 0},
        {"Dump Enable", [](auto& s) { return s.Dump.Enable; }, 0, 0},
        {"Dump Output", [](auto& s) { return s.Dump.Output; }, 0, 0},
        {"Speed Ground", [](auto& s) { return s.Speed.Ground; }, 0, 0},
        {"Speed Ratio", [](auto& s) { return s.Speed.Ratio; }, 1, 1},
    };
    for (const auto& row : rows) {
        // Compared exactly, without a tolerance: a default such as 0.8 must be the very same
        // double in the record as in the table.
        EXPECT_EQ(row.get(fresh), row.whenNew) << row.field << " new";
        EXPECT_EQ(row.get(read), row.whenMissing) << row.field << " missing";
    }
}

TEST(ApplicatorSetupTest, NewRecordWritesFourSections) {
    ApplicatorSetup setup;
    UStringValue root;
    setup.Serialize(root, 1);
    UItem& widths = root.ChildByPath("Widths");
    ASSERT_EQ(widths.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        // The name is used twice, for the entry itself and for the value below it, so a width is
        // found at Width inside each child of Widths.
        EXPECT_TRUE(widths.ChildAt(i).HasName("Width"));
        EXPECT_EQ(widths.ChildAt(i).ChildByPath("Width").GetDouble(), 0);
    }
}

// All 256 sections come back; the integer keeps the first 32 for older files, which still load, and a
// hex mask that an older program's integer write left stale gives way to the integer.
TEST(ApplicatorSetupTest, ManualMasksKeepAll256Sections) {
    ApplicatorSetup setup;
    // Bits 0 and 2 fall into the integer and make 1 + 4 = 5. Bits 32 and 255 lie beyond it and can
    // only come back through the hex mask, as can bit 40 of Demand, whose integer is 0.
    for (uint16_t bit : {0, 2, 32, 255})
        setup.Manual.Mode.Set(bit, true);
    setup.Manual.Demand.Set(40, true);
    UStringValue root;
    setup.Serialize(root, 1);
    EXPECT_EQ(root.ChildByPath("Manual\\Mode").GetUInt32(), 5u);
    EXPECT_EQ(root.ChildByPath("Manual\\Demand").GetUInt32(), 0u);

    ApplicatorSetup read;
    read.Serialize(root, 0);
    EXPECT_EQ(read.Manual.Mode, setup.Manual.Mode);
    EXPECT_EQ(read.Manual.Demand, setup.Manual.Demand);

    struct Case {
        const char* name;
        bool keepBits;
        uint32_t word;
        Bits256 expected;
    };
    // The first case has only the integer to go by. In the second the hex mask is still there, but
    // its first 32 bits say 5 where the integer says 7, so the integer wins and sections 32 and
    // 255 are dropped along with the stale mask.
    const Case cases[] = {
        {"old file: integer only", false, 0x80000003u, Bits256(0x80000003u)},
        {"integer changed by an older program", true, 7u, Bits256(7u)},
    };
    for (const Case& c : cases) {
        UStringValue old;
        // Each case starts from a complete tree written by the current code and alters just the
        // Manual keys, so nothing carries over from the case before.
        setup.Serialize(old, 1);
        UItem& manual = old.ChildByPath("Manual");
        if (!c.keepBits) manual.ChildByPath("ModeBits").SetString("");
        manual.ChildByPath("Mode").SetUInt32(c.word);
        ApplicatorSetup loaded;
        loaded.Serialize(old, 0);
        EXPECT_EQ(loaded.Manual.Mode, c.expected) << c.name;
    }
}

// A suite of its own, since GoogleTest does not let TEST and TEST_F share one suite name. The base
// supplies PathOf for files in the temporary folder.
class ApplicatorFileTest : public TempFolderTest {};

// Every field, the masks with bit 31 set included, comes back from the file as it went in.
TEST_F(ApplicatorFileTest, EveryFieldSurvivesASaveAndLoad) {
    ApplicatorSetup setup;
    Scramble(setup);
    // Taken in memory before any file is involved; the record loaded from disk is written out the
    // same way at the end and must give the same text.
    UStringValue written;
    setup.Serialize(written, 1);
    {
        UDBFileText file(PathOf("Implement.ini"));
        setup.Serialize(UDBase::OpenKey(file, "Applicator"), 1);
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(PathOf("Implement.ini"));
    ASSERT_TRUE(file.Load());
    ApplicatorSetup loaded;
    ASSERT_TRUE(loaded.Serialize(UDBase::OpenKey(file, "Applicator"), 0));

    EXPECT_EQ(loaded.Manual.Mode.ToULong(), 0x80000005u);
    EXPECT_EQ(loaded.Manual.Demand.ToULong(), 0xFFFFFFFFu);
    ASSERT_EQ(loaded.CANAddress.Count(), 2u);
    EXPECT_EQ(loaded.CANAddress.begin()[1].Value(), CAN::ID(0x7FF, 0x3FFFF).Value());
    EXPECT_DOUBLE_EQ(loaded.TotalWidth(), 6.75);

    UStringValue rewritten;
    loaded.Serialize(rewritten, 1);
    // Covers the stored fields that have no check of their own above, and also the names and order
    // of the keys.
    EXPECT_EQ(TreeText(rewritten), TreeText(written));
}

TEST(ApplicatorSetupTest, SensorTypeIsStoredAsOneByte) {
    ApplicatorSetup setup;
    // Needs nine bits: 511 goes in and 255 comes back, so a sensor type above 255 does not survive
    // a save. The record in memory can hold the larger value until then.
    setup.Pressure.SensorType = 0x1FF;
    UStringValue root;
    setup.Serialize(root, 1);
    EXPECT_EQ(root.ChildByPath("Pressure\\SensorType").GetUInt32(), 0xFFu);
    ApplicatorSetup read;
    read.Serialize(root, 0);
    EXPECT_EQ(read.Pressure.SensorType, 0xFFu);
}

} // namespace
