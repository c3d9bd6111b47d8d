/*
 * Checks the stored form of control module settings, the temperature offset applied to an output,
 * and CAN identifiers. Settings and identifiers are written to a key tree and read back, and
 * reading from an empty tree shows what missing keys become. The offset and the identifier fields
 * are checked against worked values.
 */
#include "ControlSetup.h"

#include "UItem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string N(const UString& s) {
    return s.NarrowText();
}

using OutputSetup = ControlModule::Control::OutputSetup;
using ControlSetup = ControlModule::Control::Setup;
using TempList = ControlModule::Control::TempList;

// Compares the fields one by one, so a failure names the field that differs rather than the whole
// record.
void ExpectOutput(const OutputSetup& o, uint16_t errorSpan, uint16_t min, uint16_t max, int16_t offset,
                  uint16_t threshold, bool reverse) {
    EXPECT_EQ(o.ErrorSpan, errorSpan);
    EXPECT_EQ(o.Min, min);
    EXPECT_EQ(o.Max, max);
    EXPECT_EQ(o.Offset, offset);
    EXPECT_EQ(o.Threshold, threshold);
    EXPECT_EQ(o.Reverse, reverse);
}

TEST(ControlSetupTest, NewRecordAndMissingKeys) {
    ControlSetup fresh;
    ControlSetup read;
    read.Limit = 5;
    // Each of these fields is moved off its default first, so reading the empty node has to reset
    // it. Afterwards the record must match a new one.
    read.Output = OutputSetup{1, 2, 3, 4, 5, true};
    read.Output1 = read.Output;
    read.InputReverse = true;
    read.ManualRate = 9;
    UStringValue empty;
    EXPECT_TRUE(read.Serialize(empty, 0));
    for (const ControlSetup* s : {&fresh, &read}) {
        EXPECT_EQ(s->Limit, 0);
        ExpectOutput(s->Output, 1280, 0, 0xFFFF, 0, 0, false);
        ExpectOutput(s->Output1, 1280, 0, 0xFFFF, 0, 0, false);
        EXPECT_FALSE(s->InputReverse);
        EXPECT_EQ(s->ManualRate, 0);
    }
}

TEST(ControlSetupTest, RoundTrip) {
    ControlSetup setup;
    setup.Limit = 700;
    setup.Output = OutputSetup{100, 2000, 60000, -1500, 30, true};
    setup.Output1 = OutputSetup{200, 1000, 50000, 1500, 40, false};
    setup.InputReverse = true;
    setup.ManualRate = 25;
    UStringValue root;
    setup.Serialize(root, 1);
    EXPECT_EQ(root.ChildByPath("Output\\Offset").GetInt16(), -1500);
    // 50000 does not fit a signed 16-bit number, while the offset beside it is negative, so the
    // two need different getters.
    EXPECT_EQ(root.ChildByPath("Output1\\Max").GetUInt16(), 50000);

    // Values come back from a file as text.
    UStringValue text;
    // Only the text of each value is carried over, as a loaded file would supply it. A key left
    // out of this list would read back as its default and fail the checks below.
    for (const char* path :
         {"Override\\Limit", "Output\\Max", "Output\\Min", "Output\\Offset", "Output\\Threshold",
          "Output\\ErrorSpan", "Output\\Reverse", "Output1\\Max", "Output1\\Min", "Output1\\Offset",
          "Output1\\Threshold", "Output1\\ErrorSpan", "Output1\\Reverse", "Input\\Reverse", "Manual\\Rate"})
        text.ChildByPath(path).SetText(root.ChildByPath(path).GetText());
    ControlSetup read;
    read.Serialize(text, 0);
    EXPECT_EQ(read.Limit, 700);
    ExpectOutput(read.Output, 100, 2000, 60000, -1500, 30, true);
    ExpectOutput(read.Output1, 200, 1000, 50000, 1500, 40, false);
    EXPECT_TRUE(read.InputReverse);
    EXPECT_EQ(read.ManualRate, 25);
}

TEST(ControlSetupTest, BlankFlagAndWorkingValuesAreNotStored) {
    for (uint8_t write : {uint8_t(1), uint8_t(0)}) {
        ControlSetup setup;
        setup.Blank = 1;
        setup.Working[0] = 77;
        UStringValue node;
        setup.Serialize(node, write);
        // Serialize clears Blank in both directions, on reading as well as on writing.
        EXPECT_EQ(setup.Blank, 0) << int(write);
        if (write) {
            EXPECT_EQ(node.ChildByPath("Output").IndexOfName("Working"), -1);
            EXPECT_EQ(node.Count(), 5u); // Override, Output, Output1, Input, Manual
        }
    }
    ControlSetup changed;
    changed.Limit = 3;
    changed.Working[1] = 5;
    changed.SetDefaults();
    EXPECT_EQ(changed.Limit, 0);
    EXPECT_EQ(changed.Working[0], 0);
    EXPECT_EQ(changed.Working[1], 0x8001);
    EXPECT_EQ(changed.Working[2], 0x7FFF);
}

