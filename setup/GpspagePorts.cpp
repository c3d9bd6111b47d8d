// The GNSS page's port view: which serial port each receiver, the interface module, the serial box link,
// the Bluetooth link and the correction output use; the interface module's own ports; the automatic
// finding of the ports; and the program's list of serial and USB devices.

#include "GpspagePorts.h"

#include "CommsDetect.h"
#include "GpsControls.h"
#include "GuideMain.h"
#include "PortMap.h"
#include "SerialDevices.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UComm.h"
#include "UGuiDispatcher.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace GpsPorts {

// The lists offer the rates in this order, so it is the order the user sees. ShowBaud looks a
// stored rate up by its text: a rate missing here shows as no selection, and StoreBaud then leaves
// the setting as it was. Entries must stay within six digits, or ParseBaud refuses them.
const std::vector<uint32_t> ReceiverBauds = {115200, 19200, 9600, 4800, 38400, 230400, 460800, 921600};
// The same rates with 38400 first, because a freshly filled list selects its first row.
const std::vector<uint32_t> OutputBauds = {38400, 19200, 9600, 4800, 115200, 230400, 460800, 921600};

// The counterpart of ParsePort: port 0 stands for no port and reads "None", 12 reads "12".
UString PortItemText(uint32_t port) {
    return port == 0 ? UString("None") : UString::Format("%u", port);
}

namespace {

// Digits only, at most maxDigits of them.
bool Digits(const UString& text, unsigned maxDigits) {
    // Counts the digits up to the terminating zero and gives up at the first other character.
    // Empty text leaves the count at 0 and is refused, so callers never convert an empty string.
    const char* narrow = text.NarrowText();
    size_t count = 0;
    for (; narrow[count] != '\0'; ++count)
        if (narrow[count] < '0' || narrow[count] > '9') return false;
    return count >= 1 && count <= maxDigits;
}

} // namespace

// On failure the caller's port is left untouched, which lets StorePort keep a setting when nothing
// valid is selected. Both "None" and "0" give port 0. The three-digit limit means the conversion
// handles at most 999.
bool ParsePort(const UString& text, uint8_t& port) {
    const UString trimmed = text.Trim();
    if (trimmed == UString("None")) {
        port = 0;
        return true;
    }
    if (!Digits(trimmed, 3)) return false;
    const uint32_t value = trimmed.ToUInt();
    // The range is checked on the full value, since narrowing first would turn 300 into 44.
    if (value > MaxPort) return false;
    port = static_cast<uint8_t>(value);
    return true;
}

// Unlike a port, a rate has no "None": zero is refused along with anything that is not one to six
// digits, and baud is then left unchanged. "115200" passes, "1152000" fails on its length.
bool ParseBaud(const UString& text, uint32_t& baud) {
    const UString trimmed = text.Trim();
    if (!Digits(trimmed, 6)) return false;
    const uint32_t value = trimmed.ToUInt();
    if (value == 0) return false;
    baud = value;
    return true;
}

// Reads the number right after a leading upper-case "COM" and ignores whatever follows the digits,
// so "COM7 x" gives 7. Zero means no port: the prefix is missing, no digit follows it, or the
// number is too large. The result may still exceed MaxPort.
uint32_t DevicePort(const UString& text) {
    const char* narrow = text.NarrowText();
    if (std::string_view(narrow).rfind("COM", 0) != 0) return 0;
    uint32_t port = 0;
    for (const char* p = narrow + 3; *p >= '0' && *p <= '9'; ++p) {
        // For "COM12" the value goes from 0 to 1 to 12. The limit below is tested after each
        // digit, so the multiplication never starts from more than 100000 and cannot overflow 32
        // bits.
        port = port * 10 + static_cast<uint32_t>(*p - '0');
        // Far past any list; more digits change nothing.
        if (port > 100000) return 0;
    }
    return port;
}

// Row 0 is "None" and row n is port n. Number rows carry no data, and PortSelection relies on that
// to tell them from the translated "None" row.
void FillPortList(QComboBox* combo, uint32_t last) {
    combo->clear();
    // The row keeps its English text as its data: the page may show it translated.
    combo->addItem(QStringLiteral("None"), QStringLiteral("None"));
    for (uint32_t port = 1; port <= last; ++port)
        combo->addItem(QString::number(port));
}

void FillBaudList(QComboBox* combo, const std::vector<uint32_t>& bauds) {
    combo->clear();
    for (uint32_t baud : bauds)
        combo->addItem(QString::number(baud));
}

