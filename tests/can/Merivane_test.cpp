// The serial box link against a scripted spray controller and switch box on a pseudo-terminal: the
// framing both ways, the hold after opening, the spray controller's status message and replies, the
// switch box's masks, and the section sentence of spray control type 4.

#include "Merivane.h"

#include "ApplicatorType.h"
#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "TimeSource.h"

#include "InterfaceModulePeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Merivane::FrameReader;
using Merivane::Manager;
using Merivane::Module_Lunvesk;
using Merivane::Module_SwitchBox;
using Bytes = std::vector<uint8_t>;

std::string Encoded(uint8_t first, uint8_t second, const Bytes& data) {
    uint8_t out[Merivane::kMaxEncodedFrame];
    const size_t size =
        Merivane::EncodeFrame(first, second, data.data(), static_cast<uint8_t>(data.size()), out);
    return std::string(reinterpret_cast<const char*>(out), size);
}

Bytes Raw(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The frames in what the port sent, each as (first, second, data).
struct HeardFrame {
    uint8_t first;
    uint8_t second;
    Bytes data;
};

std::vector<HeardFrame> Decode(const std::string& wire) {
    FrameReader reader;
    std::vector<HeardFrame> frames;
    for (char c : wire)
        if (reader.Take(static_cast<uint8_t>(c)))
            frames.push_back(
                {reader.First(), reader.Second(), Bytes(reader.Data(), reader.Data() + reader.Length())});
    return frames;
}

// A status reply of the spray controller: rate, flow and pressure words, the reading, the count and
// pulse words, the level byte.
Bytes StatusReply(uint8_t status, uint16_t rate, uint16_t flow, uint16_t pressure, uint16_t reading,
                  uint16_t count, uint16_t pulses, uint8_t level) {
    Bytes data = {96, 1, status};
    for (uint16_t word : {rate, flow, pressure, reading, count, pulses}) {
        data.push_back(static_cast<uint8_t>(word >> 8));
        data.push_back(static_cast<uint8_t>(word));
    }
    data.push_back(level);
    data.push_back(0);
    return data; // 17 bytes
}

Bytes SwitchReply(uint32_t states, uint8_t mode) {
    Bytes data(18, 0);
    data[0] = 80;
    data[1] = 1;
    for (int i = 0; i < 4; ++i)
        data[2 + i] = static_cast<uint8_t>(states >> (8 * i));
    data[17] = mode;
    return data;
}

// ---- the framing ----

TEST(MerivaneFraming, TheChecksumIsTheInvertedEndAroundCarrySum) {
    struct Case {
        Bytes bytes;
        uint8_t sum;
    };
    const Case cases[] = {
        {{0x55, 0x72, 0x70, 0x03}, 0xC4}, // 0x13A less 255 is 0x3B
        {{}, 0xFF},
        {{0xFF, 0x01}, 0xFE}, // 0x100 less 255 is 1
        {{0xFF, 0xFF, 0xFF}, 0x00},
        {{0x80, 0x7F}, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Merivane::Checksum(c.bytes.data(), c.bytes.size()), c.sum);
}

TEST(MerivaneFraming, STXETXAndDLEInsideAFrameGoOutAfterADLE) {
    const uint8_t header[4] = {0x55, 0x72, 0x70, 4};
    const uint8_t headerSum = Merivane::Checksum(header, 4);
    const Bytes data = {0x10, 0x03, 0x02, 0x41};
    const uint8_t dataSum = Merivane::Checksum(data.data(), data.size());
    Bytes expected = {0x02, 0x55, 0x72, 0x70, 0x04, headerSum, 0x10, 0x10, 0x10, 0x03, 0x10, 0x02, 0x41};
    if (dataSum == 0x02 || dataSum == 0x03 || dataSum == 0x10) expected.push_back(0x10);
    expected.push_back(dataSum);
    expected.push_back(0x03);
    EXPECT_EQ(Raw(Encoded(0x72, 0x70, data)), expected);

    // A header whose length byte is itself a DLE, and a checksum that needs one.
    const Bytes sixteen(16, 0);
    const std::string wire = Encoded(0x70, 0x72, sixteen);
    EXPECT_EQ(Raw(wire.substr(0, 6)), (Bytes{0x02, 0x55, 0x70, 0x72, 0x10, 0x10}));
}

// What the reader makes of each kind of input: only whole, checked frames come out.
TEST(MerivaneFraming, TheReaderHandsOnOnlyWholeCheckedFramesAndCountsTheRest) {
    const Bytes data = {96, 1, 0x10, 0x03, 0x02, 7};
    const std::string good = Encoded(112, 114, data);

    std::string badMark = good;
    badMark[1] = 0x56;
    std::string badHeaderSum = good;
    badHeaderSum[5] = static_cast<char>(badHeaderSum[5] ^ 0x01);
    std::string badDataSum = Encoded(112, 114, {1, 2, 3});
    badDataSum[badDataSum.size() - 2] = static_cast<char>(badDataSum[badDataSum.size() - 2] ^ 0x40);
    // The length byte says 5, two bytes came, and the last of them is the checksum of the first: a frame
    // cut short that a check of the checksum alone would take.
    std::string truncated;
    {
        const uint8_t header[4] = {0x55, 112, 114, 5};
        const uint8_t first = 0x21;
        truncated = {0x02, 0x55,
                     112,  114,
                     5,    static_cast<char>(Merivane::Checksum(header, 4)),
                     0x21, static_cast<char>(Merivane::Checksum(&first, 1)),
                     0x03};
    }
    const std::string overrun = std::string("\x02\x55", 2) + std::string(250, 'A') + "\x03";

    struct Case {
        const char* name;
        std::string wire;
        uint32_t accepted;
        FrameReader::Counts counts;
    };
    auto counts = [](uint32_t noise, uint32_t header, uint32_t length, uint32_t sum, uint32_t overrun) {
        FrameReader::Counts c;
        c.Noise = noise;
        c.BadHeader = header;
        c.BadLength = length;
        c.BadChecksum = sum;
        c.Overrun = overrun;
        return c;
    };
    const Case cases[] = {
        {"a good frame", good, 1, counts(0, 0, 0, 0, 0)},
        {"no 0x55", badMark + good, 1, counts(0, 1, 0, 0, 0)},
        {"a wrong header checksum", badHeaderSum + good, 1, counts(0, 1, 0, 0, 0)},
        {"a wrong data checksum", badDataSum + good, 1, counts(0, 0, 0, 1, 0)},
        {"a frame shorter than its length byte", truncated + good, 1, counts(0, 0, 1, 0, 0)},
        {"an ETX right after the header", std::string("\x02\x55\x01\x05\x03") + good, 1,
         counts(0, 0, 1, 0, 0)},
        {"a frame cut short by the next one", good.substr(0, 8) + good, 1, counts(0, 0, 1, 0, 0)},
        {"bytes before a frame", "xyz" + good, 1, counts(3, 0, 0, 0, 0)},
        {"an overrun, then a good frame", overrun + good, 1, counts(0, 0, 0, 0, 1)},
        {"a DLE before the ETX", good.substr(0, good.size() - 1) + "\x10\x03" + good, 1,
         counts(0, 0, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        std::vector<Bytes> frames;
        for (char byte : c.wire)
            if (reader.Take(static_cast<uint8_t>(byte)))
                frames.push_back(Bytes(reader.Data(), reader.Data() + reader.Length()));
        ASSERT_EQ(frames.size(), c.accepted);
        EXPECT_EQ(frames.back(), data);
        EXPECT_EQ(reader.Tally().Accepted, c.accepted);
        EXPECT_EQ(reader.Tally().Noise, c.counts.Noise);
        EXPECT_EQ(reader.Tally().BadHeader, c.counts.BadHeader);
        EXPECT_EQ(reader.Tally().BadLength, c.counts.BadLength);
        EXPECT_EQ(reader.Tally().BadChecksum, c.counts.BadChecksum);
        EXPECT_EQ(reader.Tally().Overrun, c.counts.Overrun);
    }
}

// ---- the link over a pseudo-terminal ----

class MerivaneLink : public ::testing::Test {
protected:
    static constexpr uint8_t kPort = 5;

    MerivaneLink() {
        clock_.SetMonotonicMicroseconds(50000000);
        CAN::CurrentSetup::Install(nullptr, &implement_.Setup());
        CAN::CurrentSetup::InstallImplementRecord(&implement_);
        link_.PortSetting->Port = kPort;
        link_.PortSetting->Baud = 19200;
        link_.AddModule(spray_);
        link_.AddModule(box_);
        link_.SetSettingsNotice([this] { ++notices_; });
    }
    ~MerivaneLink() override {
        CAN::CurrentSetup::InstallImplementRecord(nullptr);
        CAN::CurrentSetup::Install(nullptr, nullptr);
    }

    // Opens the port and lets the hold after opening pass; each box's first poll only stamps.
    void OpenAndWait() {
        ASSERT_TRUE(link_.Poll());
        ASSERT_TRUE(link_.Port().IsOpen());
        spray_->Poll();
        box_->Poll();
        clock_.Advance(Manager::kOpenHoldMicroseconds);
    }

    // One period on, then the box's poll; what it sent.
    std::vector<HeardFrame> PollAfterPeriod(Merivane::Module& module) {
        clock_.Advance(Merivane::Module::kPeriodMicroseconds);
        module.Poll();
        return Decode(peer_.Drain());
    }

    // The peer's bytes, then the link's polls until the condition holds.
    bool Answer(const std::string& wire, const std::function<bool()>& done) {
        peer_.Send(wire);
        return Eventually([&] {
            link_.Poll();
            return done();
        });
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    InterfaceModulePeer peer_{kPort};
    ImplementTypeStatic implement_;
    Manager link_;
    Module_Lunvesk* spray_ = new Module_Lunvesk;
    Module_SwitchBox* box_ = new Module_SwitchBox;
    int notices_ = 0;
};

TEST_F(MerivaneLink, NothingGoesOutInTheFirstSecondAfterThePortOpens) {
    ASSERT_TRUE(link_.Poll());
    spray_->Poll(); // stamps
    const uint8_t data[1] = {1};
    EXPECT_FALSE(link_.SendFrame(114, 112, 1, data));
    clock_.Advance(Merivane::Module::kPeriodMicroseconds);
    spray_->Poll(); // due, but held back
    EXPECT_TRUE(spray_->IsAwaiting(false));
    clock_.Advance(Manager::kOpenHoldMicroseconds - 200001);
    EXPECT_FALSE(link_.SendFrame(114, 112, 1, data));
    EXPECT_EQ(peer_.Drain(), "");

    clock_.Advance(1);
    EXPECT_TRUE(link_.SendFrame(114, 112, 1, data));
    EXPECT_FALSE(link_.SendFrame(114, 112, 0, data));
    EXPECT_FALSE(link_.SendFrame(114, 112, 1, nullptr));
    const auto frames = Decode(peer_.Drain());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, 114); // a request: address, then type
    EXPECT_EQ(frames[0].second, 112);

    // A new port setting closes the port; the reopening holds back again.
    link_.PortSetting->Port = 0;
    EXPECT_FALSE(link_.Poll());
    EXPECT_FALSE(link_.Port().IsOpen());
    link_.PortSetting->Port = kPort;
    ASSERT_TRUE(link_.Poll());
    EXPECT_FALSE(link_.SendFrame(114, 112, 1, data));
}

TEST_F(MerivaneLink, WithoutBoxesTheLinkClosesItsPort) {
    ASSERT_TRUE(link_.Poll());
    link_.Modules.Clear();
    EXPECT_FALSE(link_.Poll());
    EXPECT_FALSE(link_.Port().IsOpen());

    Manager empty;
    empty.PortSetting->Port = kPort;
    EXPECT_FALSE(empty.Poll());
    EXPECT_FALSE(empty.Port().IsOpen());
}

TEST_F(MerivaneLink, TheSprayControllerIsAskedEveryPeriodAndItsReplyFillsTheState) {
    OpenAndWait();
    implement_.Applicator.State().Speed = 2.5; // 9 km/h goes out as 90
    Module_Lunvesk::SetupBlock setup;
    setup.Rate = 409.95; // 4099 = 0x1003: a DLE and an ETX inside the frame
    spray_->SetSetup(setup);
    spray_->SetSectionWord(0x1005);
    spray_->SetSectionCount(13);

    clock_.Advance(Merivane::Module::kPeriodMicroseconds);
    spray_->Poll();
    const std::string wire = peer_.Drain();
    EXPECT_NE(wire.find(std::string("\x10\x10\x10\x03", 4)), std::string::npos);
    const auto frames = Decode(wire);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].data.size(), Module_Lunvesk::kStatusLength);
    EXPECT_EQ(frames[0].first, Module_Lunvesk::kAddress);
    EXPECT_EQ(frames[0].data[3], 0x10);
    EXPECT_EQ(frames[0].data[4], 0x03);
    EXPECT_EQ(frames[0].data[22] << 8 | frames[0].data[23], 90);
    EXPECT_EQ(spray_->SectionMask(), 0x1005u);
    EXPECT_EQ(static_cast<ControlModule::Spray&>(*spray_).SectionCount(), 13); // the section interface too
    EXPECT_TRUE(spray_->IsAwaiting(true));

    // The reply: a reply names the type first, then the address. Its words hold a DLE and an ETX too.
    const Bytes reply = StatusReply(0x13, 0x1003, 253, 310, 72, 0x0310, 1000, 128);
    ASSERT_TRUE(Answer(Encoded(112, 114, reply), [&] { return !spray_->IsAwaiting(false); }));
    const Module_Lunvesk::StateBlock state = spray_->State();
    EXPECT_EQ(spray_->StatusByte(), 0x13);
    EXPECT_TRUE(state.Flags[0] && state.Flags[1] && state.Flags[4]);
    EXPECT_FALSE(state.Flags[2] || state.Flags[3]);
    EXPECT_DOUBLE_EQ(state.RateNow, 409.9);
    EXPECT_DOUBLE_EQ(state.FlowPerMinute, 25.3);
    EXPECT_DOUBLE_EQ(state.Pressure, 310);
    EXPECT_DOUBLE_EQ(state.Reading, 7.2);
    EXPECT_EQ(state.Count, 0x0310u);
    EXPECT_DOUBLE_EQ(state.Level, 128 * 13 / 256.0);
    // Into the guidance thread's applicator state.
    const ApplicatorState& application = implement_.Applicator.State();
    EXPECT_DOUBLE_EQ(application.RateNow, 409.9);
    EXPECT_DOUBLE_EQ(application.FlowPerMinute, 25.3);
    EXPECT_DOUBLE_EQ(application.Pressure, 310);

    // The counters add up; the feed takes its own and leaves the other.
    ASSERT_TRUE(Answer(Encoded(112, 114, reply), [&] { return spray_->State().Count == 2 * 0x0310u; }));
    EXPECT_DOUBLE_EQ(spray_->TakeFeedPulses(), 200.0);
    EXPECT_DOUBLE_EQ(spray_->TakeFeedPulses(), 0.0);
    EXPECT_DOUBLE_EQ(spray_->State().PulseSum, 200.0);
    EXPECT_EQ(link_.FrameCounts().Accepted, 2u);
}

TEST_F(MerivaneLink, ABadReplyIsDroppedAndCountedAndTheBoxTimesOut) {
    OpenAndWait();
    ASSERT_EQ(PollAfterPeriod(*spray_).size(), 1u);

    std::string bad = Encoded(112, 114, StatusReply(1, 500, 0, 0, 0, 0, 0, 0));
    bad[bad.size() - 2] = static_cast<char>(bad[bad.size() - 2] ^ 0x01);
    std::string truncated = Encoded(112, 114, StatusReply(1, 500, 0, 0, 0, 0, 0, 0)).substr(0, 12) + "\x03";
    ASSERT_TRUE(Answer(bad + truncated,
                       [&] { return link_.FrameCounts().BadChecksum + link_.FrameCounts().BadLength == 2; }));
    EXPECT_TRUE(spray_->IsAwaiting(false));
    EXPECT_EQ(spray_->State().RateNow, 0.0);
    EXPECT_EQ(implement_.Applicator.State().RateNow, 0.0);

    clock_.Advance(149000);
    EXPECT_FALSE(spray_->CheckTimeout());
    EXPECT_TRUE(spray_->IsAwaiting(true));
    clock_.Advance(1000);
    EXPECT_TRUE(spray_->CheckTimeout());
    EXPECT_TRUE(spray_->IsTimedOut());
    EXPECT_FALSE(spray_->IsAwaiting(true));
    EXPECT_TRUE(spray_->IsAwaiting(false));

    // The echo of a status message clears the time-out but still awaits the status reply.
    Bytes echo(34, 0);
    echo[0] = 96;
    ASSERT_TRUE(Answer(Encoded(112, 114, echo), [&] { return !spray_->IsTimedOut(); }));
    EXPECT_TRUE(spray_->IsAwaiting(false));
}

// A one-shot command goes out on every second period, any other only when it changes; the status
// message takes the periods between.
TEST_F(MerivaneLink, CommandsGoOutOnEverySecondPeriodBetweenStatusMessages) {
    OpenAndWait();
    auto next = [&] {
        const auto frames = PollAfterPeriod(*spray_);
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? Bytes() : frames[0].data;
    };
    spray_->SetCommand(5);
    EXPECT_EQ(next(), (Bytes{112, 0, 5}));
    EXPECT_EQ(next().size(), 34u);
    EXPECT_EQ(next().size(), 34u); // not again: it has not changed
    spray_->SetCommand(1);
    EXPECT_EQ(next().size(), 34u); // the other period
    EXPECT_EQ(next(), (Bytes{112, 0, 1}));
    EXPECT_EQ(next().size(), 34u);
    EXPECT_EQ(next(), (Bytes{112, 0, 1}));
    spray_->SetFlag(0, true);
    EXPECT_EQ(next().size(), 34u);
    EXPECT_EQ(next(), (Bytes{112, 0, 3}));
    spray_->SetCommand(0);
    spray_->SetFlag(0, false);
    EXPECT_EQ(next().size(), 34u);
    spray_->SetCommand(5);
    EXPECT_EQ(next(), (Bytes{112, 0, 5})); // cleared by the command 0, so sent again
}

// The status message's fields, from the setup block, the flags and the section word.
TEST(MerivaneStatus, TheStatusMessageCarriesTheSetupFlagsAndSections) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool flags[4];
        bool priority;
        bool pressure;
        uint8_t stepMode;
        bool bypass;
        uint32_t word;
        uint8_t count;
        // Expected: flags byte, section field, count, mode, step byte.
        uint8_t flagByte;
        uint32_t field;
        uint8_t countByte;
        uint8_t modeByte;
        uint8_t stepByte;
    };
    const Case cases[] = {
        {"single line", 0, {}, false, false, 0, false, 0xFFFF, 20, 0x00, 0x7FFF, 15, 0, 0},
        {"no section on", 0, {}, false, false, 0, false, 0, 4, 0x40, 0, 4, 0, 0},
        {"flag 0 rules", 0, {true, true, true, true}, false, false, 0, false, 1, 4, 13, 1, 4, 0, 0},
        {"flag 1", 0, {false, true}, false, false, 0, false, 1, 4, 19, 1, 4, 0, 0},
        {"flags 2 and 3", 0, {false, false, true, true}, false, false, 0, false, 1, 4, 0x63, 1, 4, 0, 0},
        {"mode 1", 1, {}, true, true, 2, true, 0xFFFF, 20, 0x80, 0x1FFF, 14, 1, 1},
        {"mode 2", 2, {}, true, true, 1, false, 0x1A5, 20, 0x80, 0xA5A5, 7, 2, 0},
        {"priority without lines", 0, {}, true, true, 2, false, 1, 3, 0x00, 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module_Lunvesk box;
        Module_Lunvesk::SetupBlock setup;
        setup.Line2.Mode = c.mode;
        setup.Line2.Priority = c.priority;
        setup.Line2.StepMode = c.stepMode;
        setup.Pressure.Enable = c.pressure;
        setup.Pressure.Offset = -5;
        setup.BypassValve = c.bypass;
        setup.SlowHold = 70000; // limited to 0xFFFE
        setup.CtrlTime = 250;   // at most 100
        box.SetSetup(setup);
        for (uint8_t i = 0; i < 4; ++i)
            box.SetFlag(i, c.flags[i]);
        box.SetSectionCount(c.count);
        uint8_t out[Module_Lunvesk::kStatusLength];
        box.BuildStatus(out, c.word);

        const bool lines = c.mode == 1 || c.mode == 2;
        EXPECT_EQ(out[0], 96);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], c.flagByte);
        EXPECT_EQ(out[5] << 24 | out[6] << 16 | out[7] << 8 | out[8], 6500); // pulses per litre x 10
        EXPECT_EQ(out[11] << 8 | out[12], 0xFFFE);
        EXPECT_EQ(out[13] << 8 | out[14], lines ? 325 : 0);
        EXPECT_EQ(out[15] << 8 | out[16], lines ? 165 : 0);
        EXPECT_EQ(out[17], 100);
        EXPECT_EQ(out[18] << 8 | out[19], 0xFFFB);              // -5
        EXPECT_EQ(out[20] << 8 | out[21], c.bypass ? 8000 : 0); // value A 8.0, value B 0
        EXPECT_EQ(out[24] | out[25] << 8 | out[26] << 16 | out[27] << 24, static_cast<int>(c.field));
        EXPECT_EQ(out[28], c.countByte);
        EXPECT_EQ(out[29], c.modeByte);
        EXPECT_EQ(out[30], c.stepByte);
        EXPECT_EQ(out[31], c.pressure ? 1 : 0);
        EXPECT_EQ(out[32], 0);
        EXPECT_EQ(out[33], 1);
    }
}

