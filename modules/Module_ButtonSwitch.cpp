/*
 * Drives boxes that are read and written as 16-bit registers over CAN. Writes pass through a paced
 * outbox; those made during configuration also stay in the resend list until the box reports the
 * same register and value. Receive matches reports against that list, stores values and
 * parameters, and hands values to RegisterAction, where the box classes turn them into applicator
 * changes. Update has to be called regularly, as it does the resending, the commit, the indicator
 * word, the flush retries and the sending itself. The applicator's PendingWrites counter is kept
 * in step with the resend list.
 */
#include "Module_ButtonSwitch.h"

#include "ApplicatorType.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "Module_Control.h"
#include "SprayFlush.h"
#include "UClock.h"

#include <algorithm>

namespace CAN::Ordanix {

namespace {

constexpr uint8_t kPriority = 3;
constexpr uint16_t kTableBase = 0x5000;
constexpr uint16_t kFlagOn = 0x201C;
constexpr uint16_t kFlagOff = 0x101C;

// The caller must make sure that at + 1 is still inside the frame.
uint16_t ReadBE16(const CAN::Frame& frame, uint8_t at) {
    return uint16_t(frame.Data[at] << 8 | frame.Data[at + 1]);
}

// Sections 0 to 31 of a mask; the other words stay.
void SetFirstWord(Bits256& mask, uint32_t word) {
    mask = (mask & ~Bits256(0xFFFFFFFFu)) | Bits256(word);
}

// The bin's target rate; true when it changed.
bool SetRate(BinType& bin, double rate) {
    // Exact comparison is enough: a rate already at 0 and lowered again stays 0, and no settings
    // change is reported.
    if (bin.Setup().Rate.Area == rate) return false;
    bin.Setup().Rate.Area = rate;
    return true;
}

// With the offset held to 15 bits the highest result is 0x5000 + 0x7FFF = 0xCFFF, which still fits
// 16 bits. Offset 34 gives 0x5022.
uint16_t TableRegister(uint32_t offset) {
    return uint16_t(kTableBase + (offset & 0x7FFF));
}

} // namespace

// Parameters start as 0 and unseen. The entry limit caps how many table entries AddEntry will
// write.
Module_RegisterBox::Module_RegisterBox(uint64_t name, uint16_t parameterCount, uint16_t entryLimit)
    : name_(name), parameterCount_(parameterCount), entryLimit_(entryLimit) {
    parameters_.SetCount(parameterCount);
    parameterSeen_.SetCount(parameterCount);
    for (uint16_t i = 0; i < parameterCount; ++i) {
        parameters_.Get(i) = 0;
        parameterSeen_.Get(i) = 0;
    }
}

Module_RegisterBox::~Module_RegisterBox() {
    // Writes that die with the driver are no longer pending.
    while (resend_.Count() > 0) {
        resend_.DeleteAt(resend_.Count() - 1);
        LowerPending();
    }
}

// 0 is also the answer for an index out of range or a parameter not yet reported; IsParameterSeen
// tells these from a real 0.
uint16_t Module_RegisterBox::Parameter(uint16_t index) const {
    return index < parameterCount_ ? parameters_.Get(index) : 0;
}

bool Module_RegisterBox::IsParameterSeen(uint16_t index) const {
    return index < parameterCount_ && parameterSeen_.Get(index) != 0;
}

ApplicatorType* Module_RegisterBox::Applicator() {
    return CAN::CurrentSetup::Applicator();
}

ImplementSetup* Module_RegisterBox::Implement() {
    return CAN::CurrentSetup::Implement();
}

void Module_RegisterBox::SettingsChanged() {
    // On a port that is not a Cordavik the notice is dropped without an error.
    if (auto* coordinator = BusPort != nullptr ? dynamic_cast<Cordavik*>(BusPort) : nullptr)
        coordinator->SettingsChanged();
}

// The value may be used just when this returns true; without a port, or on one that is not a
// PCManager, it is left untouched.
bool Module_RegisterBox::Guard(uint16_t& value) {
    auto* manager = BusPort != nullptr ? dynamic_cast<PCManager*>(BusPort) : nullptr;
    return manager != nullptr && manager->Setup->BoxGuardValue(value);
}

CAN::ID Module_RegisterBox::BoxId() const {
    // J1939 identifier layout: priority from bit 26, PDU format from bit 16, the box's node as
    // destination from bit 8, own address as source in the low byte.
    return CAN::ID(uint32_t(kPriority) << 26 | uint32_t(kProprietaryA) << 16 | (Node & 0xFF) << 8 |
                   kOwnAddress);
}

// Sending.

void Module_RegisterBox::Queue(const CAN::Frame& frame, uint32_t serial1, uint32_t serial2, bool indicator) {
    // Serials link a frame to its resend entries, with 0 for none. Indicator frames carry none, as
    // a later word makes an earlier one worthless.
    if (indicator) {
        // A newer word replaces one still waiting.
        for (Outgoing& waiting : outbox_)
            if (waiting.indicator) {
                // The new word takes over the old one's place in the queue, so at most one
                // indicator frame waits at a time.
                waiting.frame = frame;
                return;
            }
    }
    outbox_.push_back(Outgoing{frame, serial1, serial2, indicator});
}

void Module_RegisterBox::SendPaced(uint32_t now) {
    // One frame, and not before 5 ms have passed since the last: the box needs that pause.
    if (outbox_.empty() || (paceStarted_ && !IsTimeUp(paceTime_, kFrameGapMicroseconds, now))) return;
    // Copied out, because pop_front destroys the element.
    const Outgoing next = outbox_.front();
    outbox_.pop_front();
    Send(next.frame);
    paceStarted_ = true;
    paceTime_ = now;
    // The resend time counts from the actual sending. Counted from queueing, a long outbox would
    // make writes look overdue before they had left.
    Sent(next.serial1, now);
    Sent(next.serial2, now);
}

// Finding no entry is normal: the write may have been confirmed or dropped while its frame was
// waiting.
void Module_RegisterBox::Sent(uint32_t serial, uint32_t now) {
    if (serial == 0) return;
    for (uint32_t i = 0; i < resend_.Count(); ++i) {
        FeedbackValue& entry = resend_.Get(i);
        if (entry.Serial != serial) continue;
        entry.Time = now;
        entry.Queued = false;
        return;
    }
}

// Records a write for resending and returns its serial. Entries are found by serial and not by
// index, since indexes shift whenever one is deleted.
uint32_t Module_RegisterBox::Remember(uint16_t reg, uint16_t value) {
    FeedbackValue entry;
    entry.Register = reg;
    entry.Value = value;
    entry.Time = TickMicroseconds();
    entry.Serial = nextSerial_++;
    // 0 means "no entry" to Sent, so the counter skips it when it wraps.
    if (nextSerial_ == 0) nextSerial_ = 1;
    entry.Queued = true;
    resend_.Add(entry);
    if (ApplicatorType* applicator = Applicator()) ++applicator->State().PendingWrites;
    // Runs after the count was raised, so a drop leaves PendingWrites where it was. The frame of
    // the dropped entry may still be in the outbox and go out once.
    if (resend_.Count() > kMaxResend) DropOldest();
    return entry.Serial;
}

void Module_RegisterBox::DropOldest() {
    resend_.DeleteAt(0);
    // A dropped write is not resent any more: it no longer counts as pending.
    LowerPending();
}

void Module_RegisterBox::LowerPending() {
    if (ApplicatorType* applicator = Applicator()) {
        uint16_t& pending = applicator->State().PendingWrites;
        // The counter is unsigned: lowering it at 0 would wrap it to 65535.
        if (pending > 0) --pending;
    }
}

// Register and value go high byte first: register 0x100F with value 1 is sent as 10 0F 00 01.
bool Module_RegisterBox::Write(uint32_t reg, uint32_t value) {
    uint8_t data[4] = {uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)};
    // Values from kRegisterOnly up send the register number alone. Such a frame has no value to
    // confirm, so it is not remembered.
    if (value >= kRegisterOnly) {
        Queue(CAN::Frame(BoxId(), 0, 2, data));
        return true;
    }
    const uint32_t serial = acknowledged_ ? Remember(uint16_t(reg), uint16_t(value)) : 0;
    Queue(CAN::Frame(BoxId(), 0, 4, data), serial);
    return true;
}

