/*
 * Lists serial ports and USB devices from sysfs and udev's database, and gives the serial ports
 * numbers that hold across runs. The listing functions build their paths from a DeviceTree, so
 * another tree can take the place of the system's; the installed one is an atomic pointer shared
 * by all threads. The list of serial devices then goes to FtdiPorts to be filtered, or to
 * NumberSerialDevices, which matches it with the port map and adds entries for new USB devices. An
 * unreadable file counts as empty text, and names fall back from udev's database to udev's plain
 * values to sysfs.
 */
#include "SerialDevices.h"

#include "Process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// What lies beyond these limits in a longer attribute or udev record is ignored.
constexpr size_t kAttributeBytes = 256;
constexpr size_t kUdevBytes = 16 * 1024;
// No folder of a real tree comes near this; a bigger one is not walked further.
constexpr size_t kMaxEntries = 4096;

const DeviceTree kSystemTree;
// Null stands for kSystemTree. Only the pointer is kept, so an installed tree must live until
// another one replaces it.
std::atomic<const DeviceTree*> installedTree{nullptr};

// The buffer starts at the limit and is cut to what fread delivered, so the file's reported size
// is not needed; for sysfs attributes it does not tell the length of the text. A file that cannot
// be opened looks the same as an empty one.
std::string ReadBounded(const std::string& path, size_t limit) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string();
    std::string text(limit, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// Printable bytes only, blanks at the ends removed.
std::string Clean(std::string_view text) {
    std::string clean;
    for (char c : text) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would be dropped as if
        // they were below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) clean += c;
    }
    const size_t first = clean.find_first_not_of(' ');
    // Text of blanks alone has no first position to cut from. In "  ab " first is 2 and the last
    // position 3, so 3 - 2 + 1 = 2 characters stay.
    if (first == std::string::npos) return std::string();
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// The first line of a sysfs attribute.
std::string Attribute(const fs::path& folder, const char* name) {
    const std::string text = ReadBounded((folder / name).string(), kAttributeBytes);
    // Without a newline find returns npos, and substr then keeps the whole text.
    return Clean(std::string_view(text).substr(0, text.find('\n')));
}

// Follows all links to the real path; empty when the path does not exist or cannot be resolved.
// Test for empty before comparing two results, or two missing files look like the same one.
std::string Canonical(const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? std::string() : real.string();
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The names in a folder, at most kMaxEntries of them.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that cannot be opened gives no names, and an error on the way keeps those found so
    // far. The order is whatever the file system returns, which is why the device lists are sorted
    // afterwards.
    for (; !error && it != fs::directory_iterator() && names.size() < kMaxEntries; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// Names with their runs of digits compared as numbers: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
            // One digit has to stay, so that "0" and "00" compare as equal numbers.
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            // The digits stay text, so no run is too long for a number type. Without leading zeros
            // the longer run is the greater number: "2" comes before "10" because 1 < 2 digits.
            // Runs of equal length compare digit by digit.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one name has ended here, and the one with less left comes first: "ttyUSB" before
    // "ttyUSB0". Names that differ only in leading zeros, as "tty1" and "tty01", count as equal.
    return a.size() - i < b.size() - j;
}

// What udev's database says of a device ("c188:0"): its words and its links below the device folder.
struct UdevRecord {
    std::map<std::string, std::string> values;
    std::vector<std::string> links;

    // A missing key and an empty value look the same to the caller, and Pick treats both as a
    // reason to try the next source.
    std::string Value(const char* key) const {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
};

UdevRecord ReadUdev(const DeviceTree& tree, const std::string& numbers) {
    UdevRecord record;
    // "major:minor", nothing else, so the name cannot leave the database's folder.
    if (numbers.empty() || numbers.find_first_not_of("0123456789:") != std::string::npos) return record;
    // The "c" marks a character device. Serial ports and USB devices are both of that kind, so the
    // two listings share this function.
    const std::string text = ReadBounded(tree.Udev + "/c" + numbers, kUdevBytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Clean(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.rfind("E:", 0) == 0) {
            // In "E:ID_MODEL=x" the equals sign is at 10, so substr(2, 8) is the key "ID_MODEL".
            // Only the first equals sign splits; later ones belong to the value. A repeated key
            // keeps its last value.
            const size_t equals = line.find('=');
            if (equals != std::string::npos) record.values[line.substr(2, equals - 2)] = line.substr(equals + 1);
        } else if (line.rfind("S:", 0) == 0) {
            record.links.push_back(line.substr(2));
        }
    }
    return record;
}

// udev writes blanks in its plain values as "_".
std::string Words(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// udev's name from its hardware database, else its own, else the device's.
std::string Pick(const UdevRecord& udev, const char* databaseKey, const char* key, const std::string& sysfs) {
    std::string value = udev.Value(databaseKey);
    // Only udev's plain value has its underscores turned into blanks; the database's name and the
    // sysfs text keep theirs.
    if (value.empty()) value = Words(udev.Value(key));
    return value.empty() ? sysfs : value;
}

std::string Describe(const std::string& vendor, const std::string& model, const std::string& vendorId,
                     const std::string& productId) {
    // Vendor "A", model "B" and the ids "0403" and "6001" give "A B (0403:6001)"; without names it
    // is "(0403:6001)". The blanks are added only after text that is already there.
    std::string text = vendor;
    if (!model.empty()) text += (text.empty() ? "" : " ") + model;
    if (!vendorId.empty() || !productId.empty())
        text += (text.empty() ? "(" : " (") + vendorId + ":" + productId + ")";
    return text;
}

// The USB device above a sysfs folder (the first with a vendor id), within the tree; empty when none.
fs::path UsbDeviceAbove(fs::path folder, const std::string& root, int* interface) {
    // Climbs one folder per turn and stays below the root, so a port with no USB device above it
    // ends with an empty path. root must be resolved like folder, since the two are compared as
    // text.
    while (!folder.empty() && folder.string().size() > root.size() && folder.string().rfind(root, 0) == 0) {
        // The interface's folder lies below the device's, so its number is met before the vendor
        // id ends the climb. The test for a negative value keeps the first number found.
        if (interface != nullptr && *interface < 0 && Exists(folder / "bInterfaceNumber")) {
            unsigned value = 0;
            // The attribute is hexadecimal text: "0a" becomes 10. If it does not parse, the number
            // stays negative.
            if (std::sscanf(Attribute(folder, "bInterfaceNumber").c_str(), "%x", &value) == 1)
                *interface = static_cast<int>(value);
        }
        if (Exists(folder / "idVendor")) return folder;
        const fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return fs::path();
}

// An onboard UART's line: "ttyS4" is 4; -1 for any other name.
int OnboardLine(const std::string& name) {
    // Five to seven characters leave one to three digits after "ttyS", so the line is at most 999
    // and the sum below cannot overflow.
    if (name.size() < 5 || name.rfind("ttyS", 0) != 0 || name.size() > 7) return -1;
    int line = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        line = line * 10 + (name[i] - '0');
    }
    return line;
}

} // namespace

const DeviceTree& CurrentDeviceTree() {
    // Acquire pairs with the exchange in SetDeviceTree: a thread that sees a new pointer also sees
    // the strings written to the tree before it was installed.
    const DeviceTree* tree = installedTree.load(std::memory_order_acquire);
    return tree != nullptr ? *tree : kSystemTree;
}

const DeviceTree* SetDeviceTree(const DeviceTree* tree) {
    return installedTree.exchange(tree, std::memory_order_acq_rel);
}

std::string SerialDevice::Description() const { return Describe(Vendor, Model, VendorId, ProductId); }

std::string UsbDevice::Description() const { return Describe(Vendor, Model, VendorId, ProductId); }

bool SerialClassReadable(const DeviceTree& tree) {
    std::error_code error;
    // Opening the folder is the whole test, so an empty folder counts as readable. This tells "no
    // ports" from "no access", which are both an empty list from ListSerialDevices.
    fs::directory_iterator it(fs::path(tree.Sys) / "class" / "tty", error);
    return !error;
}

std::vector<SerialDevice> ListSerialDevices(const DeviceTree& tree) {
    std::vector<SerialDevice> devices;
    // Device folders are resolved before UsbDeviceAbove compares them with the root, so the root
    // must be resolved too, or a tree reached through a link would never match.
    const std::string root = Canonical(tree.Sys);
    if (root.empty()) return devices;

    // udev's stable names, by the device file they lead to.
    std::map<std::string, std::string> stable;
    const fs::path byId = fs::path(tree.Dev) / "serial" / "by-id";
    for (const std::string& name : Names(byId)) {
        const std::string target = Canonical(byId / name);
        // emplace keeps the first link when several lead to one device file. Dangling links
        // resolve to nothing and are left out.
        if (!target.empty()) stable.emplace(target, (byId / name).string());
    }

    const fs::path classFolder = fs::path(tree.Sys) / "class" / "tty";
    for (const std::string& name : Names(classFolder)) {
        if (name.empty() || name.front() == '.') continue;
        const fs::path entry = classFolder / name;
        // Virtual terminals and pseudo-terminals have no device behind them.
        const std::string device = Canonical(entry / "device");
        if (device.empty()) continue;
        // The kernel lists every possible onboard UART; "type" 0 says none is there.
        if (Exists(entry / "type") && Attribute(entry, "type") == "0") continue;

        SerialDevice serial;
        serial.Name = name;
        serial.Path = tree.Dev + "/" + name;
        // The resolved folder rather than the class entry: its parents lead up to the USB device,
        // and FtdiPorts sorts by it.
        serial.Location = device;
        std::error_code error;
        // "driver" is a link, and the last name of its target is the driver's name. Without the
        // link Driver stays empty.
        const fs::path driver = fs::read_symlink(fs::path(device) / "driver", error);
        if (!error) serial.Driver = Clean(driver.filename().string());

        const fs::path usb = UsbDeviceAbove(device, root, &serial.Interface);
        std::string vendor, model;
        if (!usb.empty()) {
            serial.Usb = true;
            serial.VendorId = Attribute(usb, "idVendor");
            serial.ProductId = Attribute(usb, "idProduct");
            vendor = Attribute(usb, "manufacturer");
            model = Attribute(usb, "product");
            serial.Serial = Attribute(usb, "serial");
        } else {
            // Drops an interface number that was met on a climb which found no USB device.
            serial.Interface = -1;
        }
        // The "dev" attribute holds the "major:minor" pair that names the udev record. The sysfs
        // names must be read before this, as Pick falls back to them.
        const UdevRecord udev = ReadUdev(tree, Attribute(entry, "dev"));
        serial.Vendor = Pick(udev, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR", vendor);
        serial.Model = Pick(udev, "ID_MODEL_FROM_DATABASE", "ID_MODEL", model);
        if (const std::string short_ = udev.Value("ID_SERIAL_SHORT"); !short_.empty()) serial.Serial = short_;

        // The keys of stable are resolved paths, so the device file is resolved as well before it
        // is looked up.
        const std::string file = Canonical(serial.Path);
        if (auto found = stable.find(file); !file.empty() && found != stable.end()) {
            serial.StablePath = found->second;
        } else {
            // When the by-id folder gave no match, the links in udev's record are tried. A link
            // counts only if it stays below serial/by-id and really leads to this device file.
            for (const std::string& link : udev.links) {
                if (link.rfind("serial/by-id/", 0) != 0 || link.find("..") != std::string::npos) continue;
                const std::string path = tree.Dev + "/" + link;
                if (!file.empty() && Canonical(path) == file) serial.StablePath = path;
            }
        }
        devices.push_back(std::move(serial));
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return NaturalLess(a.Name, b.Name); });
    return devices;
}

std::vector<UsbDevice> ListUsbDevices(const DeviceTree& tree) {
    std::vector<UsbDevice> devices;
    const fs::path folder = fs::path(tree.Sys) / "bus" / "usb" / "devices";
    for (const std::string& name : Names(folder)) {
        // Root hubs are the controllers themselves; names with ":" are interfaces.
        if (name.empty() || name.front() == '.' || name.rfind("usb", 0) == 0 || name.find(':') != std::string::npos)
            continue;
        const fs::path entry = folder / name;
        if (!Exists(entry / "idVendor")) continue;
        UsbDevice usb;
        usb.Location = name;
        usb.VendorId = Attribute(entry, "idVendor");
        usb.ProductId = Attribute(entry, "idProduct");
        usb.Serial = Attribute(entry, "serial");
        const UdevRecord udev = ReadUdev(tree, Attribute(entry, "dev"));
        usb.Vendor = Pick(udev, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR", Attribute(entry, "manufacturer"));
        usb.Model = Pick(udev, "ID_MODEL_FROM_DATABASE", "ID_MODEL", Attribute(entry, "product"));
        devices.push_back(std::move(usb));
    }
    // Natural order puts "1-2" before "1-10".
    std::sort(devices.begin(), devices.end(),
              [](const UsbDevice& a, const UsbDevice& b) { return NaturalLess(a.Location, b.Location); });
    return devices;
}

std::vector<SerialDevice> FtdiPorts(const std::vector<SerialDevice>& devices) {
    std::vector<SerialDevice> ports;
    for (const SerialDevice& device : devices)
        if (device.Usb && device.Driver == "ftdi_sio") ports.push_back(device);
    // Within one USB device the locations differ in the interface part, so ":1.0" comes before
    // ":1.1" whatever ttyUSB numbers the kernel gave. The caller's list keeps its own order.
    std::sort(ports.begin(), ports.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return NaturalLess(a.Location, b.Location);
    });
    return ports;
}

std::vector<NumberedDevice> NumberSerialDevices(PortMap& map, const std::vector<SerialDevice>& devices,
                                                const std::string& mapFile, bool* saved) {
    if (saved != nullptr) *saved = true;
    // Working copies of the map: entries holds the paths as written, targets the files they lead
    // to now. A new entry has to go into map, entries and targets alike.
    std::map<uint32_t, std::string> entries = map.Entries();
    std::map<uint32_t, std::string> targets;
    // The path of an unplugged device resolves to empty text. Its entry still holds the number,
    // and the test for an empty file below keeps it from matching another missing device.
    for (const auto& [port, path] : entries)
        targets[port] = Canonical(path);
    // Gathered over all devices before any number is given, so a USB device early in the list
    // cannot take the default number of an onboard UART further on.
    std::set<uint32_t> onboard;
    for (const SerialDevice& device : devices) {
        const int line = device.Usb ? -1 : OnboardLine(device.Name);
        if (line >= 0 && line < static_cast<int>(PortMap::MaxPort)) onboard.insert(static_cast<uint32_t>(line) + 1);
    }

    std::vector<NumberedDevice> numbered;
    for (const SerialDevice& device : devices) {
        uint32_t port = 0;
        // The stable name goes first because it follows the device, while an entry with a plain
        // ttyUSB path may now lead to a different one.
        if (!device.StablePath.empty())
            for (const auto& [number, path] : entries)
                if (path == device.StablePath) {
                    port = number;
                    break;
                }
        const std::string file = Canonical(device.Path);
        if (port == 0 && !file.empty())
            for (const auto& [number, target] : targets)
                if (target == file) {
                    port = number;
                    break;
                }
        const int line = device.Usb ? -1 : OnboardLine(device.Name);
        // An onboard UART gets its default number only while no entry holds it. Otherwise it stays
        // at 0, as the search for a free number below is for USB devices alone.
        if (port == 0 && line >= 0 && line < static_cast<int>(PortMap::MaxPort) &&
            entries.count(static_cast<uint32_t>(line) + 1) == 0)
            port = static_cast<uint32_t>(line) + 1;
        if (port == 0 && device.Usb) {
            // With entries for 1 and 3 and an onboard UART on 2, the search stops at 4. If no
            // number up to MaxPort is free, port stays 0 and the map is not touched.
            for (uint32_t free = 1; free <= PortMap::MaxPort && port == 0; ++free)
                if (entries.count(free) == 0 && onboard.count(free) == 0) port = free;
            if (port != 0) {
                const std::string& path = device.StablePath.empty() ? device.Path : device.StablePath;
                map.Set(port, path);
                // Recorded at once, so the next new device in this loop sees the number as taken.
                entries[port] = path;
                targets[port] = file;
                // The append comes before the test of saved, so the entry is written even when the
                // caller passes no flag. An empty mapFile counts as not saved.
                if ((mapFile.empty() || !AppendPortMapEntry(mapFile, port, path)) && saved != nullptr) *saved = false;
            }
        }
        // Devices without a number are returned too, so the result matches the input one to one
        // and in order.
        numbered.push_back({port, device});
    }
    return numbered;
}

std::string PortMapFilePath() {
    const std::string program = ExecutablePath();
    const size_t slash = program.rfind('/');
    // No folder, or a program directly in the root, gives an empty path, which NumberSerialDevices
    // takes as having no file to write.
    if (slash == std::string::npos || slash == 0) return std::string();
    return program.substr(0, slash) + "/" + PortMapFileName;
}

} // namespace platform