TEST_F(MerivaneLink, TheHandOverGivesTheBoxTheApplicatorSetupAndTheFirstBinsRate) {
    ApplicatorType& applicator = implement_.Applicator;
    applicator.Setup().PulsesPerLitre = 700;
    applicator.Setup().Line2.Mode = 2;
    BinType& bin = applicator.Bins.At(0);
    bin.Setup().Rate.Area = 120;
    bin.State().PrescriptionRate = 95;
    bin.State().PrescriptionValid = 0;
    spray_->TakeApplicatorSetup(applicator);
    EXPECT_EQ(spray_->Setup().PulsesPerLitre, 700.0);
    EXPECT_EQ(spray_->Setup().Line2.Mode, 2);
    EXPECT_EQ(spray_->Setup().Rate, 120.0);
    bin.State().PrescriptionValid = 1;
    spray_->TakeApplicatorSetup(applicator);
    EXPECT_EQ(spray_->Setup().Rate, 95.0);
    bin.State().PrescriptionEnabled = 0;
    spray_->TakeApplicatorSetup(applicator);
    EXPECT_EQ(spray_->Setup().Rate, 120.0);
}

// ---- the switch box ----

TEST_F(MerivaneLink, TheSwitchBoxsMasksLandInTheWorkingSetupAndAreReported) {
    ImplementTypeStatic pages; // the record the pages edit: never reached from here
    OpenAndWait();
    const auto request = PollAfterPeriod(*box_);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].first, Module_SwitchBox::kAddress);
    EXPECT_EQ(request[0].data, (Bytes{80, 0, 0, 0}));
    EXPECT_TRUE(box_->IsAwaiting(false));

    // Switch 0 in state 2, switch 1 in state 3: master on, section 1 off.
    ASSERT_TRUE(
        Answer(Encoded(112, 128, SwitchReply(0x0000000E, 0x37)), [&] { return !box_->IsAwaiting(false); }));
    EXPECT_TRUE(box_->Master());
    EXPECT_EQ(box_->OnMask(), 0u);
    EXPECT_EQ(box_->OffMask(), 1u);
    EXPECT_EQ(box_->ModeNibble(), 7);
    const ApplicatorSetup& working = implement_.Setup().Applicator;
    EXPECT_EQ(working.SwitchEnable, Bits256(0xFFFFFFFEu));
    EXPECT_EQ(working.SwitchForce, Bits256(0u));
    EXPECT_EQ(implement_.Applicator.State().ApplicationOn, 1);
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(pages.Setup().Applicator.SwitchEnable, Bits256());

    // The same switches again: nothing to copy back. Sections 2 and 3 on (switches 2 and 3 in state 2),
    // master off.
    ASSERT_TRUE(Answer(Encoded(112, 128, SwitchReply(0x0000000E, 0)),
                       [&] { return link_.FrameCounts().Accepted == 2; }));
    EXPECT_EQ(notices_, 1);
    ASSERT_TRUE(Answer(Encoded(112, 128, SwitchReply(0x000000A0, 0)),
                       [&] { return link_.FrameCounts().Accepted == 3; }));
    EXPECT_FALSE(box_->Master());
    EXPECT_EQ(box_->OnMask(), 6u);
    EXPECT_EQ(working.SwitchEnable, Bits256(0xFFFFFFFFu));
    EXPECT_EQ(working.SwitchForce, Bits256(6u));
    EXPECT_EQ(implement_.Applicator.State().ApplicationOn, 0);
    EXPECT_EQ(notices_, 2);

    // With a static start the switch leaves the master alone.
    implement_.Setup().StaticStart = true;
    ASSERT_TRUE(Answer(Encoded(112, 128, SwitchReply(0x00000002, 0)), [&] { return box_->Master(); }));
    EXPECT_EQ(implement_.Applicator.State().ApplicationOn, 0);
}

