#include "ControlNode.h"

#include "UShellServices.h"

bool ControlNode::IsEngaged(bool autoOnly) {
    if (SimulateMode) return autoOnly ? simEngaged && simAuto : simEngaged && !simAuto;
    return autoOnly ? engaged && autoEngaged : engaged;
}

bool ControlNode::Update() {
    // Link supervision of the bound controller comes with the module drivers.
    return true;
}

bool ControlNode::ModuleCanEngage(bool autoMode) {
    (void)autoMode;
    // No module is bound until the module drivers exist.
    return SimulateMode.load();
}

bool ControlNode::Engage(bool on, bool flag) {
    if (SimulateMode) {
        simAuto = false;
        if (!on) simOutput = 0;
        simEngaged = on;
        return on;
    }
    return EngageControl(on, false, flag);
}

bool ControlNode::EngageControl(bool on, bool autoMode, bool forceMode2) {
    (void)forceMode2;
    if (on) on = ModuleCanEngage(autoMode);
    if (on) {
        engaged = true;
        autoEngaged = autoMode;
    }
    // Without a bound controller there is nothing to switch, and nothing reports success.
    const bool reported = false;
    if (!on) {
        engaged = false;
        autoEngaged = false;
    }
    return reported;
}