// The layout places the fixed-size holder, while the button keeps its position 0,0 inside it. The
// button comes back through the reference, so the caller can set its handler only after this call;
// the returned holder is what goes into the layout.
QWidget* HeldButton(QWidget* parent, TBitBtn*& button, const char* name, const char* caption, int width,
                    int height) {
    auto* holder = new QWidget(parent);
    holder->setFixedSize(width, height);
    button = new TBitBtn(holder, name, caption, "", 0, 0, width, height);
    return holder;
}

// Only the length is taken from the password, so "abcd" becomes "****" and an empty one stays
// empty. The box text can therefore never be stored back as the password; StoreNtripSettings uses
// the separately kept entry.
QString MaskedPassword(const UString& password) {
    return QString(static_cast<qsizetype>(password.Length()), QChar('*'));
}

// The data of the "None" row wins over its text, so ParsePort sees the English word in every
// language. With no row selected in a list that cannot be typed in, both are empty, ParsePort
// fails and the setting is kept.
UString PortSelection(const QComboBox* combo) {
    const QVariant english = combo->currentData();
    return english.isValid() ? ToUString(english.toString()) : ToUString(combo->currentText());
}

// "None" is found by its data because its text may be translated, a number by its text. A port
// that is not on the list gives index -1 and clears the selection; StorePort later reads that as
// no answer and keeps the stored port.
void ShowPortItem(QComboBox* combo, uint32_t port) {
    combo->setCurrentIndex(port == 0 ? combo->findData(QStringLiteral("None"))
                                     : combo->findText(ToQString(PortItemText(port))));
}

} // namespace GpsPorts

using namespace GpsPorts;

// Completions already posted by probes hold only a weak reference to this state, so once it is
// being destroyed they can no longer lock it and return without touching the form.
TGPSForm::PortsState::~PortsState() {
    // Every probe is asked first, so that they all end together.
    for (Probe& entry : probes)
        entry.probe->RequestStop();
    probes.clear();
}

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// A null name is for captions that no other code needs to find.
QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (name != nullptr) label->setObjectName(name);
    label->setFont(PageFont(12));
    return label;
}

// The list is left non-editable, so index -1 really gives an empty text, which the store functions
// treat as nothing chosen.
QComboBox* List(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setFont(PageFont(13));
    combo->setMinimumHeight(34);
    combo->setMaxVisibleItems(12);
    return combo;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    if (name != nullptr) group->setObjectName(name);
    group->setFont(PageFont(12, true));
    return group;
}

// A row of a group: the caption, then the control.
void Row(QGridLayout* grid, int row, QWidget* caption, QWidget* control) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
}

// A button of a bottom bar at its slot.
TBitBtn* MenuButton(QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                    gps_controls::Handler handler) {
    // Slots are 80 pixels apart with a margin of 2: slot 0 starts at 2, slot 5 at 402 and slot 7
    // at 562.
    return gps_controls::MakeButton(bar, name, caption, hint, 2 + 80 * slot, 4, std::move(handler));
}

UString ComboText(const QComboBox* combo) {
    return ToUString(combo->currentText());
}



void ShowBaud(QComboBox* combo, uint32_t baud) {
    combo->setCurrentIndex(combo->findText(QString::number(baud)));
}

// The text is parsed into a local first, so a cleared or unreadable selection never changes the
// setting.
void StorePort(const QComboBox* combo, uint8_t& port) {
    uint8_t parsed = 0;
    if (ParsePort(PortSelection(combo), parsed)) port = parsed;
}

// An empty selection, as ShowBaud leaves for a rate not on the list, fails to parse and keeps the
// stored rate.
void StoreBaud(const QComboBox* combo, uint32_t& baud) {
    uint32_t parsed = 0;
    if (ParseBaud(ComboText(combo), parsed)) baud = parsed;
}

// The ports the settings name: receivers, interface module, serial box link, Bluetooth, correction output.
std::vector<uint32_t> SettingsPorts() {
    // Reads the stored settings, not the lists on the page, so a port just picked but not yet
    // accepted is absent. Zeros and repeats stay in the result, which DetectPorts passes on to
    // CommsDetect::CandidatePorts.
    GuideData& data = Guide().Data();
    std::vector<uint32_t> ports;
    for (uint32_t i = 0; i < data.Ports.Count(); ++i)
        ports.push_back(data.Ports.Get(i).settings.Port);
    ports.push_back(data.Interface.Setup->Com.Port);
    ports.push_back(data.MerivanePort.Port);
    ports.push_back(data.Interface.Setup->ComBT.Port);
    // The correction client's settings are read under the client's own lock, held until the
    // return.
    std::lock_guard<UCriticalSection> guard(data.Ntrip);
    ports.push_back(data.Ntrip.setup.OutputPort.Port);
    return ports;
}

