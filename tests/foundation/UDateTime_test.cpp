/*
 * Checks date and time records against day numbers, where 0 is the start of 1 January 2000, the
 * whole part is the day and the fraction the time of day. Most tests go from a record to a number
 * and back and compare the fields. The way back adds half a second before it cuts to whole
 * seconds, so a time that went in with 0 milliseconds is expected to come out with 500. Texts and
 * patterns are built from the stored fields without that step, and the last test puts a fake clock
 * behind the current time.
 */
#include "TimeSource.h"
#include "UDateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Narrow(const UString& s) {
    return s.NarrowText();
}

void ExpectDate(const UDate& d, int y, int m, int day) {
    EXPECT_EQ(d.Year, y);
    EXPECT_EQ(d.Month, m);
    EXPECT_EQ(d.Day, day);
}

// Milliseconds are those of the value after the half second was added; floating point may leave
// them one below.
void ExpectTime(const UTimeOfDay& t, int h, int mi, int s, int ms) {
    EXPECT_EQ(t.Hour, h);
    EXPECT_EQ(t.Minute, mi);
    EXPECT_EQ(t.Second, s);
    EXPECT_NEAR(t.Millisecond, ms, 1);
}

// Months count from 0 here, so 1 is February. Whole years are carried out of the month with the
// remainder kept at 0 to 11: -14 in 2024 is two years back plus 10, November 2022, with 30 days.
// The years 1900 and 2100 check the century rule, 1600 and 2000 its exception.
TEST(DaysInMonth, NormalisesMonthsByWholeYears) {
    const struct {
        int month, year, days;
    } cases[] = {
        {1, 1900, 28},       {1, 2000, 29}, {1, 2024, 29}, {1, 2023, 28},  {1, 2100, 28},
        {1, 1600, 29},       {0, 2023, 31}, {3, 2023, 30}, {11, 2023, 31}, {13, 2023, 29}, // February 2024
        {-1, 2024, 31},                                                                    // December 2023
        {-11, 2024, 28},                                                                   // February 2023
        {-14, 2024, 30},                                                                   // November 2022
        {-24, 2001, 31},                                                                   // January 1999
        {25, 2000, 28},                                                                    // February 2002
        {1200001, 2000, 29}, // February of 102000
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << " " << c.year;

    // Extreme arguments give some month's length at once.
    for (int month : {INT_MIN, INT_MAX}) {
        for (int year : {INT_MIN, INT_MAX}) {
            // INT_MAX months hold 178956970 whole years, and adding those to a year of INT_MAX
            // does not fit an int. No particular month is expected, only a possible length.
            const int days = DaysInMonth(month, year);
            EXPECT_GE(days, 28);
            EXPECT_LE(days, 31);
        }
    }
}

// The standard calendar serves as the independent reference, one day at a time, in both
// directions. ASSERT stops at the first wrong day, as an error in a leap rule would otherwise
// repeat for thousands of days.
TEST(UDate, DayNumbersMatchTheCalendarForACentury) {
    using namespace std::chrono;
    const sys_days epoch2000 = 2000y / January / 1;
    for (sys_days d = 1950y / January / 1; d <= 2050y / December / 31; d += days{1}) {
        const year_month_day ymd{d};
        const int y = int(ymd.year()), m = int(unsigned(ymd.month())), day = int(unsigned(ymd.day()));
        const double number = (d - epoch2000).count();
        const UDate date(static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(day));
        // Exact comparison of doubles is right here, because whole numbers of this size have no
        // rounding error.
        ASSERT_EQ(date.ToDays(), number) << y << "/" << m << "/" << day;
        UDate back;
        back.FromDays(number);
        ASSERT_EQ(back.Year, y) << number;
        ASSERT_EQ(back.Month, m) << number;
        ASSERT_EQ(back.Day, day) << number;
    }
}

// These values can be worked out by hand: 1 March 2000 is 31 + 29 = 60, and 1 January 1600 is one
// full cycle of 400 years, 146097 days, before day 0.
TEST(UDate, KnownDayNumbers) {
    const struct {
        int y, m, d;
        double days;
    } cases[] = {
        {2000, 1, 1, 0},     {2000, 3, 1, 60},     {1999, 12, 31, -1},
        {2001, 1, 1, 366},   {2020, 3, 1, 7365},   {1970, 1, 1, -10957},
        {2100, 3, 1, 36584}, {1900, 3, 1, -36465}, {1600, 1, 1, -146097},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UDate(c.y, c.m, c.d).ToDays(), c.days) << c.y << "/" << c.m << "/" << c.d;
        UDate back;
        back.FromDays(c.days);
        ExpectDate(back, c.y, c.m, c.d);
    }
}

