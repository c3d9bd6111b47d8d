#pragma once

// What the CAN page shows of the two control roles: which module serves each role and whether it still
// reports, and the live values of the role's valve controller. The guidance thread fills it from its
// nodes at each publish; the page reads the published copy, never the modules themselves.

#include "ControlSetup.h"
#include "IsoSteeringView.h"

#include <cstdint>

class ControlNode;

struct CanModuleView {
    enum class Kind : uint8_t {
        None,     // no module bound
        Module,   // a module, shown by its node address
        Korvex,   // a Korvex controller, shown by node address and identification number
        Combined, // the input comes from the role's own controller
    };
    Kind Type = Kind::None;
    uint32_t Node = 0;
    uint32_t Ident = 0;
    bool TimedOut = false;
};

struct CanRoleView {
    CanModuleView Control, Switch, Angle, Nav, TemperatureSensor, Lightbar, ExtInput, RunHold, Button, Spray,
        Spray2;
    CanModuleView Korvex[2];
    uint8_t KorvexCount = 0;
    uint32_t KorvexMode = 0;       // the first Korvex controller's application mode
    bool OwnController = false;    // the controller is one of the maker's own valve controllers
    bool KorvexController = false; // ... and a Korvex
    bool Engaged = false;
    bool OutputOn = false, Output1On = false, AnyOutputOn = false;
    uint16_t Status = 0;
    uint16_t StatusWords[3] = {};
    double Temperature = -1;
    double SupplyVolts = 0;
    double SensorVolts = -1;
    bool EngageSwitch = false, Override = false;
    // The controller's own setup (the maker's own controllers) and what it says of its sensor input.
    ControlModule::Control::Setup ControllerSetup;
    bool InputReversed = false;
    bool CanReverseInput = false;
    bool ResetAfterSetup = false; // a Sauer-Danfoss valve: its setup takes effect after a module reset
};

struct CanView {
    CanRoleView Vehicle, Implement;
    IsoSteeringView IsoSteering; // the vehicle's
};

// The role as the page sees it; on the guidance thread.
CanRoleView ViewRole(ControlNode& node);
