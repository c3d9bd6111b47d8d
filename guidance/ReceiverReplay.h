#pragma once

// The replay of a recorded receiver file: its lines go to a receiver in place of the port's, paced so that
// the recording's fixes keep step with the wall clock. Pacing compares times of day as day fractions from
// one time base, the first fix, that is never reset: a replay runs once and does not cross midnight.

#include "GPSReceiver.h"
#include "UDevice.h"

#include <cstdint>

class ReceiverReplay {
public:
    static constexpr uint16_t kNewFix = 0x10;

    // Reads lines while the recording is not ahead of the wall clock; the line of the fix that runs ahead
    // is still read, then the step ends. Gives the OR of the receiver's update masks.
    uint16_t Step(UDevice& file, GPS::Receiver& receiver);

    bool HasTimeBase() const { return baseWall_ != 0; }

private:
    bool IsAhead(double recorded, double wall) const { return recorded - baseRecorded_ > wall - baseWall_; }

    double baseRecorded_ = 0; // the recording's time of day at the first fix
    double baseWall_ = 0;     // the wall clock's time of day then; 0 until the first fix
};
