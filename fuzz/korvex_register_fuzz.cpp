// The multi-purpose controller's register reports: a box claims its address, then the input is a run of
// frames from it (and from others), served by the bus coordinator cycle by cycle with the clock moving.
// Whatever the box reports (any mode, any live value or parameter), nothing may crash, overflow, grow the
// write queue past its bound or reach a deleted box.
//
// Byte 0: the application mode the box reports first. Then records of 11 bytes: flags, length, source
// address offset, 8 data bytes. Flags bits 0-2: clock step in 20 ms cycles; bit 3: the guard setting is
// cleared (bit 4 sets it again); bit 5: the self-test runs; bit 6: a firmware request; bit 7: a reset.

#include "ApplicatorType.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "FuzzBus.h"
#include "FuzzFiles.h"
#include "ImplementSetup.h"
#include "ModuleFactory.h"
#include "Module_Korvex.h"
#include "Process.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Setup : fuzz::BusSetup {
    Setup() {
        // A firmware request reads its file from the program folder and logs there: the scratch folder.
        platform::SetExecutablePathOverride((fuzz::Folder() / "ordanix").string());
        CAN::Ordanix::InstallModuleFactory();
        for (uint32_t i = 0; i < 4; ++i)
            implement.Applicator.Bins.At(i).Setup().Output.Mode = i + 1;
        implement.Applicator.Setup().Widths.SetCount(12);
        CAN::CurrentSetup::Install(&vehicle, &implement.Setup());
        CAN::CurrentSetup::InstallImplementRecord(&implement);
    }
    VehicleSetup vehicle;
    ImplementTypeStatic implement;
};

void Claim(CAN::VirtualBus::Endpoint& device) {
    fuzz::ClaimAddress(device, CAN::Names::Korvex, 0x80);
}

void Pair(CAN::VirtualBus::Endpoint& device, uint16_t reg, uint16_t value) {
    const uint8_t bytes[4] = {uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)};
    device.Send(CAN::Frame(CAN::ID(0x03EF1C80u), 0, 4, bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    CAN::VirtualBus::Endpoint device(setup.bus);
    ControlNode_Vehicle vehicle;
    ControlNode_Implement implement;
    ImplementState::KorvexServiceState& panel = setup.implement.State().Korvex;
    panel = ImplementState::KorvexServiceState();
    Cordavik coordinator(vehicle, implement);
    coordinator.Setup->KorvexGuard = "0x5AA5";
    coordinator.Setup->KorvexRestore = "0x0F0F";
    coordinator.Service();
    Claim(device);
    coordinator.Service();
    Pair(device, 0x4056, data[0] % 14);
    for (size_t at = 1; at + 11 <= size; at += 11) {
        const uint8_t flags = data[at];
        const uint32_t source = 0x80u + (data[at + 2] & 1);
        device.Send(CAN::Frame(CAN::ID(0x03EF1C00u | source), 0, data[at + 1], data + at + 3));
        if (flags & 0x08) coordinator.Setup->KorvexGuard = "";
        if (flags & 0x10) coordinator.Setup->KorvexGuard = "0x5AA5";
        panel.TestRunning = (flags & 0x20) != 0;
        if (flags & 0x40) panel.FirmwareRequest = 1;
        if (flags & 0x80) {
            coordinator.ResetModules();
            Claim(device);
        }
        for (int cycle = 0; cycle <= (flags & 7); ++cycle) {
            setup.clock.Advance(20000);
            coordinator.Service();
        }
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
        auto& modules = coordinator.OwnBus().Modules();
        for (uint32_t i = 0; i < modules.Count(); ++i)
            if (auto* box = dynamic_cast<CAN::Ordanix::Module_Korvex*>(modules.Get(i)))
                if (box->WriteQueue().Count() > CAN::Ordanix::Module_Korvex::kQueueLimit) std::abort();
        if (implement.Modules.KorvexList.Count() > 2) std::abort();
    }
    coordinator.ResetModules();
    if (CAN::Ordanix::KorvexSteering || CAN::Ordanix::KorvexService || CAN::Ordanix::KorvexImplement ||
        CAN::Ordanix::KorvexNav)
        std::abort();
    return 0;
}
