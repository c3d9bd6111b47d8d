#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// A broken-down wall-clock reading.
struct CalendarTime {
    int Year = 1970;
    int Month = 1; // 1-12
    int Day = 1;   // 1-31
    int Hour = 0;
    int Minute = 0;
    int Second = 0; // 60 only on a leap second
    int Millisecond = 0;
};

// Every clock reading of the program goes through one of these, so tests can drive time.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    // Time since an arbitrary fixed point (the machine's start); never goes back.
    virtual uint64_t MonotonicMicroseconds() const = 0;

    // High-resolution counter; counts per second are given by PerformanceFrequency.
    virtual uint64_t PerformanceCount() const = 0;
    virtual uint64_t PerformanceFrequency() const = 0;

    virtual CalendarTime UniversalTime() const = 0;
    virtual CalendarTime LocalTime() const = 0;
};

// CLOCK_MONOTONIC and the system's real-time clock.
class SystemTimeSource : public TimeSource {
public:
    uint64_t MonotonicMicroseconds() const override;
    uint64_t PerformanceCount() const override;     // nanoseconds of CLOCK_MONOTONIC
    uint64_t PerformanceFrequency() const override; // 1000000000
    CalendarTime UniversalTime() const override;
    CalendarTime LocalTime() const override;
};

// A clock that only moves when told. Wall time advances together with the monotonic time;
// local time is universal time plus a fixed offset.
class FakeTimeSource : public TimeSource {
public:
    FakeTimeSource();

    uint64_t MonotonicMicroseconds() const override;
    // The counter follows the monotonic time at the set frequency.
    uint64_t PerformanceCount() const override;
    uint64_t PerformanceFrequency() const override;
    CalendarTime UniversalTime() const override;
    CalendarTime LocalTime() const override;

    void Advance(uint64_t microseconds);
    void SetMonotonicMicroseconds(uint64_t microseconds);
    void SetPerformanceFrequency(uint64_t countsPerSecond);
    // Sets the wall clock; fields out of range are carried as a calendar would.
    void SetUtc(const CalendarTime& utc);
    // Microseconds since 1970-01-01 00:00:00 UTC.
    void SetUtcEpochMicroseconds(int64_t microseconds);
    void SetLocalOffsetSeconds(int32_t seconds);

private:
    mutable std::mutex lock_;
    uint64_t monotonicUs_ = 0;
    uint64_t frequency_ = 10000000;
    int64_t utcEpochUs_ = 0;
    int32_t localOffsetS_ = 0;
};

// The process-wide source: the one installed last, or the system clock when none is.
TimeSource& Time();
// Installs a source (nullptr restores the system clock) and returns the one installed before
// (nullptr when that was the system clock). The caller keeps the source alive while installed.
TimeSource* SetTimeSource(TimeSource* source);

// Installs a source for the lifetime of the object and puts the previous one back after.
class ScopedTimeSource {
public:
    explicit ScopedTimeSource(TimeSource& source) : previous_(SetTimeSource(&source)) {}
    ~ScopedTimeSource() { SetTimeSource(previous_); }
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

private:
    TimeSource* previous_;
};

} // namespace platform
