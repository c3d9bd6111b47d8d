#pragma once

// Run-time helpers of bins and fans: first-order smoothing over elapsed time, and an alarm that needs its
// condition to hold for a while before it goes active.

#include <cstdint>

class TimeFilter {
public:
    // Not started, value 0.
    explicit TimeFilter(float timeConstant = 1.0f) { SetTimeConstant(timeConstant); }
    TimeFilter(const TimeFilter&) = default;
    // Takes the other's time, started flag and value; keeps this filter's own gain.
    TimeFilter& operator=(const TimeFilter& other);

    // Gain 1 / t for t above 0.1 s (compared in double, so 0.1f itself counts as above), else 0.1.
    void SetTimeConstant(float timeConstant);

    // Feeds a sample at the current tick and gives the new value. The first sample is taken as it is;
    // later ones move the value towards the sample by elapsed seconds x gain, or replace it once that
    // reaches 1. A sample that is not a finite number is ignored, so one bad reading cannot hold the
    // value at NaN for good.
    double Update(double sample);

    double Value() const { return value_; }
    float Gain() const { return gain_; }
    bool Started() const { return started_ != 0; }

private:
    uint32_t lastTime_ = 0; // TickMicroseconds of the last sample
    uint8_t started_ = 0;
    float gain_ = 1; // per second
    double value_ = 0;
};

// Goes active once its condition has held for kDelayMicroseconds, and clears as soon as it ends.
struct AlarmState {
    static constexpr uint32_t kDelayMicroseconds = 3000000;

    // Gives the active byte.
    uint8_t Update(bool condition);
    void Clear() { *this = AlarmState(); }

    uint8_t Active = 0;
    uint8_t Pending = 0;
    uint32_t StartTime = 0; // TickMicroseconds when the condition began
    uint8_t Raised = 0;
};
