// The low tractor power watch: its thresholds, the count-down, the operator's "Don't Shutdown", and a
// page shown while the count runs.

#include "LowPowerWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Action = LowPowerWatch::Action;

// One call to the watch and the answer it must give. The steps of a case build on each other, so
// their order matters.
struct Step {
    uint32_t seconds; // since the start of the case, on a clock that wraps
    // False stands for another page being shown.
    bool runScreen;
    // Volts at the terminal's own supply; a count-down starts only with this above 5.0.
    double module;
    // Volts from the tractor: below 11.0 starts the count-down, above 11.3 cancels it, and between
    // the two a running count goes on.
    double tractor;
    Action expected;
};

// Gives a failed comparison a readable word instead of a number.
std::string Name(Action a) {
    switch (a) {
    case Action::None:
        return "none";
    case Action::ShowNotice:
        return "show";
    case Action::HideNotice:
        return "hide";
    case Action::PowerOff:
        return "power off";
    }
    return "?";
}

} // namespace

// ShowNotice, HideNotice and PowerOff are each expected once, at the change; the calls between
// expect None, even while the count runs.
TEST(LowPowerWatch, FollowsTheSuppliesOnTheRunScreen) {
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the terminal's own supply dying too starts nothing",
         {{0, true, 4.9, 10.9, Action::None}, {40, true, 4.9, 10.9, Action::None}}},
        {"the thresholds are strict",
         {{0, true, 5.0, 10.9, Action::None},
          {1, true, 12.0, 11.0, Action::None},
          {2, true, 12, 10.99, Action::ShowNotice}}},
        {"low tractor power counts down 30 s, then powers off",
         {{0, true, 12, 10.9, Action::ShowNotice},
          {10, true, 12, 11.2, Action::None},
          {29, true, 12, 11.3, Action::None},
          {30, true, 12, 10.0, Action::PowerOff},
          {31, true, 12, 10.0, Action::None}}},
        {"recovering above 11.3 V cancels, and a new fall counts afresh",
         {{0, true, 12, 10.9, Action::ShowNotice},
          {20, true, 12, 11.4, Action::HideNotice},
          {25, true, 12, 10.9, Action::ShowNotice},
          {50, true, 12, 10.9, Action::None},
          {55, true, 12, 10.9, Action::PowerOff}}},
        {"a page shown during the count-down freezes it and the run screen starts it afresh",
         {{0, true, 12, 10.9, Action::ShowNotice},
          {10, false, 12, 10.9, Action::None},
          {100, false, 0, 0, Action::None},
          {120, true, 12, 10.9, Action::None},
          {149, true, 12, 10.9, Action::None},
          {150, true, 12, 10.9, Action::PowerOff}}},
        {"a page shown before any count-down starts none",
         {{0, false, 12, 10.9, Action::None}, {1, true, 12, 10.9, Action::ShowNotice}}},
    };
    for (const auto& c : cases) {
        // A fresh watch per case, so no count-down carries over.
        LowPowerWatch watch;
        // Near the 32-bit wrap of the microsecond tick.
        const uint32_t base = 0xFFFFFFFFu - 5000000u;
        // The tick passes zero just after 5 s: step 10 is at 4999999, below the base, yet the 30 s
        // must still come out right.
        for (const Step& step : c.steps)
            EXPECT_EQ(
                Name(watch.Check(step.runScreen, step.module, step.tractor, base + step.seconds * 1000000u)),
                Name(step.expected))
                << c.what << ", at " << step.seconds << " s";
    }
}

TEST(LowPowerWatch, DontShutdownEndsTheWatchForTheRun) {
    LowPowerWatch watch;
    EXPECT_EQ(watch.Check(true, 12, 10.9, 0), Action::ShowNotice);
    watch.Dismiss();
    // 31 s after the notice, when an undismissed count would have powered off.
    EXPECT_EQ(watch.Check(true, 12, 10.9, 31000000), Action::None);
    // Recovery hides nothing, as the notice is already gone.
    EXPECT_EQ(watch.Check(true, 12, 12.0, 32000000), Action::None);
    // A new fall does not start another count.
    EXPECT_EQ(watch.Check(true, 12, 10.0, 33000000), Action::None);
    EXPECT_TRUE(watch.Done());
}