// Each reply reaches every enabled box of its type and address, and no other.
TEST_F(MerivaneLink, TwoSwitchBoxesBothHearTheirRepliesAndADisabledOneDoesNot) {
    auto* second = new Module_SwitchBox;
    link_.AddModule(second);
    auto feed = [&](const std::string& wire) {
        link_.TakeBytes(reinterpret_cast<const uint8_t*>(wire.data()), static_cast<uint32_t>(wire.size()));
    };
    feed(Encoded(112, 128, SwitchReply(0x0000000E, 0)));
    EXPECT_TRUE(box_->Master());
    EXPECT_TRUE(second->Master());
    EXPECT_EQ(second->OffMask(), 1u);
    EXPECT_EQ(spray_->State().Status, 0); // another address

    second->SetEnabled(false);
    feed(Encoded(112, 128, SwitchReply(0, 0)));
    EXPECT_FALSE(box_->Master());
    EXPECT_TRUE(second->Master());

    // A request-shaped frame (address first) reaches nobody.
    feed(Encoded(128, 112, SwitchReply(0x0000000E, 0)));
    EXPECT_FALSE(box_->Master());
}

// ---- the section sentence ----

TEST(MerivaneSentence, ThirteenSectionItemsWithTheirXorChecksum) {
    char out[64];
    const size_t length = Module_Lunvesk::BuildSentence(0x0005, out);
    const std::string body = std::string("\x01SOC\x02"
                                         "6C,1,0,1") +
                             ",0,0,0,0,0,0,0,0,0,0" + "\x03";
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", unsigned{sum});
    EXPECT_EQ(std::string(out, length), body + hex + "\x04");

    // Bit 13 and above are not sections of the sentence.
    const size_t all = Module_Lunvesk::BuildSentence(0xFFFFFFFF, out);
    EXPECT_EQ(std::string(out, all).substr(7, 26), ",1,1,1,1,1,1,1,1,1,1,1,1,1");
}

