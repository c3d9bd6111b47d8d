// The cycle's serial box link step by applicator type, on a pseudo-terminal: the plot-planting sentence
// (its text, checksum, period and baud rate, a change of port), the spray controller box's section
// sentence, the two boxes asked in turn, and the spray box's flow pulses counted into the applicator's
// total. The thread's cycle runs on the test's own thread; CAN goes over the virtual bus.

#include "GuideThread.h"

#include "GuideFlags.h"
#include "GuideMain.h"
#include "InterfaceModulePeer.h"
#include "NmeaText.h"
#include "TimeSource.h"
#include "UClock.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kPort = 6;
constexpr uint8_t kOtherPort = 7;

// The body with its checksum, worked out here: the XOR of everything between "$" and "*".
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (size_t i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return body + tail;
}

// A box that only records when it is asked; the test says when it answers.
class ScriptedBox : public Merivane::Module {
public:
    explicit ScriptedBox(std::vector<std::pair<int, uint32_t>>& asked, int name)
        : asked_(asked), name_(name) {}
    void Poll() override {
        asked_.push_back({name_, TickMicroseconds()});
        MarkRequest(true);
    }
    void Answer() { MarkReplied(); }

private:
    std::vector<std::pair<int, uint32_t>>& asked_;
    int name_;
};

class SerialBoxStep : public ::testing::Test {
protected:
    SerialBoxStep() {
        clock_.SetMonotonicMicroseconds(100000000);
        modes_.Simulate(false);
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus_);
        main_ = std::make_unique<GuideMain>();
        *Link().PortSetting = UCommPortSetup(kPort, 0);
    }
    ~SerialBoxStep() override {
        main_.reset();
        CAN::TransportSelection::Clear();
    }

    GuideThread& Thread() { return main_->Thread(); }
    Merivane::Manager& Link() { return Thread().SerialBoxLink(); }
    ApplicatorSetup& Settings() { return Thread().ImplementNode().Setup().Applicator; }
    ApplicatorState& Applicator() { return Thread().ImplementNode().State().Applicator; }
    void Cycle(uint32_t milliseconds = 20) {
        clock_.Advance(uint64_t(milliseconds) * 1000);
        Thread().Cycle();
    }
    void AddBoxes() {
        Link().AddModule(new Merivane::Module_Lunvesk);
        Link().AddModule(new Merivane::Module_SwitchBox);
    }
    // A status reply of the spray controller box with a rate word and a pulse word, as the port reads it.
    void SprayBoxReply(uint16_t rate, uint16_t pulses) {
        const uint8_t data[17] = {96, 1, 0, uint8_t(rate >> 8),   uint8_t(rate),   0, 0, 0, 0, 0,
                                  0,  0, 0, uint8_t(pulses >> 8), uint8_t(pulses), 0, 0};
        uint8_t frame[Merivane::kMaxEncodedFrame];
        const size_t size = Merivane::EncodeFrame(
            Merivane::Module_Lunvesk::kType, Merivane::Module_Lunvesk::kAddress, data, sizeof data, frame);
        Link().TakeBytes(frame, uint32_t(size));
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    CAN::VirtualBus bus_;
    InterfaceModulePeer peer_{kPort};
    std::unique_ptr<GuideMain> main_;
};