// Puts two writes in one frame, but gives each its own resend entry. If the box confirms just one,
// the other is repeated by itself as a four-byte frame.
bool Module_RegisterBox::WritePair(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2) {
    const uint8_t data[8] = {uint8_t(reg1 >> 8), uint8_t(reg1), uint8_t(value1 >> 8), uint8_t(value1),
                             uint8_t(reg2 >> 8), uint8_t(reg2), uint8_t(value2 >> 8), uint8_t(value2)};
    uint32_t serial1 = 0;
    uint32_t serial2 = 0;
    if (acknowledged_) {
        serial1 = Remember(reg1, value1);
        serial2 = Remember(reg2, value2);
    }
    Queue(CAN::Frame(BoxId(), 0, 8, data), serial1, serial2);
    return true;
}

// Configuration.

bool Module_RegisterBox::Start() {
    if (IsTimedOut()) Configure();
    return true;
}

// Queues the whole configuration at once; the paced outbox spreads it over time. The box counts as
// configured later, when Update finds the resend list empty.
bool Module_RegisterBox::Configure() {
    uint16_t guard = 0;
    if (!Guard(guard)) {
        // Without the maker's guard value the box would take a made-up one: nothing goes out.
        configureResult_ = ConfigureResult::NoGuard;
        return false;
    }
    configureResult_ = ConfigureResult::Started;
    acknowledged_ = true;
    configured_ = false;
    for (uint16_t reg : {uint16_t(0x4012), uint16_t(0x4004), uint16_t(0x4005)})
        Write(reg, kRegisterOnly);
    acknowledged_ = false;

    // From here to the end of the method each write with a value is remembered, and the commit
    // waits for all of them.
    acknowledged_ = true;
    Write(kConfigureStart, guard);
    // Restarted so that a repeated configuration overwrites the table from its first entry instead
    // of adding to it.
    entryCount_ = 0;
    ConfigureEntries();
    Write(0x100F, 1);
    // Comes after the box's own entries and so takes the next free slot. If those have used up the
    // limit, AddEntry drops it.
    AddEntry(15, 1000, false);
    Write(15, kRegisterOnly);
    // The commit goes once the box has confirmed every write above.
    commitPending_ = true;
    // Later writes are sent once and not remembered, and Update may send the indicator again when
    // the commit is out.
    acknowledged_ = false;
    return true;
}

