/*
 * Turns supply readings into the short texts and colours for the system page's labels, without
 * keeping any state.
 */
#include "PcpageStatus.h"

#include <algorithm>
#include <cstdio>

namespace PcStatus {

Rated VoltageRating(double volts) {
    // The limits are tested upwards, so a value on a limit belongs to the band above: 10.0 is
    // "Very Low".
    if (volts < 10) return {"Critical", kRed};
    if (volts < 10.7) return {"Very Low", kPurple};
    if (volts < 11.3) return {"Low", kYellow};
    if (volts < 14) return {"Good", kGreen};
    return {"High", kRed};
}

Rated BatteryState(uint8_t flag) {
    switch (flag) {
    case 1: return {"High", kGreen};
    case 2: return {"Low", kYellow};
    case 4: return {"Critical", kRed};
    case 8: return {"Charging", kGreen};
    default: return {"Unknown", 0, true};
    }
}

std::string ChargeText(uint8_t percent) {
    char text[16];
    // The limit is applied before formatting; 5 gives "  5 %", padded to keep the width.
    std::snprintf(text, sizeof text, "%3u %%", static_cast<unsigned>(std::min<uint8_t>(percent, 100)));
    return text;
}

std::string VoltsText(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.1lfV", volts);
    return text;
}

} // namespace PcStatus
