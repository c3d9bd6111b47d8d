// The interface module's and the Bluetooth link's line parsers: each line of the input (split at
// carriage returns, filtered and cut at 600 characters as the line reader does) is parsed on both links,
// with the frames it makes dispatched to the managers.

#include "CANModule.h"
#include "PCManager.h"
#include "PointerSink.h"
#include "TimeSource.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class AnyModule : public CAN::Module_Ordanix {
public:
    explicit AnyModule(uint64_t type) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override { return RequestPeriodic(16, 0.02); }

private:
    uint64_t type_;
};

CAN::Module_Ordanix* MakeSome(uint32_t low, uint32_t high) {
    return high == 0 && low < 128 ? new AnyModule(low) : nullptr;
}

class QuietPointer : public PointerSink {
public:
    bool GetGeometry(PointerGeometry& geometry) override {
        geometry = PointerGeometry{0, 0, 800, 600, 1024, 768};
        return true;
    }
    void Move(int, int) override {}
    void Press(int, int) override {}
    void Release(int, int) override {}
    void Release() override {}
};

struct Setup {
    Setup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        CAN::Module_Ordanix::SetFactory(&MakeSome);
        PointerSink::Set(&pointer);
    }
    platform::FakeTimeSource clock;
    QuietPointer pointer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    PCManager pc;
    char line[CAN::SerialLink::kLineCapacity + 1];
    size_t length = 0;
    for (size_t i = 0; i <= size; ++i) {
        const bool end = i == size || data[i] == '\r';
        if (!end) {
            if (data[i] < 0x20 || data[i] > 'z') continue;
            if (length < CAN::SerialLink::kLineCapacity) {
                line[length++] = char(data[i]);
                continue;
            }
        }
        line[length] = 0;
        char copy[sizeof line];
        std::memcpy(copy, line, length + 1);
        pc.ParseInterfaceLine(line);
        pc.ParseBluetoothLine(copy);
        length = 0;
        if (!end) line[length++] = char(data[i]);
    }
    pc.OwnBus().Service();
    return 0;
}
