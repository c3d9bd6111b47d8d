#pragma once

// The low tractor power watch of the run screen: while the terminal runs on its own supply and the
// tractor's is low, a 30 s count-down, then the close and power-off. Evaluated every 200 ms.

#include <cstdint>

class LowPowerWatch {
public:
    static constexpr double kModuleVolts = 5.0;     // the interface module still has its own supply
    static constexpr double kLowVolts = 11.0;       // the tractor's supply is low below this
    static constexpr double kRecoveredVolts = 11.3; // and has recovered above this
    static constexpr uint32_t kCountdownMicroseconds = 30000000;

    enum class Action : uint8_t { None, ShowNotice, HideNotice, PowerOff };

    // One evaluation. Only the run screen counts: while a page is shown the watch waits, and when the
    // run screen returns a count-down still running starts afresh, so a page left open never turns into
    // an immediate power-off.
    Action Check(bool runScreen, double moduleVolts, double tractorVolts, uint32_t now);
    // "Don't Shutdown": no further checks for the rest of the run.
    void Dismiss() { done_ = true; }

    bool Counting() const { return counting_; }
    bool Done() const { return done_; }

private:
    bool counting_ = false;
    bool interrupted_ = false; // a page was shown during the count-down
    bool done_ = false;
    uint32_t start_ = 0; // TickMicroseconds
};
