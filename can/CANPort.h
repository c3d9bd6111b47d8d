#pragma once

// The three logical CAN ports and their bus managers: port 0 the own bus, port 1 the ISO 11783 / J1939
// bus, port 2 the own protocol over the Bluetooth link. A manager lists the module objects of its bus
// (it owns them), hands each received frame to the module it belongs to, discovers unknown senders and
// gives every module its periodic service. Modules reach the bus only through the port they hold.
//
// Everything here runs on the guidance thread.

#include "CANFrame.h"
#include "CANModule.h"
#include "UArray.h"

#include <cstdint>

namespace CAN {

class Port {
public:
    virtual ~Port() = default;
    virtual int BeginReceive() { return 0; }
    // An attached port fills the frame and answers true while it has frames.
    virtual bool ReceiveNext(Frame& frame) {
        (void)frame;
        return false;
    }
    virtual bool Send(const Frame& frame) = 0;
    // The receive filter of the transport, for (code, node) identifiers.
    virtual bool AddFilter(ID identifier) {
        (void)identifier;
        return true;
    }
    virtual bool RemoveFilter(ID identifier) {
        (void)identifier;
        return true;
    }
};

class Manager : public Port {
public:
    virtual bool IsDiscovering() { return false; }
    // Discovery and the modules' periodic service.
    virtual bool Service() { return true; }
    // One received frame of this bus.
    virtual int Receive(const Frame& frame) {
        (void)frame;
        return 0;
    }
    // A module was added to the list; the bus coordinator binds the roles again.
    virtual void ModuleAdded(Module* module) { (void)module; }
};

// The own bus.
class Manager_Ordanix : public Manager {
public:
    static constexpr uint32_t kBroadcastMicroseconds = 4000000;

    Manager_Ordanix() = default;
    ~Manager_Ordanix() override;
    Manager_Ordanix(const Manager_Ordanix&) = delete;
    Manager_Ordanix& operator=(const Manager_Ordanix&) = delete;

    // Until the first discovery broadcast has gone out.
    bool IsDiscovering() override { return !discoverySent_; }
    // The discovery broadcast every 4 s, then every module's Update in list order.
    bool Service() override;
    // The owning module's Receive result, else 0.
    int Receive(const Frame& frame) override;
    // The same, telling whether a module took the frame or was created from it. Without typeFromData a
    // proprietary frame's data bytes are not read as a type code (only its identifier is).
    int Receive(const Frame& frame, bool& taken, bool typeFromData = true);

    // Appends a module made by the factory: node number, version, last seen now, this port; then
    // ModuleAdded.
    Module_Ordanix* Add(Module_Ordanix* module, uint32_t node, uint32_t version);
    // Deletes every module and starts discovery over.
    void Reset();

    UArrayPtr<Module_Ordanix>& Modules() { return modules_; }

private:
    Module_Ordanix* Discover(const Frame& frame, bool typeFromData);

    UArrayPtr<Module_Ordanix> modules_;
    bool broadcastStarted_ = false;
    uint32_t broadcastTime_ = 0;
    bool discoverySent_ = false;
};

namespace ISO {

class ManagerBase : public Manager {
public:
    enum : uint32_t { ClaimIdle = 0, ClaimRequested = 1, ClaimSteady = 2 };
    // The first request, the settling time after it, and the period of the requests that follow.
    static constexpr uint32_t kSettleMicroseconds = 1250000;
    static constexpr uint32_t kRequestMicroseconds = 5000000;

    bool IsDiscovering() override { return ClaimPhase != ClaimSteady; }
    // The request for address claims: once at once, and again every 5 s after a settling time of
    // 1.25 s. Sent only while the manager's ISO-enabled value is 1.
    bool Service() override;

    uint32_t ClaimPhase = ClaimIdle;
    uint32_t ClaimTime = 0;
};

// The ISO 11783 / J1939 bus.
class Manager_ISO : public ManagerBase {
public:
    // A driver object for a NAME that claimed an address: the known device's driver, else the passive
    // record of a foreign node; null when none is made. The ISO device drivers install it.
    using DeviceFactory = Module_ISO* (*)(uint64_t name);
    static DeviceFactory SetDeviceFactory(DeviceFactory factory);

    Manager_ISO() = default;
    ~Manager_ISO() override;
    Manager_ISO(const Manager_ISO&) = delete;
    Manager_ISO& operator=(const Manager_ISO&) = delete;

    bool IsDiscovering() override { return Enabled == 1 && ClaimPhase != ClaimSteady; }
    bool Service() override;
    // Always 1: every frame but an address claim goes to every module; a claim to all by an unknown
    // NAME adds a driver.
    int Receive(const Frame& frame) override;

    // Last seen now, this port, appended; then ModuleAdded.
    Module_ISO* Add(Module_ISO* module);
    // Deletes every module and starts the claim phase over.
    void Reset();

    UArrayPtr<Module_ISO>& Modules() { return modules_; }

    // No operation of this system sets it to 1.
    uint32_t Enabled = 0;

private:
    UArrayPtr<Module_ISO> modules_;
};

} // namespace ISO

// Port 2, the own protocol over the Bluetooth link. Nothing adds a module to it.
class Manager_Ordanix_BT : public Manager {
public:
    Manager_Ordanix_BT() = default;
    ~Manager_Ordanix_BT() override;
    Manager_Ordanix_BT(const Manager_Ordanix_BT&) = delete;
    Manager_Ordanix_BT& operator=(const Manager_Ordanix_BT&) = delete;

    bool IsDiscovering() override { return true; }
    bool Service() override { return true; }
    // The first module of the list gets every frame.
    int Receive(const Frame& frame) override;

    UArrayPtr<Module_Ordanix>& Modules() { return modules_; }

private:
    UArrayPtr<Module_Ordanix> modules_;
};

} // namespace CAN

// A manager bound to port number N of the program's CAN connection, which implements the port-level
// send.
template <uint8_t N, class M> class CANPort : public M {
public:
    static constexpr uint8_t Number = N;

    bool Send(const CAN::Frame& frame) override { return SendFrame(N, frame); }
    virtual bool SendFrame(uint8_t port, const CAN::Frame& frame) = 0;
};
