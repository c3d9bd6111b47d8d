// The radio page's figures: location names, channel steps, the signal bar and the band check.

#include "RadioTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writing through At extends the array, here to 12 channels. Looking up a name must not, or the
// table would grow just by being displayed.
TEST(RadioTable, RowsPastTheTableAreUnknown) {
    RadioData::Setup setup;
    for (uint32_t channel = 0; channel < 12; ++channel)
        setup.Channels.At(channel).Title = UString::Format("Base %u", channel);
    EXPECT_STREQ(RadioTable::LocationName(setup, 0).NarrowText(), "Base 0");
    EXPECT_STREQ(RadioTable::LocationName(setup, 11).NarrowText(), "Base 11");
    for (uint32_t channel = 12; channel < 16; ++channel)
        EXPECT_STREQ(RadioTable::LocationName(setup, channel).NarrowText(), "Unknown") << channel;
    EXPECT_EQ(setup.Channels.Count(), 12u) << "asking for a name adds no channel";
}

// Down raises the channel number and Up lowers it, as in a list running downwards. Both stop at
// the ends: 20 presses from 0 stay at 15.
TEST(RadioTable, DownAndUpMoveThroughAllSixteenChannels) {
    uint8_t channel = 0;
    for (int press = 0; press < 20; ++press)
        channel = RadioTable::ChannelDown(channel);
    EXPECT_EQ(channel, 15);
    EXPECT_EQ(RadioTable::ChannelDown(9), 10);
    EXPECT_EQ(RadioTable::ChannelUp(15), 14);
    EXPECT_EQ(RadioTable::ChannelUp(0), 0);
}

// The inside is the frame less 2, so 202 leaves 200 and 50 percent fills 100. Fractions are cut
// off (33.3 gives 66), percentages are held to 0 to 100, and NaN or a frame too small to have an
// inside gives 0.
TEST(RadioTable, SignalBarFillsTheInsideOfItsFrame) {
    const struct {
        int frame;
        double percent;
        int width;
    } cases[] = {{202, 50, 100}, {202, 100, 200},        {202, 0, 0},     {202, 150, 200},
                 {202, -5, 0},   {202, std::nan(""), 0}, {202, 33.3, 66}, {1, 50, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RadioTable::SignalBarWidth(c.frame, c.percent), c.width) << c.frame << " " << c.percent;
}

// Both edges, 390 and 470, are inside, and 0 passes because it marks an unused channel. NaN and
// infinity must be turned down for each type.
TEST(RadioTable, FrequenciesOutsideTheBandAreFound) {
    const struct {
        double mhz;
        bool in;
    } cases[] = {{0, true},       {390, true},   {430.125, true}, {470, true},           {389.99, false},
                 {470.01, false}, {-430, false}, {4300, false},   {std::nan(""), false}, {INFINITY, false}};
    for (int32_t type = 0; type <= 2; ++type)
        for (const auto& c : cases)
            EXPECT_EQ(RadioTable::InBand(type, c.mhz), c.in) << type << " " << c.mhz;

    RadioData::Setup setup;
    setup.Channels.At(0).Rx = 430;
    setup.Channels.At(0).Tx = 430;
    EXPECT_EQ(RadioTable::FirstOutOfBand(setup), -1) << "unused channels are 0";
    // Unlike the name lookup, this check leaves the setup filled out to 20 channels.
    EXPECT_EQ(setup.Channels.Count(), 20u);
    // Tx alone is enough to fail a channel: Rx of channel 7 is still 0, which passes.
    setup.Channels.At(7).Tx = 500;
    EXPECT_EQ(RadioTable::FirstOutOfBand(setup), 7);
}

TEST(RadioTable, ReadBackComparesFrequenciesAndWidths) {
    RadioData::Setup a, b;
    a.Channels.At(3).Rx = 430.0125;
    b.Channels.At(3).Rx = 430.0125;
    b.Channels.At(3).Title = UString("renamed");
    EXPECT_TRUE(RadioTable::SameTable(a, b)) << "names are not kept by every radio";
    b.Channels.At(3).Width = 12.5;
    EXPECT_FALSE(RadioTable::SameTable(a, b));
    // Back to the width an untouched channel has, so that only Tx of channel 19 differs in the
    // next comparison.
    b.Channels.At(3).Width = 25;
    b.Channels.At(19).Tx = 450;
    EXPECT_FALSE(RadioTable::SameTable(a, b));
}

// Frequencies carry six decimals and widths one.
TEST(RadioTable, TextsOfTheFrequencyTable) {
    EXPECT_EQ(RadioTable::FrequencyText(430.0125), "430.012500");
    EXPECT_EQ(RadioTable::WidthText(12.5), "12.5");
}

} // namespace
