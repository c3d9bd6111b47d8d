#pragma once

// The program's CAN connection: the selected transport, the three logical ports with their bus managers
// (0 the own bus, 1 the ISO bus, 2 the own protocol over the Bluetooth link) and the interface module's
// text link with its keys, touch, supply voltages and beeps. The bus coordinator derives from it.
//
// Everything runs on the guidance thread, except QueueCommand, which the GUI thread may call too.

#include "CANPort.h"
#include "ISOModule.h"
#include "UComm.h"
#include "UString.h"
#include "UThread.h"
#include "transport/SerialLink.h"
#include "transport/Transport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class UItem;

// The interface module's settings.
class PCManagerSetup {
public:
    PCManagerSetup() : Com(0, 0), ComBT(0, 0) {}

    UCommPortSetup Com; // the interface module's port; 0: none
    bool TouchDisabled = false;
    uint16_t TouchCalibration[4] = {};      // of the last "TOUCHCAL" line; not stored
    UCommPortSetup ComBT;                   // the Bluetooth link's port; 0: none
    UString CanInterface = UString("can0"); // the built-in controller's network interface
    CAN::ISO::IdentitySetup Iso;            // what the ISO drivers announce
    // The 16-bit value the switch and button boxes take with a configuration start and commit; the
    // boxes' maker gives it. Empty: not known, and the boxes are not configured.
    UString BoxGuard;
    // The multi-purpose controller's command guard (configuration, store and firmware commands) and the
    // value of its restore command; its maker gives them. Empty: not known, and those commands are refused.
    UString KorvexGuard;
    UString KorvexRestore;

    // "Com" and "ComBT" each "Port" and "Baud" (the current values as defaults), "Touch" "Disable"
    // (default false), "CAN" "Interface" (default "can0") and "BoxGuard" (default empty), and "ISO"
    // (CAN::ISO::IdentitySetup, written only when one of its values is set); "CAN" "KorvexGuard" and
    // "KorvexRestore" (default empty, written only when set). Both links always open at 115200 baud. Gives
    // true.
    bool Serialize(UItem& node, uint8_t write);
    // BoxGuard as a number (decimal, or hex with 0x) of 0..0xFFFF; false when empty or not such a number.
    bool BoxGuardValue(uint16_t& value) const;
    bool KorvexGuardValue(uint16_t& value) const;
    bool KorvexRestoreValue(uint16_t& value) const;
};

// The links' live state, copied to the guidance data for the pages and the low-voltage check.
struct PCManagerState {
    uint16_t TouchX = 0; // absolute screen units 0..65535
    uint16_t TouchY = 0;
    bool TouchPressed = false;
    uint16_t TouchRaw1 = 0;
    uint16_t TouchRaw2 = 0;
    uint16_t PreviousTouchX = 0;
    uint16_t PreviousTouchY = 0;
    uint8_t PreviousTouchPressed = 0;
    uint8_t KeyBits = 0;       // panel keys held, one bit a key
    bool KeyDown = false;      // a key click is in progress
    double SupplyVoltage1 = 0; // volts, of the last "SYS" line
    double SupplyVoltage2 = 0;
    // Interface link; with an adapter transport these follow the adapter.
    bool Supervised = false;
    bool Reported = false; // a "SYS" line came since the link opened
    bool LinkOpen = false;
    uint32_t AliveTime = 0; // tick of the last "SYS" line, or of the opening
    // Bluetooth link.
    bool BTSupervised = false;
    bool BTReported = false;
    bool BTLinkOpen = false;
    uint32_t BTAliveTime = 0;
    uint32_t Version = 0;   // of the interface module
    uint32_t BTVersion = 0; // of the Bluetooth module
    // Lines of each link dropped because its port took them slower than they came, since the link was made.
    uint32_t DroppedLines = 0;
    uint32_t BTDroppedLines = 0;
};

