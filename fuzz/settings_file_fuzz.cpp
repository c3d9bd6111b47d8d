// The text settings file reader, and a settings record read from what it made of the file.
#include "FuzzFiles.h"
#include "GPSSetup.h"
#include "UDBFileText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("Settings.ini", data, size);
    UDBFileText file{UString(path.c_str())};
    if (!file.Load()) return 0;
    GPS::_Setup setup;
    setup.Serialize(file, 0);
    (void)file.ToPathText(UString());
    return 0;
}
