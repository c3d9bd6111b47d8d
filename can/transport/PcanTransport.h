#pragma once

// The PEAK PCAN-USB adapter through its library "Pcan_usb.so".

#include "AdapterLibrary.h"
#include "Transport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace CAN {

// The library's message record.
struct PcanMessage {
    static constexpr uint8_t kExtendedData = 2;
    static constexpr uint8_t kExtendedRemote = 3;

    uint32_t Identifier;
    uint8_t Type; // kExtendedData or kExtendedRemote
    uint8_t Length;
    uint8_t Data[8];
};

namespace PcanApi {
using Init = uint32_t (*)(uint16_t bitTiming, int32_t frameType); // 0: done
using Close = uint32_t (*)();
using Status = uint32_t (*)();
using Write = uint32_t (*)(const PcanMessage* message); // 0: sent
using Read = uint32_t (*)(PcanMessage* message);        // 0: a message was read
} // namespace PcanApi

class PcanTransport : public Transport {
public:
    static constexpr const char* kFileName = "Pcan_usb.so";
    // The name messages give it.
    static constexpr const char* kMessageName = "Pcan_usb.dll";
    // 250 kbit/s, extended frames.
    static constexpr uint16_t kBitTiming = 0x011C;
    static constexpr int32_t kExtendedFrames = 1;

    // All five entry points must resolve, though the status is never asked.
    static std::shared_ptr<AdapterLibrary> Load(const std::string& folder, AdapterLibrary::Result* result);

    explicit PcanTransport(std::shared_ptr<AdapterLibrary> library);
    ~PcanTransport() override;

    bool Open() override;
    bool IsOpen() override { return open_; }
    void Close() override;
    bool Send(uint8_t bus, const Frame& frame) override;
    uint32_t Receive(TransportReceiver& receiver) override;

    static PcanMessage Encode(const Frame& frame);
    // False for a message that is no extended frame.
    static bool Decode(const PcanMessage& message, Frame& frame);

private:
    std::shared_ptr<AdapterLibrary> library_;
    bool open_ = false;
};

} // namespace CAN
