#include "PowerSupply.h"
#include "SysfsTree.h"

#include <gtest/gtest.h>

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

TEST(PowerSupply, BatteryStatesFromTheSupplyTree) {
    const struct {
        Attributes battery;
        const char* mains; // "": no mains supply listed
        uint8_t ac, flag, percent;
    } cases[] = {
        {{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}, {"capacity_level", "Normal"}}, "0", 0, 1, 80},
        {{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "40"}}, "1", 1, 8, 40},
        {{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "20"}, {"capacity_level", "Low"}}, "0", 0, 2, 20},
        {{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "3"}}, "0", 0, 4, 3},
        {{{"type", "Battery"}, {"status", "Full"}, {"capacity_level", "Full"}}, "1", 1, 1, 255},
        // Nonsense in the files is not a value.
        {{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "250"}}, "maybe", 255, 255, 255},
        // The battery's charging is the only sign of outside power when no supply is listed.
        {{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}}, "", 1, 8, 50},
    };
    for (const auto& c : cases) {
        SysfsTree tree;
        tree.AddPowerSupply("BAT0", c.battery);
        if (c.mains[0] != 0) tree.AddPowerSupply("AC", {{"type", "Mains"}, {"online", c.mains}});
        const platform::PowerStatus status = platform::ReadPowerStatus(tree.PowerSupplyRoot());
        EXPECT_EQ(status.ACLineStatus, c.ac) << c.battery[2].second;
        EXPECT_EQ(status.BatteryFlag, c.flag) << c.battery[2].second;
        EXPECT_EQ(status.BatteryLifePercent, c.percent) << c.battery[2].second;
    }
}

TEST(PowerSupply, WithoutBatteryTheMachineRunsFromOutsidePower) {
    SysfsTree tree;
    // No supply folder at all, as on a desktop.
    platform::PowerStatus status = platform::ReadPowerStatus(tree.PowerSupplyRoot());
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryFlag, 128);
    EXPECT_EQ(status.BatteryLifePercent, 255);
    // A USB charger port that is not a battery leaves the battery absent.
    tree.AddPowerSupply("ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}});
    status = platform::ReadPowerStatus(tree.PowerSupplyRoot());
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryFlag, 128);
}

} // namespace
