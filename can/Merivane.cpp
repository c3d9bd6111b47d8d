/*
 * Talks to a spray controller box and a section switch box over one serial port. The manager opens
 * the port, feeds incoming bytes to the frame reader and hands each whole frame to the modules
 * whose type and address match. Each box polls on its own period, and its Reply stores the answer
 * and passes it on to the applicator or implement records. The spray box can instead send its
 * sections as a one-way text sentence at another baud rate. Its setup and state sit behind a lock
 * and its single values are atomic, so other threads can use them.
 */
#include "Merivane.h"

#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "UClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Merivane {

namespace {

constexpr uint8_t kStatusCode = 96;
constexpr uint8_t kCommandCode = 112;
constexpr uint8_t kSwitchCode = 80;

// 0 to 0xFFFE, the fraction cut off.
uint16_t Limited(double value) {
    // Written as a negated test so that NaN, which fails any comparison, also gives 0.
    if (!(value > 0)) return 0;
    if (value >= 0xFFFE) return 0xFFFE;
    return static_cast<uint16_t>(value);
}

// The fraction cut off, kept inside the 32-bit range so the conversion is defined.
uint32_t Truncated32(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

// The fraction cut off; a negative value goes out as its 16-bit two's complement.
uint16_t Truncated16(double value) {
    if (std::isnan(value)) return 0;
    // The range covers signed and unsigned 16-bit values alike: -5 becomes 0xFFFB. The step
    // through a signed integer is needed because converting a negative double straight to an
    // unsigned type is undefined.
    const double kept = std::clamp(value, -32768.0, 65535.0);
    return static_cast<uint16_t>(static_cast<int32_t>(kept));
}

void PutBE16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void PutBE32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint16_t BE16(const uint8_t* data) {
    return static_cast<uint16_t>(data[0] << 8 | data[1]);
}

uint32_t LE32(const uint8_t* data) {
    // Each byte is widened before the shift, as shifting a promoted int by 24 could run into its
    // sign bit.
    return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
}

uint32_t Microseconds(double seconds) {
    // Negative values and NaN give 0; 0.25 s gives 250000. The result holds a little under 4295 s.
    return seconds > 0 ? static_cast<uint32_t>(std::llround(seconds * 1e6)) : 0;
}

} // namespace

// ---- the box base ----

bool Module::Send(uint8_t length, const uint8_t* data) {
    return manager_ != nullptr && manager_->SendFrame(Address(), Type(), length, data);
}

// Measures from the last MarkRequest and does not look at whether an answer is still awaited. Once
// set, the flag stays until something clears it.
bool Module::CheckTimeout() {
    if (!IsTimeUp(requestTime_, Microseconds(ReplyTimeout()), TickMicroseconds())) return false;
    timedOut_ = true;
    return true;
}

// The spray box clears an old timeout with each new request, while the switch box leaves the flag
// as it is.
void Module::MarkRequest(bool clearTimeout) {
    awaiting_ = true;
    requestSent_ = true;
    requestTime_ = TickMicroseconds();
    if (clearTimeout) timedOut_ = false;
}

bool Module::PeriodDue() {
    const uint32_t now = TickMicroseconds();
    // The first call only starts the period, so a box sends nothing until one full period later.
    if (firstCall_) {
        firstCall_ = false;
        periodTime_ = now;
        return false;
    }
    // The leading colons reach the free function, which this method's own name would otherwise
    // hide.
    return ::PeriodDue(periodTime_, kPeriodMicroseconds, now);
}

// ---- the spray controller box ----

uint8_t Module_Lunvesk::StatusByte() {
    std::lock_guard<std::mutex> guard(lock_);
    return state_.Status;
}

void Module_Lunvesk::SetSetup(const SetupBlock& setup) {
    std::lock_guard<std::mutex> guard(lock_);
    setup_ = setup;
}

Module_Lunvesk::SetupBlock Module_Lunvesk::Setup() const {
    // Gives a copy taken under the lock, so a reader never sees a half-replaced block.
    std::lock_guard<std::mutex> guard(lock_);
    return setup_;
}

// Builds the block on the side and swaps it in whole, so the lock is held only for the copy. Only
// the first bin counts, and without bins the rate keeps the block's default.
void Module_Lunvesk::TakeApplicatorSetup(const ApplicatorType& applicator) {
    SetupBlock block;
    static_cast<ApplicatorPodSetup&>(block) = applicator.Setup();
    if (applicator.Bins.Count() > 0) {
        const BinType& bin = applicator.Bins.Get(0);
        const BinState& state = bin.State();
        // The prescription rate needs to be both enabled and valid; otherwise the bin's own rate
        // per area is used.
        block.Rate = state.PrescriptionEnabled && state.PrescriptionValid ? state.PrescriptionRate
                                                                          : bin.Setup().Rate.Area;
    }
    SetSetup(block);
}

void Module_Lunvesk::SetFlag(uint8_t index, bool on) {
    // An index above 3 is ignored here and reads as false in Flag.
    if (index < 4) flags_[index].store(on, std::memory_order_relaxed);
}

bool Module_Lunvesk::Flag(uint8_t index) const {
    return index < 4 && flags_[index].load(std::memory_order_relaxed);
}

void Module_Lunvesk::SetBypassValues(double a, double b) {
    // The two stores are separate, so a reader may catch one new and one old value. BuildStatus
    // picks just one of them, so this does no harm there.
    valueA_.store(a, std::memory_order_relaxed);
    valueB_.store(b, std::memory_order_relaxed);
}

void Module_Lunvesk::SetWidths(double total, double active) {
    totalWidth_.store(total, std::memory_order_relaxed);
    activeWidth_.store(active, std::memory_order_relaxed);
}

Module_Lunvesk::StateBlock Module_Lunvesk::State() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

void Module_Lunvesk::ResetFlowTotal() {
    // Also drops the pulses not yet fetched by TakeFeedPulses; Count keeps running.
    std::lock_guard<std::mutex> guard(lock_);
    state_.PulseSum = 0;
    state_.FeedPulses = 0;
}

double Module_Lunvesk::TakeFeedPulses() {
    // Reading and zeroing under one lock keeps pulses that Reply adds in between from being lost.
    std::lock_guard<std::mutex> guard(lock_);
    const double pulses = state_.FeedPulses;
    state_.FeedPulses = 0;
    return pulses;
}

// Works on one copy of the setup, so the fields of a message agree with each other even if the
// setup is replaced meanwhile. Numbers are sent high byte first, except the section field.
void Module_Lunvesk::BuildStatus(uint8_t (&out)[kStatusLength], uint32_t sectionWord) const {
    const SetupBlock setup = Setup();
    const uint8_t mode = setup.Line2.Mode;
    const bool lines = mode == 1 || mode == 2;
    // Mode 2 repeats the low eight sections in the second byte: 0x05 x 257 = 0x0505. Mode 1 keeps
    // 13 bits and the other modes 15.
    const uint32_t field = mode == 1   ? sectionWord & 0x1FFF
                           : mode == 2 ? (sectionWord & 0xFF) * 257
                                       : sectionWord & 0x7FFF;

    uint8_t flags = 0;
    // Flag 0 overrides the other three. Otherwise the plain assignments must come before the bits
    // are added: flag 1 replaces 3 with 19, and flag 2 alone gives 0x23.
    if (Flag(0)) {
        flags = 13;
    } else {
        if (Flag(1) || Flag(2) || Flag(3)) flags = 3;
        if (Flag(1)) flags = 19;
        if (Flag(2)) flags |= 0x20;
        if (Flag(3)) flags |= 0x40;
    }
    // Applies on top of flag 0 as well, so with no section on its 13 becomes 0x4D.
    if (field == 0) flags |= 0x40;
    if (setup.Line2.Priority && lines) flags |= 0x80;

    const ApplicatorType* applicator = CAN::CurrentSetup::Applicator();
    const double speed = applicator != nullptr ? applicator->State().Speed : 0.0;
    const double valve =
        setup.BypassValve ? valueA_.load(std::memory_order_relaxed) : valueB_.load(std::memory_order_relaxed);

    out[0] = kStatusCode;
    out[1] = 0;
    out[2] = flags;
    // Tenths with the rest cut off: 12.34 is sent as 123. Reply divides by 10 for the same reason.
    PutBE16(out + 3, Limited(setup.Rate * 10));
    PutBE32(out + 5, Truncated32(setup.PulsesPerLitre * 10));
    out[9] = 0;
    out[10] = 0;
    PutBE16(out + 11, Limited(setup.SlowHold));
    // Both step pressures are sent as 0 unless the mode is 1 or 2.
    PutBE16(out + 13, lines ? Limited(setup.Line2.PressureStepOn) : 0);
    PutBE16(out + 15, lines ? Limited(setup.Line2.PressureStepOff) : 0);
    out[17] = static_cast<uint8_t>(std::min<uint16_t>(Limited(setup.CtrlTime), 100));
    // An offset may be negative, so it takes the conversion that keeps the sign.
    PutBE16(out + 18, Truncated16(setup.Pressure.Offset));
    PutBE16(out + 20, Limited(valve * 1000));
    PutBE16(out + 22, Limited(speed * 36));
    // The section field goes low byte first, so sections 1 to 8 are in byte 24.
    for (int i = 0; i < 4; ++i)
        out[24 + i] = static_cast<uint8_t>(field >> (8 * i));
    const uint16_t most = mode == 1 ? 14 : mode == 2 ? 7 : 15;
    out[28] = static_cast<uint8_t>(std::min<uint16_t>(sectionCount_.load(std::memory_order_relaxed), most));
    out[29] = lines ? mode : 0;
    out[30] = lines && setup.Pressure.Enable && setup.Line2.StepMode == 2 ? 1 : 0;
    out[31] = setup.Pressure.Enable ? 1 : 0;
    out[32] = 0;
    out[33] = 1;
}

// Sends either a command or the status in one period, not both. The status doubles as the request
// that the box answers with its readings.
void Module_Lunvesk::Poll() {
    if (!PeriodDue()) return;
    const int32_t command = Command();
    if (command == 0) {
        // Clearing both means the next command goes out on its first period, even if it is the
        // same one as before.
        lastCommand_ = 0;
        commandTurn_ = false;
    } else {
        commandTurn_ = !commandTurn_;
        // Command turns come every other period. Commands 1 and 2 are repeated on each such turn
        // with the status in between; with flag 0 off, another command such as 5 is sent once and
        // then leaves all periods to the status.
        if (commandTurn_ && (command == 1 || command == 2 || command != lastCommand_)) {
            const uint8_t code = Flag(0) ? 3 : static_cast<uint8_t>(command);
            const uint8_t message[3] = {kCommandCode, 0, code};
            Send(sizeof message, message);
            lastCommand_ = code;
            // Leaves without marking a request, as Reply accepts no answer to a command.
            return;
        }
    }
    // Read once, so the stored mask and the message describe the same sections.
    const uint32_t word = SectionWord();
    uint8_t message[kStatusLength];
    BuildStatus(message, word);
    // Keeps the plain 15 bits, not the field shaped by the mode.
    sectionMask_.store(word & 0x7FFF, std::memory_order_relaxed);
    Send(kStatusLength, message);
    MarkRequest(true);
}

bool Module_Lunvesk::Reply(uint8_t length, const uint8_t* data) {
    if (length < 2 || data[0] != kStatusCode) return false;
    // A message with 0 in byte 1 and at least 34 bytes clears the timeout but carries no readings
    // to store.
    if (data[1] == 0 && length > 33) {
        ClearTimedOut();
        return true;
    }
    // The readings use bytes up to 15, so at least 16 are needed.
    if (data[1] != 1 || length <= 15) return false;
    MarkReplied();
    StateBlock state;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_.Status = data[2];
        for (int i = 0; i < 5; ++i)
            state_.Flags[i] = (data[2] >> i & 1) != 0;
        state_.RateNow = BE16(data + 3) / 10.0;
        state_.FlowPerMinute = BE16(data + 5) / 10.0;
        state_.Pressure = BE16(data + 7);
        state_.Reading = BE16(data + 9) / 10.0;
        // Counts and pulses are added to running totals, so handling the same reply twice would
        // count it twice. A raw 25 adds 2.5 pulses to both the sum and the part still to be
        // fetched.
        state_.Count += BE16(data + 11);
        const double pulses = BE16(data + 13) / 10.0;
        state_.PulseSum += pulses;
        state_.FeedPulses += pulses;
        // A raw 128 gives 128 x 13 / 256 = 6.5.
        state_.Level = data[15] * 13 / 256.0;
        state = state_;
    }
    // The applicator is written from the local copy after the lock is released, and a missing
    // applicator loses nothing of the box's own state.
    if (ApplicatorType* applicator = CAN::CurrentSetup::Applicator()) {
        ApplicatorState& target = applicator->State();
        target.RateNow = state.RateNow;
        target.FlowPerMinute = state.FlowPerMinute;
        target.Pressure = state.Pressure;
    }
    return true;
}

