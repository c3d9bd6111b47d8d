// The receiver line parser of every family (NMEA, NovAtel logs, Topcon replies), line after line on one
// receiver, so that the state the lines leave behind is exercised too; then the GGA output of that state.
#include "GPSOEM.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int32_t types[] = {0, 1, 2, 5, 8};
    GPS::OEM receiver;
    receiver.Type = types[data[0] % 5];
    receiver.Mode = 1 + (data[0] >> 4) % 6;
    receiver.ZoneCM = (data[0] & 8) ? 153.0 : -1e9;
    const uint16_t zone = (data[0] & 4) ? 56 : 0;
    std::string line;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            line.push_back(static_cast<char>(data[i]));
            continue;
        }
        receiver.ParseSentence(line.data(), zone);
        line.clear();
    }
    const UString gga = GPS::OEM::FormatNmeaOutput(receiver);
    return gga.IsEmpty() ? 1 : 0;
}
