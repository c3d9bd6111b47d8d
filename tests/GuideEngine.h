#pragma once

// A guidance façade whose thread runs on the fake clock (CycleSleeper): the run modes are put back and the
// thread is stopped when it goes.

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "Sleeper.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

struct GuideEngine {
    static constexpr int32_t kBound = 10000; // ms: how long a test waits for the real thread

    ~GuideEngine() {
        main.Stop();
        EXPECT_TRUE(main.Thread().Stop(kBound));
    }

    // Until the thread has finished so many cycles.
    bool WaitCycles(uint32_t n) {
        return sleeper.WaitUntil([n](uint32_t woken, uint32_t timedOut) { return woken + timedOut >= n; });
    }

    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
    GuideMain main;
};