// Gives the length without the closing zero. The fixed parts take 12 characters including that
// zero and each section takes 2, so the buffer holds at most 26 sections.
size_t Module_Lunvesk::BuildSentence(uint32_t sectionWord, char (&out)[64]) {
    size_t at = 0;
    auto put = [&](const char* text) {
        for (const char* p = text; *p != 0; ++p)
            out[at++] = *p;
    };
    out[at++] = 0x01;
    put("SOC");
    out[at++] = 0x02;
    put("6C");
    // Lowest bit first: a word of 0x5 starts ",1,0,1".
    for (uint8_t i = 0; i < kSentenceSections; ++i)
        put(sectionWord >> i & 1 ? ",1" : ",0");
    out[at++] = 0x03;
    uint8_t sum = 0;
    // The checksum is the XOR of all bytes so far, the control characters 0x01 and 0x03 included.
    for (size_t i = 0; i < at; ++i)
        sum ^= static_cast<uint8_t>(out[i]);
    at += static_cast<size_t>(std::snprintf(out + at, sizeof out - at, "%02X", unsigned{sum}));
    // Overwrites the zero that snprintf left behind the two checksum digits.
    out[at++] = 0x04;
    out[at] = 0;
    return at;
}

bool Module_Lunvesk::SendSections(Manager& manager) {
    UComm& port = manager.Port();
    if (!manager.OpenPort(kSentenceBaud)) return false;
    // The sentence goes one way only.
    port.FlushInput();
    // Not being due is no failure: the port is open, so the result is still true.
    if (!PeriodDue()) return true;

    const uint32_t word = SectionWord();
    // Any section on counts as applying; this is updated only when a sentence is due.
    if (ApplicatorType* applicator = CAN::CurrentSetup::Applicator())
        applicator->State().ApplicationOn = word != 0 ? 1 : 0;
    char sentence[64];
    const size_t length = BuildSentence(word, sentence);
    // True only when the port accepted the whole sentence.
    return port.Write(sentence, static_cast<uint32_t>(length), true) == length;
}

