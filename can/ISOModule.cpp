/*
 * Implements the ISO bus side of the modules in layers. Helpers read and build address-claim
 * frames, Module_Passive follows a foreign node's address, Module_Active claims and defends one of
 * its own, and Module_CAN_ISO adds periodic steering commands. Tick and Receive share ClaimState
 * and Node: Receive can put the claim back to NotClaimed, and Tick then claims anew and holds
 * commands back until the address is settled.
 */
#include "ISOModule.h"

#include "UClock.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace CAN::ISO {

namespace {

uint8_t ByteAt(const Frame& frame, uint8_t index) {
    return index < frame.Length && index < Frame::kMaxLength ? frame.Data[index] : 0;
}

// A NAME as the other ISO nodes rank it in a contest for an address: the eight claim bytes read with data
// byte 0 the least significant, the lower value winning.
uint64_t ClaimRank(uint64_t name) {
    // Reverses the byte order: 0x0102030100860029 ranks as 0x2900860001030201, which is what
    // ReadLE64 gives for the same NAME on the wire.
    uint64_t rank = 0;
    for (int i = 0; i < 8; ++i)
        rank = rank << 8 | ((name >> (8 * i)) & 0xFF);
    return rank;
}

} // namespace

uint16_t ReadBE16(const Frame& frame, uint8_t offset) {
    return uint16_t(ByteAt(frame, offset) << 8 | ByteAt(frame, offset + 1));
}

uint32_t ReadBE32(const Frame& frame, uint8_t offset) {
    return uint32_t(ReadBE16(frame, offset)) << 16 | ReadBE16(frame, offset + 2);
}

void WriteName(uint64_t name, uint8_t data[8]) {
    for (int i = 0; i < 8; ++i)
        data[i] = uint8_t(name >> (56 - 8 * i));
}

Frame AddressClaim(uint64_t name, uint8_t sourceAddress) {
    uint8_t data[8];
    WriteName(name, data);
    return Frame(MakeId(6, kPfAddressClaim, kGlobal, sourceAddress), 0, 8, data);
}

Frame RequestForClaims(uint8_t sourceAddress) {
    const uint8_t data[3] = {0x00, kPfAddressClaim, 0x00};
    return Frame(MakeId(6, kPfRequest, kGlobal, sourceAddress), 0, 3, data);
}

bool IsAddressClaim(const Frame& frame) {
    return frame.Identifier.PduFormat() == kPfAddressClaim && frame.Identifier.PduSpecific() == kGlobal &&
           frame.Length == 8 && !frame.Remote;
}

// The passive record.

bool Module_Passive::Receive(const Frame& frame) {
    // Every claim frame counts as handled, but Node moves only for a valid claim carrying this
    // record's NAME.
    if (frame.Identifier.PduFormat() != kPfAddressClaim) return false;
    if (IsAddressClaim(frame) && ReadBE64(frame) == Name) Node = frame.Identifier.SourceAddress();
    return true;
}

// The claim state machine.

bool Module_Active::SendClaim() {
    return Send(AddressClaim(TypeCode(), uint8_t(Node)));
}

bool Module_Active::Tick() {
    const uint32_t now = TickMicroseconds();
    switch (ClaimState) {
    case NotClaimed:
        SendClaim();
        ClaimState = ClaimSent;
        ClaimTime = now;
        return false;
    case ClaimSent:
        // The address stays unused until the waiting time has passed; a move to another address
        // starts the wait again.
        if (!IsTimeUp(ClaimTime, kClaimMicroseconds, now)) return false;
        ClaimState = Claimed;
        ClaimTime = now;
        return true;
    case Claimed:
        return true;
    default:
        return false;
    }
}

bool Module_Active::IsSelfConfigurable() {
    // The flag is the top bit of the NAME's lowest byte: a NAME ending in 0x90 has it, one ending
    // in 0x29 does not.
    return (TypeCode() & 0x80) != 0;
}

bool Module_Active::Receive(const Frame& frame) {
    const ID id = frame.Identifier;
    if (id.PduFormat() == kPfRequest) {
        // Only a request for the address-claimed group, sent to this node or to all, is answered.
        const uint8_t to = id.PduSpecific();
        const bool forClaims = !frame.Remote && frame.Length >= 3 && frame.Data[0] == 0x00 &&
                               frame.Data[1] == kPfAddressClaim && frame.Data[2] == 0x00;
        if (forClaims && (to == kGlobal || (to == Node && Node != kNullAddress))) SendClaim();
        return true;
    }
    if (id.PduFormat() != kPfAddressClaim) return false;
    if (id.PduSpecific() != kGlobal || id.SourceAddress() != Node) return true;
    if (ClaimState != ClaimSent && ClaimState != Claimed) return true;
    // The ranks are compared only once the address is Claimed; during ClaimSent a rival claim
    // makes this node give way at once. An equal rank also gives way.
    if (ClaimState == Claimed) {
        if (frame.Length < 8) return true;
        // The NAME that ranks lower keeps the address, and claims it again so that the other node moves on.
        // The rank is the other nodes' reading of the bytes, so that both sides agree on the winner.
        if (ClaimRank(TypeCode()) < ReadLE64(frame)) {
            SendClaim();
            return true;
        }
    }
    // A node that cannot configure its address has nowhere else to go.
    if (IsSelfConfigurable() && ++Node <= kLastAddress) {
        ClaimState = NotClaimed;
        return true;
    }
    ClaimState = CannotClaim;
    Node = kNullAddress;
    SendClaim();
    return true;
}

