#pragma once

// The text link to the display's interface module on a serial port ("Com"), also used for the Bluetooth
// link ("ComBT"). A line is printable text, "*", the 8-bit sum of the text as two hexadecimal digits and
// a carriage return. Frames of the own bus go out as "CAN:" lines, ISO bus frames as "CAN1:" lines and
// frames of the Bluetooth port as "CMDW0:" lines.
//
// Writing never waits for the line: what the port does not take at once waits, whole lines in order, in
// a bounded outgoing queue that later writes and Flush (each service) drain. A line that finds the
// queue full is dropped and counted; a disengage line (sent inside a DisengageScope) is never the one
// dropped: ordinary lines still waiting make room for it.

#include "Transport.h"
#include "UComm.h"
#include "UThread.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace CAN {

class SerialLink : public Transport {
public:
    static constexpr uint16_t kLineCapacity = 600;
    static constexpr uint16_t kCommandLimit = 300;
    static constexpr uint32_t kBaud = 115200;
    // Longest frame line before its checksum: "CAN1:7ff,3ffff,8," and 16 digits.
    static constexpr size_t kFrameTextCapacity = 48;
    // The outgoing queue: about a third of a second of the line at 115200 baud.
    static constexpr uint32_t kQueueBytes = 4096;
    static constexpr uint32_t kQueueLines = 128;

    // options: the serial port's option bits.
    explicit SerialLink(uint16_t options);
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The port number the next open uses; 0: none.
    void SetPort(uint8_t port) { port_ = port; }
    uint8_t ConfiguredPort() const { return port_; }

    // The configured port at 115200 baud; the line buffer starts empty.
    bool Open() override;
    bool IsOpen() override { return comm_.IsOpen(); }
    // What still waits is given one last chance without waiting; the rest is dropped and counted.
    void Close() override;
    bool Send(uint8_t bus, const Frame& frame) override;
    // Every complete line that waits goes to the receiver's OnLine; bytes that arrive meanwhile wait for
    // the next call, so a peer that never stops cannot hold the caller.
    uint32_t Receive(TransportReceiver& receiver) override;

    // At most 300 characters of text, then "*", the sum and a carriage return. False, and nothing sent,
    // when the port is not open or the line could neither go out nor wait in the queue.
    bool SendCommand(const char* text);
    // The text unchanged (at most kQueueBytes of it can wait).
    bool WriteText(const char* text);
    // Writes what waits as far as the port takes it, without waiting; true when nothing waits.
    bool Flush();
    uint32_t QueuedBytes() const;
    uint32_t QueuedLines() const;
    // Lines dropped because the queue was full (or put out of it for a disengage line, or left when the
    // port closed), since the link was made.
    uint32_t DroppedLines() const { return dropped_.load(std::memory_order_relaxed); }

    // Takes received bytes into the line buffer until a carriage return ends a line (true). Bytes below
    // 0x20 or above "z" are dropped; a full buffer of 600 characters counts as a line once another byte
    // waits. False while the line is incomplete; it stays for the next call. With a budget, reads at most
    // that many bytes from the port and counts them off.
    bool ReadLine(uint32_t* budget = nullptr);
    // The complete line after ReadLine gave true, terminated.
    char* Line() { return line_.data(); }
    void ClearLine();

    UComm& Comm() { return comm_; }

    // The 8-bit sum of the characters.
    static uint8_t Checksum(const char* text, size_t length);
    // The line of a frame before its checksum, into out (kFrameTextCapacity bytes); its length, or 0 for
    // a Bluetooth frame that is not sent (a remote frame or one without data).
    static size_t FormatFrame(uint8_t bus, const Frame& frame, char* out);
    // Checks a received line in place: leading blanks skipped, the text cut at the first "*" and its
    // sum compared with the hexadecimal number after it. The checked text, or null for an empty line or
    // a wrong sum.
    static char* CheckLine(char* line);
    // Cuts the checked text at its first ":"; the keyword, with fields set to the rest (empty text
    // without ":").
    static char* SplitKeyword(char* text, char*& fields);
    // The next comma-separated field as a number of 1 to maxDigits hexadecimal digits (blanks around it
    // allowed); false when the field is missing or no such number.
    static bool NextHexField(char*& cursor, unsigned maxDigits, uint32_t& value);
    // Pairs of hexadecimal digits from the start of text, at most max of them: the number of bytes, or
    // -1 when a pair is broken.
    static int HexPairs(const char* text, uint8_t* out, int max);
    // The fields of a frame line: standard part, extension, length and the data. A length above 8 makes
    // a remote frame. False when a field is missing or no number, the identifier is wider than 29 bits
    // or fewer data bytes come than the length says.
    static bool ParseFrameFields(char* fields, Frame& frame);

private:
    // One line waiting in the queue; the first may have gone out in part.
    struct Waiting {
        uint16_t length;
        bool disengage;
    };

    bool WriteLocked(const char* text, uint32_t length);
    void FlushLocked();
    // Takes the bytes that went out off the front of the queue.
    void Consume(uint32_t bytes);
    bool Enqueue(const char* text, uint32_t length, bool disengage, bool started);
    // Drops the waiting line at index (not one that has begun to go out).
    void DropWaiting(uint32_t index);
    void ClearQueue();

    UComm comm_;
    // Serialises the writes and guards the queue.
    mutable UCriticalSection writeLock_;
    std::array<char, kQueueBytes> queue_{};
    uint32_t queuedBytes_ = 0;
    std::array<Waiting, kQueueLines> waiting_{};
    uint32_t waitingCount_ = 0;
    // The first waiting line has gone out in part: it must finish first.
    bool headStarted_ = false;
    std::atomic<uint32_t> dropped_{0};
    const uint16_t options_;
    uint8_t port_ = 0;
    std::array<char, kLineCapacity + 1> line_{};
    uint16_t length_ = 0;
    // Bytes taken from the port's ring in blocks but not yet looked at.
    std::array<uint8_t, 1024> staged_{};
    uint16_t stagedBegin_ = 0;
    uint16_t stagedEnd_ = 0;
};

} // namespace CAN
