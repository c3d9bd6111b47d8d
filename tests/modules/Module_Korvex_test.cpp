// The multi-purpose controller's register protocol and supervision: frames, the acknowledged queue, the
// read-back and configuration after a claim, the configured marker, the service settings, the guarded
// commands and their settings, and the links that empty themselves when a reset deletes the box.

#include "Module_Korvex.h"

#include "CANTestDoubles.h"
#include "KorvexBox.h"
#include "TempFolderTest.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

using CAN::Ordanix::Module_Korvex;

// A box on a recording port, with its acknowledged mode in the test's hands.
class BareKorvex : public Module_Korvex {
public:
    // No address claim happens here, so the port and the node address are set by hand. The port is
    // kept as a pointer and has to outlive the box.
    explicit BareKorvex(RecordingPort& port) {
        BusPort = &port;
        Node = kKorvexAddress;
    }
    using Module_Korvex::acknowledged_;
    using Module_Korvex::PumpPaced;
};

// Flattens the recorded frames into register pairs and empties the port, so each call returns only
// what went out since the one before.
std::vector<RegisterPair> Sent(RecordingPort& port) {
    std::vector<RegisterPair> pairs;
    for (const CAN::Frame& frame : port.Sent)
        for (const RegisterPair& pair : PairsOf(frame))
            pairs.push_back(pair);
    port.Sent.clear();
    return pairs;
}

class KorvexQueue : public FakeClockTest {
protected:
    // Declared before box_, because members are built in this order and the box's constructor
    // takes the port's address; on destruction the box goes first.
    RecordingPort port_;
    BareKorvex box_{port_};
};

TEST_F(KorvexQueue, FramesCarryBigEndianWordsToTheBoxFromTheTerminal) {
    box_.SendRead(0x4056);
    box_.SendWrite(0x5066, 0x0102);
    box_.SendWritePair(0x1000, 0xA0B0, 0xFFA3, 0x0007);
    ASSERT_EQ(port_.Sent.size(), 3u);
    for (const CAN::Frame& frame : port_.Sent) {
        EXPECT_EQ(frame.Identifier.Value(), kToKorvex);
        EXPECT_EQ(frame.Identifier.PduFormat(), 0xEF);
        EXPECT_EQ(frame.Identifier.DataPage(), 1);
    }
    // The length follows from the content: a read is the register alone, a write adds its value,
    // and a pair of writes fills all 8 bytes.
    EXPECT_EQ(std::vector<uint8_t>(port_.Sent[0].Data, port_.Sent[0].Data + port_.Sent[0].Length),
              (std::vector<uint8_t>{0x40, 0x56}));
    EXPECT_EQ(std::vector<uint8_t>(port_.Sent[1].Data, port_.Sent[1].Data + port_.Sent[1].Length),
              (std::vector<uint8_t>{0x50, 0x66, 0x01, 0x02}));
    EXPECT_EQ(std::vector<uint8_t>(port_.Sent[2].Data, port_.Sent[2].Data + port_.Sent[2].Length),
              (std::vector<uint8_t>{0x10, 0x00, 0xA0, 0xB0, 0xFF, 0xA3, 0x00, 0x07}));
}

