#pragma once

// The panel's built-in CAN controller as a SocketCAN raw socket. A read thread and a write thread move
// the frames between the socket and two queues of 128 messages; each queue drops its oldest message when
// full. The guidance thread only touches the queues.

#include "CANFrame.h"
#include "Transport.h"
#include "UQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct can_frame;

namespace CAN {

class SocketCanTransport : public Transport {
public:
    static constexpr const char* kDefaultInterface = "can0";
    static constexpr int kReadWaitMilliseconds = 50;
    static constexpr int kWriteWaitMilliseconds = 250;
    static constexpr int kErrorPauseMilliseconds = 50;

    // A connected socket that carries struct can_frame records, or -1.
    using SocketOpener = std::function<int(const std::string& interfaceName)>;
    // A raw CAN socket bound to the interface; -1 when the system has none or no such interface.
    static int OpenRawSocket(const std::string& interfaceName);

    explicit SocketCanTransport(std::string interfaceName, SocketOpener opener = {});
    ~SocketCanTransport() override;
    SocketCanTransport(const SocketCanTransport&) = delete;
    SocketCanTransport& operator=(const SocketCanTransport&) = delete;

    // Opens the socket and starts both threads.
    bool Open() override;
    bool IsOpen() override { return socket_ >= 0; }
    // Stops both threads and closes the socket.
    void Close() override;
    // Queues the frame for the write thread; false while closed.
    bool Send(uint8_t bus, const Frame& frame) override;
    // Every message of the read queue.
    uint32_t Receive(TransportReceiver& receiver) override;

    // Messages waiting for the write thread.
    uint32_t PendingWrites() const { return writeQueue_.Count(); }

    static void ToCanFrame(const ioh_can_msg& message, can_frame& frame);
    // False for a frame the program does not take: standard (11-bit) and error frames.
    static bool FromCanFrame(const can_frame& frame, ioh_can_msg& message);

private:
    void ReadLoop();
    void WriteLoop();
    // Waits for the socket (events) or the wake-up; true when the socket is ready.
    bool WaitSocket(short events, int milliseconds);

    const std::string interface_;
    SocketOpener opener_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> readRun_{false};
    std::atomic<bool> writeRun_{false};
    std::thread reader_;
    std::thread writer_;
    UQueue<ioh_can_msg, 128, 1> writeQueue_;
    UQueue<ioh_can_msg, 128, 1> readQueue_;
};

} // namespace CAN
