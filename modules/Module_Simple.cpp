/*
 * Reads the small modules' messages into their value fields and builds the commands of the
 * lightbar and the spray modules. The shared Receive calls Decode for the one message a module
 * asked for; each Decode checks the length before it reads. Both commands are a 32-bit mask sent
 * through MaskFrame.
 */
#include "Module_Simple.h"

#include "UItem.h"

#include <cmath>

namespace CAN::Ordanix {

namespace {

// The lit pair of the lightbar's centre, and how far it may move each way.
constexpr uint32_t kCentrePair = 0x18000;
constexpr double kLedsPerUnit = 1.5;
// At this limit one LED of the pair is still lit: the pattern ends at 0x1 on one side and
// 0x80000000 on the other.
constexpr double kMaxShift = 16.0;

// A 32-bit value as 4 data bytes, little-endian.
CAN::Frame MaskFrame(uint32_t node, uint32_t mask) {
    const uint8_t data[4] = {uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16), uint8_t(mask >> 24)};
    return CAN::Frame(CAN::ID(kSimpleCommandMessage, node), 0, 4, data);
}

} // namespace

bool SerializeAddress(UItem& node, uint8_t write, uint32_t address) {
    if (write) UDBase::WriteULong(node, "Address", &address);
    return true;
}

void Module_Switch::Decode(const CAN::Frame& frame) {
    if (frame.Length >= 2) Input = UnsignedWord(frame, 0);
}

void Module_Angle::Decode(const CAN::Frame& frame) {
    if (frame.Length >= 2) Reading = SignedWord(frame, 0);
    if (frame.Length >= 4) Words[0] = UnsignedWord(frame, 1);
    if (frame.Length >= 6) Words[1] = UnsignedWord(frame, 2);
}

void Module_Temperature::Decode(const CAN::Frame& frame) {
    if (frame.Length >= 2) Celsius = SignedWord(frame, 0) / 100.0;
}

// The lightbar.

uint32_t Module_Lightbar::DeviationPattern(double value) {
    // A deviation of 1.0 gives 1.5, rounds to 2 and shifts the pair down to 0x6000. Infinities are
    // caught by the two limits, so only a NaN reaches the last test and leaves n at 0.
    const double a = value * kLedsPerUnit;
    int n = 0;
    if (a < -kMaxShift)
        n = -int(kMaxShift);
    else if (a > kMaxShift)
        n = int(kMaxShift);
    else if (std::isfinite(a)) // a deviation that is no number shows the centre
        n = int(std::floor(a + 0.5));
    if (n > 0) return kCentrePair >> n;
    if (n < 0) return kCentrePair << -n;
    return kCentrePair;
}

bool Module_Lightbar::SetLeds(uint32_t mask) {
    return Send(MaskFrame(Node, mask));
}

bool Module_Lightbar::ShowDeviation(double value) {
    return SetLeds(DeviationPattern(value));
}

// The spray section modules.

void Module_Mistraven::Decode(const CAN::Frame& frame) {
    // The mask is the four bytes after the first word, hence the length of 6.
    if (frame.Length >= 6) Reported = CAN::ReadLE32(frame, 2);
}

void Module_Mistraven::SetSections(uint32_t mask) {
    Commanded = mask;
    Send(MaskFrame(Node, mask));
}

void Module_ExtInput::Decode(const CAN::Frame& frame) {
    if (frame.Length >= 2) Input = UnsignedWord(frame, 0);
}

void Module_YieldCane::Decode(const CAN::Frame& frame) {
    if (frame.Length < 6) return;
    for (uint8_t i = 0; i < 3; ++i)
        Readings[i] = UnsignedWord(frame, i);
}

} // namespace CAN::Ordanix