TEST_F(KorvexQueue, AnEchoRemovesTheEntryItMatchesAndOnlyAnAnsweredHeadSendsTheNext) {
    struct Case {
        const char* name;
        std::vector<uint8_t> echo;
        // For example, the echo of 0x5067=2 removes the last entry and leaves 2, but nothing is
        // sent because the read at the head is still unanswered. In the 6-byte case the last two
        // bytes hold a register without a value and are ignored, so 0x5066 stays queued.
        uint32_t left;                  // entries left of read 0x4012, write 0x5066=1, write 0x5067=2
        std::vector<RegisterPair> sent; // what goes out after the echo
    };
    const Case cases[] = {
        {"a read is answered by any value",
         {0x40, 0x12, 0xBE, 0xEF},
         2,
         {{0x5066, 1, false}, {0x5067, 2, false}}},
        {"a write needs its own value", {0x50, 0x66, 0x00, 0x09}, 3, {}},
        {"a later entry goes, the head stays", {0x50, 0x67, 0x00, 0x02}, 2, {}},
        {"a frame of 6 bytes is one pair",
         {0x40, 0x12, 0x00, 0x00, 0x50, 0x66},
         2,
         {{0x5066, 1, false}, {0x5067, 2, false}}},
        {"another source is refused", {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareKorvex box(port_);
        // Has to be set before the first request: without it, writes are not held for an echo but
        // go out paced.
        box.acknowledged_ = true;
        box.RequestRegister(0x4012);
        box.WriteRegister(0x5066, 1);
        box.WriteRegister(0x5067, 2);
        // This check also empties the port, so the comparison after the echo sees only what the
        // echo set off.
        EXPECT_EQ(Sent(port_), (std::vector<RegisterPair>{{0x4012, 0, true}})) << "only the head goes out";
        EXPECT_EQ(box.PendingWrites(), 3u);
        if (c.echo.empty()) {
            const uint8_t bytes[4] = {0x40, 0x12, 0, 0};
            // The first identifier carries source address 0x81, the second PDU format 0xEE instead
            // of 0xEF; neither may touch the queue even though the bytes would answer the head.
            EXPECT_FALSE(box.Receive(CAN::Frame(CAN::ID(0x03EF1C81), 0, 4, bytes)));
            EXPECT_FALSE(box.Receive(CAN::Frame(CAN::ID(0x03EE1C80), 0, 4, bytes)));
        } else {
            EXPECT_TRUE(
                box.Receive(CAN::Frame(CAN::ID(kFromKorvex), 0, uint8_t(c.echo.size()), c.echo.data())));
        }
        EXPECT_EQ(box.WriteQueue().Count(), c.left);
        EXPECT_EQ(box.PendingWrites(), c.left);
        EXPECT_EQ(Sent(port_), c.sent) << "two writes at the head travel in one frame";
    }
}

TEST_F(KorvexQueue, AStaleHeadIsSentAgainAfterASecondAndTheQueueKeepsItsNewest500) {
    box_.acknowledged_ = true;
    box_.WriteRegister(0x5066, 1);
    box_.WriteRegister(0x5067, 2);
    Sent(port_);
    AdvanceMs(999);
    box_.ResendStaleHead();
    EXPECT_TRUE(Sent(port_).empty());
    AdvanceMs(1);
    // Exactly 1000 ms after the send the head counts as stale, while 999 ms is still too early.
    // The resend takes the second write along in the same frame.
    box_.ResendStaleHead();
    EXPECT_EQ(Sent(port_), (std::vector<RegisterPair>{{0x5066, 1, false}, {0x5067, 2, false}}));

    for (uint16_t i = 0; i < 600; ++i)
        box_.WriteRegister(uint16_t(0x5000 + i), i);
    ASSERT_EQ(box_.WriteQueue().Count(), 500u);
    // With the two writes from above, 602 entries were queued and the oldest 102 dropped: those
    // two and numbers 0 to 99. The first one left is therefore number 100.
    EXPECT_EQ(box_.WriteQueue().Get(0).Register, 0x5000 + 100);
    EXPECT_EQ(box_.WriteQueue().Get(499).Register, 0x5000 + 599);
}

TEST_F(KorvexQueue, TheSubscriptionAfterThe128thIsNotWritten) {
    box_.acknowledged_ = true;
    for (uint16_t i = 0; i < 129; ++i)
        box_.Subscribe(i, 250, true, 1);
    // Each accepted subscription queues three writes, so 128 of them make 384 entries; the 129th
    // adds neither a subscription nor a write.
    EXPECT_EQ(box_.SubscriptionCount(), 128u);
    ASSERT_EQ(box_.WriteQueue().Count(), 384u);
    // Entry n: word 107 + 3n = the index, then 108 + 3n = the period with 106 + 3n = the control word.
    const auto& queue = box_.WriteQueue();
    EXPECT_EQ(queue.Get(381).Register, 0x5000 + 107 + 3 * 127);
    EXPECT_EQ(queue.Get(381).Value, 127);
    EXPECT_EQ(queue.Get(382).Value, 250);
    // The control word is queued last, after the index and the period, so the box has both before
    // it receives the word that goes with them.
    EXPECT_EQ(queue.Get(383).Register, 0x5000 + 106 + 3 * 127);
    EXPECT_EQ(queue.Get(383).Value, 0x1C | 0x2000 | 0x0800);
}

TEST_F(KorvexQueue, WritesOutsideTheQueueArePacedNotSlept) {
    // The sleeper is there only to catch a sleep: the pacing has to work from the clock and
    // PumpPaced alone, so its list must stay empty.
    platform::RecordingSleeper sleeper(&clock_);
    platform::ScopedSleeper scoped(sleeper);
    for (uint16_t i = 0; i < 5; ++i)
        box_.WriteRegister(uint16_t(0x5000 + i), i);
    EXPECT_EQ(port_.Sent.size(), 1u) << "the first at once";
    AdvanceMs(3);
    box_.PumpPaced();
    EXPECT_EQ(port_.Sent.size(), 2u);
    AdvanceMs(20);
    // One call sends as many writes as the time passed allows: the three left after 20 ms go out
    // together.
    box_.PumpPaced();
    EXPECT_EQ(port_.Sent.size(), 5u);
    EXPECT_TRUE(sleeper.Requests().empty());
}

// On the virtual bus.

TEST_F(KorvexTest, AClaimedBoxIsReadParameterByParameterThenConfiguredForItsMode) {
    // Parameter 86 is the mode; 4 and 5 are the low and high word of the serial number, which
    // gives 0x13050001. Parameters 1 and 2 come back below as Hardware[0] and Hardware[1].
    Parameters = {{0, 2}, {1, 7}, {2, 3}, {3, 0x0102}, {4, 0x0001}, {5, 0x1305}, {86, 0}};
    Module_Korvex& box = Claim();
    Run(2000);
    std::vector<uint16_t> reads;
    std::vector<RegisterPair> writes;
    for (const RegisterPair& pair : ToBox())
        (pair.read ? reads.push_back(pair.reg) : writes.push_back(pair));
    // The eight even registers 0x4012 to 0x4020 come first and the mode 0x4056 last, so everything
    // else is known when the mode selects the configuration.
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x4012, 0x4014, 0x4016, 0x4018, 0x401A, 0x401C, 0x401E, 0x4020,
                                            0x4000, 0x4002, 0x4001, 0x4003, 0x4004, 0x4005, 0x4056}));
    // Mode 0 has no block: the configuration is opened, marked done and the marker subscribed.
    EXPECT_EQ(WritesText(writes), "FFD0=5AA5\n"
                                  "5066=1\n"
                                  "5067=2101\n"
                                  "100B=1\n"
                                  "506B=B\n"
                                  "506C=3E8\n"
                                  "506A=101C\n");
    EXPECT_EQ(box.SerialNumber(), 0x13050001u);
    EXPECT_EQ(Implement().Korvex.Serial, 0x13050001u);
    EXPECT_EQ(Implement().Korvex.Hardware[0], 7);
    EXPECT_EQ(Implement().Korvex.Hardware[1], 3);
    EXPECT_EQ(CAN::Ordanix::KorvexService.Get(), &box) << "a box in no mode is the service box";
    // The configuration is out, but the box counts as confirmed only when it reports its marker,
    // which this test does not send.
    EXPECT_TRUE(box.IsConfirmWaiting());
    EXPECT_TRUE(sleeper_.Requests().empty()) << "the guidance cycle never sleeps";
}

