// The frame dispatch of the own bus and the ISO bus: the input is a run of frames on the virtual bus (a
// wire that carries both buses), served by PCManager as an adapter transport would be, with the clock
// moving between them.
//
// Each frame takes 14 bytes: identifier (4, little-endian), flags (bit 0 remote, bits 1-3 clock step),
// length, 8 data bytes.

#include "CANModule.h"
#include "CANPort.h"
#include "PCManager.h"
#include "TimeSource.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class AnyModule : public CAN::Module_Ordanix {
public:
    explicit AnyModule(uint64_t type) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override {
        RequestPeriodic(0, 0);
        AddFilter(uint16_t(type_));
        return RequestPeriodic(uint16_t(type_), 0.02);
    }
    bool Receive(const CAN::Frame& frame) override { return frame.Length > 0; }

private:
    uint64_t type_;
};

class AnyDevice : public CAN::Module_ISO {
public:
    explicit AnyDevice(uint64_t name) : name_(name) {}
    uint64_t TypeCode() override { return name_; }
    bool Receive(const CAN::Frame& frame) override { return frame.Identifier.SourceAddress() == Node; }

private:
    uint64_t name_;
};

CAN::Module_Ordanix* MakeModule(uint32_t low, uint32_t high) {
    const uint64_t code = uint64_t(high) << 32 | low;
    if (CAN::Module_Ordanix::MatchesName(CAN::Names::Korvex, code)) return new AnyModule(code);
    return high == 0 && (low < 128 || low == 0xEF011D || low == 0xEF1C03) ? new AnyModule(low) : nullptr;
}

CAN::Module_ISO* MakeDevice(uint64_t name) {
    return new AnyDevice(name);
}

struct Setup {
    Setup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        CAN::Module_Ordanix::SetFactory(&MakeModule);
        CAN::ISO::Manager_ISO::SetDeviceFactory(&MakeDevice);
        CAN::TransportSelection::SelectVirtualBus(bus);
    }
    platform::FakeTimeSource clock;
    CAN::VirtualBus bus;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CAN::VirtualBus::Endpoint device(setup.bus);
    PCManager pc;
    pc.Service();
    for (size_t at = 0; at + 14 <= size; at += 14) {
        uint32_t identifier = 0;
        std::memcpy(&identifier, data + at, 4);
        const uint8_t flags = data[at + 4];
        CAN::Frame frame(CAN::ID(identifier & 0x1FFFFFFF), flags & 1, data[at + 5], data + at + 6);
        device.Send(frame);
        setup.clock.Advance(uint64_t((flags >> 1) & 7) * 1500000);
        pc.Service();
        CAN::Frame heard;
        while (device.Receive(heard)) {
        }
    }
    pc.ResetModules();
    return 0;
}
