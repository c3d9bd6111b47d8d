#pragma once

#include "SerialPort.h"
#include "UDevice.h"
#include "UPtr.h"
#include "UString.h"
#include "UThread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class UDeviceTerminal;
class UItem;

// Option bits of UComm::Open. Bits not listed have no effect.
namespace UCommOption {
// Send XOFF when 32768 or more bytes wait in the ring, XON when fewer than 16384 wait.
constexpr uint16_t ReceiveXonXoff = 0x0001;
// A received XOFF stops writing and XON resumes it; both stay in the received data.
constexpr uint16_t TransmitXonXoff = 0x0002;
constexpr uint16_t NoTimeout = 0x0004;
// Reads return at once when nothing waits; also no time-out.
constexpr uint16_t NoWait = 0x0008;
// Received data goes only to the callback and the monitor, not into the ring, and another port
// object may take the port over.
constexpr uint16_t MonitorOnly = 0x0040;
constexpr uint16_t CtsFlow = 0x0080;
constexpr uint16_t DropLineFeeds = 0x0100;
constexpr uint16_t DropCarriageReturns = 0x0200;
constexpr uint16_t SendCrAsLf = 0x0400;
constexpr uint16_t SendLfAsCr = 0x0800;
} // namespace UCommOption

// Bits of UComm::LineStatus.
namespace UCommLine {
constexpr uint8_t Dsr = 0x01;
constexpr uint8_t Cts = 0x02;
constexpr uint8_t Rlsd = 0x04;
constexpr uint8_t Ring = 0x08;
constexpr uint8_t Dtr = 0x10; // always: DTR and RTS are held on
constexpr uint8_t Rts = 0x20;
constexpr uint8_t XoffSent = 0x40;
constexpr uint8_t OutputStopped = 0x80;
} // namespace UCommLine

// An entry of the port table: which device holds a port and which monitor watches it. Entries live
// for the whole run, so a pointer to one never dangles.
struct UDevicePortType {
    UDevicePortType() = default;
    UDevicePortType(const UDevicePortType&) = delete;
    UDevicePortType& operator=(const UDevicePortType&) = delete;
    // Clears the monitor's pointer back to the entry and the holder's portEntry.
    ~UDevicePortType();

    uint32_t reserved = 0;
    // The device that has the port open; changed only under UDeviceManager::Lock.
    UDevice* holder = nullptr;
    UString name;

    // The holder exists and is open. Call under UDeviceManager::Lock.
    bool IsHeld();

    // Makes monitor the one watching this port (nullptr: none), taking it from the entry it watched
    // before. Waits for a call to the old monitor in progress.
    void SetMonitor(UDeviceTerminal* monitor);
    // Removes monitor if it is the one watching; waits for a call to it in progress.
    void RemoveMonitor(UDeviceTerminal* monitor);
    // The monitor at this moment; only for looking at, not for calling.
    UDeviceTerminal* Monitor() const { return monitor_.load(std::memory_order_acquire); }

    // Calls to the monitor, each under the monitor lock; nothing when none watches.
    void NotifyReceived(const uint8_t* data, uint32_t length);
    void NotifyWrittenByte(uint8_t byte);
    void NotifyWritten(const uint8_t* data, uint32_t length);
    void NotifyLineState();

private:
    // Recursive: a monitor may attach or detach from inside one of its calls.
    std::recursive_mutex monitorLock_;
    std::atomic<UDeviceTerminal*> monitor_{nullptr};
};

// The port table: entry i belongs to port i + 1.
class UDeviceManager {
public:
    // The entry, created (and the table grown) on first use.
    static UDevicePortType& Entry(uint32_t index);
    // Guards every entry's holder. Recursive: taking a port over closes the old holder under it.
    static std::recursive_mutex& Lock();
};

// Takes received data as it arrives, on the port's reader thread: implementations must be
// thread-safe. Set and cleared under the port's lock, so once UComm::SetCallback returns the old
// callback is not called again.
class UCommCallback {
public:
    virtual ~UCommCallback() = default;
    virtual void OnReceive(const uint8_t* data, uint32_t length) {
        (void)data;
        (void)length;
    }
    virtual bool OnReceiveByte(uint8_t byte) {
        OnReceive(&byte, 1);
        return true;
    }
    // A modem line changed; true lets the monitor be told.
    virtual bool OnCommEvent() { return true; }
    virtual void OnError(const char* text) { (void)text; }
};

