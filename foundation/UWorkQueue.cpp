/*
 * Posters and the worker share the deque and two flags under one mutex; wake_ signals a job or the
 * stop, idle_ tells Flush the queue has drained.
 */
#include "UWorkQueue.h"

#include <algorithm>
#include <chrono>

UWorkQueue::~UWorkQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool UWorkQueue::Post(std::function<void()> job, size_t limit) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (pending_.size() >= limit) return false;
        pending_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
    return true;
}

bool UWorkQueue::Flush(int32_t boundMilliseconds) {
    std::unique_lock<std::mutex> lock(lock_);
    return idle_.wait_for(lock, std::chrono::milliseconds(std::max<int32_t>(boundMilliseconds, 0)),
                          [this] { return pending_.empty() && !running_; });
}

void UWorkQueue::Run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // The stop alone does not end the loop: with three jobs waiting, all three still run
        // first.
        if (pending_.empty()) return;
        std::function<void()> job = std::move(pending_.front());
        pending_.pop_front();
        running_ = true;
        lock.unlock();
        job();
        // Frees what the job captured while unlocked and before running_ clears, so a successful
        // Flush means that is gone too.
        job = nullptr;
        lock.lock();
        running_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}
