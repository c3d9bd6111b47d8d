/*
 * Each call feeds the receiver a burst of recorded lines, up to a fix ahead of the wall clock or
 * the file's end.
 */
#include "ReceiverReplay.h"

#include "UClock.h"
#include "UDateTime.h"

namespace {

double WallTimeOfDay() {
    return UDateTime::Now().ToDayFraction();
}

} // namespace

uint16_t ReceiverReplay::Step(UDevice& file, GPS::Receiver& receiver) {
    uint16_t status = 0;
    while (file.IsOpen() && !file.AtEnd()) {
        // The fix that ended the last step still holds reading back: with bases 0.50 recorded and
        // 0.70 wall, one at 0.51 waits until 0.71.
        if (HasTimeBase() && IsAhead(receiver.utc.ToDayFraction(), WallTimeOfDay())) break;
        const uint16_t result = receiver.Poll(0, file.ReadLine());
        status |= result;
        if (!(result & kNewFix)) continue;
        const double recorded = receiver.utc.ToDayFraction();
        const double wall = WallTimeOfDay();
        // The fix carries the tick count of its replay, not its recorded time.
        receiver.grid.time = static_cast<int32_t>(TickMicroseconds());
        if (!HasTimeBase()) {
            baseRecorded_ = recorded;
            baseWall_ = wall;
        } else if (IsAhead(recorded, wall)) {
            break;
        }
    }
    return status;
}
