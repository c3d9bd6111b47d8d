/*
 * Reads time either from the system's clocks or from a fake one that is set by hand, both reached
 * through the pointer that Time() loads and SetTimeSource() swaps. The fake keeps monotonic time
 * and UTC as two microsecond counts under one mutex and works out calendar fields only when asked.
 * DaysFromCivil and CivilFromEpochMicroseconds convert in opposite directions with plain integers,
 * so fake readings do not depend on the machine's time zone.
 */
#include "TimeSource.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {

timespec ReadClock(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts;
}

CalendarTime FromTm(const std::tm& tm, long nanoseconds) {
    CalendarTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.Day = tm.tm_mday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.Millisecond = static_cast<int>(nanoseconds / 1000000);
    return t;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    // C++ division rounds toward zero, which would put moments before 1970 in the wrong day.
    // FloorDiv(-1, 1000) finds q = 0 with a remainder and differing signs, and so returns -1.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Proleptic Gregorian days since 1970-01-01 (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years run from March here, so a leap day comes last in its year. 2020-01-01 becomes year
    // 2019: era 5, yoe 19, doy 306, doe 7245, and 730485 + 7245 - 719468 = 18262 days.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarTime CivilFromEpochMicroseconds(int64_t us) {
    // Flooring at each step keeps the smaller fields non-negative: -1 us gives ms -1, s -1, days
    // -1, secOfDay 86399 and 999 ms, that is 1969-12-31 23:59:59.999.
    const int64_t ms = FloorDiv(us, 1000);
    const int64_t s = FloorDiv(ms, 1000);
    const int64_t days = FloorDiv(s, 86400);
    const int64_t secOfDay = s - days * 86400;

    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last day of an era, doe 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;

    CalendarTime t;
    t.Year = static_cast<int>(yoe + era * 400 + (m <= 2));
    t.Month = static_cast<int>(m);
    t.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.Hour = static_cast<int>(secOfDay / 3600);
    t.Minute = static_cast<int>(secOfDay / 60 % 60);
    t.Second = static_cast<int>(secOfDay % 60);
    t.Millisecond = static_cast<int>(ms - s * 1000);
    return t;
}

// Never destroyed: threads still running at exit may read the clock.
SystemTimeSource& SystemSource() {
    static SystemTimeSource* source = new SystemTimeSource;
    return *source;
}

std::atomic<TimeSource*> installed{nullptr};

} // namespace

uint64_t SystemTimeSource::MonotonicMicroseconds() const {
    const timespec ts = ReadClock(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t SystemTimeSource::PerformanceCount() const {
    const timespec ts = ReadClock(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t SystemTimeSource::PerformanceFrequency() const {
    return 1000000000u;
}

CalendarTime SystemTimeSource::UniversalTime() const {
    const timespec ts = ReadClock(CLOCK_REALTIME);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, ts.tv_nsec);
}

CalendarTime SystemTimeSource::LocalTime() const {
    const timespec ts = ReadClock(CLOCK_REALTIME);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, ts.tv_nsec);
}

FakeTimeSource::FakeTimeSource() {
    // A fixed, recognisable start: 2020-01-01 00:00:00 UTC.
    utcEpochUs_ = DaysFromCivil(2020, 1, 1) * 86400 * 1000000;
}

uint64_t FakeTimeSource::MonotonicMicroseconds() const {
    std::lock_guard<std::mutex> guard(lock_);
    return monotonicUs_;
}

uint64_t FakeTimeSource::PerformanceCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The product needs 128 bits: at the default 10000000 counts per second it would overflow 64
    // bits after about 21 days of monotonic time.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(monotonicUs_) * frequency_ / 1000000u);
}

uint64_t FakeTimeSource::PerformanceFrequency() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frequency_;
}

CalendarTime FakeTimeSource::UniversalTime() const {
    std::lock_guard<std::mutex> guard(lock_);
    return CivilFromEpochMicroseconds(utcEpochUs_);
}

CalendarTime FakeTimeSource::LocalTime() const {
    std::lock_guard<std::mutex> guard(lock_);
    return CivilFromEpochMicroseconds(utcEpochUs_ + int64_t{localOffsetS_} * 1000000);
}

void FakeTimeSource::Advance(uint64_t microseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    monotonicUs_ += microseconds;
    utcEpochUs_ += static_cast<int64_t>(microseconds);
}

void FakeTimeSource::SetMonotonicMicroseconds(uint64_t microseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    // Unlike Advance, this leaves the wall clock where it is.
    monotonicUs_ = microseconds;
}

void FakeTimeSource::SetPerformanceFrequency(uint64_t countsPerSecond) {
    std::lock_guard<std::mutex> guard(lock_);
    frequency_ = countsPerSecond;
}

void FakeTimeSource::SetUtc(const CalendarTime& utc) {
    // Months are carried into the year first, because DaysFromCivil needs 1-12: month 13 gives
    // month 1 of the next year, month 0 gives month 12 of the year before. Days and smaller fields
    // are simply added, so day 0 is the last day of the previous month.
    const int64_t month0 = int64_t{utc.Month} - 1;
    const int64_t year = utc.Year + FloorDiv(month0, 12);
    const int64_t month = month0 - FloorDiv(month0, 12) * 12 + 1;
    const int64_t days = DaysFromCivil(year, month, 1) + utc.Day - 1;
    const int64_t seconds = days * 86400 + int64_t{utc.Hour} * 3600 + int64_t{utc.Minute} * 60 + utc.Second;
    // The setter takes lock_ itself, so it must not be held here.
    SetUtcEpochMicroseconds(seconds * 1000000 + int64_t{utc.Millisecond} * 1000);
}

void FakeTimeSource::SetUtcEpochMicroseconds(int64_t microseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    utcEpochUs_ = microseconds;
}

void FakeTimeSource::SetLocalOffsetSeconds(int32_t seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    localOffsetS_ = seconds;
}

TimeSource& Time() {
    TimeSource* source = installed.load(std::memory_order_acquire);
    return source != nullptr ? *source : SystemSource();
}

TimeSource* SetTimeSource(TimeSource* source) {
    return installed.exchange(source, std::memory_order_acq_rel);
}

} // namespace platform
