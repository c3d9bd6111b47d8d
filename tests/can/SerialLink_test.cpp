// The interface module's link writes without waiting, against a pseudo-terminal whose far end stops
// reading: what the port cannot take waits whole, in order, in a bounded queue that later services drain;
// a full queue drops ordinary lines and counts them, never a disengage line; closing drops and counts
// what still waits; writers on two threads never cut each other's lines.

#include "transport/SerialLink.h"
#include "transport/Transport.h"

#include "InterfaceModulePeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kPort = 4;
constexpr uint32_t kDisengage = 0xD15E0000;

class SerialLinkQueue : public ::testing::Test {
protected:
    void SetUp() override {
        link_.SetPort(kPort);
        ASSERT_TRUE(link_.Open());
    }

    // An own-bus frame that carries its number.
    static CAN::Frame Numbered(uint32_t n) {
        const uint8_t data[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        return CAN::Frame(CAN::ID(16, 0x1D01), 0, 4, data);
    }
    bool Send(uint32_t n) { return link_.Send(0, Numbered(n)); }
    // Sends numbered lines until the port takes one no more and it waits; the next number.
    uint32_t FillPort() {
        uint32_t n = 0;
        while (link_.QueuedLines() == 0 && n < 100000)
            EXPECT_TRUE(Send(n++));
        EXPECT_GT(link_.QueuedLines(), 0u) << "the port never stopped taking lines";
        return n;
    }
    // The far end reads again: it takes what the port holds and the link drains its queue into it, until
    // nothing waits.
    std::string ReadAll() {
        std::string text;
        for (int round = 0; round < 10000; ++round) {
            text += peer_.Drain();
            if (link_.Flush()) break;
        }
        return text + peer_.Drain();
    }
    // The numbers of the lines read, each line whole with its sum.
    static std::vector<uint32_t> Numbers(const std::string& text) {
        std::vector<uint32_t> numbers;
        size_t begin = 0;
        for (size_t end; (end = text.find('\r', begin)) != std::string::npos; begin = end + 1) {
            const std::string line = text.substr(begin, end - begin);
            const std::string body = line.substr(0, line.rfind('*'));
            unsigned n = 0;
            EXPECT_EQ(ModuleLine(body), line + "\r") << "a cut or spoilt line";
            EXPECT_EQ(std::sscanf(body.c_str(), "CAN:10,1d01,4,%8x", &n), 1) << line;
            numbers.push_back(n);
        }
        EXPECT_EQ(begin, text.size()) << "a line without its end";
        return numbers;
    }

    InterfaceModulePeer peer_{kPort};
    CAN::SerialLink link_{0};
};

TEST_F(SerialLinkQueue, ALineThePortCannotTakeWaitsWholeAndADisengageLineIsNeverDropped) {
    const uint32_t first = FillPort();
    // More lines wait until the queue is full; the one that finds it full is dropped and counted.
    uint32_t n = first;
    while (Send(n))
        ++n;
    const uint32_t refused = n++;
    EXPECT_EQ(link_.DroppedLines(), 1u);
    EXPECT_LE(link_.QueuedBytes(), CAN::SerialLink::kQueueBytes);
    EXPECT_LE(link_.QueuedLines(), CAN::SerialLink::kQueueLines);
    EXPECT_GT(link_.QueuedLines(), 50u);
    // A disengage line takes the room of an ordinary line that still waits.
    {
        CAN::DisengageScope disengage;
        EXPECT_TRUE(link_.Send(0, Numbered(kDisengage)));
    }
    EXPECT_EQ(link_.DroppedLines(), 2u);
    const uint32_t refusedAgain = n;
    EXPECT_FALSE(Send(n++));
    EXPECT_EQ(link_.DroppedLines(), 3u);
    // Another disengage line finds room too, and the first is not the one that makes it.
    {
        CAN::DisengageScope disengage;
        EXPECT_TRUE(link_.Send(0, Numbered(kDisengage + 1)));
    }
    EXPECT_EQ(link_.DroppedLines(), 4u);

    const std::vector<uint32_t> numbers = Numbers(ReadAll());
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers[numbers.size() - 2], kDisengage);
    EXPECT_EQ(numbers.back(), kDisengage + 1);
    // Everything else came in order, but for the two refused lines and the two that made room.
    std::set<uint32_t> missing;
    for (uint32_t k = 0; k < n; ++k)
        missing.insert(k);
    uint32_t previous = 0;
    for (size_t i = 0; i + 2 < numbers.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(numbers[i], previous);
        }
        previous = numbers[i];
        missing.erase(numbers[i]);
    }
    EXPECT_EQ(missing.size(), 4u);
    EXPECT_EQ(missing.count(refused), 1u);
    EXPECT_EQ(missing.count(refusedAgain), 1u);
    for (uint32_t k : missing)
        EXPECT_GE(k, first - 1) << "only lines that waited make room";

    // Drained, the link writes straight through again.
    EXPECT_TRUE(Send(n));
    EXPECT_EQ(link_.QueuedLines(), 0u);
    EXPECT_EQ(Numbers(peer_.ReceiveThrough("\r")), std::vector<uint32_t>{n});
}

TEST_F(SerialLinkQueue, ClosingDropsAndCountsWhatStillWaits) {
    FillPort();
    const uint32_t waiting = link_.QueuedLines();
    link_.Close();
    EXPECT_EQ(link_.QueuedLines(), 0u);
    EXPECT_EQ(link_.DroppedLines(), waiting);
    EXPECT_FALSE(Send(1));
    EXPECT_EQ(link_.DroppedLines(), waiting) << "a closed port refuses; nothing is queued";
}

// Two writers, a far end that reads as it can: every line that arrives is whole, each writer's lines
// come in their order, and what did not arrive was counted.
TEST_F(SerialLinkQueue, WritersOnTwoThreadsNeverCutEachOthersLines) {
    constexpr int kLines = 400;
    std::atomic<int> done{0};
    const auto writer = [this, &done](char name) {
        for (int i = 0; i < kLines; ++i) {
            char text[320];
            std::snprintf(text, sizeof text, "T%c:%04d:%0280d", name, i, i);
            link_.SendCommand(text);
        }
        ++done;
    };
    std::thread one(writer, '1');
    std::thread two(writer, '2');
    std::string text;
    while (done.load() < 2) {
        text += peer_.Drain();
        link_.Flush();
    }
    one.join();
    two.join();
    text += ReadAll();

    std::map<char, int> last{{'1', -1}, {'2', -1}};
    size_t lines = 0;
    size_t begin = 0;
    for (size_t end; (end = text.find('\r', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        ASSERT_EQ(ModuleLine(line.substr(0, line.rfind('*'))), line + "\r") << "a cut line";
        char name = 0;
        int i = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "T%c:%d:", &name, &i), 2) << line;
        EXPECT_GT(i, last[name]);
        last[name] = i;
        ++lines;
    }
    EXPECT_EQ(begin, text.size());
    EXPECT_EQ(lines + link_.DroppedLines(), size_t(2 * kLines));
}

} // namespace
