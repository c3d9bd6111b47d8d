// The Reichhardt steering controller on the virtual bus: its eight-byte frames, the 50 ms command, the
// position demand, the position report and the bias adaptation.

#include "Module_ControlReichhardt.h"

#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using CAN::Ordanix::Module_ControlReichhardt;

// In the J1939 layout the last two bytes of an identifier are destination and source, so the two
// directions differ in nothing but the order of 1C and 03.
constexpr uint32_t kFromController = 0x0CEF1C03;
constexpr uint32_t kToController = 0x0CEF031C;

// The demand goes high byte first: kCentre is 32128 or 0x7D80, so bytes 2 and 3 are 0x7D and 0x80.
// The flags sit in byte 4 and the rest is filled with 0xFF.
std::vector<uint8_t> Command(uint16_t demand, uint8_t flags) {
    return {3, 0, uint8_t(demand >> 8), uint8_t(demand), flags, 0xFF, 0xFF, 0xFF};
}

// A test begins with Discover when it looks at the start-up frames, or with Started when it wants
// them out of the way.
class ReichhardtTest : public OwnBusTest {
protected:
    // The driver comes into being from a position report heard on the bus, so the frame has to go
    // out before OwnModule can find it.
    Module_ControlReichhardt& Discover() {
        Open();
        Position(kCentre, 0, 0);
        Module_ControlReichhardt* controller = OwnModule<Module_ControlReichhardt>();
        EXPECT_NE(controller, nullptr);
        return *controller;
    }
    // Take empties the record of the start-up frames, so that a test can count frames from zero.
    Module_ControlReichhardt& Started() {
        Module_ControlReichhardt& controller = Discover();
        Run(100);
        Take();
        return controller;
    }
    // Status is byte 4, state is byte 5 and the raw position follows high byte first. Position
    // adds the Service call that lets the driver see the frame.
    void SendPosition(uint16_t raw, uint8_t status, uint8_t state) {
        Send(CAN::ID(kFromController), {3, 1, 0, 0, status, state, uint8_t(raw >> 8), uint8_t(raw)});
    }
    void Position(uint16_t raw, uint8_t status, uint8_t state) {
        SendPosition(raw, status, state);
        Service();
    }
    // Taking removes the frames from the record, so each call returns what was sent since the one
    // before; some tests call it just to discard.
    std::vector<HeardFrame> ToController() { return TakeOf(CAN::ID(kToController)); }

    // Positions are counted downwards from here: raw = 32128 - counts, so a raw value below the
    // centre is a positive position.
    static constexpr uint16_t kCentre = Module_ControlReichhardt::kCentre;
};

TEST_F(ReichhardtTest, StartRecentresWritesTheGainsAndAsksForTheLimit) {
    Module_ControlReichhardt& controller = Discover();
    // Both numbers come from the identifier 0x0CEF1C03: the type code is its low 24 bits, and the
    // node number ends in its low 16 bits.
    EXPECT_EQ(controller.TypeCode(), 0xEF1C03u);
    EXPECT_EQ(controller.Node, 0x31C03u);
    EXPECT_EQ(vehicle_.Modules.Control.Get(), static_cast<ControlModule::Control*>(&controller));
    // The order matters as well as the content: the recentre, the two gains (0x04B0 = 1200) and
    // last the read of parameter 10, all in the first millisecond. Byte 1 tells a write (0x22)
    // from a read (0x20).
    ExpectFrames(ToController(), {
                                     {0, kToController, Command(kCentre, 0xF4)},
                                     {0, kToController, {3, 0x22, 5, 0xF1, 0, 0, 0x04, 0xB0}},
                                     {0, kToController, {3, 0x22, 6, 0xF1, 0, 0, 0x04, 0xB0}},
                                     {0, kToController, {3, 0x20, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                                 });
    EXPECT_TRUE(controller.HasBuiltInAngleSensor());
    EXPECT_FALSE(controller.CanReverseInput());
    EXPECT_TRUE(controller.State());
    EXPECT_TRUE(controller.HasOwnConversion());
    EXPECT_EQ(std::string(controller.StatusText().NarrowText()), "ValveReichhardt[0x31c03](0.00s)");
}

TEST_F(ReichhardtTest, TheCommandGoesOutEvery50MsAndCarriesTheEngageBits) {
    Module_ControlReichhardt& controller = Started();
    // 200 ms at one command per 50 ms gives four frames.
    Run(200, 10);
    std::vector<HeardFrame> frames = ToController();
    ASSERT_EQ(frames.size(), 4u);
    for (const HeardFrame& heard : frames)
        EXPECT_EQ(Bytes(heard.frame), Command(kCentre, 0xF0)) << "off";
    EXPECT_EQ(frames[1].ms - frames[0].ms, 50u);

    // Engage sends its command at once, without waiting for the next 50 ms slot. Flags 0xF5 are
    // 0xF1 plus the 0x04 of the start-up recentre; the periodic command then drops the 0x04.
    ASSERT_TRUE(vehicle_.Engage(true, false));
    frames = ToController();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].frame), Command(kCentre, 0xF5)) << "the engage command";
    // State 1 confirms the engage, which ends the wait that IsModeActive reports.
    Position(kCentre, 0, 0x01);
    Run(50, 10);
    frames = ToController();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Bytes(frames.back().frame), Command(kCentre, 0xF1)) << "the periodic command while engaged";
    EXPECT_FALSE(controller.IsModeActive());
}