TEST_F(MerivaneLink, TheSectionSentenceGoesOutEveryPeriodAt9600Baud) {
    spray_->SetSectionWord(0x0005);
    implement_.Applicator.State().ApplicationOn = 1;
    link_.PortSetting->Port = 0;
    EXPECT_FALSE(spray_->SendSections(link_));
    EXPECT_FALSE(link_.Port().IsOpen());

    link_.PortSetting->Port = kPort;
    EXPECT_TRUE(spray_->SendSections(link_)); // opens and stamps
    EXPECT_EQ(link_.Port().GetBaud(), Module_Lunvesk::kSentenceBaud);
    EXPECT_EQ(peer_.Drain(), "");
    clock_.Advance(199000);
    EXPECT_TRUE(spray_->SendSections(link_));
    EXPECT_EQ(peer_.Drain(), "");
    clock_.Advance(1000);
    EXPECT_TRUE(spray_->SendSections(link_));
    char expected[64];
    const size_t length = Module_Lunvesk::BuildSentence(0x0005, expected);
    EXPECT_EQ(peer_.Receive(length), std::string(expected, length));
    // What comes in is thrown away.
    peer_.Send("x");
    ASSERT_TRUE(Eventually([&] { return link_.Port().BytesAvailable() == 1; }));
    EXPECT_TRUE(spray_->SendSections(link_));
    EXPECT_EQ(link_.Port().BytesAvailable(), 0u);

    spray_->SetSectionWord(0);
    clock_.Advance(200000);
    EXPECT_TRUE(spray_->SendSections(link_));
    EXPECT_EQ(implement_.Applicator.State().ApplicationOn, 0); // master follows the section word
    peer_.Drain();

    // The framed protocol takes the port back at the boxes' rate.
    ASSERT_TRUE(link_.Poll());
    EXPECT_EQ(link_.Port().GetBaud(), 19200u);
}

