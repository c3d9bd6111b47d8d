/*
 * Exchanges frames and commands as checksummed text lines over a serial port. Going out, Send
 * formats a frame, SendCommand adds the checksum, and WriteLocked writes the line or queues what
 * the port did not take. Coming in, Receive lets ReadLine assemble lines and hands them to the
 * receiver; CheckLine, SplitKeyword and ParseFrameFields then take a line apart in that order,
 * cutting it in place. writeLock_ covers the port writes and the queue but not the line and
 * staging buffers, so reading belongs to one thread at a time.
 */
#include "SerialLink.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace CAN {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Collects digits from the lowest up and then writes them in reverse, without leading zeros: 0x1A3
// gives "1a3". The do loop runs at least once, so 0 gives "0". Adds no terminator.
char* AppendHex(char* out, uint32_t value) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char* AppendByte(char* out, uint8_t value) {
    *out++ = kHexDigits[value >> 4];
    *out++ = kHexDigits[value & 0xF];
    return out;
}

char* AppendText(char* out, const char* text) {
    while (*text != 0)
        *out++ = *text++;
    return out;
}

} // namespace

SerialLink::SerialLink(uint16_t options) : options_(options) {
    comm_.SetMessageWait(false);
    comm_.SetRetryPrompt(false);
}

SerialLink::~SerialLink() {
    Close();
}

bool SerialLink::Open() {
    if (port_ == 0) return false;
    if (!comm_.Open(port_, kBaud, options_)) return false;
    ClearLine();
    // Bytes staged in an earlier session would otherwise be read as the start of the first new
    // line.
    stagedBegin_ = stagedEnd_ = 0;
    return true;
}

void SerialLink::Close() {
    {
        std::lock_guard<UCriticalSection> guard(writeLock_);
        // Must come before ClearQueue, which counts whatever is still queued as dropped, and
        // before the port closes.
        if (comm_.IsOpen()) FlushLocked();
        ClearQueue();
    }
    comm_.ClosePort(false);
    stagedBegin_ = stagedEnd_ = 0;
}

void SerialLink::ClearLine() {
    length_ = 0;
    line_[0] = 0;
}

uint8_t SerialLink::Checksum(const char* text, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = uint8_t(sum + uint8_t(text[i]));
    return sum;
}

// Bus 2 lines carry only data bytes, with no identifier or length. For the others, standard part
// 0x123, extension 0x4567 and data 0A 1B on bus 1 give "CAN1:123,4567,2,0a1b".
size_t SerialLink::FormatFrame(uint8_t bus, const Frame& frame, char* out) {
    char* end = out;
    const uint8_t length = std::min(frame.Length, Frame::kMaxLength);
    if (bus == 2) {
        if (frame.Remote || length == 0) return 0;
        end = AppendText(end, "CMDW0:");
    } else {
        end = AppendText(end, bus == 1 ? "CAN1:" : "CAN:");
        end = AppendHex(end, frame.Identifier.Standard());
        *end++ = ',';
        end = AppendHex(end, frame.Identifier.Extension());
        *end++ = ',';
        // A remote frame is marked by length 15, written as "f"; ParseFrameFields turns a length
        // above 8 back into a remote frame.
        end = AppendHex(end, frame.Remote ? 15 : length);
        if (frame.Remote || length == 0) {
            *end = 0;
            return size_t(end - out);
        }
        *end++ = ',';
    }
    for (uint8_t i = 0; i < length; ++i)
        end = AppendByte(end, frame.Data[i]);
    *end = 0;
    return size_t(end - out);
}

// Takes writeLock_ itself, whereas FlushLocked and Enqueue rely on the caller holding it. Older
// lines are flushed first, and the new one goes straight to the port only if none is left waiting,
// which keeps the order. True means written or queued, not necessarily sent.
bool SerialLink::WriteLocked(const char* text, uint32_t length) {
    const bool disengage = DisengageScope::Active();
    std::lock_guard<UCriticalSection> guard(writeLock_);
    if (!comm_.IsOpen()) return false;
    FlushLocked();
    bool started = false;
    if (waitingCount_ == 0) {
        const uint32_t sent = comm_.Write(text, length, true);
        if (sent >= length) return true;
        // The rest of a line that began to go out must follow it before anything else.
        text += sent;
        length -= sent;
        started = sent > 0;
    }
    return Enqueue(text, length, disengage, started);
}

bool SerialLink::Flush() {
    std::lock_guard<UCriticalSection> guard(writeLock_);
    if (comm_.IsOpen()) FlushLocked();
    return waitingCount_ == 0;
}

uint32_t SerialLink::QueuedBytes() const {
    std::lock_guard<UCriticalSection> guard(writeLock_);
    return queuedBytes_;
}

