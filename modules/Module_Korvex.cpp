/*
 * Drives the box by exchanging numbered 16-bit registers with it over CAN. Receive splits frames
 * into register and value groups, settles queued entries and stores reported values; a reported
 * mode word then starts ConfigureMode, which queues the set-up for that mode. Update does the
 * timed work: it takes page writes, sends paced frames and the queue head, restarts a silent box
 * and, when nothing else is under way, steps the application. The flag acknowledged_ selects the
 * queue or the paced path for register writes and requests. Code that raises it must lower it
 * again, because Update stops before the application step while it is up.
 */
#include "Module_Korvex.h"

#include "ApplicatorType.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "ISOModule.h"
#include "ImplementSetup.h"
#include "KorvexFirmware.h"
#include "UAngle.h"
#include "UClock.h"
#include "UItem.h"
#include "VehicleSetup.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace CAN::Ordanix {

ControlNode_Link<Module_Korvex> KorvexSteering;
ControlNode_Link<Module_Korvex> KorvexImplement;
ControlNode_Link<Module_Korvex> KorvexNav;
ControlNode_Link<Module_Korvex> KorvexService;

std::atomic<int32_t> KorvexSteeringDisplay::RawAngle{0};
std::atomic<int32_t> KorvexSteeringDisplay::Offset{0};
std::atomic<int32_t> KorvexSteeringDisplay::Estimate{0};

std::atomic<uint8_t> Module_Korvex::ImplementOptions{0};

namespace {

// The identifier of every frame to the box: data page bits 0b11, PDU format 0xEF, destination the box,
// source the terminal.
CAN::ID BoxId(uint32_t node) {
    // Only the low byte of node counts: node 0x85 gives 0x03EF851C.
    return CAN::ID(0x03EF0000u | (node & 0xFF) << 8 | Module_Korvex::kTerminalAddress);
}

// The clock of the wheel-angle auto-zero, shared by all boxes; 0 before the first call.
uint32_t yawClock = 0;

} // namespace

Module_Korvex::Module_Korvex() = default;

Module_Korvex::~Module_Korvex() {
    // A raw binding of the role model must not outlive the box.
    CAN::Module* self = this;
    // The exchange clears the binding only if it still points to this box, so a box bound in the
    // meantime keeps its place. A failed exchange overwrites self, hence the local copy.
    KorvexVehicleModule.compare_exchange_strong(self, nullptr);
}

// Frames.

CAN::Frame Module_Korvex::RegisterFrame(uint8_t length, std::initializer_list<uint16_t> words) const {
    // Words go out high byte first: {0x5056, 7} becomes 50 56 00 07. The length is not derived
    // from the words, so a caller must pass two bytes for each word.
    uint8_t data[CAN::Frame::kMaxLength] = {};
    uint8_t at = 0;
    for (uint16_t word : words) {
        if (at >= CAN::Frame::kMaxLength) break;
        data[at++] = uint8_t(word >> 8);
        data[at++] = uint8_t(word);
    }
    return CAN::Frame(BoxId(Node), 0, length, data);
}

bool Module_Korvex::SendRead(uint16_t reg) {
    return Send(RegisterFrame(2, {reg}));
}

bool Module_Korvex::SendWrite(uint16_t reg, uint16_t value) {
    return Send(RegisterFrame(4, {reg, value}));
}

bool Module_Korvex::SendWritePair(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2) {
    return Send(RegisterFrame(8, {reg1, value1, reg2, value2}));
}

// The paced path: what the design wrote with a 2 ms sleep after each frame goes out here at the same
// spacing from the CAN service.

void Module_Korvex::SendPaced(const CAN::Frame& frame, uint32_t pauseAfterMicroseconds) {
    const uint32_t now = TickMicroseconds();
    // An idle path sends at once, unless the pause after its last frame still runs.
    if (direct_.empty() && int32_t(now - directDue_) >= 0) directDue_ = now;
    // The scope is sampled while the caller is still inside it; by the time PumpPaced sends the
    // frame, it may have ended.
    direct_.push_back(Paced{true, frame, pauseAfterMicroseconds, CAN::DisengageScope::Active()});
    // A due frame leaves here without waiting for the next Update. Going through the deque keeps
    // it behind the frames queued before it.
    PumpPaced();
}

void Module_Korvex::PausePaced(uint32_t microseconds) {
    const uint32_t now = TickMicroseconds();
    if (direct_.empty() && int32_t(now - directDue_) >= 0) directDue_ = now;
    // A pause is a step without a frame that only moves the due time. With a write sent at t and a
    // pause of 250000 behind it, the pause is taken at t + 2000 and the next frame is due at t +
    // 252000.
    direct_.push_back(Paced{false, CAN::Frame(), microseconds, false});
}