TEST_F(KorvexTest, TheMarkerSupervisesTheBox) {
    Module_Korvex& box = Configured(0);
    // Register 0x4012 opens each read-back, so it stands for the whole of it. ToBox hands over the
    // frames heard so far, so each call looks only at the time since the last one.
    const auto reread = [&] {
        for (const RegisterPair& pair : ToBox())
            if (pair.read && pair.reg == 0x4012) return true;
        return false;
    };
    // Reported every second, nothing happens.
    for (int i = 0; i < 10; ++i) {
        // Ten seconds in total, longer than the 8 s limit, so this passes only if each marker
        // starts the wait again.
        Run(1000);
        ReportMarker(1);
    }
    EXPECT_FALSE(reread());
    // A restarted box reports 0: read again at once, also while a confirm wait runs.
    ReportMarker(0);
    EXPECT_TRUE(reread());
    ReportMarker(0);
    EXPECT_TRUE(reread());
    // Gives the read-back and the configuration time to finish; the marker then confirms them, and
    // the 8 s below count from that report.
    Run(1000);
    ReportMarker(1);
    Take();
    // No marker for 8 s: read again; then every 30 s until the marker comes.
    Run(7900);
    EXPECT_FALSE(reread());
    Run(200);
    EXPECT_TRUE(reread());
    // The wait runs from the configuration that follows the read-back.
    Run(29000);
    EXPECT_FALSE(reread());
    Run(2000);
    EXPECT_TRUE(reread());
    EXPECT_TRUE(box.IsConfirmWaiting());
}