// ---- the section switch box ----

void Module_SwitchBox::Poll() {
    if (!PeriodDue()) return;
    const uint8_t request[4] = {kSwitchCode, 0, 0, 0};
    Send(sizeof request, request);
    MarkRequest(false);
}

bool Module_SwitchBox::Reply(uint8_t length, const uint8_t* data) {
    // The mode sits in byte 17, hence the minimum of 18 bytes.
    if (length < 18 || data[0] != kSwitchCode || data[1] != 1) return false;
    MarkReplied();
    const uint32_t states = LE32(data + 2);
    uint32_t on = 0;
    uint32_t off = 0;
    // Each of the 16 switches has two bits, where 2 goes to the on mask, 3 to the off mask and 0
    // or 1 to neither. With 0x2E switches 0 and 2 are on and switch 1 is off, so after the shift
    // section 2 is forced on and section 1 is off.
    for (int k = 0; k < 16; ++k) {
        const uint32_t state = states >> (2 * k) & 3;
        if (state == 2) on |= 1u << k;
        if (state == 3) off |= 1u << k;
    }
    // Switch 0 is the master; bit n of the masks is section n + 1.
    master_ = ((on | off) & 1) != 0;
    onMask_ = on >> 1;
    offMask_ = off >> 1;
    modeNibble_ = data[17] & 0x0F;

    // Only the guidance thread's own copies: the pages' records take the masks from the next hand-over.
    const Bits256 enable(~offMask_);
    const Bits256 force(onMask_);
    bool changed = false;
    auto apply = [&](ApplicatorSetup& setup) {
        // An unchanged reply writes nothing and so raises no settings notice.
        if (setup.SwitchEnable == enable && setup.SwitchForce == force) return;
        setup.SwitchEnable = enable;
        setup.SwitchForce = force;
        changed = true;
    };
    ImplementType* implement = CAN::CurrentSetup::ImplementRecord();
    ApplicatorSetup* running = implement != nullptr ? &implement->Applicator.Setup() : nullptr;
    if (running != nullptr) apply(*running);
    ImplementSetup* working = CAN::CurrentSetup::Implement();
    // The working setup may be the running record itself, which is then not gone through twice.
    if (working != nullptr && &working->Applicator != running) apply(working->Applicator);
    // One notice covers both records, and it is raised only after both hold the new masks.
    if (changed && Owner() != nullptr) Owner()->SettingsChanged();

    // With a static start the master is the flush button's, not this switch's.
    if (implement != nullptr && !implement->Setup().StaticStart)
        implement->Applicator.State().ApplicationOn = master_ ? 1 : 0;
    return true;
}

