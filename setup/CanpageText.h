#pragma once

// What the CAN page writes into its labels, from the published view of the roles.

#include "CanView.h"

#include <QString>

#include <string>

// A number in a printf format, for the labels and edits.
QString FormatNumber(const char* format, double value);

// A module label: "N/C" without a module, a Korvex controller as node address and identification number
// ("%02lx:%04lu"), any other module by its node address ("0x%04lx"), an input served by the role's own
// controller as "^ Combined".
std::string ModuleLabelText(const CanModuleView& module);
// Red while the module reports a time-out (none bound: never).
bool ModuleLabelAlarm(const CanModuleView& module);
// The switch label: "Engage" while the override input is on, "Manual" while the engage switch is, both
// joined by " | ", or empty.
std::string ValveSwitchText(bool override, bool engageSwitch);

// The implement's Korvex application modes that do section control.
bool IsSectionControlMode(uint32_t mode);
// The implement's boom and VRC labels: the modules shown in "Sectional Boom:" 0 and 1 and "VRC:" 0 and 1.
struct ImplementBoomLabels {
    CanModuleView Boom[2];
    CanModuleView VRC[2];
};
ImplementBoomLabels BoomLabels(const CanRoleView& implement);

// The vehicle's steering types that steer through an ISO steering interface; the page shows that
// interface's status group for them.
bool IsIsoSteeringType(uint8_t steerType);
// The ISO steering group's value labels; now is the microsecond tick the age of the last status is
// taken at.
struct IsoSteeringTexts {
    std::string DemCurve, EstCurve, Ok, Override, Gear, Lockout, CommOk, SysOk, Inching, Reset, Engaged;
};
IsoSteeringTexts IsoSteeringText(const IsoSteeringView& view, uint32_t now);
