#pragma once

// A USB adapter through the library "CanCmd.so".

#include "AdapterLibrary.h"
#include "Transport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace CAN {

// A frame as the library passes it: 0..3 unused, 4 unused, 5 remote flag, 6 extended (1), 7 length,
// 8..11 identifier (little-endian), 12..19 data.
struct CanCmdFrameRecord {
    uint8_t Bytes[20];
};

// The channel configuration of the open step.
struct CanCmdChannelConfig {
    uint8_t Bytes[18];
};

// What the library reports of an error; not looked at.
struct CanCmdErrorInfo {
    uint8_t Bytes[16];
};

namespace CanCmdApi {
using DeviceOpen = uint32_t (*)(uint32_t type, uint32_t index, const char* description); // handle, 0: failed
using DeviceClose = uint32_t (*)(uint32_t handle);
using ChannelStart = uint32_t (*)(uint32_t handle, uint32_t channel,
                                  const CanCmdChannelConfig* config); // 1: done
using ChannelStop = uint32_t (*)(uint32_t handle, uint32_t channel);
using ChannelSend = uint32_t (*)(uint32_t handle, uint32_t channel, const CanCmdFrameRecord* frames,
                                 uint32_t count); // frames sent
using ChannelReceive = int32_t (*)(uint32_t handle, uint32_t channel, CanCmdFrameRecord* frames,
                                   uint32_t capacity,
                                   int32_t waitMilliseconds); // frames read; 0 or less: none
using GetErrorInfo = uint32_t (*)(uint32_t handle, uint32_t channel, CanCmdErrorInfo* info);
} // namespace CanCmdApi

class CanCmdTransport : public Transport {
public:
    static constexpr const char* kFileName = "CanCmd.so";
    static constexpr const char* kMessageName = "CanCmd.dll";
    static constexpr uint32_t kReceiveBatch = 50;

    static std::shared_ptr<AdapterLibrary> Load(const std::string& folder, AdapterLibrary::Result* result);

    explicit CanCmdTransport(std::shared_ptr<AdapterLibrary> library);
    ~CanCmdTransport() override;

    bool Open() override;
    bool IsOpen() override { return open_; }
    void Close() override;
    bool Send(uint8_t bus, const Frame& frame) override;
    uint32_t Receive(TransportReceiver& receiver) override;

    static CanCmdFrameRecord Encode(const Frame& frame);
    static Frame Decode(const CanCmdFrameRecord& record);
    static CanCmdChannelConfig ChannelConfig();

private:
    std::shared_ptr<AdapterLibrary> library_;
    bool open_ = false;
    uint32_t handle_ = 0;
    uint32_t channel_ = 0;
};

} // namespace CAN
