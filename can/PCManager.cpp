/*
 * Carries the program's CAN traffic over either a transport adapter or a text-line interface
 * module on a serial port, with a Bluetooth serial link beside the latter. Service is the engine:
 * it opens and supervises the links, takes in what has arrived and then serves the modules of the
 * own and ISO buses. Text lines reach the two parsers through OnLine, which update State or build
 * a frame, and frames end in OnFrame, which hands them to the port of their bus. The link-open
 * flags in State also steer: clearing one while its port is open makes the service close that link
 * and open it again later.
 */
#include "PCManager.h"

#include "PointerSink.h"
#include "UClock.h"
#include "UItem.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "transport/TransportSelection.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The bus numbers that SendFrame and OnFrame are called with. OnFrame treats a number other than
// these three as one wire shared by the own and ISO buses.
constexpr uint8_t kOwnBus = 0;
constexpr uint8_t kIsoBus = 1;
constexpr uint8_t kBluetoothBus = 2;
constexpr uint16_t kInterfaceOptions = 0;
constexpr uint16_t kBluetoothOptions = 0x20;
// The time a link stays open after the stop text has been written, before it is closed.
constexpr uint32_t kInterfaceStopPause = 500; // ms
constexpr uint32_t kBluetoothStopPause = 50;
// Identifier of the frames the Bluetooth link's "CMD" lines carry.
constexpr uint32_t kBluetoothCommandId = 0xEF0000;

bool Is(const char* keyword, const char* name) {
    return std::strcmp(keyword, name) == 0;
}

bool StartsWith(const char* keyword, const char* prefix) {
    return std::strncmp(keyword, prefix, std::strlen(prefix)) == 0;
}

// Passes over one comma-separated field whatever it holds; false when there is none.
bool SkipField(char*& cursor) {
    // A null cursor means that the line is used up. From "a,b" the cursor moves to "b"; from "b"
    // it becomes null, and the call still succeeds because there was a field to pass over.
    if (cursor == nullptr) return false;
    char* comma = std::strchr(cursor, ',');
    cursor = comma != nullptr ? comma + 1 : nullptr;
    return true;
}

} // namespace

bool PCManagerSetup::Serialize(UItem& node, uint8_t write) {
    UCommPortSetup::Serialize(Com, UDBase::OpenKey(node, "Com"), write);
    UCommPortSetup::Serialize(ComBT, UDBase::OpenKey(node, "ComBT"), write);
    UDBase::SerializeBool(UDBase::OpenKey(node, "Touch"), write, "Disable", &TouchDisabled, false);
    UItem& can = UDBase::OpenKey(node, "CAN");
    UDBase::SerializeString(can, write, "Interface", &CanInterface, UString("can0"));
    UDBase::SerializeString(can, write, "BoxGuard", &BoxGuard, UString());
    // On writing, an empty value leaves its key out; on reading, both keys are asked for, with an
    // empty string as the default.
    for (auto [key, value] :
         {std::pair{"KorvexGuard", &KorvexGuard}, std::pair{"KorvexRestore", &KorvexRestore}})
        if (!write || !value->IsEmpty()) UDBase::SerializeString(can, write, key, value, UString());
    // The ISO identity keys appear only once one is set up, so that a block without them stays as it was.
    if (write) {
        if (!Iso.IsEmpty()) Iso.Serialize(UDBase::OpenKey(node, "ISO"), write);
    } else {
        // A node without the key puts Iso back to its defaults, so that no identity from an
        // earlier load stays behind.
        const int16_t index = node.IndexOfName(UString("ISO"));
        if (index >= 0)
            Iso.Serialize(node.ChildAt(uint32_t(index)), write);
        else
            Iso = CAN::ISO::IdentitySetup();
    }
    return true;
}

