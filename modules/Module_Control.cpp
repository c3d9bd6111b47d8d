/*
 * Drives a steering valve over CAN by turning engage, rate, target and setup calls into small
 * messages of little-endian words, and the controller's replies into stored status and setup.
 * Start asks for the setup and for periodic reports, Receive files the replies, and Update watches
 * a pending engage and moves the queued setup frames on. The engage state is not taken from the
 * command: it is read from StatusWord, and only while StatusTime is recent. ValveSetup is shared
 * with other threads, so the functions here hold setupLock_ when they copy, change or store it.
 */
#include "Module_Control.h"

#include "CurrentSetup.h"
#include "UClock.h"
#include "UItem.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>

namespace CAN::Ordanix {

namespace {

// The steering type whose controllers also report message 21.
constexpr uint8_t kExtendedSteerType = 8;
// Five reports fit in the 1 s for which a status stays fresh, so a few lost frames do not drop the
// engagement.
constexpr double kPeriodicSeconds = 0.2;
constexpr uint32_t kLinkPause = 500;     // ms between the linked-module messages
constexpr uint32_t kDownloadPause = 500; // ms after each download message

} // namespace

// Halves round upward, so 2.5 gives 3 but -2.5 gives -2. The finite test comes first because a NaN
// would pass through the clamp and make the callers' conversion to int undefined.
double RoundWithin(double value, double limit) {
    if (!std::isfinite(value)) return 0.0;
    return std::floor(std::clamp(value, -limit, limit) + 0.5);
}

// Moving the stamp by whole periods keeps the average rate when calls come late: stamp 1000,
// period 500, now 1700 gives 1500. At now 2600 the stamp 1500 would be due again at once, so it
// becomes 2600 and missed periods cause no burst.
bool PeriodPassed(uint32_t& stamp, uint32_t period, uint32_t now) {
    if (!IsTimeUp(stamp, period, now)) return false;
    stamp += period;
    if (IsTimeUp(stamp, period, now)) stamp = now;
    return true;
}

UString OwnBusStatusText(const char* prefix, const CAN::Module_Ordanix& module, bool timedOut) {
    // The unsigned 32-bit difference stays right when the tick counter wraps once between the two
    // times.
    const double seconds = double(uint32_t(TickMicroseconds() - module.LastSeen)) / 1e6;
    return UString::Format("%s[0x%05lx](%.2fs%s)", prefix, static_cast<unsigned long>(module.Node), seconds,
                           timedOut ? " Timeout" : "");
}

UString OwnBusStatusText(const char* prefix, CAN::Module_Ordanix& module) {
    return OwnBusStatusText(prefix, module, module.LinkState == CAN::Module_Ordanix::LinkLost);
}

// Frames.

CAN::Frame Module_Control::WordsFrame(uint16_t code, uint8_t length,
                                      std::initializer_list<uint16_t> words) const {
    uint8_t data[CAN::Frame::kMaxLength] = {};
    uint8_t at = 0;
    for (uint16_t word : words) {
        if (at >= CAN::Frame::kMaxLength) break;
        // Low byte first: 0x4000 goes out as 00 40. Words beyond the frame's capacity are dropped,
        // and bytes without a word stay zero.
        data[at++] = uint8_t(word);
        data[at++] = uint8_t(word >> 8);
    }
    return CAN::Frame(CAN::ID(code, Node), 0, length, data);
}

bool Module_Control::Transmit(uint16_t code, uint8_t length, const uint8_t* data) {
    if (length == kRemoteLength) return Send(CAN::Frame(CAN::ID(code, Node), 1, 0));
    return Send(CAN::Frame(CAN::ID(code, Node), 0, length, data));
}

bool Module_Control::TransmitWords(uint16_t code, uint8_t length, std::initializer_list<uint16_t> words) {
    return Send(WordsFrame(code, length, words));
}

// State.

bool Module_Control::StatusFresh() {
    // A StatusTime of 0 means that no status has arrived yet, so the initial zero words never
    // count as a report.
    return StatusTime != 0 && !IsTimeUp(StatusTime, kStatusFreshMicroseconds, TickMicroseconds());
}

bool Module_Control::IsPowered() {
    return (StatusWord & kWatchMask) != 0 && StatusFresh();
}

bool Module_Control::IsEngaged(bool automaticOnly) {
    return (StatusWord & (automaticOnly ? kEngagedAuto : kEngagedManual)) != 0 && StatusFresh();
}

bool Module_Control::IsFault() {
    // The error word counts only once an engage is confirmed and still reported. While the watch
    // runs, an old error bit cannot block the new engage through CanEngage.
    return IsPowered() && watchMask_ == 0 && (ErrorWord & kFaultBit) != 0;
}

bool Module_Control::IsUnavailable() {
    return IsPowered() && watchMask_ == 0 && (ErrorWord & kUnavailableBit) != 0;
}

bool Module_Control::CanEngage() {
    // A controller half-way through a new setup is not engaged.
    return !IsFault() && !IsUnavailable() && !IsTimedOut() && !IsSetupRunning();
}

bool Module_Control::IsInputReversed() {
    // The input words are stored unsigned but compared as signed: 0xFFF6 is -10 and lies below 5.
    return int16_t(ValveSetup.Working[2]) < int16_t(ValveSetup.Working[1]);
}

// Commands.

void Module_Control::Turn(int direction) {
    const uint16_t code = direction < 0 ? 0 : (direction == 0 ? 1 : 2);
    TransmitWords(kTurnMessage, 8, {code, 0, 0, 0});
}

bool Module_Control::SetEngage(uint8_t mode) {
    if (mode == 0) {
        CAN::DisengageScope disengage;
        TransmitWords(kEngageMessage, 2, {0});
        // Clearing the watch here keeps Update from timing out an engage that has been withdrawn.
        watchExpected_ = 0;
        LastRate = 0;
        LastTarget = 0;
        watchMask_ = 0;
        return true;
    }
    const uint16_t word = mode == 1 ? kEngagedManual : kEngagedAuto;
    TransmitWords(kEngageMessage, 2, {word});
    // The watch compares both engaged bits, so manual mode needs exactly 0x8000; a status with
    // 0xC000 or 0x4000 does not confirm it.
    watchExpected_ = word;
    watchMask_ = kWatchMask;
    watchTime_ = TickMicroseconds();
    return true;
}

bool Module_Control::SetRate(double percent, bool skip) {
    if (skip) return true;
    const int rate = int(RoundWithin(percent, 100.0));
    LastRate = int16_t(rate);
    // The sign travels as two's complement in one byte: -100 is sent as 0x9C.
    const uint8_t data[1] = {uint8_t(int8_t(rate))};
    Transmit(kRateMessage, 1, data);
    LastTarget = 0;
    return true;
}

bool Module_Control::SetTarget(double value) {
    const int target = int(RoundWithin(value, 32767.0));
    LastTarget = int16_t(target);
    TransmitWords(kTargetMessage, 2, {uint16_t(int16_t(target))});
    // Rate and target exclude each other: sending one zeroes the remembered value of the other.
    LastRate = 0;
    return true;
}

bool Module_Control::CalibrateAngle(uint8_t point) {
    return TransmitWords(kCalibrateMessage, 8, {point, 0, 0, 0});
}

bool Module_Control::RequestSetup() {
    // These are remote requests, so nothing is known yet on return; the answers arrive later in
    // Receive under the same codes.
    Transmit(kOutputSetupMessage, kRemoteLength);
    Transmit(kLimitMessage, kRemoteLength);
    Transmit(kInputSetupMessage, kRemoteLength);
    return true;
}

bool Module_Control::DownloadSetup() {
    // Never reconfigure a valve that steers.
    if (IsPowered() || IsModeActive()) return false;
    // One copy taken under the lock feeds the three messages, so they cannot mix values of two
    // setups.
    const ControlModule::Control::Setup setup = SetupForDownload();
    const ControlModule::Control::OutputSetup& out = setup.Output;
    setupSteps_.Add(
        WordsFrame(kDownloadOutputMessage, 8, {out.Min, out.Max, out.ErrorSpan, uint16_t(out.Offset)}),
        kDownloadPause);
    setupSteps_.Add(WordsFrame(kDownloadLimitMessage, 4, {setup.Limit, 0}), kDownloadPause);
    // The threshold belongs to the output setup but travels with the three input words, in the
    // same layout in which message 32 reports it.
    setupSteps_.Add(WordsFrame(kDownloadInputMessage, 8,
                               {out.Threshold, setup.Working[0], setup.Working[1], setup.Working[2]}),
                    kDownloadPause);
    setupSteps_.Advance(*this);
    return true;
}

bool Module_Control::SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) {
    // Builds one link message: an angle module at node 5 gives the words 16, 5, 0 on message 176.
    // A null module gives three zeros, so the message still goes out and carries no earlier link.
    const auto link = [this](uint16_t code, uint16_t message, CAN::Module* module) {
        const std::initializer_list<uint16_t> none = {0, 0, 0};
        return module != nullptr ? WordsFrame(code, 6, {message, uint16_t(module->Node), 0})
                                 : WordsFrame(code, 6, none);
    };
    linkSteps_.Clear();
    linkSteps_.Add(link(kLinkAngleMessage, kAngleMessage, angleModule), kLinkPause);
    linkSteps_.Add(link(kLinkSwitchMessage, kStatusMessage, switchModule), kLinkPause);
    linkSteps_.Advance(*this);
    return true;
}

