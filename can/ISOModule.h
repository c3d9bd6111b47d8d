#pragma once

// What every node on the ISO 11783 / J1939 port has in common: the identifier and NAME helpers, the
// passive record of a foreign node known only by its address claim, the claim state machine of a node
// the program runs itself, and the steering-device base that adapts an ISO device to the controller,
// angle-sensor and switch interfaces. The drivers live in ISOSteering.h (and the sprayers beside it).
//
// Everything here runs on the guidance thread inside the bus service.

#include "CANModule.h"
#include "ControlModule.h"
#include "UString.h"

#include <cstdint>
#include <vector>

class UItem;

namespace CAN::ISO {

// Parameter groups and addresses of the frames the nodes send and read.
constexpr uint8_t kPfRequest = 0xEA;
constexpr uint8_t kPfAddressClaim = 0xEE;
constexpr uint8_t kPfProprietaryA = 0xEF;
constexpr uint8_t kPfTransportData = 0xEB;
constexpr uint8_t kPfTransportConnection = 0xEC;
constexpr uint8_t kGlobal = 0xFF;
constexpr uint8_t kNullAddress = 0xFE;

// A 29-bit identifier from priority, PDU format, PDU-specific byte and source address (data page 0).
constexpr ID MakeId(uint8_t priority, uint8_t pf, uint8_t ps, uint8_t sa) {
    return ID((uint32_t(priority & 7) << 26) | (uint32_t(pf) << 16) | (uint32_t(ps) << 8) | sa);
}

// Big-endian words of an ISO frame; bytes past the frame's length read as 0.
uint16_t ReadBE16(const Frame& frame, uint8_t offset);
uint32_t ReadBE32(const Frame& frame, uint8_t offset);
// The NAME as eight data bytes, data byte 0 the most significant.
void WriteName(uint64_t name, uint8_t data[8]);

// The address claim of a NAME from an address: priority 6, to all, 8 bytes.
Frame AddressClaim(uint64_t name, uint8_t sourceAddress);
// The request for address claims from an address: priority 6, to all, the group 0x00EE00 least
// significant byte first.
Frame RequestForClaims(uint8_t sourceAddress);
// Whether the frame is an address claim to all with a whole NAME.
bool IsAddressClaim(const Frame& frame);

// The device-identity data that the Fendt and Lexion machines expect, which only the machine's maker can
// give: empty until set up, and nothing is announced in their place. Kept in the interface settings
// ("PC" "ISO").
struct IdentitySetup {
    static constexpr size_t kFendtBytes = 76;
    static constexpr size_t kLexionBytes = 77;

    UString FendtIdentification;  // 76 bytes as hexadecimal pairs
    UString LexionIdentification; // 77 bytes as hexadecimal pairs
    UString LexionName;           // the NAME of the Lexion driver's second claim, 16 hexadecimal digits
    UString JactoName;            // the NAME the Jacto sprayer driver claims with, 16 hexadecimal digits

    // "FendtIdentification", "LexionIdentification", "LexionName" and "JactoName", each default "".
    // Gives true.
    bool Serialize(UItem& node, uint8_t write);
    bool IsEmpty() const {
        return FendtIdentification.IsEmpty() && LexionIdentification.IsEmpty() && LexionName.IsEmpty() &&
               JactoName.IsEmpty();
    }
};

// Hexadecimal pairs (spaces allowed) into exactly count bytes; false for anything else.
bool ParseHexBytes(const UString& text, size_t count, std::vector<uint8_t>& bytes);

// The identity settings of the program's ISO port that a module is on; null without them.
const IdentitySetup* IdentityOf(Module& module);

// A foreign node known only by its address claim.
class Module_Passive : public Module_ISO {
public:
    explicit Module_Passive(uint64_t name = 0) : Name(name) {}
    uint64_t TypeCode() override { return Name; }
    // A claim of this NAME moves the record to the claimant's address; every claim counts as handled.
    bool Receive(const Frame& frame) override;

    uint64_t Name;
};

// A node the program runs on the bus: it claims an address before it may send.
class Module_Active : public Module_ISO {
public:
    enum : uint32_t { NotClaimed = 0, ClaimSent = 1, CannotClaim = 2, Claimed = 3 };
    // A claim that nobody contests for this long stands.
    static constexpr uint32_t kClaimMicroseconds = 250000;
    static constexpr uint32_t kFirstAddress = 10;
    static constexpr uint32_t kLastAddress = 253;

    Module_Active() { Node = kFirstAddress; }

    // The claim state machine; true once the node may send.
    bool Tick() override;
    // Requests and claims: a request for address claims to this node or to all is answered with the own
    // claim; a contested claim moves the node on, or, when its NAME says it cannot configure its address,
    // makes it send a cannot-claim (see the source). Both count as handled; other frames are not.
    bool Receive(const Frame& frame) override;
    // The NAME's self-configurable (arbitrary address capable) bit: the top bit of the last claim byte.
    bool IsSelfConfigurable();

