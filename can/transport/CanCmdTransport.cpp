/*
 * Carries CAN frames over an adapter library reached through function pointers. Load resolves the
 * entry points, Open starts one channel on the device, and Send and Receive then convert between
 * Frame and the library's fixed byte record with Encode and Decode. Both do nothing until Open has
 * succeeded and again after Close. The adapter has one channel, so Send ignores the bus number and
 * Receive reports every frame as on the shared bus.
 */
#include "CanCmdTransport.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace CAN {

namespace {

const char* const kEntryNames[] = {"CAN_DeviceOpen",  "CAN_DeviceClose", "CAN_ChannelStart",
                                   "CAN_ChannelStop", "CAN_ChannelSend", "CAN_ChannelReceive",
                                   "CAN_GetErrorInfo"};
// Indexes into kEntryNames: both lists must keep the same order, or a call goes through the wrong
// function type.
enum Entry { EntryOpen, EntryClose, EntryStart, EntryStop, EntrySend, EntryReceive, EntryError };

// Lowest byte first whatever the host's byte order: 0x18FF1234 is stored as 34 12 FF 18.
void PutLE32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t GetLE32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

std::shared_ptr<AdapterLibrary> CanCmdTransport::Load(const std::string& folder,
                                                      AdapterLibrary::Result* result) {
    return AdapterLibrary::Load(folder + "/" + kFileName, kEntryNames, std::size(kEntryNames), result);
}

CanCmdTransport::CanCmdTransport(std::shared_ptr<AdapterLibrary> library) : library_(std::move(library)) {}

CanCmdTransport::~CanCmdTransport() {
    Close();
}

CanCmdChannelConfig CanCmdTransport::ChannelConfig() {
    CanCmdChannelConfig config{};
    config.Bytes[1] = 1;
    config.Bytes[2] = 1;
    config.Bytes[3] = 0x1C;
    return config;
}

bool CanCmdTransport::Open() {
    if (open_) return true;
    if (!library_) return false;
    const uint32_t handle = library_->Function<CanCmdApi::DeviceOpen>(EntryOpen)(1, 0, nullptr);
    if (handle == 0) return false;
    channel_ = 0;
    const CanCmdChannelConfig config = ChannelConfig();
    if (library_->Function<CanCmdApi::ChannelStart>(EntryStart)(handle, channel_, &config) != 1) {
        // The destructor's Close returns early while open_ is false, so a device whose channel did
        // not start is released here.
        library_->Function<CanCmdApi::DeviceClose>(EntryClose)(handle);
        return false;
    }
    handle_ = handle;
    open_ = true;
    return true;
}

void CanCmdTransport::Close() {
    if (!open_) return;
    open_ = false;
    library_->Function<CanCmdApi::ChannelStop>(EntryStop)(handle_, channel_);
    library_->Function<CanCmdApi::DeviceClose>(EntryClose)(handle_);
}

CanCmdFrameRecord CanCmdTransport::Encode(const Frame& frame) {
    CanCmdFrameRecord record{};
    record.Bytes[5] = frame.Remote ? 1 : 0;
    record.Bytes[6] = 1;
    // The limit keeps the copy below within the frame's data; a remote frame carries none.
    const uint8_t length = frame.Remote ? 0 : std::min(frame.Length, Frame::kMaxLength);
    record.Bytes[7] = length;
    PutLE32(record.Bytes + 8, frame.Identifier.Value());
    std::memcpy(record.Bytes + 12, frame.Data, length);
    return record;
}

Frame CanCmdTransport::Decode(const CanCmdFrameRecord& record) {
    // Keeps the 29 identifier bits: 0x98FF1234 becomes 0x18FF1234.
    const ID identifier(GetLE32(record.Bytes + 8) & 0x1FFFFFFF);
    if (record.Bytes[5] != 0) return Frame(identifier, 1, 0);
    return Frame(identifier, 0, record.Bytes[7], record.Bytes + 12);
}

bool CanCmdTransport::Send(uint8_t bus, const Frame& frame) {
    (void)bus;
    if (!open_) return false;
    const CanCmdFrameRecord record = Encode(frame);
    return library_->Function<CanCmdApi::ChannelSend>(EntrySend)(handle_, channel_, &record, 1) == 1;
}

uint32_t CanCmdTransport::Receive(TransportReceiver& receiver) {
    if (!open_) return 0;
    const auto receive = library_->Function<CanCmdApi::ChannelReceive>(EntryReceive);
    CanCmdFrameRecord records[kReceiveBatch];
    uint32_t handed = 0;
    // Tested between batches, so a pass can exceed the limit by at most kReceiveBatch - 1 frames.
    while (handed < kMaxFramesPerStep) {
        std::memset(records, 0, sizeof records);
        const int32_t got = receive(handle_, channel_, records, kReceiveBatch, 2);
        // Must come before the unsigned conversion below, where -1 would turn into a full batch of
        // zeroed records.
        if (got <= 0) {
            CanCmdErrorInfo info{};
            library_->Function<CanCmdApi::GetErrorInfo>(EntryError)(handle_, channel_, &info);
            break;
        }
        // A library that claims more than it was given room for is held to the room.
        const uint32_t count = std::min(uint32_t(got), kReceiveBatch);
        for (uint32_t i = 0; i < count; ++i)
            receiver.OnFrame(TransportReceiver::kSharedBus, Decode(records[i]));
        handed += count;
    }
    return handed;
}

} // namespace CAN
