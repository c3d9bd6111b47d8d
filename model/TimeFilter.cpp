/*
 * Both updates work from elapsed microsecond ticks and state kept in the object, so time counts
 * only when they are called again.
 */
#include "TimeFilter.h"

#include "UClock.h"

#include <cmath>

TimeFilter& TimeFilter::operator=(const TimeFilter& other) {
    lastTime_ = other.lastTime_;
    started_ = other.started_;
    value_ = other.value_;
    return *this;
}

void TimeFilter::SetTimeConstant(float timeConstant) {
    gain_ = static_cast<double>(timeConstant) > 0.1 ? 1.0f / timeConstant : 0.1f;
}

double TimeFilter::Update(double sample) {
    // lastTime_ stays put too, so the next finite sample is weighted by the whole gap.
    if (!std::isfinite(sample)) return value_;
    const uint32_t now = TickMicroseconds();
    if (!started_) {
        value_ = sample;
        started_ = 1;
    } else {
        // Unsigned subtraction survives a tick wrap. At gain 0.5, 500000 ticks give 0.25, a
        // quarter of the way.
        const double fraction =
            static_cast<double>(static_cast<uint32_t>(now - lastTime_)) * gain_ / 1000000.0;
        if (fraction < 1)
            value_ += (sample - value_) * fraction;
        else
            value_ = sample;
    }
    lastTime_ = now;
    return value_;
}

uint8_t AlarmState::Update(bool condition) {
    if (!condition) {
        Active = 0;
        Pending = 0;
        Raised = 0;
    } else if (Active) {
        Pending = 0;
    } else if (!Pending) {
        // The first true call only starts the delay; going active needs a later one.
        Pending = 1;
        StartTime = TickMicroseconds();
    } else if (IsTimeUp(StartTime, kDelayMicroseconds, TickMicroseconds())) {
        Active = 1;
        Pending = 0;
        Raised = 1;
    }
    return Active;
}
