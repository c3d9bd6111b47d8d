// The maker's own steering-valve controller on the virtual bus: every message out and in, the engage
// watch, the read-back of the setup and its download.

#include "Module_Control.h"
#include "Module_ControlReichhardt.h"
#include "Module_ControlSD.h"
#include "UItem.h"

#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using CAN::Ordanix::Module_Control;
using CAN::Ordanix::Module_ControlVostrel;

constexpr uint32_t kNode = 0x1D01;

uint32_t Id(uint16_t code, uint32_t node = kNode) {
    return CAN::ID(code, node).Value();
}

// Plays the controller's side of the bus: the helpers bring one controller up and then speak as
// its node, with words low byte first.
class ControlTest : public OwnBusTest {
protected:
    // A controller discovered and started by the vehicle role.
    Module_Control& Discover(uint32_t type = 48, uint32_t version = 7) {
        Open();
        Announce(kNode, type, version);
        Service();
        Module_Control* control = OwnModule<Module_Control>();
        EXPECT_NE(control, nullptr);
        return *control;
    }
    // Start-up done, nothing heard yet.
    Module_Control& Started(uint32_t type = 48) {
        Module_Control& control = Discover(type);
        // Start-up sends at 0 and 500 ms, so one second covers it and Take drops those frames.
        // Tests from here on count from 1000, the base of the times they expect.
        Run(1000);
        Take();
        return control;
    }
    void Report(uint16_t code, std::initializer_list<uint8_t> bytes) {
        Send(CAN::ID(code, kNode), bytes);
        Service();
    }
    // Bytes 0-1 carry the status, 2-3 the error, 4-5 the signed angle: -1234 is 0xFB2E and goes
    // out as 0x2E, 0xFB. Service is left to the caller, so that KeepReporting can send from within
    // a cycle.
    void SendStatus(uint16_t status, uint16_t error = 0, int16_t angle = 0) {
        Send(CAN::ID(17, kNode), {uint8_t(status), uint8_t(status >> 8), uint8_t(error), uint8_t(error >> 8),
                                  uint8_t(angle), uint8_t(uint16_t(angle) >> 8), 0, 0});
    }
    void ReportStatus(uint16_t status, uint16_t error = 0, int16_t angle = 0) {
        SendStatus(status, error, angle);
        Service();
    }
    // The controller reports this status in every cycle from now on.
    void KeepReporting(uint16_t status) {
        devices_ = [this, status] { SendStatus(status); };
    }
};

TEST_F(ControlTest, StartStopsThePeriodicMessagesAsksForTheSetupSubscribesAndLinksTheModules) {
    Discover();
    Run(1000);
    // The empty message 1 has to come first, or it would stop the subscriptions that follow, each
    // made of 200 (0xC8) and the wanted message's number. The frames flagged true ask for the
    // setup, which comes back under the same codes.
    ExpectFrames(OfNode(Take(), kNode), {
                                            {0, Id(1), {}},
                                            {0, Id(34), {}, true},
                                            {0, Id(33), {}, true},
                                            {0, Id(32), {}, true},
                                            {0, Id(1), {0xC8, 0x00, 17, 0x00}},
                                            {0, Id(1), {0xC8, 0x00, 16, 0x00}},
                                            {0, Id(176), {0, 0, 0, 0, 0, 0}},
                                            {500, Id(178), {0, 0, 0, 0, 0, 0}},
                                        });
    EXPECT_TRUE(sleeper_.Requests().empty()) << "the guidance cycle never sleeps";
}

TEST_F(ControlTest, SteerType8AlsoSubscribesTheExtendedMessage) {
    // Has to be set before discovery, because the subscriptions go out during start-up.
    Vehicle().SteerType = 8;
    Discover();
    const std::vector<HeardFrame> frames = TakeOf(CAN::ID(1, kNode));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(Bytes(frames[3].frame), (std::vector<uint8_t>{0xC8, 0x00, 21, 0x00}));
}

