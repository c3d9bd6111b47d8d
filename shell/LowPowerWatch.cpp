/*
 * Decides from two voltages and the clock when to show a notice, withdraw it or power off,
 * counting down only while the run screen is up.
 */
#include "LowPowerWatch.h"

#include "UClock.h"

LowPowerWatch::Action LowPowerWatch::Check(bool runScreen, double moduleVolts, double tractorVolts,
                                           uint32_t now) {
    if (done_) return Action::None;
    if (!runScreen) {
        // The countdown is not dropped: the next check on the run screen restarts it in full,
        // unless the voltage has recovered.
        if (counting_) interrupted_ = true;
        return Action::None;
    }
    if (!counting_) {
        if (moduleVolts > kModuleVolts && tractorVolts < kLowVolts) {
            counting_ = true;
            interrupted_ = false;
            start_ = now;
            return Action::ShowNotice;
        }
        return Action::None;
    }
    if (tractorVolts > kRecoveredVolts) {
        counting_ = false;
        return Action::HideNotice;
    }
    if (interrupted_) {
        interrupted_ = false;
        start_ = now;
        return Action::None;
    }
    if (IsTimeUp(start_, kCountdownMicroseconds, now)) {
        done_ = true;
        return Action::PowerOff;
    }
    return Action::None;
}
