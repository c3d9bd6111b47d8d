// The Sauer-Danfoss valves on the virtual bus: the parameter protocol, the start-up and read-back, the
// periodic spool demand, the engage writes and their watch, the status word with its grace counter,
// the download with its scale table, pauses and refusals.

#include "Module_ControlSD.h"

#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

namespace {

using CAN::Ordanix::Module_ControlSD;
using CAN::Ordanix::Module_ControlSD_Implement;

// The valves differ in their address, 1D for the vehicle and 1E for the implement, and both talk
// to 01. The answering identifier swaps the last two bytes.
constexpr uint32_t kVehicleValve = 0x0CEF011D;   // from the valve
constexpr uint32_t kToVehicleValve = 0x0CEF1D01; // to it
constexpr uint32_t kImplementValve = 0x0CEF011E;
constexpr uint32_t kToImplementValve = 0x0CEF1E01;

// One parameter frame as (parameter, value); a read has the value -1.
struct Parameter {
    uint32_t ms;
    int parameter;
    // Wider than the 16 bits on the wire, so that -1 cannot be mistaken for a written value such
    // as 0xFFFF.
    int value;
    // Lets whole vectors of frames be compared, time included, so an expectation fixes order and
    // pauses along with the values.
    friend bool operator==(const Parameter&, const Parameter&) = default;
};

// GoogleTest prints through this operator, which makes a failed comparison readable as times and
// parameters.
std::ostream& operator<<(std::ostream& out, const Parameter& p) {
    return out << "{" << p.ms << " ms, " << p.parameter << " = " << p.value << "}";
}

// The fixture plays the valve. It remembers the identifiers of the valve discovered last, and
// SendReply and Parameters use these without being told which valve is meant.
class ValveTest : public OwnBusTest {
protected:
    // A valve found by its answer to the discovery read, and started by its role.
    template <class T = Module_ControlSD> T& Discover(uint32_t from = kVehicleValve) {
        Open();
        // Both identifiers must be set before Reply, which sends from from_.
        from_ = from;
        to_ = from == kVehicleValve ? kToVehicleValve : kToImplementValve;
        // An answer for parameter 4096 is what brings the driver into being; its value 0 is a
        // spool position of zero.
        Reply(4096, 0);
        T* valve = OwnModule<T>();
        EXPECT_NE(valve, nullptr);
        return *valve;
    }
    template <class T = Module_ControlSD> T& Started(uint32_t from = kVehicleValve) {
        T& valve = Discover<T>(from);
        // The last read of the start-up goes out at 1000 ms, so after 1200 ms the queue has run
        // empty, and Take drops what it sent.
        Run(1200);
        Take();
        return valve;
    }
    // Parameter and value both go low byte first: 4096 is 0x1000 and travels as 00 10.
    void SendReply(uint16_t parameter, uint16_t value) {
        Send(CAN::ID(from_),
             {uint8_t(parameter), uint8_t(parameter >> 8), uint8_t(value), uint8_t(value >> 8)});
    }
    void Reply(uint16_t parameter, uint16_t value) {
        SendReply(parameter, value);
        Service();
    }
    // The parameter frames sent to the valve; with periodic false, without the 50 ms spool writes, the
    // status reads and the readings.
    std::vector<Parameter> Parameters(bool periodic = false) {
        // The length tells the kind of frame: one word is a read and two are a write. Frames left
        // out as cyclic are gone from the record too, since TakeOf has already removed them.
        std::vector<Parameter> out;
        for (const HeardFrame& heard : TakeOf(CAN::ID(to_))) {
            const std::vector<uint16_t> words = Words(heard.frame);
            const int parameter = words.empty() ? -1 : words[0];
            const int value = words.size() > 1 ? words[1] : -1;
            // The sign of the value matters here. A write to 4098 belongs to the start-up and the
            // engage and is kept, while a read of 4098 is the periodic status poll.
            const bool cyclic = (parameter == 4096 && value >= 0) || (parameter == 4098 && value < 0) ||
                                ((parameter == 2304 || parameter == 2305) && value < 0);
            if (periodic || !cyclic) out.push_back(Parameter{heard.ms, parameter, value});
        }
        return out;
    }
    uint32_t from_ = kVehicleValve;
    uint32_t to_ = kToVehicleValve;
};

TEST_F(ValveTest, TheDiscoveryReplyMakesTheValveDriverOnTheMirroredIdentifier) {
    Module_ControlSD& valve = Discover();
    // As with other nodes on this bus, the type code is the low 24 bits of the identifier and the
    // node number ends in its low 16 bits, 011D.
    EXPECT_EQ(valve.Node, 0x3011Du);
    EXPECT_EQ(valve.TypeCode(), 0xEF011Du);
    EXPECT_FALSE(valve.IsImplementController());
    EXPECT_TRUE(valve.HasBuiltInSwitch());
    EXPECT_TRUE(valve.HasBuiltInAngleSensor());
    EXPECT_TRUE(valve.CanReverseInput());
    EXPECT_FALSE(valve.IsVersionBelow4());
    EXPECT_EQ(vehicle_.Modules.Control.Get(), static_cast<ControlModule::Control*>(&valve));
    EXPECT_FALSE(valve.SetLinkedModules(nullptr, nullptr));
    EXPECT_EQ(std::string(valve.StatusText().NarrowText()), "ValveSD[0x3011d](0.00s)");

    // This moves from_ and to_ to the implement valve. Its driver must register with implement_,
    // not with vehicle_.
    Module_ControlSD_Implement& implement = Discover<Module_ControlSD_Implement>(kImplementValve);
    EXPECT_EQ(implement.TypeCode(), 0xEF011Eu);
    EXPECT_TRUE(implement.IsImplementController());
    EXPECT_EQ(implement_.Modules.Control.Get(), static_cast<ControlModule::Control*>(&implement));
    EXPECT_FALSE(implement_.Start()) << "the implement valve is no implement steering controller";
}

TEST_F(ValveTest, StartWritesTheStartWordsThenReadsTheSetupBackWithPauses) {
    Discover();
    // Steps of 10 ms are fine enough to show the 50 ms pause after the first write.
    Run(1200, 10);
    // The two start words come first, then after 150 ms the reads, 100 ms apart so that each can
    // be answered before the next.
    EXPECT_EQ(Parameters(), (std::vector<Parameter>{
                                {0, 4098, 2048},
                                {50, 1299, 0},
                                {200, 311, -1},
                                {300, 312, -1},
                                {400, 313, -1},
                                {500, 1537, -1},
                                {600, 1024, -1},
                                {700, 1026, -1},
                                {800, 1296, -1},
                                {900, 1027, -1},
                                {1000, 2320, -1},
                            }));
    // No sleep was requested: the pauses pass between service cycles, so the bus keeps being
    // served meanwhile.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(ValveTest, TheSpoolDemandGoesOutEvery50MsWithAStatusReadAndTheReadingsEverySecond) {
    Module_ControlSD& valve = Started();
    // A half rounds away from zero here, 1000.5 to 1001. The call also sends a command at once,
    // which is the extra one in the count of 21.
    valve.SetTarget(1000.5);
    Listen();
    Run(1000, 10);
    int spool = 0, status = 0, readings = 0;
    for (const Parameter& p : Parameters(true)) {
        if (p.parameter == 4096) {
            ++spool;
            EXPECT_EQ(p.value, 1001);
        }
        // The negative value picks the reads, as parameter 4098 is also written.
        if (p.parameter == 4098 && p.value < 0) ++status;
        if (p.parameter == 2304) ++readings;
    }
    EXPECT_EQ(spool, 21) << "the command at once, then one every 50 ms";
    EXPECT_EQ(status, 20);
    EXPECT_EQ(readings, 1);
}

TEST_F(ValveTest, RateAndTargetScaling) {
    Module_ControlSD& valve = Started();
    // Full scale is 32767 for 100 percent. The spool value is cut towards zero, 50 giving 16383.5
    // and so 16383, while LastRate is rounded, -10.6 giving -11. Beyond 100 percent the spool is
    // limited but LastRate keeps the 200. Infinity becomes a demand of 0.
    const struct {
        double percent;
        int spool;
        int16_t lastRate;
    } cases[] = {{50, 16383, 50},
                 {200, 32767, 200},
                 {-10.6, -3473, -11},
                 {-200, -32767, -200},
                 {std::numeric_limits<double>::infinity(), 0, 0}};
    for (const auto& c : cases) {
        valve.LastTarget = 3;
        valve.SetRate(c.percent, false);
        // A negative demand travels as two's complement, so -3473 is heard as 62063.
        EXPECT_EQ(Parameters(true), (std::vector<Parameter>{{NowMs(), 4096, uint16_t(int16_t(c.spool))}}))
            << c.percent;
        EXPECT_EQ(valve.LastRate, c.lastRate);
        EXPECT_EQ(valve.LastTarget, 0);
    }
    // With true the call must send nothing.
    valve.SetRate(10, true);
    EXPECT_TRUE(Parameters(true).empty());
    // The limit is symmetrical, -32767 or 0x8001, so the value 0x8000 is not reached.
    valve.SetTarget(-40000);
    EXPECT_EQ(valve.LastTarget, -32767);
    EXPECT_EQ(valve.LastRate, 0);
    EXPECT_EQ(Parameters(true), (std::vector<Parameter>{{NowMs(), 4096, 0x8001}}));
}

TEST_F(ValveTest, EngageWritesGoOutWithPausesAndASwitchOffDropsTheRest) {
    Module_ControlSD& valve = Started();
    const uint32_t t0 = NowMs();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    EXPECT_TRUE(valve.IsModeActive());
    Listen();
    Run(300, 10);
    // Parameter 1025 selects the mode, 1 here and 0 for the automatic mode below. The engage
    // itself, 4097 = 1, comes last, 150 ms after the request.
    EXPECT_EQ(Parameters(),
              (std::vector<Parameter>{{t0, 1025, 1}, {t0 + 100, 4098, 0xFFFF}, {t0 + 150, 4097, 1}}));

    vehicle_.Engage(false, false);
    // Discards the frames of this switch-off so that the second sequence is compared alone.
    Parameters();

    // Automatic mode, then off half-way: the off goes at once and nothing of the engage follows it.
    const uint32_t t1 = NowMs();
    ASSERT_TRUE(vehicle_.DriveAtRate(true, 5, false));
    Listen();
    // 60 ms lies between the first write, sent at once, and the second, due at 100 ms. The
    // switch-off must remove the two still waiting, or 4097 = 1 would engage the valve after it
    // was told to let go.
    Run(60, 10);
    vehicle_.Engage(false, false);
    Listen();
    Run(300, 10);
    EXPECT_EQ(Parameters(), (std::vector<Parameter>{{t1, 1025, 0}, {t1 + 60, 4097, 0}}));
    EXPECT_FALSE(valve.IsModeActive());
    // An off that was asked for is not announced like the drop-out in the next test.
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(ValveTest, AnUnconfirmedEngageIsSwitchedOffAfterOneSecondAndTheSpoolDemandIsCleared) {
    Module_ControlSD& valve = Started();
    // A demand other than 0 is needed beforehand, or the check that it is cleared would prove
    // nothing.
    valve.SetRate(50, false);
    const uint32_t t0 = NowMs();
    vehicle_.Engage(true, false);
    Listen();
    // No reply is sent, so the engage stays unconfirmed and the watch runs out at 1000 ms.
    Run(1100);
    const std::vector<Parameter> frames = Parameters(true);
    std::vector<Parameter> offs;
    for (const Parameter& p : frames)
        if (p.parameter == 4097 && p.value == 0) offs.push_back(p);
    // The driver's own off, then the role's as it lets the valve go.
    EXPECT_EQ(offs, (std::vector<Parameter>{{t0 + 1000, 4097, 0}, {t0 + 1000, 4097, 0}}));
    // After the off the periodic spool writes carry no demand.
    for (const Parameter& p : frames) {
        // Spool writes in the same millisecond as the off are left out; the zero demand is
        // required from the next millisecond on.
        if (p.parameter == 4096 && p.ms > t0 + 1000) {
            EXPECT_EQ(p.value, 0);
        }
    }
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{3}) << "the node saw its valve drop out";
}

TEST_F(ValveTest, TheStatusWordIsComposedFromTheValvesReplies) {
    Module_ControlSD& vehicleValve = Started();
    // Bits 0 and 1 together read as engaged, 0x8000, while bit 0 without bit 1 gives 0x4000. The
    // others map one by one: 0x04 to 0x01, 0x08 to 0x02, 0x40 to 0x24, 0x80 to 0x08 and 0x800 to
    // 0x10. So 0x0005 becomes 0x4001 and 0x0044 becomes 0x0025.
    const struct {
        uint16_t value;
        uint16_t status;
    } cases[] = {{0x0005, 0x4001}, {0x0003, 0x8000}, {0x0044, 0x0025}, {0x0008, 0x0002},
                 {0x0080, 0x0008}, {0x0800, 0x0010}, {0x0000, 0x0000}};
    for (const auto& c : cases) {
        // No engage was requested in this test, so there is no grace: 0x8000 disappears with the
        // reply right after 0x0003.
        Reply(4098, c.value);
        EXPECT_EQ(vehicleValve.StatusWord, c.status) << std::hex << c.value;
    }
    // A reply for 4097 reaches the switch state as well, not just one for 4098.
    Reply(4097, 0x0044);
    EXPECT_TRUE(vehicleValve.IsEngageSwitchOn());
    EXPECT_FALSE(vehicleValve.IsOverride());
    // 0x0880 combines 0x80 and 0x800, which set the override and the auxiliary bit at once.
    Reply(4098, 0x0880);
    EXPECT_TRUE(vehicleValve.IsOverride());
    EXPECT_TRUE(vehicleValve.IsAuxiliaryOn());

    Module_ControlSD_Implement& implementValve = Started<Module_ControlSD_Implement>(kImplementValve);
    Reply(4098, 0x0044);
    // The same reply gives 0x0025 on the vehicle valve: on the implement valve 0x40 sets 0x04
    // without 0x20.
    EXPECT_EQ(implementValve.StatusWord, 0x0005);
}

TEST_F(ValveTest, ReverseSwapsTheOutputs) {
    Module_ControlSD& valve = Started();
    Reply(4098, 0x0004);
    EXPECT_TRUE(valve.IsOutputOn());
    EXPECT_FALSE(valve.IsOutput1On());
    ControlModule::Control::Setup setup = valve.SetupCopy();
    // The swap is made when the outputs are asked for. No new reply arrives between the setup
    // change and the checks, and the results still change places.
    setup.Output.Reverse = true;
    valve.ReplaceSetup(setup);
    EXPECT_FALSE(valve.IsOutputOn());
    EXPECT_TRUE(valve.IsOutput1On());
}

TEST_F(ValveTest, TheGraceCounterAfterAnEngageAndAfterAConfirmedReply) {
    Module_ControlSD& valve = Started();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    // Directly after the engage: eight replies without the engaged bit still show it, the ninth not.
    for (int reply = 1; reply <= 8; ++reply) {
        // 0x0002 lacks bit 0, the engaged bit, so each of these replies counts as a miss that the
        // grace covers.
        Reply(4098, 0x0002);
        EXPECT_EQ(valve.StatusWord, 0x8000) << reply;
    }
    Reply(4098, 0x0002);
    EXPECT_EQ(valve.StatusWord, 0x0000);
    EXPECT_FALSE(vehicle_.IsEngaged(false)) << "the node lets the valve go";

    // The node has released the valve, so it must be engaged anew before the second half.
    ASSERT_TRUE(vehicle_.Engage(true, false));
    // A confirmed reply buys one more miss than a fresh engage: nine replies keep 0x8000 and the
    // tenth clears it.
    Reply(4098, 0x0003);
    for (int reply = 1; reply <= 9; ++reply) {
        Reply(4098, 0x0002);
        EXPECT_EQ(valve.StatusWord, 0x8000) << reply;
    }
    Reply(4098, 0x0002);
    EXPECT_EQ(valve.StatusWord, 0x0000);
}

TEST_F(ValveTest, TheFirstMissAfterAConfirmedReplyReArmsAValveThatAsksForIt) {
    Module_ControlSD& valve = Started();
    vehicle_.Engage(true, false);
    Reply(4098, 0x0003);
    // Drops the frames of the engage, so that the re-arm writes stand alone in the record.
    Parameters();
    // 0x0402 is a miss with bit 0x0400 set, which asks for the re-arm. The driver writes 0x0400 to
    // 4098 and then 1 to 4097. The second, equal reply must add nothing, since the first miss
    // alone triggers this.
    Reply(4098, 0x0402);
    Reply(4098, 0x0402);
    EXPECT_EQ(Parameters(), (std::vector<Parameter>{{NowMs(), 4098, 0x0400}, {NowMs(), 4097, 1}}));
    EXPECT_EQ(valve.StatusWord, 0x8000);
}

TEST_F(ValveTest, ManyRepliesWithoutTheEngagedBitNeverReArmTheValveAgain) {
    Module_ControlSD& valve = Started();
    valve.SetEngage(1); // not through the node, which would let the valve go
    // 300 replies are more than the 256 steps of an 8-bit counter. The bytes are parameter 0x1002
    // = 4098 with the value 0x0402, the re-arm request of the test above. Receive is called
    // directly and no time passes, so neither the one-second watch nor the engage write due after
    // 150 ms comes into play.
    for (int reply = 0; reply < 300; ++reply)
        valve.Receive(
            CAN::Frame(CAN::ID(kVehicleValve), 0, 4, std::array<uint8_t, 4>{0x02, 0x10, 0x02, 0x04}.data()));
    Listen();
    for (const Parameter& p : Parameters())
        EXPECT_FALSE(p.parameter == 4097 && p.value == 1) << "a counter that wrapped would re-arm the valve";
    EXPECT_EQ(valve.StatusWord, 0);
}

TEST_F(ValveTest, SetupReadBack) {
    Module_ControlSD& valve = Started();
    // 15000 is the middle and 7500 counts away from it are full scale, so 311 and 313 in the
    // middle give a minimum and offset of 0, and 312 at 7500 gives the maximum of 65535.
    Reply(311, 15000);
    Reply(312, 7500);
    Reply(313, 15000);
    ControlModule::Control::Setup setup = valve.SetupCopy();
    EXPECT_EQ(setup.Output.Min, 0);
    EXPECT_EQ(setup.Output.Max, 65535);
    EXPECT_EQ(setup.Output.Offset, 0);
    EXPECT_FALSE(setup.Output.Reverse);

    // 311 above the middle and 313 below it mean reversed outputs. The distances convert back with
    // 65535 / 7500: 114 gives 996 and 6866 gives 59995. They were cut to whole numbers when
    // written, so 1000 and 60000 do not return exactly.
    Reply(311, 15114);
    Reply(312, 21866);
    Reply(313, 14886);
    setup = valve.SetupCopy();
    EXPECT_TRUE(setup.Output.Reverse);
    EXPECT_EQ(setup.Output.Min, 996);
    EXPECT_EQ(setup.Output.Max, 59995);
    EXPECT_EQ(setup.Output.Offset, 0);

    // The span is 3276800 divided by the reply, held at 32768: 1280 gives 2560, and both 100 and 1
    // give 32768. The 0 comes last, after a known value, to show that the old span stays.
    const struct {
        uint16_t value;
        uint16_t span;
    } spans[] = {{1280, 2560}, {100, 32768}, {1, 32768}, {0, 32768}};
    for (const auto& c : spans) {
        Reply(1024, c.value);
        EXPECT_EQ(valve.SetupCopy().Output.ErrorSpan, c.span) << "a 0 is refused, not divided by";
    }
    // 32767 is 100 percent, with rounding and an upper limit: 200 is 0.61 percent and becomes 1,
    // 100 is 0.31 and becomes 0, and 40000 is held at 100.
    const struct {
        uint16_t value;
        uint8_t rate;
    } rates[] = {{16384, 50}, {0, 0}, {40000, 100}, {100, 0}, {200, 1}};
    for (const auto& c : rates) {
        Reply(1027, c.value);
        EXPECT_EQ(valve.SetupCopy().ManualRate, c.rate) << c.value;
    }
    Reply(1026, 77);
    Reply(1537, 300);
    Reply(1296, 0x7FFF);
    setup = valve.SetupCopy();
    EXPECT_EQ(setup.Output.Threshold, 77);
    EXPECT_EQ(setup.Limit, 300);
    EXPECT_TRUE(valve.IsInputReversed());
    Reply(1296, 5);
    EXPECT_FALSE(valve.IsInputReversed());

    // Readings are signed thousandths, so 0xFFFF is -1 and reads -0.001. The spool position is
    // signed as well: 0xFF00 is -256.
    Reply(2304, 0xFFFF);
    Reply(2305, 1500);
    Reply(4096, 0xFF00);
    EXPECT_DOUBLE_EQ(valve.Reading1(), -0.001);
    EXPECT_DOUBLE_EQ(valve.Reading2(), 1.5);
    EXPECT_EQ(valve.Value(), -256);
}

TEST_F(ValveTest, AnEmptySetupMarksItBlank) {
    Module_ControlSD& valve = Started();
    // Three equal values put minimum, maximum and offset at 0, yet the setup does not count as
    // empty while the error span is set.
    Reply(311, 15000);
    Reply(312, 15000);
    Reply(313, 15000);
    EXPECT_EQ(valve.SetupCopy().Blank, 0) << "the span is still set";
    Reply(1024, 0);
    EXPECT_EQ(valve.SetupCopy().Blank, 0) << "a refused reply changes nothing";
    ControlModule::Control::Setup setup = valve.SetupCopy();
    // The span has to be cleared by hand, because a reply of 0 for 1024 is refused and cannot do
    // it.
    setup.Output.ErrorSpan = 0;
    valve.ReplaceSetup(setup);
    // The next accepted reply evaluates the setup again. The threshold of 5 that it brings does
    // not keep the setup from being blank.
    Reply(1026, 5);
    EXPECT_EQ(valve.SetupCopy().Blank, 1);
}

TEST_F(ValveTest, FramesOfAnotherFormatOrTooShortAreRefused) {
    Module_ControlSD& valve = Started();
    // A known value first: the frames below carry 5 for the same parameter, so a 100 that stays
    // shows that neither was used.
    Reply(4096, 100);
    const CAN::Frame otherFormat(CAN::ID(0x0CEB011D), 0, 4,
                                 std::array<uint8_t, 4>{0x00, 0x10, 0x05, 0x00}.data());
    const CAN::Frame tooShort(CAN::ID(kVehicleValve), 0, 3, std::array<uint8_t, 3>{0x00, 0x10, 0x05}.data());
    EXPECT_FALSE(valve.Receive(otherFormat));
    EXPECT_FALSE(valve.Receive(tooShort));
    EXPECT_EQ(valve.Value(), 100);
    // The bytes are parameter 0x3039, which is 12345. Returning true means the frame belonged to
    // this valve, even though its content is not used.
    EXPECT_TRUE(valve.Receive(
        CAN::Frame(CAN::ID(kVehicleValve), 0, 4, std::array<uint8_t, 4>{0x39, 0x30, 0, 0}.data())))
        << "an unknown parameter is taken and ignored";
}

// The download of a vehicle valve's setup (minimum 1000, maximum 60000, offset 0, span 1280, threshold 50,
// limit 300): every write and when it goes out.
TEST_F(ValveTest, TheDownloadOrderValuesAndPauses) {
    Module_ControlSD& valve = Started();
    ControlModule::Control::Setup setup;
    // In order: error span, minimum, maximum, offset, threshold and reverse.
    setup.Output = {1280, 1000, 60000, 0, 50, false};
    setup.Limit = 300;
    valve.ReplaceSetup(setup);
    const uint32_t t0 = NowMs();
    ASSERT_TRUE(valve.DownloadSetup());
    Listen();
    Run(5000);
    // The limits go out twice in different scales. On 30000 they are 1000 x 30000 / 65535 = 457
    // and 60000 x 30000 / 65535 = 27466, in 263 and 264. On 7500 they are 114 and 6866 around
    // 15000, so 311 to 314 are 14886, 8134, 15114 and 21866.
    const std::vector<std::pair<int, int>> writes = {
        {256, 5},    {272, 5},     {258, 150},  {274, 150},     {260, 152},     {276, 152},   {257, 2000},
        {273, 2000}, {259, 333},   {275, 333},  {263, 457},     {264, 27466},   {265, 0},     {266, 0},
        {267, 0},    {279, 0},     {280, 0},    {281, 457},     {282, 27466},   {283, 0},     {304, 6},
        {305, 2000}, {311, 14886}, {312, 8134}, {313, 15114},   {314, 21866},   {315, 15000}, {1280, 0},
        {1536, 1},   {1538, 1},    {1296, 0},   {1298, 0x3FFF}, {1297, 0x7FFF}, {1024, 2560}, {1026, 50},
        {1537, 300}, {288, 1},     {300, 1},    {528, 1},       {1539, 1},      {576, 1},     {592, 0},
        {1027, 0},   {65535, 1},
    };
    std::vector<Parameter> golden;
    // The first write waits 100 ms because the request to node 0 goes out at t0.
    uint32_t at = t0 + 100;
    for (const auto& [parameter, value] : writes) {
        golden.push_back(Parameter{at, parameter, value});
        // The pause belongs to the write just made, so the longer 200 ms delays its successor.
        // With 44 writes and three longer pauses before the last, 65535 goes out 100 + 4300 + 300
        // = 4700 ms after t0, inside the 5000 ms run.
        at += parameter == 1296 || parameter == 1298 || parameter == 1297 || parameter == 65535 ? 200 : 100;
    }
    EXPECT_EQ(Parameters(), golden);
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(ValveTest, TheDownloadStartsWithTheRequestToNode0) {
    Module_ControlSD& valve = Started();
    // The request goes out within the call's own millisecond, ahead of the paced writes.
    valve.DownloadSetup();
    Listen();
    ExpectFrames(TakeOf(CAN::ID(1, 0)), {{NowMs(), CAN::ID(1, 0).Value(), {}}});
}

TEST_F(ValveTest, TheScaleTable) {
    // The narrower scale, middle 6250 with 5000 to either side and mode 3, needs both an implement
    // valve and control type 2. A vehicle valve with type 2 keeps 15000 and 7500.
    const struct {
        bool implement;
        uint8_t controlType;
        uint16_t min, max;
        int16_t offset;
        bool reverse;
        // An offset of 1000 is 114 steps. It moves 311, 313 and 315 to 15114 and 312 to 15000 -
        // 7385 = 7615, while 314 would pass the end and is held at 22500. Reversing mirrors each
        // of them about 15000: 14886, 22385 and 7500.
        std::vector<int> volts; // 311 to 315
        int mode;               // 304
    } cases[] = {
        {false, 1, 0, 65535, 0, false, {15000, 7500, 15000, 22500, 15000}, 6},
        {false, 1, 0, 65535, 1000, false, {15114, 7615, 15114, 22500, 15114}, 6},
        {false, 1, 0, 65535, 1000, true, {14886, 22385, 14886, 7500, 14886}, 6}, // 314 held at 15000 - 7500
        {false, 2, 0, 65535, 0, false, {15000, 7500, 15000, 22500, 15000}, 6},
        {true, 2, 0, 65535, 0, false, {6250, 1250, 6250, 11250, 6250}, 3},
        {true, 1, 0, 65535, 0, false, {15000, 7500, 15000, 22500, 15000}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "implement " << c.implement << " control type " << int(c.controlType) << " offset "
                     << c.offset << " reverse " << c.reverse);
        // The control type is set before the valve is started, so each case begins with its own
        // value.
        Implement().ControlType = c.controlType;
        Module_ControlSD& valve =
            c.implement ? Started<Module_ControlSD_Implement>(kImplementValve) : Started();
        ControlModule::Control::Setup setup;
        setup.Output.Min = c.min;
        setup.Output.Max = c.max;
        setup.Output.Offset = c.offset;
        setup.Output.Reverse = c.reverse;
        valve.ReplaceSetup(setup);
        valve.DownloadSetup();
        Run(5000);
        std::vector<int> volts;
        // Stays -1 when parameter 304 is not written, a value no mode in the table has.
        int mode = -1;
        for (const Parameter& p : Parameters()) {
            if (p.parameter >= 311 && p.parameter <= 315) volts.push_back(p.value);
            if (p.parameter == 304) mode = p.value;
        }
        EXPECT_EQ(volts, c.volts);
        EXPECT_EQ(mode, c.mode);
    }
}

TEST_F(ValveTest, TheImplementValvesDownloadAndTheErrorSpanFloor) {
    Implement().ControlType = 2;
    Module_ControlSD_Implement& valve = Started<Module_ControlSD_Implement>(kImplementValve);
    ControlModule::Control::Setup setup;
    setup.Output.ErrorSpan = 0;
    setup.Output.Min = 10;
    setup.ManualRate = 50;
    setup.Working[1] = 0x7FFF;
    setup.Working[2] = 0x8001;
    valve.ReplaceSetup(setup);
    valve.DownloadSetup();
    Run(5000);
    // The map gives the final value of each parameter and the vector keeps the sequence, which the
    // input check at the end needs.
    std::map<int, int> values;
    std::vector<int> order;
    for (const Parameter& p : Parameters()) {
        values[p.parameter] = p.value;
        order.push_back(p.parameter);
    }
    EXPECT_EQ(values[1024], 20000) << "a span below 100 counts as 100";
    EXPECT_EQ(values[1536], 0);
    EXPECT_EQ(values[1538], 0);
    // Asked with count, since operator[] would insert a 0 for a missing parameter and hide that it
    // was not sent.
    EXPECT_EQ(values.count(1280), 0u) << "the vehicle valve's parameter only";
    EXPECT_EQ(values[592], 1);
    // 50 percent of 32767 is 16383.5, cut to 16383.
    EXPECT_EQ(values[1027], 16383);
    // The two ends are exchanged against the vehicle valve's download above, which writes 0 to
    // 1296 and 0x7FFF to 1297.
    EXPECT_EQ(values[1296], 0x7FFF) << "a reversed input";
    EXPECT_EQ(values[1297], 0);
    const std::vector<int> input(std::find(order.begin(), order.end(), 1296),
                                 std::find(order.begin(), order.end(), 1296) + 3);
    // 1298 goes between the two ends here as well, with no other parameter among the three.
    EXPECT_EQ(input, (std::vector<int>{1296, 1298, 1297}));
}

TEST_F(ValveTest, SteerType5MirrorsTheVehicleValve) {
    Vehicle().SteerType = 5;
    Module_ControlSD& valve = Started();
    valve.DownloadSetup();
    Run(5000);
    std::map<int, int> values;
    for (const Parameter& p : Parameters())
        values[p.parameter] = p.value;
    // Without steer type 5 the vehicle valve's download writes 1 to 1538 and 0 to 592.
    EXPECT_EQ(values[1538], 3);
    EXPECT_EQ(values[592], 1);
}

TEST_F(ValveTest, TheDownloadIsRefusedWhileEngagedAndTheSpoolDemandKeepsGoingDuringIt) {
    Module_ControlSD& valve = Started();
    vehicle_.Engage(true, false);
    EXPECT_FALSE(valve.DownloadSetup()) << "an engage waits";
    Reply(4098, 0x0003);
    EXPECT_FALSE(valve.DownloadSetup()) << "engaged";
    vehicle_.Engage(false, false);
    // The reply without the engaged bit tells the driver that the valve has let go; after it the
    // download is accepted again.
    Reply(4098, 0x0000);
    Run(100);
    Parameters();

    ASSERT_TRUE(valve.DownloadSetup());
    // The block works both ways: an engage refuses the download, and a running download refuses an
    // engage.
    EXPECT_FALSE(valve.CanEngage());
    Listen();
    // 100 cycles of 20 ms are 2000 ms, well short of the 4700 ms the paced writes take, so the
    // whole loop runs while the download is under way.
    for (int cycle = 0; cycle < 100; ++cycle) {
        const uint32_t now = NowMs();
        // The sign changes each cycle, so every call brings a new demand.
        valve.SetRate(cycle % 2 == 0 ? 10 : -10, false);
        Listen();
        int commands = 0;
        // Only frames stamped with the current time count, so a periodic write from an earlier
        // step cannot stand in for the immediate one.
        for (const Parameter& p : Parameters(true))
            if (p.parameter == 4096 && p.ms == now) ++commands;
        EXPECT_GE(commands, 1) << "the rate goes out in the cycle it is given, at " << now << " ms";
        Run(20);
    }
}

} // namespace