void Module_Korvex::PumpPaced() {
    const uint32_t now = TickMicroseconds();
    uint32_t sent = 0;
    // A due time in the past by less than half the clock's range has come.
    while (!direct_.empty() && sent < kDirectBurst && int32_t(now - directDue_) >= 0) {
        // A copy is needed because pop_front destroys the element.
        const Paced step = direct_.front();
        direct_.pop_front();
        if (step.hasFrame) {
            // The optional lives until after Send, so the scope covers the sending; an object
            // declared inside the if would already be gone.
            std::optional<CAN::DisengageScope> disengage;
            if (step.disengage) disengage.emplace();
            Send(step.frame);
            // Pauses do not count towards the burst limit.
            ++sent;
        }
        // The next due time builds on the last one, not on now, which keeps the average pace when
        // the pump runs late. Called 10 ms after the first due time, it releases six frames, those
        // due at 0, 2, 4, 6, 8 and 10 ms.
        directDue_ += step.pauseAfter;
    }
    // After a stall the spacing starts again from now rather than sending a burst to catch up.
    if (int32_t(now - directDue_) > int32_t(10 * kDirectGapMicroseconds)) directDue_ = now;
}

bool Module_Korvex::PacedIdle() const {
    return direct_.empty() && int32_t(TickMicroseconds() - directDue_) >= 0;
}

// The acknowledged queue.

void Module_Korvex::Append(const FeedbackValue& entry) {
    queue_.AddCopy(entry);
    // Entry 501 pushes out the oldest. If the new head has not been sent yet, Update sends it.
    if (queue_.Count() > kQueueLimit) queue_.DeleteAt(0);
    ++pendingWrites_;
}

void Module_Korvex::RequestRegister(uint16_t reg) {
    if (!acknowledged_) {
        SendPaced(RegisterFrame(2, {reg}));
        return;
    }
    FeedbackValue entry{reg, 0, 0, 0};
    // The head goes out at once, unless paced frames are still due before it (Update sends it then).
    if (QueueEmpty() && PacedIdle()) {
        // This must run before Append, since an empty queue is what shows that the entry will be
        // the head. A failed send leaves Sent at 0, and Update then tries again.
        entry.Sent = SendRead(reg) ? 1 : 0;
        lastQueueSend_ = TickMicroseconds();
    }
    Append(entry);
}

void Module_Korvex::WriteRegister(uint16_t reg, uint16_t value) {
    if (!acknowledged_) {
        SendPaced(RegisterFrame(4, {reg, value}));
        return;
    }
    // Pair set to 1 means that Receive removes the entry only when the echo carries the same
    // value; a read is matched by its register alone.
    FeedbackValue entry{reg, value, 1, 0};
    if (QueueEmpty() && PacedIdle()) {
        entry.Sent = SendWrite(reg, value) ? 1 : 0;
        lastQueueSend_ = TickMicroseconds();
    }
    Append(entry);
}

void Module_Korvex::WriteRegisters(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2) {
    if (!acknowledged_) {
        SendPaced(RegisterFrame(8, {reg1, value1, reg2, value2}));
        return;
    }
    uint8_t sent = 0;
    if (QueueEmpty() && PacedIdle()) {
        sent = SendWritePair(reg1, value1, reg2, value2) ? 1 : 0;
        lastQueueSend_ = TickMicroseconds();
    }
    // One frame becomes two entries, because the box's answer is checked register by register.
    // Both carry the same Sent flag, so SendQueueHead does not send the second half again while
    // its echo is awaited.
    Append(FeedbackValue{reg1, value1, 1, sent});
    Append(FeedbackValue{reg2, value2, 1, sent});
}

void Module_Korvex::PostWriteRegister(uint16_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(pageLock_);
    // Like the queue, the inbox keeps the newest writes while the cycle does not take them.
    if (pageWrites_.size() >= kQueueLimit) pageWrites_.erase(pageWrites_.begin());
    pageWrites_.emplace_back(reg, value);
}

void Module_Korvex::TakePageWrites() {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    {
        std::lock_guard<std::mutex> lock(pageLock_);
        // Swapping keeps the lock short: the register writes below run without it, and a posting
        // thread does not wait for them.
        writes.swap(pageWrites_);
    }
    for (const auto& [reg, value] : writes) {
        const uint16_t index = reg & 0x0FFF;
        // The index can reach 4095, so it is checked before it is used on the images. Register
        // 0x5056, for example, gives index 86.
        if ((reg & 0xF000) == kConfigOut && index < kParameterCount) {
            parameters_[index] = value;
            parameterValid_[index] = 1;
        }
        WriteRegister(reg, value);
    }
}