// ---- the link ----

Manager::Manager() {
    port_.SetRetryPrompt(false);
}

// The module gets its link back to the manager here; without it Send fails. A null module is
// ignored.
void Manager::AddModule(Module* module) {
    if (module == nullptr) return;
    module->manager_ = this;
    Modules.Add(module);
    moduleAdded_ = true;
}

Module_Lunvesk* Manager::SprayBox() {
    // Looks at the first module only, so the spray box has to be added before the others.
    return Modules.Count() > 0 ? dynamic_cast<Module_Lunvesk*>(&Modules.At(0)) : nullptr;
}

void Manager::SettingsChanged() {
    if (settingsNotice_) settingsNotice_();
}

bool Manager::Poll() {
    // With no modules the port is closed, so it is not held for nothing.
    if (!moduleAdded_ || Modules.Count() == 0) {
        if (port_.IsOpen()) port_.Close();
        return false;
    }
    // The first module's baud rate applies to the whole link.
    if (!OpenPort(Modules.At(0).Baud())) return false;
    // Only what has come so far, so that a box that never stops sending cannot hold the cycle here.
    uint32_t left = port_.BytesAvailable();
    uint8_t chunk[256];
    while (left > 0) {
        const uint32_t got = port_.ReadBlock(chunk, std::min<uint32_t>(left, sizeof chunk));
        // An empty read ends the loop, which would otherwise spin with the remaining count
        // unchanged.
        if (got == 0) break;
        TakeBytes(chunk, got);
        left -= std::min(left, got);
    }
    // True means the port is open, not that anything arrived.
    return true;
}

