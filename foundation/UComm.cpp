/*
 * Runs a communications port with a background reader thread that moves received bytes from the
 * device into a ring buffer, from which the caller's thread takes characters, lines and blocks. A
 * received block goes to the monitor, then to the callback, and then into the ring unless the port
 * is monitor-only. Writes go straight to the device under ioLock_, and the monitor hears of them
 * once that lock is released. A table with an entry per port number records which object holds the
 * port; OpenPort and Shutdown change the holder under the table lock. A port must be opened before
 * reads and writes do anything.
 */
#include "UComm.h"

#include "PortMap.h"
#include "UArray.h"
#include "UClock.h"
#include "UDeviceTerminal.h"
#include "UItem.h"
#include "UPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

constexpr uint8_t Xon = 17;
constexpr uint8_t Xoff = 19;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CarriageReturn = 13;
// Wraps a ring index with a single AND, which is right only while RingSize is a power of two.
constexpr uint32_t RingMask = UComm::RingSize - 1;
// Bounds how long the reader thread can go without looking at running_, the modem lines and an
// owed XON.
constexpr int ReaderWaitMilliseconds = 250;
constexpr uint32_t ByteWaitMilliseconds = 250;
constexpr uint32_t BlockWaitMilliseconds = 500;
constexpr uint32_t StoppedLimitMicroseconds = 5000000;

bool IsLineEnd(uint8_t byte) {
    return byte == LineFeed || byte == CarriageReturn;
}

// Line reads take every byte out of the ring but keep only these: a tab, any other control
// character and any byte from 128 up vanish from the text.
bool IsKept(uint8_t byte) {
    return byte >= 32 && byte <= 127;
}

bool IsDropped(uint8_t byte, uint16_t options) {
    return (byte == LineFeed && (options & UCommOption::DropLineFeeds)) ||
           (byte == CarriageReturn && (options & UCommOption::DropCarriageReturns));
}

// The lock is recursive because OpenPort holds it while it closes the previous holder, whose
// Shutdown takes it again on the same thread.
struct PortTable {
    std::recursive_mutex lock;
    UArray<UDevicePortType> entries;
};

// Never destroyed: ports held by globals close after every other static is gone, and a reader thread
// may still look at its entry until then.
PortTable& Table() {
    static PortTable* table = new PortTable;
    return *table;
}

} // namespace

// ---- port table ----

UDevicePortType::~UDevicePortType() {
    {
        // Links to monitors and holders run both ways, so the far ends are cleared here too;
        // otherwise they would point at a dead entry.
        std::lock_guard<std::recursive_mutex> guard(monitorLock_);
        if (UDeviceTerminal* monitor = monitor_.exchange(nullptr)) monitor->entry_.store(nullptr);
    }
    if (holder != nullptr && holder->portEntry == this) holder->portEntry = nullptr;
}

// A holder whose port is closed does not count, so OpenPort can displace it without asking.
bool UDevicePortType::IsHeld() {
    return holder != nullptr && holder->IsOpen();
}

// A monitor watches one entry at a time, so it is first detached from its former one. That happens
// before this entry's lock is taken, which keeps a thread from holding the locks of two entries at
// once. Passing null just detaches the present monitor.
void UDevicePortType::SetMonitor(UDeviceTerminal* monitor) {
    if (monitor != nullptr) {
        UDevicePortType* before = monitor->Entry();
        if (before != nullptr && before != this) before->RemoveMonitor(monitor);
    }
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    UDeviceTerminal* previous = monitor_.load();
    if (previous == monitor) return;
    if (previous != nullptr) previous->entry_.store(nullptr);
    monitor_.store(monitor, std::memory_order_release);
    if (monitor != nullptr) monitor->entry_.store(this, std::memory_order_release);
}

// Does nothing when another monitor has taken the place meanwhile. Since the notifications run
// under the same lock, no other thread is still inside a call to the monitor once this returns.
void UDevicePortType::RemoveMonitor(UDeviceTerminal* monitor) {
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    if (monitor_.load() != monitor) return;
    monitor_.store(nullptr, std::memory_order_release);
    if (monitor != nullptr) monitor->entry_.store(nullptr, std::memory_order_release);
}