// Whether a port object of the program has the port open.
bool Held(uint8_t port) {
    // The port must be at least 1, because entries are indexed from 0: port 1 is entry 0. The
    // device manager's lock covers both finding the entry and asking it.
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    return UDeviceManager::Entry(port - 1u).IsHeld();
}

std::vector<platform::NumberedDevice> NumberedDevices() {
    // The devices and the port map are read anew at each call, so the result shows what is
    // attached now. Callers treat a Port of 0 in an entry as a device without a number.
    return platform::NumberSerialDevices(platform::CurrentPortMap(), platform::ListSerialDevices(),
                                         platform::PortMapFilePath());
}

// Starts with no rows; FillDeviceList sets the count before it fills cells.
QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& heads) {
    auto* grid = new QTableWidget(0, static_cast<int>(heads.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(heads);
    grid->setFont(PageFont(11));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(28);
    return grid;
}

// The row must exist already, as an item set outside the table is not shown. The table takes
// ownership of the item and deletes the one it replaces, so refilling leaks nothing.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
    grid->setItem(row, column, new QTableWidgetItem(QString::fromUtf8(text.c_str())));
}

} // namespace

// Builds the views on first use and returns at once afterwards, so any entry point may call it.
// The state is shared so that probe completions can hold a weak reference to it.
void TGPSForm::CreatePortsPages() {
    if (!Ports) Ports = std::make_shared<PortsState>(this);
    if (Ports->created) return;
    // Set before the widgets are made, so a nested call would return instead of building a second
    // set.
    Ports->created = true;

    // The port view.
    PortPanel = new QFrame(this);
    PortPanel->setObjectName("PortPanel");
    PortPanel->hide();
    auto* columns = new QHBoxLayout(PortPanel);
    columns->setContentsMargins(6, 4, 6, 4);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // A receiver's group: its port and baud lists.
    auto receiver = [&](const char* name, const char* title, const char* port, const char* baud,
                        QComboBox*& portList, QComboBox*& baudList) {
        QGroupBox* group = Group(PortPanel, name, title);
        auto* grid = new QGridLayout(group);
        // The two references are the form's own list pointers; loading and storing reach the lists
        // through them.
        portList = List(group, port);
        baudList = List(group, baud);
        Row(grid, 0, Label(group, nullptr, "GPS Serial Port:"), portList);
        Row(grid, 1, Label(group, nullptr, "GPS Baud Rate:"), baudList);
        left->addWidget(group);
        return group;
    };
    VehicleGroup = receiver("VehicleGroup", "Vehicle GPS", "GPSVPortCombo", "GPSVBaudCombo", GPSVPortCombo,
                            GPSVBaudCombo);
    ImplementGroup = receiver("ImplementGroup", "Implement (Vostrel/Planovek) GPS", "GPSIPortCombo",
                              "GPSIBaudCombo", GPSIPortCombo, GPSIBaudCombo);

    auto* others = new QFrame(PortPanel);
    others->setObjectName("OtherPortsPanel");
    auto* other = new QGridLayout(others);
    CANPortCombo = List(others, "CANPortCombo");
    MerivanePortCombo = List(others, "MerivanePortCombo");
    BluetoothPortCombo = List(others, "BluetoothPortCombo");
    MerivanePortLabel = Label(others, "MerivanePortLabel", "Spray/VRC Pod Port:");
    Row(other, 0, Label(others, nullptr, "CANBUS Serial Port:"), CANPortCombo);
    Row(other, 1, MerivanePortLabel, MerivanePortCombo);
    Row(other, 2, Label(others, nullptr, "Bluetooth Port:"), BluetoothPortCombo);
    left->addWidget(others);
    left->addStretch(1);

    NTRIPGroup = Group(PortPanel, "NTRIPGroup", "CORS/NTRIP");
    auto* ntrip = new QGridLayout(NTRIPGroup);
    NTRIPPortCombo = List(NTRIPGroup, "NTRIPPortCombo");
    NTRIPBaudCombo = List(NTRIPGroup, "NTRIPBaudCombo");
    Row(ntrip, 0, Label(NTRIPGroup, nullptr, "RTCM Output Port:"), NTRIPPortCombo);
    Row(ntrip, 1, Label(NTRIPGroup, nullptr, "RTCM Output Baud:"), NTRIPBaudCombo);
    NTRIPCheck = new QCheckBox(QStringLiteral("Enable CORS"), NTRIPGroup);
    NTRIPCheck->setObjectName("NTRIPCheck");
    NTRIPCheck->setFont(PageFont(12));
    NTRIPCheck->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 26px; height: 26px; }"));
    ntrip->addWidget(NTRIPCheck, 2, 0);
    ntrip->addWidget(Label(NTRIPGroup, nullptr, "(Internet Data will be used)"), 2, 1);
    // The status lines are the page's own (its refresh keeps them current); they are shown here.
    Row(ntrip, 3, Label(NTRIPGroup, nullptr, "Status:"), NTRIP_Status_Label);
    Row(ntrip, 4, NTRIP_Data_LabelTitle, NTRIP_Data_Label);
    NTRIP_Status_Label->show();
    // HeldButton sets NTRIPButton, so the click handler can only be attached after it.
    QWidget* held = HeldButton(NTRIPGroup, NTRIPButton, "NTRIPButton", "Edit NTRIP Server Settings", 300, 48);
    NTRIPButton->OnClick = [this](QObject* sender) { NTRIPButtonClick(sender); };
    ntrip->addWidget(held, 5, 0, 1, 2, Qt::AlignHCenter);
    right->addWidget(NTRIPGroup);

    VCPGroup = Group(PortPanel, "VCPGroup", "Available Interface Module Ports");
    auto* vcp = new QGridLayout(VCPGroup);
    // Pointers to the form's label pointers, so the loop below both creates the labels and fills
    // the members that ShowDeviceLabels writes to.
    QLabel** labels[] = {&VCP0Label, &VCP1Label, &VCP2Label, &VCP3Label};
    const char* names[] = {"VCP0Label", "VCP1Label", "VCP2Label", "VCP3Label"};
    const char* hints[] = {"", "(Usually Merivane)", "(Usually GPS)", "(Usually CANBUS)"};
    for (int i = 0; i < 4; ++i) {
        vcp->addWidget(Label(VCPGroup, nullptr, ("VCP" + std::to_string(i) + ":").c_str()), i, 0);
        *labels[i] = Label(VCPGroup, names[i], "N/A");
        vcp->addWidget(*labels[i], i, 1);
        vcp->addWidget(Label(VCPGroup, nullptr, hints[i]), i, 2);
    }
    vcp->setColumnStretch(2, 1);
    right->addWidget(VCPGroup);
    DetectLabel = Label(PortPanel, "DetectLabel", "");
    right->addWidget(DetectLabel);
    right->addStretch(1);

    // The lists are filled before their signals are connected. Filling an empty list selects its
    // first row and reports a change, which would otherwise run the handlers while the page is
    // half built.
    FillPortList(GPSVPortCombo, MaxPort);
    FillPortList(GPSIPortCombo, MaxPort);
    FillPortList(CANPortCombo, MaxPort);
    FillPortList(MerivanePortCombo, MaxPort);
    // These two lists end at their own limit. A stored port beyond it shows as no selection and
    // survives an accept unchanged.
    FillPortList(BluetoothPortCombo, MaxShortListPort);
    FillPortList(NTRIPPortCombo, MaxShortListPort);
    FillBaudList(GPSVBaudCombo, ReceiverBauds);
    FillBaudList(GPSIBaudCombo, ReceiverBauds);
    FillBaudList(NTRIPBaudCombo, OutputBauds);
    connect(GPSVPortCombo, &QComboBox::currentIndexChanged, this,
            [this] { GPSVPortComboChange(GPSVPortCombo); });
    connect(GPSIPortCombo, &QComboBox::currentIndexChanged, this,
            [this] { GPSIPortComboChange(GPSIPortCombo); });
    // Reacts to clicked, which only the user causes. TransferNtrip also sets the check box, and a
    // toggled signal would make that load store the settings again.
    connect(NTRIPCheck, &QCheckBox::clicked, this, [this] { NTRIPCheckClick(NTRIPCheck); });

    PortMenu = MakeBottomBar(this, "PortMenu");
    PortBackButton = MenuButton(PortMenu, "PortBackButton", "=Accept", "1", 0,
                                [this](QObject* s) { PortBackButtonClick(s); });
    PortCancelButton = MenuButton(PortMenu, "PortCancelButton", "=Cancel", "1", 1,
                                  [this](QObject* s) { PortCancelButtonClick(s); });
    DevManagerButton = MenuButton(PortMenu, "DevManagerButton", "Device Manager", "6", 5,
                                  [this](QObject* s) { DevManagerButtonClick(s); });
    SetupPortAutoButton = MenuButton(PortMenu, "SetupPortAutoButton", "Auto Detect Ports", "8", 7,
                                     [this](QObject* s) { SetupPortAutoButtonClick(s); });

    // The device list.
    DevicePanel = new QFrame(this);
    DevicePanel->setObjectName("DevicePanel");
    DevicePanel->hide();
    auto* devices = new QVBoxLayout(DevicePanel);
    devices->setContentsMargins(6, 4, 6, 4);
    devices->addWidget(Label(DevicePanel, nullptr, "Serial Ports"));
    // The column order is fixed by FillDeviceList, which writes cells by index.
    SerialGrid = Grid(DevicePanel, "SerialGrid",
                      {QStringLiteral("Port"), QStringLiteral("Device"), QStringLiteral("Description"),
                       QStringLiteral("Name")});
    devices->addWidget(SerialGrid, 3);
    devices->addWidget(Label(DevicePanel, nullptr, "USB Devices"));
    UsbGrid = Grid(DevicePanel, "UsbGrid",
                   {QStringLiteral("Location"), QStringLiteral("Description"), QStringLiteral("Serial")});
    devices->addWidget(UsbGrid, 2);
    DeviceMenu = MakeBottomBar(this, "DeviceMenu");
    DeviceBackButton = MenuButton(DeviceMenu, "DeviceBackButton", "=MenuBack", "1", 0,
                                  [this](QObject* s) { DeviceBackButtonClick(s); });

    // Must come before the loop below, which needs NTRIPPanel and NTRIPMenu to exist.
    CreateNtripPage();

    // Made after the page's own set-up: translated and given their owner-drawn buttons here.
    for (QWidget* part : {static_cast<QWidget*>(PortPanel), static_cast<QWidget*>(PortMenu),
                          static_cast<QWidget*>(DevicePanel), static_cast<QWidget*>(DeviceMenu),
                          static_cast<QWidget*>(NTRIPPanel), static_cast<QWidget*>(NTRIPMenu)}) {
        System().TranslateControl(part);
        System().ReplaceButtons(part);
    }
}

