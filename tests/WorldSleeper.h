#pragma once

// A sleeper that runs a thread that cycles (the guidance thread) in lock-step with a simulated world on the
// fake clock. Each of the thread's pauses between two cycles is one step of the world: the clock moves on
// by the pause and the world does what falls in it (the tractor drives, the receiver writes, the devices on
// the bus answer) before the next cycle runs. Nothing waits for real time to pass, and every run repeats.
//
// The test's thread (the one that made the sleeper) plays the GUI thread. It grants steps: for a number
// of steps, or until a condition holds. Otherwise the world is held: the cycling thread stays in its pause
// and the test may look at and change everything the steps touch. A wake of the pause (a hand-over request
// or the stop request) still lets one cycle run at once, at the same moment of the clock and without a
// step, as a real wake would. Waits of other threads, and pauses of other lengths, wait for real.

#include "Sleeper.h"
#include "TimeSource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

class WorldSleeper : public platform::Sleeper {
public:
    using Step = std::function<void()>;
    using Condition = std::function<bool()>;

    WorldSleeper(platform::FakeTimeSource& clock, uint32_t cycleMilliseconds)
        : clock_(clock), cycle_(cycleMilliseconds), owner_(std::this_thread::get_id()) {}

    // What one step does after the clock has moved on; set before the cycling thread starts.
    void SetStep(Step step) { step_ = std::move(step); }

    void Sleep(uint32_t milliseconds) override { clock_.Advance(uint64_t{milliseconds} * 1000u); }

    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds != cycle_ || std::this_thread::get_id() == owner_) return wait(milliseconds);
        const auto entered = std::chrono::steady_clock::now();
        const Usage used = ThreadUsage();
        std::unique_lock<std::mutex> lock(lock_);
        if (measuring_ && stepped_) {
            cycleMicroseconds_.push_back(std::chrono::duration<double, std::micro>(entered - left_).count());
            cycleUsage_.push_back({used.cpuMicroseconds - leftUsage_.cpuMicroseconds,
                                   used.waits - leftUsage_.waits, used.preemptions - leftUsage_.preemptions});
        }
        // The cycle after a step has ended: the condition sees what it did.
        if (stepped_ && done_ && !reached_ && done_()) {
            budget_ = 0;
            reached_ = true;
        }
        parked_ = true;
        changed_.notify_all();
        for (;;) {
            lock.unlock();
            const bool woken = wait(0);
            lock.lock();
            if (woken) {
                parked_ = false;
                stepped_ = false;
                return true;
            }
            if (budget_ > 0) break;
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        --budget_;
        parked_ = false;
        ++steps_;
        lock.unlock();
        clock_.Advance(uint64_t{milliseconds} * 1000u);
        if (step_) step_();
        const Usage usage = ThreadUsage();
        lock.lock();
        stepped_ = true;
        leftUsage_ = usage;
        left_ = std::chrono::steady_clock::now();
        return false;
    }

    // Grants steps until the condition holds after a cycle (checked on the cycling thread, where it may
    // look at the world and the thread's own objects) or the steps are used up, then waits until the
    // world is held again; at most bound of real time. True when the condition held, or, without one,
    // when every step was taken.
    bool RunUntil(Condition done, uint64_t steps,
                  std::chrono::milliseconds bound = std::chrono::seconds(120)) {
        std::unique_lock<std::mutex> lock(lock_);
        done_ = std::move(done);
        reached_ = false;
        budget_ = steps;
        changed_.notify_all();
        const bool held = changed_.wait_for(lock, bound, [this] { return budget_ == 0 && parked_; });
        if (!held) {
            // Out of time: take back what is left and wait for the step under way.
            budget_ = 0;
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; });
        }
        const bool reached = held && (done_ ? reached_ : true);
        done_ = nullptr;
        return reached;
    }
    bool Run(uint64_t steps) { return RunUntil(nullptr, steps); }
    // Waits until the cycling thread is in a pause, without granting a step.
    bool Hold(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, bound, [this] { return budget_ == 0 && parked_; });
    }

    uint64_t Steps() const {
        std::lock_guard<std::mutex> guard(lock_);
        return steps_;
    }

    // The real time each cycle that followed a step took, from the end of the step to the next pause (not
    // the cycles a wake let run).
    void MeasureCycles(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        measuring_ = on;
        if (on) cycleMicroseconds_.clear();
        if (on) cycleUsage_.clear();
    }
    std::vector<double> CycleMicroseconds() const {
        std::lock_guard<std::mutex> guard(lock_);
        return cycleMicroseconds_;
    }
    // Of the same cycles, the cycling thread's CPU time and its context switches: the waits it went into
    // itself (a lock, a join, a sleep) and the times the system took the processor from it.
    struct Usage {
        double cpuMicroseconds = 0;
        long waits = 0;
        long preemptions = 0;
    };
    std::vector<Usage> CycleUsage() const {
        std::lock_guard<std::mutex> guard(lock_);
        return cycleUsage_;
    }

private:
    // The CPU time from the thread's own clock, to the nanosecond, not as getrusage's user and system
    // times in whole microseconds.
    static Usage ThreadUsage() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {double(cpu.tv_sec) * 1e6 + double(cpu.tv_nsec) / 1e3, usage.ru_nvcsw, usage.ru_nivcsw};
    }

    platform::FakeTimeSource& clock_;
    const uint32_t cycle_;
    const std::thread::id owner_;
    Step step_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    Condition done_;
    uint64_t budget_ = 0;
    uint64_t steps_ = 0;
    bool parked_ = false;
    bool reached_ = false;
    bool stepped_ = false;
    bool measuring_ = false;
    std::chrono::steady_clock::time_point left_;
    Usage leftUsage_;
    std::vector<double> cycleMicroseconds_;
    std::vector<Usage> cycleUsage_;
};
