#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class FakeTimeSource;

// Every pause of the program goes through one of these, so tests never wait.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // A pause of 0 gives up the rest of the thread's time slice.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // A pause that something can end early. wait(limit) waits for it at most limit milliseconds and
    // tells whether it came; the answer is passed on. Waits across threads take their time-outs here.
    virtual bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) {
        return wait(milliseconds);
    }
};

class SystemSleeper : public Sleeper {
public:
    void Sleep(uint32_t milliseconds) override;
};

// Records each request and returns at once; when given a fake clock, moves it on by the pause. A wait
// looks once, without blocking, for what it waits for; when that has not come, the whole pause passes.
class RecordingSleeper : public Sleeper {
public:
    explicit RecordingSleeper(FakeTimeSource* clock = nullptr) : clock_(clock) {}

    void Sleep(uint32_t milliseconds) override;
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override;

    std::vector<uint32_t> Requests() const;
    uint64_t TotalMilliseconds() const;
    void Clear();

private:
    FakeTimeSource* clock_;
    mutable std::mutex lock_;
    std::vector<uint32_t> requests_;
};

// The process-wide sleeper: the one installed last, or the system one when none is.
Sleeper& CurrentSleeper();
// Installs a sleeper (nullptr restores the system one) and returns the one installed before
// (nullptr when that was the system one).
Sleeper* SetSleeper(Sleeper* sleeper);

class ScopedSleeper {
public:
    explicit ScopedSleeper(Sleeper& sleeper) : previous_(SetSleeper(&sleeper)) {}
    ~ScopedSleeper() { SetSleeper(previous_); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;

private:
    Sleeper* previous_;
};

} // namespace platform
