// The built-in controller's transport: its threads against a connected socket pair that carries
// struct can_frame records, and against a real CAN socket where the kernel has them.

#include "transport/SocketCanTransport.h"

#include "PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/can.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the SocketCAN transport from the far end of its socket: the fixture's opener hands it
// one descriptor, and the test reads and writes raw records on the other. The socket type keeps
// record boundaries, so one send is one frame, as on a CAN socket. The transport works on its own
// threads, so the tests wait for a condition with a time limit instead of expecting a result at
// once. The last two tests use the transport's own socket code, and the one that needs kernel
// support skips itself where that is absent.
class CapturingReceiver : public CAN::TransportReceiver {
public:
    void OnFrame(uint8_t bus, const CAN::Frame& frame) override {
        EXPECT_EQ(bus, kSharedBus);
        Frames.push_back(frame);
    }
    std::vector<CAN::Frame> Frames;
};

// Fills all eight data bytes, counting up from first, whatever the length says. The length is not
// limited, so a test can send one above 8.
can_frame Extended(uint32_t identifier, uint8_t length, uint8_t first) {
    can_frame frame{};
    // Without this flag the kernel's layout means a standard 11-bit identifier.
    frame.can_id = identifier | CAN_EFF_FLAG;
    frame.can_dlc = length;
    for (uint8_t i = 0; i < 8; ++i)
        frame.data[i] = uint8_t(first + i);
    return frame;
}

// From Open on, ends_[0] belongs to the transport and ends_[1] to the test, which is why TearDown
// closes only the second.
class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0); }
    void TearDown() override {
        transport_.reset();
        if (ends_[1] >= 0) close(ends_[1]);
    }
    // The transport takes its end; the test keeps the other.
    void Open() {
        transport_ = std::make_unique<CAN::SocketCanTransport>("can0", [this](const std::string& name) {
            EXPECT_EQ(name, "can0");
            return ends_[0];
        });
        ASSERT_TRUE(transport_->Open());
    }
    // False on a timeout and on a hang-up: a closed far end makes poll report the socket ready,
    // but recv then gives no full record.
    bool Read(can_frame& frame, int milliseconds = 5000) {
        pollfd handle{ends_[1], POLLIN, 0};
        if (poll(&handle, 1, milliseconds) <= 0) return false;
        return recv(ends_[1], &frame, sizeof frame, 0) == ssize_t(sizeof frame);
    }
    void Write(const can_frame& frame) {
        ASSERT_EQ(send(ends_[1], &frame, sizeof frame, 0), ssize_t(sizeof frame));
    }
    // Calls Receive repeatedly, since the frames arrive from another thread in their own time. It
    // stops at want or more, so the caller still checks the exact number.
    uint32_t ReceiveInto(CapturingReceiver& receiver, size_t want) {
        uint32_t got = 0;
        EXPECT_TRUE(Eventually([&] {
            got += transport_->Receive(receiver);
            return receiver.Frames.size() >= want;
        }));
        return got;
    }

    int ends_[2] = {-1, -1};
    std::unique_ptr<CAN::SocketCanTransport> transport_;
};

TEST_F(SocketPairTest, FramesGoOutAsExtendedCanFrames) {
    // A transport that was never opened must refuse to send.
    EXPECT_FALSE(
        CAN::SocketCanTransport("can0", [](const std::string&) { return -1; }).Send(0, CAN::Frame()));
    Open();
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(transport_->Send(0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 3, data)));
    ASSERT_TRUE(transport_->Send(1, CAN::Frame(CAN::ID(0), 1, 0)));
    can_frame frame{};
    ASSERT_TRUE(Read(frame));
    // Message 16 is shifted up by 18 bits to 0x400000; with extension 0x1D01 that makes 0x401D01.
    EXPECT_EQ(frame.can_id, 0x401D01u | CAN_EFF_FLAG);
    EXPECT_EQ(frame.can_dlc, 3);
    EXPECT_EQ(frame.data[2], 3);
    // Only three bytes were sent, so the fourth must be zero and not the 4 that stands next in the
    // array.
    EXPECT_EQ(frame.data[3], 0);
    ASSERT_TRUE(Read(frame));
    // Identifier 0 leaves nothing but the two flags to compare.
    EXPECT_EQ(frame.can_id, CAN_EFF_FLAG | CAN_RTR_FLAG);
    EXPECT_EQ(frame.can_dlc, 0);
}

