#pragma once

// What the spray page works out without a window: the equal-width section columns of the boom view and
// the override boxes, the override touch, the spray box's test outputs and the flow meter's
// pulses-per-litre figures.

#include "Bits256.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace SprayRules {

// Percentages: entry i = i x 100 / n (integer), the last entry 100. n = sections, plus the all-sections
// column with withAll, and at least 1.
std::vector<uint16_t> SectionBounds(uint32_t sections, bool withAll);
// The column of percentage p: the first i with p < bounds[i + 1]; -1 when none.
int ColumnAt(const std::vector<uint16_t>& bounds, int percent);

enum class Override : uint8_t { Off, Auto, On };
Override OverrideOf(const Bits256& mode, const Bits256& demand, uint16_t section);

// A release at (x, y) on a w x h override box with the bounds of SectionBounds(n, true): row 0 forces
// the column's sections off, 1 gives them back to Auto, 2 forces them on; the last column is all 256
// sections. True only when a mask changed: a release outside the box or on a box already so changes
// nothing.
bool TouchOverride(Bits256& mode, Bits256& demand, const std::vector<uint16_t>& bounds, int x, int y, int w,
                   int h);

// The valve command of the test buttons: close full 4, close 2, open 1, open full 3, else 0, in this
// order of precedence.
uint8_t ValveCommand(bool closeFull, bool close, bool open, bool openFull);

// What the flow test drives: the spray box's fields and the shell's and applicator's flags.
struct TestOutputs {
    bool Calibration = false;
    bool Line1 = false;
    bool Line2 = false;
    bool Dump = false;
    uint8_t Command = 0;
    // RunHold, FlushActive, the applicator's master and flush flags: all on while testing, all off after.
    bool Run = false;
};
TestOutputs Outputs(bool testing, bool line1, bool line2, uint8_t command);

// The flow meter's constant is kept within these, whichever way it was worked out.
constexpr double kMinPulsesPerLitre = 1;
constexpr double kMaxPulsesPerLitre = 1000000;
bool ValidPulsesPerLitre(double value);
// Pulses counted over a flushed volume; none when the result is out of range (no pulses counted).
std::optional<double> PulsesByFlush(double pulses, double litres);
// The present constant corrected by the tank volume: measured / actual x present; none when actual is
// below 1 or the result is out of range (a measured volume of 0).
std::optional<double> PulsesByTank(double measured, double actual, double present);
// A label's number; text that is no number reads as 0.
double NumberOf(const QString& text);

} // namespace SprayRules
