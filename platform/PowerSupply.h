#pragma once

// The machine's own supply as the kernel reports it under /sys/class/power_supply, in the terms the system
// page shows: whether it runs from outside power, one battery state and the charge.

#include <cstdint>
#include <string>

namespace platform {

struct PowerStatus {
    // 1 outside power, 0 battery, 255 not known.
    uint8_t ACLineStatus = 255;
    // One state: 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 not known.
    uint8_t BatteryFlag = 255;
    // 0..100, or 255 when not known.
    uint8_t BatteryLifePercent = 255;
};

// Reads the supplies below root (each a folder with "type", and "online" for outside supplies, "status",
// "capacity" and "capacity_level" for batteries). A machine with neither a battery nor an outside supply
// listed runs from outside power. Files that are missing or hold nonsense leave their values unknown.
PowerStatus ReadPowerStatus(const std::string& root = "/sys/class/power_supply");

} // namespace platform
