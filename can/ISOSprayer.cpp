/*
 * Two sprayer drivers translate between CAN frames and the shared applicator, implement and
 * machine records. Incoming frames are decoded in Receive, which fills the drivers' status fields,
 * the applicator state and the single MachineReport, and hands complete section layouts to
 * SectionSync. Outgoing frames come from Tick, which sends nothing of its own until the address
 * claim stands, then reports section mask, target rate and master state on a fixed period, and
 * some of them at once when they change. The boom of the first driver is read step by step, count
 * first and then one section per answer, while the second collects widths and nozzle counts from
 * several senders before it publishes them.
 */
#include "ISOSprayer.h"

#include "ApplicatorType.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "GPSReceiver.h"
#include "ImplementSetup.h"
#include "UClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace CAN::ISO {

namespace {

constexpr uint8_t kPfCurvatureCommand = 0xAD;
constexpr uint8_t kPfGuidanceStatus = 0xAC;

// Truncates toward zero and saturates, so 70000 becomes 65535 and 12.9 becomes 12. Infinity counts
// as not finite and gives 0, not the upper limit.
uint16_t ClampU16(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    return value >= 65535.0 ? 65535 : uint16_t(value);
}

// Byte i of a mask: sections 8i to 8i + 7.
uint8_t MaskByte(const Bits256& mask, uint8_t index) {
    // The lowest section of the group lands in bit 0: with index 1, section 10 sets 0x04.
    uint8_t byte = 0;
    for (uint8_t bit = 0; bit < 8; ++bit)
        if (mask.Test(uint16_t(index * 8 + bit))) byte |= uint8_t(1u << bit);
    return byte;
}

ApplicatorType* Applicator() {
    return CAN::CurrentSetup::Applicator();
}

Bits256 CurrentSections() {
    ApplicatorType* applicator = Applicator();
    // Without an applicator a default-constructed mask stands in, so callers need no null test.
    return applicator != nullptr ? applicator->State().SectionOutput : Bits256();
}

bool MasterOn() {
    ApplicatorType* applicator = Applicator();
    return applicator != nullptr &&
           (applicator->State().ApplicationOn != 0 || applicator->State().ApplicationOn2 != 0);
}

// Points into the applicator's own list, and is null when there is no applicator or the list is
// empty.
BinType* FirstBin() {
    ApplicatorType* applicator = Applicator();
    return applicator != nullptr && applicator->Bins.Count() > 0 ? &applicator->Bins.Get(0) : nullptr;
}

// Only the first bin's area rate counts; without a bin the target is 0.
double TargetRate() {
    BinType* bin = FirstBin();
    return bin != nullptr ? bin->Setup().Rate.Area : 0.0;
}

void ReportDirection(int8_t direction) {
    // Value, validity and time are set together, so a reader can judge the age of the direction it
    // finds.
    MachineReport& machine = Machine();
    machine.DirectionValid = true;
    machine.DirectionTime = TickMicroseconds();
    machine.Direction = direction;
}

// -1 when bit 1 is set, else bit 2.
int8_t JactoDirection(uint8_t byte) {
    if (byte & 0x02) return -1;
    return (byte & 0x04) ? 1 : 0;
}

// Two decimal digits, one per nibble: 47 becomes 0x47. Hundreds are dropped, so 123 becomes 0x23.
uint8_t Bcd(uint32_t value) {
    value %= 100;
    return uint8_t((value / 10) << 4 | value % 10);
}

} // namespace

MachineReport& Machine() {
    // One instance for the whole program: both drivers write to it, and the last report wins.
    static MachineReport report;
    return report;
}

// Splits a rate into mantissa times ten to the exponent, multiplying by 10 at most three times to
// keep decimals. 12.5 gives 12500 and -3; 200 gives 20000 and -2. Not finite, negative or tiny
// rates give 0 and 0.
void EncodeRate(double rate, uint16_t& mantissa, int8_t& exponent) {
    mantissa = 0;
    exponent = 0;
    if (!std::isfinite(rate) || rate < 0.0001) return;
    int8_t steps = 0;
    // The bound keeps the next product within 16 bits: anything below 6553 times 10 stays below
    // 65530.
    while (steps < 3 && rate < 6553) {
        rate *= 10;
        ++steps;
    }
    // 16 bits and no positive exponent: a larger rate is sent as the largest the field holds.
    mantissa = ClampU16(rate);
    exponent = int8_t(-steps);
}