// The first test spares the lock when nobody is watching. The pointer is read again under the lock
// because the monitor may have been removed in between. The lock is recursive, so a monitor may
// detach itself from inside the call.
void UDevicePortType::NotifyReceived(const uint8_t* data, uint32_t length) {
    if (monitor_.load(std::memory_order_acquire) == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    if (UDeviceTerminal* monitor = monitor_.load()) monitor->Received(data, length);
}

void UDevicePortType::NotifyWrittenByte(uint8_t byte) {
    if (monitor_.load(std::memory_order_acquire) == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    if (UDeviceTerminal* monitor = monitor_.load()) monitor->WrittenByte(byte);
}

void UDevicePortType::NotifyWritten(const uint8_t* data, uint32_t length) {
    if (monitor_.load(std::memory_order_acquire) == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    if (UDeviceTerminal* monitor = monitor_.load()) monitor->Written(data, length);
}

void UDevicePortType::NotifyLineState() {
    if (monitor_.load(std::memory_order_acquire) == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(monitorLock_);
    if (UDeviceTerminal* monitor = monitor_.load()) monitor->LineStateChanged();
}

UDevicePortType& UDeviceManager::Entry(uint32_t index) {
    PortTable& table = Table();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    return table.entries.At(index);
}

std::recursive_mutex& UDeviceManager::Lock() {
    return Table().lock;
}

// ---- stored settings ----

bool UCommPortSetup::Serialize(UCommPortSetup& setup, UItem& node, uint8_t write) {
    // Baud is unsigned but is stored through a signed call, hence the local copy that is written
    // back afterwards. The current values are passed as the last arguments as well.
    UDBase::SerializeUInt8(node, write, "Port", &setup.Port, setup.Port);
    int32_t baud = static_cast<int32_t>(setup.Baud);
    UDBase::SerializeInt32(node, write, "Baud", &baud, baud);
    setup.Baud = static_cast<uint32_t>(baud);
    return true;
}

// ---- opening and closing ----

UComm::~UComm() {
    ClosePort(false);
    // A take-over by another port may be closing this one; it ends within its own bounded waits.
    while (closing_.load(std::memory_order_acquire))
        SleepMilliseconds(10);
    // Waiting for the table lock also waits out a take-over in OpenPort that is still using this
    // object.
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    if (portEntry != nullptr && portEntry->holder == this) portEntry->holder = nullptr;
    portEntry = nullptr;
}

// An open port is closed and reopened only if one of the settings differs; with the same three
// values it stays open and keeps its waiting bytes.
bool UComm::Open(uint8_t port, uint32_t baud, uint16_t options) {
    if (IsOpen()) {
        Configure(port, baud, options, true);
        return IsOpen();
    }
    Configure(port, baud, options, false);
    return OpenOrPrompt();
}

// Each setter closes the port on a change but is told not to reopen it, so changing all three
// settings costs one reopening instead of three. wasOpen is taken first because the setters may
// already have closed the port by the time it is needed.
void UComm::Configure(uint8_t port, uint32_t baud, uint16_t options, bool reopen) {
    const bool wasOpen = IsOpen();
    SetPort(port, false);
    SetBaud(baud, false);
    SetOptions(options, false);
    if (!IsOpen() && reopen && wasOpen) OpenOrPrompt();
}

// The new number is used by the next OpenPort, so the port is closed before it changes. SetBaud
// and SetOptions follow the same pattern. The result of the reopening is not returned; callers
// look at IsOpen.
void UComm::SetPort(uint8_t port, bool reopen) {
    if (port == port_) return;
    const bool wasOpen = IsOpen();
    ClosePort(false);
    port_ = port;
    if (reopen && wasOpen) OpenOrPrompt();
}

void UComm::SetBaud(uint32_t baud, bool reopen) {
    if (baud == baud_) return;
    const bool wasOpen = IsOpen();
    ClosePort(false);
    baud_ = baud;
    if (reopen && wasOpen) OpenOrPrompt();
}

void UComm::SetOptions(uint16_t options, bool reopen) {
    if (options == GetOptions()) return;
    const bool wasOpen = IsOpen();
    ClosePort(false);
    options_.store(options, std::memory_order_relaxed);
    if (reopen && wasOpen) OpenOrPrompt();
}

std::string UComm::PortFileName() const {
    return platform::CurrentPortMap().DevicePath(port_);
}

// Tries again for as long as the user presses Retry. With prompting off, the first failure returns
// at once and does not pass through ReportError, so the callback is not told of it.
bool UComm::OpenOrPrompt() {
    if (IsOpen()) return true;
    for (;;) {
        if (OpenPort()) return true;
        if (!promptOnError_) return false;
        const uint32_t pressed =
            ReportError(UString::Format("Unable to open communications port %u at baud rate %lu",
                                        unsigned{port_}, unsigned{baud_}),
                        UString("Communications Error"), 0x0422, 0);
        if (pressed != UMessageButton::Retry) return false;
    }
}

// The callback is told whether or not prompting is on; the message box comes only with prompting.
// The result 0 means that no button was pressed.
uint32_t UComm::ReportError(const UString& text, const UString& title, uint32_t buttons,
                            uint32_t timeoutSeconds) {
    if (callback_.load(std::memory_order_acquire) != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(callbackLock_);
        if (UCommCallback* callback = callback_.load()) callback->OnError(text.NarrowText());
    }
    if (!promptOnError_) return 0;
    return ShowMessageBox(text, title, buttons, timeoutSeconds);
}

// Takes the port over in the table, opens the device and starts the reader thread. Every failure
// path clears portEntry and closes what was opened, so a failed call leaves the object closed and
// ready for another try.
bool UComm::OpenPort() {
    ClosePort(false);
    while (closing_.load(std::memory_order_acquire))
        SleepMilliseconds(100);
    // A number out of range becomes port 1, and port_ keeps that value. The table counts from
    // zero, so port 1 uses entry 0.
    if (port_ == 0 || port_ > platform::PortMap::MaxPort) port_ = 1;

    UDevicePortType& entry = UDeviceManager::Entry(port_ - 1u);
    {
        // The whole hand-over runs under the table lock, so the old holder cannot go away meanwhile.
        std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
        portEntry = &entry;
        // An open holder gives way only if it is a UComm that is monitor-only. Any other UComm,
        // and any holder of another class, keeps the port and this opening fails.
        if (entry.holder != nullptr && entry.holder != this && entry.IsHeld()) {
            auto* comm = dynamic_cast<UComm*>(entry.holder);
            if (comm == nullptr || !(comm->GetOptions() & UCommOption::MonitorOnly)) {
                portEntry = nullptr;
                return false;
            }
            // Joins the old port's reader thread while the table lock is held, so nothing called
            // on that thread may wait for this lock.
            comm->ClosePort(false);
        }
        entry.holder = nullptr;

        if (device_.Open(PortFileName()) != 0 ||
            !device_.Configure(baud_, (GetOptions() & UCommOption::CtsFlow) != 0)) {
            device_.Close();
            portEntry = nullptr;
            return false;
        }
        // The ring and the flow state can be reset without care for other threads only because the
        // reader thread has not started yet.
        writeIndex_ = 0;
        readIndex_ = 0;
        count_.store(0);
        dropped_.store(0);
        unsent_.store(0);
        xoffSent_.store(false);
        outputStopped_.store(false);
        flowBusy_.store(false);
        timedOut_.store(false);
        lineEndWritten_ = false;
        {
            std::lock_guard<std::mutex> data(dataLock_);
            dataSignalled_ = false;
        }
        // Set before the thread starts, because the thread leaves its loop as soon as it finds
        // running_ false.
        running_.store(true);
        entry_.store(&entry);
        entry.holder = this;
        try {
            reader_ = std::thread(&UComm::ReaderThread, this, &entry);
        } catch (const std::system_error&) {
            // The thread could not be created, so everything set up for it is undone in this
            // branch and the port counts as not opened.
            running_.store(false);
            entry_.store(nullptr);
            entry.holder = nullptr;
            portEntry = nullptr;
            device_.Close();
            return false;
        }
        // Drops a cancel left over from before this opening, which would otherwise end the first
        // read at once. open_ is set last, when the device, the ring and the thread are all in
        // place.
        cancelled_.store(0);
        open_.store(true, std::memory_order_release);
    }
    if (UEventFlag* event = closeEvent_.Target()) event->Reset();
    return true;
}

// The exchange lets one thread do the closing. A second caller returns at once, possibly before
// the port is really closed, which is why the destructor and OpenPort wait for closing_ to clear.
void UComm::ClosePort(bool reopen) {
    if (closing_.exchange(true, std::memory_order_acq_rel)) return;
    if (!open_.load(std::memory_order_acquire)) {
        closing_.store(false, std::memory_order_release);
        return;
    }
    Shutdown();
    // Must be cleared before the reopening below: OpenPort waits until closing_ is false and would
    // wait for ever on its own thread.
    closing_.store(false, std::memory_order_release);
    if (UEventFlag* event = closeEvent_.Target()) event->Set();
    if (reopen) OpenOrPrompt();
}

// Stops the reader thread, then closes the device, then gives up the table entry. It joins the
// reader thread, so it must not run on that thread, and a caller must not hold a lock that a
// callback or monitor call there may be waiting for.
void UComm::Shutdown() {
    if (xoffSent_.load() && (GetOptions() & UCommOption::ReceiveXonXoff)) {
        // The peer must not stay stopped after this port is gone.
        {
            std::lock_guard<std::mutex> guard(ioLock_);
            // Output still queued is thrown away so that the XON does not have to wait behind it.
            // The pause afterwards gives it time to leave before the device is closed.
            device_.DiscardOutput();
            const uint8_t xon = Xon;
            if (device_.Write(&xon, 1, ByteWaitMilliseconds) != 1) unsent_.fetch_add(1);
        }
        xoffSent_.store(false);
        SleepMilliseconds(100);
    }
    // Releases a thread that is waiting in a read or in a write delay. The flag is cleared again
    // once the device is closed.
    SetCancel();
    running_.store(false, std::memory_order_release);
    open_.store(false, std::memory_order_release);
    // Cuts the reader's wait short. running_ is already false by now, so the woken thread leaves
    // its loop instead of waiting again.
    device_.Wake();
    // The reader thread looks at running every 250 ms at most and is never terminated from outside:
    // a thread killed in a callback would leave its locks taken.
    if (reader_.joinable()) reader_.join();
    {
        // Waits for a write in progress to finish. A later Send finds the port unusable under this
        // same lock and does not touch the closed device.
        std::lock_guard<std::mutex> guard(ioLock_);
        device_.Close();
    }
    cancelled_.store(0);
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    // Another port may have become the holder of this entry meanwhile; its claim must stay.
    if (portEntry != nullptr && portEntry->holder == this) portEntry->holder = nullptr;
    portEntry = nullptr;
    entry_.store(nullptr);
}

// Calls to the callback run under the same lock, so once this returns no other thread is still
// inside the old callback and its owner may destroy it.
void UComm::SetCallback(UCommCallback* callback) {
    std::lock_guard<std::recursive_mutex> guard(callbackLock_);
    callback_.store(callback, std::memory_order_release);
}

void UComm::SetLineDelay(double seconds) {
    // Written as a negation so that NaN also gives no delay. The value is kept in milliseconds and
    // capped at ten seconds: 0.25 becomes 250, and 12 becomes 10000.
    if (!(seconds > 0))
        lineDelay_ = 0;
    else if (seconds > 10)
        lineDelay_ = 10000;
    else
        lineDelay_ = static_cast<uint16_t>(seconds * 1000.0);
}

UString UComm::Description() {
    return UString::Format("COM%u at %lu baud", unsigned{port_}, unsigned{baud_});
}

// The flag is set before the signal, so a reader woken by it finds the cancel.
void UComm::SetCancel() {
    cancelled_.store(1, std::memory_order_release);
    SignalData();
}

// ---- the reader thread ----

void UComm::ReaderThread(UDevicePortType* entry) {
    // The entry is handed in as a parameter, so this thread needs neither portEntry nor the table
    // lock. Without modem status at the start, as hasLines records, the lines are not polled at
    // all.
    uint32_t lines = 0;
    const bool hasLines = device_.ModemStatus(lines);
    while (running_.load(std::memory_order_acquire)) {
        if (hasLines) {
            uint32_t now = 0;
            if (device_.ModemStatus(now)) {
                // The exclusive or leaves a bit set where old and new state differ, so both a rise
                // and a fall of DSR count. A callback that returns false keeps the event from the
                // monitor.
                const bool dsrChanged = ((now ^ lines) & platform::ModemLine::Dsr) != 0;
                lines = now;
                if (dsrChanged) {
                    bool notify = true;
                    if (callback_.load(std::memory_order_acquire) != nullptr) {
                        std::lock_guard<std::recursive_mutex> guard(callbackLock_);
                        if (UCommCallback* callback = callback_.load()) notify = callback->OnCommEvent();
                    }
                    if (notify) entry->NotifyLineState();
                }
            }
        }
        const auto waited = device_.WaitReadable(ReaderWaitMilliseconds);
        if (!running_.load(std::memory_order_acquire)) break;
        if (waited == platform::SerialPort::WaitResult::Woken) continue;
        if (waited == platform::SerialPort::WaitResult::TimedOut) {
            // Catches an XON owed after reads that do not update flow control.
            UpdateFlowControl();
            continue;
        }
        const int32_t got = device_.Read(readBuffer_.data(), static_cast<uint32_t>(readBuffer_.size()));
        if (got > 0) {
            HandleReceived(entry, readBuffer_.data(), static_cast<uint32_t>(got));
            continue;
        }
        // A device that hung up stays readable; look again later instead of spinning.
        if (got < 0 || waited == platform::SerialPort::WaitResult::Failed)
            device_.WaitWoken(ReaderWaitMilliseconds);
    }
}

// Runs on the reader thread. XON and XOFF are acted on but not taken out: they reach the monitor,
// the callback and the ring like other bytes.
void UComm::HandleReceived(UDevicePortType* entry, const uint8_t* data, uint32_t length) {
    if (!running_.load(std::memory_order_acquire)) return;
    const uint16_t options = GetOptions();
    if (options & UCommOption::TransmitXonXoff) {
        const bool before = outputStopped_.load();
        // The last control byte of the block decides, and the monitor hears only of a net change:
        // a block of 19, 65, 17 on running output leaves it running and reports nothing.
        bool stopped = before;
        for (uint32_t i = 0; i < length; ++i) {
            if (data[i] == Xoff)
                stopped = true;
            else if (data[i] == Xon)
                stopped = false;
        }
        if (stopped != before) {
            outputStopped_.store(stopped);
            entry->NotifyLineState();
        }
    }
    entry->NotifyReceived(data, length);
    if (callback_.load(std::memory_order_acquire) != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(callbackLock_);
        if (UCommCallback* callback = callback_.load()) callback->OnReceive(data, length);
    }
    if (!(options & UCommOption::MonitorOnly)) {
        StoreInRing(data, length);
        SignalData();
        UpdateFlowControl();
    }
}

// Only the reader thread adds bytes, so count_ can merely shrink during this call and the space
// worked out here is never too large. When the ring is full the newest bytes are lost and counted
// in dropped_.
void UComm::StoreInRing(const uint8_t* data, uint32_t length) {
    const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
    const uint32_t space = RingSize - waiting;
    const uint32_t taken = std::min(length, space);
    if (taken < length) dropped_.fetch_add(length - taken, std::memory_order_relaxed);
    if (taken == 0) return;
    // A block that reaches the end of the ring is copied in two parts. With 10 places left and 25
    // bytes, 10 go to the end, 15 to the start, and writeIndex_ becomes 15.
    const uint32_t first = std::min(taken, RingSize - writeIndex_);
    std::memcpy(ring_.data() + writeIndex_, data, first);
    if (taken > first) std::memcpy(ring_.data(), data + first, taken - first);
    writeIndex_ = (writeIndex_ + taken) & RingMask;
    // Raised only after the copy, since a consumer may read the bytes as soon as they are counted.
    count_.fetch_add(static_cast<int32_t>(taken), std::memory_order_acq_rel);
}

void UComm::SignalData() {
    {
        std::lock_guard<std::mutex> guard(dataLock_);
        dataSignalled_ = true;
    }
    dataEvent_.notify_all();
}

// ---- reading ----

void UComm::WaitForData() {
    // May return without data, so callers loop and test again. In message mode it handles the
    // messages and does not sleep here.
    if (messageWait_.load(std::memory_order_relaxed)) {
        ProcessMessages();
        return;
    }
    if (count_.load(std::memory_order_acquire) > 0) return;
    std::unique_lock<std::mutex> guard(dataLock_);
    // The signal is cleared before the count is tested again: a byte stored earlier shows in the
    // count, and one stored later sets the signal anew. The wait lasts 1 ms at most, so callers
    // soon look at time-outs and a closed port again.
    dataSignalled_ = false;
    if (count_.load(std::memory_order_acquire) > 0 || IsCancelled()) return;
    dataEvent_.wait_for(guard, std::chrono::milliseconds(1), [this] { return dataSignalled_; });
}

// The caller must have seen count_ above zero. The byte is copied out before the count drops,
// because after that the reader thread may overwrite its place. Nothing here keeps two consumers
// apart, so one thread at a time may read.
uint8_t UComm::TakeByte() {
    const uint8_t byte = ring_[readIndex_];
    readIndex_ = (readIndex_ + 1) & RingMask;
    count_.fetch_sub(1, std::memory_order_acq_rel);
    return byte;
}

void UComm::Consume(uint32_t length) {
    readIndex_ = (readIndex_ + length) & RingMask;
    count_.fetch_sub(static_cast<int32_t>(length), std::memory_order_acq_rel);
}

uint32_t UComm::BytesAvailable() const {
    if (!Usable()) return 0;
    return static_cast<uint32_t>(count_.load(std::memory_order_acquire));
}

// Zero seconds means no deadline. The longest period, 255 s or 255000000 microseconds, fits in 32
// bits and is far below the wrap of the tick.
void UComm::StartTimeout(uint8_t seconds) {
    timedOut_.store(false, std::memory_order_relaxed);
    hasDeadline_ = seconds != 0;
    deadlineStart_ = TickMicroseconds();
    deadlinePeriod_ = uint32_t{seconds} * 1000000u;
}

// With NoTimeout or NoWait the clock is not consulted and the flag stays as StartTimeout left it.
// Otherwise the answer is stored, and ReadLineInto uses it afterwards to see why its loop ended.
bool UComm::IsTimedOut() {
    if (GetOptions() & (UCommOption::NoTimeout | UCommOption::NoWait))
        return timedOut_.load(std::memory_order_relaxed);
    const bool up = hasDeadline_ && IsTimeUp(deadlineStart_, deadlinePeriod_, TickMicroseconds());
    timedOut_.store(up, std::memory_order_relaxed);
    return up;
}

// Returns 0 when nothing came, which a caller cannot tell from a received zero byte. Without
// waiting, a dropped byte also ends the call with 0, even if more bytes are in the ring.
uint8_t UComm::ReadFilteredChar(bool noWait) {
    const uint16_t options = GetOptions();
    noWait = noWait || (options & UCommOption::NoWait);
    while (Usable() && !IsCancelled() && !IsTimedOut()) {
        if (count_.load(std::memory_order_acquire) > 0) {
            const uint8_t byte = TakeByte();
            UpdateFlowControl();
            if (!IsDropped(byte, options)) return byte;
            if (noWait) return 0;
            WaitForData();
            continue;
        }
        if (noWait) return 0;
        WaitForData();
    }
    return 0;
}

char UComm::ReadChar() {
    if (!Usable()) return 0;
    StartTimeout(readTimeout_);
    return static_cast<char>(ReadFilteredChar(false));
}

uint8_t UComm::ReadRawByte() {
    if (!Usable()) return 0;
    StartTimeout(readTimeout_);
    const bool noWait = GetOptions() & UCommOption::NoWait;
    while (Usable() && !IsCancelled() && !IsTimedOut()) {
        if (count_.load(std::memory_order_acquire) > 0) {
            const uint8_t byte = TakeByte();
            UpdateFlowControl();
            return byte;
        }
        if (noWait) return 0;
        WaitForData();
    }
    return 0;
}

// Has no time-out and does not update flow control; an XON that becomes due here is sent by the
// reader thread when its wait times out.
uint8_t UComm::WaitByte() {
    const bool noWait = GetOptions() & UCommOption::NoWait;
    while (Usable() && !IsCancelled()) {
        if (count_.load(std::memory_order_acquire) > 0) return TakeByte();
        if (noWait) return 0;
        WaitForData();
    }
    return 0;
}

// Line reads scan what waits in the ring in one pass and give the bytes back with one atomic
// subtraction; the result is that of taking them one at a time.
UString UComm::ReadLineText(uint8_t seconds) {
    if (!Usable()) return UString();
    StartTimeout(seconds != 0 ? seconds : readTimeout_);
    const uint16_t options = GetOptions();
    const bool noWait = options & UCommOption::NoWait;
    std::u16string text;
    // The deadline covers the whole line, not each byte. Whatever ends the loop, the text gathered
    // so far is returned.
    while (Usable() && !IsCancelled() && !IsTimedOut()) {
        const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
        if (waiting == 0) {
            // Without this a no-wait read would spin until a line end came.
            if (noWait) break;
            WaitForData();
            continue;
        }
        uint32_t used = 0;
        bool ended = false;
        uint32_t index = readIndex_;
        while (used < waiting) {
            const uint8_t byte = ring_[index];
            index = (index + 1) & RingMask;
            ++used;
            // Dropping is tested before the line end, so a dropped byte never ends a line. For
            // "AB", CR, LF, "CD", CR the first read stops at the CR; with DropLineFeeds the next
            // gives "CD", without it the LF gives an empty line first.
            if (IsDropped(byte, options)) continue;
            if (IsLineEnd(byte)) {
                ended = true;
                break;
            }
            if (IsKept(byte)) text.push_back(byte);
        }
        // The places are given back only after the scan, because the reader thread may then fill
        // them again.
        Consume(used);
        UpdateFlowControl();
        if (ended) break;
    }
    return UString(std::move(text));
}

bool UComm::ReadLineInto(char* buffer, uint16_t length, uint8_t seconds) {
    if (!Usable() || length == 0 || buffer == nullptr) {
        if (buffer != nullptr && length != 0) buffer[0] = 0;
        return Usable();
    }
    StartTimeout(seconds != 0 ? seconds : readTimeout_);
    const uint16_t options = GetOptions();
    const bool noWait = options & UCommOption::NoWait;
    uint16_t stored = 0;
    bool complete = false;
    while (stored < length && Usable() && !IsCancelled() && !IsTimedOut()) {
        const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
        if (waiting == 0) {
            if (noWait) break;
            WaitForData();
            continue;
        }
        uint32_t used = 0;
        uint32_t index = readIndex_;
        // A full buffer stops the scan, and the rest of the line stays in the ring: with length 4,
        // "ABCDEF" gives "ABCD" now and "EF" on the next read.
        while (used < waiting && stored < length) {
            const uint8_t byte = ring_[index];
            index = (index + 1) & RingMask;
            ++used;
            if (IsDropped(byte, options)) continue;
            if (IsLineEnd(byte)) {
                complete = true;
                break;
            }
            if (IsKept(byte)) buffer[stored++] = static_cast<char>(byte);
        }
        Consume(used);
        UpdateFlowControl();
        if (complete) break;
    }
    // stored can equal length, so the buffer needs room for length + 1 bytes.
    buffer[stored] = 0;
    // Only a cancel, a time-out or a close ends the read short; in no-wait mode a line that has not
    // ended yet gives what came.
    return Usable() && !IsCancelled() && !timedOut_.load(std::memory_order_relaxed);
}

// Waits without a time-out until count bytes have come, unless the port is cancelled, closed or in
// no-wait mode; the result then tells how many arrived. Bytes are neither filtered nor dropped.
uint32_t UComm::ReadBlock(void* buffer, uint32_t count) {
    if (buffer == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const bool noWait = GetOptions() & UCommOption::NoWait;
    uint32_t got = 0;
    while (got < count && Usable() && !IsCancelled()) {
        const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
        const uint32_t moved = std::min(waiting, count - got);
        if (moved > 0) {
            const uint32_t first = std::min(moved, RingSize - readIndex_);
            std::memcpy(out + got, ring_.data() + readIndex_, first);
            if (moved > first) std::memcpy(out + got + first, ring_.data(), moved - first);
            Consume(moved);
            got += moved;
            UpdateFlowControl();
        }
        if (got < count) {
            if (noWait) break;
            WaitForData();
        }
    }
    return got;
}

void UComm::FlushInput() {
    if (!Usable()) return;
    StartTimeout(readTimeout_);
    {
        std::lock_guard<std::mutex> guard(ioLock_);
        // The device is emptied before the ring; the other way round, its waiting bytes could flow
        // into the ring just cleared.
        device_.DiscardInput();
    }
    // Discard exactly what is counted: the reader may be storing a block right now, and moving the
    // read index to its write index could hand out bytes that were never counted.
    const int32_t waiting = count_.load(std::memory_order_acquire);
    if (waiting > 0) Consume(static_cast<uint32_t>(waiting));
    UpdateFlowControl();
}

// ---- flow control ----

bool UComm::FlowActionDue() const {
    // Once an XOFF is out, an XON is owed even if the option has been switched off since.
    // XonThreshold must not lie above XoffThreshold, or a count between them would make the two
    // bytes alternate without end.
    const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
    if (xoffSent_.load(std::memory_order_acquire)) return waiting < XonThreshold;
    return (GetOptions() & UCommOption::ReceiveXonXoff) && waiting >= XoffThreshold;
}

void UComm::UpdateFlowControl() {
    // Both threads come here; the one that finds it busy leaves, and the one that was busy looks
    // again afterwards, so an XON owed is never skipped.
    while (FlowActionDue()) {
        if (flowBusy_.exchange(true, std::memory_order_acquire)) return;
        bool changed = false;
        bool failed = false;
        // Read again after flowBusy_ is won, since the other thread may have sent the byte in
        // between.
        const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
        if (!xoffSent_.load() && (GetOptions() & UCommOption::ReceiveXonXoff) && waiting >= XoffThreshold) {
            WriteByte(Xoff);
            xoffSent_.store(true);
            changed = true;
        } else if (xoffSent_.load() && waiting < XonThreshold) {
            // An XON that did not go out stays owed; a peer left stopped would never send again.
            if (WriteByte(Xon)) {
                xoffSent_.store(false);
                changed = true;
            } else {
                failed = true;
            }
        }
        // Released before the monitor is told, so that a monitor which uses the port in its call
        // can still get a flow byte sent.
        flowBusy_.store(false, std::memory_order_release);
        if (changed)
            if (UDevicePortType* entry = entry_.load(std::memory_order_acquire)) entry->NotifyLineState();
        // A failed XON leaves the loop instead of spinning; the next read or the reader thread's
        // next timed-out wait tries again.
        if (failed || !Usable()) return;
    }
}

void UComm::WaitWhileStopped() {
    // The reader thread clears outputStopped_ when an XON arrives. The flag is looked at every 500
    // ms, so output may resume that much late.
    if (!(GetOptions() & UCommOption::TransmitXonXoff)) return;
    const uint32_t start = TickMicroseconds();
    while (outputStopped_.load() && !IsCancelled() &&
           !IsTimeUp(start, StoppedLimitMicroseconds, TickMicroseconds()))
        SleepMilliseconds(500);
    // A peer that never sends XON must not stop this port for good.
    if (outputStopped_.load() && !IsCancelled()) outputStopped_.store(false);
}

void UComm::SleepUnlessCancelled(uint32_t milliseconds) {
    if (messageWait_.load(std::memory_order_relaxed)) {
        SleepProcessingUntil(milliseconds / 1000.0, cancelled_);
        return;
    }
    // Sleeps in slices so that a cancel is noticed within about 200 ms: 450 ms becomes 200, 200
    // and 50.
    while (milliseconds > 200 && !IsCancelled()) {
        SleepMilliseconds(200);
        milliseconds -= 200;
    }
    if (milliseconds > 0 && !IsCancelled()) SleepMilliseconds(milliseconds);
}

// ---- writing ----

uint32_t UComm::Send(const void* data, uint32_t length, uint32_t waitMilliseconds, Tell tell) {
    uint32_t sent = 0;
    UDevicePortType* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(ioLock_);
        // Tested under the lock that Shutdown holds while closing the device, so the device cannot
        // be closed between this test and the write.
        if (!Usable()) return 0;
        sent = device_.Write(data, length, waitMilliseconds);
        entry = entry_.load(std::memory_order_acquire);
    }
    // Bytes the device did not take within the wait are counted, not tried again; the caller sees
    // the shortfall in the result.
    if (sent < length) unsent_.fetch_add(length - sent, std::memory_order_relaxed);
    // Outside the device lock: a monitor may write to the port from its own calls.
    if (entry != nullptr && sent > 0) {
        if (tell == Tell::Byte)
            entry->NotifyWrittenByte(*static_cast<const uint8_t*>(data));
        else if (tell == Tell::Block)
            entry->NotifyWritten(static_cast<const uint8_t*>(data), sent);
    }
    return sent;
}

// Sends flow control bytes without line delay, translation or a word to the monitor. It must not
// wait for stopped output: the reader thread calls it too, and that thread is the one that would
// receive the XON.
bool UComm::WriteByte(uint8_t byte) {
    return Send(&byte, 1, ByteWaitMilliseconds, Tell::Nothing) == 1;
}

bool UComm::WriteChar(char c) {
    if (!Usable()) return false;
    // The pause is paid by the first character after a line end. With a delay of 250 ms and 100 ms
    // gone, 150 ms are slept. The IsTimeUp test also keeps the subtraction from going below zero.
    if (lineDelay_ != 0 && lineEndWritten_) {
        const uint32_t delay = uint32_t{lineDelay_} * 1000u;
        const uint32_t now = TickMicroseconds();
        if (!IsTimeUp(lastLineEnd_, delay, now)) SleepUnlessCancelled((delay - (now - lastLineEnd_)) / 1000u);
    }
    lineEndWritten_ = false;
    uint8_t byte = static_cast<uint8_t>(c);
    const uint16_t options = GetOptions();
    // The else matters when both options are set: an LF becomes a CR and stays one, where two
    // separate tests would turn it back.
    if (byte == LineFeed && (options & UCommOption::SendLfAsCr))
        byte = CarriageReturn;
    else if (byte == CarriageReturn && (options & UCommOption::SendCrAsLf))
        byte = LineFeed;
    WaitWhileStopped();
    const bool sent = Send(&byte, 1, ByteWaitMilliseconds, Tell::Byte) == 1;
    // Tests the byte after translation, and starts the delay whether or not the write succeeded.
    if (lineDelay_ != 0 && IsLineEnd(byte)) {
        lastLineEnd_ = TickMicroseconds();
        lineEndWritten_ = true;
    }
    return sent;
}

bool UComm::WriteChars(const char* text) {
    if (text == nullptr || !Usable()) return false;
    const uint16_t options = GetOptions();
    if (lineDelay_ != 0 || (options & (UCommOption::SendCrAsLf | UCommOption::SendLfAsCr))) {
        // A failed character does not stop the loop; the rest are still tried, and one failure
        // makes the result false.
        bool all = true;
        for (const char* p = text; *p != 0; ++p)
            all = WriteChar(*p) && all;
        return all;
    }
    // An empty text gives true, as Write then returns 0 and the length is 0 too.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    return Write(text, length, false) == length;
}

uint32_t UComm::Write(const void* data, uint32_t length, bool noWait) {
    if (data == nullptr) return 0;
    // Length 0 means text that ends in a zero byte, so a caller with a computed length of 0 must
    // not pass data without one.
    if (length == 0) length = static_cast<uint32_t>(std::strlen(static_cast<const char*>(data)));
    if (length == 0) return 0;
    return Send(data, length, noWait ? 0 : ByteWaitMilliseconds, Tell::Block);
}

// Here a count of 0 writes nothing, unlike in Write, so this is the call for binary data.
uint32_t UComm::WriteBlock(const void* data, uint32_t count) {
    if (data == nullptr || count == 0) return 0;
    return Send(data, count, BlockWaitMilliseconds, Tell::Block);
}

bool UComm::SendBreak() {
    if (!Usable()) return false;
    std::lock_guard<std::mutex> guard(ioLock_);
    return device_.SendBreak();
}

bool UComm::IsPipe() {
    if (!Usable()) return false;
    std::lock_guard<std::mutex> guard(ioLock_);
    return device_.IsPipe();
}

uint8_t UComm::LineStatus() {
    if (!Usable()) return 0;
    uint32_t lines = 0;
    bool pipe = false;
    {
        std::lock_guard<std::mutex> guard(ioLock_);
        device_.ModemStatus(lines);
        pipe = device_.IsPipe();
    }
    // DTR and RTS are not read from the device: they are reported as on for any port that is not a
    // pipe. lines starts at zero, so an input line shows only if ModemStatus reports it.
    uint8_t status = pipe ? 0 : UCommLine::Dtr | UCommLine::Rts;
    if (lines & platform::ModemLine::Dsr) status |= UCommLine::Dsr;
    if (lines & platform::ModemLine::Cts) status |= UCommLine::Cts;
    if (lines & platform::ModemLine::Dcd) status |= UCommLine::Rlsd;
    if (lines & platform::ModemLine::Ring) status |= UCommLine::Ring;
    if (xoffSent_.load()) status |= UCommLine::XoffSent;
    if (outputStopped_.load()) status |= UCommLine::OutputStopped;
    return status;
}
