/*
 * Converts between calendar records and day numbers counted from 1 January 2000, and formats
 * records as text. UDate::ToDays walks whole years, then months, away from 2000 and adds the day;
 * FromDays undoes the walk, and both take month lengths from MonthDays, so leap years are decided
 * in one place. UDateTime joins the halves: whole days go through UDate and the fraction through
 * UTimeOfDay, with SetDays moving the date on when rounding reaches midnight. Format reads the
 * fields as they stand and needs day numbers just for the day of the year.
 */
#include "UDateTime.h"

#include "TimeSource.h"

#include <cmath>
#include <cstring>

namespace {

// Rounds towards minus infinity, where C++ division truncates towards zero: FloorDiv(-1, 12) is
// -1, not 0, so the remainder of a negative month lands in 0-11.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Month -1 of 2020 becomes month 11 of 2019. The year has to be moved before the leap test, so
// that February is judged by the year it really falls in.
constexpr int MonthDays(int64_t month, int64_t year) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t years = FloorDiv(month, 12);
    month -= years * 12;
    year += years;
    if (month == 1) return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    return kDays[month];
}

// The other eleven months have 337 days together, so February alone decides between 365 and 366.
constexpr int YearDays(int64_t year) {
    return MonthDays(1, year) + 337;
}

constexpr int kFirstYear = INT16_MIN;
constexpr int kLastYear = INT16_MAX;

// Day numbers of the first day a 16-bit year can hold and of the day after the last one.
constexpr double FirstDay() {
    int64_t days = 0;
    for (int year = kFirstYear; year < 2000; ++year)
        days -= YearDays(year);
    return static_cast<double>(days);
}

constexpr double EndDay() {
    int64_t days = 0;
    for (int year = 2000; year <= kLastYear; ++year)
        days += YearDays(year);
    return static_cast<double>(days);
}

constexpr double kFirstDay = FirstDay();
constexpr double kEndDay = EndDay();

// The time of day from the fraction of a day number, rounded to the nearest second. Returns true when
// the rounding reached the next midnight; the hour is then 0 instead of 24.
bool SplitDayFraction(double days, UTimeOfDay& time) {
    // Infinities and NaN have no usable fraction, and casting the result to int would be
    // undefined; they give midnight.
    if (!std::isfinite(days)) days = 0;
    double f = days - std::trunc(days);
    // A negative day number counts back from midnight: -0.25 leaves the fraction -0.25, which
    // becomes 0.75, 18:00 of the day before.
    if (f < 0) f += 1;
    // Half a second is added up front so that the truncating casts below round to the nearest
    // second. It can push f to 1 or just above, which shows up as hour 24.
    f += 0.5 / 86400;
    double v = f * 24;
    int hour = static_cast<int>(v);
    v = (v - hour) * 60;
    const int minute = static_cast<int>(v);
    v = (v - minute) * 60;
    const int second = static_cast<int>(v);
    v = (v - second) * 1000;
    const int millisecond = static_cast<int>(v);
    const bool carried = hour >= 24;
    if (carried) hour -= 24;
    time.Set(static_cast<int8_t>(hour), static_cast<int8_t>(minute), static_cast<int8_t>(second),
             static_cast<int16_t>(millisecond));
    return carried;
}

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

enum class Token {
    Year4,
    Year2,
    Year1,
    MonthName,
    Month,
    MinuteOfDay,
    Minute,
    Millisecond,
    DayOfYear,
    Day2,
    Day1,
    HourMinute,
    Hour2,
    Hour1,
    SecondOfDay,
    Second2,
    Second1
};

// Longest first within each first letter, so the first match is the longest.
constexpr struct {
    const char* text;
    Token token;
} kTokens[] = {
    {"yyyy", Token::Year4},      {"yy", Token::Year2},       {"y", Token::Year1},
    {"month", Token::MonthName}, {"mm", Token::Month},       {"md", Token::MinuteOfDay},
    {"mi", Token::Minute},       {"ms", Token::Millisecond}, {"dy", Token::DayOfYear},
    {"dd", Token::Day2},         {"d", Token::Day1},         {"hr", Token::HourMinute},
    {"hh", Token::Hour2},        {"h", Token::Hour1},        {"sd", Token::SecondOfDay},
    {"ss", Token::Second2},      {"s", Token::Second1},
};

} // namespace

