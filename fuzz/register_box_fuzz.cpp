// The switch, button, external-input and load-cell boxes: the input first names which boxes claim an
// address, then is a run of frames on the virtual bus, served by the bus coordinator cycle by cycle with
// the clock moving between them. Whatever the reports hold, nothing may crash, overflow, grow without
// bound or reach a deleted module.
//
// Byte 0: bit n claims the n-th box kind at address 0x80 + n. Then records of 14 bytes: identifier (4,
// little-endian), flags, length, 8 data bytes. Flags bits 0-2: clock step in 20 ms cycles; bit 3: the
// static-start setting; bit 4: the guard value is cleared (bit 5 sets it again); bit 7: a module reset.

#include "ApplicatorType.h"
#include "CANFrame.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "FuzzBus.h"
#include "ImplementSetup.h"
#include "ModuleFactory.h"
#include "Module_ButtonSwitch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kNames[] = {CAN::Names::SwitchB,
                               CAN::Names::SwitchB_Simple,
                               CAN::Names::Button,
                               CAN::Names::Button_Simple,
                               CAN::Names::Ext_RunHold,
                               CAN::Names::Ext_Engage_Vehicle,
                               CAN::Names::Ext_Engage_Implement,
                               CAN::Names::LoadCell};

struct Setup : fuzz::BusSetup {
    Setup() {
        CAN::Ordanix::InstallModuleFactory();
        implement.Applicator.Setup().Widths.SetCount(6);
        implement.Applicator.Bins.At(0);
        CAN::CurrentSetup::Install(nullptr, &implement.Setup());
        CAN::CurrentSetup::InstallImplementRecord(&implement);
    }
    ImplementTypeStatic implement;
};

void Claim(CAN::VirtualBus::Endpoint& device, uint8_t kinds) {
    for (uint8_t n = 0; n < 8; ++n) {
        if ((kinds & (1u << n)) != 0) fuzz::ClaimAddress(device, kNames[n], uint8_t(0x80 + n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    CAN::VirtualBus::Endpoint device(setup.bus);
    ControlNode_Vehicle vehicle;
    ControlNode_Implement implement;
    setup.implement.Applicator.State().PendingWrites = 0;
    Cordavik coordinator(vehicle, implement);
    coordinator.Setup->BoxGuard = "0x5A17";
    coordinator.Service();
    Claim(device, data[0]);
    coordinator.Service();
    for (size_t at = 1; at + 14 <= size; at += 14) {
        uint32_t identifier = 0;
        std::memcpy(&identifier, data + at, 4);
        const uint8_t flags = data[at + 4];
        device.Send(CAN::Frame(CAN::ID(identifier & 0x1FFFFFFF), 0, data[at + 5], data + at + 6));
        setup.implement.Setup().StaticStart = (flags & 0x08) != 0;
        if (flags & 0x10) coordinator.Setup->BoxGuard = "";
        if (flags & 0x20) coordinator.Setup->BoxGuard = "0x5A17";
        if (flags & 0x80) {
            coordinator.ResetModules();
            Claim(device, data[0]);
        }
        for (int cycle = 0; cycle <= (flags & 7); ++cycle) {
            setup.clock.Advance(20000);
            coordinator.Service();
        }
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
    }
    // No box's list passes its bound, and the count of pending writes follows the lists.
    uint32_t listed = 0;
    auto& modules = coordinator.OwnBus().Modules();
    for (uint32_t i = 0; i < modules.Count(); ++i) {
        auto* box = dynamic_cast<CAN::Ordanix::Module_RegisterBox*>(modules.Get(i));
        if (box == nullptr) continue;
        if (box->ResendList().Count() > CAN::Ordanix::Module_RegisterBox::kMaxResend) std::abort();
        listed += box->ResendList().Count();
    }
    if (setup.implement.Applicator.State().PendingWrites != listed) std::abort();
    return 0;
}
