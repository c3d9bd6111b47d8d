#pragma once

// Frames that go out one after another with a pause after each, such as a controller's set-up or a
// download of its setup. The module's update advances the sequence in each CAN service once the pause
// has passed, so nothing waits on the guidance thread.

#include "CANFrame.h"
#include "CANModule.h"

#include <cstdint>
#include <deque>

namespace CAN::Ordanix {

class SendSequence {
public:
    // A frame to go out after the steps before it, followed by a pause.
    void Add(const CAN::Frame& frame, uint32_t pauseAfterMilliseconds);
    // A pause before the next frame.
    void Pause(uint32_t milliseconds);
    // Sends through the module every frame whose turn has come by now; a frame that fails to go out is
    // not sent again. True while steps remain.
    bool Advance(CAN::Module& module);
    // Steps remain, or the pause after the last one has not passed yet.
    bool IsRunning() const;
    // Drops the steps not yet taken and the pause after the last one taken: what follows starts at once.
    void Clear() {
        steps_.clear();
        wait_ = 0;
    }

private:
    struct Step {
        bool hasFrame;
        CAN::Frame frame;
        uint32_t pauseAfter; // microseconds
    };

    std::deque<Step> steps_;
    uint32_t stamp_ = 0; // when the last step was taken
    uint32_t wait_ = 0;  // its pause
};

} // namespace CAN::Ordanix
