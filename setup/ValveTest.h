#pragma once

// The CAN page's valve test and its rate buttons, without a window. A test drives the side's valve at
// the test rate for 3 s, renewing the drive every tick (the role's automatic engagement lapses without
// it), and ends at once when the side's role, once seen engaged, is no longer. Its end is sent, and sent
// again at each tick until the engine has answered it: a valve is never left driven by a lost stop.

#include "UString.h"

#include <cstdint>
#include <functional>

class ValveTest {
public:
    static constexpr uint32_t kRunMicroseconds = 3000000;
    static constexpr uint8_t kControllers = 4; // implement tabs "Implement", "#2", "#3", "#4"

    // A drive of the side's controller index at a rate in percent (posted; false when refused).
    using Drive = std::function<bool(uint8_t side, uint8_t index, double rate)>;
    // The end of the test (sent; true once the engine has done it).
    using End = std::function<bool()>;

    ValveTest(Drive drive, End end) : drive_(std::move(drive)), end_(std::move(end)) {}

    // Side 0 vehicle, 1 implement with its controller index; the rate signed. The implement's other
    // controllers get 0.
    void Start(uint8_t side, uint8_t index, int16_t rate, uint32_t now);
    // Every 200 ms, with whether the side's role was engaged at the last publish. False once there is
    // nothing left to do (the timer may stop).
    bool Tick(uint32_t now, bool engaged);
    // Ends a test (or does nothing without one and without an end still unanswered).
    void Stop();

    bool Running() const { return running_; }
    bool StopPending() const { return stopPending_; }
    uint8_t Side() const { return side_; }
    int16_t Rate() const { return rate_; }

private:
    void SendEnd();

    Drive drive_;
    End end_;
    bool running_ = false;
    bool stopPending_ = false;
    bool seenEngaged_ = false;
    uint8_t side_ = 0;
    uint8_t index_ = 0;
    int16_t rate_ = 0;
    uint32_t start_ = 0;
};

// The test rate of the rate box's text: a whole number limited to 0..100.
int16_t ValveTestRate(const UString& text);
// "Turn Rate +1%": one more, above 100 back to 1.
int16_t ValveRatePlusOne(int16_t rate);
