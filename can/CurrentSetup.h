#pragma once

// The few values of the vehicle and implement setup that the CAN drivers and the bus coordinator read on
// the guidance thread. They come from the guidance engine's own working copies of the setups, installed
// once, never from the records the pages edit; without working copies a new record's value stands in.

#include <cstdint>

struct VehicleSetup;
struct ImplementSetup;
class ApplicatorType;
class ImplementType;
namespace GPS {
class Receiver;
}
namespace ControlModule {
class NavAttitude;
}

namespace CAN {

class CurrentSetup {
public:
    // The vehicle's "SteerType".
    static uint8_t SteerType();
    // The implement's "ControlType" (2 selects the Sauer-Danfoss implement valve's low output scale).
    static uint8_t ImplementControlType();
    // The implement applicator's spray control "Type".
    static uint8_t SprayControlType();

    // The working copies, or null when there are none.
    static VehicleSetup* Vehicle();
    static ImplementSetup* Implement();
    // The owner of the working copies installs them before the buses run; null removes them.
    static void Install(VehicleSetup* vehicle, ImplementSetup* implement);
    // The guidance engine's running implement (its setup, state, and applicator with its bins) and
    // its applicator, or null; installed and removed like the working copies.
    static ImplementType* ImplementRecord();
    static ApplicatorType* Applicator();
    static void InstallImplementRecord(ImplementType* implement);
    // The guidance engine's main receiver, or null.
    static GPS::Receiver* MainReceiver();
    static void InstallMainReceiver(GPS::Receiver* receiver);
    // The vehicle's (implement's) guidance node's attitude filter, which the nav units feed, or null.
    static ControlModule::NavAttitude* NavFilter(bool implement);
    static void InstallNavFilters(ControlModule::NavAttitude* vehicle, ControlModule::NavAttitude* implement);
};

} // namespace CAN
