/*
 * Drives TimeFilter and AlarmState through a fake clock, so elapsed time is exact and no test
 * waits. The fixture installs that clock for the length of a test, and each timed test alternates
 * Update calls with Advance. The gain test feeds no samples and so runs without the fixture.
 */
#include "TimeFilter.h"

#include "TimeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class Clocked : public ::testing::Test {
protected:
    // Rounds to whole microseconds, because truncation could lose one when the product lands just
    // under an integer.
    void Advance(double seconds) { clock_.Advance(static_cast<uint64_t>(std::llround(seconds * 1000000))); }

    platform::FakeTimeSource clock_;
    // Declared after clock_, so it is built later and destroyed first, and its reference to the
    // clock stays valid.
    platform::ScopedTimeSource scope_{clock_};
};

using TimeFilterTest = Clocked;
using AlarmStateTest = Clocked;

// From 0.1 upwards the gain is the reciprocal, so 4 gives 0.25. Smaller, zero and negative
// constants all give 0.1. Constructor and setter must agree.
TEST(TimeFilter, GainFromTimeConstant) {
    struct Case {
        float timeConstant;
        float gain;
    };
    // 0.1f is slightly above 0.1 in double precision, so it still gives 1 / t.
    const Case cases[] = {{1.0f, 1.0f},  {0.5f, 2.0f}, {0.1f, 10.0f}, {4.0f, 0.25f},
                          {0.09f, 0.1f}, {0.0f, 0.1f}, {-2.0f, 0.1f}};
    for (const Case& c : cases) {
        TimeFilter filter(c.timeConstant);
        EXPECT_FLOAT_EQ(filter.Gain(), c.gain) << c.timeConstant;
        filter.SetTimeConstant(c.timeConstant);
        EXPECT_FLOAT_EQ(filter.Gain(), c.gain) << c.timeConstant;
        EXPECT_FALSE(filter.Started());
        EXPECT_EQ(filter.Value(), 0);
    }
}

TEST_F(TimeFilterTest, FirstSampleThenElapsedFraction) {
    TimeFilter filter(0.5f); // gain 2
    EXPECT_EQ(filter.Update(7.5), 7.5);
    EXPECT_TRUE(filter.Started());

    Advance(0.25); // fraction 0.5
    // 7.5 + 0.5 * (9.5 - 7.5) = 8.5.
    EXPECT_DOUBLE_EQ(filter.Update(9.5), 8.5);
    Advance(0.0);
    EXPECT_DOUBLE_EQ(filter.Update(100), 8.5); // no time, no move
    Advance(0.5);                              // fraction 1: more than 1 / gain has passed
    EXPECT_EQ(filter.Update(-3), -3);
    Advance(20);
    EXPECT_EQ(filter.Update(4), 4);
    EXPECT_EQ(filter.Value(), 4);
}

TEST_F(TimeFilterTest, ElapsedTimeAcrossTheTickWrap) {
    // This is 67296 microseconds before 2^32, so advancing 200000 passes the wrap. The filter must
    // still see 0.2 s and move from 0 to 2.
    clock_.SetMonotonicMicroseconds(4294900000u);
    TimeFilter filter(1.0f);
    filter.Update(0);
    Advance(0.2); // the 32-bit tick wraps in between
    EXPECT_NEAR(filter.Update(10), 2, 1e-9);
}

TEST_F(TimeFilterTest, SampleThatIsNotANumberIsIgnored) {
    TimeFilter filter(1.0f);
    EXPECT_EQ(filter.Update(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_FALSE(filter.Started());
    filter.Update(2);
    Advance(0.5);
    EXPECT_EQ(filter.Update(std::numeric_limits<double>::infinity()), 2);
    EXPECT_DOUBLE_EQ(filter.Update(4), 3); // the ignored sample did not reset the time
}

// Value and started state are copied but the gain is not: 6 + 0.5 * (8 - 6) = 7, where the
// source's gain of 1 would give 6.1.
TEST_F(TimeFilterTest, AssignmentKeepsTheTargetsGain) {
    TimeFilter source(1.0f);
    source.Update(6);
    TimeFilter target(0.1f);
    target = source;
    EXPECT_FLOAT_EQ(target.Gain(), 10.0f);
    EXPECT_TRUE(target.Started());
    EXPECT_EQ(target.Value(), 6);
    Advance(0.05); // at the target's own gain: fraction 0.5
    EXPECT_DOUBLE_EQ(target.Update(8), 7);
}

TEST_F(AlarmStateTest, ActiveAfterThreeSecondsClearedAtOnce) {
    struct Case {
        double held;
        uint8_t active;
    };
    const Case cases[] = {{0, 0}, {2.9, 0}, {2.999, 0}, {3.0, 1}, {10, 1}};
    for (const Case& c : cases) {
        AlarmState alarm;
        // The first true sample only starts the delay, and the held time counts from here.
        EXPECT_EQ(alarm.Update(true), 0);
        EXPECT_EQ(alarm.Pending, 1);
        Advance(c.held);
        EXPECT_EQ(alarm.Update(true), c.active) << c.held;
        EXPECT_EQ(alarm.Raised, c.active);
        EXPECT_EQ(alarm.Pending, c.active ? 0 : 1);
        EXPECT_EQ(alarm.Update(false), 0);
        EXPECT_EQ(alarm.Active + alarm.Pending + alarm.Raised, 0);
    }
}

TEST_F(AlarmStateTest, ConditionBrokenOffStartsTheDelayAgain) {
    AlarmState alarm;
    alarm.Update(true);
    Advance(2.9);
    alarm.Update(false);
    alarm.Update(true);
    Advance(2.9);
    EXPECT_EQ(alarm.Update(true), 0);
    // 2.9 s and 0.1 s add up to exactly 3000000 microseconds, which is enough because the limit is
    // inclusive.
    Advance(0.1);
    EXPECT_EQ(alarm.Update(true), 1);
    EXPECT_EQ(alarm.Update(true), 1); // staying active needs no new delay
    EXPECT_EQ(alarm.Pending, 0);
}

} // namespace