// The lists are reloaded at each showing, so choices left unaccepted earlier do not reappear.
void TGPSForm::ShowPortsPage() {
    CreatePortsPages();
    LoadPortSettings();
    UpdateStatus();
    System().PushPage(PortPanel, PortMenu, 0);
}

void TGPSForm::TransferPorts(bool store) {
    CreatePortsPages();
    if (!store) {
        LoadPortSettings();
        return;
    }
    // Without a load, the port lists still stand on their first row, "None", and storing them
    // would set the ports to 0. The leave buttons clear the flag, so a store after leaving the
    // page changes nothing here, the correction settings included.
    if (!Ports->portsLoaded) return;
    GuideMain& guide = Guide();
    GuideData& data = guide.Data();
    {
        std::lock_guard<UCriticalSection> guard(guide);
        QComboBox* portLists[] = {GPSVPortCombo, GPSIPortCombo};
        QComboBox* baudLists[] = {GPSVBaudCombo, GPSIBaudCombo};
        // Only receivers that have a port entry are stored; with a single entry, the implement
        // lists are ignored.
        for (uint32_t i = 0; i < 2 && i < data.Ports.Count(); ++i) {
            UCommPortSetup& setting = data.Ports.Get(i).settings;
            StorePort(portLists[i], setting.Port);
            StoreBaud(baudLists[i], setting.Baud);
        }
        StorePort(CANPortCombo, data.Interface.Setup->Com.Port);
        StorePort(MerivanePortCombo, data.MerivanePort.Port);
        StorePort(BluetoothPortCombo, data.Interface.Setup->ComBT.Port);
    }
    // Called after the block above has released the guidance lock, since it takes the correction
    // client's lock itself.
    TransferNtrip(true);
}