bool Module_Control::Start() {
    RequestPeriodic(0, 0);
    RemoveFilter(0);
    RequestSetup();
    RequestPeriodic(kStatusMessage, kPeriodicSeconds);
    RequestPeriodic(kAngleMessage, kPeriodicSeconds);
    if (CAN::CurrentSetup::SteerType() == kExtendedSteerType)
        RequestPeriodic(kExtendedMessage, kPeriodicSeconds);
    return true;
}

// Replies. A reply too short for its words changes nothing.

bool Module_Control::Receive(const CAN::Frame& frame) {
    if (frame.Remote) return true;
    // Word n starts at byte 2n, so each case checks the frame length before it relies on a word.
    const auto word = [&frame](uint8_t n) { return ReadLE16(frame, uint8_t(2 * n)); };
    switch (frame.Identifier.Standard()) {
    case kAngleMessage:
        if (frame.Length < 6) break;
        for (uint8_t i = 0; i < 3; ++i)
            Message16[i] = word(i);
        break;
    case kStatusMessage:
        if (frame.Length < 6) break;
        StatusWord = word(0);
        ErrorWord = word(1);
        AngleReading = int16_t(word(2));
        // Stamped only for a complete status; a short one does not prolong the freshness of the
        // old words.
        StatusTime = TickMicroseconds();
        break;
    case kReadingMessage:
        if (frame.Length < 6) break;
        for (uint8_t i = 0; i < 3; ++i)
            Readings[i] = std::trunc(word(i) * 0.01) * 0.01;
        break;
    case kExtendedMessage:
        // Word 0 selects the half of Extended: 0 fills entries 0 to 2, 1 fills 3 to 5. A larger
        // number would write past the six entries.
        if (frame.Length < 8 || word(0) > 1) break;
        for (uint8_t i = 0; i < 3; ++i)
            Extended[word(0) * 3 + i] = word(uint8_t(i + 1));
        break;
    case kInputSetupMessage: {
        std::lock_guard<std::mutex> guard(setupLock_);
        if (frame.Length >= 2) ValveSetup.Output.Threshold = word(0);
        // A short reply leaves no stale input words behind.
        const ControlModule::Control::Setup fresh;
        for (uint8_t i = 0; i < 3; ++i)
            ValveSetup.Working[i] = frame.Length >= 8 ? word(uint8_t(i + 1)) : fresh.Working[i];
        break;
    }
    case kLimitMessage:
        if (frame.Length < 2) break;
        {
            std::lock_guard<std::mutex> guard(setupLock_);
            ValveSetup.Limit = word(0);
        }
        break;
    case kOutputSetupMessage:
        if (frame.Length < 8) break;
        {
            std::lock_guard<std::mutex> guard(setupLock_);
            ControlModule::Control::OutputSetup& out = ValveSetup.Output;
            out.Min = word(0);
            out.Max = word(1);
            out.ErrorSpan = word(2);
            out.Offset = int16_t(word(3));
            // Zero span together with zero minimum marks a controller without a stored setup;
            // SetupForDownload then fills in the full range.
            ValveSetup.Blank = out.ErrorSpan == 0 && out.Min == 0;
        }
        break;
    default:
        break;
    }
    return true;
}