class PCManager : public CANPort<0, CAN::Manager_Ordanix>,
                  public CANPort<1, CAN::ISO::Manager_ISO>,
                  public CANPort<2, CAN::Manager_Ordanix_BT>,
                  public virtual UCommCallback,
                  private CAN::TransportReceiver {
public:
    using OwnBusPort = CANPort<0, CAN::Manager_Ordanix>;
    using IsoBusPort = CANPort<1, CAN::ISO::Manager_ISO>;
    using BluetoothPort = CANPort<2, CAN::Manager_Ordanix_BT>;

    // Ten seconds without a "SYS" line close a link.
    static constexpr uint32_t kSupervisionMicroseconds = 10000000;
    static constexpr const char* kStartText = "\rVERSION?*X\rVERSION?*X\rREPEAT:1f4,SYS?*X\rBEEP:96*X\r";
    static constexpr const char* kStopText = "\rREPEAT:0,SYS?*X\r";
    static constexpr const char* kTimeoutLogName = "OrdanixTimeout_CAN.txt";
    static constexpr uint8_t kFilterEntries = 8;
    // The service goes round its links again while lines keep coming, at most this often, so a module
    // that never stops talking cannot hold the guidance cycle.
    static constexpr int kMaxInterfacePasses = 16;

    // The selected transport (CAN::TransportSelection), still closed.
    PCManager();
    // Lets the modules go while the links still carry their last frames, then closes everything.
    ~PCManager() override;
    PCManager(const PCManager&) = delete;
    PCManager& operator=(const PCManager&) = delete;

    // One frame of port 0, 1 or 2: port 2 on the Bluetooth link, the others on the adapter transport
    // when one is selected, else on the interface module's link.
    bool SendFrame(uint8_t port, const CAN::Frame& frame) override;
    // The interface module's identifier table of eight entries (0: free), which also answers the ports'
    // filter operations. The first entry that equals the identifier or is free decides.
    bool AddFilter(CAN::ID identifier) override;
    // Identifier 0 clears every entry.
    bool RemoveFilter(CAN::ID identifier) override;
    // One service of the transport and every port; false only when it is already running.
    bool Service() override;
    // Empties every module list and arranges a new role assignment. Gives true.
    virtual bool ResetModules();
    // Binds the modules to the roles; the bus coordinator does that.
    virtual bool AssignRoles(bool start);

    // Start-up: select the USB adapter libraries (CAN::TransportSelection::Select shows the refusal).
    static bool LoadCanToUsbDll();
    static bool LoadCanCmdDll();

    // Whether the transport is up: the selected adapter's, else the interface link's.
    bool IsConnected();
    // Whether an adapter transport carries the frames (the serial links are then not used).
    bool HasAdapterTransport() const { return adapter_ != nullptr; }
    bool IsInterfacePortOpen() { return com_.IsOpen(); }

    // The text with "*", its sum and a carriage return on "Com" (at most 300 characters of it); false,
    // and nothing sent, when the port is not open.
    bool SendCommand(const char* text);
    bool SendCommand(const UString& text) { return SendCommand(text.NarrowText()); }
    // The same on "ComBT".
    bool SendCommandBT(const char* text);
    // Held for the next service of the "Com" link, replacing one still waiting. Gives true.
    bool QueueCommand(const UString& text);

    // One pass of the outgoing queue, supervision, the queued command and the lines waiting; true when a
    // line was handled.
    bool ServiceInterface();
    bool ServiceBluetooth();
    bool ReadLine() { return com_.ReadLine(); }
    bool ReadLineBT() { return bt_.ReadLine(); }
    // One received line, checked and acted on; true when it was.
    bool ParseInterfaceLine(char* line);
    bool ParseBluetoothLine(char* line);
    // The panel keys press the eight soft buttons along the bottom of the main window.
    void HandleKey();
    // Touch reports move and press the pointer in the main window, unless touch is disabled.
    void HandleTouch();

    // New settings: a link whose port or baud changed is closed and opens again with the next service.
    void ApplySetup(const PCManagerSetup& setup);

    CAN::Manager_Ordanix& OwnBus() { return *this; }
    CAN::ISO::Manager_ISO& IsoBus() { return *this; }
    CAN::Manager_Ordanix_BT& BluetoothBus() { return *this; }

    // Owned; they live as long as the manager.
    PCManagerSetup* const Setup;
    PCManagerState* const State;

protected:
    // Set by a module reset; the service assigns the roles once discovery has settled.
    bool justReset_ = false;

private:
    // A link closing after its stop text: the port stays until the pause has passed.
    struct Closing {
        bool active = false;
        uint32_t start = 0;
        uint32_t pause = 0;
    };

    // The state fields of one link.
    struct LinkFlags {
        bool& Supervised;
        bool& Reported;
        bool& LinkOpen;
        uint32_t& AliveTime;
    };
    enum class LinkStep { Failed, Opened, TimedOut, Running };
    // Opens a closed link (start text, supervised from now), or closes one that has gone 10 s without a
    // "SYS" line.
    LinkStep StepLink(CAN::SerialLink& link, uint8_t port, LinkFlags flags, uint32_t now);
    void DropQueued();

    void OnFrame(uint8_t bus, const CAN::Frame& frame) override;
    bool OnLine(CAN::Transport& link, char* line) override;
    void ServiceAdapter();
    void CloseAdapter();
    bool FinishClosing(CAN::SerialLink& link, Closing& closing);
    void BeginClosing(CAN::SerialLink& link, Closing& closing, uint32_t pauseMilliseconds);

    std::unique_ptr<PCManagerSetup> setup_;
    std::unique_ptr<PCManagerState> state_;
    CAN::SerialLink com_;
    CAN::SerialLink bt_;
    std::unique_ptr<CAN::Transport> adapter_;
    UArraySmall<CAN::ID> filters_;
    // The queued command, shared with the GUI thread.
    std::mutex queueLock_;
    UString queued_;
    bool queuedPending_ = false;
    bool inService_ = false;
    Closing comClosing_;
    Closing btClosing_;
};
