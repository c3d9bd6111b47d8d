/*
 * Condenses the kernel's power supply folders into one status for the machine. One pass over the
 * folders takes the charge and state from a battery and notes what the outside supplies report;
 * the line status is decided only afterwards, since it depends on the whole list. What cannot be
 * read keeps its default of 255.
 */
#include "PowerSupply.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

// The first line of a small attribute file, blanks trimmed; empty when unreadable.
std::string Attribute(const std::filesystem::path& folder, const char* name) {
    std::ifstream file(folder / name, std::ios::binary);
    if (!file) return {};
    char buffer[64] = {};
    // One byte less than the buffer, which is ample for the short words and numbers expected here.
    file.read(buffer, sizeof buffer - 1);
    std::string text(buffer, static_cast<std::size_t>(file.gcount()));
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// A whole number of 0..100; -1 otherwise.
int Percent(const std::string& text) {
    // Three digits are enough for 100; the limit also keeps the sum far from overflow.
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 100 ? value : -1;
}

// The kernel's own word goes before the percentage. Without a known word, 4 gives critical, 5 to
// 32 low and 33 upwards high; with no percentage either, the state is unknown.
uint8_t LevelFlag(const std::string& level, int percent) {
    if (level == "Critical") return 4;
    if (level == "Low") return 2;
    if (level == "Normal" || level == "High" || level == "Full") return 1;
    if (percent < 0) return 255;
    if (percent < 5) return 4;
    if (percent < 33) return 2;
    return 1;
}

} // namespace

PowerStatus ReadPowerStatus(const std::string& root) {
    PowerStatus status;
    bool outsideListed = false;
    bool outsideOnline = false;
    // Tells a supply that says it is offline from one whose state could not be read.
    bool outsideKnown = false;
    bool batteryFound = false;
    std::error_code error;
    std::filesystem::directory_iterator it(root, error);
    if (error) {
        // No supplies listed at all: a desktop on the mains.
        status.ACLineStatus = 1;
        status.BatteryFlag = 128;
        return status;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path folder = it->path();
        const std::string type = Attribute(folder, "type");
        if (type == "Battery") {
            // The first battery speaks for the machine.
            if (batteryFound) continue;
            batteryFound = true;
            const int percent = Percent(Attribute(folder, "capacity"));
            if (percent >= 0) status.BatteryLifePercent = static_cast<uint8_t>(percent);
            // The flag holds a single state, so charging hides the level: a battery charging at 3
            // percent reports 8, not 4.
            status.BatteryFlag = Attribute(folder, "status") == "Charging"
                                     ? 8
                                     : LevelFlag(Attribute(folder, "capacity_level"), percent);
        } else if (type == "Mains" || type == "USB" || type == "USB_C" || type == "USB_PD") {
            outsideListed = true;
            const std::string online = Attribute(folder, "online");
            if (online == "1") outsideOnline = true;
            if (online == "0" || online == "1") outsideKnown = true;
        }
    }
    if (!batteryFound) status.BatteryFlag = 128;
    // One supply online is enough, even when another reports 0. A listed supply without a readable
    // state matches none of these branches and leaves 255.
    if (outsideOnline)
        status.ACLineStatus = 1;
    else if (outsideKnown)
        status.ACLineStatus = 0;
    else if (!outsideListed && !batteryFound)
        status.ACLineStatus = 1;
    else if (!outsideListed && batteryFound)
        // A battery that charges has outside power; one that does not, with no supply listed, is alone.
        status.ACLineStatus = status.BatteryFlag == 8 ? 1 : 0;
    return status;
}

} // namespace platform