TEST(PlotSentenceFormat, NumbersAsThePlantingControllerReadsThem) {
    PlotSentence::Values values;
    const struct {
        double speed, distance;
        const char* body;
    } cases[] = {
        {0.0, 0.0, "$ZPV01,0.0000,0,0,0,-1,0.000,-1"},
        {-0.0, -0.0004, "$ZPV01,0.0000,0,0,0,-1,0.000,-1"},
        {-0.00004, 0, "$ZPV01,0.0000,0,0,0,-1,0.000,-1"},
        {1.23456, 12.3456, "$ZPV01,1.2346,0,0,0,-1,12.346,-1"},
        {-1.5, 0, "$ZPV01,-1.5000,0,0,0,-1,0.000,-1"},
        {NAN, INFINITY, "$ZPV01,0.0000,0,0,0,-1,0.000,-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        values.AlertDistance = c.distance;
        EXPECT_EQ(PlotSentence::Format(c.speed, values), Sentence(c.body));
    }
}

// Type 8: at 115200 baud, the first sentence 200 ms after the first cycle, then one every 200 ms, with the
// plot values the guidance events gave; what the controller sends is dropped.
TEST_F(SerialBoxStep, ThePlotPlantingSentenceGoesOutEvery200Milliseconds) {
    Settings().Type = 8;
    Cycle();
    ASSERT_TRUE(Link().Port().IsOpen());
    EXPECT_EQ(Link().Port().GetBaud(), 115200u);
    peer_.Send("$ACK\r\n");
    ASSERT_TRUE(Eventually([this] { return Link().Port().BytesAvailable() > 0; }));
    for (int i = 0; i < 9; ++i)
        Cycle();
    EXPECT_EQ(Link().Port().BytesAvailable(), 0u);
    EXPECT_EQ(peer_.Receive(1, std::chrono::milliseconds(50)), "") << "not before 200 ms";
    Cycle();
    // Standing still with no plot section matched.
    const std::string standing = Sentence("$ZPV01,0.0000,0,0,0,-1,0.000,-1");
    EXPECT_EQ(peer_.Receive(standing.size()), standing);

    PlotSentence::Values values;
    values.SectionsShown = true;
    values.SectionPlot = 12;
    values.LeftActive = true;
    values.LeftPlot = 3;
    values.AlertDistance = 4.5;
    values.RightPlot = 7;
    Thread().PlotPlanting().SetValues(values);
    for (int i = 0; i < 10; ++i)
        Cycle();
    const std::string plot = Sentence("$ZPV01,0.0000,1,12,1,3,4.500,7");
    EXPECT_EQ(peer_.Receive(plot.size()), plot);
    // A second of cycles: five sentences.
    for (int i = 0; i < 50; ++i)
        Cycle();
    EXPECT_EQ(peer_.Receive(5 * plot.size() + 1, std::chrono::milliseconds(300)),
              plot + plot + plot + plot + plot);
}

TEST_F(SerialBoxStep, AChangedPortReopensAt115200InTheNextCycle) {
    Pty other;
    peer_.Map(kOtherPort, other.Path());
    Settings().Type = 8;
    Cycle();
    Cycle(200);
    ASSERT_FALSE(peer_.Receive(1).empty());
    Link().PortSetting->Port = kOtherPort;
    Cycle();
    EXPECT_TRUE(Link().Port().IsOpen());
    EXPECT_EQ(Link().Port().GetPort(), kOtherPort);
    EXPECT_EQ(Link().Port().GetBaud(), 115200u);
    Cycle(200);
    const std::string standing = Sentence("$ZPV01,0.0000,0,0,0,-1,0.000,-1");
    EXPECT_EQ(other.Receive(standing.size()), standing);
    // No port set: closed, and nothing else is opened in its place.
    Link().PortSetting->Port = 0;
    Cycle(200);
    EXPECT_FALSE(Link().Port().IsOpen());
}

// Type 8: every line the receivers send also goes, with CR LF, to the planting controller on the serial
// box link, in the cycle that reads it; with another type it does not.
TEST_F(SerialBoxStep, ThePlantingControllerGetsTheReceiversLines) {
    constexpr uint8_t kReceiverPort = 8;
    Pty receiver;
    peer_.Map(kReceiverPort, receiver.Path());
    main_->Ports.At(0).settings = UCommPortSetup(kReceiverPort, 115200);
    main_->Receivers.At(0).Type = 0;
    main_->MerivanePort = UCommPortSetup(kPort, 0);
    Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    Settings().Type = 8;
    Cycle();
    ASSERT_TRUE(Link().Port().IsOpen());
    GPS::Port& port = *Thread().Receiver(0)->GetPort();
    ASSERT_TRUE(port.IsOpen());
    const std::string gga = Nmea("GPGGA,120000.00,2730.0,S,15300.0,E,4,12,0.8,30.0,M,40.0,M,,");
    receiver.Send(gga + "\r\nnot a sentence\r\n");
    ASSERT_TRUE(Eventually([&] { return port.BytesAvailable() >= gga.size() + 18; }));
    Cycle();
    const std::string echoed = gga + "\r\nnot a sentence\r\n";
    EXPECT_EQ(peer_.Receive(echoed.size() + 1, std::chrono::milliseconds(100)), echoed);
    EXPECT_NEAR(Thread().Receiver(0)->geodetic.position.y, -27.5, 1e-9);

    Settings().Type = 0;
    receiver.Send(gga + "\r\n");
    ASSERT_TRUE(Eventually([&] { return port.BytesAvailable() >= gga.size(); }));
    Cycle();
    EXPECT_EQ(port.BytesAvailable(), 0u);
    EXPECT_EQ(peer_.Receive(1, std::chrono::milliseconds(50)), "");
}

// Type 4: the spray controller box's own section sentence, at 9600 baud.
TEST_F(SerialBoxStep, TypeFourSendsTheSectionSentence) {
    AddBoxes();
    Settings().Type = 4;
    Link().SprayBox()->SetSectionWord(0x5);
    Cycle();
    ASSERT_TRUE(Link().Port().IsOpen());
    EXPECT_EQ(Link().Port().GetBaud(), Merivane::Module_Lunvesk::kSentenceBaud);
    Cycle(200);
    char sentence[64];
    const size_t length = Merivane::Module_Lunvesk::BuildSentence(0x5, sentence);
    EXPECT_EQ(peer_.Receive(length), std::string(sentence, length));
}

// The boxes are asked in turn: each request ends on the box's answer, or once its reply time is over.
TEST_F(SerialBoxStep, TheTwoBoxesAreAskedInTurn) {
    std::vector<std::pair<int, uint32_t>> asked;
    auto* spray = new ScriptedBox(asked, 0);
    Link().AddModule(spray);
    Link().AddModule(new ScriptedBox(asked, 1));
    Cycle();
    for (int i = 0; i < 40; ++i)
        Cycle();
    ASSERT_GE(asked.size(), 4u);
    for (size_t i = 1; i < asked.size(); ++i) {
        EXPECT_NE(asked[i].first, asked[i - 1].first) << i;
        // Nobody answers: each waits out its 150 ms.
        EXPECT_EQ(asked[i].second - asked[i - 1].second, 160000u) << i;
    }
    // The spray box answers at once: the switch box is asked in the next cycle.
    asked.clear();
    while (asked.empty() || asked.back().first != 0)
        Cycle();
    spray->Answer();
    Cycle();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, 1);
    EXPECT_EQ(asked[1].second - asked[0].second, 20000u);
}

