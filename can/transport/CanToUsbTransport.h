#pragma once

// A USB adapter through the library "CAN_TO_USB.so".

#include "AdapterLibrary.h"
#include "Transport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace CAN {

// A frame as the library passes it: 0..3 identifier (little-endian), 4 unused, 5 valid (sent as 1),
// 6 remote flag, 7 extended (1), 8 length, 9..16 data, 17..19 unused.
struct CanToUsbFrameRecord {
    uint8_t Bytes[20];
};

// The initialisation record of the open step.
struct CanToUsbInitRecord {
    uint8_t Bytes[32];
};

namespace CanToUsbApi {
using OpenDevice = uint32_t (*)(uint32_t type, uint32_t index, uint32_t reserved); // not 0: done
using CloseDevice = uint32_t (*)(uint32_t type);
using InitCAN = uint32_t (*)(uint32_t type, uint32_t channel, const CanToUsbInitRecord* init); // not 0: done
using Transmit = uint32_t (*)(uint32_t type, uint32_t channel,
                              const CanToUsbFrameRecord* frame); // not 0: sent
using Receive = uint32_t (*)(uint32_t type, uint32_t channel, CanToUsbFrameRecord* frame, uint32_t a,
                             uint32_t b); // 0: nothing more
} // namespace CanToUsbApi

class CanToUsbTransport : public Transport {
public:
    static constexpr const char* kFileName = "CAN_TO_USB.so";
    static constexpr const char* kMessageName = "CAN_TO_USB.dll";
    // The library it needs beside it, as messages name it.
    static constexpr const char* kHelperMessageName = "hidapi.dll";

    static std::shared_ptr<AdapterLibrary> Load(const std::string& folder, AdapterLibrary::Result* result);

    explicit CanToUsbTransport(std::shared_ptr<AdapterLibrary> library);
    ~CanToUsbTransport() override;

    bool Open() override;
    bool IsOpen() override { return open_; }
    void Close() override;
    bool Send(uint8_t bus, const Frame& frame) override;
    uint32_t Receive(TransportReceiver& receiver) override;

    static CanToUsbFrameRecord Encode(const Frame& frame);
    // False for a record that is not valid or no extended frame.
    static bool Decode(const CanToUsbFrameRecord& record, Frame& frame);
    static CanToUsbInitRecord InitRecord();

private:
    std::shared_ptr<AdapterLibrary> library_;
    bool open_ = false;
};

} // namespace CAN
