/*
 * Computes what the radio page shows and checks, without touching the radio or the screen. The
 * page programs a table once FirstOutOfBand gives -1, then judges the read-back with SameTable. No
 * state is kept between calls.
 */
#include "RadioTable.h"

#include <cmath>
#include <cstdio>

namespace RadioTable {

UString LocationName(const RadioData::Setup& setup, uint32_t channel) {
    if (channel >= setup.Channels.Count()) return UString("Unknown");
    return setup.Channels.Get(channel).Title;
}

uint8_t ChannelUp(uint8_t channel) {
    return channel > 0 ? channel - 1 : 0;
}

uint8_t ChannelDown(uint8_t channel) {
    // The sum is an int, so 255 does not wrap round: 14 gives 15, and 15 or more gives 15.
    return channel + 1 < LocationChannels ? channel + 1 : LocationChannels - 1;
}

int SignalBarWidth(int frameWidth, double percent) {
    // Written as a negation so that a NaN also gives an empty bar. A 202 pixel frame at 50 percent
    // gives 100 pixels.
    if (!(percent > 0)) return 0;
    if (percent > 100) percent = 100;
    const int inside = frameWidth > 2 ? frameWidth - 2 : 0;
    return static_cast<int>(inside * percent / 100.0);
}

Band BandOf(int32_t) {
    // The UHF band the radios of all three command sets are built for.
    return {390.0, 470.0};
}

bool InBand(int32_t radioType, double megahertz) {
    if (megahertz == 0.0) return true;
    const Band band = BandOf(radioType);
    return std::isfinite(megahertz) && megahertz >= band.Low && megahertz <= band.High;
}

int FirstOutOfBand(RadioData::Setup& setup) {
    for (uint8_t channel = 0; channel < TableChannels; ++channel) {
        // One bad frequency, Rx or Tx, is enough to name the channel.
        const RadioData::RadioChannel& entry = setup.Channels.At(channel);
        if (!InBand(setup.RadioType, entry.Rx) || !InBand(setup.RadioType, entry.Tx)) return channel;
    }
    return -1;
}

bool SameTable(RadioData::Setup& a, RadioData::Setup& b) {
    // The radio stores frequencies in steps; a kilohertz apart is the same channel.
    const auto near = [](double x, double y) { return std::fabs(x - y) < 0.001; };
    for (uint8_t channel = 0; channel < TableChannels; ++channel) {
        const RadioData::RadioChannel& x = a.Channels.At(channel);
        const RadioData::RadioChannel& y = b.Channels.At(channel);
        // Titles are not compared, so a differing name alone does not count as a different table.
        if (!near(x.Rx, y.Rx) || !near(x.Tx, y.Tx) || std::fabs(x.Width - y.Width) > 0.05) return false;
    }
    return true;
}

std::string FrequencyText(double megahertz) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", megahertz);
    return text;
}

std::string WidthText(double kilohertz) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", kilohertz);
    return text;
}

} // namespace RadioTable
