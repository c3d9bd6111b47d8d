#pragma once

// "Korvex.csv", the rate modules' current-measurement calibration: one line per save, each the module's
// serial number halves ("%05u", "%05u") and the eight gains of registers 0x5012 + 2 i (",%u" each). A save
// appends a line; a load takes the last line of the serial number. Lines from an older file or another
// program are taken only when all ten fields are plain unsigned numbers of at most 16 bits.

#include "UString.h"

#include <cstdint>

class KorvexCalibrationFile {
public:
    static constexpr uint32_t kGains = 8;
    // A file larger than this is not read (nor appended to).
    static constexpr uint32_t kMaxFileBytes = 4 * 1024 * 1024;

    explicit KorvexCalibrationFile(UString path) : path_(std::move(path)) {}

    // The line of a save, without its end.
    static UString Line(uint32_t serial, const uint16_t gains[kGains]);
    // The ten fields of a line; false unless it holds exactly ten valid fields.
    static bool ParseLine(const char* line, uint16_t fields[2 + kGains]);

    // Appends the line, the file written anew beside the old one and renamed over it. False when it could
    // not be read or written (the old file stays whole).
    bool Append(uint32_t serial, const uint16_t gains[kGains]) const;
    // The gains of the last valid line of the serial number; false when there is none or no file.
    bool Find(uint32_t serial, uint16_t gains[kGains]) const;

    const UString& Path() const { return path_; }

private:
    bool ReadAll(std::string& text, bool& missing) const;

    UString path_;
};
