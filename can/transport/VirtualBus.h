#pragma once

// An in-process CAN bus: every frame one node sends reaches every other node. The program's side
// attaches through VirtualBusTransport, simulated devices and tests through their own endpoints. Like an
// adapter's wire it carries the own bus and the ISO bus together. Any thread may send and receive.

#include "CANFrame.h"
#include "Transport.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace CAN {

class VirtualBus {
public:
    // Frames a node can hold before its oldest is dropped.
    static constexpr size_t kQueueLimit = 1024;

    class Endpoint {
    public:
        explicit Endpoint(VirtualBus& bus);
        ~Endpoint();
        Endpoint(const Endpoint&) = delete;
        Endpoint& operator=(const Endpoint&) = delete;

        // To every other node; false once the bus is gone.
        bool Send(const Frame& frame);
        // The oldest frame waiting; false when none does.
        bool Receive(Frame& frame);
        size_t Waiting() const;

    private:
        friend class VirtualBus;
        VirtualBus* bus_;
        std::deque<Frame> waiting_; // under the bus's lock
    };

    VirtualBus() = default;
    // Nodes still attached can no longer send.
    ~VirtualBus();
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

private:
    mutable std::mutex lock_;
    std::vector<Endpoint*> endpoints_;
};

class VirtualBusTransport : public Transport {
public:
    explicit VirtualBusTransport(VirtualBus& bus) : bus_(bus) {}

    bool Open() override;
    bool IsOpen() override { return endpoint_ != nullptr; }
    void Close() override { endpoint_.reset(); }
    bool Send(uint8_t bus, const Frame& frame) override;
    uint32_t Receive(TransportReceiver& receiver) override;

private:
    VirtualBus& bus_;
    std::unique_ptr<VirtualBus::Endpoint> endpoint_;
};

} // namespace CAN
