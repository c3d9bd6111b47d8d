#pragma once

// The few values of the current vehicle and implement that the CAN drivers and the bus coordinator read
// on the guidance thread: the guidance data's current records, each value read whole. Without guidance
// data, or with an empty list, a new record's value stands in.

#include <cstdint>

struct VehicleSetup;
struct ImplementSetup;

namespace CAN {

class CurrentSetup {
public:
    // The vehicle's "SteerType".
    static uint8_t SteerType();
    // The implement's "ControlType" (2 selects the Sauer-Danfoss implement valve's low output scale).
    static uint8_t ImplementControlType();
    // The implement applicator's spray control "Type".
    static uint8_t SprayControlType();

    // The records themselves, or null when there is none.
    static VehicleSetup* Vehicle();
    static ImplementSetup* Implement();
};

} // namespace CAN
