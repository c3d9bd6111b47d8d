#pragma once

// The CAN frame as every layer of the stack passes it, and the 20-byte message record that the
// transport queues hold. All frames are 29-bit extended frames.

#include "ControlSetup.h"

#include <cstddef>
#include <cstdint>

namespace CAN {

struct Frame {
    static constexpr uint8_t kMaxLength = 8;

    Frame() = default;
    // The length is kept at 8 at most; without data the bytes stay 0.
    Frame(ID identifier, uint8_t remote, uint8_t length, const uint8_t* data = nullptr);

    ID Identifier;
    uint8_t Remote = 0; // 1: a remote-request frame without data
    uint8_t Length = 0; // 0..8
    uint8_t Data[kMaxLength] = {};
};

// Little-endian values of the own bus's data bytes; bytes past the frame's length read as 0.
uint16_t ReadLE16(const Frame& frame, uint8_t offset);
uint32_t ReadLE32(const Frame& frame, uint8_t offset);
uint64_t ReadLE64(const Frame& frame);
// An ISO 11783 NAME: data byte 0 is the most significant byte.
uint64_t ReadBE64(const Frame& frame);

} // namespace CAN

// The message record of the built-in controller and the element of the transport queues.
struct ioh_can_msg {
    uint16_t Extended = 0; // 1 on every frame sent
    uint16_t Padding = 0;
    uint32_t Identifier = 0;
    uint16_t Length = 0;
    uint8_t Data[8] = {};
    uint16_t Remote = 0; // 1: remote frame

    // An extended message of the frame.
    static ioh_can_msg FromFrame(const CAN::Frame& frame);
    // The frame it holds: length at most 8, remote when the remote field is not 0 (then without data).
    CAN::Frame ToFrame() const;
};

static_assert(sizeof(ioh_can_msg) == 20);
static_assert(offsetof(ioh_can_msg, Identifier) == 4 && offsetof(ioh_can_msg, Length) == 8 &&
              offsetof(ioh_can_msg, Data) == 10 && offsetof(ioh_can_msg, Remote) == 18);
