#pragma once

// The valve set-up panel's conversions between the controller setup's 16-bit fields and what the
// operator types. Every typed value is limited to its field's range before it is stored, so that no value
// wraps round into another.

#include "ControlSetup.h"

#include <cstdint>

namespace ValveSetupValues {

constexpr double kCountsPerVolt = 5461.25; // 65535 counts for 12 V
constexpr double kMaxVolts = 12.0;
// The offset is a signed 16-bit count: about -6 V to +6 V.
constexpr double kMinOffsetVolts = -32768 / kCountsPerVolt;
constexpr double kMaxOffsetVolts = 32767 / kCountsPerVolt;
constexpr double kMaxCounts = 65535;
constexpr double kMaxLimit = 32767; // the override trigger, a signed 16-bit count on the controller
constexpr double kMaxManualRate = 100;

double CountsToVolts(double counts);
// An output's maximum or minimum: rounded counts within 0..65535 (13 V gives 65535, -1 V gives 0).
uint16_t VoltsToCounts(double volts);
// An output's offset: rounded counts within -32768..32767.
int16_t OffsetVoltsToCounts(double volts);
// Span and threshold: rounded, within 0..65535.
uint16_t Counts(double value);
// The override trigger: rounded, within 0..32767.
uint16_t Limit(double value);
// The manual rate: rounded half up, within 0..100.
uint8_t ManualRate(double value);

// What the panel edits, as typed (the edits' values after the converter).
struct Typed {
    double MinVolts[2] = {};
    double MaxVolts[2] = {};
    double OffsetVolts[2] = {};
    double Span = 0, Threshold = 0, Limit = 0, ManualRate = 0;
    bool ReverseValve = false;
    bool OverrideEnabled = false;
    bool ManualEnabled = false;
    bool ReverseSensor = false;
};
// The shown values of a setup.
Typed Show(const ControlModule::Control::Setup& setup);
// The typed values stored into setup (the fields the panel does not edit are kept, apart from those the
// acceptance clears).
void Store(const Typed& typed, ControlModule::Control::Setup& setup);

} // namespace ValveSetupValues