void Module_Korvex::SendQueueHead(bool force) {
    if (queue_.Count() >= 2) {
        FeedbackValue& first = queue_.Get(0);
        FeedbackValue& second = queue_.Get(1);
        // Two unsent writes at the head share one frame, even if they were queued separately. A
        // read in either place leads to the single-entry path below. With force, the Sent flags
        // are ignored.
        if (first.Pair && second.Pair && (force || (!first.Sent && !second.Sent))) {
            SendWritePair(first.Register, first.Value, second.Register, second.Value);
            // Both are marked as sent whatever the send returned; a lost frame is repeated by
            // ResendStaleHead.
            first.Sent = second.Sent = 1;
            lastQueueSend_ = TickMicroseconds();
            return;
        }
    }
    if (!QueueEmpty()) {
        FeedbackValue& head = queue_.Get(0);
        // After the first half of a pair is answered, the second half is the head and already
        // sent. Without this test it would go out twice.
        if (force || !head.Sent) {
            if (head.Pair)
                SendWrite(head.Register, head.Value);
            else
                SendRead(head.Register);
            head.Sent = 1;
        }
    }
    // The stamp is renewed even if nothing went out, which gives the second half of a pair another
    // full second before it counts as stale.
    lastQueueSend_ = TickMicroseconds();
}

void Module_Korvex::ResendStaleHead() {
    // Paced frames that are still due go first, so a repeat cannot slip in between them.
    if (!PacedIdle()) return;
    if (!QueueEmpty() && IsTimeUp(lastQueueSend_, kResendMicroseconds, TickMicroseconds()))
        SendQueueHead(true);
}

void Module_Korvex::Subscribe(uint16_t index, uint16_t periodMs, bool flag, uint8_t kind) {
    // Nothing is sent or counted while the configuration is suppressed, and entries beyond the
    // 128th are dropped without notice.
    if (suppressConfiguration_ || subscriptionCount_ >= kMaxSubscriptions) return;
    const uint16_t n = subscriptionCount_;
    // Each report entry takes three configuration words: entry 2 uses 112 for control, 113 for the
    // index and 114 for the period. The last, entry 127, ends at word 489.
    const uint16_t base = uint16_t(106 + 3 * n);
    if (periodMs != 0) {
        // The low byte is the terminal's address. With the flag and kind 1 the word is 0x281C;
        // without the flag and with kind 0 it is 0x101C.
        uint16_t control = kTerminalAddress | (flag ? 0x2000 : 0x1000);
        if (kind == 1) control |= 0x0800;
        if (kind == 2) control |= 0x0C00;
        WriteWord(uint16_t(base + 1), index);
        // The control word is the last of the three on the wire, behind the index and the period.
        WriteWords(uint16_t(base + 2), periodMs, base, control);
    } else {
        // An entry switched off still uses up its number, so the entries after it keep their
        // words.
        WriteWord(base, 0);
    }
    ++subscriptionCount_;
}

// Guarded commands: the values are the box firmware's and come from the settings.

PCManager* Module_Korvex::Manager() {
    return BusPort != nullptr ? dynamic_cast<PCManager*>(BusPort) : nullptr;
}

bool Module_Korvex::Guard(uint16_t& value) {
    PCManager* manager = Manager();
    if (manager != nullptr && manager->Setup->KorvexGuardValue(value)) return true;
    // The reason is kept for StatusText until ConfigureMode or ApplyServiceSettings gets past its
    // own check and clears it.
    refusal_ = Refusal::NoGuard;
    return false;
}

bool Module_Korvex::RestoreValue(uint16_t& value) {
    PCManager* manager = Manager();
    if (manager != nullptr && manager->Setup->KorvexRestoreValue(value)) return true;
    refusal_ = Refusal::NoRestore;
    return false;
}

bool Module_Korvex::WriteCommand(uint16_t reg) {
    uint16_t guard = 0;
    if (!Guard(guard)) return false;
    WriteRegister(reg, guard);
    return true;
}

// The running implement and vehicle.

ImplementType* Module_Korvex::ImplementRecord() {
    return CAN::CurrentSetup::ImplementRecord();
}

ImplementSetup* Module_Korvex::WorkingImplement() {
    return CAN::CurrentSetup::Implement();
}

ImplementState* Module_Korvex::ImplementStateRecord() {
    ImplementType* implement = ImplementRecord();
    return implement != nullptr ? &implement->State() : nullptr;
}

VehicleSetup* Module_Korvex::WorkingVehicle() {
    return CAN::CurrentSetup::Vehicle();
}

ApplicatorType* Module_Korvex::Applicator() {
    return CAN::CurrentSetup::Applicator();
}

UArraySmall<ControlNode_Link<CAN::Module>>* Module_Korvex::RateList() {
    auto* coordinator = BusPort != nullptr ? dynamic_cast<Cordavik*>(BusPort) : nullptr;
    return coordinator != nullptr ? &coordinator->ImplementNode().Modules.KorvexList : nullptr;
}

void Module_Korvex::SettingsChanged() {
    if (auto* coordinator = BusPort != nullptr ? dynamic_cast<Cordavik*>(BusPort) : nullptr)
        coordinator->SettingsChanged();
}

// Reception.

