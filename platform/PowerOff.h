#pragma once

namespace platform {

// Turns the machine off.
class PowerOff {
public:
    virtual ~PowerOff() = default;
    // True when the system accepted the request.
    virtual bool PowerOffNow() = 0;
};

// Asks logind through "systemctl poweroff" (an argument vector, no shell).
class LogindPowerOff : public PowerOff {
public:
    bool PowerOffNow() override;
};

// The installed power-off, or the logind one when none is.
PowerOff& CurrentPowerOff();
// Installs a power-off (nullptr restores the logind one) and returns the one installed before.
PowerOff* SetPowerOff(PowerOff* powerOff);

// Off until the settings allow it, so that a desktop or a test run never switches itself off.
bool PowerOffEnabled();
void SetPowerOffEnabled(bool enabled);

} // namespace platform