TEST_F(ReichhardtTest, PositionDemands) {
    Module_ControlReichhardt& controller = Started();
    // The demand is held to 0..64255 while LastTarget is held to +/-32767, so the two limits
    // differ: -40000 stops at 32128 + 32127 = 64255, but is remembered as -32767.
    const struct {
        double target;
        uint16_t demand;
        int16_t last;
    } targets[] = {{0, 32128, 0}, {40000, 0, 32767}, {-40000, 64255, -32767}, {100.4, 32028, 100}};
    for (const auto& c : targets) {
        // A value other than 0 beforehand, so that the 0 expected below shows SetTarget clearing
        // the rate.
        controller.LastRate = 7;
        controller.SetTarget(c.target);
        const std::vector<HeardFrame> frames = ToController();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Bytes(frames[0].frame), Command(c.demand, 0xF0)) << c.target;
        EXPECT_EQ(controller.LastTarget, c.last);
        EXPECT_EQ(controller.LastRate, 0);
        EXPECT_EQ(Module_ControlReichhardt::Display.CommandedPosition.load(), 32128 - int32_t(c.demand));
    }
    // A rate is turned into a position at 40 counts per percent: 10 gives 32128 - 400 = 31728, and
    // 150 gives 32128 - 6000 = 26128. LastTarget keeps the percent, not the counts.
    controller.SetRate(10, false);
    EXPECT_EQ(controller.PositionDemand(), 31728);
    EXPECT_EQ(controller.LastRate, 10);
    EXPECT_EQ(controller.LastTarget, 10);
    controller.SetRate(150, false);
    EXPECT_EQ(controller.PositionDemand(), 26128) << "the counts come from the unlimited percent";
    EXPECT_EQ(controller.LastRate, 100);
    // Discards the two commands just sent, so that the record is empty before the call with true,
    // which must send nothing.
    ToController();
    controller.SetRate(20, true);
    EXPECT_TRUE(ToController().empty());
}

TEST_F(ReichhardtTest, AngleConversion) {
    Module_ControlReichhardt& controller = Started();
    // One degree is 40 counts; the flag picks the direction, true for degrees to counts.
    EXPECT_DOUBLE_EQ(controller.ConvertAngle(2.5, true), 100.0);
    EXPECT_DOUBLE_EQ(controller.ConvertAngle(100, false), 2.5);
}

TEST_F(ReichhardtTest, ThePositionReport) {
    Module_ControlReichhardt& controller = Started();
    Position(kCentre, 0, 0);
    EXPECT_EQ(controller.Value(), 0);
    EXPECT_DOUBLE_EQ(controller.MeasuredPosition(), 0.0);
    // 500 below the centre reads as +500. State 1 sets 0x8000 in StatusWord, and status 0x04
    // appears in the high byte of ErrorWord.
    Position(kCentre - 500, 0x04, 0x01);
    EXPECT_EQ(controller.Value(), 500);
    EXPECT_EQ(Module_ControlReichhardt::Display.MeasuredPosition.load(), 500);
    EXPECT_EQ(controller.StatusWord, 0x8000);
    EXPECT_EQ(controller.ErrorWord, 0x0400);
    EXPECT_TRUE(controller.IsPowered());
    EXPECT_TRUE(controller.IsFault());
    // State 3 has bit 0 set too, yet does not count as engaged, and status 0x08 raises no error.
    Position(kCentre, 0x08, 0x03);
    EXPECT_EQ(controller.StatusWord, 0);
    EXPECT_EQ(controller.ErrorWord, 0);
    // A position outside the 16-bit range reads as 0x8000.
    Position(0, 0, 0);
    EXPECT_EQ(controller.Value(), 32128);
    // 32128 - 65535 = -33407, below the 16-bit range.
    Position(65535, 0, 0);
    EXPECT_EQ(controller.Value(), -32768);
    // With a bias of 4000 counts, seeded by an engage after a measured 90 degrees, position 0 is out of
    // range.
    controller.SetMeasuredAngle(90);
    controller.SetEngage(1);
    Position(0, 0, 0x01);
    EXPECT_EQ(uint16_t(controller.Value()), 0x8000);
}