TEST_F(ControlTest, TheLinkedModulesAreTheBoundAngleSensorAndSwitch) {
    // Stand-ins of the angle sensor and the switch module on their own nodes.
    class Angle : public CAN::Module_Ordanix, public ControlModule::Angle_Sensor {
    public:
        uint64_t TypeCode() override { return 16; }
        bool Start() override { return true; }
    };
    class Switch : public CAN::Module_Ordanix, public ControlModule::Switch {
    public:
        uint64_t TypeCode() override { return 64; }
        bool Start() override { return true; }
    };
    Open();
    // On the bus before the controller is announced, so that its start-up can find them. Node
    // 0x21234 needs more than 16 bits, and the message keeps only 0x1234 behind the type code 16.
    coordinator_->OwnBus().Add(new Angle, 0x21234, 0);
    coordinator_->OwnBus().Add(new Switch, 0x1D05, 0);
    Announce(kNode, 48);
    Service();
    Run(600);
    const std::vector<HeardFrame> angle = TakeOf(CAN::ID(176, kNode));
    ASSERT_FALSE(angle.empty());
    EXPECT_EQ(Words(angle.back().frame), (std::vector<uint16_t>{16, 0x1234, 0}))
        << "the low 16 bits of the node";
}

TEST_F(ControlTest, RateBytesAreLimitedAndRoundedDownFromAHalf) {
    Module_Control& control = Started();
    // Percent is limited to -100..100 and rounded as floor(x + 0.5): 2.5 gives 3, but -2.5 gives
    // -2, byte 0xFE. A NaN has to come out as 0.
    const struct {
        double percent;
        uint8_t byte;
    } cases[] = {{150, 0x64},
                 {-100, 0x9C},
                 {2.5, 3},
                 {-2.5, 0xFE},
                 {0.49, 0},
                 {-150, 0x9C},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        // Rate and target exclude each other: sending one clears the last value of the other. The
        // 5 makes the clearing visible.
        control.LastTarget = 5;
        EXPECT_TRUE(control.SetRate(c.percent, false));
        const std::vector<HeardFrame> frames = TakeOf(CAN::ID(147, kNode));
        ASSERT_EQ(frames.size(), 1u) << c.percent;
        EXPECT_EQ(Bytes(frames[0].frame), std::vector<uint8_t>{c.byte}) << c.percent;
        EXPECT_EQ(control.LastRate, int8_t(c.byte));
        EXPECT_EQ(control.LastTarget, 0);
    }
    EXPECT_TRUE(control.SetRate(50, true));
    EXPECT_TRUE(TakeOf(CAN::ID(147, kNode)).empty()) << "the skip flag sends nothing";
}

TEST_F(ControlTest, TargetsAreLimitedToTheSignedRange) {
    Module_Control& control = Started();
    // The lower limit is -32767 (0x8001), not -32768, so the range is symmetric. Halves round
    // upwards: 123.5 becomes 124 and -0.5 becomes 0.
    const struct {
        double value;
        uint16_t word;
    } cases[] = {{40000, 0x7FFF}, {-40000, 0x8001}, {123.5, 124}, {-0.5, 0}};
    for (const auto& c : cases) {
        control.LastRate = 9;
        control.SetTarget(c.value);
        const std::vector<HeardFrame> frames = TakeOf(CAN::ID(146, kNode));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Words(frames[0].frame), std::vector<uint16_t>{c.word}) << c.value;
        EXPECT_EQ(control.LastRate, 0);
    }
}

TEST_F(ControlTest, EngageWordsByMode) {
    Module_Control& control = Started();
    const struct {
        uint8_t mode;
        uint16_t word;
    } cases[] = {{1, 0x8000}, {2, 0x4000}, {3, 0x4000}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(control.SetEngage(c.mode));
        const std::vector<HeardFrame> frames = TakeOf(CAN::ID(145, kNode));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Bytes(frames[0].frame), (std::vector<uint8_t>{uint8_t(c.word), uint8_t(c.word >> 8)}));
        EXPECT_EQ(control.IsModeActive(), c.mode != 0);
    }
}

// Each own controller's switch-off goes out as a disengage, so that a link short of room keeps it; its
// engage does not.
using ControllerSwitchOff = FakeClockTest;