// ToDays reads a small year as an offset from 2000 with month and day counted from 0, and a full
// year such as 2020 with both counted from 1. Overflow carries in both forms: year 5, month 14,
// day 0 is the third month of 2006, on its first day.
TEST(UDate, OffsetYearsAndOutOfRangeMonths) {
    const struct {
        UDate date;
        UDate same;
    } cases[] = {
        {UDate(20, 2, 30), UDate(2020, 3, 31)}, // offset form: 0-based month and day
        {UDate(-1, 11, 30), UDate(1999, 12, 31)}, {UDate(0, 0, 0), UDate(2000, 1, 1)},
        {UDate(2020, 13, 1), UDate(2021, 1, 1)}, // month 13 is January of the next year
        {UDate(2020, 0, 1), UDate(2019, 12, 1)}, // month 0 is December of the year before
        {UDate(2020, 1, 0), UDate(2019, 12, 31)}, {UDate(5, 14, 0), UDate(2006, 3, 1)},
    };
    // The two sides are compared as day numbers because a record keeps the fields it was given;
    // only the conversion normalises them.
    for (const auto& c : cases)
        EXPECT_EQ(c.date.ToDays(), c.same.ToDays()) << c.same.Year << "/" << int(c.same.Month);
}

// Rounding goes down, not towards zero: -0.25 belongs to day -1, 31 December 1999, where plain
// truncation would give day 0.
TEST(UDate, FromDaysTakesTheWholeDayBelow) {
    const struct {
        double days;
        int y, m, d;
    } cases[] = {
        {-0.25, 1999, 12, 31},
        {0.999, 2000, 1, 1},
        {59.5, 2000, 2, 29},
        {-365.5, 1998, 12, 31},
    };
    for (const auto& c : cases) {
        UDate date;
        date.FromDays(c.days);
        ExpectDate(date, c.y, c.m, c.d);
    }
}

// Converting NaN or a huge double to an integer is undefined in C++, so the value has to be
// bounded first. NaN counts as day 0, and the rest stop at the first or last day of the years a
// 16-bit number can hold.
TEST(UDate, CorruptDayNumbersGiveABoundedDate) {
    const struct {
        double days;
        int y, m, d;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 2000, 1, 1},
        {std::numeric_limits<double>::infinity(), 32767, 12, 31},
        {1e300, 32767, 12, 31},
        {-std::numeric_limits<double>::infinity(), -32768, 1, 1},
        {-1e300, -32768, 1, 1},
    };
    for (const auto& c : cases) {
        UDate date;
        date.FromDays(c.days);
        ExpectDate(date, c.y, c.m, c.d);
        // The combined record must keep the same bounds, even though it may carry a rounded time
        // into the date.
        UDateTime dt(c.days);
        ExpectDate(dt, c.y, c.m, c.d);
    }
}

TEST(UTimeOfDay, EverySecondOfTheDayRoundTrips) {
    UTimeOfDay back;
    for (int s = 0; s < 86400; ++s) {
        const UTimeOfDay t(s / 3600, s / 60 % 60, s % 60, 0);
        // A fraction of a day is seldom exact in binary. The added half second keeps the value in
        // the middle of its second, so a tiny error cannot drop it to the second before.
        back.FromDayFraction(t.ToDayFraction());
        ASSERT_EQ(back.Hour * 3600 + back.Minute * 60 + back.Second, s);
        ASSERT_NEAR(back.Millisecond, 500, 1) << s;
    }
}