// EUSprayer.

bool Module_EUSprayer::SetTarget(double value) {
    TargetCommand = Truncate16(value);
    // Keeps the fraction that TargetCommand loses, because Tick sends the command in quarter
    // units. A value that is not finite becomes 0.
    DriverValue = std::isfinite(value) ? float(value) : 0.0f;
    return true;
}

bool Module_EUSprayer::Receive(const Frame& frame) {
    // Claims and claim requests taken by the base go no further here.
    if (Module_CAN_ISO::Receive(frame)) return false;
    const ID id = frame.Identifier;
    const uint32_t now = TickMicroseconds();
    if (id.SourceAddress() == kMachine && id.PduSpecific() == kOwnAddress &&
        id.PduFormat() == kPfProprietaryA && frame.Length == 8 && frame.Data[0] == 0) {
        const uint8_t b = frame.Data[1];
        // This frame refreshes the status time but leaves StatusSeen alone; only the steering
        // status below sets that, and the base's IsUnavailable depends on it.
        StatusTime = now;
        StatusB = (b & 0x01) != 0;
        ReportDirection((b & 0x01) ? -1 : 1);
        FlagC = (b & 0x04) != 0;
        Fault = (b & 0x40) != 0;
        // Must follow the assignment of Fault, since the supervision judges the stored fault
        // flags. The steering branch does the same for Fault2.
        SuperviseFault();
    } else if (id.SourceAddress() == kSteering && id.PduSpecific() == kOwnAddress &&
               id.PduFormat() == kPfGuidanceStatus && frame.Length == 8) {
        // Quarter units around an offset, the counterpart of the command in Tick: raw 32128 gives
        // 0, 32132 gives 1 and 0 gives -8032.
        Reading2 = Truncate16(ReadLE16(frame, 0) * 0.25 - 8032);
        StatusTime = now;
        LastSeen = now;
        StatusSeen = true;
        const uint8_t b = frame.Data[2];
        Fault2 = (b & 0x01) != 0;
        StatusOk = (b & 0x04) != 0;
        Ready = (b & 0x10) != 0;
        Lockout = (b & 0x40) != 0;
        SuperviseFault();
    } else if (id.SourceAddress() == kBoom && id.PduSpecific() == kBoomSource &&
               id.PduFormat() == kPfProprietaryA && frame.Length >= 1) {
        // Only the type byte is known to be present here; Boom checks the length that each type
        // needs.
        Boom(frame);
    }
    return false;
}

void Module_EUSprayer::BoomMessage(const uint8_t* data, uint8_t length) {
    // The source is kBoomSource, not the claimed Node, and Receive accepts boom frames only when
    // they are addressed to that same value.
    Send(Frame(MakeId(6, kPfProprietaryA, kBoom, kBoomSource), 0, length, data));
}

void Module_EUSprayer::Boom(const Frame& frame) {
    const uint8_t* d = frame.Data;
    switch (d[0]) {
    case 17:
    case 18: {
        if (frame.Length < 8) return;
        ApplicatorType* applicator = Applicator();
        if (applicator != nullptr)
            std::copy(d + 1, d + 8,
                      d[0] == 17 ? applicator->State().StatusBlock1 : applicator->State().StatusBlock2);
        // The first type 17 frame starts the section dialogue, once per driver object: request 32
        // brings the count, then request 33 brings the sections one by one. It starts even without
        // an applicator.
        if (d[0] == 17 && !widthsRequested_) {
            widthsRequested_ = true;
            const uint8_t request[8] = {32, 1};
            BoomMessage(request, 8);
        }
        return;
    }
    case 32: {
        if (frame.Length < 8) return;
        sectionCount_ = d[5];
        // The list is sized before any width is requested, because the answers index into it. A
        // count of 0 ends the dialogue here.
        sections_.SetCount(sectionCount_);
        if (sectionCount_ != 0) {
            const uint8_t request[8] = {33, 1};
            BoomMessage(request, 8);
        }
        return;
    }
    case 33:
    case 38: {
        if (frame.Length < 8) return;
        // Section numbers on the wire start at 1, those of the list at 0.
        const uint8_t k = d[1];
        // A section the count did not announce is not the boom's.
        if (k == 0 || k > sectionCount_) return;
        // The two types differ in resolution: a width of 3.0 arrives as 600 in type 33 and as 3000
        // in type 38.
        sections_.Get(k - 1).Width = float(ReadLE16(frame, 6) * (d[0] == 33 ? 0.005 : 0.001));
        // Each answer triggers the request for the next section, in the same type. With three
        // sections, answers 1 and 2 request 2 and 3, and answer 3 publishes the layout.
        if (k < sectionCount_) {
            const uint8_t request[8] = {d[0], uint8_t(k + 1)};
            BoomMessage(request, 8);
        } else {
            SectionSync();
        }
        return;
    }
    case 34: {
        if (frame.Length < 6) return;
        const uint8_t k = d[1];
        // Reverses EncodeRate, with a signed exponent: 12500 and -3 give 12.5.
        const double value = ReadLE16(frame, 3) * std::pow(10.0, int8_t(d[5]));
        // Number 255 stands for the whole boom and goes to the first bin; other numbers are single
        // sections.
        if (k == 255) {
            if (BinType* bin = FirstBin()) bin->SetStateValue(value);
        } else if (k >= 1 && k <= sectionCount_) {
            sections_.Get(k - 1).Rate = float(value);
        }
        return;
    }
    default:
        return;
    }
}

