/*
 * Runs a timed valve test by repeating a drive command on each Tick until time runs out, the
 * engaged role drops out or Stop is called. Ending is a separate state: stopPending_ stays set
 * until end_ reports success, and Tick retries it. Tick returns true while it still needs calling.
 */
#include "ValveTest.h"

#include "UClock.h"
#include "UString.h"

#include <algorithm>
#include <cmath>

void ValveTest::Start(uint8_t side, uint8_t index, int16_t rate, uint32_t now) {
    side_ = side != 0 ? 1 : 0;
    index_ = side_ == 0 ? 0 : std::min<uint8_t>(index, kControllers - 1);
    rate_ = rate;
    if (side_ == 0) {
        drive_(0, 0, rate_);
    } else {
        // The other controllers on this side are sent zero, so only the chosen one gets the rate.
        for (uint8_t i = 0; i < kControllers; ++i)
            drive_(1, i, i == index_ ? double(rate_) : 0.0);
    }
    start_ = now;
    running_ = true;
    seenEngaged_ = false;
}

bool ValveTest::Tick(uint32_t now, bool engaged) {
    if (stopPending_) SendEnd();
    if (!running_) return stopPending_;
    // The publish may lag the first drive: only a role seen engaged can drop out.
    if (engaged) {
        seenEngaged_ = true;
    } else if (seenEngaged_) {
        Stop();
        return stopPending_;
    }
    if (IsTimeUp(start_, kRunMicroseconds, now)) {
        Stop();
        return stopPending_;
    }
    drive_(side_, index_, rate_);
    return true;
}

void ValveTest::Stop() {
    if (!running_ && !stopPending_) return;
    running_ = false;
    stopPending_ = true;
    SendEnd();
}

void ValveTest::SendEnd() {
    if (end_()) stopPending_ = false;
}

int16_t ValveTestRate(const UString& text) {
    const double value = text.ToDouble();
    if (std::isnan(value)) return 0;
    // Fractions are cut, not rounded: 57.9 gives 57, and -5 gives 0.
    return int16_t(std::clamp(std::trunc(value), 0.0, 100.0));
}

int16_t ValveRatePlusOne(int16_t rate) {
    // Wraps within 1..100: 100 goes to 1.
    const int next = rate + 1;
    return int16_t(next > 100 || next < 1 ? 1 : next);
}
