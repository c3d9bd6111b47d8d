#pragma once

// A temporary tree shaped like the parts of /sys, /dev and udev's database that the serial device list
// reads: USB serial ports (FTDI-driven usb-serial ports and ACM ports) below their USB device and
// interface, onboard UARTs, virtual terminals, the device files (empty files, or links to a
// pseudo-terminal that plays the device) and udev's /dev/serial/by-id links.

#include "SerialDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class SysfsTree {
public:
    struct UsbPort {
        std::string name;      // "ttyUSB0"
        std::string location;  // "1-2"
        int interface = 0;     // the USB interface
        std::string driver = "ftdi_sio";
        std::string vendorId = "0403";
        std::string productId = "6011";
        std::string manufacturer = "FTDI";
        std::string product = "Quad RS232-HS";
        std::string serial = "FT1A2B3C";
        std::string byId;      // the by-id link's name; empty: none
        std::string target;    // what the device file leads to (a pseudo-terminal); empty: a plain file
        std::string numbers;   // "major:minor" of the terminal, for udev's record
    };

    SysfsTree() {
        char pattern[] = "/tmp/ordanix-sysfs-XXXXXX";
        if (mkdtemp(pattern) != nullptr) root_ = pattern;
        for (const char* folder : {"sys/class/tty", "sys/bus/usb/devices", "sys/bus/usb-serial/drivers/ftdi_sio",
                                   "sys/bus/usb/drivers/cdc_acm", "sys/bus/platform/drivers/serial8250",
                                   "dev/serial/by-id", "run/udev/data"})
            std::filesystem::create_directories(root_ / folder);
    }
    ~SysfsTree() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    platform::DeviceTree Tree() const {
        platform::DeviceTree tree;
        tree.Sys = (root_ / "sys").string();
        tree.Dev = (root_ / "dev").string();
        tree.Udev = (root_ / "run/udev/data").string();
        return tree;
    }
    std::filesystem::path Root() const { return root_; }
    std::string DevicePath(const std::string& name) const { return (root_ / "dev" / name).string(); }

    void AddUsb(const UsbPort& port) {
        const std::filesystem::path usb = root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1" / port.location;
        std::filesystem::create_directories(usb);
        Write(usb / "idVendor", port.vendorId + "\n");
        Write(usb / "idProduct", port.productId + "\n");
        Write(usb / "manufacturer", port.manufacturer + "\n");
        Write(usb / "product", port.product + "\n");
        Write(usb / "serial", port.serial + "\n");
        Link(root_ / "sys/bus/usb/devices" / port.location, usb);
        const std::filesystem::path interface =
            usb / (port.location + ":1." + std::to_string(port.interface));
        std::filesystem::create_directories(interface);
        char number[8];
        std::snprintf(number, sizeof number, "%02x", port.interface);
        Write(interface / "bInterfaceNumber", std::string(number) + "\n");
        std::filesystem::path device;
        std::filesystem::path classEntry;
        if (port.driver == "cdc_acm") {
            // ACM: the terminal sits below the interface, which is its device.
            device = interface;
            Link(interface / "driver", root_ / "sys/bus/usb/drivers/cdc_acm");
            classEntry = interface / "tty" / port.name;
        } else {
            // usb-serial: a port device below the interface carries the driver.
            device = interface / port.name;
            std::filesystem::create_directories(device);
            Link(device / "driver", root_ / "sys/bus/usb-serial/drivers" / port.driver);
            classEntry = device / "tty" / port.name;
        }
        std::filesystem::create_directories(classEntry);
        Link(classEntry / "device", device);
        Write(classEntry / "dev", port.numbers.empty() ? "188:0\n" : port.numbers + "\n");
        Link(root_ / "sys/class/tty" / port.name, classEntry);
        AddDeviceFile(port.name, port.target);
        if (!port.byId.empty()) Link(root_ / "dev/serial/by-id" / port.byId, root_ / "dev" / port.name);
    }

    // An onboard UART as the kernel lists it; type 0: no UART behind the name.
    void AddOnboard(const std::string& name, int type) {
        const std::filesystem::path platform = root_ / "sys/devices/platform/serial8250";
        std::filesystem::create_directories(platform);
        if (!std::filesystem::is_symlink(platform / "driver"))
            Link(platform / "driver", root_ / "sys/bus/platform/drivers/serial8250");
        const std::filesystem::path entry = platform / "tty" / name;
        std::filesystem::create_directories(entry);
        Link(entry / "device", platform);
        Write(entry / "type", std::to_string(type) + "\n");
        Write(entry / "dev", "4:64\n");
        Link(root_ / "sys/class/tty" / name, entry);
        AddDeviceFile(name, std::string());
    }

    void AddVirtual(const std::string& name) {
        const std::filesystem::path entry = root_ / "sys/devices/virtual/tty" / name;
        std::filesystem::create_directories(entry);
        Write(entry / "dev", "4:1\n");
        Link(root_ / "sys/class/tty" / name, entry);
        AddDeviceFile(name, std::string());
    }

    // A u-blox receiver on an ACM port at 1-3, with udev's record of it (its serial number from udev only).
    void AddAcmReceiver() {
        UsbPort acm;
        acm.name = "ttyACM0";
        acm.location = "1-3";
        acm.driver = "cdc_acm";
        acm.vendorId = "1546";
        acm.productId = "01a8";
        acm.manufacturer = "u-blox AG";
        acm.product = "GNSS receiver";
        acm.serial = "";
        acm.numbers = "166:0";
        acm.byId = "usb-u-blox_AG_GNSS_receiver-if00";
        AddUsb(acm);
        AddUdevRecord("166:0", "S:serial/by-id/usb-u-blox_AG_GNSS_receiver-if00\n"
                               "E:ID_VENDOR=u-blox_AG\nE:ID_MODEL=GNSS_receiver\n"
                               "E:ID_VENDOR_FROM_DATABASE=U-Blox AG\nE:ID_SERIAL_SHORT=0042\n");
    }

    // udev's record of a device ("c188:0"), its lines as given.
    void AddUdevRecord(const std::string& numbers, const std::string& lines) {
        Write(root_ / "run/udev/data" / ("c" + numbers), lines);
    }

    // The port's terminal, device file and by-id link gone, as when the device is pulled out; its USB
    // device stays unless the location is given.
    void Unplug(const std::string& name, const std::string& byId, const std::string& location = std::string()) {
        std::error_code error;
        const std::filesystem::path entry = std::filesystem::canonical(root_ / "sys/class/tty" / name, error);
        std::filesystem::remove(root_ / "sys/class/tty" / name, error);
        if (!entry.empty()) std::filesystem::remove_all(entry.parent_path().parent_path(), error);
        std::filesystem::remove(root_ / "dev" / name, error);
        if (!byId.empty()) std::filesystem::remove(root_ / "dev/serial/by-id" / byId, error);
        if (!location.empty()) {
            std::filesystem::remove_all(root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1" / location, error);
            std::filesystem::remove(root_ / "sys/bus/usb/devices" / location, error);
        }
    }

    // A supply of /sys/class/power_supply with its attribute files ("type", "online", "status", ...).
    void AddPowerSupply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
        const std::filesystem::path entry = root_ / "sys/class/power_supply" / name;
        std::filesystem::create_directories(entry);
        for (const auto& [key, value] : attributes)
            Write(entry / key, value + "\n");
    }
    std::string PowerSupplyRoot() const { return (root_ / "sys/class/power_supply").string(); }

    // A disk of /sys/class/block with its partitions, "removable" as given; on USB below a USB
    // controller, else below a SATA one.
    void AddDisk(const std::string& name, bool removable, bool usb, const std::vector<std::string>& partitions) {
        const std::filesystem::path disk = root_ / "sys/devices/pci0000:00" /
                                           (usb ? "0000:00:14.0/usb2/2-1/host6/block" : "0000:00:17.0/ata1/block") /
                                           name;
        std::filesystem::create_directories(disk);
        Write(disk / "removable", removable ? "1\n" : "0\n");
        std::filesystem::create_directories(root_ / "sys/class/block");
        Link(root_ / "sys/class/block" / name, disk);
        for (const std::string& partition : partitions) {
            std::filesystem::create_directories(disk / partition);
            Write(disk / partition / "partition", "1\n");
            Link(root_ / "sys/class/block" / partition, disk / partition);
        }
    }
    std::string BlockFolder() const { return (root_ / "sys/class/block").string(); }
    // udev's /dev/disk/by-label link of a label (as udev escapes it) to the device file.
    void AddLabel(const std::string& escaped, const std::string& device) {
        std::filesystem::create_directories(root_ / "dev/disk/by-label");
        Link(root_ / "dev/disk/by-label" / escaped, std::filesystem::path("../..") / device);
    }
    std::string LabelFolder() const { return (root_ / "dev/disk/by-label").string(); }

    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    static void Link(const std::filesystem::path& link, const std::filesystem::path& target) {
        std::error_code error;
        std::filesystem::remove(link, error);
        std::filesystem::create_symlink(target, link, error);
        EXPECT_FALSE(error) << link << ": " << error.message();
    }
    void AddDeviceFile(const std::string& name, const std::string& target) {
        const std::filesystem::path file = root_ / "dev" / name;
        if (target.empty())
            Write(file, "");
        else
            Link(file, target);
    }

    std::filesystem::path root_;
};
