// The valve set-up panel's conversions: typed volts, counts and rates into the controller setup's 16-bit
// fields, none wrapping round, and back into the shown values.

#include "ValveSetupValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace V = ValveSetupValues;

TEST(ValveSetupValues, TypedValuesAreLimitedToTheirFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 12 V is full scale, 65535 counts. 6 V is 32767.5 and rounds up to 32768; values outside the
    // range stop at its ends, and NaN gives 0.
    const struct {
        double volts;
        uint16_t counts;
    } outputs[] = {{12.0, 65535}, {13.0, 65535}, {1e9, 65535}, {-1.0, 0}, {6.0, 32768}, {0.0, 0}, {nan, 0}};
    for (const auto& c : outputs)
        EXPECT_EQ(V::VoltsToCounts(c.volts), c.counts) << c.volts;
    // The same scale with a sign, 5461.25 counts per volt: 2.5 V is 13653.125, stored as 13653.
    // 6.5 V would be about 35498 and stops at 32767. NaN takes the lower end, which is -32768 here
    // and not 0.
    const struct {
        double volts;
        int16_t counts;
    } offsets[] = {{-2.5, -13653}, {2.5, 13653}, {6.5, 32767}, {-7.0, -32768}, {-6.0, -32768}, {nan, -32768}};
    for (const auto& c : offsets)
        EXPECT_EQ(V::OffsetVoltsToCounts(c.volts), c.counts) << c.volts;
    const std::pair<double, uint16_t> counts[] = {{1280.4, 1280}, {70000, 65535}, {-5, 0}};
    for (const auto& [typed, stored] : counts)
        EXPECT_EQ(V::Counts(typed), stored) << typed;
    // The limit stops at 32767, half the range that Counts allows.
    EXPECT_EQ(V::Limit(40000), 32767);
    EXPECT_EQ(V::Limit(999.6), 1000);
    // Rates are rounded with halves going up, then kept within 0 to 100.
    const std::pair<double, uint8_t> rates[] = {{55.5, 56}, {55.4, 55}, {120, 100},
                                                {-3, 0},    {0.5, 1},   {nan, 0}};
    for (const auto& [typed, stored] : rates)
        EXPECT_EQ(V::ManualRate(typed), stored) << typed;
}

TEST(ValveSetupValues, StoreAndShowAgain) {
    ControlModule::Control::Setup setup;
    // Set to nonzero values so that Store can be seen clearing both fields.
    setup.Blank = 1;
    setup.Working[0] = 77;
    V::Typed t;
    t.MaxVolts[0] = 12;
    t.MinVolts[0] = 1.5;
    t.OffsetVolts[0] = -2.5;
    t.MaxVolts[1] = 10;
    t.OffsetVolts[1] = 1;
    t.Span = 1500;
    t.Threshold = 20;
    t.Limit = 1200; // typed, but the override is not enabled
    t.ManualRate = 55.5;
    t.ManualEnabled = true;
    t.ReverseSensor = true;
    t.ReverseValve = true;
    V::Store(t, setup);
    EXPECT_EQ(setup.Output.Max, 65535);
    // 1.5 V times 5461.25 is 8191.875, rounded to 8192. In the same way 10 V gives 54613 and 1 V
    // gives 5461.
    EXPECT_EQ(setup.Output.Min, 8192);
    EXPECT_EQ(setup.Output.Offset, -13653);
    EXPECT_EQ(setup.Output1.Max, 54613);
    EXPECT_EQ(setup.Output1.Offset, 5461);
    EXPECT_EQ(setup.Output.ErrorSpan, 1500);
    EXPECT_EQ(setup.Output1.ErrorSpan, 1280) << "not edited";
    EXPECT_EQ(setup.Output.Threshold, 20);
    EXPECT_EQ(setup.Limit, 0) << "a cleared Enable writes 0";
    EXPECT_EQ(setup.ManualRate, 56);
    EXPECT_TRUE(setup.Output.Reverse);
    EXPECT_EQ(setup.Working[1], 0x7FFF) << "the reversed sensor's ends are swapped";
    // As signed 16-bit values 0x7FFF and 0x8001 are 32767 and -32767, so the two ends mirror each
    // other.
    EXPECT_EQ(setup.Working[2], 0x8001);
    EXPECT_TRUE(setup.InputReverse);
    EXPECT_EQ(setup.Working[0], 0);
    EXPECT_EQ(setup.Blank, 0);

    const V::Typed shown = V::Show(setup);
    char text[16];
    // Compared as text with two decimals because the stored count is rounded: -13653 counts is
    // about -2.49998 V, which still shows as -2.50.
    std::snprintf(text, sizeof text, "%.2lf", shown.OffsetVolts[0]);
    EXPECT_STREQ(text, "-2.50");
    std::snprintf(text, sizeof text, "%.2lf", shown.MaxVolts[0]);
    EXPECT_STREQ(text, "12.00");
    EXPECT_FALSE(shown.OverrideEnabled);
    EXPECT_TRUE(shown.ManualEnabled);

    t.ReverseSensor = false;
    t.OverrideEnabled = true;
    t.ManualEnabled = false;
    // Stored over the same setup, to show that cleared options are undone. The typed rate is still
    // 55.5, yet 0 is written because manual is off.
    V::Store(t, setup);
    EXPECT_EQ(setup.Working[1], 0x8001);
    EXPECT_EQ(setup.Working[2], 0x7FFF);
    EXPECT_FALSE(setup.InputReverse);
    EXPECT_EQ(setup.Limit, 1200);
    EXPECT_EQ(setup.ManualRate, 0);
}

} // namespace
