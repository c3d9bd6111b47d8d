/*
 * Builds CAN frames, reads integers out of their data bytes, and converts between frames and queue
 * records. The lengths are limited to 8 on each of these ways, so no copy or read runs past the
 * data array.
 */
#include "CANFrame.h"

#include <algorithm>
#include <cstring>

namespace CAN {

Frame::Frame(ID identifier, uint8_t remote, uint8_t length, const uint8_t* data)
    : Identifier(identifier), Remote(remote), Length(std::min(length, kMaxLength)) {
    if (data != nullptr) std::memcpy(Data, data, Length);
}

namespace {

// Length is a public field and may have been set above 8, hence the second test.
uint8_t ByteAt(const Frame& frame, uint8_t index) {
    return index < frame.Length && index < Frame::kMaxLength ? frame.Data[index] : 0;
}

} // namespace

// Bytes 34 12 read as 0x1234; with a length of 1 the same frame reads as 0x0034.
uint16_t ReadLE16(const Frame& frame, uint8_t offset) {
    return uint16_t(ByteAt(frame, offset) | ByteAt(frame, offset + 1) << 8);
}

uint32_t ReadLE32(const Frame& frame, uint8_t offset) {
    return uint32_t(ReadLE16(frame, offset)) | uint32_t(ReadLE16(frame, offset + 2)) << 16;
}

uint64_t ReadLE64(const Frame& frame) {
    return uint64_t(ReadLE32(frame, 0)) | uint64_t(ReadLE32(frame, 4)) << 32;
}

// In a short frame the missing bytes are the low ones: A0 01 alone gives 0xA001000000000000.
uint64_t ReadBE64(const Frame& frame) {
    uint64_t name = 0;
    for (uint8_t i = 0; i < 8; ++i)
        name = name << 8 | ByteAt(frame, i);
    return name;
}

} // namespace CAN

ioh_can_msg ioh_can_msg::FromFrame(const CAN::Frame& frame) {
    ioh_can_msg message;
    message.Extended = 1;
    message.Identifier = frame.Identifier.Value();
    message.Length = std::min(frame.Length, CAN::Frame::kMaxLength);
    std::memcpy(message.Data, frame.Data, message.Length);
    message.Remote = frame.Remote ? 1 : 0;
    return message;
}

CAN::Frame ioh_can_msg::ToFrame() const {
    if (Remote != 0) return CAN::Frame(CAN::ID(Identifier), 1, 0);
    // The limit is applied before narrowing to 8 bits: a length of 260 becomes 8, where narrowing
    // first would make it 4.
    return CAN::Frame(CAN::ID(Identifier), 0, uint8_t(std::min<uint16_t>(Length, 8)), Data);
}
