#pragma once

// A sleeper for tests of threads that cycle. Pauses return at once and move the fake clock on. Waits wait
// for real, up to their limit, so that what they wait for still ends them early and the threads keep a real
// pace; a wait that runs out moves the fake clock on by its limit. Every period the threads compute so comes
// from the fake clock.

#include "Sleeper.h"
#include "TimeSource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

class CycleSleeper : public platform::Sleeper {
public:
    explicit CycleSleeper(platform::FakeTimeSource& clock) : clock_(clock) {}

    void Sleep(uint32_t milliseconds) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            pauses_.insert(milliseconds);
        }
        clock_.Advance(uint64_t{milliseconds} * 1000u);
    }

    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        const bool came = wait(milliseconds);
        if (!came) clock_.Advance(uint64_t{milliseconds} * 1000u);
        {
            std::lock_guard<std::mutex> guard(lock_);
            (came ? woken_ : timedOut_)++;
            limits_.insert(milliseconds);
        }
        changed_.notify_all();
        return came;
    }

    // Waits, at most bound, until so many waits have ended that the test's condition holds.
    bool WaitUntil(const std::function<bool(uint32_t woken, uint32_t timedOut)>& condition,
                   std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, bound, [&] { return condition(woken_, timedOut_); });
    }

    uint32_t Waits() const {
        std::lock_guard<std::mutex> guard(lock_);
        return woken_ + timedOut_;
    }

    std::set<uint32_t> Pauses() const {
        std::lock_guard<std::mutex> guard(lock_);
        return pauses_;
    }
    std::set<uint32_t> Limits() const {
        std::lock_guard<std::mutex> guard(lock_);
        return limits_;
    }

private:
    platform::FakeTimeSource& clock_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::set<uint32_t> pauses_;
    std::set<uint32_t> limits_;
    uint32_t woken_ = 0;
    uint32_t timedOut_ = 0;
};