TEST_F(ControllerSwitchOff, EachControllersOffCommandIsSentAsADisengage) {
    // Declared before the controllers and so destroyed after them; BusPort stays valid for as long
    // as a controller lives.
    RecordingPort ports[3];
    std::unique_ptr<Module_Control> controllers[3] = {std::make_unique<Module_Control>(),
                                                      std::make_unique<CAN::Ordanix::Module_ControlSD>(),
                                                      std::make_unique<CAN::Ordanix::Module_ControlReichhardt>()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Module_Control& control = *controllers[i];
        RecordingPort& port = ports[i];
        control.BusPort = &port;
        control.Node = kNode;
        control.SetEngage(1);
        // Twenty cycles of 20 ms make 400 ms, short of the second after which the engage watch
        // would send its own off command among these frames.
        for (int cycle = 0; cycle < 20; ++cycle) {
            AdvanceMs(20);
            control.Update();
        }
        const size_t before = port.Sent.size();
        ASSERT_GT(before, 0u);
        for (size_t k = 0; k < before; ++k)
            EXPECT_FALSE(port.Disengage[k]) << "frame " << k;
        control.SetEngage(0);
        ASSERT_GT(port.Sent.size(), before);
        for (size_t k = before; k < port.Sent.size(); ++k)
            EXPECT_TRUE(port.Disengage[k]) << "frame " << k;
    }
}

TEST_F(ControlTest, TheEngageWatchSendsTheOffCommandOneSecondAfterAnUnconfirmedEngage) {
    Module_Control& control = Started();
    control.SetEngage(1);
    Take();
    // The engage went out at 1000 ms. At 1980 the watch is still silent; one more 20 ms cycle
    // reaches 2000 and sends the off word 0.
    Run(980);
    EXPECT_TRUE(TakeOf(CAN::ID(145, kNode)).empty()) << "nothing before the second is over";
    EXPECT_TRUE(control.IsModeActive());
    EXPECT_FALSE(control.IsFault()) << "while waiting, no fault shows";
    Run(20);
    ExpectFrames(TakeOf(CAN::ID(145, kNode)), {{2000, Id(145), {0, 0}}});
    EXPECT_FALSE(control.IsModeActive());
}

TEST_F(ControlTest, AConfirmedEngageEndsTheWatch) {
    Module_Control& control = Started();
    ASSERT_TRUE(vehicle_.Engage(true, true));
    ExpectFrames(TakeOf(CAN::ID(145, kNode)), {{1000, Id(145), {0x00, 0x40}}});
    KeepReporting(0x4000);
    Run(20);
    EXPECT_FALSE(control.IsModeActive());
    // Longer than the one-second watch, so a watch still running would have sent its off command
    // by now.
    Run(1500);
    EXPECT_TRUE(TakeOf(CAN::ID(145, kNode)).empty());
    EXPECT_TRUE(vehicle_.IsEngaged(false));
    // The wrong bits do not confirm.
    control.SetEngage(1);
    // Mode 1 waits for 0x8000 while the controller still repeats 0x4000, so the wait goes on.
    Run(20);
    EXPECT_TRUE(control.IsModeActive());
}

TEST_F(ControlTest, TheStatusWordAndAStaleStatus) {
    Module_Control& control = Started();
    // 0xC033 has both engage bits, 15 and 14, so both forms of IsEngaged hold at once. A
    // controller that is engaged and faulty cannot be engaged.
    ReportStatus(0xC033, 0x0400, -1234);
    EXPECT_TRUE(control.IsPowered());
    EXPECT_TRUE(control.IsEngaged(true));
    EXPECT_TRUE(control.IsEngaged(false));
    EXPECT_TRUE(control.IsOutputOn());
    EXPECT_TRUE(control.IsOutput1On());
    EXPECT_TRUE(control.IsOverride());
    EXPECT_TRUE(control.IsEngageSwitchOn());
    EXPECT_TRUE(control.IsFault());
    EXPECT_FALSE(control.IsUnavailable());
    EXPECT_FALSE(control.CanEngage());
    EXPECT_EQ(control.Value(), -1234);
    EXPECT_EQ(control.ControlStatus(), 0xC033);
    // A controller that stops reporting no longer counts as engaged.
    AdvanceMs(1000);
    // No frame came and no cycle ran, only the clock moved, so the getters judge the age of the
    // last status themselves.
    EXPECT_FALSE(control.IsPowered());
    EXPECT_FALSE(control.IsEngaged(false));
}