// Called each cycle, it reopens the port only after a change of number or baud rate. The close
// comes before the test for 0, so clearing the setting also releases the port.
bool Manager::OpenPort(uint32_t baud) {
    const uint8_t number = PortSetting->Port;
    if (port_.IsOpen() && (port_.GetPort() != number || port_.GetBaud() != baud)) port_.Close();
    // No port set: the port would otherwise default to the first one, which may be another device's.
    if (number == 0) return false;
    if (port_.IsOpen()) return true;
    if (!port_.Open(number, baud, 0)) return false;
    // Part of a frame from before the reopening must not be joined to new bytes.
    reader_.Reset();
    // Starts the hold during which SendFrame refuses to send.
    justOpened_ = true;
    openTime_ = TickMicroseconds();
    return true;
}

bool Manager::SendFrame(uint8_t address, uint8_t type, uint8_t length, const uint8_t* data) {
    if (length == 0 || data == nullptr || !port_.IsOpen()) return false;
    if (justOpened_) {
        // A frame offered during the hold is dropped, not queued; the boxes simply try again at a
        // later period.
        if (!IsTimeUp(openTime_, kOpenHoldMicroseconds, TickMicroseconds())) return false;
        justOpened_ = false;
    }
    uint8_t frame[kMaxEncodedFrame];
    const size_t size = EncodeFrame(address, type, data, length, frame);
    return port_.Write(frame, static_cast<uint32_t>(size), true) == size;
}

void Manager::TakeBytes(const uint8_t* data, uint32_t length) {
    if (data == nullptr) return;
    // Dispatch reads the frame directly from the reader, so it has to run before the next byte is
    // taken.
    for (uint32_t i = 0; i < length; ++i)
        if (reader_.Take(data[i])) Dispatch();
}

void Manager::Dispatch() {
    // Each enabled module with the same type and address gets the frame, not just the first match,
    // and what Reply returns is not used.
    for (uint32_t i = 0; i < Modules.Count(); ++i) {
        Module& module = Modules.At(i);
        if (module.IsEnabled() && module.Type() == reader_.First() && module.Address() == reader_.Second())
            module.Reply(reader_.Length(), reader_.Data());
    }
}

} // namespace Merivane
