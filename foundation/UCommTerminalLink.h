#pragma once

#include "UDeviceTerminal.h"
#include "UQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The terminal window's link to a serial port: what the port receives (and, when asked, what it
// sends) goes into a 32 KiB queue that refuses what does not fit, so a device thread never blocks;
// the window is woken by a posted call, at most one pending of each kind however much arrives.
class UCommTerminalLink : public UDeviceTerminal {
public:
    static constexpr uint32_t QueueSize = 32768;
    // Which notices wait; given back by TakePending.
    enum Pending : uint8_t { None = 0, Data = 1, State = 2 };

    ~UCommTerminalLink() override { Detach(); }

    // The call that posts a wake-up to the window (it must not block); empty: none.
    void SetWindow(std::function<void()> post);

    void ReceivedByte(uint8_t byte) override;
    void Received(const uint8_t* data, uint32_t length) override;
    void WrittenByte(uint8_t byte) override;
    void Written(const uint8_t* data, uint32_t length) override;
    void LineStateChanged() override;
    // Writes through the device holding the watched port, when it exists and is open.
    void Send(uint8_t byte) override;
    void SendBlock(const uint8_t* data, uint32_t length) override;

    // On the window's thread: clears the pending notices and tells which there were. Clear them
    // before draining the queue, so bytes that come meanwhile bring a new notice.
    uint8_t TakePending();
    // Up to size bytes from the queue; the number taken.
    uint32_t Pop(uint8_t* buffer, uint32_t size);
    uint32_t Count() const { return queue_.Count(); }
    void Clear() { queue_.Clear(); }

    std::atomic<bool> showSent{false};
    std::atomic<bool> showReceived{true};

private:
    void Notify(std::atomic<bool>& pending);
    // Queues the bytes when that direction is shown, then notifies.
    void Show(const std::atomic<bool>& shown, const uint8_t* data, uint32_t length);

    UQueue<uint8_t, QueueSize, 0> queue_;
    std::atomic<bool> dataPending_{false};
    std::atomic<bool> statePending_{false};
    std::mutex windowLock_;
    std::function<void()> post_;
};