bool Module_Control::Update() {
    if (watchMask_ != 0) {
        // A stale status counts as 0, which can never equal the expected word, so silence ends in
        // the time-out. A fresh status that already shows the wanted mode confirms at once.
        const uint16_t status = StatusFresh() ? StatusWord : 0;
        if ((status & watchMask_) == watchExpected_) {
            watchMask_ = 0;
        } else if (IsTimeUp(watchTime_, kEngageWatchMicroseconds, TickMicroseconds())) {
            SetEngage(0);
            // SetEngage is virtual, so the watch is ended here whatever an override does;
            // otherwise the time-out would fire on each update.
            watchMask_ = 0;
        }
    }
    linkSteps_.Advance(*this);
    setupSteps_.Advance(*this);
    return true;
}

// Copies and settings.

ControlModule::Control::Setup Module_Control::SetupCopy() const {
    std::lock_guard<std::mutex> guard(setupLock_);
    return ValveSetup;
}

void Module_Control::ReplaceSetup(const ControlModule::Control::Setup& setup) {
    std::lock_guard<std::mutex> guard(setupLock_);
    ValveSetup = setup;
}

void Module_Control::AssignStatus(const Module_Control& other) {
    StatusWord = other.StatusWord;
    ErrorWord = other.ErrorWord;
    AngleReading = other.AngleReading;
    LastTarget = other.LastTarget;
    std::copy(std::begin(other.Message16), std::end(other.Message16), Message16);
    LastRate = other.LastRate;
    StatusTime = other.StatusTime;
    std::copy(std::begin(other.Readings), std::end(other.Readings), Readings);
    SecondReading = other.SecondReading;
    std::copy(std::begin(other.Extended), std::end(other.Extended), Extended);
}

