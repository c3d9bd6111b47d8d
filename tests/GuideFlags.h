#pragma once

// Puts the process-wide run modes back after a test that changes them.

#include "UPlatform.h"
#include "UShellServices.h"

class RunModes {
public:
    RunModes()
        : simulate_(SimulateMode), canSimulated_(CanSimulated), interfaceOnly_(InterfaceOnly),
          kind_(GetSystemKind()) {}
    ~RunModes() {
        SimulateMode = simulate_;
        CanSimulated = canSimulated_;
        InterfaceOnly = interfaceOnly_;
        SetSystemKind(kind_);
    }
    RunModes(const RunModes&) = delete;
    RunModes& operator=(const RunModes&) = delete;

    // Simulate mode and CAN simulated, as the "S" switch sets them.
    void Simulate(bool on) {
        SimulateMode = on;
        CanSimulated = on;
    }

private:
    bool simulate_;
    bool canSimulated_;
    bool interfaceOnly_;
    uint8_t kind_;
};