// Publishes the boom's widths to the implement state and raises ImplementChanged on any
// difference. The flag is only ever set here, never cleared.
void Module_EUSprayer::SectionSync() {
    ImplementType* implement = CAN::CurrentSetup::ImplementRecord();
    if (implement == nullptr) return;
    MachineReport& machine = Machine();
    UArray<JactoSectionType>& sections = implement->State().Sections;
    sections.SetCount(sectionCount_);
    double total = 0;
    for (uint8_t i = 0; i < sectionCount_; ++i) {
        JactoSectionType& element = sections.At(i);
        const double width = sections_.Get(i).Width;
        // Compared before the assignment below, which would otherwise hide the change.
        if (element.Width != width) machine.ImplementChanged = true;
        element.NozzleCount = 1;
        element.Width = width;
        total += width;
    }
    const ApplicatorSetup& setup = implement->Applicator.Setup();
    // The setup is compared too, since it can differ from the boom even when the state already
    // matches. It has to hold one width per section.
    if (total != setup.TotalWidth() || setup.Widths.Count() != sectionCount_) machine.ImplementChanged = true;
}

bool Module_EUSprayer::Tick() {
    // Goes straight to the claim state machine, past the base's Tick and its SendCommand schedule,
    // because this driver times its own frames.
    if (!Module_Active::Tick()) return false;
    const uint32_t now = TickMicroseconds();

    // Sent on the first pass, on its own interval, and at once when the engaged state changes, so
    // that a disengage does not wait for the interval.
    if (!curvatureSent_ || IsTimeUp(curvatureTime_, kCurvatureMicroseconds, now) || Engaged != lastEngaged_) {
        // Quarter units around 32128: a DriverValue of 10.5 with no rate command gives 32170. The
        // rate command is added in the same units.
        const double raw = std::trunc(double(DriverValue) * 4 + RateCommand * 4.0) + 32128;
        // Limited before the cast, since converting an out-of-range double to an integer is
        // undefined. A result that is not finite becomes the neutral 32128.
        const uint16_t curvature = uint16_t(std::clamp(std::isfinite(raw) ? raw : 32128.0, 0.0, 64255.0));
        const uint8_t data[8] = {uint8_t(curvature), uint8_t(curvature >> 8), uint8_t(Engaged ? 1 : 0)};
        Send(Frame(MakeId(3, kPfCurvatureCommand, kSteering, uint8_t(Node)), 0, 8, data));
        curvatureSent_ = true;
        curvatureTime_ = now;
        lastEngaged_ = Engaged;
    }

    bool due = false;
    // The first pass only starts the period. Taking over the engaged state here keeps an earlier
    // engagement from being reported as a fresh transition.
    if (!started_) {
        started_ = true;
        periodTime_ = now;
        speedEngaged_ = Engaged;
    } else {
        due = PeriodDue(periodTime_, kPeriodMicroseconds, now);
    }
    if (due) {
        GPS::Receiver* receiver = CAN::CurrentSetup::MainReceiver();
        const bool valid = receiver != nullptr && receiver->IsValid(true);
        // Thousandths of the receiver's speed unit: 2.5 gives 2500. A negative speed is sent as 0.
        const uint16_t speed = receiver != nullptr ? ClampU16(std::trunc(receiver->grid.speed / 0.001)) : 0;
        uint8_t code = Engaged ? 1 : 0;
        // The first periodic frame after a change carries 5 for engaged or 9 for disengaged, later
        // ones 1 or 0. This needs its own memory, because lastEngaged_ was already updated by the
        // curvature command above.
        if (Engaged != speedEngaged_) code = Engaged ? 5 : 9;
        speedEngaged_ = Engaged;
        const uint8_t data[5] = {0, uint8_t(valid ? 4 : 0), uint8_t(speed), uint8_t(speed >> 8), code};
        Send(Frame(MakeId(6, kPfProprietaryA, kMachine, uint8_t(Node)), 0, 5, data));
    }

    // Seven mask bytes per message: type 1 carries sections 0 to 55, type 2 sections 56 to 111.
    const Bits256 mask = CurrentSections();
    if (due || mask != lastMask_) {
        lastMask_ = mask;
        uint8_t first[8] = {1};
        uint8_t second[8] = {2};
        for (uint8_t i = 0; i < 7; ++i) {
            first[1 + i] = MaskByte(mask, i);
            second[1 + i] = MaskByte(mask, uint8_t(7 + i));
        }
        BoomMessage(first, 8);
        BoomMessage(second, 8);
    }

    const float rate = float(TargetRate());
    if (due || rate != lastRate_) {
        lastRate_ = rate;
        uint16_t mantissa = 0;
        int8_t exponent = 0;
        EncodeRate(rate, mantissa, exponent);
        // The 255 addresses the whole boom, as in the type 34 frames that Boom reads; mantissa low
        // byte first, then the exponent.
        const uint8_t data[6] = {34, 255, 0, uint8_t(mantissa), uint8_t(mantissa >> 8), uint8_t(exponent)};
        BoomMessage(data, 6);
    }

    const bool master = MasterOn();
    if (due || master != lastMaster_) {
        lastMaster_ = master;
        const uint8_t data[5] = {35, uint8_t(master ? 5 : 0)};
        BoomMessage(data, 5);
    }
    return true;
}

