/*
 * Turns box messages into byte-stuffed frames for the serial port and picks whole frames out of
 * the received stream. EncodeFrame builds the outgoing side. On the way in, FrameReader's Take
 * undoes the stuffing, collects the plain bytes from STX on and lets Check judge them when a bare
 * ETX arrives. Both directions share Checksum.
 */
#include "MerivaneFrame.h"

namespace Merivane {

namespace {

bool NeedsEscape(uint8_t byte) {
    return byte == kStx || byte == kEtx || byte == kDle;
}

} // namespace

uint8_t Checksum(const uint8_t* data, size_t length) {
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum = static_cast<uint16_t>(sum + data[i]);
        // Taking off 255 drops the carry and adds it back at the low end. For 85, 128, 112, 0 the
        // sum runs 85, 213, 325 - 255 = 70, 70, and the result is the inverse, 185. No bytes give
        // 255.
        if (sum >= 256) sum = static_cast<uint16_t>(sum - 255);
    }
    return static_cast<uint8_t>(~sum);
}

size_t EncodeFrame(uint8_t first, uint8_t second, const uint8_t* data, uint8_t length, uint8_t* out) {
    const uint8_t header[4] = {kMark, first, second, length};
    size_t at = 0;
    auto put = [&](uint8_t byte) {
        if (NeedsEscape(byte)) out[at++] = kDle;
        out[at++] = byte;
    };
    out[at++] = kStx;
    for (uint8_t byte : header)
        put(byte);
    put(Checksum(header, sizeof header));
    for (uint8_t i = 0; i < length; ++i)
        put(data[i]);
    put(Checksum(data, length));
    out[at++] = kEtx;
    return at;
}

void FrameReader::Reset() {
    length_ = 0;
    inFrame_ = false;
    escaped_ = false;
    skipping_ = false;
}

bool FrameReader::Take(uint8_t byte) {
    if (escaped_) {
        escaped_ = false;
        // After a DLE even a byte equal to STX or ETX is data.
        if (inFrame_) return Append(byte);
        if (!skipping_) ++counts_.Noise;
        return false;
    }
    switch (byte) {
    case kDle:
        escaped_ = true;
        return false;
    case kStx:
        // Stuffing keeps a bare STX out of every frame: one here starts the next frame, and a frame
        // still open was cut short.
        if (inFrame_) ++counts_.BadLength;
        skipping_ = false;
        inFrame_ = true;
        buffer_[0] = kStx;
        length_ = 1;
        return false;
    case kEtx:
        if (!inFrame_) {
            if (!skipping_) ++counts_.Noise;
            skipping_ = false;
            return false;
        }
        inFrame_ = false;
        return Check();
    default:
        if (inFrame_) return Append(byte);
        if (!skipping_) ++counts_.Noise;
        return false;
    }
}

bool FrameReader::Append(uint8_t byte) {
    buffer_[length_++] = byte;
    // Tested after the store, so that length_ is again a valid index at the next call.
    if (length_ >= kBufferSize) {
        ++counts_.Overrun;
        inFrame_ = false;
        skipping_ = true;
        length_ = 0;
    }
    return false;
}

bool FrameReader::Check() {
    // STX, four header bytes and the header checksum, then the data and its checksum.
    if (length_ < 7) {
        ++counts_.BadLength;
        return false;
    }
    if (buffer_[1] != kMark || Checksum(buffer_ + 1, 4) != buffer_[5]) {
        ++counts_.BadHeader;
        return false;
    }
    // The length byte can claim up to 255, more than the buffer holds, so this match must come
    // before the data checksum reads that many bytes. A message without data has length_ 7.
    if (length_ != 7u + buffer_[4]) {
        ++counts_.BadLength;
        return false;
    }
    if (Checksum(buffer_ + 6, buffer_[4]) != buffer_[length_ - 1]) {
        ++counts_.BadChecksum;
        return false;
    }
    ++counts_.Accepted;
    return true;
}

} // namespace Merivane
