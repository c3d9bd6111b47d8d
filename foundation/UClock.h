#pragma once

#include <cstdint>

// The millisecond tick of the machine, in microseconds, as 32 bits that wrap every 4294.967296 s.
uint32_t TickMicroseconds();

// True when now lies outside [start, start + period), taken modulo 2^32: deadlines must be tested
// with this, never by comparing tick values, because the tick wraps. A period of 0 is always up.
inline bool IsTimeUp(uint32_t start, uint32_t period, uint32_t now) {
    return static_cast<uint32_t>(now - start) >= period;
}

// A periodic stamp: true once the period has passed since it, the stamp then moving on by one period, or
// to now when it is still a period or more behind, so that a late caller is not owed a burst of periods.
inline bool PeriodDue(uint32_t& stamp, uint32_t period, uint32_t now) {
    if (!IsTimeUp(stamp, period, now)) return false;
    stamp += period;
    if (IsTimeUp(stamp, period, now)) stamp = now;
    return true;
}

// The high-resolution counter in microseconds, as 32 bits that wrap.
uint32_t PerformanceMicroseconds();

// Milliseconds since midnight UTC.
uint32_t TimeOfDayMilliseconds();
