#pragma once

// A sleeper for a real guidance thread: each cycle's wait moves the fake clock on by the full period at
// once, so that the seconds of receiver command sequences pass in a fraction of a real second; every
// other wait is real.

#include "GuideThread.h"
#include "Sleeper.h"
#include "TimeSource.h"

#include <atomic>
#include <cstdint>
#include <functional>

class FastCycles : public platform::Sleeper {
public:
    explicit FastCycles(platform::FakeTimeSource& clock) : clock_(clock) {}
    void Sleep(uint32_t milliseconds) override { clock_.Advance(uint64_t{milliseconds} * 1000u); }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds != GuideThread::kCycleMilliseconds) return wait(milliseconds);
        const bool came = wait(1);
        clock_.Advance(uint64_t{milliseconds} * 1000u);
        cycles_.fetch_add(1);
        return came;
    }
    uint32_t Cycles() const { return cycles_.load(); }

private:
    platform::FakeTimeSource& clock_;
    std::atomic<uint32_t> cycles_{0};
};