// Each entry fills three consecutive registers starting at offset 34: the first uses 0x5022 to
// 0x5024, the second 0x5025 to 0x5027. The lowest holds the flag word and goes last; a zero value
// writes just that one, as 0.
void Module_RegisterBox::AddEntry(uint16_t reg, uint16_t value, bool flag) {
    // Entries beyond the limit are ignored without notice to the caller.
    if (entryCount_ >= entryLimit_) return;
    const uint32_t k = 3u * entryCount_;
    if (value != 0) {
        Write(TableRegister(k + 35), reg);
        WritePair(TableRegister(k + 36), value, TableRegister(k + 34), flag ? kFlagOn : kFlagOff);
    } else {
        Write(TableRegister(k + 34), 0);
    }
    ++entryCount_;
}

// Reports.

void Module_RegisterBox::Confirm(uint16_t reg, uint16_t value) {
    for (uint32_t i = 0; i < resend_.Count(); ++i) {
        const FeedbackValue& entry = resend_.Get(i);
        // Both must match: a report with another value leaves the write pending, and it is sent
        // again.
        if (entry.Register != reg || entry.Value != value) continue;
        // One report settles one write, the oldest match. A duplicate of the same write needs a
        // report of its own.
        resend_.DeleteAt(i);
        LowerPending();
        return;
    }
}

