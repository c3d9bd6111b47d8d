#pragma once

// What the bus harnesses share: a fake clock as the time source and the virtual bus as the transport
// (each harness installs its own drivers), and a device's address claim with a NAME.

#include "CANFrame.h"
#include "TimeSource.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <cstdint>

namespace fuzz {

struct BusSetup {
    BusSetup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        CAN::TransportSelection::SelectVirtualBus(bus);
    }
    platform::FakeTimeSource clock;
    CAN::VirtualBus bus;
};

// The device claims the address with the NAME.
inline void ClaimAddress(CAN::VirtualBus::Endpoint& device, uint64_t name, uint8_t address) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(name >> (8 * i));
    device.Send(CAN::Frame(CAN::ID(0x18EEFF00u | address), 0, 8, bytes));
}

} // namespace fuzz
