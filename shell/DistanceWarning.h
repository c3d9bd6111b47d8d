#pragma once

// The distance warning of the guidance alert: one latch for the program, set while the vehicle comes
// near an alert (or must slow down for a curve). The main header's refresh and the run screen's alert box
// both work on it, so the warning sounds once when the latch is set, not once for each of them.

struct GuideAlert;

class DistanceWarning {
public:
    // The latch as the main header's refresh leaves it: set by the slow-down flag; for another alert set
    // within the warning distance while the warning is on, except for an alert whose text begins with a
    // capital S (the start of a line); clear without an alert.
    static bool LatchFor(const GuideAlert& alert, bool warningOn, double warningDistance);

    bool Latched() const { return latched_; }
    // Sets the latch. When it has just been set, the warning is on and the field's trigger mode is 0,
    // plays "SoundDisengage" and beeps (kind 2); true then.
    bool Set(bool latched, bool warningOn, int triggerMode);

private:
    bool latched_ = false;
};

// The program's one latch.
DistanceWarning& TheDistanceWarning();