// Jacto.

bool Module_Jacto_Spray::Name(uint64_t& name) {
    // Parsed anew on each call. The first pair of digits becomes the most significant byte, and a
    // NAME of zero is refused like a missing one.
    const IdentitySetup* identity = IdentityOf(*this);
    std::vector<uint8_t> bytes;
    if (identity == nullptr || !ParseHexBytes(identity->JactoName, 8, bytes)) return false;
    name = 0;
    for (uint8_t byte : bytes)
        name = name << 8 | byte;
    return name != 0;
}

uint64_t Module_Jacto_Spray::TypeCode() {
    uint64_t name = 0;
    return Name(name) ? name : 0;
}

bool Module_Jacto_Spray::Tick() {
    uint64_t name = 0;
    if (!Name(name)) {
        // Claiming with a made-up NAME could take another node's address.
        MissingSetting = UString("no \"JactoName\" value set");
        return false;
    }
    // Cleared as soon as a usable NAME is there, even while the claim is still pending.
    MissingSetting = UString();
    if (!Module_Active::Tick()) return false;
    const uint32_t now = TickMicroseconds();
    const Bits256 mask = CurrentSections();
    bool due = false;
    if (!started_) {
        started_ = true;
        // Unlike the rate and status below, the mask can go out before the first period ends, but
        // only if it differs from the one stored here.
        lastMask_ = mask;
        periodTime_ = now;
    } else {
        due = PeriodDue(periodTime_, kPeriodMicroseconds, now);
    }
    if (due || mask != lastMask_) {
        lastMask_ = mask;
        // Eight sections in two frames of four 16-bit fields, low byte first: section 6 is bytes 4
        // and 5 of the frame to address 86.
        for (uint8_t half = 0; half < 2; ++half) {
            uint8_t data[8] = {};
            for (uint8_t i = 0; i < 4; ++i) {
                const uint16_t field = NozzleField(mask, uint8_t(half * 4 + i));
                data[2 * i] = uint8_t(field);
                data[2 * i + 1] = uint8_t(field >> 8);
            }
            SendTo(uint8_t(85 + half), data);
        }
    }
    if (!due) return true;

    const uint16_t rate = ClampU16(std::trunc(TargetRate()));
    const uint8_t status[8] = {
        uint8_t(rate), uint8_t(rate >> 8), uint8_t(MasterOn() ? 0xFF : 0), 0, 0, 1, 0, 0};
    SendTo(87, status);
    // A missing port or one of another class counts as not engaged, which the display frame
    // expresses as 0xFF.
    auto* coordinator = BusPort != nullptr ? dynamic_cast<Cordavik*>(BusPort) : nullptr;
    const bool engaged = coordinator != nullptr && coordinator->VehicleNode().IsEngaged(false);
    const uint8_t display[8] = {uint8_t(Machine().DisplayFlag != 0 ? 0xFF : 0), 100,
                                uint8_t(engaged ? 0 : 0xFF), counter_++};
    SendTo(88, display);

    // The clock and the three zero frames go out only in every second period.
    second_ = !second_;
    if (second_) return true;
    GPS::Receiver* receiver = CAN::CurrentSetup::MainReceiver();
    uint8_t clock[8] = {};
    if (receiver != nullptr) {
        const UDateTime& utc = receiver->utc;
        // Decimal digits packed into one number: 13:45:30 becomes 134530, or 0x020D82, sent as
        // 0x82, 0x0D and, further on, 0x02. Negative values are raised to 0 before the cast.
        const uint32_t time = uint32_t(std::max(0, utc.Hour * 10000 + utc.Minute * 100 + utc.Second));
        const double knots =
            std::isfinite(receiver->grid.speed) ? std::fabs(receiver->grid.speed) * 3.6 / 1.85 : 0;
        const uint32_t whole = uint32_t(std::min(knots, 1e6));
        // A speed of 5 gives 9.729, so 72 here and 9 as the whole part, sent as 0x72 and 0x09. Bcd
        // drops the hundreds of the whole part.
        const uint32_t hundredths = uint32_t((knots - std::floor(knots)) * 100) % 100;
        const uint32_t date = uint32_t(std::max(0, utc.Day + utc.Month * 100 + utc.Year * 10000));
        clock[0] = uint8_t(time);
        clock[1] = uint8_t(time >> 8);
        clock[2] = Bcd(hundredths);
        clock[3] = Bcd(whole);
        clock[4] = uint8_t(time >> 16);
        clock[5] = uint8_t(date);
        clock[6] = uint8_t(date >> 8);
        clock[7] = uint8_t(date >> 16);
    }
    SendTo(89, clock);
    const uint8_t zero[8] = {};
    for (uint8_t address : {uint8_t(90), uint8_t(91), uint8_t(92)})
        SendTo(address, zero);
    return true;
}

