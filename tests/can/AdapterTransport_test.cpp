// The adapter transports against stand-in adapter libraries built by the tests and loaded with dlopen.

#include "MessageBoxSink.h"
#include "PCManager.h"
#include "Process.h"
#include "transport/CanCmdTransport.h"
#include "transport/CanToUsbTransport.h"
#include "transport/PcanTransport.h"
#include "transport/TransportSelection.h"

#include "CANTestDoubles.h"
#include "RecordingMessageBox.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

const std::string kFolder = TestPath("standin");
const std::string kBrokenFolder = TestPath("standin-broken");

// The test's side of a stand-in library: the same handle the transport holds.
class StandIn {
public:
    // dlopen on a file that is already loaded returns the same object and raises its count, so
    // results set here act on the calls the transport makes. The reset comes before any use
    // because tests compare the call log from its very first entry.
    explicit StandIn(const std::string& file) : handle_(dlopen((kFolder + "/" + file).c_str(), RTLD_NOW)) {
        EXPECT_NE(handle_, nullptr) << dlerror();
        Call<void (*)()>("StandIn_Reset")();
    }
    ~StandIn() {
        if (handle_ != nullptr) dlclose(handle_);
    }

    // The log is one string of entries like "CAN_Init(0x011c,1);" in call order, so a test can
    // check the order of calls as well as their arguments. The buffer is zeroed first, which keeps
    // the text terminated when the library fills only part of it.
    std::string Calls() {
        char text[4096] = {};
        Call<size_t (*)(char*, size_t)>("StandIn_Calls")(text, sizeof text);
        return text;
    }
    // Sets what the named entry point returns. What counts as success differs by library: CAN_Init
    // succeeds with 0, while CAN_ChannelStart and VCI_InitCAN fail with 0.
    void SetResult(const char* entry, int64_t value) {
        Call<void (*)(const char*, int64_t)>("StandIn_SetResult")(entry, value);
    }
    // Reads back the records the transport handed to the library. No size is passed along with the
    // pointer, so R must be the record type of the loaded library; a smaller type would be written
    // past its end.
    template <class R> std::vector<R> Sent() {
        std::vector<R> records(Call<size_t (*)()>("StandIn_SentCount")());
        for (size_t i = 0; i < records.size(); ++i)
            Call<void (*)(size_t, void*)>("StandIn_Sent")(i, &records[i]);
        return records;
    }
    // As with Sent, only an address is passed, so the record must be of the type this library
    // reads.
    template <class R> void Inject(const R& record) {
        Call<void (*)(const void*)>("StandIn_Inject")(&record);
    }
    // Offers 64 bytes and then cuts the vector to the size the library reports, so comparing the
    // result also checks the record's length: 18 bytes for CanCmd, 32 for CanToUsb.
    std::vector<uint8_t> Config() {
        std::vector<uint8_t> bytes(64);
        bytes.resize(Call<size_t (*)(void*, size_t)>("StandIn_Config")(bytes.data(), bytes.size()));
        return bytes;
    }

private:
    // The cast is unchecked: F has to match the C signature of the entry point exactly, as neither
    // the compiler nor dlsym would notice a difference.
    template <class F> F Call(const char* name) { return reinterpret_cast<F>(dlsym(handle_, name)); }

    void* handle_;
};

// Keeps what a transport delivers in two parallel lists: the same index in Buses and Frames
// belongs to one delivery, as long as both are cleared together.
class CapturingReceiver : public CAN::TransportReceiver {
public:
    void OnFrame(uint8_t bus, const CAN::Frame& frame) override {
        Buses.push_back(bus);
        Frames.push_back(frame);
    }
    std::vector<uint8_t> Buses;
    std::vector<CAN::Frame> Frames;
};

// Copies a record's raw memory so that the layout can be compared byte by byte, offsets and total
// size included.
std::vector<uint8_t> Bytes(const void* record, size_t size) {
    const auto* begin = static_cast<const uint8_t*>(record);
    return std::vector<uint8_t>(begin, begin + size);
}