// The spray pages set the box's values on the GUI thread while the guidance thread sends them.
TEST_F(MerivaneLink, ThePagesValuesAreHandedOverWhole) {
    OpenAndWait();
    std::atomic<bool> stop{false};
    std::thread pages([&] {
        Module_Lunvesk::SetupBlock setup;
        for (uint32_t i = 0; !stop.load(); ++i) {
            setup.Rate = i % 2 ? 100 : 200;
            setup.SlowHold = setup.Rate;
            spray_->SetSetup(setup);
            spray_->SetSectionWord(i);
            spray_->SetFlag(i % 4, i % 3 == 0);
            spray_->SetBypassValues(i * 0.5, 1);
            spray_->SetCommand(static_cast<int32_t>(i % 3));
        }
    });
    for (int i = 0; i < 500; ++i) {
        uint8_t out[Module_Lunvesk::kStatusLength];
        spray_->BuildStatus(out, spray_->SectionWord());
        // Rate and slow hold come from one setup, never from two.
        const int rate = out[3] << 8 | out[4];
        const int slowHold = out[11] << 8 | out[12];
        ASSERT_EQ(rate, slowHold * 10);
        clock_.Advance(Merivane::Module::kPeriodMicroseconds);
        spray_->Poll();
        peer_.Drain();
    }
    stop.store(true);
    pages.join();
}

} // namespace
