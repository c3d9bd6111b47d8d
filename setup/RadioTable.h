// What the radio page computes from a radio's settings: the names of the location list, the channel
// steps, the signal bar and the band check before a table is programmed.
#pragma once

#include "RadioData.h"

#include <cstdint>
#include <string>

namespace RadioTable {

constexpr uint8_t LocationChannels = 16;
constexpr uint8_t TableChannels = 20;

// The base name of the channel, or "Unknown" when the table has no entry for it.
UString LocationName(const RadioData::Setup& setup, uint32_t channel);
// The channel steps of the location view, through all 16 channels.
uint8_t ChannelUp(uint8_t channel);
uint8_t ChannelDown(uint8_t channel);
// The bar inside a frame of frameWidth pixels (its border one pixel each side).
int SignalBarWidth(int frameWidth, double percent);

// The frequencies a radio of the type can be tuned to, in MHz.
struct Band {
    double Low;
    double High;
};
Band BandOf(int32_t radioType);
// A frequency of 0 marks an unused channel and is allowed.
bool InBand(int32_t radioType, double megahertz);
// The first of the table's channels with a frequency outside the band, or -1.
int FirstOutOfBand(RadioData::Setup& setup);
// The channels' frequencies and widths agree (what a read-back is checked against).
bool SameTable(RadioData::Setup& a, RadioData::Setup& b);

std::string FrequencyText(double megahertz);
std::string WidthText(double kilohertz);

} // namespace RadioTable