// False means the frame is not a register report. True is also returned for one too short to hold
// a full pair.
bool Module_RegisterBox::Receive(const CAN::Frame& frame) {
    if (frame.Identifier.PduFormat() != kProprietaryA || frame.Length < 2) return false;
    const uint32_t now = TickMicroseconds();
    const uint8_t length = std::min(frame.Length, CAN::Frame::kMaxLength);
    // Each four bytes are a register and its value, so 8 bytes carry two reports; a remainder of
    // fewer than four is ignored.
    for (uint8_t at = 0; at + 4 <= length; at += 4) {
        const uint16_t reg = ReadBE16(frame, at);
        const uint16_t value = ReadBE16(frame, uint8_t(at + 2));
        // Called for any register, including those that are not stored below.
        Confirm(reg, value);
        const uint8_t high = uint8_t(reg >> 8);
        const uint16_t index = reg & 0x0FFF;
        // Registers below 0x1000 are live values, and 0x4000 to 0x4FFF are parameters by their low
        // 12 bits: 0x001A is value 26, 0x4012 is parameter 18.
        if (high < 0x10 && index < kValueCount) {
            values_[index] = value;
            valueTimes_[index] = now;
            RegisterAction(index, value);
        } else if (high >= 0x40 && high <= 0x4F && index < parameterCount_) {
            parameters_.Get(index) = value;
            parameterSeen_.Get(index) = 1;
        }
    }
    return true;
}

double Module_RegisterBox::ReportedValue0() {
    // A raw 12500 reads as 12.5. Whether it is still current is for IsValue0Fresh to say.
    return values_[0] / 1000.0;
}

double Module_RegisterBox::ReportedValue2() {
    // A raw 125 reads as 12.5.
    return values_[2] / 10.0;
}

// A stamp of 0 means no current value. An expired stamp is cleared for good, because the 32-bit
// microsecond count wraps after about 71 minutes and an old stamp would then look new again.
bool Module_RegisterBox::IsValue0Fresh() {
    uint32_t& stamp = valueTimes_[0];
    if (stamp != 0 && IsTimeUp(stamp, kFreshMicroseconds, TickMicroseconds())) stamp = 0;
    return stamp != 0;
}

// Works as for value 0 and likewise clears the stamp when it has expired.
bool Module_RegisterBox::IsValue2Fresh() {
    uint32_t& stamp = valueTimes_[2];
    if (stamp != 0 && IsTimeUp(stamp, kFreshMicroseconds, TickMicroseconds())) stamp = 0;
    return stamp != 0;
}

// The service.

bool Module_RegisterBox::Update() {
    const uint32_t now = TickMicroseconds();
    for (uint32_t i = 0; i < resend_.Count(); ++i) {
        FeedbackValue& entry = resend_.Get(i);
        // An entry whose frame still waits in the outbox is skipped; otherwise a slow queue would
        // fill with copies of one write.
        if (entry.Queued || !IsTimeUp(entry.Time, kResendMicroseconds, now)) continue;
        const uint8_t data[4] = {uint8_t(entry.Register >> 8), uint8_t(entry.Register),
                                 uint8_t(entry.Value >> 8), uint8_t(entry.Value)};
        Queue(CAN::Frame(BoxId(), 0, 4, data), entry.Serial);
        entry.Queued = true;
        entry.Time = now;
    }
    // An empty resend list means the configuration has been confirmed. The commit itself goes out
    // unremembered, since acknowledged_ is off by now.
    if (commitPending_ && resend_.Count() == 0) {
        commitPending_ = false;
        configured_ = true;
        uint16_t guard = 0;
        if (Guard(guard)) Write(kCommit, guard);
    }
    // Indicator words are held back during configuration, so they do not take sending slots from
    // its writes.
    if (!acknowledged_ && !commitPending_) {
        if (!indicatorStarted_) {
            // The first pass just starts the clock, so the first word follows one period later.
            indicatorStarted_ = true;
            indicatorTime_ = now;
        } else if (PeriodPassed(indicatorTime_, kIndicatorMicroseconds, now)) {
            uint16_t word = 0;
            if (IndicatorWord(word)) {
                const uint8_t data[4] = {uint8_t(kIndicatorRegister >> 8), uint8_t(kIndicatorRegister),
                                         uint8_t(word >> 8), uint8_t(word)};
                Queue(CAN::Frame(BoxId(), 0, 4, data), 0, 0, true);
            }
        }
    }
    // The guard value may have been set since a configuration was refused.
    uint16_t guard = 0;
    if (configureResult_ == ConfigureResult::NoGuard && Guard(guard)) Configure();
    RetryFlush();
    // Last, so that a frame queued in this same pass can leave at once if the outbox was empty.
    SendPaced(now);
    return true;
}

