#pragma once

// The editors' transfer tables, in the order the editors run them.

#include "ImplementSetup.h"
#include "VehicleSetup.h"
#include "VehicleTransfer.h"

#include <vector>

// The vehicle editor's three tabs.
const std::vector<Transfer<VehicleSetup>>& VehicleTransfers();

// The implement editor. Measurements, then the control mode, coverage and implement steering flag.
const std::vector<Transfer<ImplementTypeStatic>>& ImplementMeasureTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& ImplementModeTransfers();
// The spray-control tab: type and flags; valves and look-ahead; the pressure sensor's other settings; the
// second line. The section widths and the pressure check move by the editor's own rules.
const std::vector<Transfer<ImplementTypeStatic>>& SprayTypeTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& SprayTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& SprayPressureTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& SprayLineTransfers();
// The application speeds: the spray tab's Speed sheet (stored in the section control mode) and the
// variable-rate tab (stored in every other mode); both are loaded.
const std::vector<Transfer<ImplementTypeStatic>>& SpraySpeedTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& RateSpeedTransfers();
// The implement steering, levelling and spreader tabs.
const std::vector<Transfer<ImplementTypeStatic>>& ImplementControlTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& LevelTransfers();
const std::vector<Transfer<ImplementTypeStatic>>& SpreaderTransfers();
