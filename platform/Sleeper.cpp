/*
 * Provides the process-wide pause. Callers take CurrentSleeper(), which is the system sleeper
 * unless SetSleeper has put another one in the atomic pointer. SystemSleeper really holds the
 * thread up, while RecordingSleeper notes the request and moves its fake clock on instead. Several
 * threads may share one recorder, so its list is touched only under lock_.
 */
#include "Sleeper.h"

#include "TimeSource.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// Never destroyed: threads still running at exit may pause.
SystemSleeper& SystemInstance() {
    static SystemSleeper* sleeper = new SystemSleeper;
    return *sleeper;
}

std::atomic<Sleeper*> installed{nullptr};

} // namespace

void SystemSleeper::Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    // sleep_for measures on the steady clock, the same one the time source reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RecordingSleeper::Sleep(uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(milliseconds);
    }
    // Widened before multiplying: 5000000 ms is 5000000000 us, which no longer fits in 32 bits.
    if (clock_ != nullptr) clock_->Advance(uint64_t{milliseconds} * 1000u);
}

bool RecordingSleeper::WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(milliseconds);
    }
    // lock_ is already released here, so wait may itself call this sleeper without deadlocking on
    // the non-recursive mutex.
    if (wait(0)) return true;
    if (clock_ != nullptr) clock_->Advance(uint64_t{milliseconds} * 1000u);
    return false;
}

std::vector<uint32_t> RecordingSleeper::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

uint64_t RecordingSleeper::TotalMilliseconds() const {
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t total = 0;
    for (uint32_t ms : requests_)
        total += ms;
    return total;
}

void RecordingSleeper::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

Sleeper& CurrentSleeper() {
    Sleeper* sleeper = installed.load(std::memory_order_acquire);
    return sleeper != nullptr ? *sleeper : SystemInstance();
}

Sleeper* SetSleeper(Sleeper* sleeper) {
    return installed.exchange(sleeper, std::memory_order_acq_rel);
}

} // namespace platform
