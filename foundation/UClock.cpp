#include "UClock.h"

#include "TimeSource.h"

uint32_t TickMicroseconds() {
    // Whole milliseconds only: the tick moves in steps of 1000.
    const uint64_t milliseconds = platform::Time().MonotonicMicroseconds() / 1000u;
    return static_cast<uint32_t>(milliseconds * 1000u);
}

uint32_t PerformanceMicroseconds() {
    const platform::TimeSource& time = platform::Time();
    const uint64_t count = time.PerformanceCount();
    const uint64_t frequency = time.PerformanceFrequency();
    if (frequency == 0) return 0;
    // The whole 64-bit count takes part, so a wrap of its low half does not show.
    return static_cast<uint32_t>(static_cast<unsigned __int128>(count) * 1000000u / frequency);
}

uint32_t TimeOfDayMilliseconds() {
    const platform::CalendarTime utc = platform::Time().UniversalTime();
    return static_cast<uint32_t>(((utc.Hour * 3600 + utc.Minute * 60 + utc.Second) * 1000) + utc.Millisecond);
}