TEST_F(ControlTest, ReadingsExtendedWordsAndTheSetupReadBack) {
    Module_Control& control = Started();
    // A word counts ten-thousandths and is cut, not rounded, to two decimals: 1234 gives 0.12,
    // 12345 gives 1.23, 65535 gives 6.55.
    Report(18, {0xD2, 0x04, 0x39, 0x30, 0xFF, 0xFF, 9, 9}); // 1234, 12345, 65535
    EXPECT_DOUBLE_EQ(control.Reading1(), 0.12);
    EXPECT_DOUBLE_EQ(control.Readings[1], 1.23);
    EXPECT_DOUBLE_EQ(control.Readings[2], 6.55);
    EXPECT_DOUBLE_EQ(control.Reading2(), 0.0);

    // The first word is a page, and its three values land from index 3 x page: page 1 fills
    // Extended[3] to [5]. Page 2 would start at 6 and leaves these six words alone.
    Report(21, {1, 0, 7, 0, 8, 0, 9, 0});
    Report(21, {2, 0, 1, 0, 1, 0, 1, 0});
    EXPECT_EQ(std::vector<uint16_t>(control.Extended, control.Extended + 6),
              (std::vector<uint16_t>{0, 0, 0, 7, 8, 9}));

    Report(16, {1, 0, 2, 0, 3, 0});
    EXPECT_EQ(std::vector<uint16_t>(control.Message16, control.Message16 + 3),
              (std::vector<uint16_t>{1, 2, 3}));

    // The words are minimum, maximum, error span and offset. Blank needs minimum and span both 0,
    // whatever the other two say; minimum 5 in the next report clears it.
    Report(34, {0, 0, 0xFF, 0xFF, 0, 0, 0x10, 0x00});
    EXPECT_EQ(control.SetupCopy().Output.Max, 0xFFFF);
    EXPECT_EQ(control.SetupCopy().Output.Offset, 16);
    EXPECT_EQ(control.SetupCopy().Blank, 1) << "an empty setup: span and minimum 0";
    Report(34, {5, 0, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_EQ(control.SetupCopy().Blank, 0);

    Report(33, {0x2C, 0x01, 0xFF, 0xFF});
    EXPECT_EQ(control.SetupCopy().Limit, 300);
    // Threshold, then the three working words. Working[1] 0x7FFF above Working[2] 0x8001, which is
    // negative as a signed word, is the default order turned round, hence a reversed input.
    Report(32, {7, 0, 5, 0, 0xFF, 0x7F, 0x01, 0x80});
    ControlModule::Control::Setup setup = control.SetupCopy();
    EXPECT_EQ(setup.Output.Threshold, 7);
    EXPECT_EQ(setup.Working[1], 0x7FFF);
    EXPECT_TRUE(control.IsInputReversed());
    // Without all the words only the threshold is taken: the 5 is not stored and the working words
    // return to their defaults, which also ends the reversal.
    Report(32, {8, 0, 5, 0});
    setup = control.SetupCopy();
    EXPECT_EQ(setup.Output.Threshold, 8);
    EXPECT_EQ((std::vector<uint16_t>{setup.Working[0], setup.Working[1], setup.Working[2]}),
              (std::vector<uint16_t>{0, 0x8001, 0x7FFF}))
        << "a short reply 32 leaves no stale input words";
    EXPECT_FALSE(control.IsInputReversed());
}

TEST_F(ControlTest, RepliesTooShortForTheirWordsChangeNothing) {
    Module_Control& control = Started();
    ReportStatus(0x8000, 0, 55);
    Report(17, {0, 0, 0, 0});
    Report(18, {0xD2, 0x04});
    Report(21, {0, 0, 7, 0});
    Report(33, {0x2C});
    // Three of the four words. Taken in part they would set maximum and span to 0, so 0xFFFF and
    // 1280 below show the defaults untouched.
    Report(34, {0, 0, 0, 0, 0, 0});
    Send(CAN::ID(17, kNode), {});
    Service();
    EXPECT_EQ(control.StatusWord, 0x8000);
    EXPECT_EQ(control.Value(), 55);
    EXPECT_DOUBLE_EQ(control.Reading1(), 0.0);
    EXPECT_EQ(control.Extended[0], 0);
    const ControlModule::Control::Setup setup = control.SetupCopy();
    EXPECT_EQ(setup.Limit, 0);
    EXPECT_EQ(setup.Output.Max, 0xFFFF);
    EXPECT_EQ(setup.Output.ErrorSpan, 1280);
}

TEST_F(ControlTest, TurnAndCalibrationCodes) {
    Module_Control& control = Started();
    // Only the sign counts: negative sends 0, zero sends 1, positive sends 2.
    control.Turn(-3);
    control.Turn(0);
    control.Turn(7);
    control.CalibrateAngle(2);
    const uint32_t t = NowMs();
    ExpectFrames(OfNode(Take(), kNode), {
                                            {t, Id(165), {0, 0, 0, 0, 0, 0, 0, 0}},
                                            {t, Id(165), {1, 0, 0, 0, 0, 0, 0, 0}},
                                            {t, Id(165), {2, 0, 0, 0, 0, 0, 0, 0}},
                                            {t, Id(149), {2, 0, 0, 0, 0, 0, 0, 0}},
                                        });
}

TEST_F(ControlTest, TheDownloadOrderAndPausesWithoutHoldingTheCycle) {
    Module_Control& control = Started();
    ControlModule::Control::Setup setup;
    // Error span, minimum, maximum, offset, threshold, blank. The first message reorders them to
    // 100, 60000 (0xEA60), 1280 (0x0500) and -5 (0xFFFB); the threshold 7 travels in the last one.
    setup.Output = {1280, 100, 60000, -5, 7, false};
    setup.Limit = 300;
    setup.Working[0] = 1;
    control.ReplaceSetup(setup);
    const uint32_t t0 = NowMs();
    EXPECT_TRUE(control.DownloadSetup());
    Listen();
    EXPECT_FALSE(control.CanEngage()) << "no engage while the setup goes down";
    // The last message leaves at 1000 ms and its pause ends at 1500. At 1480 engaging is still
    // refused, one 20 ms cycle later it is allowed.
    Run(1480);
    EXPECT_FALSE(control.CanEngage()) << "nor in the pause after its last message";
    Run(20);
    EXPECT_TRUE(control.CanEngage());
    std::vector<HeardFrame> frames;
    for (const HeardFrame& heard : OfNode(Take(), kNode))
        if (heard.frame.Identifier.Standard() >= 160 && heard.frame.Identifier.Standard() <= 162)
            frames.push_back(heard);
    ExpectFrames(frames, {
                             {t0, Id(162), {100, 0, 0x60, 0xEA, 0x00, 0x05, 0xFB, 0xFF}},
                             {t0 + 500, Id(161), {0x2C, 0x01, 0, 0}},
                             {t0 + 1000, Id(160), {7, 0, 1, 0, 0x01, 0x80, 0xFF, 0x7F}},
                         });
    EXPECT_TRUE(sleeper_.Requests().empty()) << "the pauses passed on the clock";
}

TEST_F(ControlTest, ABlankSetupGoesDownAsTheFullRangeAndAnEngagedControllerRefusesTheDownload) {
    Module_Control& control = Started();
    // Minimum and span are 0, hence blank, so neither the maximum 0x1234 nor the offset 3 just
    // read goes back to the controller.
    Report(34, {0, 0, 0x34, 0x12, 0, 0, 3, 0});
    control.DownloadSetup();
    const std::vector<HeardFrame> frames = TakeOf(CAN::ID(162, kNode));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Words(frames[0].frame), (std::vector<uint16_t>{0, 0xFFFF, 0, 0}));
    // Longer than the 1500 ms of a download, so that the refusals below come from the engage and
    // not from a download still running.
    Run(1600);
    Take();

    control.SetEngage(1);
    EXPECT_FALSE(control.DownloadSetup()) << "an engage waits";
    ReportStatus(0x8000);
    EXPECT_FALSE(control.DownloadSetup()) << "engaged";
    Run(100);
    EXPECT_TRUE(TakeOf(CAN::ID(162, kNode)).empty());
}

TEST_F(ControlTest, SettingsCopiesAndStatusText) {
    Module_Control& control = Started();
    UStringValue tree;
    ControlModule::Control::Setup setup;
    setup.Limit = 77;
    control.ReplaceSetup(setup);
    EXPECT_TRUE(control.Serialize(tree, 1));
    EXPECT_EQ(tree.ChildByPath("Address").GetULong(), kNode);
    EXPECT_EQ(tree.ChildByPath("Override\\Limit").GetUInt16(), 77);
    // Serialize fills the tree with 1 and reads it with 0. A default setup in between, limit 0,
    // proves that the 77 comes from the tree.
    control.ReplaceSetup(ControlModule::Control::Setup());
    control.Serialize(tree, 0);
    EXPECT_EQ(control.SetupCopy().Limit, 77);

    ReportStatus(0x8000, 0, 12);
    ControlModule::Base* copy = nullptr;
    control.CopyTo(copy);
    auto* twin = dynamic_cast<Module_Control*>(copy);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Node, kNode);
    EXPECT_EQ(twin->Value(), 12);
    EXPECT_EQ(twin->SetupCopy().Limit, 77);
    EXPECT_EQ(twin->BusPort, control.BusPort);
    // The copy is the caller's to delete. It shares the original's port, so it is detached first.
    twin->BusPort = nullptr;
    delete twin;

    // The text gives the age of the last status, 1500 ms as 1.50s. Timeout follows from LinkState,
    // not from that age: the same 1.50s appears with and without it.
    AdvanceMs(1500);
    EXPECT_EQ(std::string(control.StatusText().NarrowText()), "Valve[0x01d01](1.50s)");
    control.LinkState = CAN::Module_Ordanix::LinkLost;
    EXPECT_EQ(std::string(control.StatusText().NarrowText()), "Valve[0x01d01](1.50s Timeout)");
}

