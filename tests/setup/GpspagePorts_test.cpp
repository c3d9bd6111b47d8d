// The GNSS page's port view: the lists and what they store, the interface module's ports and the auto
// button on a sysfs-like tree, the device list, and the port detection on pseudo-terminals playing devices.

#include "GpsPortsTest.h"
#include "ProbedDevices.h"

#include "PortMap.h"
#include "UComm.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace GpsPorts;

std::vector<std::string> Items(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// The translator rewrites a list's rows in the page's language: "None" still selects and stores port 0.
TEST(GpsPortsText, APortListInAnotherLanguageStillShowsAndStoresNone) {
    // Row 0 has to be recognised by its position, since its text may be in any language and
    // ParsePort refuses a word such as "Keine". In a list filled up to 10 the row equals the port:
    // port 7 selects row 7 and reads back as 7, while port 50 has no row, selects -1 and yields no
    // port.
    QComboBox combo;
    FillPortList(&combo, 10);
    for (int i = 0; i < combo.count(); ++i)
        combo.setItemText(i, i == 0 ? QStringLiteral("Keine") : combo.itemText(i));
    const struct {
        uint32_t port;
        int row;
        bool stored;
        uint8_t read;
    } cases[] = {{0, 0, true, 0}, {7, 7, true, 7}, {50, -1, false, 99}};
    for (const auto& c : cases) {
        ShowPortItem(&combo, c.port);
        EXPECT_EQ(combo.currentIndex(), c.row) << c.port;
        // 99 stands for "not written": it must survive when the selection cannot be parsed.
        uint8_t port = 99;
        EXPECT_EQ(ParsePort(PortSelection(&combo), port), c.stored) << c.port;
        EXPECT_EQ(port, c.read) << c.port;
    }
}

TEST(GpsPortsText, PortAndBaudTextsAndDeviceNames) {
    // Blanks around a number are accepted and 128 is the highest port, so "129" is refused. "None"
    // gives port 0 only in exactly this spelling; "none" is refused. A refused text must leave the
    // caller's value, here 99, as it was.
    const struct {
        const char* text;
        bool parsed;
        uint8_t port;
    } ports[] = {{"None", true, 0}, {"12", true, 12},    {" 7 ", true, 7},  {"128", true, 128}, {"0", true, 0},
                 {"129", false, 99}, {"1234", false, 99}, {"abc", false, 99}, {"", false, 99},   {"-1", false, 99},
                 {"none", false, 99}};
    for (const auto& c : ports) {
        uint8_t port = 99;
        EXPECT_EQ(ParsePort(UString(c.text), port), c.parsed) << c.text;
        EXPECT_EQ(port, c.port) << c.text << ": unchanged when not parsed";
    }
    // Being a number is not enough: "0" and "1000000" are refused like "96OO", which ends in two
    // letters O. The 7 is again the value that must stay untouched.
    const struct {
        const char* text;
        bool parsed;
        uint32_t baud;
    } bauds[] = {{"115200", true, 115200}, {"921600", true, 921600}, {"0", false, 7}, {"1000000", false, 7},
                 {"96OO", false, 7}};
    for (const auto& c : bauds) {
        uint32_t baud = 7;
        EXPECT_EQ(ParseBaud(UString(c.text), baud), c.parsed) << c.text;
        EXPECT_EQ(baud, c.baud) << c.text;
    }
    // The number is read from the digits right after an upper-case "COM" and stops at the first
    // other character, so "COM5x" gives 5. 0 means that the name holds no port. There is no upper
    // limit here: "COM129" gives 129, and it is left to the caller to find no row for it.
    const struct {
        const char* text;
        uint32_t port;
    } devices[] = {{"COM12", 12}, {"COM5x", 5}, {"COM0", 0}, {"COM", 0}, {"XCOM5", 0}, {"com5", 0}, {"COM129", 129}};
    for (const auto& c : devices)
        EXPECT_EQ(DevicePort(UString(c.text)), c.port) << c.text;
    EXPECT_EQ(MaskedPassword(UString("pa ss")), QString("*****"));
}

// Base of the page tests below and of the detection tests, which add played devices to it.
class GpsPortsPage : public GpsPortsTest {
protected:
    GpsPortsPage() {
        // The scripted receiver's port is not one the detection should find here.
        map_.Set(kReceiverPort, std::string());
    }
    TGPSForm& P() { return Page(); }
    // Opening the view loads the lists from the settings, so a test must set the values it wants
    // to see before calling this.
    void Open() {
        Page().ShowPage(0);
        Press(Page().CommSetupButton);
        ASSERT_TRUE(OnTop(Page().PortPanel, Page().PortMenu));
    }
    // The interface module's four FTDI ports on one USB device; the kernel numbered them out of order, so
    // that the port numbers given by name are VCP0 3, VCP1 1, VCP2 4, VCP3 2.
    void AddInterfaceModule() {
        // The index is the interface number, so interface 0 is ttyUSB2. Numbered in order of name,
        // ttyUSB0 to ttyUSB3 become ports 1 to 4, which makes interface 0 port 3.
        const char* names[] = {"ttyUSB2", "ttyUSB0", "ttyUSB3", "ttyUSB1"};
        for (int i = 0; i < 4; ++i) {
            SysfsTree::UsbPort port;
            port.name = names[i];
            // The shared location is what makes the four ports belong to one USB device.
            port.location = "1-2";
            port.interface = i;
            port.byId = "usb-FTDI_Quad_RS232-HS_FT1A2B3C-if0" + std::to_string(i) + "-port0";
            sysfs.AddUsb(port);
        }
    }
    std::vector<std::string> VcpLabels() {
        return {Text(P().VCP0Label->text()), Text(P().VCP1Label->text()), Text(P().VCP2Label->text()),
                Text(P().VCP3Label->text())};
    }
};

TEST_F(GpsPortsPage, TheListsHoldTheirItems) {
    Open();
    // Both lists begin with "None"; the loop then puts 1 to 99 into the short one and 100 to 128
    // into the long one.
    std::vector<std::string> longList{"None"}, shortList{"None"};
    for (int port = 1; port <= 128; ++port)
        (port <= 99 ? shortList : longList).push_back(std::to_string(port));
    // Slips 1 to 99 in behind the "None" of the long list, which then runs from "None" through 1
    // to 128 without a gap, 129 rows in all.
    longList.insert(longList.begin() + 1, shortList.begin() + 1, shortList.end());
    for (QComboBox* combo : {P().GPSVPortCombo, P().GPSIPortCombo, P().CANPortCombo, P().MerivanePortCombo})
        EXPECT_EQ(Items(combo), longList) << combo->objectName().toStdString();
    for (QComboBox* combo : {P().BluetoothPortCombo, P().NTRIPPortCombo})
        EXPECT_EQ(Items(combo), shortList) << combo->objectName().toStdString();
    // The rows are compared in order, and the order is not numeric; the NTRIP list holds the same
    // rates but starts with 38400.
    const std::vector<std::string> receiver{"115200", "19200", "9600", "4800", "38400", "230400", "460800", "921600"};
    EXPECT_EQ(Items(P().GPSVBaudCombo), receiver);
    EXPECT_EQ(Items(P().GPSIBaudCombo), receiver);
    EXPECT_EQ(Items(P().NTRIPBaudCombo),
              (std::vector<std::string>{"38400", "19200", "9600", "4800", "115200", "230400", "460800", "921600"}));
}

TEST_F(GpsPortsPage, AcceptStoresEachListIntoItsSettingAndSavesCancelKeepsTheSettings) {
    GuideData& data = guide.Data();
    // Each setting gets a different port, so a list wired to the wrong setting shows up. 128 and
    // 99 are the last rows of the long and the short list, and port 0 must appear as "None" with
    // its baud list disabled.
    data.Ports.At(0).settings = UCommPortSetup(12, 19200);
    data.Ports.At(1).settings = UCommPortSetup(0, 9600);
    data.Interface.Setup->Com.Port = 128;
    data.MerivanePort.Port = 3;
    data.Interface.Setup->ComBT.Port = 99;
    {
        // The block gives the client's lock back before the view is opened.
        std::lock_guard<UCriticalSection> guard(data.Ntrip);
        data.Ntrip.setup.OutputPort = UCommPortSetup(5, 4800);
        data.Ntrip.setup.Enabled = true;
    }
    Open();
    EXPECT_EQ(Text(P().GPSVPortCombo), "12");
    EXPECT_EQ(Text(P().GPSVBaudCombo), "19200");
    EXPECT_TRUE(P().GPSVBaudCombo->isEnabled());
    EXPECT_EQ(Text(P().GPSIPortCombo), "None");
    EXPECT_FALSE(P().GPSIBaudCombo->isEnabled()) << "no port, no baud";
    EXPECT_EQ(Text(P().CANPortCombo), "128");
    EXPECT_EQ(Text(P().MerivanePortCombo), "3");
    EXPECT_EQ(Text(P().BluetoothPortCombo), "99");
    EXPECT_EQ(Text(P().NTRIPPortCombo), "5");
    EXPECT_EQ(Text(P().NTRIPBaudCombo), "4800");
    EXPECT_TRUE(P().NTRIPCheck->isChecked());

    // Cancel: nothing of the view reaches the settings.
    Choose(P().GPSVPortCombo, "None");
    // The baud list follows the port list at once, without waiting for Accept.
    EXPECT_FALSE(P().GPSVBaudCombo->isEnabled());
    Press(P().PortCancelButton);
    EXPECT_TRUE(OnTop(P().GPSGrid, P().MenuPanel));
    EXPECT_EQ(data.Ports.At(0).settings.Port, 12u);

    Open();
    EXPECT_EQ(Text(P().GPSVPortCombo), "12") << "loaded anew";
    Choose(P().GPSVPortCombo, "None");
    Choose(P().GPSIPortCombo, "7");
    EXPECT_TRUE(P().GPSIBaudCombo->isEnabled());
    Choose(P().GPSIBaudCombo, "460800");
    Choose(P().CANPortCombo, "1");
    Choose(P().MerivanePortCombo, "None");
    Choose(P().BluetoothPortCombo, "98");
    Choose(P().NTRIPPortCombo, "None");
    Choose(P().NTRIPBaudCombo, "115200");
    Press(P().PortBackButton);
    EXPECT_TRUE(OnTop(P().GPSGrid, P().MenuPanel));

    // What the settings file holds now comes back on a load over other values.
    auto check = [&](const char* when) {
        EXPECT_EQ(data.Ports.At(0).settings.Port, 0u) << when;
        // Choosing "None" clears the port only, so the rate is still there when a port is chosen
        // again.
        EXPECT_EQ(data.Ports.At(0).settings.Baud, 19200u) << when << ": the baud stays";
        EXPECT_EQ(data.Ports.At(1).settings.Port, 7u) << when;
        EXPECT_EQ(data.Ports.At(1).settings.Baud, 460800u) << when;
        EXPECT_EQ(data.Interface.Setup->Com.Port, 1u) << when;
        EXPECT_EQ(data.MerivanePort.Port, 0u) << when;
        EXPECT_EQ(data.Interface.Setup->ComBT.Port, 98u) << when;
        std::lock_guard<UCriticalSection> guard(data.Ntrip);
        EXPECT_EQ(data.Ntrip.setup.OutputPort.Port, 0u) << when;
        EXPECT_EQ(data.Ntrip.setup.OutputPort.Baud, 115200u) << when;
        EXPECT_TRUE(data.Ntrip.setup.Enabled) << when;
    };
    check("stored");
    // Two of the accepted values are overwritten in memory, so the second check can pass only if
    // the load brings 7 with 460800 and 98 back from the file.
    data.Ports.At(1).settings = UCommPortSetup(33, 4800);
    data.Interface.Setup->ComBT.Port = 2;
    // (A program folder this new lacks some of the other files the load reads.)
    system.LoadSettings();
    check("saved");
}

TEST_F(GpsPortsPage, AValueTheListCannotShowIsKept) {
    // A Bluetooth port past the short list (set in the file by hand) is neither shown nor lost.
    guide.Data().Interface.Setup->ComBT.Port = 120;
    Open();
    // The short list ends at 99, so nothing is selected. Accept must treat that as "no choice
    // made" and not as port 0, or the setting would be wiped merely by passing through the view.
    EXPECT_EQ(P().BluetoothPortCombo->currentIndex(), -1);
    Press(P().PortBackButton);
    EXPECT_EQ(guide.Data().Interface.Setup->ComBT.Port, 120u);
}

TEST_F(GpsPortsPage, SelectingByTextAndByDeviceName) {
    Open();
    QComboBox* combo = P().CANPortCombo;
    Choose(combo, "4");
    // The cases run in order on the same lists, so an expected value may be the one left by an
    // earlier case: "COM0", "LPT3" and "COM129" all leave the 12 that "COM12" selected. The list
    // decides what is possible: "COM100" has no row in the short list, so 99 stays.
    const struct {
        QComboBox* combo;
        const char* device;
        const char* selected;
    } cases[] = {
        {P().CANPortCombo, "COM12", "12"},       {P().CANPortCombo, "COM0", "12"},
        {P().CANPortCombo, "LPT3", "12"},        {P().CANPortCombo, "COM129", "12"},
        {P().CANPortCombo, "COM128", "128"},     {P().BluetoothPortCombo, "COM99", "99"},
        {P().BluetoothPortCombo, "COM100", "99"}, {P().CANPortCombo, "COM1", "1"},
    };
    for (const auto& c : cases) {
        TGPSForm::SelectPortFromDevice(c.combo, UString(c.device));
        EXPECT_EQ(Text(c.combo), c.selected) << c.device;
    }
    TGPSForm::SelectItemByText(combo, UString("9"));
    EXPECT_EQ(Text(combo), "9");
    // Items are matched by their text and not by their number, so "09" does not find "9".
    TGPSForm::SelectItemByText(combo, UString("09"));
    EXPECT_EQ(Text(combo), "9") << "no such item: the selection stays";
}

TEST_F(GpsPortsPage, TheInterfaceModulesPortsAndTheAutoButton) {
    // No tree of terminals to read: the labels stay "N/A" and the button chooses nothing by them.
    const platform::DeviceTree missing{(sysfs.Root() / "nonexistent").string()};
    {
        // Replaces the device tree for this block only; the part after it reads the simulated tree
        // again.
        platform::ScopedDeviceTree none(missing);
        Open();
        EXPECT_EQ(VcpLabels(), (std::vector<std::string>(4, "N/A")));
        Press(P().SetupPortAutoButton);
        EXPECT_EQ(Text(P().CANPortCombo), "None");
        Press(P().PortCancelButton);
    }

    // Two of the module's four ports: the others are not connected.
    sysfs.AddUsb({"ttyUSB0", "1-2", 0, "ftdi_sio", "0403", "6011", "FTDI", "Quad RS232-HS", "FT1", "", "", ""});
    // The third value is the interface number. With only 0 and 1 present, the tree can be read but
    // the other two are missing, which gives "N/C"; "N/A" is kept for a tree that cannot be read
    // at all.
    sysfs.AddUsb({"ttyUSB1", "1-2", 1, "ftdi_sio", "0403", "6011", "FTDI", "Quad RS232-HS", "FT1", "", "", ""});
    Open();
    EXPECT_EQ(VcpLabels(), (std::vector<std::string>{"COM1", "COM2", "N/C", "N/C"}));
    Press(P().PortCancelButton);
}

TEST_F(GpsPortsPage, TheAutoButtonTakesThePortsTheModulesDriverWouldName) {
    AddInterfaceModule();
    // The receiver type decides which interface the vehicle port comes from: types 1 and 5 take
    // VCP2, here COM4, and types 0, 2 and 3 take VCP0, here COM3. The CAN port is VCP3, COM2, and
    // the Merivane port VCP1, COM1, whatever the type.
    const struct {
        int32_t type;
        const char* vehicle;
    } cases[] = {{1, "4"}, {0, "3"}, {2, "3"}, {3, "3"}, {5, "4"}};
    for (const auto& c : cases) {
        guide.Data().Receivers.At(0).Type = c.type;
        Open();
        EXPECT_EQ(VcpLabels(), (std::vector<std::string>{"COM3", "COM1", "COM4", "COM2"}));
        Press(P().SetupPortAutoButton);
        EXPECT_EQ(Text(P().CANPortCombo), "2") << c.type;
        EXPECT_EQ(Text(P().MerivanePortCombo), "1") << c.type;
        EXPECT_EQ(Text(P().GPSVPortCombo), c.vehicle) << c.type;
        EXPECT_TRUE(P().GPSVBaudCombo->isEnabled());
        // The device files are no terminals: nothing to probe.
        EXPECT_FALSE(P().DetectionRunning());
        // Cancelling drops the choices, so each type starts again from the unchanged settings.
        Press(P().PortCancelButton);
        EXPECT_EQ(guide.Data().Interface.Setup->Com.Port, 0u) << "nothing stored until Accept";
    }
}

TEST_F(GpsPortsPage, TheDeviceListShowsWhatUdevSaysAndTheNumbersStay) {
    AddInterfaceModule();
    sysfs.AddAcmReceiver();
    Open();
    Press(P().DevManagerButton);
    ASSERT_TRUE(OnTop(P().DevicePanel, P().DeviceMenu));
    QTableWidget* serial = P().SerialGrid;
    // The module's four ports and the receiver's one.
    ASSERT_EQ(serial->rowCount(), 5);
    const std::string receiver = serial->item(0, 0)->text().toStdString();
    // Names are sorted before they are numbered and "ttyACM0" sorts ahead of "ttyUSB0", so the
    // receiver takes the number that the module's first port has in the tests without it.
    EXPECT_EQ(receiver, "COM1") << "ttyACM0 comes first by name";
    EXPECT_EQ(Text(serial->item(0, 1)->text()), sysfs.DevicePath("ttyACM0"));
    EXPECT_NE(Text(serial->item(0, 2)->text()).find("U-Blox AG"), std::string::npos);
    EXPECT_EQ(Text(serial->item(0, 3)->text()), "usb-u-blox_AG_GNSS_receiver-if00");
    // Counted by device and not by port: the module's four ports share location 1-2 and make one
    // row, the receiver makes the other.
    ASSERT_EQ(P().UsbGrid->rowCount(), 2);
    EXPECT_EQ(Text(P().UsbGrid->item(0, 0)->text()), "1-2");
    Press(P().DeviceBackButton);
    EXPECT_TRUE(OnTop(P().PortPanel, P().PortMenu));

    // The numbers were written to the map file: a fresh start numbers the devices the same.
    platform::PortMap fresh;
    ASSERT_TRUE(fresh.LoadFile(platform::PortMapFilePath()));
    {
        platform::ScopedPortMap installed(fresh);
        Press(P().DevManagerButton);
        EXPECT_EQ(Text(serial->item(0, 0)->text()), receiver);
        Press(P().DeviceBackButton);
    }
    Press(P().PortCancelButton);
}

// Detection through the page, on devices played on pseudo-terminals mapped to ports 11 to 14.
class GpsPortsDetect : public GpsPortsPage {
protected:
    // Plays a device on the given port that replies according to the baud rate; with an empty map
    // it stays silent. The returned reference remains valid when more devices are added, because
    // the vector moves only the pointers.
    ProbedDevice& Device(uint8_t port, std::map<uint32_t, std::string> answers) {
        devices_.push_back(std::make_unique<ProbedDevice>(port, std::move(answers)));
        map_.Set(port, devices_.back()->Path());
        probeSleeper_.Add(*devices_.back());
        return *devices_.back();
    }
    ProbeSleeper probeSleeper_;
    // Has to be declared after probeSleeper_, which it is constructed from: members are built in
    // the order of their declaration and destroyed in reverse.
    platform::ScopedSleeper installedProbeSleeper_{probeSleeper_};
    std::vector<std::unique_ptr<ProbedDevice>> devices_;
};

TEST_F(GpsPortsDetect, TheFindsComeIntoTheListsOnTheGuiThreadAndAHeldPortIsLeftAlone) {
    ProbedDevice& module = Device(11, {{19200, "\r\nSYS:12.10,0,1*40\r\n"}});
    ProbedDevice& novatel = Device(12, {{115200, "#BESTPOSA,COM2,0,70.5,FINESTEERING;SOL_COMPUTED*2a\r\n"}});
    ProbedDevice& held = Device(13, {{115200, "#BESTPOSA"}});
    ProbedDevice& silent = Device(14, {});
    // A port of the program's own, open while the detection runs.
    UComm holder;
    // Opened before the detection starts, so port 13 is already in use when the candidates are
    // gone through. Its device would answer at 115200, so a probe sent there by mistake would be
    // noticed.
    ASSERT_TRUE(holder.Open(13, 115200, 0));

    // Differs from the rate the receiver answers at, so the find must change the baud list as well
    // as the port list.
    guide.Data().Ports.At(0).settings.Baud = 9600;
    Open();
    // Every change of the lists the finds make, and whether it came on the GUI thread.
    std::vector<bool> onGuiThread;
    for (QComboBox* combo : {P().CANPortCombo, P().GPSVPortCombo, P().GPSVBaudCombo})
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [&onGuiThread] {
            // With a direct connection the slot runs in the thread that made the change, so this
            // names the thread that touched the list. A queued one would run in the list's own
            // thread and hide a wrong caller.
            onGuiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        }, Qt::DirectConnection);
    Press(P().SetupPortAutoButton);
    EXPECT_TRUE(P().DetectionRunning());
    EXPECT_EQ(Text(P().DetectLabel->text()), "Detecting ports...");
    ASSERT_TRUE(ProcessUntil([&] { return !P().DetectionRunning(); }));
    EXPECT_EQ(Text(P().CANPortCombo), "11");
    EXPECT_EQ(Text(P().GPSVPortCombo), "12");
    EXPECT_EQ(Text(P().GPSVBaudCombo), "115200");
    EXPECT_TRUE(P().GPSVBaudCombo->isEnabled());
    EXPECT_EQ(Text(P().DetectLabel->text()), "Port detection finished");
    EXPECT_EQ(onGuiThread, std::vector<bool>(3, true));

    // The counts show that a probe stops at its first answer: the device replying at 115200 gets
    // one query, the one at 19200 two, and the silent one gets four before it is given up.
    EXPECT_EQ(module.Received().size(), 2u);
    EXPECT_EQ(novatel.Received().size(), 1u);
    EXPECT_EQ(silent.Received().size(), 4u);
    EXPECT_TRUE(held.Received().empty()) << "the held port got nothing";
    EXPECT_EQ(held.Leftover(), "");
    EXPECT_TRUE(holder.IsOpen());
    EXPECT_FALSE(probeSleeper_.TimedOut());

    // Accept stores the finds.
    Press(P().PortBackButton);
    EXPECT_EQ(guide.Data().Interface.Setup->Com.Port, 11u);
    EXPECT_EQ(guide.Data().Ports.At(0).settings.Port, 12u);
    EXPECT_EQ(guide.Data().Ports.At(0).settings.Baud, 115200u);
}