TEST(UTimeOfDay, FromDayFractionRoundsToTheNearestSecond) {
    const struct {
        UTimeOfDay in;
        int h, mi, s, ms;
    } cases[] = {
        {UTimeOfDay(12, 0, 0, 0), 12, 0, 0, 500},
        {UTimeOfDay(10, 20, 30, 499), 10, 20, 30, 999},
        {UTimeOfDay(10, 20, 30, 501), 10, 20, 31, 1},
        {UTimeOfDay(10, 59, 59, 700), 11, 0, 0, 200},
        {UTimeOfDay(23, 59, 59, 499), 23, 59, 59, 999},
        // Within half a second of midnight: wraps within the day, never hour 24.
        {UTimeOfDay(23, 59, 59, 600), 0, 0, 0, 100},
    };
    for (const auto& c : cases) {
        UTimeOfDay t;
        t.FromDayFraction(c.in.ToDayFraction());
        ExpectTime(t, c.h, c.mi, c.s, c.ms);
        // The whole part of the day number plays no part; a negative one counts back from midnight.
        t.FromDayFraction(c.in.ToDayFraction() + 7379);
        EXPECT_EQ(t.Hour * 3600 + t.Minute * 60 + t.Second, c.h * 3600 + c.mi * 60 + c.s);
        // Going negative checks that the fraction is taken from the whole day below: noon minus 3
        // is -2.5, which lies half a day above -3 and is noon again.
        t.FromDayFraction(c.in.ToDayFraction() - 3);
        EXPECT_EQ(t.Hour * 3600 + t.Minute * 60 + t.Second, c.h * 3600 + c.mi * 60 + c.s);
    }

    UTimeOfDay t;
    // 0.999999 of a day is 86399.9136 seconds; with the half second it is 86400.4136, which wraps
    // to 413 milliseconds after midnight.
    t.FromDayFraction(0.999999);
    ExpectTime(t, 0, 0, 0, 413);
    t.FromDayFraction(-0.25);
    ExpectTime(t, 18, 0, 0, 500);
    // NaN is taken as 0, so only the half second remains.
    t.FromDayFraction(std::numeric_limits<double>::quiet_NaN());
    ExpectTime(t, 0, 0, 0, 500);
}

// A time of day alone wraps at midnight, but here the date has to move with it. For -1e-17 the day
// below is -1 and the remaining fraction rounds to exactly 1, so the carry must bring the date
// back to 1 January 2000.
TEST(UDateTime, SetDaysCarriesMidnightIntoTheNextDay) {
    const struct {
        double days;
        int y, m, d, h, mi, s, ms;
    } cases[] = {
        {0.5, 2000, 1, 1, 12, 0, 0, 500},
        {-0.25, 1999, 12, 31, 18, 0, 0, 500},
        {0.999999, 2000, 1, 2, 0, 0, 0, 413}, // 23:59:59.914 rounds up to the next day
        {-0.000001, 2000, 1, 1, 0, 0, 0, 413},
        {-1e-17, 2000, 1, 1, 0, 0, 0, 500},
        {7379.5, 2020, 3, 15, 12, 0, 0, 500},
        {59.999995, 2000, 3, 1, 0, 0, 0, 68},    // from 29 February of a leap year
        {7670.999999, 2021, 1, 1, 0, 0, 0, 413}, // from 31 December 2020
    };
    for (const auto& c : cases) {
        // The checks sit in shared helpers, so a failure would not tell which row it came from
        // without this trace.
        SCOPED_TRACE(c.days);
        UDateTime dt(c.days);
        ExpectDate(dt, c.y, c.m, c.d);
        ExpectTime(dt, c.h, c.mi, c.s, c.ms);
        // The record starts with other values in every field, so one that SetDays failed to write
        // would show in the comparison.
        UDateTime set(1999, 9, 9, 9, 9, 9, 9);
        set.SetDays(c.days);
        EXPECT_EQ(set.ToDays(), dt.ToDays());
    }
}

TEST(UDateTime, PlusDaysLeavesTheRecordAndBuildsALaterDate) {
    const UDateTime start(2020, 3, 1, 0, 0, 0, 0);
    // PlusDays returns a day number, not a record: 1 March 2020 is 7365, and 14.5 more is noon on
    // 15 March.
    EXPECT_EQ(start.PlusDays(14.5), 7379.5);
    ExpectDate(start, 2020, 3, 1);
    const UDateTime later(start.PlusDays(14.5));
    ExpectDate(later, 2020, 3, 15);
    ExpectTime(later, 12, 0, 0, 500);

    // Seconds survive the trip through a day number.
    const UDateTime t(2020, 12, 31, 23, 59, 58, 0);
    // The half second is added on each trip, so a record at a whole second keeps its second once;
    // feeding the result through again would bring it to the next one.
    const UDateTime back(t.ToDays());
    ExpectDate(back, 2020, 12, 31);
    ExpectTime(back, 23, 59, 58, 500);
}

// Texts show the stored fields, padded with zeros. Year 5 is therefore written 0005 and not read
// as an offset, and 999 milliseconds do not round the second up.
TEST(UDateTime, Texts) {
    const UDateTime t(2020, 3, 31, 14, 5, 9, 42);
    EXPECT_EQ(Narrow(t.ToText(' ')), "2020/03/31 14:05:09");
    EXPECT_EQ(Narrow(t.ToText('T')), "2020/03/31T14:05:09");
    EXPECT_EQ(Narrow(UDate(5, 1, 2).ToText()), "0005/01/02");
    EXPECT_EQ(Narrow(UTimeOfDay(0, 0, 7, 999).ToText()), "00:00:07");
}