TEST_F(ReichhardtTest, FramesOfAnotherFormatOrShortAreRefusedAndTheLimitReplyIsTaken) {
    Module_ControlReichhardt& controller = Started();
    // State 1 in these bytes would set StatusWord to 0x8000 if either frame were accepted, so the
    // 0 below proves that both were dropped.
    const std::array<uint8_t, 8> position = {3, 1, 0, 0, 0, 1, 0x7D, 0x80};
    EXPECT_FALSE(controller.Receive(CAN::Frame(CAN::ID(0x0CEB1C03), 0, 8, position.data())));
    EXPECT_FALSE(controller.Receive(CAN::Frame(CAN::ID(kFromController), 0, 7, position.data())));
    EXPECT_EQ(controller.StatusWord, 0);
    // 0x21 marks the reply to the read of parameter 10. Byte 5 is 1, yet the limit is 0x4E20 =
    // 20000, so the last two bytes alone carry it.
    Send(CAN::ID(kFromController), {3, 0x21, 10, 0, 0x00, 0x01, 0x4E, 0x20});
    Service();
    EXPECT_EQ(controller.SetupCopy().Limit, 20000);
    EXPECT_EQ(controller.SetupCopy().Blank, 0);
}

TEST_F(ReichhardtTest, TheDownloadLimitsTheLimitAndIsRefusedWhileEngaged) {
    Module_ControlReichhardt& controller = Started();
    ControlModule::Control::Setup setup;
    setup.Limit = 20000;
    controller.ReplaceSetup(setup);
    ASSERT_TRUE(controller.DownloadSetup());
    // Every frame of the download carries this one time: the writes go out together, without
    // pauses.
    const uint32_t t = NowMs();
    const std::vector<HeardFrame> heard = Take();
    std::vector<HeardFrame> download;
    for (const HeardFrame& frame : heard)
        if (frame.frame.Identifier == CAN::ID(1, 0) || frame.frame.Identifier == CAN::ID(kToController))
            download.push_back(frame);
    // The limit of 20000 is cut to 0x2710 = 10000 on its way to the controller, while the stored
    // setup is not what is sent.
    ExpectFrames(download, {
                               {t, CAN::ID(1, 0).Value(), {}},
                               {t, kToController, {3, 0x22, 0, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF}},
                               {t, kToController, {3, 0x22, 0, 0xF5, 0, 0, 0, 200}},
                               {t, kToController, {3, 0x22, 10, 0xF5, 0, 0, 0x27, 0x10}},
                               {t, kToController, {3, 0x22, 9, 0xF5, 0, 0, 0x0D, 0xAC}},
                           });
    // No report has confirmed this engage; a pending one is enough to refuse the download.
    controller.SetEngage(1);
    EXPECT_FALSE(controller.DownloadSetup());
}

TEST_F(ReichhardtTest, AnUnconfirmedEngageIsSwitchedOffAfterOneSecond) {
    Module_ControlReichhardt& controller = Started();
    controller.SetEngage(1);
    ASSERT_TRUE(controller.IsModeActive());
    // Drops the engage command, so that the last frame checked below was sent during the wait.
    Take();
    // The wait ends at 1000 ms exactly: still pending at 980, off 20 ms later.
    Run(980);
    EXPECT_TRUE(controller.IsModeActive());
    Run(20);
    EXPECT_FALSE(controller.IsModeActive());
    const std::vector<HeardFrame> frames = ToController();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Bytes(frames.back().frame), Command(kCentre, 0xF0));
}

TEST_F(ReichhardtTest, TheBiasAdaptsWhileAnglesComeAndHoldsAcrossGaps) {
    Module_ControlReichhardt& controller = Started();
    Position(kCentre - 400, 0, 0);    // measured +400 counts
    controller.SetMeasuredAngle(9.0); // 10 degrees: 400 counts, the first call only starts the clock
    EXPECT_DOUBLE_EQ(controller.Bias(), 0.0);
    EXPECT_EQ(Module_ControlReichhardt::Display.AngleCounts.load(), 400);
    AdvanceMs(500);
    controller.SetMeasuredAngle(18.0); // 800 counts: (800 - 400 - 0) x 0.5 s x 0.01
    EXPECT_DOUBLE_EQ(controller.Bias(), 2.0);
    EXPECT_EQ(Module_ControlReichhardt::Display.Bias.load(), 2);
    AdvanceMs(1000);
    controller.SetMeasuredAngle(18.0);
    EXPECT_DOUBLE_EQ(controller.Bias(), 2.0) << "a gap of 1 s leaves the bias";
    AdvanceMs(100);
    controller.SetMeasuredAngle(18.0);
    // The step is (angle - measured - bias) x seconds x 0.01, so the bias closes in on the
    // difference: 2 + 398 x 0.001 = 2.398.
    EXPECT_DOUBLE_EQ(controller.Bias(), 2.0 + (800 - 400 - 2.0) * 0.1 * 0.01);

    // The angle reading carries the bias; an engage seeds it from the last angle; a recentre clears it.
    Position(kCentre - 400, 0, 0);
    EXPECT_EQ(controller.Value(), 402);
    // The seed replaces the adapted bias instead of adding to it: 18 / 0.9 x 40 = 800 counts.
    controller.SetEngage(1);
    EXPECT_DOUBLE_EQ(controller.Bias(), 800.0);
    controller.ResetAngleEstimate();
    EXPECT_DOUBLE_EQ(controller.Bias(), 0.0);
    // A NaN that got into the bias would survive each later addition, so it has to stay a number
    // here.
    controller.Set(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_DOUBLE_EQ(controller.Bias(), 0.0);
}

} // namespace