void Module_Jacto_Spray::SendTo(uint8_t address, const uint8_t (&data)[8]) {
    Send(Frame(MakeId(6, kPfProprietaryA, address, uint8_t(Node)), 0, 8, data));
}

// The mask is read by nozzle, numbered through all sections. With counts 6 and 5, section 1 covers
// nozzles 6 to 10, which land in bits 0 to 4. Nozzles past the sixteenth of a section or past the
// end of the mask are left out.
uint16_t Module_Jacto_Spray::NozzleField(const Bits256& mask, uint8_t section) const {
    uint32_t first = 0;
    for (uint8_t i = 0; i < section; ++i)
        first += sections_[i].NozzleCount;
    uint16_t field = 0;
    for (uint8_t j = 0; j < sections_[section].NozzleCount && j < 16; ++j)
        if (first + j < Bits256::kBits && mask.Test(uint16_t(first + j))) field |= uint16_t(1u << j);
    return field;
}

bool Module_Jacto_Spray::Receive(const Frame& frame) {
    uint64_t name = 0;
    // Without its NAME the node does not answer requests or take part in claims.
    if (Name(name) && Module_CAN_ISO::Receive(frame)) return true;
    const ID id = frame.Identifier;
    if (id.Value() == kMachineAngleId) {
        if (frame.Length < 8) return false;
        // The signed cast comes first, so 0xFF9C gives -10.0 and not 6543.6.
        Machine().Angle = int16_t(ReadLE16(frame, 0)) * 0.1;
        ReportDirection(JactoDirection(frame.Data[7]));
        return false;
    }
    if (id.PduFormat() != kPfProprietaryA || id.PduSpecific() != kOwnAddress) return false;
    const uint8_t* d = frame.Data;
    const uint8_t source = id.SourceAddress();
    switch (source) {
    case 0x52: {
        if (frame.Length < 4) return false;
        ApplicatorType* applicator = Applicator();
        if (applicator == nullptr) return true;
        // Only with this bit set does the section byte count. A cleared section bit switches off
        // the enable and force of that section's nozzles; a set bit leaves them as they are. With
        // four nozzles per section, 0xFD clears nozzles 4 to 7.
        if (d[3] & 0x10) {
            applicator->State().ApplicationOn = d[2] != 0 ? 1 : 0;
            ApplicatorSetup& setup = applicator->Setup();
            uint32_t nozzle = 0;
            for (uint8_t k = 0; k < 8; ++k) {
                const uint8_t count = sections_[k].NozzleCount;
                if ((d[2] & (1u << k)) == 0)
                    for (uint32_t j = nozzle; j < nozzle + count && j < Bits256::kBits; ++j) {
                        setup.SwitchEnable.Set(uint16_t(j), false);
                        setup.SwitchForce.Set(uint16_t(j), false);
                    }
                // Advances for sections that are on as well, or the later ones would address the
                // wrong nozzles.
                nozzle += count;
            }
        }
        if (BinType* bin = FirstBin()) bin->SetStateValue(ReadLE16(frame, 0));
        return true;
    }
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56: {
        if (frame.Length < 4) return false;
        // Two sections per sender: 0x53 brings sections 0 and 1, 0x56 sections 6 and 7.
        const uint8_t first = uint8_t((source - 0x53) * 2);
        for (uint8_t i = 0; i < 2; ++i) {
            Section& section = sections_[first + i];
            const uint8_t low = d[2 * i];
            const uint8_t high = d[2 * i + 1];
            // Twelve bits of width in hundredths, with the nozzle count in the top four: bytes
            // 0x2C and 0x51 give 3.00 and 5 nozzles.
            section.Width = ((high & 0x0F) * 256 + low) * 0.01;
            section.NozzleCount = uint8_t(high / 16);
            section.CountValid = section.WidthValid = true;
        }
        SectionSync();
        return true;
    }
    case 0x57:
        return true;
    case 0x58:
    case 0x59: {
        if (frame.Length < 4) return false;
        // Four counts per sender and no widths. They replace counts from the width frames, and can
        // exceed the 15 that fit there.
        const uint8_t first = source == 0x58 ? 0 : 4;
        for (uint8_t i = 0; i < 4; ++i) {
            sections_[first + i].NozzleCount = d[i];
            sections_[first + i].CountValid = true;
        }
        SectionSync();
        return true;
    }
    case 0x61:
        if (frame.Length < 1) return false;
        ReportDirection(JactoDirection(d[0]));
        return true;
    default:
        return false;
    }
}