uint32_t SerialLink::QueuedLines() const {
    std::lock_guard<UCriticalSection> guard(writeLock_);
    return waitingCount_;
}

void SerialLink::FlushLocked() {
    while (queuedBytes_ > 0) {
        const uint32_t sent = comm_.Write(queue_.data(), queuedBytes_, true);
        // The port takes nothing more now; the rest stays for a later write or Flush.
        if (sent == 0) return;
        Consume(std::min(sent, queuedBytes_));
    }
}

// Keeps the queued bytes and the line lengths in step. With lines of 10 and 20 bytes and 15 sent,
// the first line is removed and the second keeps its last 15 bytes, with headStarted_ set.
void SerialLink::Consume(uint32_t bytes) {
    std::memmove(queue_.data(), queue_.data() + bytes, queuedBytes_ - bytes);
    queuedBytes_ -= bytes;
    uint32_t done = 0;
    while (done < waitingCount_ && bytes >= waiting_[done].length) {
        bytes -= waiting_[done].length;
        ++done;
    }
    std::copy(waiting_.begin() + done, waiting_.begin() + waitingCount_, waiting_.begin());
    waitingCount_ -= done;
    headStarted_ = bytes > 0;
    if (headStarted_) waiting_[0].length = uint16_t(waiting_[0].length - bytes);
}

bool SerialLink::Enqueue(const char* text, uint32_t length, bool disengage, bool started) {
    const auto fits = [&] { return queuedBytes_ + length <= kQueueBytes && waitingCount_ < kQueueLines; };
    // A disengage line takes the room of the oldest ordinary lines that have not begun to go out.
    for (uint32_t i = headStarted_ ? 1 : 0; disengage && !fits() && i < waitingCount_;) {
        // i moves on only past a disengage line; after a drop the next line has slid into position
        // i.
        if (waiting_[i].disengage)
            ++i;
        else
            DropWaiting(i);
    }
    if (!fits()) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::memcpy(queue_.data() + queuedBytes_, text, length);
    queuedBytes_ += length;
    waiting_[waitingCount_++] = Waiting{uint16_t(length), disengage};
    // Only a line written while the queue was empty can be partly sent, so it sits at index 0,
    // where headStarted_ applies.
    if (started) headStarted_ = true;
    return true;
}

// The byte offset is the sum of the lengths before index: with lines of 10, 20 and 30 bytes,
// dropping index 1 moves the last 30 bytes from offset 30 to 10.
void SerialLink::DropWaiting(uint32_t index) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < index; ++i)
        offset += waiting_[i].length;
    const uint32_t length = waiting_[index].length;
    std::memmove(queue_.data() + offset, queue_.data() + offset + length, queuedBytes_ - offset - length);
    queuedBytes_ -= length;
    std::copy(waiting_.begin() + index + 1, waiting_.begin() + waitingCount_, waiting_.begin() + index);
    --waitingCount_;
    dropped_.fetch_add(1, std::memory_order_relaxed);
}

void SerialLink::ClearQueue() {
    dropped_.fetch_add(waitingCount_, std::memory_order_relaxed);
    queuedBytes_ = 0;
    waitingCount_ = 0;
    headStarted_ = false;
}

bool SerialLink::SendCommand(const char* text) {
    if (text == nullptr) return false;
    // Room for 300 characters, "*", two digits and the carriage return, 304 bytes in all; no
    // terminator is needed because the length is passed along.
    char line[kCommandLimit + 5];
    const size_t length = std::min(std::strlen(text), size_t{kCommandLimit});
    std::memcpy(line, text, length);
    char* end = line + length;
    *end++ = '*';
    // The sum covers the text after any cut, so a shortened line still checks out: "A" goes out as
    // "A*41" and a carriage return.
    end = AppendByte(end, Checksum(text, length));
    *end++ = '\r';
    return WriteLocked(line, uint32_t(end - line));
}

bool SerialLink::WriteText(const char* text) {
    if (text == nullptr) return false;
    return WriteLocked(text, uint32_t(std::strlen(text)));
}

bool SerialLink::Send(uint8_t bus, const Frame& frame) {
    char text[kFrameTextCapacity];
    // A frame this link does not carry counts as handled, not as a failed send.
    if (FormatFrame(bus, frame, text) == 0) return true;
    return SendCommand(text);
}