void Module_RegisterBox::PostFlush(bool press) {
    const FlushReleasePost result = press ? PostFlushLine1Press() : PostFlushLine1Release();
    // Keeps a refused post for the next Update: 1 for a press, 2 for a release, 0 for nothing. A
    // single slot is enough, because a release replaces a press that never got through.
    flushRetry_ = result == FlushReleasePost::Refused ? (press ? 1 : 2) : 0;
}

void Module_RegisterBox::RetryFlush() {
    if (flushRetry_ != 0) PostFlush(flushRetry_ == 1);
}

UString Module_RegisterBox::StatusText() {
    const UString text = OwnBusStatusText(StatusPrefix(), *this);
    // The hint is added just while the last configuration attempt stopped for lack of the guard
    // value.
    if (configureResult_ != ConfigureResult::NoGuard) return text;
    return UString::Format("%s Not configured: no \"BoxGuard\" value set", text.NarrowText());
}

// Section switch and button boxes.

void Module_ButtonSwitch::ConfigureEntries() {
    // Both entries name register 26, the one RegisterAction handles. The extra block below is for
    // the full button box alone, and it is confirmed like the entries, as Configure has
    // acknowledgement switched on here.
    AddEntry(26, 50, true);
    AddEntry(26, 250, false);
    if (!IsButtonBox()) return;
    static constexpr uint16_t kBlock[][2] = {
        {0x5213, 0x0121}, {0x5214, 0x0022}, {0x5215, 0x00E2}, {0x5216, 0xFFFF}, {0x5212, 0xEF25},
        {0x5218, 0x0121}, {0x5219, 0x0023}, {0x521A, 0x00E6}, {0x521B, 0xFFFF}, {0x5217, 0xEF25},
        {0x51A3, 0x0022}, {0x51A5, 0x8000}, {0x51A4, 0x0023}, {0x51A6, 0x8000}, {0x51A7, 0x0012},
        {0x51A8, 0xFFFF}, {0x51A2, 0x4002},
    };
    for (const auto& write : kBlock)
        Write(write[0], write[1]);
}

// Builds the word from the applicator's present state; false means this box type gets no indicator
// frame.
bool Module_ButtonSwitch::IndicatorWord(uint16_t& word) {
    ApplicatorType* applicator = Applicator();
    const bool master = applicator != nullptr && applicator->State().ApplicationOn != 0;
    if (IsSimpleButtonBox()) {
        word = master ? 16 : 0;
        return true;
    }
    if (!IsSectionSwitchBox()) return false;
    uint32_t e = 0;
    uint32_t f = 0;
    uint32_t n = 0;
    bool master2 = false;
    if (applicator != nullptr) {
        const ApplicatorSetup& setup = applicator->Setup();
        e = setup.SwitchEnable.ToULong() & 0xFFFF;
        f = setup.SwitchForce.ToULong() & 0xFFFF;
        n = setup.Widths.Count();
        master2 = applicator->State().ApplicationOn2 != 0;
    }
    // One bit per section fitted: 3 widths give 0x07. From 8 up the mask is fixed, which also
    // avoids an oversized shift.
    const uint32_t sections = n >= 8 ? 0xFF : (1u << n) - 1;
    // Enabled and forced sets the low bit, enabled alone the high bit, disabled both. With 3
    // sections, enable 0x03 and force 0x01, low is 0x05 and high 0x06, so the word starts as
    // 0x0605.
    const uint32_t low = ((~e | f) & 0x3F) & sections;
    const uint32_t high = (~(e & f) & 0x3F) & sections;
    word = uint16_t(high << 8 | low);
    // Bit 15 alone shows the master off, bit 7 alone shows it on, and both show that the second
    // application is on too. The 0x0605 above becomes 0x0685 with just the master on.
    if (!master)
        word |= 0x8000;
    else
        word |= master2 ? 0x8080 : 0x0080;
    return true;
}

