#pragma once

// The CAN transports and bus managers, as far as the guidance engine reaches them so far: the CAN stack
// completes them.

#include "UComm.h"
#include "UString.h"

#include <cstdint>

class UItem;

// Settings of the interface-module and Bluetooth links.
struct PCManagerSetup {
    UCommPortSetup Com{0, 0}; // interface-module port; 0 = none
    bool TouchDisabled = false;
    uint16_t TouchCalibration[4] = {};
    UCommPortSetup ComBT{0, 0}; // Bluetooth-link port; 0 = none

    // "Com" and "ComBT" ("Port", "Baud"), "Touch" "Disable". Gives true.
    bool Serialize(UItem& node, uint8_t write);
};

// Live state of the interface module.
struct PCManagerState {
    double SupplyVoltage1 = 0; // volts
    double SupplyVoltage2 = 0;
};

class PCManager : public virtual UCommCallback {
public:
    PCManager() = default;
    PCManager(const PCManager&) = delete;
    PCManager& operator=(const PCManager&) = delete;
    ~PCManager() override = default;

    // One service of every port; false only when it is already running.
    virtual bool Service();
    virtual bool ResetModules();
    virtual bool AssignRoles(bool start);

    // One pass of the interface link; true when a line was handled.
    bool ServiceInterface();
    // Sends a checksummed line to the interface module; false when its port is not open.
    bool SendCommand(const UString& text);
    // New settings from the guidance data; a link whose port changed re-opens with it.
    void ApplySetup(const PCManagerSetup& setup);

    PCManagerSetup& Setup() { return setup_; }
    const PCManagerSetup& Setup() const { return setup_; }
    PCManagerState& State() { return state_; }
    const PCManagerState& State() const { return state_; }

private:
    PCManagerSetup setup_;
    PCManagerState state_;
};
