/*
 * Holds the calculations behind section overrides, valve commands, test outputs and pulses per
 * litre. The functions work on their arguments alone and keep no state between calls.
 * SectionBounds supplies the column limits in percent that ColumnAt searches and TouchOverride
 * turns into changed masks. The calibration functions return an empty result when no valid value
 * comes out.
 */
#include "SprayRules.h"

#include <cmath>

namespace SprayRules {

// Three sections with the extra column give 0, 25, 50, 75, 100; without it 0, 33, 66, 100. No
// sections still give one column.
std::vector<uint16_t> SectionBounds(uint32_t sections, bool withAll) {
    uint32_t n = sections + (withAll ? 1 : 0);
    if (n == 0) n = 1;
    std::vector<uint16_t> bounds(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        bounds[i] = uint16_t(i * 100 / n);
    bounds[n] = 100;
    return bounds;
}

// A limit belongs to the column on its right: with 0, 33, 66, 100 a percent of 33 gives column 1.
// From 100 on there is none.
int ColumnAt(const std::vector<uint16_t>& bounds, int percent) {
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
        if (percent < bounds[i + 1]) return int(i);
    return -1;
}

Override OverrideOf(const Bits256& mode, const Bits256& demand, uint16_t section) {
    // The demand bit counts only while the mode bit is set.
    if (!mode.Test(section)) return Override::Auto;
    return demand.Test(section) ? Override::On : Override::Off;
}

bool TouchOverride(Bits256& mode, Bits256& demand, const std::vector<uint16_t>& bounds, int x, int y, int w,
                   int h) {
    // Integer division truncates towards zero: a release just left of or above the box would land in
    // the first column or row.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h || bounds.size() < 2) return false;
    const int column = ColumnAt(bounds, int(int64_t(x) * 100 / w));
    if (column < 0) return false;
    Bits256 set;
    // The last column acts on all sections, so the bounds must be built with withAll.
    if (size_t(column) + 2 == bounds.size())
        set.SetAll(true);
    else
        set.Set(uint16_t(column), true);
    const Bits256 oldMode = mode;
    const Bits256 oldDemand = demand;
    // The height is split in thirds: with h = 90, y 0 to 29 forces off, 30 to 59 returns to Auto
    // and 60 to 89 forces on.
    switch (int(int64_t(y) * 3 / h)) {
    case 0:
        demand &= ~set;
        mode |= set;
        break;
    case 1:
        demand &= ~set;
        mode &= ~set;
        break;
    case 2:
        demand |= set;
        mode |= set;
        break;
    default:
        return false;
    }
    return mode != oldMode || demand != oldDemand;
}

// When several inputs are set, closing wins over opening.
uint8_t ValveCommand(bool closeFull, bool close, bool open, bool openFull) {
    if (closeFull) return 4;
    if (close) return 2;
    if (open) return 1;
    if (openFull) return 3;
    return 0;
}

TestOutputs Outputs(bool testing, bool line1, bool line2, uint8_t command) {
    TestOutputs out;
    out.Command = command;
    // The valve command passes through even without a test; the lines and Run do not.
    if (!testing) return out;
    out.Line1 = line1;
    out.Line2 = line2;
    out.Run = true;
    return out;
}

bool ValidPulsesPerLitre(double value) {
    return std::isfinite(value) && value >= kMinPulsesPerLitre && value <= kMaxPulsesPerLitre;
}

std::optional<double> PulsesByFlush(double pulses, double litres) {
    // Written as a negation so that NaN is refused too.
    if (!(litres > 0)) return std::nullopt;
    const double value = pulses / litres;
    if (!ValidPulsesPerLitre(value)) return std::nullopt;
    return value;
}

std::optional<double> PulsesByTank(double measured, double actual, double present) {
    if (!(actual >= 1)) return std::nullopt;
    // Scales the present value by the error: 110 measured against 100 actual turns 200 into 220.
    const double value = measured / actual * present;
    if (!ValidPulsesPerLitre(value)) return std::nullopt;
    return value;
}

// Unreadable text gives 0, which both calibration functions refuse as a divisor.
double NumberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

} // namespace SprayRules
