// The serial box link's frame reader: the input is what the spray controller and switch boxes sent. The
// reader must hand on only frames whose header, length and checksums are right, and the boxes that take
// them (a spray controller and two switch boxes) must not crash, overflow or read past what came.

#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "Merivane.h"
#include "TimeSource.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Setup {
    Setup() {
        clock.SetMonotonicMicroseconds(100000000);
        platform::SetTimeSource(&clock);
        CAN::CurrentSetup::Install(nullptr, &implement.Setup());
        CAN::CurrentSetup::InstallImplementRecord(&implement);
    }
    platform::FakeTimeSource clock;
    ImplementTypeStatic implement;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;

    Merivane::FrameReader reader;
    for (size_t i = 0; i < size; ++i) {
        if (!reader.Take(data[i])) continue;
        const uint8_t* body = reader.Data();
        const uint8_t length = reader.Length();
        // The header sits just before the data, the data checksum just after it.
        if (body[-5] != Merivane::kMark || Merivane::Checksum(body - 5, 4) != body[-1]) __builtin_trap();
        if (6u + length >= Merivane::FrameReader::kBufferSize) __builtin_trap();
        if (Merivane::Checksum(body, length) != body[length]) __builtin_trap();
    }

    Merivane::Manager link;
    auto* spray = new Merivane::Module_Lunvesk;
    link.AddModule(spray);
    link.AddModule(new Merivane::Module_SwitchBox);
    link.AddModule(new Merivane::Module_SwitchBox);
    uint32_t notices = 0;
    link.SetSettingsNotice([&notices] { ++notices; });
    link.TakeBytes(data, static_cast<uint32_t>(size));
    if (link.FrameCounts().Accepted != reader.Tally().Accepted) __builtin_trap();
    spray->TakeFeedPulses();
    return 0;
}