// The stored settings of one serial port.
class UCommPortSetup {
public:
    UCommPortSetup(uint8_t port, uint32_t baud) : Port(port), Baud(baud) {}

    // "Port" then "Baud"; a key missing on reading leaves its field as it was. Gives true.
    static bool Serialize(UCommPortSetup& setup, UItem& node, uint8_t write);

    uint8_t Port;
    uint32_t Baud;
};

// A serial port. An open port has a reader thread that collects everything received into a 64 KiB
// ring, which the owner drains at its own pace without a lock. The owner's thread reads, writes and
// closes; two threads must not read from one port at once.
//
// Received bytes the ring cannot hold are counted (DroppedBytes), and so are bytes of writes that did
// not go out within their wait (UnsentBytes); the writes also say so in their results.
class UComm : public UDevice {
public:
    static constexpr uint32_t RingSize = 65536;
    static constexpr uint32_t XoffThreshold = 32768;
    static constexpr uint32_t XonThreshold = 16384;

    UComm() = default;
    ~UComm() override;

    // Settings. A changed setting closes the port; with reopen set an open port opens again.
    bool Open(uint8_t port, uint32_t baud, uint16_t options);
    void Configure(uint8_t port, uint32_t baud, uint16_t options, bool reopen);
    void SetPort(uint8_t port, bool reopen);
    void SetBaud(uint32_t baud, bool reopen);
    void SetOptions(uint16_t options, bool reopen);
    uint8_t GetPort() const { return port_; }
    uint32_t GetBaud() const { return baud_; }
    uint16_t GetOptions() const { return options_.load(std::memory_order_relaxed); }

    bool OpenOrPrompt();
    bool OpenPort();
    // Waits for the reader thread to end, so never from a callback or monitor call, which run on it.
    void ClosePort(bool reopen);
    // The device that port number n opens, from the port map.
    std::string PortFileName() const;

    void SetCallback(UCommCallback* callback);
    // An event that the port resets when it opens and sets when it has closed (nullptr: none). The
    // port holds it by a guarded pointer, so an event destroyed first is never signalled. Set on the
    // owner's thread.
    void SetCloseEvent(UEventFlag* event) { closeEvent_.Set(event); }
    UEventFlag* CloseEvent() const { return closeEvent_.Target(); }
    void SetRetryPrompt(bool prompt) { promptOnError_ = prompt; }
    // On: waits handle window messages (on the GUI thread) instead of sleeping on the data event.
    void SetMessageWait(bool on) { messageWait_.store(on, std::memory_order_relaxed); }
    // Pause after each written line end: 0 or less none, at most 10 s.
    void SetLineDelay(double seconds);
    // A real break condition on the line; false when closed or refused.
    bool SendBreak();
    // The callback's OnError, then the message box when prompting is on; the pressed button or 0.
    uint32_t ReportError(const UString& text, const UString& title, uint32_t buttons,
                         uint32_t timeoutSeconds);

    // UDevice.
    void Close() override { ClosePort(false); }
    bool IsOpen() override { return open_.load(std::memory_order_acquire); }
    char ReadChar() override;
    UString ReadLine() override { return ReadLineText(0); }
    bool ReadLineChars(char* buffer, uint16_t length) override { return ReadLineInto(buffer, length, 0); }
    bool WriteChar(char c) override;
    bool WriteChars(const char* text) override;
    // Always the narrow text.
    bool WriteString(const UString& text) override { return WriteChars(text.NarrowText()); }
    // Waits without time-out until count bytes came, the port closes or is cancelled; in no-wait
    // mode returns what waits.
    uint32_t ReadBlock(void* buffer, uint32_t count) override;
    // The bytes that went out within 500 ms.
    uint32_t WriteBlock(const void* data, uint32_t count) override;
    bool AtEnd() override { return BytesAvailable() == 0; }
    bool AtEndOfLine() override { return false; }
    void SetCancel() override;
    bool IsCancelled() override { return cancelled_.load(std::memory_order_acquire) != 0; }
    void ClearCancel() override { cancelled_.store(0, std::memory_order_release); }
    // "COM%u at %lu baud".
    UString Description() override;

