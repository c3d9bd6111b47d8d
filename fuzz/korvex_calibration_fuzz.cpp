// The rate modules' calibration file "Korvex.csv": its lines as read back, and a save after them.
#include "FuzzFiles.h"
#include "KorvexCalibrationFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint16_t fields[2 + KorvexCalibrationFile::kGains];
    if (KorvexCalibrationFile::ParseLine(text.c_str(), fields)) {
        // A line taken is one a save would write again the same way.
        const uint32_t serial = uint32_t(fields[0]) << 16 | fields[1];
        const UString line = KorvexCalibrationFile::Line(serial, fields + 2);
        uint16_t again[2 + KorvexCalibrationFile::kGains];
        if (!KorvexCalibrationFile::ParseLine(line.NarrowText(), again)) std::abort();
        for (uint32_t i = 0; i < 2 + KorvexCalibrationFile::kGains; ++i)
            if (again[i] != fields[i]) std::abort();
    }
    const std::string path = fuzz::WriteFile("Korvex.csv", data, size);
    const KorvexCalibrationFile file{UString(path.c_str())};
    uint16_t gains[KorvexCalibrationFile::kGains];
    const uint32_t serial = size >= 4 ? uint32_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3] : 0;
    file.Find(serial, gains);
    const uint16_t saved[KorvexCalibrationFile::kGains] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (file.Append(serial, saved) && (!file.Find(serial, gains) || gains[7] != 8)) std::abort();
    return 0;
}
