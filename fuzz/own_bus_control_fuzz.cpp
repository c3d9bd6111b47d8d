// The steering and valve controller drivers, the other own-bus modules the factory makes (the nav units
// feeding an attitude filter) and the control roles: the input is a run of frames on the virtual bus, served
// by the bus coordinator cycle by cycle with the clock moving between them, while the roles engage, drive,
// download and reset as the input says. Whatever the frames hold, nothing may crash, overflow or reach a
// deleted module.
//
// Each record takes 14 bytes: identifier (4, little-endian), flags, length, 8 data bytes. Flags bits
// 0-2: clock step in 20 ms cycles; bit 3: the vehicle engages (data byte 0 bit 0 chooses off); bit 4:
// the implement drives at the rate of data byte 1; bit 5: the vehicle controller's setup download;
// bit 6: the vehicle's steering target from data bytes 2-3; bit 7: a module reset.

#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "FuzzBus.h"
#include "ModuleFactory.h"
#include "Module_Control.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Takes the nav units' samples in place of a guidance node's filter.
class SampleSink : public ControlModule::NavAttitude {
public:
    void AddSample(uint8_t axis, uint16_t kind, double value) override { sum += axis + kind + value; }
    void Reset() override { sum = 0; }
    void SetSamplePeriod(double seconds) override { sum += seconds; }
    double sum = 0;
};

struct Setup : fuzz::BusSetup {
    Setup() {
        CAN::Ordanix::InstallModuleFactory();
        CAN::CurrentSetup::InstallNavFilters(&vehicleNav, &implementNav);
    }
    SampleSink vehicleNav;
    SampleSink implementNav;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CAN::VirtualBus::Endpoint device(setup.bus);
    ControlNode_Vehicle vehicle;
    ControlNode_Implement implement;
    Cordavik coordinator(vehicle, implement);
    coordinator.Service();
    for (size_t at = 0; at + 14 <= size; at += 14) {
        uint32_t identifier = 0;
        std::memcpy(&identifier, data + at, 4);
        const uint8_t flags = data[at + 4];
        const uint8_t* bytes = data + at + 6;
        device.Send(CAN::Frame(CAN::ID(identifier & 0x1FFFFFFF), 0, data[at + 5], bytes));
        if (flags & 0x08) vehicle.Engage((bytes[0] & 1) == 0, false);
        if (flags & 0x10) implement.DriveAtRate(true, int8_t(bytes[1]) * 1.5, false);
        if (flags & 0x20)
            if (auto* control = dynamic_cast<CAN::Ordanix::Module_Control*>(vehicle.Modules.Control.Get()))
                control->DownloadSetup();
        if (flags & 0x40) vehicle.SetTarget(int16_t(bytes[2] | bytes[3] << 8) * 3.0);
        if (flags & 0x80) coordinator.ResetModules();
        for (int cycle = 0; cycle <= (flags & 7); ++cycle) {
            setup.clock.Advance(20000);
            coordinator.Service();
            vehicle.SetAngleSensor(int8_t(bytes[4]), 0);
        }
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
    }
    return 0;
}
