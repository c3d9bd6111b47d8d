#pragma once

// A thread of its own that runs the jobs handed to it one after another, so that whoever hands them over
// (the guidance cycle, a link service) never waits for the disk. The thread starts with the first job;
// the destructor lets it run what still waits, then ends it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

class UWorkQueue {
public:
    UWorkQueue() = default;
    ~UWorkQueue();
    UWorkQueue(const UWorkQueue&) = delete;
    UWorkQueue& operator=(const UWorkQueue&) = delete;

    // Hands a job over; false, and the job dropped, when limit jobs already wait.
    bool Post(std::function<void()> job, size_t limit = std::numeric_limits<size_t>::max());
    // Waits, at most bound, until every job handed over has run; false when the bound ran out.
    bool Flush(int32_t boundMilliseconds);

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> pending_;
    bool running_ = false; // a job is running
    bool stop_ = false;
    std::thread thread_;
};