bool SerialLink::ReadLine(uint32_t* budget) {
    for (;;) {
        if (stagedBegin_ == stagedEnd_) {
            uint32_t waiting = comm_.BytesAvailable();
            if (budget != nullptr) waiting = std::min(waiting, *budget);
            if (waiting == 0) return false;
            const uint32_t got = comm_.ReadBlock(staged_.data(), std::min<uint32_t>(waiting, staged_.size()));
            if (got == 0) return false;
            if (budget != nullptr) *budget -= got;
            stagedBegin_ = 0;
            stagedEnd_ = uint16_t(got);
        }
        if (length_ >= kLineCapacity) {
            // A full buffer with more to come: the checksum test decides on it.
            line_[length_] = 0;
            // Only the length is reset; the text stays in line_ for Line() until the next ReadLine
            // overwrites it. The byte still staged becomes the start of the next line.
            length_ = 0;
            return true;
        }
        const uint8_t byte = staged_[stagedBegin_++];
        if (byte == '\r') {
            line_[length_] = 0;
            length_ = 0;
            return true;
        }
        if (byte < 0x20 || byte > 'z') continue;
        line_[length_++] = char(byte);
    }
}

uint32_t SerialLink::Receive(TransportReceiver& receiver) {
    // Fixed once at the start, so bytes arriving during the loop are left in the port. Bytes
    // staged earlier are not charged to it.
    uint32_t budget = comm_.BytesAvailable();
    uint32_t handled = 0;
    while (ReadLine(&budget))
        if (receiver.OnLine(*this, Line())) ++handled;
    return handled;
}

char* SerialLink::CheckLine(char* line) {
    if (line == nullptr) return nullptr;
    while (*line != 0 && uint8_t(*line) <= 32)
        ++line;
    if (*line == 0) return nullptr;
    char* star = std::strchr(line, '*');
    unsigned expected = 0;
    size_t length = 0;
    if (star != nullptr) {
        for (int i = 1; i <= 2; ++i) {
            const int digit = HexValue(star[i]);
            if (digit < 0) break;
            expected = expected * 16 + unsigned(digit);
        }
        length = size_t(star - line);
        *star = 0;
    } else {
        length = std::strlen(line);
    }
    // Without "*", or with no hexadecimal digit after it, expected is 0, so the text passes only
    // if its sum is 0 modulo 256.
    return Checksum(line, length) == expected ? line : nullptr;
}

char* SerialLink::SplitKeyword(char* text, char*& fields) {
    char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        fields = text + std::strlen(text);
    } else {
        *colon = 0;
        fields = colon + 1;
    }
    return text;
}

// Ends the field at its comma and moves cursor behind it, or sets cursor to null after the last
// field, which makes the next call fail. The cursor advances even when the field is refused.
bool SerialLink::NextHexField(char*& cursor, unsigned maxDigits, uint32_t& value) {
    if (cursor == nullptr) return false;
    char* field = cursor;
    char* comma = std::strchr(field, ',');
    if (comma != nullptr) {
        *comma = 0;
        cursor = comma + 1;
    } else {
        cursor = nullptr;
    }
    while (*field == ' ')
        ++field;
    value = 0;
    unsigned digits = 0;
    bool overflow = false;
    for (int digit; (digit = HexValue(*field)) >= 0; ++field, ++digits) {
        // Above 0x0FFFFFFF another shift would lose the top digit. Leading zeros never trigger
        // this but do count towards maxDigits.
        overflow = overflow || value > 0x0FFFFFFFu;
        value = value << 4 | uint32_t(digit);
    }
    while (*field == ' ')
        ++field;
    return digits >= 1 && digits <= maxDigits && !overflow && *field == 0;
}

int SerialLink::HexPairs(const char* text, uint8_t* out, int max) {
    int count = 0;
    while (count < max && text[0] != 0) {
        const int high = HexValue(text[0]);
        const int low = HexValue(text[1]);
        // An odd digit at the end also lands here, as the terminator is no hexadecimal digit:
        // "0a1" gives -1 when two bytes are wanted.
        if (high < 0 || low < 0) return -1;
        out[count++] = uint8_t(high << 4 | low);
        text += 2;
    }
    return count;
}

bool SerialLink::ParseFrameFields(char* fields, Frame& frame) {
    char* cursor = fields;
    uint32_t standard = 0, extension = 0, length = 0;
    if (!NextHexField(cursor, 6, standard) || !NextHexField(cursor, 10, extension) ||
        !NextHexField(cursor, 4, length))
        return false;
    if (standard > 0x7FF || extension > ID::kExtensionMask) return false;
    const ID identifier(uint16_t(standard), extension);
    // Returns without looking at data, so anything after the length field of a remote frame is
    // ignored.
    if (length > Frame::kMaxLength) {
        frame = Frame(identifier, 1, 0);
        return true;
    }
    uint8_t data[Frame::kMaxLength] = {};
    if (length > 0) {
        if (cursor == nullptr) return false;
        while (*cursor == ' ')
            ++cursor;
        // HexPairs stops at length bytes, so text after them is ignored; too few bytes or a broken
        // pair fails the comparison.
        if (HexPairs(cursor, data, int(length)) != int(length)) return false;
    }
    frame = Frame(identifier, 0, uint8_t(length), data);
    return true;
}

} // namespace CAN