TEST_F(GpsPortsDetect, TheViewCanBeLeftWhileTheProbesRunAndTheirFindsAreDropped) {
    // Replies only at 4800, so a probe that is told to stop early never gets its answer.
    ProbedDevice& module = Device(11, {{4800, "SYS:1"}});
    // Each probe is held at its first wait until the view has been left.
    std::atomic<bool> left{false};
    // Set before the button is pressed, so that no probe can get past its first wait while the
    // view is still open. The flag is atomic because the probe threads read it while the test's
    // thread sets it.
    probeSleeper_.SetOnWait([&] {
        while (!left.load())
            std::this_thread::yield();
    });
    Open();
    Press(P().SetupPortAutoButton);
    ASSERT_TRUE(P().DetectionRunning());
    Press(P().PortCancelButton);
    EXPECT_TRUE(OnTop(P().GPSGrid, P().MenuPanel));
    // The page stops counting the detection as running as soon as the view is left, although the
    // held probes have not ended yet.
    EXPECT_FALSE(P().DetectionRunning());
    left.store(true);
    // The probes end only after the flag has been set above; the page drops them from its list
    // while events are processed.
    ASSERT_TRUE(ProcessUntil([&] { return P().Ports->probes.empty(); }));
    // A probe may have sent its first query before it was held, so one is allowed; a second would
    // mean that it went on after the stop request.
    EXPECT_LE(module.Received().size(), 1u) << "the stop request ends the probe";
    EXPECT_EQ(guide.Data().Interface.Setup->Com.Port, 0u);

    // Opened again, the view shows the settings, not the dropped find.
    Open();
    EXPECT_EQ(Text(P().CANPortCombo), "None");
    Press(P().PortCancelButton);
}