int DaysInMonth(int month, int year) {
    return MonthDays(month, year);
}

void UDate::Set(int16_t year, uint8_t month, uint8_t day) {
    Year = year;
    Month = month;
    Day = day;
}

// Both kinds of record are first brought to an offset from 2000 with 0-based month and day.
// 2020/03/31 becomes offset 20, month 2, day 30: 7305 days for the years 2000-2019, 60 for January
// and February, and 30 more make 7395.
double UDate::ToDays() const {
    int64_t offset = Year;
    int64_t month = Month;
    int64_t day = Day;
    if (Year >= 1000) {
        offset -= 2000;
        --month;
        --day;
    }
    // Months outside the year are carried into it: month 14 of 2020 counts as February 2021, and
    // month 0 of 2020 as December 2019.
    const int64_t years = FloorDiv(month, 12);
    month -= years * 12;
    offset += years;

    int64_t days = 0;
    // At most one of the two year loops runs: this one for years after 2000, the subtracting one
    // for years before it.
    for (int64_t year = 2000; year < 2000 + offset; ++year)
        days += YearDays(year);
    for (int64_t year = 2000 + offset; year < 2000; ++year)
        days -= YearDays(year);
    for (int64_t m = 0; m < month; ++m)
        days += MonthDays(m, 2000 + offset);
    return static_cast<double>(days + day);
}

void UDate::FromDays(double days) {
    // Bounded so that corrupt day numbers from files cannot stall the walk or overflow the year.
    if (std::isnan(days)) days = 0;
    if (days < kFirstDay) days = kFirstDay;
    // kEndDay is the first day out of range, hence the step back of one day.
    if (days >= kEndDay) days = kEndDay - 1;

    int year = 2000;
    // Years are added until the rest is a position within a year: -1 becomes 364 in 1999, which
    // the month walk below turns into 31 December.
    while (days < 0) {
        --year;
        days += YearDays(year);
    }
    while (days >= YearDays(year) && year < kLastYear) {
        days -= YearDays(year);
        ++year;
    }
    int left = static_cast<int>(days);
    int month = 0;
    while (month < 11 && left >= MonthDays(month, year)) {
        left -= MonthDays(month, year);
        ++month;
    }
    Set(static_cast<int16_t>(year), static_cast<uint8_t>(month + 1), static_cast<uint8_t>(left + 1));
}

UString UDate::ToText() const {
    return UString::FormatWide("%04d/%02d/%02d", int{Year}, int{Month}, int{Day});
}

void UTimeOfDay::Set(int8_t hour, int8_t minute, int8_t second, int16_t millisecond) {
    Hour = hour;
    Minute = minute;
    Second = second;
    Millisecond = millisecond;
}

double UTimeOfDay::ToDayFraction() const {
    return (((Millisecond / 1000.0 + Second) / 60 + Minute) / 60 + Hour) / 24;
}

void UTimeOfDay::FromDayFraction(double days) {
    SplitDayFraction(days, *this);
}

UString UTimeOfDay::ToText() const {
    return UString::FormatWide("%02d:%02d:%02d", int{Hour}, int{Minute}, int{Second});
}

void UDateTime::Set(int16_t year, uint8_t month, uint8_t day, int8_t hour, int8_t minute, int8_t second,
                    int16_t millisecond) {
    UDate::Set(year, month, day);
    UTimeOfDay::Set(hour, minute, second, millisecond);
}

void UDateTime::SetNow() {
    const platform::CalendarTime now = platform::Time().LocalTime();
    Set(static_cast<int16_t>(now.Year), static_cast<uint8_t>(now.Month), static_cast<uint8_t>(now.Day),
        static_cast<int8_t>(now.Hour), static_cast<int8_t>(now.Minute), static_cast<int8_t>(now.Second),
        static_cast<int16_t>(now.Millisecond));
}

