#pragma once

// The ISO device drivers as the bus coordinator and the ISO manager make them: by the vehicle's steering
// or the implement's sprayer kind, and by the NAME a device claims an address with.

#include "Cordavik.h"

#include <cstdint>

namespace CAN::ISO {

// The known device's driver for a NAME, else a passive record of the foreign node; never null.
Module_ISO* MakeDevice(uint64_t name);
// The driver of a kind; null for a kind without one.
Module_ISO* MakeDriver(Cordavik::IsoDriver driver);
// Installs both makers: the coordinator's and the ISO manager's.
void InstallDrivers();

} // namespace CAN::ISO