TEST_F(ControlTest, TheVersionChoosesFeatures) {
    Module_Control& control = Discover(48, 3);
    EXPECT_TRUE(control.IsVersionBelow4());
    EXPECT_FALSE(control.CanReverseInput());
    control.Version = 7;
    EXPECT_FALSE(control.IsVersionBelow4());
    EXPECT_TRUE(control.CanReverseInput());
}

TEST_F(ControlTest, Code50MakesTheSameControllerAndTheImplementControllerEngagesInMode2) {
    Open();
    Announce(kNode, 50);
    Announce(0x1E01, 49);
    Service();
    Module_Control* vehicle = OwnModule<Module_Control>(0);
    auto* implement = OwnModule<Module_ControlVostrel>();
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(implement, nullptr);
    EXPECT_EQ(vehicle->TypeCode(), 48u);
    EXPECT_EQ(implement->TypeCode(), 49u);
    EXPECT_TRUE(implement->UsesEngageMode2());
    EXPECT_FALSE(vehicle->UsesEngageMode2());
    EXPECT_EQ(std::string(implement->StatusText().NarrowText()).rfind("ValveVostrel[0x01e01](", 0), 0u);
    Run(1000);
    Take();
    // The second argument is false here and true in the vehicle's test, yet the word is 0x4000 in
    // both: the implement controller engages in mode 2 anyway.
    EXPECT_TRUE(implement_.Engage(true, false));
    ExpectFrames(TakeOf(CAN::ID(145, 0x1E01)), {{1000, Id(145, 0x1E01), {0x00, 0x40}}});
}

} // namespace
