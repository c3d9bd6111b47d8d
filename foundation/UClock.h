#pragma once

#include <cstdint>

// The millisecond tick of the machine, in microseconds, as 32 bits that wrap every 4294.967296 s.
uint32_t TickMicroseconds();

// True when now lies outside [start, start + period), taken modulo 2^32: deadlines must be tested
// with this, never by comparing tick values, because the tick wraps. A period of 0 is always up.
inline bool IsTimeUp(uint32_t start, uint32_t period, uint32_t now) {
    return static_cast<uint32_t>(now - start) >= period;
}

// The high-resolution counter in microseconds, as 32 bits that wrap.
uint32_t PerformanceMicroseconds();

// Milliseconds since midnight UTC.
uint32_t TimeOfDayMilliseconds();
