#pragma once

// The keyboard's Scroll Lock LED, which the terminal uses as a lamp for steering or recording.

#include <memory>

class UScrollLockIndicator {
public:
    enum class Change {
        Failed,  // the LED could not be set
        Set,     // set directly
        KeySent, // set by a synthesised Scroll Lock key press, which the program receives as well
    };

    virtual ~UScrollLockIndicator() = default;
    // The LED's state as the keyboard has it; false when it cannot be read.
    virtual bool Read(bool& on) = 0;
    virtual Change Set(bool on) = 0;
};

// The X server's keyboard through its XKB indicator named "Scroll Lock", set directly (no key is
// synthesised, nothing reaches other programs); null when the program does not run on an X server or the
// server has no such indicator.
std::unique_ptr<UScrollLockIndicator> MakeX11ScrollLockIndicator();