void Module_Control::Assign(const Module_Control& other) {
    if (&other == this) return;
    CopyLink(other);
    Version = other.Version;
    LinkState = other.LinkState;
    watchMask_ = other.watchMask_;
    watchExpected_ = other.watchExpected_;
    watchTime_ = other.watchTime_;
    AssignStatus(other);
    // SetupCopy releases the other object's lock before ReplaceSetup takes this one's. The two are
    // never held together, so opposite copies cannot deadlock.
    ReplaceSetup(other.SetupCopy());
}

void Module_Control::CopyTo(ControlModule::Base*& target) {
    CopyControllerInto<Module_Control>(*this, target);
}

ControlModule::Control::Setup Module_Control::SetupForDownload() {
    std::lock_guard<std::mutex> guard(setupLock_);
    // The defaults go into ValveSetup itself, not just the returned copy, so later readers see
    // what was downloaded. Limit and the input words keep their values.
    if (ValveSetup.Blank) {
        ValveSetup.Output.Max = 0xFFFF;
        ValveSetup.Output.Min = 0;
        ValveSetup.Output.Offset = 0;
        ValveSetup.Output.ErrorSpan = 0;
        ValveSetup.Output.Threshold = 0;
    }
    return ValveSetup;
}

bool Module_Control::SerializeSetup(UItem& node, uint8_t write) {
    std::lock_guard<std::mutex> guard(setupLock_);
    return ValveSetup.Serialize(node, write);
}

bool Module_Control::Serialize(UItem& node, uint8_t write) {
    // The address is only written; reading leaves Node as it is.
    if (write) {
        uint32_t address = Node;
        UDBase::WriteULong(node, "Address", &address);
    }
    return SerializeSetup(node, write);
}

UString Module_Control::StatusText() {
    return OwnBusStatusText("Valve", *this);
}

// The implement controller.

void Module_ControlVostrel::CopyTo(ControlModule::Base*& target) {
    // Needs its own override because the template creates the type it is given: the inherited one
    // would turn an empty target into a plain Module_Control and lose the implement behaviour.
    CopyControllerInto<Module_ControlVostrel>(*this, target);
}

UString Module_ControlVostrel::StatusText() {
    return OwnBusStatusText("ValveVostrel", *this);
}

} // namespace CAN::Ordanix