void TGPSForm::LoadPortSettings() {
    CreatePortsPages();
    GuideData& data = Guide().Data();
    QComboBox* portLists[] = {GPSVPortCombo, GPSIPortCombo};
    QComboBox* baudLists[] = {GPSVBaudCombo, GPSIBaudCombo};
    for (uint32_t i = 0; i < 2; ++i) {
        // A receiver without a port entry is shown as port 0 and rate 0, which means "None" and an
        // empty rate list.
        const UCommPortSetup setting =
            i < data.Ports.Count() ? data.Ports.Get(i).settings : UCommPortSetup(0, 0);
        ShowPortItem(portLists[i], setting.Port);
        // Called directly because the list reports no change when the same row is selected again,
        // and the rate list must be enabled or disabled even then.
        if (i == 0)
            GPSVPortComboChange(GPSVPortCombo);
        else
            GPSIPortComboChange(GPSIPortCombo);
        ShowBaud(baudLists[i], setting.Baud);
    }
    ShowPortItem(CANPortCombo, data.Interface.Setup->Com.Port);
    ShowPortItem(MerivanePortCombo, data.MerivanePort.Port);
    ShowPortItem(BluetoothPortCombo, data.Interface.Setup->ComBT.Port);
    TransferNtrip(false);
    // Set only after the lists hold the stored values; from here on TransferPorts may write them
    // back.
    Ports->portsLoaded = true;
    ShowDeviceLabels();
}