    // Reading; each gives 0, false or empty text while the port is closed or closing.
    // The next byte, with the read time-out and without line-end dropping.
    uint8_t ReadRawByte();
    // The next byte without time-out and without flow-control update.
    uint8_t WaitByte();
    // A line without its line end (CR or LF), only characters 32 to 127 kept; a time-out or cancel
    // gives what was collected. seconds 0: the stored read time-out.
    UString ReadLineText(uint8_t seconds);
    // At most length characters and a terminating zero (the buffer holds length + 1); the rest of a
    // longer line stays waiting. False when cancelled, timed out or closed meanwhile; in no-wait mode a
    // line that has not ended gives what came, and true.
    bool ReadLineInto(char* buffer, uint16_t length, uint8_t seconds);
    uint32_t BytesAvailable() const;
    void FlushInput();

    // Writing; nothing is written while the port is closed or closing.
    using UDevice::Write;
    // length 0: up to the terminating zero. Waits up to 250 ms, with noWait not at all. The bytes that
    // went out.
    uint32_t Write(const void* data, uint32_t length, bool noWait);
    bool WriteByte(uint8_t byte);

    // The lines and the flow control (UCommLine bits); a pipe has no lines.
    uint8_t LineStatus();
    // Open on a named pipe, which only receives (platform::SerialPort::Open).
    bool IsPipe();
    void StartTimeout(uint8_t seconds);
    bool IsTimedOut();

    // Received bytes dropped because the ring was full, since the port opened.
    uint32_t DroppedBytes() const { return dropped_.load(std::memory_order_relaxed); }
    // Bytes of writes that did not go out, since the port opened.
    uint32_t UnsentBytes() const { return unsent_.load(std::memory_order_relaxed); }

private:
    bool Usable() const {
        return open_.load(std::memory_order_acquire) && !closing_.load(std::memory_order_acquire);
    }
    void Shutdown();
    void ReaderThread(UDevicePortType* entry);
    void HandleReceived(UDevicePortType* entry, const uint8_t* data, uint32_t length);
    void StoreInRing(const uint8_t* data, uint32_t length);
    void SignalData();
    void WaitForData();
    uint8_t TakeByte();
    void Consume(uint32_t length);
    uint8_t ReadFilteredChar(bool noWait);
    void UpdateFlowControl();
    bool FlowActionDue() const;
    void WaitWhileStopped();
    void SleepUnlessCancelled(uint32_t milliseconds);
    enum class Tell { Nothing, Byte, Block };
    uint32_t Send(const void* data, uint32_t length, uint32_t waitMilliseconds, Tell tell);

    uint32_t baud_ = 9600;
    uint8_t port_ = 1;
    std::atomic<uint16_t> options_{0};
    platform::SerialPort device_;
    std::thread reader_;
    std::atomic<bool> open_{false};
    std::atomic<uint8_t> cancelled_{0};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> closing_{false};
    std::atomic<UCommCallback*> callback_{nullptr};
    UPtr<UEventFlag, 0> closeEvent_;
    uint8_t readTimeout_ = 10;
    bool hasDeadline_ = false;
    uint32_t deadlineStart_ = 0;
    uint32_t deadlinePeriod_ = 0;
    bool promptOnError_ = false;
    uint16_t lineDelay_ = 0;   // milliseconds
    uint32_t lastLineEnd_ = 0; // TickMicroseconds
    bool lineEndWritten_ = false;

    std::array<uint8_t, RingSize> ring_{};
    uint32_t writeIndex_ = 0; // reader thread only
    uint32_t readIndex_ = 0;  // owner only
    std::atomic<int32_t> count_{0};
    std::atomic<uint32_t> dropped_{0};
    std::atomic<uint32_t> unsent_{0};

    // Guards replacing the callback and every call to it.
    std::recursive_mutex callbackLock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> xoffSent_{false};
    std::atomic<bool> outputStopped_{false};
    std::atomic<bool> flowBusy_{false};
    std::atomic<bool> messageWait_{true};
    // Held while the device is written or looked at, so a close from another thread waits for it.
    std::mutex ioLock_;
    // The entry while open; entries never go away, so a late reader of it is harmless.
    std::atomic<UDevicePortType*> entry_{nullptr};

    std::mutex dataLock_;
    std::condition_variable dataEvent_;
    bool dataSignalled_ = false;

    std::array<uint8_t, 4096> readBuffer_{}; // reader thread only
};