// Reports of other registers are stored by Receive but have no effect here.
void Module_ButtonSwitch::RegisterAction(uint16_t index, uint16_t value) {
    if (index != 26) return;
    if (IsSectionSwitchBox())
        SectionSwitches(value);
    else if (IsButtonBox())
        ButtonBox(value);
    else if (IsSimpleButtonBox()) {
        flags_[0] = (value & 0x0001) != 0;
        flags_[1] = (value & 0x0002) != 0;
    }
}

void Module_ButtonSwitch::SectionSwitches(uint16_t word) {
    const uint32_t b = word & 0xFF;
    const uint32_t h = word >> 8;
    ApplicatorType* applicator = Applicator();
    if (applicator == nullptr) return;
    ApplicatorSetup& setup = applicator->Setup();
    ApplicatorState& state = applicator->State();
    bool changed = false;
    // Each section has a bit in both bytes: either one enables it, and the low one forces it. Word
    // 0x0201 gives enable 0x03 and force 0x01.
    const uint32_t enable = (b | h) & 0x3F;
    const uint32_t force = (enable & (b | ~h)) & 0x3F;
    // The box may repeat the same word; the settings are touched, and later announced, just when a
    // mask differs.
    if (setup.SwitchEnable.ToULong() != enable || setup.SwitchForce.ToULong() != force) {
        SetFirstWord(setup.SwitchEnable, enable);
        SetFirstWord(setup.SwitchForce, force);
        changed = true;
    }

    const bool level = (b & 0x80) != 0;
    const ImplementSetup* implement = Implement();
    // Without a static start the state follows the switch level on each report. With one, a change
    // of level posts a flush press or release instead, and just when the application is not
    // already in the wanted state.
    if (implement == nullptr || !implement->StaticStart) {
        state.ApplicationOn = level ? 1 : 0;
    } else if (level && !flags_[0] && state.ApplicationOn == 0) {
        PostFlush(true);
    } else if (!level && flags_[0] && state.ApplicationOn != 0) {
        PostFlush(false);
    }
    // Stored after the edge tests above, which need the level of the previous report.
    flags_[0] = level;

    const bool up = (h & 0x40) != 0;
    const bool down = (b & 0x40) != 0;
    BinList& bins = applicator->Bins;
    BinType* bin = bins.Count() > 0 ? &bins.Get(0) : nullptr;
    if (up && !down) {
        // One step per press: while the button is held, rateButton_ stops repeated reports from
        // stepping again. It is set even without a bin, so a bin added meanwhile gets no step from
        // a held button.
        if (rateButton_ != 1 && bin != nullptr)
            changed |= SetRate(*bin, bin->Setup().Rate.Area + bin->Setup().Rate.Step);
        rateButton_ = 1;
    } else if (down && !up) {
        // The rate stops at 0: 5 lowered by a step of 10 gives 0, not -5.
        if (rateButton_ != -1 && bin != nullptr)
            changed |= SetRate(*bin, std::max(0.0, bin->Setup().Rate.Area - bin->Setup().Rate.Step));
        rateButton_ = -1;
    } else if (!up && !down) {
        // Both buttons must be released to arm the next step; with both pressed nothing changes.
        rateButton_ = 0;
    }
    if (changed) SettingsChanged();
}

