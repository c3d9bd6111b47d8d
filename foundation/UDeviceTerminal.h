#pragma once

#include <atomic>
#include <cstdint>

struct UDevicePortType;

// The terminal page's traffic monitor of one serial port. The port calls it from its reader thread
// (received data, line state) and from the thread that writes (written data), each call under its
// port-table entry's monitor lock: attaching and detaching wait for a call in progress, so once
// Detach returns the monitor is not called again and may go.
//
// A derived monitor calls Detach in its own destructor, before its members go; the base destructor
// detaches only as a last guard.
class UDeviceTerminal {
public:
    UDeviceTerminal() = default;
    UDeviceTerminal(const UDeviceTerminal&) = delete;
    UDeviceTerminal& operator=(const UDeviceTerminal&) = delete;
    virtual ~UDeviceTerminal();

    virtual void ReceivedByte(uint8_t byte) { (void)byte; }
    // Each byte to ReceivedByte.
    virtual void Received(const uint8_t* data, uint32_t length);
    virtual void WrittenByte(uint8_t byte) { (void)byte; }
    // Each byte to WrittenByte.
    virtual void Written(const uint8_t* data, uint32_t length);
    // The modem lines or the XON/XOFF state changed.
    virtual void LineStateChanged() {}
    // Writes a byte or a block to the port watched, through the device holding it; the base writes
    // nothing.
    virtual void Send(uint8_t byte) { (void)byte; }
    // Each byte to Send.
    virtual void SendBlock(const uint8_t* data, uint32_t length);

    // Watches the port of entry from now on, leaving the one watched before; nullptr watches none.
    void Attach(UDevicePortType* entry);
    void Detach() { Attach(nullptr); }
    // The entry watched, or nullptr.
    UDevicePortType* Entry() const { return entry_.load(std::memory_order_acquire); }

private:
    friend struct UDevicePortType;
    std::atomic<UDevicePortType*> entry_{nullptr};
};
