// The base read-back lines: the Topcon position replies (both separators) and the NovAtel fix log. A line
// that is refused leaves the record as it was; one that is taken gives a position in range.
#include "GPSOEM.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (int kind = 0; kind < 3; ++kind) {
        GPS::Base base;
        base.Position = UVector::Coord3(1.0, 2.0, 3.0);
        const bool taken = kind == 2 ? GPS::OEM::ReadFixaLine(line, base)
                                     : GPS::OEM::ReadTopconBaseLine(line, kind == 0 ? ',' : '{', base);
        const UVector::Coord3& p = base.Position;
        if (!taken && (p.x != 1.0 || p.y != 2.0 || p.z != 3.0)) return 1;
        if (taken && (!(std::fabs(p.y) <= 90.0) || !(std::fabs(p.x) <= 180.0) || !std::isfinite(p.z)))
            return 1;
    }
    return 0;
}
