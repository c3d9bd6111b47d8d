// The multi-purpose controller's firmware reader: any text is either refused with a reason and no image,
// or gives an image of exactly 128 KiB whose word count stays within it. Nothing may read past the text.

#include "KorvexFirmware.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so that a read past its end is caught.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    for (size_t i = 0; i < size; ++i)
        text[i] = char(data[i]);
    CAN::Ordanix::KorvexFirmware firmware;
    const bool parsed = firmware.Parse(text.get(), size);
    if (parsed != firmware.HasImage()) std::abort();
    if (!parsed && (firmware.Error().IsEmpty() || firmware.WordCount() != 0)) std::abort();
    if (parsed && (firmware.WordCount() > 65536 || firmware.Sha256().size() != 64)) std::abort();
    if (parsed) (void)firmware.Word(firmware.WordCount());
    return 0;
}