TEST(TemperatureOffsetTest, MapsTheOutputOntoTheOffsetOfTheLastPointAtOrBelow) {
    TempList table;
    table.Add({0, 40});
    table.Add({20, 10});
    struct Case {
        double output, temperature, expected;
    } cases[] = {
        {50, 25, 55}, {-50, 25, -55}, {0.5, 25, 0.5}, {100, 25, 100}, {-100, 25, -100},   {50, 20, 55},
        {50, 10, 70}, {-50, 0, -70},  {50, -5, 50},   {150, -5, 100}, {-0.99, 10, -0.99}, {1, 10, 40.6},
    };
    // The offset squeezes the output into the range from the offset to 100: offset + output * (100
    // - offset) / 100. At 25 degrees the point at 20 applies, so 50 gives 10 + 50 * 0.9 = 55. At
    // 10 degrees the point at 0 applies, giving 40 + 30 = 70. Negative outputs mirror this, and
    // outputs smaller than 1 in size pass unchanged. Below the first point there is no offset, but
    // 150 is still limited to 100.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ControlModule::Control::ApplyTemperatureOffset(table, c.output, c.temperature),
                         c.expected)
            << c.output << " at " << c.temperature;

    TempList high;
    high.Add({0, 95});
    // An offset of 95 is not applied, as it would have given 97.5. With an empty table the output
    // is not even limited, so 150 comes back as 150.
    EXPECT_EQ(ControlModule::Control::ApplyTemperatureOffset(high, 50, 10), 50);
    EXPECT_EQ(ControlModule::Control::ApplyTemperatureOffset(TempList(), 150, 10), 150);
}

TEST(CanIdTest, J1939ViewOfTheSameValue) {
    // The 29 bits read from the bottom as source address, PDU specific and PDU format, one byte
    // each, then data page at bit 24 and priority from bit 26: 0x18 >> 2 = 6.
    const CAN::ID claim(0x18EEFF1Du);
    EXPECT_EQ(claim.SourceAddress(), 0x1D);
    EXPECT_EQ(claim.PduSpecific(), 0xFF);
    EXPECT_EQ(claim.PduFormat(), 0xEE);
    EXPECT_EQ(claim.Priority(), 6);
    EXPECT_EQ(claim.DataPage(), 0);
    // Own-bus discovery frames read on the wire as proprietary-A messages.
    const CAN::ID discovery(59, 0x31D01);
    // The standard part sits above 18 extension bits: 59 << 18 is 0xEC0000, and adding 0x31D01
    // gives 0xEF1D01.
    EXPECT_EQ(discovery.Value(), 0xEF1D01u);
    EXPECT_EQ(discovery.PduFormat(), 0xEF);
    EXPECT_EQ(discovery.PduSpecific(), 0x1D);
    EXPECT_EQ(discovery.SourceAddress(), 0x01);
    EXPECT_EQ(discovery.Priority(), 0);
    EXPECT_EQ(CAN::ID(0x0DEF011Du).DataPage(), 1);
    EXPECT_EQ(CAN::ID(1, 0x1D01).Value(), 0x41D01u);
}

TEST(CanIdTest, PartsAndSerialize) {
    const CAN::ID id(59, 0x31E01);
    EXPECT_EQ(id.Value(), 0xEF1E01u);
    EXPECT_EQ(id.Standard(), 59);
    EXPECT_EQ(id.Extension(), 0x31E01u);

    UStringValue empty;
    // Starts nonzero, so a read without keys has to set it to 0.
    CAN::ID read(0x1234u);
    EXPECT_TRUE(read.Serialize(empty, 0));
    EXPECT_EQ(read.Value(), 0u);

    UStringValue node;
    CAN::ID written(1, 0x1D01);
    written.Serialize(node, 1);
    EXPECT_EQ(N(node.ChildByPath("sID").GetText()), "1");
    // The parts are stored in decimal: 0x1D01 is 7425.
    EXPECT_EQ(N(node.ChildByPath("eID").GetText()), "7425");
    read.Serialize(node, 0);
    EXPECT_EQ(read, written);
}

TEST(TempListTest, EmptyAndRoundTrip) {
    TempList list;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Capacity(), 0u);

    list.Add({-10, 120});
    list.Add({40, 90.5});
    UStringValue root;
    list.Serialize(root, 1);
    ASSERT_EQ(root.Count(), 2u);
    EXPECT_EQ(root.ChildAt(1).ChildByPath("Percent").GetDouble(), 90.5);

    TempList read;
    // Three points stand in the list before reading and two after, so reading replaces the list
    // instead of adding to it.
    read.Add({1, 1});
    read.Add({2, 2});
    read.Add({3, 3});
    read.Serialize(root, 0);
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.begin()[0].Temperature, -10);
    EXPECT_EQ(read.begin()[0].Percent, 120);
    EXPECT_EQ(read.begin()[1].Temperature, 40);
}

} // namespace
