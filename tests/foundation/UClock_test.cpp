#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"

#include <gtest/gtest.h>

namespace {

struct TimeUpCase {
    uint32_t start, period, now;
    bool up;
};

TEST(IsTimeUp, HalfOpenIntervalModulo32Bits) {
    const TimeUpCase cases[] = {
        {100, 10, 99, true},
        {100, 10, 100, false},
        {100, 10, 109, false},
        {100, 10, 110, true},
        {100, 0, 100, true},
        {0, 0, 0, true},
        // The interval wraps and ends at 704.
        {4294967000u, 1000, 800, true},
        {4294967000u, 1000, 500, false},
        {4294967000u, 1000, 4294967100u, false},
        {4294967000u, 1000, 703, false},
        {4294967000u, 1000, 704, true},
        {4294967000u, 1000, 4294966999u, true},
        {4294967000u, 1000, 4294967000u, false},
        {4294967000u, 296, 0, true},
        {4294967000u, 297, 0, false},
        // The longest period leaves out only the value just before the start.
        {0, 0xFFFFFFFFu, 0xFFFFFFFEu, false},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {5, 0xFFFFFFFFu, 4, true},
    };
    for (const TimeUpCase& c : cases) {
        EXPECT_EQ(IsTimeUp(c.start, c.period, c.now), c.up)
            << "start " << c.start << " period " << c.period << " now " << c.now;
    }
}

// Each call from a stamp: whether the period was due, and where the stamp stands after it.
TEST(PeriodDue, MovesOnByOnePeriodOrToNowWhenAPeriodBehind) {
    const struct {
        uint32_t stamp, now;
        bool due;
        uint32_t after;
    } cases[] = {
        {1000, 1099, false, 1000},     {1000, 1100, true, 1100},
        {1000, 1150, true, 1100}, // late by less than a period: the rhythm stays
        {1000, 1200, true, 1200}, // a period or more behind: no burst to catch up
        {1000, 5000, true, 5000},      {4294967250u, 4294967290u, false, 4294967250u},
        {4294967250u, 54, true, 54},  // across the wrap; 54 is the next period's start
        {4294967250u, 100, true, 54}, // late by less than a period, across the wrap
        {4294967250u, 160, true, 160},
    };
    for (const auto& c : cases) {
        uint32_t stamp = c.stamp;
        EXPECT_EQ(PeriodDue(stamp, 100, c.now), c.due) << "stamp " << c.stamp << " now " << c.now;
        EXPECT_EQ(stamp, c.after) << "stamp " << c.stamp << " now " << c.now;
    }
}

class ClockTest : public ::testing::Test {
protected:
    platform::FakeTimeSource fake;
    platform::ScopedTimeSource scoped{fake};
};

TEST_F(ClockTest, TickIsWholeMillisecondsTimesThousandWrapping) {
    const struct {
        uint64_t monotonicUs;
        uint32_t tick;
    } cases[] = {
        {0, 0},
        {999, 0},
        {1234567, 1234000},
        {4294967000u, 4294967000u},
        {4294967999u, 4294967000u},
        {4294968000u, 704},  // uptime 4294967 ms to 4294968 ms
        {4294967296000u, 0}, // a full turn of the millisecond counter times 1000
        {uint64_t{49} * 86400 * 1000000, static_cast<uint32_t>(uint64_t{49} * 86400 * 1000 * 1000)},
    };
    for (const auto& c : cases) {
        fake.SetMonotonicMicroseconds(c.monotonicUs);
        EXPECT_EQ(TickMicroseconds(), c.tick) << c.monotonicUs;
    }
}

TEST_F(ClockTest, TimeOutAcrossTheWrapEndsOnTime) {
    // Start about 3 s before the wrap; polled every millisecond through the sleeper.
    platform::RecordingSleeper sleeper(&fake);
    platform::ScopedSleeper scopedSleeper(sleeper);
    fake.SetMonotonicMicroseconds(uint64_t{4294964} * 1000 + 400);
    const uint32_t start = TickMicroseconds();
    ASSERT_EQ(start, 4294964000u);
    uint32_t polls = 0;
    while (!IsTimeUp(start, 4000000, TickMicroseconds())) {
        platform::CurrentSleeper().Sleep(1);
        ASSERT_LT(++polls, 10000u);
    }
    EXPECT_EQ(polls, 4000u);
    EXPECT_EQ(TickMicroseconds(), 3996704u); // uptime 4298964 ms, past the wrap
}

TEST_F(ClockTest, PerformanceMicrosecondsIgnoresTheCountersLowHalfWrap) {
    // At this frequency the count passes 2^32 after about 1199.86 s.
    fake.SetPerformanceFrequency(3579545);
    const uint64_t wrapAtUs = (uint64_t{1} << 32) * 1000000 / 3579545;
    fake.SetMonotonicMicroseconds(wrapAtUs - 5000);
    ASSERT_LT(fake.PerformanceCount(), uint64_t{1} << 32);
    uint32_t previous = PerformanceMicroseconds();
    for (int i = 0; i < 100; ++i) {
        fake.Advance(100);
        const uint32_t now = PerformanceMicroseconds();
        EXPECT_GE(now, previous);
        // The conversion truncates twice, so it trails the true time by at most one microsecond.
        const uint64_t trueUs = fake.MonotonicMicroseconds();
        EXPECT_LE(trueUs - now, 1u);
        previous = now;
    }
    EXPECT_GT(fake.PerformanceCount(), uint64_t{1} << 32);
}

TEST_F(ClockTest, PerformanceMicrosecondsWrapsAtItsOwn32Bits) {
    fake.SetPerformanceFrequency(1000000000);
    fake.SetMonotonicMicroseconds(4294967295u);
    EXPECT_EQ(PerformanceMicroseconds(), 4294967295u);
    fake.Advance(2);
    EXPECT_EQ(PerformanceMicroseconds(), 1u);
    // A broken counter reporting no frequency must not divide by zero.
    fake.SetPerformanceFrequency(0);
    EXPECT_EQ(PerformanceMicroseconds(), 0u);
}

TEST_F(ClockTest, TimeOfDayIsUniversalMilliseconds) {
    fake.SetLocalOffsetSeconds(-7 * 3600);
    const struct {
        platform::CalendarTime utc;
        uint32_t ms;
    } cases[] = {
        {{2020, 3, 31, 0, 0, 0, 0}, 0},
        {{2020, 3, 31, 20, 0, 0, 123}, 72000123},
        {{2020, 3, 31, 23, 59, 59, 999}, 86399999},
        {{2020, 3, 31, 1, 2, 3, 4}, 3723004},
    };
    for (const auto& c : cases) {
        fake.SetUtc(c.utc);
        EXPECT_EQ(TimeOfDayMilliseconds(), c.ms);
    }
}

} // namespace
