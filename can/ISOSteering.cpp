/*
 * Each steering driver here turns a device's status frames into shared fields such as Reading,
 * Fault, StatusOk and EngagedSeen, and turns the stored command into the frame that device
 * expects. Receive offers a frame to the base class first and decodes it only if the base did not
 * take it. Fendt and Lexion also announce themselves with a multi-packet broadcast that
 * SendCommand queues and later ticks send out packet by packet. The Topcon driver sends no
 * steering command of its own here but keeps an angle estimate, and the EZ-Steer driver sends its
 * rate straight from Tick.
 */
#include "ISOSteering.h"

#include "PCManager.h"
#include "UClock.h"
#include "UFile.h"
#include "UItem.h"
#include "UPlatform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace CAN::ISO {

namespace {

constexpr uint8_t kPfGuidanceCurvature = 0xAD;
constexpr uint8_t kPfGuidanceStatus = 0xAC;
constexpr uint8_t kEngagedByte = 0xFD;
constexpr uint8_t kIdleByte = 0xFC;

// Advances a period's stamp; true when the period has passed. The stamp jumps to now when it is still a
// period behind.
bool PeriodPassed(uint32_t& stamp, uint32_t period, uint32_t now) {
    // With a period of 100000 and a stamp of 0, a call at 130000 moves the stamp to 100000, so the
    // lateness does not add up. A call at 250000 would leave the stamp still 150000 behind, so it
    // becomes 250000 and the missed periods are not made up in a burst.
    if (!IsTimeUp(stamp, period, now)) return false;
    stamp += period;
    if (IsTimeUp(stamp, period, now)) stamp = now;
    return true;
}

// The frame must be addressed to this node: for these peer-to-peer formats the PDU-specific byte
// is the destination, so a frame sent to another address does not match.
bool FromDevice(const Frame& frame, uint8_t pf, uint8_t device, uint32_t node) {
    const ID id = frame.Identifier;
    return !frame.Remote && id.PduFormat() == pf && id.SourceAddress() == device && id.PduSpecific() == node;
}

// The machine has gone quiet (or never spoke): the identification is due again.
bool MachineSilent(uint32_t statusTime, uint32_t now) {
    // Zero serves as the mark for no status received yet.
    return statusTime == 0 || IsTimeUp(statusTime, kIdentifyMicroseconds, now);
}

// Once at the first call, then every 5 s while the machine stays silent.
bool IdentificationDue(bool& identified, uint32_t& stamp, uint32_t statusTime, uint32_t now) {
    // The first call fires even if the machine is already talking; after that both the 5 s since
    // the last identification and the silence are needed.
    if (!identified || (IsTimeUp(stamp, kIdentifyMicroseconds, now) && MachineSilent(statusTime, now))) {
        identified = true;
        stamp = now;
        return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Settings and helpers.

bool IdentitySetup::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "FendtIdentification", &FendtIdentification, UString());
    UDBase::SerializeString(node, write, "LexionIdentification", &LexionIdentification, UString());
    UDBase::SerializeString(node, write, "LexionName", &LexionName, UString());
    UDBase::SerializeString(node, write, "JactoName", &JactoName, UString());
    return true;
}

// Reads exactly count bytes as pairs of hex digits, with white space allowed between pairs but not
// inside one: for a count of 2, "0A 1f" gives 0x0A and 0x1F, while "0 A" fails. After a failure
// the vector may hold the bytes read so far, so callers must go by the result.
bool ParseHexBytes(const UString& text, size_t count, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int high = -1;
    for (const char* c = text.NarrowText(); *c != 0; ++c) {
        if (std::isspace(static_cast<unsigned char>(*c))) {
            if (high >= 0) return false;
            continue;
        }
        const int digit = HexDigit(*c);
        // The size test stands before the digit is used, so one digit too many fails the whole
        // text instead of being dropped.
        if (digit < 0 || bytes.size() == count) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    // A lone last digit leaves high set and fails, as does a text that is too short.
    return high < 0 && bytes.size() == count;
}

// Null when the module has no bus port or the port is not a PCManager; callers treat that like a
// setting that is not filled in.
const IdentitySetup* IdentityOf(Module& module) {
    auto* pc = module.BusPort != nullptr ? dynamic_cast<PCManager*>(module.BusPort) : nullptr;
    return pc != nullptr ? &pc->Setup->Iso : nullptr;
}

// The fraction goes before the scaling, so codes move in steps of 4: 12.7 becomes 12, then 8044 x
// 4 = 32176. Zero curvature is 32128.
uint16_t CurvatureCode(double k) {
    // NaN would pass through the clamp and make the integer conversion undefined, so a non-finite
    // curvature is sent as straight ahead.
    if (!std::isfinite(k)) k = 0.0;
    return uint16_t(std::clamp((std::trunc(k) + 8032.0) * 4.0, 0.0, double(0xFAFF)));
}

// The header always comes first in the result, even for an empty payload, so callers may use
// frames[0] without a test. Packet count and sequence number are one byte each, which limits a
// payload to 255 x 7 = 1785 bytes.
std::vector<Frame> Broadcast(uint8_t priority, uint8_t sourceAddress, uint32_t pgn,
                             const std::vector<uint8_t>& payload) {
    std::vector<Frame> frames;
    // Rounds up: 15 bytes give 21 / 7 = 3 packets, the last with one payload byte.
    const size_t packets = (payload.size() + 6) / 7;
    const uint8_t header[8] = {0x20,
                               uint8_t(payload.size()),
                               uint8_t(payload.size() >> 8),
                               uint8_t(packets),
                               0xFF,
                               uint8_t(pgn),
                               uint8_t(pgn >> 8),
                               uint8_t(pgn >> 16)};
    frames.emplace_back(MakeId(priority, kPfTransportConnection, kGlobal, sourceAddress), 0, 8, header);
    for (size_t packet = 0; packet < packets; ++packet) {
        uint8_t data[8];
        std::fill(data, data + 8, 0xFF);
        // Sequence numbers start at 1, not 0.
        data[0] = uint8_t(packet + 1);
        for (size_t i = 0; i < 7 && packet * 7 + i < payload.size(); ++i)
            data[1 + i] = payload[packet * 7 + i];
        frames.emplace_back(MakeId(priority, kPfTransportData, kGlobal, sourceAddress), 0, 8, data);
    }
    return frames;
}

void PacedBroadcast::Add(const Frame& frame, bool paced) {
    // Frames are appended behind whatever is still waiting, so callers check IsActive first to
    // keep two broadcasts from running into each other.
    steps_.push_back(Entry{frame, paced});
}

// Unpaced frames go out in the same call as their predecessor, while a paced one ends the call
// until its gap has passed. The time is read once, so a paced frame right behind one just sent
// sees no time passed and waits for a later call.
void PacedBroadcast::Step(Module& module) {
    const uint32_t now = TickMicroseconds();
    while (next_ < steps_.size()) {
        const Entry& entry = steps_[next_];
        if (entry.paced && !IsTimeUp(last_, kPacketMicroseconds, now)) return;
        module.Send(entry.frame);
        last_ = now;
        ++next_;
    }
    // Emptying the list and the index together makes IsActive false and readies the object for the
    // next broadcast.
    steps_.clear();
    next_ = 0;
}

// Sauer-Danfoss PVED-CL.

Module_SD_PVED_CL::Module_SD_PVED_CL() {
    Node = 28;
    DeviceAddress = 19;
}

// Handles two kinds of frame from the valve: the guidance status, which is reported as handled,
// and parameter replies, which are stored and logged but still give false.
bool Module_SD_PVED_CL::Receive(const Frame& frame) {
    if (Module_CAN_ISO::Receive(frame)) return true;
    if (FromDevice(frame, kPfGuidanceStatus, DeviceAddress, Node)) {
        const uint32_t now = TickMicroseconds();
        StatusTime = LastSeen = now;
        // Undoes CurvatureCode: 32176 / 4 - 8032 = 12.
        Reading = int16_t(ReadLE16(frame, 0) / 4 - 8032);
        // A frame too short for the status byte reads it as 0, which the test of bits 4 and 5
        // below turns into a fault.
        const uint8_t b = frame.Length > 2 ? frame.Data[2] : 0;
        // As a signed byte only 0x40 to 0x7F exceed 63, so this is true exactly when bit 7 is
        // clear and bit 6 is set.
        Lockout = int8_t(b) > 63;
        // Bits 4 and 5 must read 01; each other pattern counts as a fault.
        Fault = (b & 0x30) != 0x10;
        Ready = true;
        StatusOk = Fault2 = (b & 3) == 1;
        // The device's confirmation counts only while this driver is itself engaging.
        EngagedSeen = Engaged && StatusOk;
        StatusSeen = true;
        SuperviseFault();
        return true;
    }
    // A parameter reply starts with 4001 high byte first, but the number and value behind it are
    // low byte first.
    if (FromDevice(frame, kPfProprietaryA, DeviceAddress, Node) && frame.Length >= 3 &&
        ReadBE16(frame, 0) == kParameterReply) {
        // Bytes past the length read as 0.
        const uint16_t number = ReadLE16(frame, 2);
        const uint32_t value = ReadLE32(frame, 4);
        bool found = false;
        // A known parameter is overwritten in place, so the list grows only with numbers not met
        // before.
        for (ParameterType& entry : Parameters) {
            if (entry.Number != number) continue;
            entry.Value = value;
            found = true;
        }
        if (!found) Parameters.Add(ParameterType{number, value});
        LogParameter(number, value);
    }
    return false;
}

void Module_SD_PVED_CL::LogParameter(uint16_t number, uint32_t value) {
    const UString folder = LogDirectory();
    if (folder.IsEmpty()) return;
    const UString path = folder.ConcatChars("/").ConcatChars(kLogName);
    // The log keeps its newest part and the one before it.
    std::error_code error;
    const std::filesystem::path file(path.NarrowText());
    // For a missing file the size comes back as the largest value together with an error, so the
    // error test keeps a first run from trying to rotate. It has to stand after the size call that
    // sets it.
    if (std::filesystem::file_size(file, error) >= kLogLimitBytes && !error) {
        std::filesystem::path older = file;
        // PVED_CL.csv becomes PVED_CL.old.csv, and the previous file of that name is removed
        // first. Errors in these steps are ignored, and logging goes on with whatever file is
        // there.
        older.replace_extension(".old.csv");
        std::filesystem::remove(older, error);
        std::filesystem::rename(file, older, error);
    }
    UFile log;
    if (!log.Open(path, UFile::ModeAppend | UFile::ModeText)) return;
    char line[40];
    // The top of the range is written as negative numbers: 0xFFFFFFFF is logged as -1 and
    // 0xFFFF0001 as -65535, while 0xFFFF0000 stays unsigned.
    if (value >= 0xFFFF0001u)
        std::snprintf(line, sizeof line, "%u,%ld\n", unsigned(number), long(int32_t(value)));
    else
        std::snprintf(line, sizeof line, "%u,%lu\n", unsigned(number), static_cast<unsigned long>(value));
    log.WriteChars(line);
    // Closed without a sync to the disk: this runs in the guidance cycle, which must not wait for the card.
    log.Close();
}

// The curvature is sent low byte first whether or not the driver is engaged; only the third byte
// tells the valve to act on it.
void Module_SD_PVED_CL::SendCommand() {
    const uint16_t code = CurvatureCode(RateCommand);
    const uint8_t data[8] = {
        uint8_t(code), uint8_t(code >> 8), Engaged ? kEngagedByte : kIdleByte, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Send(Frame(MakeId(3, kPfGuidanceCurvature, DeviceAddress, uint8_t(Node)), 0, 8, data));
}

// AGCO MT.

Module_AGCO_MT::Module_AGCO_MT() {
    Node = 28;
    DeviceAddress = 240;
}

bool Module_AGCO_MT::Receive(const Frame& frame) {
    if (Module_CAN_ISO::Receive(frame)) return true;
    // Two leading bytes mark the status among other proprietary frames from the same address.
    if (!FromDevice(frame, kPfProprietaryA, DeviceAddress, Node) || frame.Length < 2 ||
        frame.Data[0] != 0xF0 || frame.Data[1] != 0x20)
        return false;
    const uint32_t now = TickMicroseconds();
    LastSeen = StatusTime = now;
    Reading = int16_t(ReadBE16(frame, 2) / 4 - 8032);
    // The word carries all flags, with the mode in its low four bits. For 0x0442 bits 10, 6 and 1
    // are set: no fault, ready, mode 2, and StatusOk is true because bit 4 is clear.
    const uint16_t w = ReadBE16(frame, 4);
    const auto bit = [w](int n) { return (w >> n & 1) != 0; };
    Lockout = bit(14);
    FlagB = bit(12);
    // Bit 10 is inverted: set means healthy, so a frame too short to hold the word reads as a
    // fault.
    Fault = !bit(10);
    StatusSeen = true;
    Ready = bit(6);
    Fault2 = bit(4);
    Mode = uint8_t(w & 0x0F);
    StatusOk = bit(10) && bit(6) && !bit(4);
    StatusB = Mode == 2;
    EngagedSeen = Engaged && StatusOk;
    SuperviseFault();
    return true;
}

void Module_AGCO_MT::SendCommand() {
    // Same code as for the PVED-CL, but sent high byte first behind two fixed bytes.
    const uint16_t code = CurvatureCode(RateCommand);
    const uint8_t data[8] = {
        0xF0, 0x1F, uint8_t(code >> 8), uint8_t(code), Engaged ? kEngagedByte : kIdleByte, 0xFF, 0xFF, 0xFF};
    Send(Frame(MakeId(6, kPfProprietaryA, DeviceAddress, uint8_t(Node)), 0, 8, data));
}

// Fendt.

Module_AGCO_Fendt::Module_AGCO_Fendt() {
    Node = 44;
    DeviceAddress = 240;
}

bool Module_AGCO_Fendt::Receive(const Frame& frame) {
    if (Module_CAN_ISO::Receive(frame)) return true;
    if (!FromDevice(frame, kPfProprietaryA, DeviceAddress, Node) || frame.Length < 2 || frame.Data[0] != 5)
        return false;
    // This message ends the engagement and zeroes both commands, so an old target cannot act at
    // the next engagement. It leaves StatusTime alone, so it does not count as a sign of life for
    // the identification, and Fault stays set until the next regular status.
    if (frame.Data[1] == 0x1A) {
        // The machine dropped the steering.
        Fault = true;
        Automatic = Engaged = EngagedSeen = StatusOk = false;
        RateCommand = TargetCommand = 0;
        return false;
    }
    if (frame.Data[1] != 0x0A || frame.Length < 6) return false;
    const uint32_t now = TickMicroseconds();
    LastSeen = StatusTime = now;
    StatusSeen = StatusOk = Ready = true;
    Fault = false;
    // Latches: once seen while engaged it stays set through later status frames, and in this
    // method only the drop message above clears it.
    EngagedSeen = EngagedSeen || Engaged;
    // Bytes 2 and 3 form the upper half, bytes 6 and 7 the lower half, which stays 0 in a six-byte
    // frame.
    StatusWord = uint32_t(ReadBE16(frame, 2)) << 16;
    if (frame.Length >= 7) StatusWord += ReadBE16(frame, 6);
    Reading2 = int16_t(ReadBE16(frame, 4));
    return true;
}

bool Module_AGCO_Fendt::SetTarget(double value) {
    TargetCommand = Truncate16(value);
    return true;
}

// Packets of the broadcast go out only while the base tick succeeds; otherwise the rest stays
// queued.
bool Module_AGCO_Fendt::Tick() {
    if (!Module_CAN_ISO::Tick()) return false;
    identification_.Step(*this);
    return true;
}

// Sends the identification when it is due, then the steering command each time. A missing
// identification setting only raises the status text and does not hold back the command.
void Module_AGCO_Fendt::SendCommand() {
    const uint32_t now = TickMicroseconds();
    if (IdentificationDue(identified_, identifyTime_, StatusTime, now)) {
        SendClaim();
        const IdentitySetup* identity = IdentityOf(*this);
        std::vector<uint8_t> payload;
        if (identity != nullptr &&
            ParseHexBytes(identity->FendtIdentification, IdentitySetup::kFendtBytes, payload)) {
            MissingSetting = UString();
            // A broadcast still under way is left to finish, since a second header would break
            // into its packets.
            if (!identification_.IsActive()) {
                const std::vector<Frame> frames = Broadcast(6, uint8_t(Node), kIdentificationGroup, payload);
                // Only the header, frame 0, is unpaced, so the Step below sends it in this same
                // cycle and leaves the data packets to later ticks.
                for (size_t i = 0; i < frames.size(); ++i)
                    identification_.Add(frames[i], i > 0);
                identification_.Step(*this);
            }
        } else {
            MissingSetting = UString("Fendt identification not set");
        }
    }
    // Negative values go out as 16-bit two's complement, high byte first: a RateCommand of -3 in
    // automatic gives -150, then 65386, sent as 0xFF 0x6A.
    int32_t v = Automatic ? int32_t(RateCommand) * 50 : int32_t(TargetCommand);
    if (v < 0) v += 65536;
    const uint16_t word = uint16_t(std::clamp(v, 0, 65535));
    const uint8_t data[6] = {5, 9, uint8_t(Engaged ? 7 : 6), 10, uint8_t(word >> 8), uint8_t(word)};
    Send(Frame(MakeId(3, kPfProprietaryA, DeviceAddress, uint8_t(Node)), 0, 6, data));
}

// Lexion.

Module_AGCO_Lexion::Module_AGCO_Lexion() {
    Node = 246;
    DeviceAddress = 240;
}

// Status comes from the valve to the command address, not to the driver's own node, hence the
// separate address test. The frame is decoded but reported as not handled.
bool Module_AGCO_Lexion::Receive(const Frame& frame) {
    if (Module_CAN_ISO::Receive(frame)) return true;
    const ID id = frame.Identifier;
    if (frame.Remote || id.PduFormat() != kPfGuidanceStatus || id.PduSpecific() != kCommandAddress ||
        id.SourceAddress() != kValveAddress)
        return false;
    // Worked out in 32 bits because the product can leave the 16-bit range: 32247 gives 1000,
    // while a raw 0 gives -321470 and is clamped to -32768.
    const int32_t angle = (int32_t(ReadLE16(frame, 0)) - 32147) * 10;
    Reading2 = int16_t(std::clamp(angle, -32768, 32767));
    const uint32_t now = TickMicroseconds();
    LastSeen = StatusTime = now;
    StatusSeen = StatusOk = Ready = true;
    const uint8_t b = frame.Length > 2 ? frame.Data[2] : 0;
    const bool bit2 = (b & 4) != 0;
    // Only the fall of bit 2 while engaged is a fault, so the time before the machine first
    // confirms does not count as one. The previous bit must be stored after this comparison.
    if (!Engaged)
        Fault = false;
    else if (previousBit2_ && !bit2)
        Fault = true;
    previousBit2_ = bit2;
    EngagedSeen = bit2;
    StatusWord = b;
    // An exact match: any further bit set in the byte makes the override false.
    FlagC = b == 0x40;
    SuperviseFault();
    return false;
}

bool Module_AGCO_Lexion::CanEngage() {
    const IdentitySetup* identity = IdentityOf(*this);
    std::vector<uint8_t> name;
    return identity != nullptr && ParseHexBytes(identity->LexionName, 8, name) && Module_CAN_ISO::CanEngage();
}

bool Module_AGCO_Lexion::SetTarget(double value) {
    TargetCommand = Truncate16(value);
    return true;
}

bool Module_AGCO_Lexion::Tick() {
    if (!Module_CAN_ISO::Tick()) return false;
    identification_.Step(*this);
    return true;
}

// Parses the settings at each call, so a change takes effect without a restart. Without the second
// NAME nothing is sent; without the identification only the broadcast is left out.
void Module_AGCO_Lexion::SendCommand() {
    const uint32_t now = TickMicroseconds();
    const IdentitySetup* identity = IdentityOf(*this);
    std::vector<uint8_t> name;
    std::vector<uint8_t> payload;
    const bool named = identity != nullptr && ParseHexBytes(identity->LexionName, 8, name);
    const bool described = identity != nullptr && ParseHexBytes(identity->LexionIdentification,
                                                                IdentitySetup::kLexionBytes, payload);
    if (!named) {
        // Its commands come from an address that only the second NAME may claim.
        MissingSetting = UString("Lexion NAME not set");
        return;
    }
    MissingSetting = described ? UString() : UString("Lexion identification not set");
    if (IdentificationDue(identified_, identifyTime_, StatusTime, now)) {
        uint64_t second = 0;
        // The first byte of the text becomes the most significant byte of the NAME.
        for (uint8_t byte : name)
            second = second << 8 | byte;
        // The claim of the command address has to go out before the broadcast and the curvature
        // commands, as both use that address as their source.
        Send(RequestForClaims(kNullAddress));
        Send(AddressClaim(second, kCommandAddress));
        Send(RequestForClaims(kCommandAddress));
        if (described && !identification_.IsActive()) {
            const std::vector<Frame> frames = Broadcast(7, kCommandAddress, kIdentificationGroup, payload);
            identification_.Add(frames[0], false);
            // The request goes out right behind the header, so the first data packet keeps its gap
            // from this request.
            identification_.Add(RequestForClaims(kCommandAddress), false);
            for (size_t i = 1; i < frames.size(); ++i)
                identification_.Add(frames[i], true);
            identification_.Step(*this);
        }
    }
    // The first call only starts the period, so the first command follows the claim by at least
    // 100 ms.
    if (!curvatureStarted_) {
        curvatureStarted_ = true;
        curvatureTime_ = now;
        return;
    }
    if (!PeriodPassed(curvatureTime_, kCurvatureMicroseconds, now)) return;
    // The reverse of the scaling in Receive: a target of 1000 gives 32247. The integer division
    // drops the last digit, so 1009 gives the same code.
    const uint16_t code = uint16_t(TargetCommand / 10 + 32147);
    const uint8_t data[8] = {
        uint8_t(code), uint8_t(code >> 8), Engaged ? kEngagedByte : kIdleByte, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Send(Frame(MakeId(3, kPfGuidanceCurvature, kValveAddress, kCommandAddress), 0, 8, data));
}

// Topcon steering-wheel motor.

Module_Topcon_MDU::Module_Topcon_MDU() {
    Node = 44;
    DeviceAddress = 240;
}

bool Module_Topcon_MDU::Receive(const Frame& frame) {
    if (Module_CAN_ISO::Receive(frame)) return true;
    // The mask drops the top priority bit, so 0x06006F68 and 0x16006F68 both match.
    if (!frame.Remote && (frame.Identifier.Value() & 0x0FFFFFFF) == kTurnId) {
        const int16_t r = int16_t(ReadLE16(frame, 0));
        // A count of 825 moves the estimate by 825 x 20 / 55 / 15 = 20 degrees.
        Estimate += UDegree(double(r) * 20.0 / 55.0 / 15.0);
    }
    return true;
}

// The estimate is corrected even when the base tick fails, and the base's result is passed on
// afterwards. The first tick only notes the time, having no earlier one to measure from.
bool Module_Topcon_MDU::Tick() {
    const bool result = Module_CAN_ISO::Tick();
    const uint32_t now = TickMicroseconds();
    // The estimate is drawn toward the reference by the time since the previous tick.
    if (ticked_) {
        // The unsigned difference stays right when the microsecond counter wraps.
        const double seconds = double(now - tickTime_) * 1e-6;
        // After a gap of a second or more the estimate jumps to the reference. Otherwise a 20 ms
        // tick closes 0.4 percent of the gap: 5 degrees shrink by 0.02.
        if (seconds >= 1.0)
            Estimate = ReferenceAngle;
        else
            Estimate += (ReferenceAngle - Estimate) * (0.2 * seconds);
    }
    ticked_ = true;
    tickTime_ = now;
    return result;
}

int16_t Module_Topcon_MDU::Value() {
    // Hundredths of a degree, cut off and held to 200 degrees either way, which fits the 16-bit
    // result.
    return int16_t(std::clamp(std::trunc(Estimate.Value() * 100.0), -20000.0, 20000.0));
}

void Module_Topcon_MDU::Set(double a, double b) {
    (void)b;
    // A non-finite angle is ignored and the last good reference stays in use.
    if (std::isfinite(a)) ReferenceAngle = UDegree(UDegree::Wrap(a));
}

// Trimble EZ-Steer.

Module_Trimble_EZSteer::Module_Trimble_EZSteer() {
    Node = 77;
}

bool Module_Trimble_EZSteer::Tick() {
    if (!Module_Active::Tick()) {
        // Losing the active state restarts the period, so the first command comes a full period
        // after activity returns.
        commandStarted_ = false;
        return false;
    }
    const uint32_t now = TickMicroseconds();
    if (!commandStarted_) {
        commandStarted_ = true;
        CommandTime = now;
        return true;
    }
    // The period is tested before Engaged, so the stamp keeps moving while disengaged.
    if (!PeriodPassed(CommandTime, kCommandMicroseconds, now) || !Engaged) return true;
    // The unsigned form keeps the sign as two's complement: -100 goes out as 0x9C 0xFF 0xFF 0xFF.
    const uint32_t rate = uint32_t(RateValue);
    const uint8_t data[8] = {
        uint8_t(Node),      0x10, 9, 0, uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16),
        uint8_t(rate >> 24)};
    Send(Frame(MakeId(6, kPfProprietaryA, DeviceAddress, uint8_t(Node)), 0, 8, data));
    return true;
}

bool Module_Trimble_EZSteer::Receive(const Frame& frame) {
    if (Module_Active::Receive(frame)) return true;
    if (FromDevice(frame, kPfProprietaryA, DeviceAddress, Node) && frame.Length >= 3 &&
        frame.Data[0] == DeviceAddress && frame.Data[1] == 3 && frame.Data[2] == 0x20) {
        ReadingTime = TickMicroseconds();
        // The reading arrives high byte first, unlike the rate, which is sent low byte first.
        Reading = int32_t(ReadBE32(frame, 4));
    }
    return false;
}

bool Module_Trimble_EZSteer::SetRate(double value, bool skip) {
    (void)skip;
    // The clamp keeps the value within 16 bits, so the product with 100 fits 32 bits; NaN and
    // infinity become 0. 12.9 is stored as 1200.
    const double whole = std::isfinite(value) ? std::clamp(std::trunc(value), -32768.0, 32767.0) : 0.0;
    RateValue = int32_t(int16_t(whole)) * 100;
    return true;
}

} // namespace CAN::ISO
