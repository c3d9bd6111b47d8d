/*
 * Checks the replaceable clock and the replaceable sleeper, along with the fakes that let other
 * code run without real time passing. The fake clock holds a calendar time and a monotonic count,
 * from which local time and the performance counter are derived. Scoped objects install a
 * replacement and put the former one back when they end. The recording sleeper ties the two
 * together: it notes the requested pauses and moves the fake clock on instead of blocking.
 */
#include "Sleeper.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using platform::CalendarTime;
using platform::FakeTimeSource;

void ExpectCalendar(const CalendarTime& t, int y, int mo, int d, int h, int mi, int s, int ms) {
    EXPECT_EQ(t.Year, y);
    EXPECT_EQ(t.Month, mo);
    EXPECT_EQ(t.Day, d);
    EXPECT_EQ(t.Hour, h);
    EXPECT_EQ(t.Minute, mi);
    EXPECT_EQ(t.Second, s);
    EXPECT_EQ(t.Millisecond, ms);
}

// The fake's calendar must agree with the C library's for any instant, before and after 1970.
TEST(FakeTimeSource, UniversalTimeAgreesWithGmtime) {
    // 951868799 is 951782400 + 86399, the last second of the same leap day, so both edges of 29
    // February 2000 are covered.
    const int64_t seconds[] = {0,
                               -1,
                               951782400 /* 2000-02-29 */,
                               951868799,
                               4102444800,
                               -2208988800 /* 1900-01-01 */,
                               1709251199,
                               253402300799 /* 9999-12-31 */,
                               -62135596800 /* 0001-01-01 */,
                               1234567890};
    FakeTimeSource fake;
    for (int64_t s : seconds) {
        SCOPED_TRACE(s);
        // The fraction matters most before 1970: for -1 the sum is -12346 microseconds, which must
        // round down to second -1 with 987 ms. Division that cuts toward zero would land in second
        // 0.
        fake.SetUtcEpochMicroseconds(s * 1000000 + 987654);
        std::tm tm{};
        const time_t t = static_cast<time_t>(s);
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        // tm_year counts from 1900 and tm_mon from 0. The 987654 microseconds are cut to 987 ms,
        // not rounded to 988.
        ExpectCalendar(fake.UniversalTime(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec, 987);
    }
}

TEST(FakeTimeSource, SetUtcCarriesAndAdvanceMovesBothClocks) {
    FakeTimeSource fake;
    fake.SetUtc({2023, 14, 31, 23, 59, 59, 999}); // month 14 of 2023 is February 2024: 31st is 2 March
    ExpectCalendar(fake.UniversalTime(), 2024, 3, 2, 23, 59, 59, 999);

    fake.SetUtc({2024, 2, 28, 23, 59, 59, 500});
    // The 600 ms step takes this from 4294967000 to 4294967600 ms, past 2^32, so a millisecond
    // count kept in 32 bits would wrap. The same step turns 59.500 s into 0.100 s of the leap day.
    fake.SetMonotonicMicroseconds(4294967000000);
    fake.Advance(600000);
    ExpectCalendar(fake.UniversalTime(), 2024, 2, 29, 0, 0, 0, 100);
    EXPECT_EQ(fake.MonotonicMicroseconds(), 4294967600000u);
}

TEST(FakeTimeSource, LocalTimeIsUniversalPlusOffsetAcrossDateLines) {
    FakeTimeSource fake;
    fake.SetUtc({2020, 12, 31, 23, 30, 0, 250});
    fake.SetLocalOffsetSeconds(3600);
    ExpectCalendar(fake.LocalTime(), 2021, 1, 1, 0, 30, 0, 250);
    fake.SetUtc({2021, 3, 1, 2, 0, 0, 0});
    fake.SetLocalOffsetSeconds(-5 * 3600);
    ExpectCalendar(fake.LocalTime(), 2021, 2, 28, 21, 0, 0, 0);
    // The offset applies to local time alone; universal time stays as it was set.
    ExpectCalendar(fake.UniversalTime(), 2021, 3, 1, 2, 0, 0, 0);
}

TEST(FakeTimeSource, PerformanceCountFollowsMonotonicTimeAtItsFrequency) {
    FakeTimeSource fake;
    // The count is microseconds times frequency over a million: 2000000 * 3579545 / 1000000 =
    // 7159090.
    fake.SetPerformanceFrequency(3579545);
    fake.SetMonotonicMicroseconds(2000000);
    EXPECT_EQ(fake.PerformanceCount(), 7159090u);
    // Far past 2^32 counts the product must not overflow.
    fake.SetMonotonicMicroseconds(uint64_t{1} << 50);
    // The product needs about 72 bits, so the expected value is worked out in 128 bits; the
    // quotient fits in 64 again.
    EXPECT_EQ(fake.PerformanceCount(),
              static_cast<uint64_t>(static_cast<unsigned __int128>(uint64_t{1} << 50) * 3579545 / 1000000));
}

TEST(TimeSeam, ScopedSourcesNestAndRestoreTheSystemClock) {
    platform::TimeSource* system = &platform::Time();
    FakeTimeSource outer, inner;
    {
        platform::ScopedTimeSource a(outer);
        EXPECT_EQ(&platform::Time(), &outer);
        {
            platform::ScopedTimeSource b(inner);
            EXPECT_EQ(&platform::Time(), &inner);
        }
        // The inner scope gives back the source it found, which is the outer fake and not the
        // system clock.
        EXPECT_EQ(&platform::Time(), &outer);
    }
    EXPECT_EQ(&platform::Time(), system);
    EXPECT_EQ(platform::SetTimeSource(nullptr), nullptr);
}

TEST(TimeSeam, SystemClockMovesForward) {
    const platform::TimeSource& system = platform::Time();
    // The two readings are interleaved so that each pair has a call between. Equal values are
    // allowed, as both reads may fall in one tick.
    const uint64_t a = system.MonotonicMicroseconds();
    const uint64_t pa = system.PerformanceCount();
    const uint64_t b = system.MonotonicMicroseconds();
    const uint64_t pb = system.PerformanceCount();
    EXPECT_LE(a, b);
    EXPECT_LE(pa, pb);
    // Both read the same clock: the counter in seconds is the monotonic time in seconds.
    EXPECT_NEAR(double(pb) / double(system.PerformanceFrequency()), double(b) / 1e6, 0.5);
    const CalendarTime utc = system.UniversalTime();
    // Holds only on a machine whose own clock has been set.
    EXPECT_GE(utc.Year, 2020);
    EXPECT_LT(utc.Millisecond, 1000);
}

TEST(RecordingSleeper, RecordsEachPauseAndDrivesTheFakeClock) {
    FakeTimeSource fake;
    platform::RecordingSleeper sleeper(&fake);
    platform::Sleeper* system = &platform::CurrentSleeper();
    {
        platform::ScopedSleeper scoped(sleeper);
        // The sleeper is looked up while the scope is alive; taken before it, the reference would
        // be to the system sleeper, and the third pause would block for over 49 days.
        platform::CurrentSleeper().Sleep(500);
        platform::CurrentSleeper().Sleep(0);
        platform::CurrentSleeper().Sleep(4294967295u);
    }
    EXPECT_EQ(&platform::CurrentSleeper(), system);
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{500, 0, 4294967295u}));
    // 500 + 0 + 4294967295 is more than 32 bits can hold, so the total has to be wider than the
    // single requests.
    EXPECT_EQ(sleeper.TotalMilliseconds(), 4294967795u);
    EXPECT_EQ(fake.MonotonicMicroseconds(), 4294967795000u);
    sleeper.Clear();
    EXPECT_TRUE(sleeper.Requests().empty());
}