void Module_ButtonSwitch::ButtonBox(uint16_t word) {
    flags_[0] = (word & 0x0400) != 0;
    flags_[3] = (word & 0x0210) != 0;
    const bool level = (word & 0x0800) != 0;
    ApplicatorType* applicator = Applicator();
    const ImplementSetup* implement = Implement();
    // A missing implement setup counts as no static start.
    const bool staticStart = implement != nullptr && implement->StaticStart;
    if (applicator != nullptr) {
        ApplicatorState& state = applicator->State();
        if (level && !flags_[2]) {
            if (staticStart) {
                if (state.ApplicationOn == 0) PostFlush(true);
            } else {
                // Here the button toggles: each press flips the state and the release does
                // nothing. With a static start, press and release each post their own flush
                // request.
                state.ApplicationOn = state.ApplicationOn != 0 ? 0 : 1;
            }
        } else if (!level && flags_[2] && staticStart && state.ApplicationOn != 0) {
            PostFlush(false);
        }
    }
    // Updated even without an applicator, so a button already held when one appears is not taken
    // for a new press.
    flags_[2] = level;
}

// External inputs and the load cell.

void Module_Ext_LoadCell::ConfigureEntries() {
    // The three input types share register 20 and the load cell uses 30, matching the indexes
    // RegisterAction tests.
    if (IsRunHold() || IsVehicleEngageInput() || IsImplementEngageInput()) {
        AddEntry(20, 50, true);
        AddEntry(20, 250, false);
    }
    if (IsLoadCell()) {
        AddEntry(30, 50, true);
        AddEntry(30, 250, false);
    }
}

void Module_Ext_LoadCell::RegisterAction(uint16_t index, uint16_t value) {
    if (index == 20 && (IsRunHold() || IsVehicleEngageInput() || IsImplementEngageInput())) {
        input0_ = (value & 1) != 0;
        input1_ = (value & 2) != 0;
    } else if (index == 30 && IsLoadCell()) {
        // Scales the full 16-bit range to 0 to 5: 65535 gives 5.0 and 13107 gives 1.0.
        analogue_ = float(value * 5.0 / 65535.0);
    }
}

// The family factory.

CAN::Module_Ordanix* CreateButtonSwitch(uint64_t name) {
    using Maker = CAN::Module_Ordanix* (*)();
    // Lambdas without captures convert to plain function pointers, which lets the table be
    // constexpr.
    struct Row {
        uint64_t name;
        Maker make;
    };
    static constexpr Row kRows[] = {
        {CAN::Names::SwitchB, []() -> CAN::Module_Ordanix* { return new Module_SwitchB; }},
        {CAN::Names::SwitchB_Simple, []() -> CAN::Module_Ordanix* { return new Module_SwitchB_Simple; }},
        {CAN::Names::Button, []() -> CAN::Module_Ordanix* { return new Module_Button; }},
        {CAN::Names::Button_Simple, []() -> CAN::Module_Ordanix* { return new Module_Button_Simple; }},
        {CAN::Names::Ext_RunHold, []() -> CAN::Module_Ordanix* { return new Module_Ext_RunHold; }},
        {CAN::Names::Ext_Engage_Vehicle,
         []() -> CAN::Module_Ordanix* { return new Module_Ext_Engage_Vehicle; }},
        {CAN::Names::Ext_Engage_Implement,
         []() -> CAN::Module_Ordanix* { return new Module_Ext_Engage_Implement; }},
        {CAN::Names::LoadCell, []() -> CAN::Module_Ordanix* { return new Module_LoadCell; }},
    };
    // The first match wins, so the row order matters here just as in the factory's table. A name
    // that fits no row gives null, and otherwise the caller receives a driver made with new.
    for (const Row& row : kRows)
        if (CAN::Module_Ordanix::MatchesName(row.name, name)) return row.make();
    return nullptr;
}

} // namespace CAN::Ordanix
