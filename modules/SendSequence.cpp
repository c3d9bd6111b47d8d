#include "SendSequence.h"

#include "UClock.h"

namespace CAN::Ordanix {

void SendSequence::Add(const CAN::Frame& frame, uint32_t pauseAfterMilliseconds) {
    steps_.push_back(Step{true, frame, pauseAfterMilliseconds * 1000});
}

void SendSequence::Pause(uint32_t milliseconds) {
    steps_.push_back(Step{false, CAN::Frame(), milliseconds * 1000});
}

bool SendSequence::IsRunning() const {
    return !steps_.empty() || !IsTimeUp(stamp_, wait_, TickMicroseconds());
}

bool SendSequence::Advance(CAN::Module& module) {
    const uint32_t now = TickMicroseconds();
    // Each pause is at least as long as asked: it runs from when its step was actually taken.
    while (!steps_.empty() && IsTimeUp(stamp_, wait_, now)) {
        const Step step = steps_.front();
        steps_.pop_front();
        if (step.hasFrame) module.Send(step.frame);
        stamp_ = now;
        wait_ = step.pauseAfter;
    }
    // The pause after the last step still holds off a sequence that follows soon; once it has passed, a
    // new sequence starts at once.
    if (steps_.empty() && IsTimeUp(stamp_, wait_, now)) wait_ = 0;
    return !steps_.empty();
}

} // namespace CAN::Ordanix