namespace {

// A whole unsigned number, decimal or hex with 0x, of at most max.
bool ParseSetting(const UString& setting, unsigned long long max, unsigned long long& value) {
    const char* text = setting.NarrowText();
    // strtoull would pass over leading blanks and accept a minus sign, so the first character is
    // checked here. A setting such as "ff" gets past this test but converts nothing without its
    // 0x, and is refused below by end == text.
    if (text == nullptr || *text == '\0' || !std::isxdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    // strtoull reports an overflow only through errno and never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || number > max) return false;
    value = number;
    return true;
}

// Leaves value untouched when the setting is empty, malformed or above 0xFFFF, so a caller must
// look at the result before using it.
bool SettingWord(const UString& setting, uint16_t& value) {
    unsigned long long number = 0;
    if (!ParseSetting(setting, 0xFFFF, number)) return false;
    value = uint16_t(number);
    return true;
}

} // namespace

bool PCManagerSetup::BoxGuardValue(uint16_t& value) const {
    return SettingWord(BoxGuard, value);
}

bool PCManagerSetup::KorvexGuardValue(uint16_t& value) const {
    return SettingWord(KorvexGuard, value);
}

bool PCManagerSetup::KorvexRestoreValue(uint16_t& value) const {
    return SettingWord(KorvexRestore, value);
}

PCManager::PCManager()
    : Setup(new PCManagerSetup), State(new PCManagerState), setup_(Setup), state_(State),
      com_(kInterfaceOptions), bt_(kBluetoothOptions),
      adapter_(CAN::TransportSelection::Make(Setup->CanInterface.NarrowText())) {}

PCManager::~PCManager() {
    // The modules stop their periodic messages as they go, while this object can still send.
    OwnBus().Reset();
    IsoBus().Reset();
    BluetoothBus().Modules().DeleteAll();
    CloseAdapter();
    for (CAN::SerialLink* link : {&com_, &bt_}) {
        if (!link->IsOpen()) continue;
        link->WriteText(kStopText);
        // No later service call will finish the closing here, so the destructor waits itself, for
        // the longer pause on both links.
        SleepMilliseconds(kInterfaceStopPause);
        link->Close();
    }
}

bool PCManager::LoadCanToUsbDll() {
    return CAN::TransportSelection::Select(CAN::TransportKind::CanToUsb);
}

bool PCManager::LoadCanCmdDll() {
    return CAN::TransportSelection::Select(CAN::TransportKind::CanCmd);
}

// The Bluetooth bus has its own link whatever the transport; the other buses go to the adapter
// when there is one, else to the interface module.
bool PCManager::SendFrame(uint8_t port, const CAN::Frame& frame) {
    if (port == kBluetoothBus) return bt_.Send(kBluetoothBus, frame);
    if (adapter_) return adapter_->Send(port, frame);
    return com_.Send(port, frame);
}

bool PCManager::IsConnected() {
    if (adapter_) return adapter_->IsOpen();
    // Both are needed: during the pause of a closing the port is still open although the flag is
    // already clear.
    return State->LinkOpen && com_.IsOpen();
}

bool PCManager::AssignRoles(bool start) {
    (void)start;
    return false;
}

// Identifier table.

bool PCManager::AddFilter(CAN::ID identifier) {
    if (filters_.Count() < kFilterEntries) filters_.SetCount(kFilterEntries);
    for (uint8_t i = 0; i < kFilterEntries; ++i) {
        CAN::ID& entry = filters_.Get(i);
        if (entry == identifier) return true;
        if (entry.Value() != 0) continue;
        entry = identifier;
        char line[40];
        std::snprintf(line, sizeof line, "CANB:%x,%x,%lx", unsigned(i), unsigned(identifier.Standard()),
                      static_cast<unsigned long>(identifier.Extension()));
        return SendCommand(line);
    }
    return false;
}

// Identifier 0 stands for the whole table: each entry is cleared and the bare "CANB:" is sent
// once, which is how ResetModules uses it. Any other identifier clears its first matching entry by
// sending zeros for that slot, and gives false when it is not in the table.
bool PCManager::RemoveFilter(CAN::ID identifier) {
    if (filters_.Count() < kFilterEntries) filters_.SetCount(kFilterEntries);
    if (identifier.Value() == 0) {
        for (CAN::ID& entry : filters_)
            entry = CAN::ID();
        return SendCommand("CANB:");
    }
    for (uint8_t i = 0; i < kFilterEntries; ++i) {
        CAN::ID& entry = filters_.Get(i);
        if (!(entry == identifier)) continue;
        entry = CAN::ID();
        char line[16];
        std::snprintf(line, sizeof line, "CANB:%x,0,0", unsigned(i));
        return SendCommand(line);
    }
    return false;
}

// Service.

bool PCManager::Service() {
    // A handler that calls Service again while a pass is running gets false at once, so the
    // receive and module loops are not nested.
    if (inService_) return false;
    inService_ = true;
    if (adapter_) {
        ServiceAdapter();
    } else {
        // Another pass follows only when the interface has brought in more input, so a burst is
        // worked off within one cycle. The pass count is tested first, which bounds the time spent
        // and skips the extra ServiceInterface after the last pass.
        int passes = 0;
        do {
            ServiceInterface();
            ServiceBluetooth();
            OwnBusPort::Service();
            IsoBusPort::Service();
        } while (++passes < kMaxInterfacePasses && ServiceInterface());
    }
    // Roles are assigned once per module reset, and only when discovery has ended on both buses,
    // since until then the module lists may still grow.
    if (justReset_ && !OwnBusPort::IsDiscovering() && !IsoBusPort::IsDiscovering()) {
        justReset_ = false;
        AssignRoles(true);
    }
    inService_ = false;
    return true;
}

void PCManager::ServiceAdapter() {
    const uint32_t now = TickMicroseconds();
    // An open adapter with a clear flag is a request to reconnect: it is closed in this call, and
    // the next one takes the branch below and opens it with a fresh module reset. A failed opening
    // is tried again on each service.
    if (!State->LinkOpen && adapter_->IsOpen()) {
        CloseAdapter();
    } else if (!adapter_->IsOpen()) {
        if (adapter_->Open()) {
            State->Supervised = State->Reported = State->LinkOpen = true;
            State->AliveTime = now;
            ResetModules();
        } else {
            State->LinkOpen = false;
        }
    } else {
        // An open adapter has no time-out here; the alive time simply follows the clock.
        State->AliveTime = now;
        State->Supervised = State->LinkOpen = true;
    }
    if (adapter_->IsOpen()) adapter_->Receive(*this);
    OwnBusPort::Service();
    // ISO devices are served on every transport, not only on the interface module's ISO port.
    IsoBusPort::Service();
}

void PCManager::CloseAdapter() {
    if (adapter_) adapter_->Close();
}

void PCManager::OnFrame(uint8_t bus, const CAN::Frame& frame) {
    switch (bus) {
    case kOwnBus:
        OwnBusPort::Receive(frame);
        break;
    case kIsoBus:
        IsoBusPort::Receive(frame);
        break;
    case kBluetoothBus:
        BluetoothPort::Receive(frame);
        break;
    default: {
        // One wire carries both buses: a frame that no own-bus module takes, and that makes none, is
        // the ISO bus's. While ISO devices are served on the wire, their proprietary frames' data are
        // not read as own-bus type codes: a reply beginning 32, 0, 0, 0 would make a lightbar that
        // swallows the device's frames from then on.
        bool taken = false;
        OwnBusPort::Receive(frame, taken, IsoBusPort::Modules().Count() == 0);
        if (!taken) IsoBusPort::Receive(frame);
        break;
    }
    }
}

// Called back from Receive with one text line. The address of the link tells which dialect the
// line is in.
bool PCManager::OnLine(CAN::Transport& link, char* line) {
    if (&link == &bt_) return ParseBluetoothLine(line);
    return ParseInterfaceLine(line);
}

// Starts discovery afresh: the filters are cleared, the request goes out on the own bus, and the
// modules of both wired buses are dropped. Setting justReset_ makes Service assign the roles once
// discovery is over. Bluetooth modules are left as they are.
bool PCManager::ResetModules() {
    RemoveFilter(CAN::ID());
    justReset_ = true;
    OwnBusPort::Send(CAN::Frame(CAN::ID(CAN::Module_Ordanix::kRequestCode, 0), 0, 0));
    OwnBus().Reset();
    IsoBus().Reset();
    return true;
}

// Interface module and Bluetooth link.

bool PCManager::SendCommand(const char* text) {
    return com_.SendCommand(text);
}

bool PCManager::SendCommandBT(const char* text) {
    return bt_.SendCommand(text);
}

// There is room for one command: a second one queued before the next interface service replaces
// the first. The lock covers callers on other threads, and the sending itself is left to
// ServiceInterface.
bool PCManager::QueueCommand(const UString& text) {
    std::lock_guard<std::mutex> guard(queueLock_);
    queued_ = text;
    queuedPending_ = true;
    return true;
}

// Writes the stop text and only notes the time, so the cycle goes on during the pause. The pause
// is kept in microseconds to match the clock: 500 ms becomes 500000.
void PCManager::BeginClosing(CAN::SerialLink& link, Closing& closing, uint32_t pauseMilliseconds) {
    link.WriteText(kStopText);
    closing = Closing{true, TickMicroseconds(), pauseMilliseconds * 1000};
}

// True when no closing is under way or the link has just been closed; false while the pause still
// runs, and the caller must then leave the link alone.
bool PCManager::FinishClosing(CAN::SerialLink& link, Closing& closing) {
    if (!closing.active) return true;
    if (!IsTimeUp(closing.start, closing.pause, TickMicroseconds())) return false;
    closing.active = false;
    link.Close();
    return true;
}

// Keeps a command queued for one connection from being sent on the next. Clearing the flag is
// enough, as the text is read only when the flag is set.
void PCManager::DropQueued() {
    std::lock_guard<std::mutex> guard(queueLock_);
    queuedPending_ = false;
}

// One supervision step for either serial link. A closed port is opened, greeted with the start
// text and given a new alive time; an open one is closed when that time has not been renewed
// within kSupervisionMicroseconds. The caller acts on the step returned, since the two links
// differ in what an opening or a time-out entails.
PCManager::LinkStep PCManager::StepLink(CAN::SerialLink& link, uint8_t port, LinkFlags flags, uint32_t now) {
    if (!link.IsOpen()) {
        link.SetPort(port);
        if (!link.Open()) {
            flags.LinkOpen = false;
            return LinkStep::Failed;
        }
        link.WriteText(kStartText);
        flags.AliveTime = now;
        flags.Supervised = true;
        return LinkStep::Opened;
    }
    // With supervision off, the clock is restarted first, so that an old alive time cannot close
    // the link at once.
    if (!flags.Supervised) {
        flags.AliveTime = now;
        flags.Supervised = true;
        return LinkStep::Running;
    }
    if (!IsTimeUp(flags.AliveTime, kSupervisionMicroseconds, now)) return LinkStep::Running;
    // A link that has gone silent is closed without stop text or pause; the next service opens it
    // again.
    link.Close();
    flags.Supervised = false;
    flags.Reported = false;
    return LinkStep::TimedOut;
}

bool PCManager::ServiceInterface() {
    // What the port could not take before goes on now, without waiting.
    com_.Flush();
    State->DroppedLines = com_.DroppedLines();
    // A link that lost its open flag says goodbye first; the cycle does not wait for the pause.
    if (!FinishClosing(com_, comClosing_)) return false;
    if (!State->LinkOpen && com_.IsOpen()) {
        DropQueued();
        BeginClosing(com_, comClosing_, kInterfaceStopPause);
        return false;
    }
    // Port 0 means that no port is set. This comes after the closing steps, so a closing already
    // begun still runs to its end.
    if (Setup->Com.Port == 0 || CanSimulated.load()) return false;
    const uint32_t now = TickMicroseconds();
    const LinkFlags flags{State->Supervised, State->Reported, State->LinkOpen, State->AliveTime};
    // Kept for the log, which gives the silence in seconds: 5200000 microseconds are written as
    // 5.2. The unsigned difference stays right when the tick counter wraps.
    const uint32_t aliveBefore = State->AliveTime;
    switch (StepLink(com_, Setup->Com.Port, flags, now)) {
    case LinkStep::Failed:
        return false;
    case LinkStep::Opened:
        // The start text has already been written by StepLink, so the commands of the module reset
        // follow it.
        DropQueued();
        ResetModules();
        break;
    case LinkStep::TimedOut:
        WriteTimeoutLogFile(kTimeoutLogName, double(now - aliveBefore) * 1e-6);
        break;
    case LinkStep::Running:
        break;
    }
    // Needed after an opening as well: an open port with this flag clear would be taken for a lost
    // link by the next call and closed again.
    State->LinkOpen = true;
    UString command;
    bool pending = false;
    {
        // The lock is held only while the command is copied, so a thread that queues one never
        // waits for the port.
        std::lock_guard<std::mutex> guard(queueLock_);
        pending = queuedPending_;
        queuedPending_ = false;
        if (pending) command = queued_;
    }
    if (pending) SendCommand(command);
    return com_.Receive(*this) > 0;
}

bool PCManager::ServiceBluetooth() {
    bt_.Flush();
    State->BTDroppedLines = bt_.DroppedLines();
    if (Setup->ComBT.Port == 0 || CanSimulated.load()) return false;
    if (!FinishClosing(bt_, btClosing_)) return false;
    if (!State->BTLinkOpen && bt_.IsOpen()) {
        BeginClosing(bt_, btClosing_, kBluetoothStopPause);
        return false;
    }
    // The Bluetooth link opens without a module reset and times out without a log.
    const LinkFlags flags{State->BTSupervised, State->BTReported, State->BTLinkOpen, State->BTAliveTime};
    // An opening, a time-out and normal running all go on below; only a port that did not open
    // ends the call.
    if (StepLink(bt_, Setup->ComBT.Port, flags, TickMicroseconds()) == LinkStep::Failed) return false;
    State->BTLinkOpen = true;
    return bt_.Receive(*this) > 0;
}

// Handles one line from the interface module; false when its check fails, its keyword is unknown
// or a field is missing or malformed.
bool PCManager::ParseInterfaceLine(char* line) {
    char* text = CAN::SerialLink::CheckLine(line);
    if (text == nullptr) return false;
    char* fields = nullptr;
    const char* keyword = CAN::SerialLink::SplitKeyword(text, fields);
    char* cursor = fields;
    // Fields are gathered here first and stored only when the whole line has been read, so a
    // damaged line leaves State and Setup unchanged.
    uint32_t values[5] = {};
    if (Is(keyword, "KEY")) {
        if (!CAN::SerialLink::NextHexField(cursor, 4, values[0])) return false;
        State->KeyBits = uint8_t(values[0]);
        HandleKey();
        return true;
    }
    if (Is(keyword, "TOUCH")) {
        for (uint32_t& value : values)
            if (!CAN::SerialLink::NextHexField(cursor, 4, value)) return false;
        State->TouchRaw1 = uint16_t(values[0]);
        State->TouchRaw2 = uint16_t(values[1]);
        State->TouchX = uint16_t(values[2]);
        State->TouchY = uint16_t(values[3]);
        State->TouchPressed = values[4] != 0;
        HandleTouch();
        return true;
    }
    // The keyword is compared whole, so the TOUCH branch above does not catch these lines. The
    // four values go into Setup, not State.
    if (Is(keyword, "TOUCHCAL")) {
        for (int i = 0; i < 4; ++i)
            if (!CAN::SerialLink::NextHexField(cursor, 4, values[i])) return false;
        for (int i = 0; i < 4; ++i)
            Setup->TouchCalibration[i] = uint16_t(values[i]);
        return true;
    }
    if (Is(keyword, "SYS")) {
        // The first two fields are passed over; the next two are voltages in hundredths, so hex
        // 4B0 is 1200 and gives 12.0.
        if (!SkipField(cursor) || !SkipField(cursor) ||
            !CAN::SerialLink::NextHexField(cursor, 4, values[0]) ||
            !CAN::SerialLink::NextHexField(cursor, 4, values[1]))
            return false;
        State->SupplyVoltage1 = values[0] / 100.0;
        State->SupplyVoltage2 = values[1] / 100.0;
        // Among the lines handled here only SYS renews the alive time; a link that carries nothing
        // but frames or key reports still times out.
        State->AliveTime = TickMicroseconds();
        State->Supervised = true;
        State->Reported = true;
        return true;
    }
    if (Is(keyword, "VERSION")) {
        if (!CAN::SerialLink::NextHexField(cursor, 10, values[0])) return false;
        State->Version = values[0];
        return true;
    }
    if (StartsWith(keyword, "CAN")) {
        CAN::Frame frame;
        if (!CAN::SerialLink::ParseFrameFields(fields, frame)) return false;
        // The prefix test guarantees three characters, so index 3 is at worst the terminator.
        // "CAN1" is the ISO bus, while "CAN" and "CAN0" both go to the own bus.
        OnFrame(keyword[3] == '1' ? kIsoBus : kOwnBus, frame);
        return true;
    }
    return false;
}

bool PCManager::ParseBluetoothLine(char* line) {
    char* text = CAN::SerialLink::CheckLine(line);
    if (text == nullptr) return false;
    char* fields = nullptr;
    const char* keyword = CAN::SerialLink::SplitKeyword(text, fields);
    if (Is(keyword, "SYS")) {
        // As on the interface link, this is the line that holds off the time-out.
        State->BTAliveTime = TickMicroseconds();
        State->BTSupervised = true;
        State->BTReported = true;
        return true;
    }
    if (Is(keyword, "VERSION")) {
        char* cursor = fields;
        uint32_t version = 0;
        if (!CAN::SerialLink::NextHexField(cursor, 10, version)) return false;
        State->BTVersion = version;
        return true;
    }
    CAN::Frame frame;
    if (StartsWith(keyword, "CMD")) {
        uint8_t data[CAN::Frame::kMaxLength];
        // A "CMD" line has data bytes but no identifier, so the frame gets the fixed one. A
        // negative count marks malformed hex.
        const int count = CAN::SerialLink::HexPairs(fields, data, CAN::Frame::kMaxLength);
        if (count < 0) return false;
        frame = CAN::Frame(CAN::ID(kBluetoothCommandId), 0, uint8_t(count), data);
    } else if (StartsWith(keyword, "CAN")) {
        if (!CAN::SerialLink::ParseFrameFields(fields, frame)) return false;
    } else {
        return false;
    }
    OnFrame(kBluetoothBus, frame);
    return true;
}

// Turns the key bits into a pointer press along the lower edge of the window, and a report without
// bits into the release.
void PCManager::HandleKey() {
    PointerSink* sink = PointerSink::Current();
    const uint8_t bits = State->KeyBits;
    if (State->KeyDown && bits == 0) {
        if (sink != nullptr) sink->Release();
        State->KeyDown = false;
    }
    // Must come before the bit search: countr_zero gives 8 for a zero byte, a ninth key beyond the
    // right edge.
    if (bits == 0) return;
    PointerGeometry window;
    if (sink == nullptr || !sink->GetGeometry(window)) return;
    const int key = std::countr_zero(bits);
    // The middle of the key's eighth of the width. In a window at 0,0 of 800 by 480, bits 0x04 are
    // key 2: x = 200 + 50 = 250 and y = 420. With several bits set the lowest one counts.
    const int x = std::min(window.Left + (key * window.Width) / 8 + window.Width / 16, 65535);
    const int y = std::min(window.Top + (7 * window.Height) / 8, 65535);
    sink->Move(x, y);
    sink->Press(x, y);
    State->KeyDown = true;
}

void PCManager::HandleTouch() {
    if (Setup->TouchDisabled) return;
    PCManagerState& state = *State;
    PointerSink* sink = PointerSink::Current();
    PointerGeometry screen;
    if (sink != nullptr && sink->GetGeometry(screen)) {
        // Touch reports are in absolute units of the whole screen.
        const int x = int(int64_t(state.TouchX) * screen.ScreenWidth / 65536);
        // On a screen 1080 high, a report of 32768 gives 540. The 64-bit product cannot overflow
        // before the division.
        const int y = int(int64_t(state.TouchY) * screen.ScreenHeight / 65536);
        if (state.TouchPressed &&
            (state.TouchX != state.PreviousTouchX || state.TouchY != state.PreviousTouchY))
            sink->Move(x, y);
        // Only a change of state presses or releases, so repeated reports of a held finger do no
        // more than move the pointer.
        if (state.TouchPressed != bool(state.PreviousTouchPressed)) {
            if (state.TouchPressed)
                sink->Press(x, y);
            else
                sink->Release(x, y);
        }
    }
    // Stored even when there is no sink, so the next report is compared with the last one received
    // and not with the last one shown.
    state.PreviousTouchX = state.TouchX;
    state.PreviousTouchY = state.TouchY;
    state.PreviousTouchPressed = state.TouchPressed;
}

// Takes over a new setup while running. The comparisons with the old values must come before the
// copy, which overwrites them. Only links whose port or baud changed are closed, and the next
// service opens them with the new values.
void PCManager::ApplySetup(const PCManagerSetup& setup) {
    if (setup.Com.Port != Setup->Com.Port || setup.Com.Baud != Setup->Com.Baud) {
        com_.Close();
        // A closing still waiting for its pause would otherwise shut the newly opened port.
        comClosing_.active = false;
        State->LinkOpen = false;
    }
    if (setup.ComBT.Port != Setup->ComBT.Port || setup.ComBT.Baud != Setup->ComBT.Baud) {
        bt_.Close();
        btClosing_.active = false;
        State->BTLinkOpen = false;
    }
    const bool builtInMoved = setup.CanInterface != Setup->CanInterface;
    *Setup = setup;
    // The built-in controller opens on its new interface with the next service.
    if (builtInMoved && CAN::TransportSelection::Selected() == CAN::TransportKind::BuiltIn) {
        // The old adapter is closed before its replacement is made. With another transport
        // selected, the changed interface name is only stored.
        CloseAdapter();
        adapter_ = CAN::TransportSelection::Make(Setup->CanInterface.NarrowText());
    }
}
