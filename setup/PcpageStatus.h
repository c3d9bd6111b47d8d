#pragma once

// What the system page shows of the supplies: the rating of a supply voltage, the battery state and charge
// of the panel PC, as texts and colours (RGB, red in the high byte).

#include <cstdint>
#include <string>

namespace PcStatus {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kPurple = 0x800080;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlack = 0x000000;

struct Rated {
    const char* Text = "";  // English; the battery texts are translated by the page, the ratings are not
    uint32_t Colour = 0;
    bool ColourKept = false; // the label keeps the colour it has
};

// Under 10 V "Critical", under 10.7 "Very Low", under 11.3 "Low", under 14 "Good", from 14 "High".
Rated VoltageRating(double volts);
// By the battery flag's exact value: 1 "High", 2 "Low", 4 "Critical", 8 "Charging", else "Unknown".
Rated BatteryState(uint8_t flag);
// The charge "%3u %%", at most 100 (a charge not known, 255, reads "100 %").
std::string ChargeText(uint8_t percent);
// "%4.1lfV".
std::string VoltsText(double volts);

} // namespace PcStatus
