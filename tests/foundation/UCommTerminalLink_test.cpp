/*
 * Checks the link that carries port traffic to a terminal window. Received and written bytes go
 * into one fixed queue, and a posted notice tells the window to take the pending flags and pop the
 * queue until it is empty. Most tests drive the link directly, one runs several writer threads
 * against a draining loop, and the last attaches it to an open port on a pseudo-terminal. A notice
 * has to be served with TakePending before another of the same kind is posted.
 */
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "UComm.h"
#include "UCommTerminalLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pop returns the number of bytes it took and zero once the queue is empty, which ends the loop,
// so the text may be longer than one buffer.
std::string Drain(UCommTerminalLink& link) {
    std::string text;
    uint8_t buffer[4096];
    while (uint32_t n = link.Pop(buffer, sizeof buffer))
        text.append(reinterpret_cast<const char*>(buffer), n);
    return text;
}

TEST(UCommTerminalLinkTest, FullQueueStoresWhatFitsAndSaysSo) {
    struct Case {
        uint32_t held;
        uint32_t block;
        uint32_t stored;
        bool whole;
    } cases[] = {
        {30000, 5000, 2768, false},
        {0, 32768, 32768, true},
        {32768, 1, 0, false},
        {100, 0, 0, false},
    };
    // The whole capacity of 32768 is usable. With 30000 held, a block of 5000 stores 2768 bytes
    // and answers false; an empty block stores nothing and answers false too.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " + " << c.block);
        UQueue<uint8_t, UCommTerminalLink::QueueSize, 0> queue;
        std::vector<uint8_t> bytes(std::max(c.held, c.block), 'x');
        if (c.held > 0) ASSERT_TRUE(queue.PushBlock(bytes.data(), c.held));
        EXPECT_EQ(queue.PushBlock(bytes.data(), c.block), c.whole);
        EXPECT_EQ(queue.Count(), c.held + c.stored);
    }
}

TEST(UCommTerminalLinkTest, OneNoticeOfEachKindUntilServed) {
    UCommTerminalLink link;
    int posted = 0;
    link.SetWindow([&] { ++posted; });
    const uint8_t chunk[] = {'A', 'B'};
    link.Received(chunk, 2);
    link.Received(chunk, 2);
    EXPECT_EQ(posted, 1);
    link.LineStateChanged();
    link.LineStateChanged();
    EXPECT_EQ(posted, 2);
    // Taking the flags also clears them, which is why the next byte posts a third notice while the
    // repeated calls above posted none.
    EXPECT_EQ(link.TakePending(), UCommTerminalLink::Data | UCommTerminalLink::State);
    EXPECT_EQ(Drain(link), "ABAB");
    link.ReceivedByte('C');
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(link.TakePending(), UCommTerminalLink::Data);
    EXPECT_EQ(link.TakePending(), UCommTerminalLink::None);
}

TEST(UCommTerminalLinkTest, ShownDirectionsFollowTheFlags) {
    struct Case {
        bool received;
        bool sent;
        std::string shown;
    } cases[] = {{true, false, "in"}, {false, true, "out"}, {true, true, "inout"}, {false, false, ""}};
    for (const Case& c : cases) {
        UCommTerminalLink link;
        link.showReceived = c.received;
        link.showSent = c.sent;
        link.Received(reinterpret_cast<const uint8_t*>("in"), 2);
        link.WrittenByte('o');
        link.Written(reinterpret_cast<const uint8_t*>("ut"), 2);
        EXPECT_EQ(Drain(link), c.shown);
    }
}

// Many device threads pushing while the window drains: nothing is lost while the queue has room,
// and every byte pushed after a notice was served brings a new one.
TEST(UCommTerminalLinkTest, DeviceThreadsAndTheWindowMeetOnlyThroughTheQueueAndFlags) {
    UCommTerminalLink link;
    std::atomic<int> posted{0};
    link.SetWindow([&] { posted.fetch_add(1); });
    // Three threads times 200 chunks of 16 bytes make 9600, well under the queue's 32768, so the
    // exact total holds even if nothing is popped while they write.
    constexpr int Threads = 3, Chunks = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&] {
            const uint8_t chunk[16] = {};
            for (int i = 0; i < Chunks; ++i)
                link.Received(chunk, sizeof chunk);
            finished.fetch_add(1);
        });
    size_t drained = 0;
    uint8_t buffer[512];
    auto serve = [&] {
        link.TakePending();
        while (uint32_t n = link.Pop(buffer, sizeof buffer))
            drained += n;
    };
    while (finished.load() < Threads)
        serve();
    for (auto& writer : writers)
        writer.join();
    // Bytes pushed after the loop's last pass are still queued; only a pass after the joins is
    // sure to find them.
    serve();
    EXPECT_EQ(drained, size_t{Threads} * Chunks * 16);
    EXPECT_GE(posted.load(), 1);
}

class UCommTerminalLinkPortTest : public ::testing::Test {
protected:
    static constexpr uint8_t PortNumber = 7;
    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(PortNumber, pty_.Path());
    }
    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installed_{map_};
};

TEST_F(UCommTerminalLinkPortTest, WatchesAndDrivesTheHoldersPort) {
    UComm holder;
    holder.SetMessageWait(false);
    ASSERT_TRUE(holder.Open(PortNumber, 115200, 0));
    UCommTerminalLink link;
    std::atomic<int> posted{0};
    link.SetWindow([&] { posted.fetch_add(1); });
    link.showSent = true;
    link.Attach(holder.portEntry);
    // The port table counts from zero, so port 7 is entry 6.
    ASSERT_EQ(link.Entry(), &UDeviceManager::Entry(PortNumber - 1));

    pty_.Send("$GPGGA\r\n");
    // The bytes are queued before the notice is posted.
    ASSERT_TRUE(Eventually([&] { return link.Count() >= 8 && posted.load() >= 1; }));
    link.TakePending();
    EXPECT_EQ(Drain(link), "$GPGGA\r\n");

    link.Send('Z');
    link.SendBlock(reinterpret_cast<const uint8_t*>("ok\r"), 3);
    EXPECT_EQ(pty_.Receive(4), "Zok\r");
    // With showSent on, what the link sends to the device also turns up in its own queue.
    EXPECT_EQ(Drain(link), "Zok\r");

    // A closed holder is not written through.
    holder.Close();
    link.Send('Q');
    EXPECT_EQ(pty_.Drain(), "");
    link.Detach();
    EXPECT_EQ(UDeviceManager::Entry(PortNumber - 1).Monitor(), nullptr);
}

} // namespace
