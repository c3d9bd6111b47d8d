#pragma once

// The byte framing of the serial box link, both ways:
//
//   STX 0x02, 0x55, first, second, n, header checksum, n data bytes, data checksum, ETX 0x03
//
// A request carries the box address first and the box type second; a reply carries them the other way
// round. Every byte from the 0x55 to the data checksum that equals STX, ETX or DLE 0x10 is sent after a
// DLE. Both checksums are the inverted low byte of an end-around-carry sum.
//
// What comes back over the wire is untrusted: a frame is handed on only when its header, its length byte
// and both checksums agree with what arrived; everything else is dropped and counted.

#include <cstddef>
#include <cstdint>

namespace Merivane {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kMark = 0x55;

// The inverted low byte of the sum of the bytes, 255 taken off whenever the sum reaches 256.
uint8_t Checksum(const uint8_t* data, size_t length);

// The longest stuffed frame: every byte between STX and ETX doubled.
constexpr size_t kMaxEncodedFrame = 2 + 2 * (5 + 255 + 1);

// Writes the stuffed frame into out (kMaxEncodedFrame bytes) and gives its size.
size_t EncodeFrame(uint8_t first, uint8_t second, const uint8_t* data, uint8_t length, uint8_t* out);

// Takes the received bytes one at a time and recognises whole frames.
class FrameReader {
public:
    // A frame that reaches this many bytes without its ETX is an overrun.
    static constexpr uint32_t kBufferSize = 200;

    struct Counts {
        uint32_t Accepted = 0;
        uint32_t Noise = 0;       // bytes outside any frame
        uint32_t BadHeader = 0;   // no 0x55 or a wrong header checksum
        uint32_t BadLength = 0;   // the length byte disagrees with what came (a truncated frame)
        uint32_t BadChecksum = 0; // a wrong data checksum
        uint32_t Overrun = 0;     // kBufferSize bytes without an ETX
    };

    // One received byte; true when it completed a frame that passed every check, whose fields the
    // accessors then give until the next byte.
    bool Take(uint8_t byte);
    // Drops a partial frame and a pending DLE.
    void Reset();

    // In a reply: the box type.
    uint8_t First() const { return buffer_[2]; }
    // In a reply: the box address.
    uint8_t Second() const { return buffer_[3]; }
    uint8_t Length() const { return buffer_[4]; }
    const uint8_t* Data() const { return buffer_ + 6; }

    const Counts& Tally() const { return counts_; }

private:
    bool Append(uint8_t byte);
    bool Check();

    uint8_t buffer_[kBufferSize] = {};
    uint32_t length_ = 0;
    bool inFrame_ = false;
    bool escaped_ = false;
    // After an overrun the rest of that frame is skipped without counting it as noise.
    bool skipping_ = false;
    Counts counts_;
};

} // namespace Merivane