// The spray box's flow pulses go into the applicator's total, by the meter's pulses per litre; without a
// usable constant they wait in the box. With "GuideMode" bit 8 the box's rate is the first bin's.
TEST_F(SerialBoxStep, TheSprayBoxsPulsesCountIntoTheTotal) {
    AddBoxes();
    Thread().ImplementNode().Setup().GuideMode = GuideNode_Implement::kSectionWidth;
    Cycle();
    ASSERT_TRUE(Link().Port().IsOpen());
    SprayBoxReply(123, 65); // 12.3, and 6.5 pulses
    Cycle();
    EXPECT_NEAR(Applicator().TotalQuantity, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(Thread().ImplementNode().Applicator.Bins.At(0).State().Rate, 12.3);

    Settings().PulsesPerLitre = 0;
    SprayBoxReply(123, 65);
    Cycle();
    EXPECT_NEAR(Applicator().TotalQuantity, 0.01, 1e-12);
    EXPECT_TRUE(std::isfinite(Applicator().TotalQuantity));
    Settings().PulsesPerLitre = 650;
    Cycle();
    EXPECT_NEAR(Applicator().TotalQuantity, 0.02, 1e-12);
    EXPECT_EQ(Link().SprayBox()->State().FeedPulses, 0.0);

    // Without the CAN devices there is no box to count.
    CanSimulated = true;
    SprayBoxReply(123, 65);
    Cycle();
    EXPECT_NEAR(Applicator().TotalQuantity, 0.02, 1e-12);
}

} // namespace