bool Module_Korvex::Receive(const CAN::Frame& frame) {
    const CAN::ID identifier = frame.Identifier;
    // False means that the frame is not from this box. A frame from it gives true even when none
    // of its registers is known here.
    if (identifier.SourceAddress() != (Node & 0xFF) || identifier.PduFormat() != kPduFormat) return false;
    bool headAnswered = false;
    // An eight-byte frame holds two groups of register and value. Trailing bytes that do not fill
    // a group are ignored.
    for (uint8_t at = 0; at + 4 <= frame.Length && at + 4 <= CAN::Frame::kMaxLength; at += 4) {
        const uint16_t reg = ISO::ReadBE16(frame, at);
        const uint16_t value = ISO::ReadBE16(frame, uint8_t(at + 2));
        for (uint32_t i = 0; i < queue_.Count(); ++i) {
            const FeedbackValue& entry = queue_.Get(i);
            // The whole queue is searched, not just the head. A queued write of 1 to 0x5066 stays
            // if the box echoes 0, and is then sent again later.
            if (entry.Register != reg || (entry.Pair && entry.Value != value)) continue;
            // The reference entry and the index are stale after the deletion, so the loop must end
            // here. It also means that one echo settles one entry, and duplicates each wait for
            // their own.
            queue_.DeleteAt(i);
            if (pendingWrites_ > 0) --pendingWrites_;
            if (i == 0) headAnswered = true;
            break;
        }
        const uint16_t space = reg & 0xF000;
        const uint16_t index = reg & 0x0FFF;
        if (space == kLiveIn && index < kLiveCount) {
            // The image and its time are stored before the handler runs, so the handler already
            // sees the new value. Echoes from other register spaces do no more than settle queue
            // entries.
            live_[index] = value;
            liveTime_[index] = TickMicroseconds();
            // 0 means never reported.
            if (liveTime_[index] == 0) liveTime_[index] = 1;
            OnLive(index, value);
        } else if (space == kParameterIn && index < kParameterCount) {
            parameters_[index] = value;
            parameterValid_[index] = 1;
            OnParameter(index, value);
        }
    }
    // This waits until both groups are handled, so the echo of a pair triggers one send and not
    // two. If paced frames are still due, Update sends the head later.
    if (headAnswered) {
        if (!QueueEmpty()) {
            if (PacedIdle()) SendQueueHead(false);
        } else if (storePending_) {
            uint16_t guard = 0;
            if (Guard(guard)) {
                // The store starts only when the queue has run empty, that is, after the last
                // echo. markerPending_ is cleared too, because the in-progress word is written
                // right here and Update need not write it again.
                storePending_ = storeRequested_ = markerPending_ = false;
                const bool acknowledged = acknowledged_;
                // With the flag down, both writes take the paced path in this order and no echo is
                // awaited. The previous setting is put back afterwards.
                acknowledged_ = false;
                WriteWord(kInProgressWord, 0);
                WriteRegister(kStoreCommand, guard);
                acknowledged_ = acknowledged;
            } else {
                // Without the guard the request is dropped, not tried again with the next echo.
                storePending_ = storeRequested_ = false;
            }
        }
    }
    return true;
}

void Module_Korvex::OnLive(uint16_t index, uint16_t value) {
    ImplementState* state = ImplementStateRecord();
    switch (index) {
    case 0:
        // A report of 12600 gives 12.6.
        Readings[0] = value / 1000.0;
        if (state != nullptr) state->Korvex.SupplyVolts = value / 1000.0;
        return;
    case 2:
        if (state != nullptr) state->Korvex.Temperature = value / 100.0;
        return;
    case 3:
        if (state != nullptr) state->Korvex.Live3 = std::round(double(value));
        return;
    case 6:
    case 7:
        if (state != nullptr) (index == 6 ? state->Korvex.Live6 : state->Korvex.Live7) = value / 10000.0;
        return;
    // A nonzero marker renews the supervision time; a zero marker starts the whole cycle of
    // reading and configuring again.
    case kMarker:
        if (value != 0)
            NoteConfigured();
        else
            Reinitialise();
        return;
    default:
        // During the self-test these values go to the test and not to the mode. The indexes
        // handled above are treated the same in both cases.
        if (test_.Started)
            OnTestLive(index);
        else
            OnApplicationLive(index, value);
        return;
    }
}

void Module_Korvex::OnParameter(uint16_t index, uint16_t value) {
    ImplementSetup* implement = WorkingImplement();
    if (index <= 3) {
        hardware_[index] = value;
        // Of the four words, 1 and 2 are also kept in the implement's setup, at places 0 and 1.
        if ((index == 1 || index == 2) && implement != nullptr) {
            implement->Korvex.Hardware[index - 1] = value;
            SettingsChanged();
        }
        return;
    }
    if (index == kSerialLowWord || index == kSerialHighWord) {
        // The two halves arrive separately and each replaces its own 16 bits: 0x5678 as the low
        // word and 0x1234 as the high word give 0x12345678. Between the two reports the number is
        // a mixture of old and new.
        serial_ = index == kSerialLowWord ? (serial_ & 0xFFFF0000u) | value
                                          : (serial_ & 0xFFFFu) | uint32_t(value) << 16;
        if (implement != nullptr) {
            implement->Korvex.Serial = index == kSerialLowWord
                                           ? (implement->Korvex.Serial & 0xFFFF0000u) | value
                                           : (implement->Korvex.Serial & 0xFFFFu) | uint32_t(value) << 16;
            SettingsChanged();
        }
        return;
    }
    if (index == kModeWord) {
        applicationMode_ = value;
        if (ImplementState* state = ImplementStateRecord()) state->Korvex.Mode = value;
        // The configuration starts from here, inside the reception of the mode word, and its
        // writes go into the queue.
        ConfigureMode();
        return;
    }
    OnApplicationParameter(index, value);
}