// "N/A" stays when the system's serial devices cannot be read at all. "N/C" means they were read,
// but there is no FTDI port at that position or it has no number.
void TGPSForm::ShowDeviceLabels() {
    QLabel* labels[] = {VCP0Label, VCP1Label, VCP2Label, VCP3Label};
    for (QLabel* label : labels)
        label->setText(QStringLiteral("N/A"));
    if (!platform::SerialClassReadable()) return;
    const std::vector<platform::NumberedDevice> numbered = NumberedDevices();
    // FtdiPorts takes plain devices without numbers, so each of its results is matched back by
    // name to find the port number.
    std::vector<platform::SerialDevice> devices;
    for (const platform::NumberedDevice& entry : numbered)
        devices.push_back(entry.Device);
    const std::vector<platform::SerialDevice> ftdi = platform::FtdiPorts(devices);
    for (size_t i = 0; i < 4; ++i) {
        uint32_t port = 0;
        if (i < ftdi.size())
            for (const platform::NumberedDevice& entry : numbered)
                if (entry.Device.Name == ftdi[i].Name) port = entry.Port;
        labels[i]->setText(port == 0 ? QStringLiteral("N/C") : QStringLiteral("COM%1").arg(port));
    }
}

// The settings in memory are changed first and then saved. A failed save shows a message but does
// not undo the change.
void TGPSForm::StorePortSettings() {
    CreatePortsPages();
    TransferPorts(true);
    // The hand-over gives the receivers and the interface their ports; the correction client's own service
    // closes an output port whose setting changed and opens the new one.
    if (!System().SaveSettings(true))
        System().ShowMessage(Tr("The settings could not be saved."), nullptr, false);
}

void TGPSForm::PortBackButtonClick(QObject*) {
    // Detection is cancelled before storing, so a find that arrives late cannot alter the lists.
    // The loaded flag is cleared only after storing, because TransferPorts ignores a store once it
    // is false.
    CancelDetection();
    StorePortSettings();
    Ports->portsLoaded = false;
    System().Back();
}

void TGPSForm::PortCancelButtonClick(QObject*) {
    CancelDetection();
    // Nothing is stored, and clearing the flag also keeps a later TransferPorts(true) from writing
    // the rejected choices.
    Ports->portsLoaded = false;
    System().Back();
}

void TGPSForm::GPSVPortComboChange(QObject*) {
    uint8_t port = 0;
    // A rate can be chosen only for a real port: "None", and a cleared selection that does not
    // parse, both disable the list.
    GPSVBaudCombo->setEnabled(ParsePort(PortSelection(GPSVPortCombo), port) && port != 0);
}

void TGPSForm::GPSIPortComboChange(QObject*) {
    uint8_t port = 0;
    GPSIBaudCombo->setEnabled(ParsePort(PortSelection(GPSIPortCombo), port) && port != 0);
}

void TGPSForm::SelectItemByText(QComboBox* combo, const UString& text) {
    const int index = combo->findText(ToQString(text), Qt::MatchExactly);
    // Without a match the present choice stays; passing -1 on would clear it.
    if (index >= 0) combo->setCurrentIndex(index);
}

void TGPSForm::SelectMatchingItem(QComboBox* combo) {
    SelectItemByText(combo, ToUString(combo->currentText()));
}

