#pragma once

// What the variable-rate frames and their edit panels share: colours as RGBA words (red lowest), the
// current implement and number formats.

#include "GuideMain.h"
#include "SystemManager.h"
#include "UString.h"

#include <cstdint>
#include <cstdio>

namespace vrc {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}
constexpr uint32_t kBlack = Rgba(0, 0, 0);
constexpr uint32_t kWhite = Rgba(255, 255, 255);
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGrey = Rgba(128, 128, 128);

inline ImplementTypeStatic& Implement() { return *Guide().Data().CurrentImplement(); }

inline UString Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return UString(text);
}

} // namespace vrc