UDateTime UDateTime::Now() {
    UDateTime now;
    now.SetNow();
    return now;
}

double UDateTime::ToDays() const {
    // The qualified call is needed: plain ToDays would find this method again and recurse without
    // end.
    return UDate::ToDays() + ToDayFraction();
}

// For 0.999999 the added half second passes midnight, so the time is 00:00:00 and the date is day
// 1, 2 January 2000. The carry starts from floor because of negative numbers: -0.000001 floors to
// -1 and gives day 0, where truncation would give day 1.
void UDateTime::SetDays(double days) {
    // A time rounded up to midnight belongs to the next day.
    if (SplitDayFraction(days, *this))
        FromDays(std::floor(days) + 1);
    else
        FromDays(days);
}

double UDateTime::PlusDays(double days) const {
    return ToDays() + days;
}

UString UDateTime::ToText(char separator) const {
    UString text = UDate::ToText();
    text.AppendChar(separator);
    text.Append(UTimeOfDay::ToText());
    return text;
}

UString UDateTime::Format(const char* pattern) const {
    UString out;
    if (pattern == nullptr) return out;
    const char* p = pattern;
    while (*p != '\0') {
        bool matched = false;
        // Tokens are case-sensitive and are tried at each position, even inside ordinary words:
        // the h of "the" prints the hour. "yyyy-mm-dd" turns 2020/03/31 into 2020-03-31.
        for (const auto& entry : kTokens) {
            const size_t length = std::strlen(entry.text);
            if (std::strncmp(p, entry.text, length) != 0) continue;
            switch (entry.token) {
            case Token::Year4:
                out.Append(UString::Format("%04u", unsigned(Year)));
                break;
            case Token::Year2:
                out.Append(UString::Format("%02u", unsigned(Year % 100)));
                break;
            case Token::Year1:
                out.Append(UString::Format("%u", unsigned(Year % 10)));
                break;
            case Token::MonthName:
                // Month 0 of an unset record has no name; take the nearest rather than read before the table.
                out.AppendNarrow(kMonthNames[Month < 1 ? 0 : Month > 12 ? 11 : Month - 1]);
                break;
            case Token::Month:
                out.Append(UString::Format("%02u", unsigned(Month)));
                break;
            case Token::MinuteOfDay:
                out.Append(UString::Format("%u", unsigned(Hour * 60 + Minute)));
                break;
            case Token::Minute:
                out.Append(UString::Format("%02u", unsigned(Minute)));
                break;
            case Token::Millisecond:
                out.Append(UString::Format("%03u", unsigned(Millisecond)));
                break;
            case Token::DayOfYear: {
                const UDateTime newYear(Year, 1, 1, 0, 0, 0, 0);
                // Counts from 0 on 1 January, so 2020/03/31 gives 7395 - 7305 = 90, printed as
                // 090; the cast drops the time of day.
                out.Append(UString::Format("%03u", unsigned(static_cast<int>(ToDays() - newYear.ToDays()))));
                break;
            }
            case Token::Day2:
                out.Append(UString::Format("%02u", unsigned(Day)));
                break;
            case Token::Day1:
                out.Append(UString::Format("%u", unsigned(Day)));
                break;
            case Token::HourMinute:
                out.Append(UString::Format("%02u%02u", unsigned(Hour), unsigned(Minute)));
                break;
            case Token::Hour2:
                out.Append(UString::Format("%02u", unsigned(Hour)));
                break;
            case Token::Hour1:
                out.Append(UString::Format("%u", unsigned(Hour)));
                break;
            case Token::SecondOfDay:
                // All 32 bits: seconds of the day run past 65535.
                out.Append(UString::Format("%lu", unsigned(Hour * 3600 + Minute * 60 + Second)));
                break;
            case Token::Second2:
                out.Append(UString::Format("%02u", unsigned(Second)));
                break;
            case Token::Second1:
                out.Append(UString::Format("%u", unsigned(Second)));
                break;
            }
            p += length;
            matched = true;
            break;
        }
        // A lone m or an upper-case letter matches no token and is copied.
        if (!matched) out.AppendChar(*p++);
    }
    return out;
}
