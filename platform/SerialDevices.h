#pragma once

// The serial and USB devices of the machine, as the kernel (sysfs) and udev describe them, and the port
// numbers that open them.
//
// Port numbers are the port map's (PortMap.h). A USB serial device keeps its number across re-plugs and
// restarts: the first time it is seen it gets the lowest free number, written to the map file under its
// udev name in /dev/serial/by-id, which follows the device whatever ttyUSB name the kernel gives it next.
// Everything read here comes from outside the program: reads are bounded and control characters dropped.

#include "PortMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Where the descriptions are read: the sysfs root, the device folder and udev's database. Tests give a
// temporary tree of the same shape.
struct DeviceTree {
    std::string Sys = "/sys";
    std::string Dev = "/dev";
    std::string Udev = "/run/udev/data";
};

// The installed tree, or the system's.
const DeviceTree& CurrentDeviceTree();
// Installs a tree (nullptr restores the system's) and returns the one installed before.
const DeviceTree* SetDeviceTree(const DeviceTree* tree);

class ScopedDeviceTree {
public:
    explicit ScopedDeviceTree(const DeviceTree& tree) : previous_(SetDeviceTree(&tree)) {}
    ~ScopedDeviceTree() { SetDeviceTree(previous_); }
    ScopedDeviceTree(const ScopedDeviceTree&) = delete;
    ScopedDeviceTree& operator=(const ScopedDeviceTree&) = delete;

private:
    const DeviceTree* previous_;
};

struct SerialDevice {
    std::string Name;       // the kernel's name, "ttyUSB0"
    std::string Path;       // its device file
    std::string StablePath; // its link in /dev/serial/by-id; empty when udev made none
    std::string Driver;     // "ftdi_sio", "cdc_acm", "serial8250", ...
    std::string Location;   // the device's sysfs folder: orders the ports of one USB device
    bool Usb = false;
    std::string VendorId; // USB vendor and product, four hex digits each
    std::string ProductId;
    std::string Vendor; // what udev (or else sysfs) calls the maker and the model
    std::string Model;
    std::string Serial;
    int Interface = -1; // the USB interface the port belongs to

    // "Vendor Model (vvvv:pppp)", as much of it as is known.
    std::string Description() const;
};

struct UsbDevice {
    std::string Location; // sysfs name: bus and hub ports, "1-2.3"
    std::string VendorId;
    std::string ProductId;
    std::string Vendor;
    std::string Model;
    std::string Serial;

    std::string Description() const;
};

// Whether the kernel's list of terminals can be read at all.
bool SerialClassReadable(const DeviceTree& tree = CurrentDeviceTree());
// The serial ports that have hardware behind them (USB serial devices, and onboard UARTs the kernel
// found), ordered by name.
std::vector<SerialDevice> ListSerialDevices(const DeviceTree& tree = CurrentDeviceTree());
// The USB devices but the root hubs, ordered by location.
std::vector<UsbDevice> ListUsbDevices(const DeviceTree& tree = CurrentDeviceTree());
// The ports of the FTDI driver, in the order of their USB location and interface: the Windows driver's
// "VCP0", "VCP1", ... (the interface module's four ports when it is the only FTDI device).
std::vector<SerialDevice> FtdiPorts(const std::vector<SerialDevice>& devices);

struct NumberedDevice {
    uint32_t Port = 0; // 0: none could be given
    SerialDevice Device;
};

// Each device with the port number that opens it: the number of a map entry that leads to its device
// file (its udev name first), else an onboard UART's own default number (ttyS0 is port 1). A USB device
// with neither gets the lowest number that no entry and no onboard UART uses; the entry (its udev name,
// or its device file when udev gave none) goes into the map and is added to the map file. saved is
// false when a new entry could not be written there (the map keeps it for this run).
std::vector<NumberedDevice> NumberSerialDevices(PortMap& map, const std::vector<SerialDevice>& devices,
                                                const std::string& mapFile, bool* saved = nullptr);

// The map file of the program: PortMapFileName in the program's folder.
std::string PortMapFilePath();

} // namespace platform
