#pragma once

// The terminal's command-line switches. Each argument after the program's own path is one switch, "/" or
// "-" followed by its letters in either case ("/X", "-x"); the program path and the folders in it never
// set a switch. "/N" and "/R" take the argument after them as their value.

#include "UString.h"
#include "transport/TransportSelection.h"

#include <vector>

struct StartSwitches {
    bool Windowed = false;        // "/X" or "/V": an 800 x 600 sizeable window instead of the full screen
    bool SimulateRequest = false; // "/S", or a windowed start
    bool Demo = false;            // "/V": demonstration; then no simulate mode
    bool Simulate = false;        // "/S" or "/X" without "/V": simulated receivers and CAN
    bool InterfaceOnly = false;   // "/T": the interface module's link alone, no CAN service
    bool RealCan = false;         // "/C" or a CAN transport switch: the real bus, even when simulating
    bool NoPointLimit = false;    // "/M"
    bool HasProfile = false;      // "/N": a settings profile; then "/R" is not looked at
    UString ProfileName;          // as typed
    bool ProfileRefused = false;  // the name holds other characters than letters, digits, "_" and "-"
    bool HasReplay = false;       // "/R" with a file
    UString ReplayFile;           // as typed, letter case kept
    // The first of "/CP", "/CI", "/CL" and "/CT" given, in that order of preference.
    CAN::TransportKind Transport = CAN::TransportKind::InterfaceModule;

    // "_Map" and the profile name, or empty without an accepted profile.
    UString ProfileSuffix() const;
};

// The switches of the arguments that follow the program path.
StartSwitches ParseStartSwitches(const std::vector<UString>& arguments);

// A profile name may name files and nothing else: letters, digits, "_" and "-" only.
bool IsProfileNameAllowed(const UString& name);