// Supervision.

void Module_Korvex::NoteConfigured() {
    reportSeen_ = true;
    markerTime_ = TickMicroseconds();
    confirmWait_ = false;
}

void Module_Korvex::StartConfirmWait() {
    confirmWait_ = true;
    confirmStart_ = TickMicroseconds();
}

bool Module_Korvex::NeedsReinitialise() {
    const uint32_t now = TickMicroseconds();
    // A marker holds for 8 s. If the box falls silent, the first restart comes after that time,
    // and further ones follow every 30 s while no marker arrives. A box that has never reported
    // and is not being waited for is started at once.
    if (reportSeen_ && !IsTimeUp(markerTime_, kMarkerMicroseconds, now)) return false;
    if (!confirmWait_) return true;
    if (IsTimeUp(confirmStart_, kConfirmMicroseconds, now)) {
        confirmWait_ = false;
        return true;
    }
    return false;
}

bool Module_Korvex::IsConfigurationSettled() {
    // Gives true while no current marker is held: before the first one, during the confirm wait,
    // or once the last is 8 s old, in which case it is also forgotten. While a marker is current
    // the result is false.
    if (!reportSeen_ || confirmWait_) return true;
    if (IsTimeUp(markerTime_, kMarkerMicroseconds, TickMicroseconds())) {
        reportSeen_ = false;
        return true;
    }
    return false;
}

void Module_Korvex::Reinitialise() {
    // Entries of the previous run go first, so that their echoes are not awaited any longer.
    queue_.DeleteAll();
    pendingWrites_ = 0;
    acknowledged_ = true;
    engageMode_ = 0;
    sectionCount_ = channelCount_ = 0;
    storeRequested_ = false;
    // With mode 0 StepApplication does nothing and live values reach no mode handler until the box
    // has reported its mode again.
    applicationMode_ = 0;
    // Index 86, the mode word, stands last on purpose. Requests go out one after another, and the
    // answer to this one starts ConfigureMode, which then finds the other parameters already in
    // the image.
    for (uint16_t index : {18, 20, 22, 24, 26, 28, 30, 32, 0, 2, 1, 3, 4, 5, 86})
        RequestRegister(uint16_t(kParameterIn | index));
    StartConfirmWait();
    // This affects new writes only; requests already queued are still sent and settled through
    // Receive and Update.
    acknowledged_ = false;
}

void Module_Korvex::ConfigureMode() {
    engageMode_ = 0;
    uint16_t guard = 0;
    // Without the guard nothing of the configuration goes out: the box would refuse the block writes,
    // and a guessed guard could do anything. The supervision tries again with every re-initialisation.
    if (!Guard(guard)) {
        StartConfirmWait();
        return;
    }
    refusal_ = Refusal::None;
    // From here to the end of the function the writes are queued and must be echoed.
    acknowledged_ = true;
    if (!suppressConfiguration_) {
        WriteRegister(kOpenCommand, guard);
        WriteWord(kInProgressWord, 1);
    }
    // Entry numbers must start at 0 again, or every new configuration would fill further report
    // words.
    ClearSubscriptions();
    const bool configured = ConfigureApplication();
    if (!configured) {
        // A mode without a configuration makes this the service box.
        KorvexService.Bind(this);
        storePending_ = storeRequested_;
    }
    if (!suppressConfiguration_) {
        if (configured) {
            SubscribeAndRead(0, 500, true, 1);
            SubscribeAndRead(2, 2000, true, 1);
            SubscribeAndRead(3, 2000, true, 0);
            SubscribeAndRead(7, 2000, true, 1);
            SubscribeAndRead(6, 2000, true, 0);
        }
        WriteWord(kDoneWord, kDoneValue);
        // The marker is set to 1 in the box and then reported every second; these reports are what
        // keeps NeedsReinitialise quiet.
        WriteLive(kMarker, 1);
        Subscribe(kMarker, 1000, false, 0);
        // Update writes the in-progress word back to 0 once the queue is empty, so not before the
        // writes above have been echoed.
        if (configured) markerPending_ = true;
    }
    acknowledged_ = false;
    StartConfirmWait();
}

bool Module_Korvex::DownloadSetup() {
    storeRequested_ = true;
    // For this one run the flag holds back the open command, the subscriptions, the done word and
    // the marker, leaving the writes of the mode itself. It must be lowered afterwards, or
    // Subscribe would drop later entries.
    suppressConfiguration_ = true;
    ConfigureMode();
    suppressConfiguration_ = false;
    return true;
}

