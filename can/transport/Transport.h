#pragma once

// One way of carrying the program's CAN frames. PCManager runs the selected transport through these
// steps on the guidance thread, so the bus managers cannot tell one transport from another.

#include "CANFrame.h"

#include <cstdint>

namespace CAN {

class Transport;

// While one is alive on a thread, the frames that thread sends are disengage commands: a transport that
// must drop frames for want of room never drops these.
class DisengageScope {
public:
    DisengageScope() { ++depth_; }
    ~DisengageScope() { --depth_; }
    DisengageScope(const DisengageScope&) = delete;
    DisengageScope& operator=(const DisengageScope&) = delete;
    static bool Active() { return depth_ > 0; }

private:
    inline static thread_local int depth_ = 0;
};

// What a transport hands its received traffic to.
class TransportReceiver {
public:
    // The bus of a frame from a wire that carries the own bus and the ISO bus together.
    static constexpr uint8_t kSharedBus = 0xFF;

    // A frame of port 0 (own bus), 1 (ISO bus), 2 (Bluetooth link) or kSharedBus.
    virtual void OnFrame(uint8_t bus, const Frame& frame) = 0;
    // One received line of a serial text link, not yet checked; true when it was handled.
    virtual bool OnLine(Transport& link, char* line) {
        (void)link;
        (void)line;
        return false;
    }

protected:
    ~TransportReceiver() = default;
};

class Transport {
public:
    // A receive step takes at most this many frames, so an adapter that never runs dry cannot hold the
    // guidance cycle.
    static constexpr uint32_t kMaxFramesPerStep = 4096;

    virtual ~Transport() = default;

    // The open step; true when the transport is open afterwards. A failed open is tried again by the
    // next service.
    virtual bool Open() = 0;
    virtual bool IsOpen() = 0;
    // The close step.
    virtual void Close() = 0;
    // One frame of port 0 or 1 (and 2 on the Bluetooth link); false when it did not go out.
    virtual bool Send(uint8_t bus, const Frame& frame) = 0;
    // The receive step: everything that waits, in arrival order. The number of frames or lines handed
    // on.
    virtual uint32_t Receive(TransportReceiver& receiver) = 0;
};

} // namespace CAN