// Some tokens are computed: "md" is the minute of the day, 14 * 60 + 5 = 845, "sd" its second,
// 50709, and "dy" the day of the year from 0, so 31 March of a leap year is 31 + 29 + 30 = 90.
// Single letters give unpadded values, and letters that start no token are copied.
TEST(UDateTime, FormatPatterns) {
    const UDateTime t(2020, 3, 31, 14, 5, 9, 42);
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy/mm/dd hh:mi", "2020/03/31 14:05"},
        {"yyyy/mm/dd", "2020/03/31"},
        {"yyyymmdd", "20200331"},
        {"hh:mi:ss", "14:05:09"},
        {"Default yyyy/mm/dd hh:mi", "Default 2020/03/31 14:05"},
        {"hr", "1405"},
        {"dy", "090"},
        {"month", "March"},
        {"md", "845"},
        {"ms", "042"},
        {"yy y", "20 0"},
        {"d h s", "31 14 9"},
        {"sd", "50709"},
        {"yyyyy", "20200"}, // longest token first, then the rest
        {"mmm", "03m"},     // a lone m is copied
        {"m", "m"},
        {"mon", "mon"},
        {"YYYY-MM-DD", "YYYY-MM-DD"}, // tokens are case-sensitive
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(t.Format(c.pattern)), c.text) << c.pattern;
    EXPECT_TRUE(t.Format(nullptr).IsEmpty());
}

// Format holds a month outside 1 to 12 at the nearest end of the name table, unlike ToDays, which
// carries month 13 into the next year.
TEST(UDateTime, FormatValuesAtTheirLimits) {
    const struct {
        UDateTime t;
        const char* pattern;
        const char* text;
    } cases[] = {
        {UDateTime(2020, 1, 1, 20, 0, 0, 0), "sd", "72000"}, // beyond 16 bits
        {UDateTime(2020, 1, 1, 23, 59, 59, 0), "sd", "86399"},
        {UDateTime(2020, 1, 1, 0, 0, 0, 0), "dy", "000"},
        {UDateTime(2020, 12, 31, 23, 59, 59, 999), "dy", "365"},
        {UDateTime(2021, 12, 31, 0, 0, 0, 0), "dy", "364"},
        {UDateTime(5, 1, 1, 0, 0, 0, 0), "yyyy", "0005"},
        {UDateTime(2009, 1, 1, 0, 0, 0, 0), "yy/y", "09/9"},
        {UDateTime(2020, 1, 1, 0, 0, 0, 0), "month", "January"},
        {UDateTime(2020, 12, 1, 0, 0, 0, 0), "month", "December"},
        {UDateTime(2020, 13, 1, 0, 0, 0, 0), "month", "December"},
        {UDateTime(2020, 255, 1, 0, 0, 0, 0), "month", "December"},
        {UDateTime(), "month", "January"}, // an unset record has month 0
        {UDateTime(2020, 1, 1, 23, 59, 0, 0), "md", "1439"},
        {UDateTime(2020, 1, 1, 7, 3, 0, 0), "hr h", "0703 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(c.t.Format(c.pattern)), c.text) << c.pattern;
}

// 23:30 UTC plus an hour is 00:30 on the first day of the next year, so the offset must move the
// date as well. The milliseconds stay at 250, as no day number is involved.
TEST(UDateTime, NowIsTheLocalTimeOfTheTimeSource) {
    platform::FakeTimeSource fake;
    platform::ScopedTimeSource scoped(fake);
    fake.SetUtc({2020, 12, 31, 23, 30, 0, 250});
    fake.SetLocalOffsetSeconds(3600);
    const UDateTime now = UDateTime::Now();
    ExpectDate(now, 2021, 1, 1);
    EXPECT_EQ(now.Hour, 0);
    EXPECT_EQ(now.Minute, 30);
    EXPECT_EQ(now.Second, 0);
    EXPECT_EQ(now.Millisecond, 250);

    // The step is given in microseconds, so this is 90 seconds: 00:30:00 becomes 00:31:30.
    fake.Advance(90 * 1000000);
    UDateTime set;
    set.SetNow();
    EXPECT_EQ(Narrow(set.ToText(' ')), "2021/01/01 00:31:30");
}

} // namespace