// Every byte differs, so a shifted, swapped or dropped data byte shows up in a comparison.
const uint8_t kData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// The record has 20 bytes: the remote flag at 5, the length at 7, the identifier at 8 to 11 with
// the lowest byte first (0x18EF1D01 becomes 01 1D EF 18) and the data from 12. Unused data bytes
// are zero. A remote frame goes out with length 0 and no data, even when it was made with length
// 5.
TEST(AdapterRecords, CanCmdFrameLayout) {
    CAN::Frame tooLong(CAN::ID(0x18EF1D01u), 0, 8, kData);
    // Set past the eight data bytes after construction, so that it is Encode that has to cut the
    // length to 8.
    tooLong.Length = 12;
    const struct {
        CAN::Frame frame;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {CAN::Frame(CAN::ID(0x18EF1D01u), 0, 3, kData),
         {0, 0, 0, 0, 0, 0, 1, 3, 0x01, 0x1D, 0xEF, 0x18, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0}},
        {CAN::Frame(CAN::ID(0x41D01u), 1, 5, kData),
         {0, 0, 0, 0, 0, 1, 1, 0, 0x01, 0x1D, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {tooLong,
         {0, 0, 0, 0, 0, 0, 1, 8, 0x01, 0x1D, 0xEF, 0x18, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    for (const auto& c : cases) {
        const CAN::CanCmdFrameRecord record = CAN::CanCmdTransport::Encode(c.frame);
        EXPECT_EQ(Bytes(&record, sizeof record), c.bytes);
    }
    CAN::CanCmdFrameRecord received{};
    // An excessive length from the library must be cut on the way in too: 12 is decoded as 8,
    // which keeps the copy within the frame's data.
    received.Bytes[7] = 12;
    received.Bytes[8] = 0x26;
    received.Bytes[11] = 0xF8; // bits above 29 are dropped
    std::memcpy(received.Bytes + 12, kData, 8);
    CAN::Frame frame = CAN::CanCmdTransport::Decode(received);
    // Bytes 8 to 11 read as 0xF8000026. Keeping 29 bits clears the top three, which turns 0xF8
    // into 0x18.
    EXPECT_EQ(frame.Identifier.Value(), 0x18000026u);
    EXPECT_EQ(frame.Length, 8);
    EXPECT_EQ(frame.Data[7], 0x88);
    // The length byte still says 12 here; the remote flag alone makes the decoded length 0.
    received.Bytes[5] = 1;
    frame = CAN::CanCmdTransport::Decode(received);
    EXPECT_EQ(frame.Remote, 1);
    EXPECT_EQ(frame.Length, 0);

    const CAN::CanCmdChannelConfig config = CAN::CanCmdTransport::ChannelConfig();
    EXPECT_EQ(Bytes(&config, sizeof config),
              (std::vector<uint8_t>{0, 1, 1, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// This layout differs from CanCmd's: the identifier comes first, lowest byte first, the remote
// flag is at 6, the length at 8 and the data starts at 9. Bytes 5 and 7 are 1 in a record that
// Decode accepts.
TEST(AdapterRecords, CanToUsbFrameLayout) {
    const CAN::CanToUsbFrameRecord data =
        CAN::CanToUsbTransport::Encode(CAN::Frame(CAN::ID(0x18EF1D01u), 0, 2, kData));
    EXPECT_EQ(Bytes(&data, sizeof data), (std::vector<uint8_t>{0x01, 0x1D, 0xEF, 0x18, 0, 1, 0, 1, 2, 0x11,
                                                               0x22, 0,    0,    0,    0, 0, 0, 0, 0, 0}));
    const CAN::CanToUsbFrameRecord remote =
        CAN::CanToUsbTransport::Encode(CAN::Frame(CAN::ID(0x41D01u), 1, 4, kData));
    EXPECT_EQ(remote.Bytes[6], 1);
    EXPECT_EQ(remote.Bytes[8], 0);
    EXPECT_EQ(remote.Bytes[9], 0);
    CAN::Frame tooLong(CAN::ID(1), 0, 8, kData);
    tooLong.Length = 12;
    EXPECT_EQ(CAN::CanToUsbTransport::Encode(tooLong).Bytes[8], 8);

    CAN::Frame frame;
    CAN::CanToUsbFrameRecord received = data;
    EXPECT_TRUE(CAN::CanToUsbTransport::Decode(received, frame));
    EXPECT_EQ(frame.Identifier.Value(), 0x18EF1D01u);
    EXPECT_EQ(frame.Length, 2);
    // Each refusal starts from the good record and clears a single byte, so the result can only
    // come from that byte.
    received.Bytes[7] = 0; // a standard frame
    EXPECT_FALSE(CAN::CanToUsbTransport::Decode(received, frame));
    received = data;
    received.Bytes[5] = 0;
    EXPECT_FALSE(CAN::CanToUsbTransport::Decode(received, frame));

    const CAN::CanToUsbInitRecord init = CAN::CanToUsbTransport::InitRecord();
    std::vector<uint8_t> expected(32, 0);
    expected[24] = 2;
    expected[28] = 9;
    EXPECT_EQ(Bytes(&init, sizeof init), expected);
}

// ID(16, 0x1D01) puts 16 above the low 18 bits: 16 * 0x40000 = 0x400000, plus 0x1D01 gives
// 0x401D01. In the type, bit 1 is set for both encoded frames and bit 0 is added for a remote one,
// hence 2 and 3. A type of 0 lacks bit 1 and is refused.
TEST(AdapterRecords, PcanMessage) {
    const CAN::PcanMessage data = CAN::PcanTransport::Encode(CAN::Frame(CAN::ID(16, 0x1D01), 0, 2, kData));
    EXPECT_EQ(data.Identifier, 0x401D01u);
    EXPECT_EQ(data.Type, 2);
    EXPECT_EQ(data.Length, 2);
    const CAN::PcanMessage remote = CAN::PcanTransport::Encode(CAN::Frame(CAN::ID(0), 1, 3, kData));
    EXPECT_EQ(remote.Type, 3);
    EXPECT_EQ(remote.Length, 0);
    CAN::Frame frame;
    CAN::PcanMessage standard = data;
    standard.Type = 0;
    EXPECT_FALSE(CAN::PcanTransport::Decode(standard, frame));
    EXPECT_TRUE(CAN::PcanTransport::Decode(remote, frame));
    EXPECT_EQ(frame.Remote, 1);
}

TEST(AdapterLibraries, ALibraryLackingAnEntryPointOrMissingIsRefusedWithItsMessage) {
    const struct {
        CAN::TransportKind kind;
        std::string folder;
        std::string text;
    } cases[] = {
        {CAN::TransportKind::Pcan, kBrokenFolder, "Error loading CANBUS interface module \"Pcan_usb.dll\""},
        {CAN::TransportKind::Pcan, "/nonexistent", "Unable to load CANBUS interface module \"Pcan_usb.dll\""},
        {CAN::TransportKind::CanCmd, kBrokenFolder, "Error loading CANBUS interface modules \"CanCmd.dll\""},
        {CAN::TransportKind::CanToUsb, "/nonexistent",
         "Error loading CANBUS interface modules \"CAN_TO_USB.dll\" or \"hidapi.dll\""},
    };
    RecordingMessageBox box;
    // The sink and the path override are process-wide, so both are put back at the end; the sink
    // in particular must not go on pointing to the local box.
    platform::MessageBoxSink* previous = platform::SetMessageBoxSink(&box);
    for (const auto& c : cases) {
        box.Texts.clear();
        // The libraries are looked for in the folder of the executable, so overriding its path
        // chooses the folder; the file name at the end only completes the path.
        platform::SetExecutablePathOverride(c.folder + "/ordanix");
        EXPECT_FALSE(CAN::TransportSelection::Select(c.kind));
        ASSERT_EQ(box.Texts.size(), 1u);
        EXPECT_EQ(box.Texts[0], c.text);
        EXPECT_EQ(box.Captions[0], "DLL Error");
        // A refused selection falls back to the interface module, and a manager made afterwards
        // has no adapter.
        EXPECT_EQ(CAN::TransportSelection::Selected(), CAN::TransportKind::InterfaceModule);
        PCManager pc;
        EXPECT_FALSE(pc.HasAdapterTransport());
    }
    platform::SetExecutablePathOverride(kFolder + "/ordanix");
    box.Texts.clear();
    EXPECT_TRUE(PCManager::LoadCanCmdDll());
    EXPECT_TRUE(box.Texts.empty());
    EXPECT_EQ(CAN::TransportSelection::Selected(), CAN::TransportKind::CanCmd);
    CAN::TransportSelection::Clear();
    platform::SetExecutablePathOverride("");
    platform::SetMessageBoxSink(previous);
}

// Switches take either "/" or "-", in either case, and need no space before them. Of two switches
// the later one holds in these lines: "/CT -CL" gives CanCmd. An incomplete "/C" selects nothing
// and leaves the default.
TEST(AdapterLibraries, TheTransportSwitchOfTheCommandLine) {
    const struct {
        const char* line;
        CAN::TransportKind kind;
    } cases[] = {
        {"ordanix /S", CAN::TransportKind::InterfaceModule},
        {"ordanix -cp", CAN::TransportKind::Pcan},
        {"ordanix /CT /CI", CAN::TransportKind::BuiltIn},
        {"ordanix /CT -CL", CAN::TransportKind::CanCmd},
        {"ordanix/ct", CAN::TransportKind::CanToUsb},
        {"ordanix /C", CAN::TransportKind::InterfaceModule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAN::TransportSelection::Requested(UString(c.line)), c.kind) << c.line;
}

TEST(AdapterLibraries, PcanOpenSendAndReceive) {
    StandIn library("Pcan_usb.so");
    CAN::AdapterLibrary::Result result;
    CAN::PcanTransport transport(CAN::PcanTransport::Load(kFolder, &result));
    // A failed Open must leave the transport able to try again; the log then shows one CAN_Init
    // for each attempt.
    library.SetResult("CAN_Init", 1);
    EXPECT_FALSE(transport.Open());
    library.SetResult("CAN_Init", 0);
    EXPECT_TRUE(transport.Open());
    EXPECT_EQ(library.Calls(), "CAN_Init(0x011c,1);CAN_Init(0x011c,1);");

    EXPECT_TRUE(transport.Send(0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 2, kData)));
    // The failed write is reported to the caller, yet the library has still recorded the frame,
    // which is why two are expected below.
    library.SetResult("CAN_Write", 7);
    EXPECT_FALSE(transport.Send(1, CAN::Frame(CAN::ID(0), 1, 0)));
    const auto sent = library.Sent<CAN::PcanMessage>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Identifier, 0x401D01u);
    EXPECT_EQ(sent[1].Type, 3);

    // Type 1 lacks bit 1, so the record is dropped. Receive must go on to the next one and count
    // only what it delivered: two injected, one returned.
    CAN::PcanMessage skipped{};
    skipped.Type = 1;
    library.Inject(skipped);
    library.Inject(CAN::PcanTransport::Encode(CAN::Frame(CAN::ID(0x18EEFF26u), 0, 8, kData)));
    CapturingReceiver receiver;
    EXPECT_EQ(transport.Receive(receiver), 1u);
    ASSERT_EQ(receiver.Frames.size(), 1u);
    // Send takes a bus number, but a received frame is delivered under kSharedBus.
    EXPECT_EQ(receiver.Buses[0], CAN::TransportReceiver::kSharedBus);
    EXPECT_EQ(receiver.Frames[0].Identifier.Value(), 0x18EEFF26u);

    transport.Close();
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_NE(library.Calls().find("CAN_Close()"), std::string::npos);
    EXPECT_EQ(library.Calls().find("CAN_Status"), std::string::npos) << "resolved, never asked";
}

TEST(AdapterLibraries, CanCmdOpensItsChannelAndReadsFiftyAtATime) {
    StandIn library("CanCmd.so");
    CAN::CanCmdTransport transport(CAN::CanCmdTransport::Load(kFolder, nullptr));
    // CAN_DeviceOpen returns a handle, and 0 means failure, so no channel is started. The 0x55 set
    // next is then recognisable in each later call.
    library.SetResult("CAN_DeviceOpen", 0);
    EXPECT_FALSE(transport.Open());
    library.SetResult("CAN_DeviceOpen", 0x55);
    // When the channel does not start, the device that was just opened has to be closed again; the
    // expected log shows this close before the third attempt.
    library.SetResult("CAN_ChannelStart", 0);
    EXPECT_FALSE(transport.Open());
    library.SetResult("CAN_ChannelStart", 1);
    EXPECT_TRUE(transport.Open());
    EXPECT_EQ(library.Calls(), "CAN_DeviceOpen(1,0,null);"
                               "CAN_DeviceOpen(1,0,null);CAN_ChannelStart(0x55,0);CAN_DeviceClose(0x55);"
                               "CAN_DeviceOpen(1,0,null);CAN_ChannelStart(0x55,0);");
    EXPECT_EQ(library.Config(),
              (std::vector<uint8_t>{0, 1, 1, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_TRUE(transport.Send(0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 1, kData)));
    library.SetResult("CAN_ChannelSend", 0);
    EXPECT_FALSE(transport.Send(0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 1, kData)));

    // With 120 frames and room for 50, the reads yield 50, 50, 20 and 0. The short third read does
    // not end the loop, the empty fourth does, and the error information is asked for after that.
    for (uint32_t i = 0; i < 120; ++i)
        library.Inject(CAN::CanCmdTransport::Encode(CAN::Frame(CAN::ID(16, 0x1000 + i), 0, 1, kData)));
    CapturingReceiver receiver;
    EXPECT_EQ(transport.Receive(receiver), 120u);
    ASSERT_EQ(receiver.Frames.size(), 120u);
    EXPECT_EQ(receiver.Frames[119].Identifier, CAN::ID(16, 0x1000 + 119));
    const std::string calls = library.Calls();
    EXPECT_NE(
        calls.find(
            "CAN_ChannelReceive(0x55,0,50,2);CAN_ChannelReceive(0x55,0,50,2);"
            "CAN_ChannelReceive(0x55,0,50,2);CAN_ChannelReceive(0x55,0,50,2);CAN_GetErrorInfo(0x55,0);"),
        std::string::npos)
        << calls;

    // A library that says it read more than it had room for is held to the room.
    library.SetResult("CAN_ChannelReceive", 500);
    // Only one record is waiting while the library claims 500; the count returned is limited to
    // one batch.
    library.Inject(CAN::CanCmdTransport::Encode(CAN::Frame(CAN::ID(16, 5), 0, 1, kData)));
    receiver.Frames.clear();
    EXPECT_EQ(transport.Receive(receiver), CAN::CanCmdTransport::kReceiveBatch);

    transport.Close();
    // The channel is stopped before its device is closed.
    EXPECT_NE(library.Calls().find("CAN_ChannelStop(0x55,0);CAN_DeviceClose(0x55);"), std::string::npos);
}

TEST(AdapterLibraries, CanToUsbSkipsInvalidAndStandardRecords) {
    StandIn library("CAN_TO_USB.so");
    CAN::CanToUsbTransport transport(CAN::CanToUsbTransport::Load(kFolder, nullptr));
    library.SetResult("VCI_InitCAN", 0);
    EXPECT_FALSE(transport.Open());
    library.SetResult("VCI_InitCAN", 1);
    EXPECT_TRUE(transport.Open());
    EXPECT_EQ(library.Calls(),
              "VCI_OpenDevice(0,6544,1560);VCI_InitCAN(0,1);VCI_OpenDevice(0,6544,1560);VCI_InitCAN(0,1);");
    const std::vector<uint8_t> init = library.Config();
    ASSERT_EQ(init.size(), 32u);
    EXPECT_EQ(init[24], 2);
    EXPECT_EQ(init[28], 9);

    EXPECT_TRUE(transport.Send(0, CAN::Frame(CAN::ID(0), 1, 0)));
    EXPECT_EQ(library.Sent<CAN::CanToUsbFrameRecord>().at(0).Bytes[6], 1);

    // Encode marks the record as extended, so clearing byte 7 makes it a standard one. It is
    // injected first to show that skipping it does not end the reading.
    CAN::CanToUsbFrameRecord standard =
        CAN::CanToUsbTransport::Encode(CAN::Frame(CAN::ID(0x123), 0, 1, kData));
    standard.Bytes[7] = 0;
    library.Inject(standard);
    library.Inject(CAN::CanToUsbTransport::Encode(CAN::Frame(CAN::ID(0x18EF1D01u), 0, 1, kData)));
    CapturingReceiver receiver;
    EXPECT_EQ(transport.Receive(receiver), 1u);
    EXPECT_EQ(receiver.Frames.at(0).Identifier.Value(), 0x18EF1D01u);

    // A library that never runs dry cannot hold the cycle.
    library.SetResult("VCI_Receive", 1);
    // The count is not checked: what matters is that the call returns although each read claims
    // another record.
    transport.Receive(receiver);
    transport.Close();
    EXPECT_NE(library.Calls().find("VCI_CloseDevice(0)"), std::string::npos);
}

// The manager on an adapter: opened by the service with a module reset, frames of either bus to the
// manager of that bus.
class AdapterManagerTest : public FakeClockTest {
protected:
    // Selection and factory must be in place before a test makes its PCManager. The library member
    // is constructed earlier still, so its reset cannot wipe calls made by the manager.
    void SetUp() override {
        ASSERT_TRUE(CAN::TransportSelection::SelectFrom(CAN::TransportKind::CanToUsb, kFolder));
        previous_ = CAN::ISO::Manager_ISO::SetDeviceFactory(&Device);
    }
    void TearDown() override {
        CAN::ISO::Manager_ISO::SetDeviceFactory(previous_);
        CAN::TransportSelection::Clear();
    }
    // Makes the test's own module type, which is what allows the test to cast a module back and
    // read its update count.
    static CAN::Module_ISO* Device(uint64_t name) { return new TestIsoModule(name); }

    StandIn library_{"CAN_TO_USB.so"};
    CAN::ISO::Manager_ISO::DeviceFactory previous_ = nullptr;
};

TEST_F(AdapterManagerTest, AnIsoClaimThroughTheAdapterReachesTheIsoManager) {
    PCManager pc;
    ASSERT_TRUE(pc.HasAdapterTransport());
    EXPECT_FALSE(pc.IsConnected());
    // Making the manager only gives it the transport; the first Service opens it and sends the
    // frames of the reset.
    pc.Service();
    EXPECT_TRUE(pc.IsConnected());
    EXPECT_TRUE(pc.State->LinkOpen);
    const auto sent = library_.Sent<CAN::CanToUsbFrameRecord>();
    ASSERT_GE(sent.size(), 5u);
    // The reset's empty request to node 0, then the discovery broadcast.
    CAN::Frame first;
    ASSERT_TRUE(CAN::CanToUsbTransport::Decode(sent[0], first));
    EXPECT_EQ(first.Identifier, CAN::ID(1, 0));
    EXPECT_EQ(first.Length, 0);

    // An address claim: the low byte of the identifier, 0x13, is the sender's address and becomes
    // the node. The name's first byte ends up as the highest of the type code, giving
    // 0x0102030100860029.
    const uint8_t name[8] = {0x01, 0x02, 0x03, 0x01, 0x00, 0x86, 0x00, 0x29};
    library_.Inject(CAN::CanToUsbTransport::Encode(CAN::Frame(CAN::ID(0x18EEFF13u), 0, 8, name)));
    pc.Service();
    ASSERT_EQ(pc.IsoBus().Modules().Count(), 1u);
    EXPECT_EQ(pc.IsoBus().Modules().Get(0)->TypeCode(), 0x0102030100860029ull);
    EXPECT_EQ(pc.IsoBus().Modules().Get(0)->Node, 0x13u);
    auto* device = static_cast<TestIsoModule*>(pc.IsoBus().Modules().Get(0));
    // A single update is expected, so the module is served in the same Service call that took in
    // its claim.
    EXPECT_EQ(device->Updates, 1) << "ISO modules are served on an adapter too";
}

} // namespace
