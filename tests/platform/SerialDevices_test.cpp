// The serial and USB device list read from a temporary tree shaped like sysfs, /dev and udev's database,
// and the port numbers the port map gives the devices: kept for a USB device across re-plugs by its
// udev name, written to the map file without losing what the file held.

#include "SysfsTree.h"

#include "PortMap.h"
#include "SerialDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::vector<platform::SerialDevice>& devices) {
    std::vector<std::string> names;
    for (const platform::SerialDevice& device : devices)
        names.push_back(device.Name);
    return names;
}

// The interface module's four FTDI ports on one USB device; the kernel numbered them out of order.
void AddQuad(SysfsTree& sysfs) {
    const char* names[] = {"ttyUSB2", "ttyUSB0", "ttyUSB3", "ttyUSB1"};
    for (int i = 0; i < 4; ++i) {
        SysfsTree::UsbPort port;
        port.name = names[i];
        port.location = "1-2";
        port.interface = i;
        port.byId = "usb-FTDI_Quad_RS232-HS_FT1A2B3C-if0" + std::to_string(i) + "-port0";
        sysfs.AddUsb(port);
    }
}

TEST(SerialDevices, HardwarePortsWithWhatUdevAndTheKernelSayOfThem) {
    SysfsTree sysfs;
    AddQuad(sysfs);
    sysfs.AddAcmReceiver();
    sysfs.AddOnboard("ttyS0", 4);
    sysfs.AddOnboard("ttyS1", 0); // listed by the kernel, no UART behind it
    sysfs.AddVirtual("tty1");

    const auto devices = platform::ListSerialDevices(sysfs.Tree());
    ASSERT_EQ(Names(devices), (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3"}));

    const platform::SerialDevice& ublox = devices[0];
    EXPECT_TRUE(ublox.Usb);
    EXPECT_EQ(ublox.Driver, "cdc_acm");
    EXPECT_EQ(ublox.Interface, 0);
    EXPECT_EQ(ublox.Path, sysfs.DevicePath("ttyACM0"));
    EXPECT_EQ(ublox.StablePath, sysfs.DevicePath("serial/by-id/usb-u-blox_AG_GNSS_receiver-if00"));
    // udev's hardware database first, then its own words with blanks for "_".
    EXPECT_EQ(ublox.Description(), "U-Blox AG GNSS receiver (1546:01a8)");
    EXPECT_EQ(ublox.Serial, "0042");

    const platform::SerialDevice& onboard = devices[1];
    EXPECT_FALSE(onboard.Usb);
    EXPECT_EQ(onboard.Driver, "serial8250");
    EXPECT_EQ(onboard.StablePath, "");
    EXPECT_EQ(onboard.Description(), "");

    // Without a udev record: what the USB device itself says.
    const platform::SerialDevice& third = devices[4]; // ttyUSB2, interface 0
    EXPECT_EQ(third.Interface, 0);
    EXPECT_EQ(third.Driver, "ftdi_sio");
    EXPECT_EQ(third.Description(), "FTDI Quad RS232-HS (0403:6011)");
    EXPECT_EQ(third.Serial, "FT1A2B3C");
    EXPECT_EQ(third.StablePath, sysfs.DevicePath("serial/by-id/usb-FTDI_Quad_RS232-HS_FT1A2B3C-if00-port0"));

    // The Windows driver's VCP0 to VCP3 are the FTDI ports in the order of their interfaces.
    EXPECT_EQ(Names(platform::FtdiPorts(devices)),
              (std::vector<std::string>{"ttyUSB2", "ttyUSB0", "ttyUSB3", "ttyUSB1"}));

    const auto usb = platform::ListUsbDevices(sysfs.Tree());
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_EQ(usb[0].Location, "1-2");
    EXPECT_EQ(usb[0].Description(), "FTDI Quad RS232-HS (0403:6011)");
    EXPECT_EQ(usb[1].Location, "1-3");
}

TEST(SerialDevices, WhatComesFromOutsideIsBoundedAndCleaned) {
    SysfsTree sysfs;
    SysfsTree::UsbPort port;
    port.name = "ttyUSB0";
    port.location = "1-4";
    port.manufacturer = "Ac\x01me\x7f\tCo" + std::string(5000, 'x');
    port.numbers = "../../../etc/x";
    sysfs.AddUsb(port);
    // udev's record looked up by a name that would leave its folder is never read.
    std::filesystem::create_directories(sysfs.Root() / "etc");
    SysfsTree::Write(sysfs.Root() / "etc/x", "E:ID_VENDOR_FROM_DATABASE=Injected\n");

    const auto devices = platform::ListSerialDevices(sysfs.Tree());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Vendor.rfind("AcmeCo", 0), 0u) << devices[0].Vendor;
    EXPECT_LE(devices[0].Vendor.size(), 256u);
    EXPECT_EQ(devices[0].StablePath, "");

    platform::DeviceTree missing;
    missing.Sys = (sysfs.Root() / "nothing").string();
    EXPECT_FALSE(platform::SerialClassReadable(missing));
    EXPECT_TRUE(platform::ListSerialDevices(missing).empty());
    EXPECT_TRUE(platform::SerialClassReadable(sysfs.Tree()));
}

class PortNumbers : public ::testing::Test {
protected:
    std::vector<platform::NumberedDevice> Number(platform::PortMap& map, bool* saved = nullptr) {
        return platform::NumberSerialDevices(map, platform::ListSerialDevices(sysfs_.Tree()), MapFile(), saved);
    }
    std::string MapFile() const { return (sysfs_.Root() / "Ports.ini").string(); }
    static uint32_t PortOf(const std::vector<platform::NumberedDevice>& numbered, const std::string& name) {
        for (const platform::NumberedDevice& entry : numbered)
            if (entry.Device.Name == name) return entry.Port;
        ADD_FAILURE() << name << " not listed";
        return 0;
    }
    SysfsTree::UsbPort Receiver(const std::string& name, const std::string& serial) {
        SysfsTree::UsbPort port;
        port.name = name;
        port.location = "1-" + serial;
        port.driver = "pl2303";
        port.serial = serial;
        port.byId = "usb-Prolific_USB-Serial_" + serial + "-if00-port0";
        return port;
    }

    SysfsTree sysfs_;
};

TEST_F(PortNumbers, OnboardPortsKeepTheirOwnNumbersAndNewUsbDevicesTakeTheLowestFreeOne) {
    sysfs_.AddOnboard("ttyS0", 4);
    sysfs_.AddOnboard("ttyS2", 4);
    sysfs_.AddUsb(Receiver("ttyUSB0", "7"));
    sysfs_.AddUsb(Receiver("ttyUSB1", "8"));
    SysfsTree::Write(MapFile(), "[Ports]\r\n; the radio\r\n2=/dev/ttyRadio\r\n");
    platform::PortMap map;
    ASSERT_TRUE(map.LoadFile(MapFile()));

    bool saved = false;
    const auto numbered = Number(map, &saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(PortOf(numbered, "ttyS0"), 1u);
    EXPECT_EQ(PortOf(numbered, "ttyS2"), 3u);
    // 1 and 3 are onboard, 2 has an entry.
    EXPECT_EQ(PortOf(numbered, "ttyUSB0"), 4u);
    EXPECT_EQ(PortOf(numbered, "ttyUSB1"), 5u);
    const std::string byId = sysfs_.DevicePath("serial/by-id/usb-Prolific_USB-Serial_");
    EXPECT_EQ(map.DevicePath(4), byId + "7-if00-port0");
    EXPECT_EQ(ReadFile(MapFile()), "[Ports]\r\n; the radio\r\n2=/dev/ttyRadio\r\n"
                                   "COM4=" + byId + "7-if00-port0\r\nCOM5=" + byId + "8-if00-port0\r\n");

    // Numbered again: nothing new, nothing written.
    const auto again = Number(map);
    EXPECT_EQ(PortOf(again, "ttyUSB0"), 4u);
    EXPECT_EQ(PortOf(again, "ttyUSB1"), 5u);
    const std::string text = ReadFile(MapFile());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST_F(PortNumbers, AUsbDeviceKeepsItsNumberAcrossAReplugUnderAnotherKernelName) {
    sysfs_.AddUsb(Receiver("ttyUSB0", "7"));
    {
        platform::PortMap map;
        map.LoadFile(MapFile());
        EXPECT_EQ(PortOf(Number(map), "ttyUSB0"), 1u);
    }
    // Pulled out; another device comes first and takes ttyUSB0; the receiver comes back as ttyUSB1.
    sysfs_.Unplug("ttyUSB0", "usb-Prolific_USB-Serial_7-if00-port0", "1-7");
    sysfs_.AddUsb(Receiver("ttyUSB0", "9"));
    sysfs_.AddUsb(Receiver("ttyUSB1", "7"));

    // A fresh start of the program: the map comes from the file.
    platform::PortMap map;
    ASSERT_TRUE(map.LoadFile(MapFile()));
    const auto numbered = Number(map);
    EXPECT_EQ(PortOf(numbered, "ttyUSB1"), 1u) << "the receiver keeps its number";
    EXPECT_EQ(PortOf(numbered, "ttyUSB0"), 2u);
    // Port 1 opens the receiver, wherever the kernel put it.
    EXPECT_EQ(std::filesystem::canonical(map.DevicePath(1)), std::filesystem::canonical(sysfs_.DevicePath("ttyUSB1")));

    // While a device is out, its number is not given away.
    sysfs_.Unplug("ttyUSB1", "usb-Prolific_USB-Serial_7-if00-port0", "1-7");
    sysfs_.AddUsb(Receiver("ttyUSB2", "5"));
    EXPECT_EQ(PortOf(Number(map), "ttyUSB2"), 3u);
}

TEST_F(PortNumbers, EntriesSetByHandAndDevicesWithoutAUdevName) {
    SysfsTree::UsbPort plain = Receiver("ttyUSB0", "3");
    plain.byId.clear();
    sysfs_.AddUsb(plain);
    sysfs_.AddUsb(Receiver("ttyUSB1", "4"));
    sysfs_.AddOnboard("ttyS0", 4);
    platform::PortMap map;
    // By hand: the second receiver on 9 by its device file, the onboard port moved to 12.
    map.Set(9, sysfs_.DevicePath("ttyUSB1"));
    map.Set(12, sysfs_.DevicePath("ttyS0"));
    map.Set(1, "/dev/ttyOther");

    const auto numbered = Number(map);
    EXPECT_EQ(PortOf(numbered, "ttyUSB1"), 9u);
    EXPECT_EQ(PortOf(numbered, "ttyS0"), 12u);
    // No udev name: numbered by its device file, the best there is.
    EXPECT_EQ(PortOf(numbered, "ttyUSB0"), 2u);
    EXPECT_EQ(map.DevicePath(2), sysfs_.DevicePath("ttyUSB0"));
}

TEST_F(PortNumbers, AMapFileThatCannotBeWrittenIsReportedAndTheNumberHoldsForTheRun) {
    sysfs_.AddUsb(Receiver("ttyUSB0", "7"));
    platform::PortMap map;
    bool saved = true;
    const auto numbered = platform::NumberSerialDevices(map, platform::ListSerialDevices(sysfs_.Tree()),
                                                        (sysfs_.Root() / "missing/Ports.ini").string(), &saved);
    EXPECT_FALSE(saved);
    EXPECT_EQ(PortOf(numbered, "ttyUSB0"), 1u);
    EXPECT_NE(map.DevicePath(1).find("by-id"), std::string::npos);
}

TEST(PortMapFile, AnEntryIsAddedWholeOrNotAtAll) {
    SysfsTree sysfs;
    const std::string file = (sysfs.Root() / "Ports.ini").string();
    const struct {
        uint32_t port;
        const char* path;
        bool ok;
    } cases[] = {
        {3, "/dev/serial/by-id/usb-A", true},
        {128, "/dev/ttyUSB9", true},
        {0, "/dev/ttyUSB0", false},
        {129, "/dev/ttyUSB0", false},
        {4, "relative/path", false},
        {4, "/dev/a,b", false}, // the comma would split it on reading
        {4, "/dev/a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::AppendPortMapEntry(file, c.port, c.path), c.ok) << c.port << " " << c.path;
    // Without a line end at its end, the file still gets whole lines.
    SysfsTree::Write(file, ReadFile(file) + "; end");
    ASSERT_TRUE(platform::AppendPortMapEntry(file, 5, "/dev/x"));
    EXPECT_EQ(ReadFile(file), "COM3=/dev/serial/by-id/usb-A\r\nCOM128=/dev/ttyUSB9\r\n; end\r\nCOM5=/dev/x\r\n");
    platform::PortMap map;
    ASSERT_TRUE(map.LoadFile(file));
    EXPECT_EQ(map.DevicePath(128), "/dev/ttyUSB9");
    EXPECT_EQ(map.DevicePath(5), "/dev/x");
    // A file longer than the map reads is never cut by an addition.
    SysfsTree::Write(file, std::string(70000, ';'));
    EXPECT_FALSE(platform::AppendPortMapEntry(file, 6, "/dev/y"));
    EXPECT_EQ(ReadFile(file).size(), 70000u);
    // Nothing is left behind beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(sysfs.Root()))
        ++files;
    EXPECT_EQ(files, 4u) << "sys, dev, run and the file";
}

} // namespace
