#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Bits of SerialPort::ModemStatus.
namespace ModemLine {
constexpr uint32_t Dsr = 0x01;
constexpr uint32_t Cts = 0x02;
constexpr uint32_t Dcd = 0x04;
constexpr uint32_t Ring = 0x08;
} // namespace ModemLine

// One serial device on termios, opened non-blocking. One thread may read and wait while another
// writes; opening, configuring and closing belong to one thread while no other uses the port.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens path for reading and writing, without becoming its controlling terminal and kept from
    // other openers (exclusive mode and an advisory lock). 0, or the error number.
    //
    // A named pipe (FIFO) opens too, as a line that only receives: it has no rate, no modem lines and no
    // break, and writes are refused, since what the program wrote into it would come back to its own
    // reader. It is held open for writing as well, so that it does not hang up between two writers.
    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    bool IsPipe() const { return fd_ >= 0 && pipe_; }
    void Close();

    // Raw 8 data bits, no parity, one stop bit, receiver on, modem status ignored for reading, the
    // driver's XON/XOFF off, CTS output flow control when asked; raises DTR and RTS where the device
    // has them and discards what was received before. False when the device refuses or the rate is
    // not one termios knows.
    bool Configure(uint32_t baud, bool ctsFlow);
    static bool IsSupportedBaud(uint32_t baud);

    enum class WaitResult { Readable, Woken, TimedOut, Failed };
    // Waits at most timeoutMilliseconds (real time) for input or for Wake. Failed when the device
    // hung up or broke; the caller decides how long to stay away.
    WaitResult WaitReadable(int timeoutMilliseconds);
    // Waits at most timeoutMilliseconds for Wake only; true when woken.
    bool WaitWoken(int timeoutMilliseconds);
    // Ends the current and every later wait until ClearWake; callable from any thread.
    void Wake();
    void ClearWake();

    // Never blocks: the bytes read, 0 when none wait, -1 when the device failed.
    int32_t Read(void* buffer, uint32_t size);
    // Hands data to the device, waiting at most timeoutMilliseconds (by the program's time source and
    // in real time, whichever ends first) while it is full. Returns the bytes it took; 0 on a pipe.
    uint32_t Write(const void* data, uint32_t size, uint32_t timeoutMilliseconds);

    void DiscardInput();
    void DiscardOutput();

    // The modem lines (ModemLine bits); false when the device has none, as pseudo-terminals.
    bool ModemStatus(uint32_t& lines) const;
    // Holds the line in the break condition for the driver's default time; false when it refuses.
    bool SendBreak();

private:
    int fd_ = -1;
    int wakeFd_ = -1;
    bool pipe_ = false;
};

} // namespace platform