// "COM7" selects the row "7". Text without a usable number changes nothing.
void TGPSForm::SelectPortFromDevice(QComboBox* combo, const UString& text) {
    const uint32_t port = DevicePort(text);
    if (port == 0) return;
    // A list that only allows its items keeps no other text: a number past the list selects nothing.
    SelectItemByText(combo, UString::Format("%u", port));
}

// Works in two stages: the lists are first preset from the order of the FTDI ports, then
// DetectPorts probes the ports. Where the serial devices cannot be read, only the probing is done.
// Nothing is stored until the page is accepted.
void TGPSForm::SetupPortAutoButtonClick(QObject*) {
    CreatePortsPages();
    if (platform::SerialClassReadable()) {
        const std::vector<platform::NumberedDevice> numbered = NumberedDevices();
        std::vector<platform::SerialDevice> devices;
        for (const platform::NumberedDevice& entry : numbered)
            devices.push_back(entry.Device);
        const std::vector<platform::SerialDevice> ftdi = platform::FtdiPorts(devices);
        // The text the Windows driver's device names would give: "COMn" of the n-th FTDI port.
        auto device = [&](size_t index) -> UString {
            // An empty text stands for a missing port or one without a number, and the callers
            // below then leave their list alone.
            if (index >= ftdi.size()) return UString();
            for (const platform::NumberedDevice& entry : numbered)
                if (entry.Device.Name == ftdi[index].Name && entry.Port != 0)
                    return UString::Format("COM%u", entry.Port);
            return UString();
        };
        // The positions agree with the hints on the page: index 3 is CANBUS, index 1 Merivane and
        // index 2 usually GPS.
        if (const UString can = device(3); !can.IsEmpty()) SelectPortFromDevice(CANPortCombo, can);
        if (const UString box = device(1); !box.IsEmpty()) SelectPortFromDevice(MerivanePortCombo, box);
        GuideData& data = Guide().Data();
        const int32_t type = data.Receivers.Count() > 0 ? data.Receivers.Get(0).Type : 0;
        // Receiver types 0, 2 and 3 use the first FTDI port, any other type the third. Type 1
        // gives index 2; with no receiver the type counts as 0 and gives index 0.
        const UString receiver = device(type != 0 && type != 2 && type != 3 ? 2 : 0);
        if (!receiver.IsEmpty()) {
            SelectPortFromDevice(GPSVPortCombo, receiver);
            GPSVPortComboChange(GPSVPortCombo);
        }
    }
    DetectPorts();
}

// Counts only probes of the current round. Cancelled probes may still be in the list until they
// end, but they carry an older number and do not block a new detection.
bool TGPSForm::DetectionRunning() const {
    if (!Ports) return false;
    return std::any_of(Ports->probes.begin(), Ports->probes.end(), [this](const PortsState::Probe& entry) {
        return entry.detection == Ports->detection;
    });
}

void TGPSForm::CancelDetection() {
    if (!Ports) return;
    // The probes end on their own soon; their finds are not applied, and each is collected when it ends.
    ++Ports->detection;
    for (PortsState::Probe& entry : Ports->probes)
        entry.probe->RequestStop();
    if (DetectLabel != nullptr) DetectLabel->clear();
}

