/*
 * Moves extended frames between the Transport interface and the PCAN-USB library. After Load and
 * construction, Open starts the adapter and sets open_, without which Send and Receive do nothing.
 * Encode and Decode translate between Frame and the library's message record; both directions use
 * the one adapter channel, so the bus argument of Send is ignored.
 */
#include "PcanTransport.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace CAN {

namespace {

const char* const kEntryNames[] = {"CAN_Init", "CAN_Close", "CAN_Status", "CAN_Write", "CAN_Read"};
enum Entry { EntryInit, EntryClose, EntryStatus, EntryWrite, EntryRead };

} // namespace

std::shared_ptr<AdapterLibrary> PcanTransport::Load(const std::string& folder,
                                                    AdapterLibrary::Result* result) {
    return AdapterLibrary::Load(folder + "/" + kFileName, kEntryNames, std::size(kEntryNames), result);
}

PcanTransport::PcanTransport(std::shared_ptr<AdapterLibrary> library) : library_(std::move(library)) {}

PcanTransport::~PcanTransport() {
    Close();
}

bool PcanTransport::Open() {
    if (open_) return true;
    if (!library_) return false;
    // The library answers 0 for success, so the comparison gives the new state directly; after a
    // failure open_ stays false and a later call tries again.
    open_ = library_->Function<PcanApi::Init>(EntryInit)(kBitTiming, kExtendedFrames) == 0;
    return open_;
}

void PcanTransport::Close() {
    if (!open_) return;
    open_ = false;
    library_->Function<PcanApi::Close>(EntryClose)();
}

PcanMessage PcanTransport::Encode(const Frame& frame) {
    PcanMessage message{};
    message.Identifier = frame.Identifier.Value();
    // Returns before the data is copied: a remote message leaves with Length 0 and zeroed data.
    if (frame.Remote) {
        message.Type = PcanMessage::kExtendedRemote;
        return message;
    }
    message.Type = PcanMessage::kExtendedData;
    message.Length = std::min(frame.Length, Frame::kMaxLength);
    std::memcpy(message.Data, frame.Data, message.Length);
    return message;
}

bool PcanTransport::Decode(const PcanMessage& message, Frame& frame) {
    if (message.Type != PcanMessage::kExtendedData && message.Type != PcanMessage::kExtendedRemote)
        return false;
    const ID identifier(message.Identifier & 0x1FFFFFFF);
    // Only types 2 and 3 get this far, so the lowest bit alone tells remote (3) from data (2).
    if (message.Type & 1)
        frame = Frame(identifier, 1, 0);
    else
        frame = Frame(identifier, 0, message.Length, message.Data);
    return true;
}

bool PcanTransport::Send(uint8_t bus, const Frame& frame) {
    (void)bus;
    if (!open_) return false;
    const PcanMessage message = Encode(frame);
    return library_->Function<PcanApi::Write>(EntryWrite)(&message) == 0;
}

uint32_t PcanTransport::Receive(TransportReceiver& receiver) {
    if (!open_) return 0;
    const auto read = library_->Function<PcanApi::Read>(EntryRead);
    uint32_t handed = 0;
    PcanMessage message{};
    // The count is tested before the read, so no message is taken from the library and then lost
    // when the limit is reached. Rejected messages count towards the limit too.
    for (uint32_t n = 0; n < kMaxFramesPerStep && read(&message) == 0; ++n) {
        Frame frame;
        if (Decode(message, frame)) {
            receiver.OnFrame(TransportReceiver::kSharedBus, frame);
            ++handed;
        }
        // The record is reused, so it is cleared to keep one message's bytes out of the next.
        message = PcanMessage{};
    }
    return handed;
}

} // namespace CAN