void Module_Korvex::ApplyServiceSettings() {
    ImplementState* state = ImplementStateRecord();
    // The request is cleared first, so a refusal below is not repeated with every Update.
    if (state != nullptr) state->Korvex.ServiceRequest = 0;
    uint16_t restore = 0;
    uint16_t guard = 0;
    // Programming a mode and serial number with guessed command values could leave the box in any state.
    if (!RestoreValue(restore) || !Guard(guard)) {
        if (state != nullptr) state->Korvex.FirmwareStatus = StatusText();
        return;
    }
    refusal_ = Refusal::None;
    const ImplementSetup* implement = WorkingImplement();
    const uint32_t serial = implement != nullptr ? implement->Korvex.Serial : 0;
    // The order and the pauses hold only on the paced path, so acknowledged_ must be off here:
    // queued writes would not wait for PausePaced.
    WriteRegister(kRestoreCommand, restore);
    WriteRegister(kOpenCommand, guard);
    WriteWord(kModeWord, state != nullptr ? state->Korvex.ServiceMode : 0);
    // The serial number is split into halves: 0x12345678 gives 0x5678 in word 4 and 0x1234 in word
    // 5.
    WriteWord(kSerialLowWord, uint16_t(serial));
    WriteWord(kSerialHighWord, uint16_t(serial >> 16));
    // The box needs these pauses; they run on the paced path, and the box is read again after them.
    PausePaced(250000);
    WriteRegister(kStoreCommand, guard);
    PausePaced(1000000);
    serviceRestartPending_ = true;
}

// The periodic entry point.

bool Module_Korvex::Update() {
    CAN::Module_Ordanix::Update();
    TakePageWrites();
    PumpPaced();
    // Covers entries queued while paced frames were due, and a head whose first send failed.
    if (PacedIdle() && !QueueEmpty() && !queue_.Get(0).Sent) SendQueueHead(false);
    ImplementState* state = ImplementStateRecord();

    if (serviceRestartPending_) {
        // Nothing below may run before the store and its pause are over; a re-initialisation now
        // would put reads into the programming sequence.
        if (!PacedIdle()) return true;
        serviceRestartPending_ = false;
        Reinitialise();
        return true;
    }
    if (state != nullptr && state->Korvex.ServiceRequest) {
        ApplyServiceSettings();
        return true;
    }
    if (state != nullptr && state->Korvex.FirmwareRequest) {
        // Cleared before loading, so one request leads to one attempt.
        state->Korvex.FirmwareRequest = 0;
        LoadFirmware();
        return true;
    }
    if (NeedsReinitialise()) Reinitialise();
    // An empty queue shows that the configuration writes have been settled. The closing write is
    // itself acknowledged, so the flag is raised just for it.
    if (markerPending_ && QueueEmpty()) {
        markerPending_ = false;
        acknowledged_ = true;
        WriteWord(kInProgressWord, 0);
        acknowledged_ = false;
    }
    ResendStaleHead();
    // StreamFirmware does its work inside this condition, and the order of the terms matters: it
    // is not called while the acknowledged mode or a store is on. A true result holds back the
    // test and the application.
    if (acknowledged_ || storePending_ || StreamFirmware() || !PacedIdle()) return true;
    if (state != nullptr && state->Korvex.TestRunning) {
        // The box is not re-initialised during the test.
        NoteConfigured();
        StepSelfTest(state->Korvex.RepeatTest != 0);
        return true;
    }
    // The run flag is off but the test had started, so it has just ended. The service settings are
    // programmed again and the box restarts from them.
    if (test_.Started) {
        test_.Started = false;
        ApplyServiceSettings();
        return true;
    }
    // No set-points go out before the box has confirmed its configuration with a marker.
    if (!confirmWait_) StepApplication();
    return true;
}

// The controller side.

uint16_t Module_Korvex::FreshLoopStatus(uint16_t loop) const {
    // Loop 1, for example, has its status at live value 230. A time of 0 means that it was never
    // reported.
    const uint16_t index = uint16_t(226 + 4 * loop);
    const uint32_t time = LiveTime(index);
    if (time == 0 || IsTimeUp(time, kStatusFreshMicroseconds, TickMicroseconds())) return 0;
    return Live(index);
}

bool Module_Korvex::IsModeActive() {
    return engageRequest_ != 0 && !IsTimeUp(engageTime_, kEngageWatchMicroseconds, TickMicroseconds());
}

bool Module_Korvex::IsEngaged(bool autoOnly) {
    const uint16_t status = FreshLoopStatus(0);
    if ((status & 0x8000) == 0) return false;
    // With status 0xC000 the result is true for autoOnly false and false for autoOnly true; with
    // 0x8000 it is the other way round. Without the top bit it is false for both.
    return (status & 0x4000) != 0 ? !autoOnly : autoOnly;
}

