/*
 * Converts between the controller setup's integer fields and the values on the panel. Show fills a
 * Typed from a setup, and Store writes one back through the limiting helpers, so rounding and
 * clamping happen before each narrowing cast. Both treat a zero Limit or ManualRate as switched
 * off.
 */
#include "ValveSetupValues.h"

#include <algorithm>
#include <cmath>

namespace ValveSetupValues {

namespace {

// Rounded and limited; a value that is not a number gives the lower end.
double Limited(double value, double low, double high) {
    // Tested first because clamp would let a NaN through, and converting that to an integer is
    // undefined.
    if (std::isnan(value)) return low;
    return std::clamp(std::round(value), low, high);
}

} // namespace

double CountsToVolts(double counts) {
    return counts * kMaxVolts / kMaxCounts;
}

// For example, 6 V gives 32767.5, which rounds to 32768.
uint16_t VoltsToCounts(double volts) {
    return uint16_t(Limited(volts * kCountsPerVolt, 0, kMaxCounts));
}

int16_t OffsetVoltsToCounts(double volts) {
    return int16_t(Limited(volts * kCountsPerVolt, -32768, 32767));
}

uint16_t Counts(double value) {
    return uint16_t(Limited(value, 0, kMaxCounts));
}

uint16_t Limit(double value) {
    return uint16_t(Limited(value, 0, kMaxLimit));
}

uint8_t ManualRate(double value) {
    if (std::isnan(value)) return 0;
    // Halves go up: 49.5 becomes 50. The clamp keeps the result within 0..100 before the cast to 8
    // bits.
    return uint8_t(std::clamp(std::floor(value + 0.5), 0.0, kMaxManualRate));
}

Typed Show(const ControlModule::Control::Setup& setup) {
    Typed t;
    const ControlModule::Control::OutputSetup* outputs[] = {&setup.Output, &setup.Output1};
    for (int i = 0; i < 2; ++i) {
        t.MinVolts[i] = CountsToVolts(outputs[i]->Min);
        t.MaxVolts[i] = CountsToVolts(outputs[i]->Max);
        t.OffsetVolts[i] = CountsToVolts(outputs[i]->Offset);
    }
    // Span, threshold and valve reversal come from Output alone; only the voltages are read for
    // both outputs.
    t.Span = setup.Output.ErrorSpan;
    t.Threshold = setup.Output.Threshold;
    t.Limit = setup.Limit;
    t.ManualRate = setup.ManualRate;
    t.ReverseValve = setup.Output.Reverse;
    t.OverrideEnabled = setup.Limit != 0;
    t.ManualEnabled = setup.ManualRate != 0;
    t.ReverseSensor = setup.InputReverse;
    return t;
}

void Store(const Typed& typed, ControlModule::Control::Setup& setup) {
    ControlModule::Control::OutputSetup* outputs[] = {&setup.Output, &setup.Output1};
    for (int i = 0; i < 2; ++i) {
        outputs[i]->Max = VoltsToCounts(typed.MaxVolts[i]);
        outputs[i]->Min = VoltsToCounts(typed.MinVolts[i]);
        outputs[i]->Offset = OffsetVoltsToCounts(typed.OffsetVolts[i]);
    }
    setup.Output.ErrorSpan = Counts(typed.Span);
    setup.Output.Threshold = Counts(typed.Threshold);
    // The tick has no field of its own: off is stored as 0, so the typed trigger is lost, and a
    // ticked 0 shows as off next time.
    setup.Limit = typed.OverrideEnabled ? Limit(typed.Limit) : 0;
    setup.Output.Reverse = typed.ReverseValve;
    setup.ManualRate = typed.ManualEnabled ? ManualRate(typed.ManualRate) : 0;
    // The sensor reversal swaps the input's two ends.
    setup.Working[1] = typed.ReverseSensor ? 0x7FFF : 0x8001;
    setup.Working[2] = typed.ReverseSensor ? 0x8001 : 0x7FFF;
    setup.InputReverse = typed.ReverseSensor;
    // Cleared on every store, whatever was typed.
    setup.Working[0] = 0;
    setup.Blank = 0;
}

} // namespace ValveSetupValues
