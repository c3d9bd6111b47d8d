// The ISO steering drivers behind the bus coordinator: the input is a run of frames on the virtual bus,
// served cycle by cycle with the clock moving between them, while the vehicle role engages, drives and
// steers, the identity settings come and go and the modules reset to another steering type. Whatever the
// frames hold (claims, requests, statuses, parameter replies, wheel turns), nothing may crash, overflow
// or reach a deleted module.
//
// Each record takes 14 bytes: identifier (4, little-endian), flags, length, 8 data bytes. Flags bits
// 0-2: clock step in 20 ms cycles; bit 3: the vehicle engages (data byte 0 bit 0 chooses off); bit 4:
// it drives at the rate of data byte 1; bit 5: the steering target from data bytes 2-3; bit 6: the
// identity settings are cleared (data byte 0 bit 1) or set; bit 7: a module reset to the steering type
// that data byte 3 picks.

#include "CANFrame.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "FuzzFiles.h"
#include "ISODrivers.h"
#include "Process.h"
#include "TimeSource.h"
#include "VehicleSetup.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kSteerTypes[] = {3, 4, 6, 11, 12, 0};

struct Setup {
    Setup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        // The parameter log goes to a folder of its own.
        platform::SetExecutablePathOverride((fuzz::Folder() / "ordanix").string());
        CAN::ISO::InstallDrivers();
        CAN::CurrentSetup::Install(&vehicle, nullptr);
        CAN::TransportSelection::SelectVirtualBus(bus);
    }
    platform::FakeTimeSource clock;
    CAN::VirtualBus bus;
    VehicleSetup vehicle;
};

void SetIdentity(CAN::ISO::IdentitySetup& identity, bool on) {
    std::string fendt, lexion;
    for (int i = 0; i < 76; ++i)
        fendt += "5A";
    lexion = fendt + "A5";
    identity.FendtIdentification = on ? UString(fendt.c_str()) : UString();
    identity.LexionIdentification = on ? UString(lexion.c_str()) : UString();
    identity.LexionName = on ? UString("A1A2A3A4A5A6A7A8") : UString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    setup.vehicle.SteerType = kSteerTypes[data[0] % sizeof kSteerTypes];
    CAN::VirtualBus::Endpoint device(setup.bus);
    ControlNode_Vehicle vehicle;
    ControlNode_Implement implement;
    Cordavik coordinator(vehicle, implement);
    SetIdentity(coordinator.Setup->Iso, true);
    coordinator.Service();
    for (size_t at = 1; at + 14 <= size; at += 14) {
        uint32_t identifier = 0;
        std::memcpy(&identifier, data + at, 4);
        const uint8_t flags = data[at + 4];
        const uint8_t* bytes = data + at + 6;
        device.Send(CAN::Frame(CAN::ID(identifier & 0x1FFFFFFF), 0, data[at + 5], bytes));
        if (flags & 0x08) vehicle.Engage((bytes[0] & 1) == 0, false);
        if (flags & 0x10) vehicle.DriveAtRate(true, int8_t(bytes[1]) * 1.5, false);
        if (flags & 0x20) vehicle.SetTarget(int16_t(bytes[2] | bytes[3] << 8) * 3.0);
        if (flags & 0x40) SetIdentity(coordinator.Setup->Iso, (bytes[0] & 2) == 0);
        if (flags & 0x80) {
            setup.vehicle.SteerType = kSteerTypes[bytes[3] % sizeof kSteerTypes];
            coordinator.ResetModules();
        }
        for (int cycle = 0; cycle <= (flags & 7); ++cycle) {
            setup.clock.Advance(20000);
            coordinator.Service();
            vehicle.SetAngleSensor(int8_t(bytes[4]), 0);
            (void)vehicle.AngleSensorValue();
            (void)vehicle.IsOverride();
        }
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
    }
    return 0;
}