bool Module_Korvex::SetEngage(uint8_t mode) {
    if (mode == 0) {
        engaged_ = engagedCopy_ = 0;
        engageMode_ = 0;
        engageRequest_ = 0;
    } else {
        engageMode_ = mode == 1 ? 0x8000 : 0x4000;
        secondChannel_ = mode >= 2 ? 1 : 0;
        engaged_ = engagedCopy_ = 1;
        engageRequest_ = 0xC000;
        // Starts the time that IsModeActive checks; a repeated call starts it afresh.
        engageTime_ = TickMicroseconds();
    }
    // This is what the box last reported, not the outcome of the request just made.
    return IsPowered();
}

bool Module_Korvex::SetRate(double percent, bool second) {
    const uint32_t channel = second ? 1 : 0;
    rates_.At(channel) = short(RoundWithin(percent, 100.0));
    // A rate replaces a target, so the target is cleared; SetTarget does the reverse with LastRate
    // but leaves the stored channel rates.
    LastTarget = 0;
    sendTimer_ = 0;
    started_ = false;
    return true;
}

int16_t Module_Korvex::ChannelRate(uint32_t channel) const {
    return channel < rates_.Count() ? rates_.Get(channel) : 0;
}

bool Module_Korvex::SetTarget(double value) {
    LastTarget = int16_t(RoundWithin(value, 32767.0));
    targetCopy_ = LastTarget;
    LastRate = 0;
    sendTimer_ = 0;
    started_ = false;
    return true;
}

bool Module_Korvex::IsOverride() {
    // Until the configuration is confirmed and closed, the live values may date from before it, so
    // no override is taken from them.
    if (confirmWait_ || markerPending_) return false;
    if (applicationMode_ == 1 || applicationMode_ == 4 || applicationMode_ == 7)
        return Live(122) != 0 || (Live(82) & 0x10) != 0;
    return false;
}

int16_t Module_Korvex::Value() {
    // Maps 0..5000 to the 16-bit range: 2500 gives 32768, and 5000 would give 65536 and is limited
    // to 65535.
    double scaled = std::clamp(Live(114) * 65536.0 / 5000.0, 0.0, 65535.0);
    if (IsInputReversed()) scaled = -scaled;
    // Shifts the middle to 0 and wraps to 16 bits. A reading of 1250 scales to 16384 and gives
    // -16384; reversed, -16384 - 32768 = -49152 wraps to 16384.
    return int16_t(uint16_t(int32_t(scaled) - 0x8000));
}

bool Module_Korvex::IsInputReversed() {
    const VehicleSetup* vehicle = WorkingVehicle();
    return vehicle != nullptr && vehicle->AngleInputReverse;
}

bool Module_Korvex::IsImplementController() {
    switch (applicationMode_) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
        return true;
    default:
        return false;
    }
}

bool Module_Korvex::HasNavUnit() {
    // Parameters not reported yet read as 0, so the result is false until parameter 3 has arrived
    // with its bit.
    return (Parameter(3) & 0x2000) != 0 && Parameter(2) == 1 && Parameter(1) < 20;
}

bool Module_Korvex::IsLiveFresh(uint16_t index) {
    if (index >= kLiveCount || liveTime_[index] == 0) return false;
    if (IsTimeUp(liveTime_[index], kFreshMicroseconds, TickMicroseconds())) {
        // Forgetting the time is needed because the 32-bit microsecond clock wraps after about 71
        // minutes, and an old value could then look fresh again. LiveTime gives 0 from here on.
        liveTime_[index] = 0;
        return false;
    }
    return true;
}

bool Module_Korvex::SetBinOutputState(uint32_t bin, bool on, float a, float b, float c, float d) {
    ApplicatorType* applicator = Applicator();
    if (applicator == nullptr || bin >= applicator->Bins.Count()) return false;
    BinState::RateOutputPart& output = applicator->Bins.Get(bin).State().RateOutput;
    output.Active = on ? 1 : 0;
    output.Target = a;
    output.Reference = b;
    output.Spare[0] = c;
    output.Spare[1] = d;
    return true;
}