TEST_F(KorvexTest, WithoutTheGuardSettingNothingOfAConfigurationGoesOut) {
    coordinator_->Setup->KorvexGuard = "";
    Module_Korvex& box = Claim();
    Run(2000);
    // Reading the box needs no guard, so it goes on as usual; only the writes are held back, and
    // the refusal is kept for the status text.
    for (const RegisterPair& pair : ToBox())
        EXPECT_TRUE(pair.read) << std::hex << pair.reg << "=" << pair.value;
    EXPECT_EQ(box.LastRefusal(), Module_Korvex::Refusal::NoGuard);
    EXPECT_NE(std::string(box.StatusText().NarrowText()).find("no \"KorvexGuard\" value"), std::string::npos);

    coordinator_->Setup->KorvexGuard = "23205"; // 0x5AA5
    // The refused configuration is not repeated as soon as the setting arrives. It waits for the
    // next read-back, which comes every 30 s while no marker is reported.
    Run(30000);
    bool opened = false;
    for (const RegisterPair& pair : ToBox())
        opened |= !pair.read && pair.reg == 0xFFD0 && pair.value == kKorvexGuard;
    EXPECT_TRUE(opened) << "the next re-initialisation configures the box";
    EXPECT_EQ(box.LastRefusal(), Module_Korvex::Refusal::None);
}

