/*
 * Carries frames between the Transport interface and a USB adapter library whose functions are
 * called through pointers. Load resolves the entry points and the constructor takes the loaded
 * library; Open must then succeed before Send or Receive does anything, with open_ as the gate.
 * Send packs a frame into a record with Encode, while Receive polls records one at a time and
 * passes on those that Decode accepts.
 */
#include "CanToUsbTransport.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace CAN {

namespace {

const char* const kEntryNames[] = {"VCI_OpenDevice", "VCI_CloseDevice", "VCI_InitCAN", "VCI_Transmit",
                                   "VCI_Receive"};
// The values serve as positions in kEntryNames, so both lists must keep the same order; otherwise
// a function would be called through the wrong pointer type.
enum Entry { EntryOpen, EntryClose, EntryInit, EntryTransmit, EntryReceive };

constexpr uint32_t kDeviceType = 0;
constexpr uint32_t kChannel = 1;

} // namespace

std::shared_ptr<AdapterLibrary> CanToUsbTransport::Load(const std::string& folder,
                                                        AdapterLibrary::Result* result) {
    return AdapterLibrary::Load(folder + "/" + kFileName, kEntryNames, std::size(kEntryNames), result);
}

CanToUsbTransport::CanToUsbTransport(std::shared_ptr<AdapterLibrary> library)
    : library_(std::move(library)) {}

CanToUsbTransport::~CanToUsbTransport() {
    Close();
}

CanToUsbInitRecord CanToUsbTransport::InitRecord() {
    // Zeroes the whole record, so only the bytes at offsets 24 and 28 reach the library with
    // another value.
    CanToUsbInitRecord init{};
    init.Bytes[24] = 2;
    init.Bytes[28] = 9;
    return init;
}

bool CanToUsbTransport::Open() {
    if (open_) return true;
    if (!library_) return false;
    if (library_->Function<CanToUsbApi::OpenDevice>(EntryOpen)(kDeviceType, 6544, 1560) == 0) return false;
    const CanToUsbInitRecord init = InitRecord();
    if (library_->Function<CanToUsbApi::InitCAN>(EntryInit)(kDeviceType, kChannel, &init) == 0) return false;
    open_ = true;
    return true;
}

void CanToUsbTransport::Close() {
    // open_ is true only after Open found a library, so this test also keeps the destructor from
    // using a null library_.
    if (!open_) return;
    open_ = false;
    library_->Function<CanToUsbApi::CloseDevice>(EntryClose)(kDeviceType);
}

CanToUsbFrameRecord CanToUsbTransport::Encode(const Frame& frame) {
    CanToUsbFrameRecord record{};
    const uint32_t identifier = frame.Identifier.Value();
    // Least significant byte first: 0x18FEF100 is stored as 00 F1 FE 18.
    for (int i = 0; i < 4; ++i)
        record.Bytes[i] = uint8_t(identifier >> (8 * i));
    record.Bytes[5] = 1;
    record.Bytes[6] = frame.Remote ? 1 : 0;
    record.Bytes[7] = 1;
    // A remote frame gets length 0, so the memcpy below copies nothing and the data bytes stay
    // zero.
    const uint8_t length = frame.Remote ? 0 : std::min(frame.Length, Frame::kMaxLength);
    record.Bytes[8] = length;
    std::memcpy(record.Bytes + 9, frame.Data, length);
    return record;
}

bool CanToUsbTransport::Decode(const CanToUsbFrameRecord& record, Frame& frame) {
    if (record.Bytes[5] == 0 || record.Bytes[7] != 1) return false;
    uint32_t identifier = 0;
    for (int i = 3; i >= 0; --i)
        identifier = identifier << 8 | record.Bytes[i];
    const ID id(identifier & 0x1FFFFFFF);
    if (record.Bytes[6] != 0)
        frame = Frame(id, 1, 0);
    else
        frame = Frame(id, 0, record.Bytes[8], record.Bytes + 9);
    return true;
}

bool CanToUsbTransport::Send(uint8_t bus, const Frame& frame) {
    (void)bus;
    if (!open_) return false;
    const CanToUsbFrameRecord record = Encode(frame);
    return library_->Function<CanToUsbApi::Transmit>(EntryTransmit)(kDeviceType, kChannel, &record) != 0;
}

uint32_t CanToUsbTransport::Receive(TransportReceiver& receiver) {
    if (!open_) return 0;
    const auto receive = library_->Function<CanToUsbApi::Receive>(EntryReceive);
    uint32_t handed = 0;
    // The limit counts records read, including those Decode rejects, so steady traffic cannot hold
    // the caller and the result may be lower than the number read.
    for (uint32_t n = 0; n < kMaxFramesPerStep; ++n) {
        CanToUsbFrameRecord record{};
        if (receive(kDeviceType, kChannel, &record, 0, 0) == 0) break;
        Frame frame;
        if (!Decode(record, frame)) continue;
        receiver.OnFrame(TransportReceiver::kSharedBus, frame);
        ++handed;
    }
    return handed;
}

} // namespace CAN
