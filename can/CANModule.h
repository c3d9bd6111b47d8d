#pragma once

// The bus side of every CAN device: the common root, the endpoint with its port, node number and
// last-seen time, the own-bus base with its link supervision and request message, and the ISO base.
// A driver also derives from the function interfaces it offers (ControlModule.h).

#include "CANFrame.h"
#include "UPtr.h"
#include "UString.h"

#include <cstdint>

namespace CAN {

class Port;

class Module_Base : public UPtrObject {
public:
    ~Module_Base() override = default;
    virtual uint32_t NodeId() { return 0; }
    virtual bool Start() { return true; }
    virtual bool IsOwnBusModule() { return false; }
};

class Module : public Module_Base {
public:
    uint32_t NodeId() override { return Node; }
    bool Start() override { return true; }
    bool IsOwnBusModule() override { return false; }
    // A driver found by its address claim initialises itself here.
    virtual void OnDiscovered() {}
    // Own bus: the module type code; ISO bus: the device NAME.
    virtual uint64_t TypeCode() { return 0; }
    virtual bool AcceptsId(ID identifier) {
        (void)identifier;
        return false;
    }
    virtual bool IsIsoModule() { return false; }
    virtual bool Receive(const Frame& frame) {
        (void)frame;
        return false;
    }
    // The periodic service, every guidance cycle.
    virtual bool Update() { return true; }
    // Hands port, node number and last-seen time on to target when there is one.
    virtual void TransferLink(Module*& target) {
        if (target != nullptr) target->CopyLink(*this);
    }
    // Never seen, or TimeoutSeconds without a frame.
    virtual bool IsTimedOut();
    virtual double TimeoutSeconds() { return 10.0; }
    // The managers stamp LastSeen on each frame the module accepts.
    virtual bool TracksLastSeen() { return true; }
    virtual UString StatusText() { return UString(); }

    // Through the port; false without one.
    bool Send(const Frame& frame);
    void CopyLink(const Module& source);

    Port* BusPort = nullptr; // the manager that lists the module
    uint32_t Node = 0;       // own bus: the identifiers' 18-bit extension; ISO bus: the source address
    uint32_t LastSeen = 0;   // tick of the last accepted frame; 0: never
};

// The maker's own-bus modules.
class Module_Ordanix : public virtual Module {
public:
    enum : uint32_t { LinkNew = 0, LinkUp = 1, LinkLost = 3 };
    // A module whose link has gone this long without a frame counts as lost.
    static constexpr uint32_t kLinkLostMicroseconds = 4000000;
    // The request message's code: standard part 1.
    static constexpr uint16_t kRequestCode = 1;

    // Stops the module's periodic messages and frees its receive filter.
    ~Module_Ordanix() override;

    bool IsOwnBusModule() override { return true; }
    // Only the 18-bit extension counts.
    bool AcceptsId(ID identifier) override { return identifier.Extension() == Node; }
    // The link-state machine: new modules start, and the link is lost and found again by the time since
    // the last accepted frame.
    bool Update() override;

    // Code 0 stops all periodic messages; otherwise the module sends message code every period seconds
    // (below 10 ms as 0, above 65.535 s as 0xFFFF milliseconds).
    bool RequestPeriodic(uint16_t code, double period);
    // The port's identifier filter for (code, node number); false without a port.
    bool AddFilter(uint16_t code);
    bool RemoveFilter(uint16_t code);

    // A new driver object for a type code (low and high halves), or null when there is none. Asks the
    // factory installed by the module drivers; none is installed until they are.
    static Module_Ordanix* Create(uint32_t low, uint32_t high);
    using Factory = Module_Ordanix* (*)(uint32_t low, uint32_t high);
    // Installs a factory (nullptr: none) and returns the one installed before.
    static Factory SetFactory(Factory factory);

    // The masked NAME test of the module type codes: the low halves equal, and the high halves equal in
    // the bits of 0xE0FF.
    static bool MatchesName(uint64_t name, uint64_t code);

    // Data bytes 4..7 of an 8-byte announcement, 1 for a module found by a proprietary or address-claim
    // frame, otherwise 0.
    uint32_t Version = 0;
    uint32_t LinkState = LinkNew;
};

// The NAMEs of the own-bus modules that announce themselves by an address claim.
namespace Names {
constexpr uint64_t Korvex = 0x00002040089507FCull;
constexpr uint64_t SwitchB = 0x00002040109507FCull;
constexpr uint64_t SwitchB_Simple = 0x00002040209507FCull;
constexpr uint64_t Button = 0x00002040189507FCull;
constexpr uint64_t Button_Simple = 0x00002040309507FCull;
constexpr uint64_t Ext_RunHold = 0x00002040389507FCull;
constexpr uint64_t Ext_Engage_Vehicle = 0x00002040409507FCull;
constexpr uint64_t Ext_Engage_Implement = 0x00002040489507FCull;
constexpr uint64_t LoadCell = 0x00002040289507FCull;
} // namespace Names

// Base of the ISO 11783 / J1939 devices.
class Module_ISO : public virtual Module {
public:
    static constexpr uint32_t kNullAddress = 254;

    Module_ISO() { Node = kNullAddress; }
    bool IsIsoModule() override { return true; }
    // The source address decides.
    bool AcceptsId(ID identifier) override { return identifier.SourceAddress() == Node; }
    // The periodic service of an ISO node.
    bool Update() override { return Tick(); }
    virtual bool Tick() { return Module::Update(); }
};

} // namespace CAN