void Module_Korvex::FeedYawRate(double rate) {
    yawRate_ = rate;
    const VehicleSetup* vehicle = WorkingVehicle();
    const double length = vehicle != nullptr ? vehicle->Length : 3.0;
    double speed = 1.0;
    auto* coordinator = BusPort != nullptr ? dynamic_cast<Cordavik*>(BusPort) : nullptr;
    if (coordinator != nullptr)
        if (auto* node = dynamic_cast<VehicleType*>(&coordinator->VehicleNode()))
            speed = node->State().Velocity.y;
    // Written as a negation so that NaN is caught as well as low and negative speeds.
    if (!(speed >= 1.0)) speed = 1.0;
    // The rate is turned into radians and multiplied by the length: 10 degrees a second and a
    // length of 3 give 0.52, which is set against the speed.
    const double estimate = VectorAngle(rate * M_PI * length / 180.0, speed).Value() * 180.0 / M_PI;
    const uint32_t now = TickMicroseconds();
    if (yawClock == 0) {
        // 0 is reserved for "not started", so a tick of 0 is stored as 1. The first call has no
        // interval to work with and only sets the clock.
        yawClock = now == 0 ? 1 : now;
        return;
    }
    const double dt = double(uint32_t(now - yawClock)) / 1e6;
    yawClock = now == 0 ? 1 : now;
    // After a gap of a second or more the offset is left alone, as one long step would pull it too
    // far towards a single estimate.
    if (dt < 1.0) {
        const double gain = std::fabs(rate) < 5.0 ? 0.1 : 0.025;
        const double reference = applicationMode_ == 7 ? referenceAngle_ : 0.0;
        // A low-pass filter with a time constant of 10 s at small rates and 40 s from 5 degrees a
        // second. With an estimate of 4, offset and reference 0, dt 0.05 and gain 0.1, the offset
        // grows by 0.02.
        wheelOffset_ += (estimate - reference - wheelOffset_) * dt * gain;
    }
    KorvexSteeringDisplay::Offset = int32_t(std::lround(wheelOffset_));
    KorvexSteeringDisplay::Estimate = int32_t(std::lround(estimate));
}

void Module_Korvex::ResetAngleEstimate() {
    WriteLive(150, 0x8000);
    wheelOffset_ = 0;
}

// Copies and settings.

void Module_Korvex::CopyState(Module_Korvex& target) {
    target.Assign(*this);
    target.rates_ = rates_;
    target.reportSeen_ = reportSeen_;
    target.markerTime_ = markerTime_;
    target.confirmWait_ = confirmWait_;
    target.confirmStart_ = confirmStart_;
    target.sendTimer_ = sendTimer_;
    target.started_ = started_;
    // The target must be another box: TestRecordCopy takes this box's testLock_ while the target's
    // is held, and a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(target.testLock_);
    target.test_ = TestRecordCopy();
}

void Module_Korvex::CopyTo(ControlModule::Base*& target) {
    auto* copy = target != nullptr ? dynamic_cast<Module_Korvex*>(target) : nullptr;
    // A null target receives a new box, which then belongs to the caller. A target of another type
    // is left unchanged.
    if (target == nullptr) {
        copy = new Module_Korvex;
        target = static_cast<ControlModule::Control*>(copy);
    }
    if (copy != nullptr) CopyState(*copy);
}

bool Module_Korvex::Serialize(UItem& node, uint8_t write) {
    return SerializeSetup(node, write);
}

UString Module_Korvex::StatusText() {
    const UString text = OwnBusStatusText("ValveKorvex", *this);
    switch (refusal_) {
    case Refusal::NoGuard:
        return UString::Format("%s Not configured: no \"KorvexGuard\" value set", text.NarrowText());
    case Refusal::NoRestore:
        return UString::Format("%s Not programmed: no \"KorvexRestore\" value set", text.NarrowText());
    default:
        return text;
    }
}

// The application modes. Without one of the modes below the box is the service box.

namespace {

// The modes that drive bins through rate channels.
bool IsRateMode(uint32_t mode) {
    return mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 8 || mode == 9;
}

} // namespace

bool Module_Korvex::ConfigureApplication() {
    // The result decides the role in ConfigureMode: false, as for mode 0, leaves the box as the
    // service box.
    if (IsRateMode(applicationMode_)) return ConfigureRate();
    switch (applicationMode_) {
    case 1:
        return ConfigureSteer();
    case 4:
        return ConfigureImplement();
    case 7:
        return ConfigureAngleSteer();
    case 12:
        return ConfigureSimpleTest();
    default:
        return false;
    }
}

void Module_Korvex::OnApplicationLive(uint16_t index, uint16_t value) {
    if (IsRateMode(applicationMode_)) {
        OnRateLive(index, value);
        return;
    }
    switch (applicationMode_) {
    case 1:
    // Mode 4 shares the live handler of mode 1 but has its own configuration and step.
    case 4:
        OnSteerLive(index, value);
        return;
    case 7:
        OnAngleSteerLive(index, value);
        return;
    case 12:
        OnSimpleTestLive(index, value);
        return;
    default:
        return;
    }
}

// No mode acts on a parameter beyond keeping it in the image.
void Module_Korvex::OnApplicationParameter(uint16_t index, uint16_t value) {
    (void)index;
    (void)value;
}

void Module_Korvex::StepApplication() {
    switch (applicationMode_) {
    case 1:
        StepSteer();
        return;
    case 4:
        StepImplement();
        return;
    case 7:
        StepAngleSteer();
        return;
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 10:
        StepRate();
        return;
    // Mode 6 is configured and reports like the other rate modes; only its step differs.
    case 6:
        StepStoredRate();
        return;
    case 12:
        StepSimpleTest();
        return;
    default:
        return;
    }
}

} // namespace CAN::Ordanix