TEST_F(SocketPairTest, ReceivedFramesReachTheReceiverInOrderStandardAndErrorFramesDoNot) {
    Open();
    can_frame standard{};
    standard.can_id = 0x123;
    standard.can_dlc = 1;
    can_frame error = Extended(0x1, 8, 0);
    // The frame keeps its extended flag, so the error bit alone must get it left out.
    error.can_id |= CAN_ERR_FLAG;
    can_frame remote = Extended(0x18EA00FFu, 0, 0);
    remote.can_id |= CAN_RTR_FLAG;
    Write(standard);
    Write(error);
    // The frames to keep follow the two to leave out, so one let through by mistake would show up
    // as the first entry.
    Write(Extended(0x18EF1D01u, 8, 0x10));
    Write(Extended(0x401D01u, 15, 0x20)); // a length above 8 is kept at 8
    Write(remote);
    CapturingReceiver receiver;
    ReceiveInto(receiver, 3);
    ASSERT_EQ(receiver.Frames.size(), 3u);
    EXPECT_EQ(receiver.Frames[0].Identifier.Value(), 0x18EF1D01u);
    EXPECT_EQ(receiver.Frames[0].Data[7], 0x17);
    EXPECT_EQ(receiver.Frames[1].Length, 8);
    EXPECT_EQ(receiver.Frames[2].Remote, 1);
    EXPECT_EQ(receiver.Frames[2].Identifier.Value(), 0x18EA00FFu);
}

TEST_F(SocketPairTest, AFullWriteQueueLosesItsOldestMessages) {
    // Fill the socket so the write thread holds its first message until the test reads.
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    int filler = 0;
    // The highest 29-bit identifier marks the filler, so that the reading loop can tell it from
    // the test's messages.
    const can_frame junk = Extended(0x1FFFFFFF, 0, 0);
    while (send(ends_[0], &junk, sizeof junk, MSG_DONTWAIT) == ssize_t(sizeof junk))
        ++filler;
    ASSERT_GT(filler, 0);
    Open();
    ASSERT_TRUE(transport_->Send(0, CAN::Frame(CAN::ID(1, 1), 0, 0)));
    // Until the writer has taken message 1 off the queue, it would count among the waiting ones
    // and shift the numbers below by one.
    ASSERT_TRUE(Eventually([&] { return transport_->PendingWrites() == 0; })) << "the writer took the first";
    // Extensions 2 to 131 go into a queue of 128, so 2 and 3 fall out and 4 to 131 stay. Send
    // answers true throughout, because the loss falls on older messages.
    for (uint32_t i = 0; i < 130; ++i)
        ASSERT_TRUE(transport_->Send(0, CAN::Frame(CAN::ID(1, 2 + i), 0, 0)));
    EXPECT_EQ(transport_->PendingWrites(), 128u);

    std::vector<uint32_t> extensions;
    can_frame frame{};
    // Reading makes room in the socket and lets the writer go on. The 128 queued messages and the
    // one it held make 129.
    while (extensions.size() < 129 && Read(frame))
        if ((frame.can_id & CAN_EFF_MASK) != 0x1FFFFFFF) extensions.push_back(frame.can_id & 0x3FFFF);
    ASSERT_EQ(extensions.size(), 129u);
    EXPECT_EQ(extensions[0], 1u);
    // Messages 2 and 3 were dropped; the newest 128 follow in order.
    for (uint32_t i = 1; i < 129; ++i)
        EXPECT_EQ(extensions[i], i + 3) << i;
}

TEST_F(SocketPairTest, CloseStopsBothThreadsAndAFailedOpenIsRetried) {
    int opens = 0;
    CAN::SocketCanTransport failing("can0", [&](const std::string&) {
        ++opens;
        return -1;
    });
    EXPECT_FALSE(failing.Open());
    // A failed open must not be remembered: the second try has to call the opener again.
    EXPECT_FALSE(failing.Open());
    EXPECT_EQ(opens, 2);
    Open();
    EXPECT_TRUE(transport_->IsOpen());
    transport_->Close();
    EXPECT_FALSE(transport_->IsOpen());
    EXPECT_FALSE(transport_->Send(0, CAN::Frame()));
    // Its end is closed: the test's end sees the hang-up.
    can_frame frame{};
    EXPECT_FALSE(Read(frame, 1000));
}

TEST(SocketCan, ARealCanSocketWhereTheKernelHasThem) {
    // Shows whether the kernel offers raw CAN sockets at all, before any interface is asked for.
    const int probe = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (probe < 0) GTEST_SKIP() << "no CAN sockets here: " << std::strerror(errno);
    close(probe);
    // The interface may not exist; either way the open gives a clear answer and no thread is left.
    CAN::SocketCanTransport transport("vcan0");
    if (!transport.Open()) GTEST_SKIP() << "no vcan0 interface";
    const uint8_t data[2] = {1, 2};
    EXPECT_TRUE(transport.Send(0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 2, data)));
    transport.Close();
    EXPECT_FALSE(transport.IsOpen());
}

TEST(SocketCan, NamesLongerThanAnInterfaceNameAreRefused) {
    // A Linux interface name has room for 15 characters and the closing zero, so 40 cannot fit.
    EXPECT_EQ(CAN::SocketCanTransport::OpenRawSocket(std::string(40, 'x')), -1);
    EXPECT_EQ(CAN::SocketCanTransport::OpenRawSocket(""), -1);
}

} // namespace
