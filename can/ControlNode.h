#pragma once

// The vehicle's and the implement's control roles, as far as the guidance engine reaches them so far: the
// CAN stack completes them with the function interfaces and the bound modules.

#include "ControlSetup.h"

#include <cstdint>

// The devices bound to a role; borrowed from the bus managers.
class ControlNode_ModuleList {
public:
    // Unbinds every device; the devices stay the managers'.
    void Clear() {}
};

class ControlNode : public ControlModule::Control {
public:
    ControlNode() = default;
    ControlNode(const ControlNode&) = delete;
    ControlNode& operator=(const ControlNode&) = delete;
    virtual ~ControlNode() = default;

    // Engaged (autoOnly: automatically engaged); in simulate mode the simulated engagement.
    virtual bool IsEngaged(bool autoOnly);
    // Once per guidance cycle. True.
    virtual bool Update();
    // The bound module's permission; true in simulate mode.
    virtual bool ModuleCanEngage(bool autoMode);
    // Switches the role on or off; gives what the switch reported.
    virtual bool Engage(bool on, bool flag);

    bool engaged = false;
    bool autoEngaged = false;
    int16_t driveRate = 0;
    bool driveFlag = false;
    uint32_t driveTime = 0;
    bool simEngaged = false;
    bool simAuto = false;
    int16_t simOutput = 0;
    ControlNode_ModuleList modules;

protected:
    bool EngageControl(bool on, bool autoMode, bool forceMode2);
};

class ControlNode_Vehicle : public ControlNode {};

class ControlNode_Implement : public ControlNode {};
