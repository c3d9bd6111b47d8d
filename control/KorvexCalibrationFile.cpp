/*
 * Keeps calibration gains in a text file, looked up by serial number. Append and Find both load
 * the whole file through ReadAll: Append writes it back with one more line, and Find goes through
 * it to the end so that later lines replace earlier matches. Old lines are never removed, and
 * ParseLine skips the unusable ones without failing the search.
 */
#include "KorvexCalibrationFile.h"

#include "UDirectory.h"
#include "UFile.h"

#include <string>

namespace {

// A field: 1 to 5 decimal digits of at most 65535, nothing else.
bool ParseField(const std::string& text, uint16_t& value) {
    // Five digits reach at most 99999, so the sum below cannot overflow before the range test.
    // Leading zeros are accepted.
    if (text.empty() || text.size() > 5) return false;
    uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint32_t(c - '0');
    }
    if (number > 65535) return false;
    value = uint16_t(number);
    return true;
}

} // namespace

// The serial number is split into its high and low 16 bits: 65538 becomes "00001,00002".
UString KorvexCalibrationFile::Line(uint32_t serial, const uint16_t gains[kGains]) {
    UString line = UString::Format("%05u,%05u", unsigned(serial >> 16), unsigned(serial & 0xFFFF));
    for (uint32_t i = 0; i < kGains; ++i)
        line.Append(UString::Format(",%u", unsigned(gains[i])));
    return line;
}

bool KorvexCalibrationFile::ParseLine(const char* line, uint16_t fields[2 + kGains]) {
    std::string text(line);
    // Find cuts at the line feed only, so a carriage return is still there and would spoil the
    // last field.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    uint32_t count = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The count is tested before fields[count] is touched, so an eleventh field cannot write
        // past the array. A trailing comma yields an empty field, which is refused.
        if (count >= 2 + kGains || !ParseField(field, fields[count])) return false;
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return count == 2 + kGains;
}

bool KorvexCalibrationFile::ReadAll(std::string& text, bool& missing) const {
    text.clear();
    missing = !FileExists(path_);
    // A missing file counts as a successful read of nothing, which lets Append create it; Find
    // tests the flag separately.
    if (missing) return true;
    UFile file;
    if (!file.Open(path_, UFile::ModeRead | UFile::ModeBinary)) return false;
    const uint32_t size = file.Size();
    if (size > kMaxFileBytes) return false;
    text.resize(size);
    const bool read = size == 0 || file.ReadBlock(text.data(), size) == size;
    file.Close();
    return read && !file.ReadFailed();
}

bool KorvexCalibrationFile::Append(uint32_t serial, const uint16_t gains[kGains]) const {
    std::string old;
    bool missing = false;
    // Stopping on a failed read matters: writing on would replace the old lines with the new one
    // alone.
    if (path_.IsEmpty() || !ReadAll(old, missing)) return false;
    // A last line without its end (cut by a power loss) is ended first, so the new one stays whole.
    if (!old.empty() && old.back() != '\n') old += "\r\n";
    UFile file;
    if (!file.Open(path_, UFile::ModeWrite | UFile::ModeAtomic | UFile::ModeBinary)) return false;
    if (!old.empty()) file.WriteBlock(old.data(), uint32_t(old.size()));
    file.WriteChars(Line(serial, gains).NarrowText());
    file.WriteChars("\r\n");
    return file.Commit();
}

bool KorvexCalibrationFile::Find(uint32_t serial, uint16_t gains[kGains]) const {
    std::string text;
    bool missing = false;
    if (path_.IsEmpty() || !ReadAll(text, missing) || missing) return false;
    bool found = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        uint16_t fields[2 + kGains] = {};
        // Joins the halves again: 1 and 2 give 65538. The gains stay untouched until a line
        // matches.
        if (ParseLine(text.substr(start, end - start).c_str(), fields) &&
            (uint32_t(fields[0]) << 16 | fields[1]) == serial) {
            for (uint32_t i = 0; i < kGains; ++i)
                gains[i] = fields[2 + i];
            found = true;
        }
        start = end + 1;
    }
    return found;
}