// Starts one probe for each candidate port that is free and opens. Each probe carries the number
// of its round, and its result is applied later through the dispatcher, so this returns while the
// probes are still working.
void TGPSForm::DetectPorts() {
    CreatePortsPages();
    PortsState& state = *Ports;
    // Probes whose end was not posted (no dispatcher took it) are collected here.
    std::erase_if(state.probes, [](const PortsState::Probe& entry) { return !entry.probe->IsRunning(); });
    // A second press during a running round changes nothing, and the probes go on.
    if (DetectionRunning()) return;
    UGuiDispatcher* gui = UGuiDispatcher::Current();
    // Without a dispatcher the results could not be handed back to the page, so no probe is
    // started.
    if (gui == nullptr) return;

    // Candidates: the USB serial devices, the ports the settings name and the ports of the port map.
    std::vector<uint32_t> ports;
    if (platform::SerialClassReadable())
        for (const platform::NumberedDevice& entry : NumberedDevices())
            if (entry.Device.Usb && entry.Port != 0) ports.push_back(entry.Port);
    for (uint32_t port : SettingsPorts())
        ports.push_back(port);
    for (const auto& entry : platform::CurrentPortMap().Entries())
        ports.push_back(entry.first);

    // The new number separates this round from earlier ones: if round 5 is cancelled, the state
    // moves to 6, and finds still arriving from 5 are dropped.
    const uint32_t detection = ++state.detection;
    // A weak reference, so that a waiting completion neither keeps the state alive nor reaches a
    // form that is gone.
    const std::weak_ptr<PortsState> owner = Ports;
    auto test = std::make_unique<UComm>();
    for (uint8_t port : CommsDetect::CandidatePorts(ports)) {
        // A port the program holds is never disturbed; one that does not open (missing, or another
        // program's) is not probed.
        if (Held(port) || !test->Open(port, 115200, 0)) continue;
        // Closed again before the probe starts, because the probe needs the port for itself.
        test->Close();
        auto probe = std::make_unique<UCommsDetect>(port);
        probe->SetFinished([owner, gui, detection](UCommsDetect& finished) {
            // The pointer serves only for comparison until the probe is found in the list, so one
            // that was collected meanwhile is never dereferenced.
            UCommsDetect* which = &finished;
            gui->Post([owner, which, detection] {
                const std::shared_ptr<PortsState> state = owner.lock();
                if (!state) return;
                auto found = std::find_if(
                    state->probes.begin(), state->probes.end(),
                    [which](const PortsState::Probe& entry) { return entry.probe.get() == which; });
                if (found == state->probes.end()) return;
                // The find counts only if the probe belongs to this round and the round is still
                // the current one. Otherwise the probe is just collected.
                if (found->detection == detection && detection == state->detection)
                    found->probe->ApplyResult(*state->form);
                // Erased before the check below, so the last probe of the round no longer counts
                // as running and the finished text appears. This destroys the probe, so its result
                // has to be applied first.
                state->probes.erase(found);
                if (!state->form->DetectionRunning() && detection == state->detection)
                    state->form->DetectLabel->setText(ToQString(Tr("Port detection finished")));
            });
        });
        // A probe that does not start is dropped here. DetectionRunning takes an entry's presence
        // as a probe at work, so only started ones may enter the list.
        if (!probe->Start()) continue;
        state.probes.push_back({std::move(probe), detection});
    }
    // If every candidate was held, did not open or did not start, the list has no probe of this
    // round and the label says there is nothing to detect.
    DetectLabel->setText(ToQString(DetectionRunning() ? Tr("Detecting ports...") : Tr("No ports to detect")));
}

void TGPSForm::DevManagerButtonClick(QObject*) {
    CreatePortsPages();
    // The tables are filled at each press, before the view is shown, and stay as they are while it
    // is open.
    FillDeviceList();
    System().PushPage(DevicePanel, DeviceMenu, 0);
}

void TGPSForm::DeviceBackButtonClick(QObject*) {
    System().Back();
}

void TGPSForm::FillDeviceList() {
    const std::vector<platform::NumberedDevice> serial = NumberedDevices();
    // Rows are created before their cells are set; a smaller count than last time removes the
    // surplus rows.
    SerialGrid->setRowCount(static_cast<int>(serial.size()));
    for (size_t i = 0; i < serial.size(); ++i) {
        const platform::NumberedDevice& entry = serial[i];
        const int row = static_cast<int>(i);
        SetCell(SerialGrid, row, 0, entry.Port == 0 ? std::string("-") : "COM" + std::to_string(entry.Port));
        SetCell(SerialGrid, row, 1, entry.Device.Path);
        SetCell(SerialGrid, row, 2, entry.Device.Description());
        // Only the part after the last slash is shown: for "a/bc" the slash is at 1, so the text
        // from 2 on, "bc", remains. Without a slash the whole text is used.
        const std::string& name = entry.Device.StablePath;
        SetCell(SerialGrid, row, 3,
                name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1));
    }
    const std::vector<platform::UsbDevice> usb = platform::ListUsbDevices();
    UsbGrid->setRowCount(static_cast<int>(usb.size()));
    for (size_t i = 0; i < usb.size(); ++i) {
        const int row = static_cast<int>(i);
        SetCell(UsbGrid, row, 0, usb[i].Location);
        SetCell(UsbGrid, row, 1, usb[i].Description());
        SetCell(UsbGrid, row, 2, usb[i].Serial);
    }
    // Widths are fitted after both tables are filled, since they depend on the cell texts.
    SerialGrid->resizeColumnsToContents();
    UsbGrid->resizeColumnsToContents();
}