// The steering-device base.

bool Module_CAN_ISO::Tick() {
    if (!Module_Active::Tick()) {
        commandStarted_ = false;
        return false;
    }
    const uint32_t now = TickMicroseconds();
    // The first tick after a settled claim sends at once, later ones wait for the period. Losing
    // the address clears commandStarted_, so a regained one starts the same way.
    const bool due = !commandStarted_ || PeriodDue(CommandTime, kCommandMicroseconds, now);
    if (!commandStarted_) {
        commandStarted_ = true;
        CommandTime = now;
    }
    if (!due) return true;
    // The first command after an engagement ended carries the device's disengage.
    std::optional<DisengageScope> disengage;
    // The optional keeps the scope object alive until the function returns, so it covers
    // SendCommand below.
    if (commandEngaged_ && !Engaged) disengage.emplace();
    commandEngaged_ = Engaged;
    SendCommand();
    return true;
}

bool Module_CAN_ISO::CanEngage() {
    return !Lockout && StatusSeen && Ready && !DeviceFault();
}

// Mode 0 disengages, 3 engages automatically and other modes engage manually. When CanEngage
// refuses, the call also ends an existing engagement. Disengaging clears both commands, so an old
// rate cannot return with the next engagement.
bool Module_CAN_ISO::SetEngage(uint8_t mode) {
    if (CanEngage()) {
        Engaged = mode != 0;
        Automatic = mode == 3;
    } else {
        Engaged = false;
        Automatic = false;
    }
    if (!Engaged) {
        RateCommand = 0;
        TargetCommand = 0;
    }
    return Engaged;
}

int16_t Module_CAN_ISO::Truncate16(double value) {
    if (!std::isfinite(value)) return 0;
    // Clamping comes before the cast, since converting an out-of-range double is undefined: 40000
    // gives 32767 and -1.9 gives -1.
    return int16_t(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

bool Module_CAN_ISO::SetRate(double percent, bool skip) {
    (void)skip;
    // The command counts half percents: 37.3 becomes 74 and 150 becomes 200. NaN and infinity give
    // 0, so a broken value does not turn into full rate.
    if (!std::isfinite(percent)) percent = 0.0;
    RateCommand = Truncate16(std::clamp(percent, -100.0, 100.0) * 2.0);
    return true;
}

void Module_CAN_ISO::SuperviseFault() {
    if (Engaged && DeviceFault()) SetEngage(0);
}

UString Module_CAN_ISO::StatusText() {
    const double seconds = StatusTime != 0 ? double(TickMicroseconds() - StatusTime) * 1e-6 : 0.0;
    const char* state = "";
    // The first match is shown, so a lockout stays hidden behind a fault.
    if (ClaimState == CannotClaim)
        state = " Cannot claim";
    else if (!MissingSetting.IsEmpty())
        state = " Not set up";
    else if (!StatusSeen)
        state = " No status";
    else if (DeviceFault())
        state = " Fault";
    else if (Lockout)
        state = " Lockout";
    UString text = UString::Format("%s[%u](%.2fs%s)", DriverName(), unsigned(Node), seconds, state);
    if (!MissingSetting.IsEmpty()) text = text.ConcatChars(" ").Concat(MissingSetting);
    return text;
}

// The claim state, Node, commandStarted_ and commandEngaged_ are not copied, so the target goes on
// with its own address. A field added to the device state needs its own line here.
void Module_CAN_ISO::CopyStateInto(Module_CAN_ISO& target) const {
    target.DeviceAddress = DeviceAddress;
    target.CommandTime = CommandTime;
    target.RateCommand = RateCommand;
    target.TargetCommand = TargetCommand;
    target.DriverValue = DriverValue;
    target.Engaged = Engaged;
    target.Automatic = Automatic;
    target.Reading = Reading;
    target.Reading2 = Reading2;
    target.StatusOk = StatusOk;
    target.StatusB = StatusB;
    target.Lockout = Lockout;
    target.FlagB = FlagB;
    target.Fault = Fault;
    target.StatusSeen = StatusSeen;
    target.Ready = Ready;
    target.Fault2 = Fault2;
    target.Mode = Mode;
    target.FlagC = FlagC;
    target.StatusWord = StatusWord;
    target.EngagedSeen = EngagedSeen;
    target.StatusTime = StatusTime;
}

} // namespace CAN::ISO