    // Its own claim from its node address, with its NAME (TypeCode).
    bool SendClaim();

    uint32_t ClaimState = NotClaimed;
    uint32_t ClaimTime = 0;
};

// Base of the ISO steering and sprayer drivers: the controller, angle-sensor and switch sides over the
// device's status fields, and the command schedule.
class Module_CAN_ISO : public Module_Active,
                       public ControlModule::Control,
                       public ControlModule::Angle_Sensor,
                       public ControlModule::Switch {
public:
    // The drivers' commands go out at most this often.
    static constexpr uint32_t kCommandMicroseconds = 80000;

    // The claim, then SendCommand every 80 ms from the claim on; true while the node may send.
    bool Tick() override;
    // The claim handling; a driver's receive continues with what that leaves.
    bool Receive(const Frame& frame) override { return Module_Active::Receive(frame); }
    // The driver's command frames; nothing in the base.
    virtual void SendCommand() {}

    bool Start() override { return true; }
    void CopyTo(ControlModule::Base*& target) override { (void)target; }
    bool Serialize(UItem& node, uint8_t write) override {
        (void)node;
        (void)write;
        return false;
    }

    bool IsPowered() override { return Engaged; }
    bool IsEngaged(bool automaticOnly) override {
        (void)automaticOnly;
        return Engaged;
    }
    bool IsFault() override { return Fault || Fault2; }
    bool IsUnavailable() override { return !StatusSeen; }
    // Also refused while the device reports a fault (DeviceFault).
    bool CanEngage() override;
    bool UsesEngageMode2() override { return false; }
    bool IsModeActive() override { return false; }
    // Engaged when the device may be and the mode is not 0, automatic in mode 3; disengaged, the commands
    // are zeroed. Gives the engaged state.
    bool SetEngage(uint8_t mode) override;
    // Percent limited to -100..100, times 2, truncated toward zero. Gives true.
    bool SetRate(double percent, bool skip) override;
    double Reading1() override { return 0.0; }
    int16_t Value() override { return Reading; }

    bool IsReadingNegative() { return Engaged && Reading < 0; }
    bool IsReadingPositive() { return Engaged && Reading > 0; }

    // The one-line status of the driver: its name, address, seconds since the last status, and what
    // keeps it from steering.
    UString StatusText() override;

    uint8_t DeviceAddress = 0;
    uint32_t CommandTime = 0;
    int16_t RateCommand = 0;
    int16_t TargetCommand = 0;
    float DriverValue = 0;
    bool Engaged = false;
    bool Automatic = false;
    int16_t Reading = 0;
    int16_t Reading2 = 0;
    bool StatusOk = false;
    bool StatusB = false;
    bool Lockout = false;
    bool FlagB = false;
    bool Fault = false;
    bool StatusSeen = false;
    bool Ready = false;
    bool Fault2 = false;
    uint8_t Mode = 0;
    bool FlagC = false;
    uint32_t StatusWord = 0;
    bool EngagedSeen = false;
    uint32_t StatusTime = 0;

    // Why the driver holds back a command it cannot make without a setting; empty when nothing is
    // missing.
    UString MissingSetting;

protected:
    // A value truncated toward zero into 16 bits; not a number gives 0.
    static int16_t Truncate16(double value);
    // The device's fault as far as engagement goes: fault or fault2 unless a driver knows better.
    virtual bool DeviceFault() { return Fault || Fault2; }
    // After a status: a device that reports a fault while engaged is disengaged here, so that the role
    // sees the controller drop out.
    void SuperviseFault();
    // The short name the status text begins with.
    virtual const char* DriverName() { return "ISO"; }
    // The steering-node state into another driver object (for CopyTo and TransferLink).
    void CopyStateInto(Module_CAN_ISO& target) const;

    // Copies this driver into target, making one of its class when target is empty; a target of another
    // class is left alone.
    template <class D> static void CopyInto(D& self, ControlModule::Base*& target) {
        if (target == nullptr) target = static_cast<ControlModule::Control*>(new D);
        auto* control = dynamic_cast<ControlModule::Control*>(target);
        D* same = control != nullptr ? dynamic_cast<D*>(control) : nullptr;
        if (same != nullptr && same != &self) self.CopyStateInto(*same);
    }
    template <class D> static void TransferInto(D& self, Module*& target) {
        if (target == nullptr) target = new D;
        D* same = dynamic_cast<D*>(target);
        if (same == nullptr || same == &self) return;
        same->CopyLink(self);
        self.CopyStateInto(*same);
    }

private:
    bool commandStarted_ = false;
    // The engaged state the last command went out with.
    bool commandEngaged_ = false;
};

} // namespace CAN::ISO
