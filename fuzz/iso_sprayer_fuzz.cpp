// The ISO sprayer drivers: the input chooses the EUSprayer (steering type 10) or the Jacto sprayer, then
// is a run of frames on the virtual bus, served by the bus coordinator cycle by cycle with the clock
// moving between them, while the vehicle engages and the sections, rate and master change. Whatever the
// sprayer sends, nothing may crash, overflow or index past the boom.
//
// Byte 0: bit 0 chooses the Jacto sprayer. Then records of 14 bytes: identifier (4, little-endian),
// flags, length, 8 data bytes. Flags bits 0-2: clock step in 20 ms cycles; bit 3: the vehicle engages
// (data byte 0 bit 0 chooses off); bit 4: the section output becomes data bytes 0-3; bit 5: the first
// bin's rate becomes data bytes 4-5 as hundredths; bit 6: master toggles; bit 7: a module reset.

#include "ApplicatorType.h"
#include "CANFrame.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "GPSReceiver.h"
#include "ISODrivers.h"
#include "ISOSprayer.h"
#include "ImplementSetup.h"
#include "TimeSource.h"
#include "VehicleSetup.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Receiver : public GPS::Receiver {
public:
    bool IsValid(bool allowInadequate) override { return allowInadequate; }
};

struct Setup {
    Setup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        CAN::ISO::InstallDrivers();
        CAN::TransportSelection::SelectVirtualBus(bus);
        implement.Applicator.Setup().Widths.SetCount(8);
        implement.Applicator.Bins.At(0);
        CAN::CurrentSetup::Install(&vehicle, &implement.Setup());
        CAN::CurrentSetup::InstallImplementRecord(&implement);
        CAN::CurrentSetup::InstallMainReceiver(&receiver);
    }
    platform::FakeTimeSource clock;
    CAN::VirtualBus bus;
    VehicleSetup vehicle;
    ImplementTypeStatic implement;
    Receiver receiver;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    const bool jacto = (data[0] & 1) != 0;
    setup.vehicle.SteerType = jacto ? 1 : 10;
    setup.implement.Setup().Applicator.Type = jacto ? 6 : 2;
    setup.receiver.grid.speed = data[0] * 0.1;
    CAN::VirtualBus::Endpoint device(setup.bus);
    ControlNode_Vehicle vehicle;
    ControlNode_Implement implement;
    Cordavik coordinator(vehicle, implement);
    coordinator.Setup->Iso.JactoName = "00002040509507FC";
    coordinator.Service();
    ApplicatorState& state = setup.implement.Applicator.State();
    for (size_t at = 1; at + 14 <= size; at += 14) {
        uint32_t identifier = 0;
        std::memcpy(&identifier, data + at, 4);
        const uint8_t flags = data[at + 4];
        const uint8_t* bytes = data + at + 6;
        device.Send(CAN::Frame(CAN::ID(identifier & 0x1FFFFFFF), 0, data[at + 5], bytes));
        if (flags & 0x08) vehicle.Engage((bytes[0] & 1) == 0, false);
        if (flags & 0x10) {
            uint32_t mask = 0;
            std::memcpy(&mask, bytes, 4);
            state.SectionOutput = Bits256(mask);
        }
        if (flags & 0x20)
            setup.implement.Applicator.Bins.At(0).Setup().Rate.Area = (bytes[4] | bytes[5] << 8) * 0.01;
        if (flags & 0x40) state.ApplicationOn = state.ApplicationOn != 0 ? 0 : 1;
        if (flags & 0x80) coordinator.ResetModules();
        for (int cycle = 0; cycle <= (flags & 7); ++cycle) {
            setup.clock.Advance(20000);
            coordinator.Service();
        }
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
    }
    return 0;
}
