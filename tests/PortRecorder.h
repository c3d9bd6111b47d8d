#pragma once

// What a serial port wrote, block by block, with the fake clock's time of each write: a monitor on the
// port's table entry sees every write as it is made, while the bytes still go to the real device.

#include "TimeSource.h"
#include "UComm.h"
#include "UDeviceTerminal.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PortRecorder : public UDeviceTerminal {
public:
    struct Block {
        uint64_t milliseconds; // fake clock at the write
        std::string bytes;
    };

    PortRecorder(platform::FakeTimeSource& clock, uint8_t port) : clock_(clock), mark_(Now()) {
        Attach(&UDeviceManager::Entry(port - 1u));
    }
    ~PortRecorder() override { Detach(); }

    void Written(const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        blocks_.push_back({clock_.MonotonicMicroseconds() / 1000,
                           std::string(reinterpret_cast<const char*>(data), length)});
    }
    void WrittenByte(uint8_t byte) override { Written(&byte, 1); }

    // Everything written since the last Take, in one text.
    std::string Take() {
        std::lock_guard<std::mutex> guard(lock_);
        std::string all;
        for (const Block& block : blocks_)
            all += block.bytes;
        blocks_.clear();
        mark_ = Now();
        return all;
    }
    // Writes since the last Take as groups split by the time between them: "text" for a group written
    // when the previous one was (or, for the first, at the last Take), "<ms later>|text" otherwise.
    std::vector<std::string> TakeGroups() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> groups;
        uint64_t last = mark_;
        for (const Block& block : blocks_) {
            if (!groups.empty() && block.milliseconds == last)
                groups.back() += block.bytes;
            else if (block.milliseconds == last)
                groups.push_back(block.bytes);
            else
                groups.push_back(std::to_string(block.milliseconds - last) + "|" + block.bytes);
            last = block.milliseconds;
        }
        blocks_.clear();
        mark_ = Now();
        return groups;
    }
    // Written blocks since the last Take are counted from now on.
    void Mark() {
        std::lock_guard<std::mutex> guard(lock_);
        mark_ = Now();
    }

private:
    uint64_t Now() const { return clock_.MonotonicMicroseconds() / 1000; }

    platform::FakeTimeSource& clock_;
    uint64_t mark_;
    std::mutex lock_;
    std::vector<Block> blocks_;
};

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

// Reads and drops whatever the port sends to the far end of a pseudo-terminal, so that long command
// blocks never fill its buffer.
class PtyDrain {
public:
    explicit PtyDrain(int master)
        : thread_([this, master] {
              char buffer[4096];
              while (!stop_.load()) {
                  pollfd handle{master, POLLIN, 0};
                  if (poll(&handle, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
              }
          }) {}
    ~PtyDrain() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