void Module_Jacto_Spray::SectionSync() {
    ImplementType* implement = CAN::CurrentSetup::ImplementRecord();
    if (implement == nullptr) return;
    UArray<JactoSectionType>& sections = implement->State().Sections;
    sections.SetCount(8);
    // Nothing is compared or published until all eight sections have both count and width, so a
    // half-received layout does not raise ImplementChanged.
    for (const Section& section : sections_)
        if (!section.CountValid || !section.WidthValid) return;
    MachineReport& machine = Machine();
    double total = 0;
    uint32_t nozzles = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        JactoSectionType& element = sections.At(i);
        // Checked before the state is overwritten, while the previous layout is still there to
        // compare.
        if (element.Width != sections_[i].Width || element.NozzleCount != sections_[i].NozzleCount)
            machine.ImplementChanged = true;
        element.Width = sections_[i].Width;
        element.NozzleCount = sections_[i].NozzleCount;
        total += element.Width;
        nozzles += element.NozzleCount;
    }
    const ApplicatorSetup& setup = implement->Applicator.Setup();
    // Here the setup is expected to hold one width entry per nozzle, so the nozzle total is
    // compared, not the section count.
    if (total != setup.TotalWidth() || nozzles != setup.Widths.Count()) machine.ImplementChanged = true;
}

} // namespace CAN::ISO