TEST_F(GpsPortsDetect, AReceiverPluggedOnUsbIsNumberedAndFound) {
    // Nothing in the map or the settings: the USB serial device is the only candidate, given port 1.
    ProbedDevice receiver(1, {{9600, "RE00A GRIL 3.6\r\n"}});
    probeSleeper_.Add(receiver);
    SysfsTree::UsbPort acm;
    acm.name = "ttyACM0";
    acm.location = "1-3";
    acm.driver = "cdc_acm";
    acm.byId = "usb-Topcon_GNSS-if00";
    // Leads the simulated ttyACM0 to the pseudo-terminal, so that opening the numbered port
    // reaches the played receiver.
    acm.target = receiver.Path();
    sysfs.AddUsb(acm);
    Open();
    Press(P().SetupPortAutoButton);
    ASSERT_TRUE(P().DetectionRunning());
    ASSERT_TRUE(ProcessUntil([&] { return !P().DetectionRunning(); }));
    EXPECT_EQ(Text(P().GPSVPortCombo), "1");
    EXPECT_EQ(Text(P().GPSVBaudCombo), "9600");
    // The answer comes at the third query, in line with the one query needed for 115200 and the
    // two for 19200 in the first detection test.
    EXPECT_EQ(receiver.Received().size(), 3u);
    // The map keeps the by-id name and not ttyACM0, which the kernel may give to another device
    // next time.
    EXPECT_EQ(map_.DevicePath(1), (sysfs.Root() / "dev/serial/by-id/usb-Topcon_GNSS-if00").string())
        << "numbered by its udev name";
    Press(P().PortCancelButton);
}

} // namespace