TEST(RecordingSleeper, WaitLooksOnceWithoutBlockingAndLetsTheWholePausePass) {
    FakeTimeSource fake;
    platform::RecordingSleeper sleeper(&fake);
    std::vector<uint32_t> limits;
    bool ready = false;
    // Captures by reference, so changing ready below alters the answer of later calls, and limits
    // shows what timeout the sleeper passed on.
    const auto wait = [&](uint32_t limit) {
        limits.push_back(limit);
        return ready;
    };
    // The wait is asked with a limit of 0 and says no, so the fake clock moves on by the full 20
    // ms, or 20000 microseconds.
    EXPECT_FALSE(sleeper.WaitFor(20, wait));
    EXPECT_EQ(fake.MonotonicMicroseconds(), 20000u);
    ready = true;
    EXPECT_TRUE(sleeper.WaitFor(20, wait));
    EXPECT_EQ(fake.MonotonicMicroseconds(), 20000u); // what came ends the pause at once
    EXPECT_EQ(limits, (std::vector<uint32_t>{0, 0}));
    // Both pauses are recorded at the length asked for, even the second, which took no time.
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{20, 20}));

    // The system sleeper hands the whole limit to the wait.
    platform::SystemSleeper system;
    // ready is still true here, so the wait returns at once and the test does not really pause.
    limits.clear();
    EXPECT_TRUE(system.WaitFor(1234, wait));
    EXPECT_EQ(limits, (std::vector<uint32_t>{1234}));
}

} // namespace