TEST_F(KorvexTest, TheServiceSettingsProgramModeAndSerialStoreThemAndReadTheBoxAgain) {
    Configured(3);
    Implement().Korvex.Serial = 0x13050042;
    Panel().ServiceMode = 2;
    Panel().ServiceRequest = 1;
    // The request is picked up by a cycle; the 1400 ms after it cover the 250 ms before the store
    // and the 1000 ms of restart before the read.
    Run(20);
    Run(1400);
    // Each pair keeps the time of its frame, so that both the order and the waits between steps
    // can be checked.
    std::vector<std::pair<uint32_t, RegisterPair>> timed;
    for (const HeardFrame& heard : Take())
        if (heard.frame.Identifier.Value() == kToKorvex)
            for (const RegisterPair& pair : PairsOf(heard.frame))
                timed.emplace_back(heard.ms, pair);
    // The indices up to 6 below need seven entries, so a shorter list ends the test here.
    ASSERT_GE(timed.size(), 7u);
    const uint32_t start = timed[0].first;
    const std::vector<RegisterPair> expected = {{0xFFE0, kKorvexRestore, false},
                                                {0xFFD0, kKorvexGuard, false},
                                                {0x5056, 2, false},
                                                {0x5004, 0x0042, false},
                                                {0x5005, 0x1305, false},
                                                {0xFFF0, kKorvexGuard, false},
                                                {0x4012, 0, true}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(timed[i].second, expected[i]) << i;
    EXPECT_GE(timed[5].first - start, 250u) << "the store waits 250 ms";
    EXPECT_GE(timed[6].first - timed[5].first, 1000u) << "the box restarts before it is read";
    EXPECT_EQ(Panel().ServiceRequest, 0);
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(KorvexTest, WithoutTheRestoreSettingTheServiceSettingsAreRefused) {
    Module_Korvex& box = Configured(0);
    coordinator_->Setup->KorvexRestore = "";
    Panel().ServiceRequest = 1;
    Run(2000);
    // The refusal comes before the first write, so the box is not left half programmed, and the
    // request flag is cleared so that the next cycle does not try again.
    EXPECT_TRUE(ToBox().empty());
    EXPECT_EQ(Panel().ServiceRequest, 0);
    EXPECT_EQ(box.LastRefusal(), Module_Korvex::Refusal::NoRestore);
    EXPECT_NE(std::string(Panel().FirmwareStatus.NarrowText()).find("KorvexRestore"), std::string::npos);
}

TEST_F(KorvexTest, APageWriteReachesTheBoxThroughTheCycle) {
    Module_Korvex& box = Configured(0);
    box.PostWriteRegister(0x5012, 1234);
    // PostWriteRegister only leaves the write for the cycle, so the bus and the queue are used by
    // one thread alone.
    EXPECT_TRUE(ToBox().empty()) << "nothing goes out from the page's thread";
    Run(20);
    EXPECT_EQ(ToBox(), (std::vector<RegisterPair>{{0x5012, 1234, false}}));
}

TEST_F(KorvexTest, APageWriteOfAConfigurationWordIsTheBoxsParameterFromThenOn) {
    Parameters[18] = 500;
    Module_Korvex& box = Configured(0);
    EXPECT_EQ(box.Parameter(18), 500) << "as the box reported it";
    box.PostWriteRegister(0x5012, 1234);
    // 0x1012 has the same index 18 as 0x5012 and differs only in its upper bits. If the module
    // looked at the index alone, the parameter would end up as 77.
    box.PostWriteRegister(0x1012, 77);
    Run(20);
    EXPECT_TRUE(box.IsParameterValid(18));
    EXPECT_EQ(box.Parameter(18), 1234) << "a live set-point (0x1012) is no parameter";
}

TEST_F(KorvexTest, PageWritesFromAnotherThreadWhileTheCycleRunsAllArriveInOrder) {
    Module_Korvex& box = Configured(0);
    // All writes go to the same register with rising values, so a lost one shows in the count and
    // a swapped one in the order.
    std::thread page([&box] {
        for (uint16_t i = 0; i < 100; ++i)
            box.PostWriteRegister(0x5012, i);
    });
    for (int cycle = 0; cycle < 50; ++cycle)
        Run(20);
    // Joined before the last run, so that all 100 writes have been posted; the 5 s then let the
    // paced queue drain.
    page.join();
    Run(5000);
    Serve();
    EXPECT_EQ(ValuesOf(Taken, 0x5012).size(), 100u);
    const std::vector<uint16_t> values = ValuesOf(Taken, 0x5012);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(KorvexTest, TheLinksEmptyThemselvesWhenAResetDeletesTheBox) {
    Configured(0);
    // Makes sure the link was set at all; otherwise the checks after the reset would pass without
    // proving anything.
    ASSERT_TRUE(CAN::Ordanix::KorvexService);
    coordinator_->ResetModules();
    EXPECT_FALSE(CAN::Ordanix::KorvexService);
    EXPECT_EQ(CAN::Ordanix::KorvexService.Get(), nullptr);
}

class KorvexSettings : public TempFolderTest {};

TEST_F(KorvexSettings, TheGuardAndRestoreKeysAreWrittenOnlyOnceSet) {
    PCManagerSetup setup;
    {
        // The block closes the file object before the text is read back from disk. Serialize
        // writes with 1 as its second argument and reads with 0.
        UDBFileText file(PathOf("a.ini"));
        ASSERT_TRUE(setup.Serialize(file, 1));
        ASSERT_TRUE(file.Save());
    }
    std::ifstream plain(dir_ / "a.ini");
    const std::string text((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Korvex"), std::string::npos);
    uint16_t value = 0;
    EXPECT_FALSE(setup.KorvexGuardValue(value));
    EXPECT_FALSE(setup.KorvexRestoreValue(value));

    // One key is given in hexadecimal and the other in decimal, as both notations are accepted:
    // 3855 is 0x0F0F.
    setup.KorvexGuard = "0x5AA5";
    setup.KorvexRestore = "3855";
    {
        UDBFileText file(PathOf("b.ini"));
        ASSERT_TRUE(setup.Serialize(file, 1));
        ASSERT_TRUE(file.Save());
    }
    // A second, fresh setup does the loading, so the values below can only come from the file.
    PCManagerSetup back;
    UDBFileText file(PathOf("b.ini"));
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(back.Serialize(file, 0));
    ASSERT_TRUE(back.KorvexGuardValue(value));
    EXPECT_EQ(value, 0x5AA5);
    ASSERT_TRUE(back.KorvexRestoreValue(value));
    EXPECT_EQ(value, 0x0F0F);
}

} // namespace
