/*
 * Exercises a bus module on its own, with a recording port in place of the bus and a clock that
 * moves when the test says so. Calls on the module end up as frames and filters in the port's
 * lists, where the tests read them back. The link tests instead set LastSeen by hand, advance the
 * clock and call Update, because the link state changes there and not as time passes. The last
 * test checks the masked NAME comparison without any module.
 */
#include "CANModule.h"

#include "CANTestDoubles.h"
#include "UClock.h"

#include <gtest/gtest.h>

namespace {

class CANModuleTest : public FakeClockTest {
protected:
    CANModuleTest() {
        module_.BusPort = &port_;
        module_.Node = 0x31D01;
    }

    // The port is declared before the module so that it outlives it: the module's destructor still
    // sends a frame and removes a filter through BusPort.
    RecordingPort port_;
    TestOwnModule module_;
};

TEST_F(CANModuleTest, RequestPeriodicSendsPeriodAndCodeLittleEndian) {
    // Seconds become whole milliseconds by cutting, so 0.0209 gives 20. Below 10 ms the result is
    // 0, as 0.0099 shows, and negative periods give 0 too. 100 s would be 100000 ms, which does
    // not fit 16 bits and is held at 0xFFFF.
    const struct {
        double period;
        uint16_t milliseconds;
    } cases[] = {{0.005, 0},  {0.0099, 0},     {0.01, 10},    {0.0209, 20}, {0.02, 20},
                 {1.5, 1500}, {65.535, 65535}, {100, 0xFFFF}, {-1, 0}};
    for (const auto& c : cases) {
        port_.Sent.clear();
        ASSERT_TRUE(module_.RequestPeriodic(16, c.period));
        ASSERT_EQ(port_.Sent.size(), 1u);
        const CAN::Frame& frame = port_.Sent[0];
        EXPECT_EQ(frame.Identifier, CAN::ID(1, 0x31D01)) << c.period;
        ASSERT_EQ(frame.Length, 4);
        EXPECT_EQ(CAN::ReadLE16(frame, 0), c.milliseconds) << c.period;
        // The requested code travels in bytes 2 and 3, while the frame itself goes out under code
        // 1 at the module's node.
        EXPECT_EQ(CAN::ReadLE16(frame, 2), 16);
    }
    port_.Sent.clear();
    module_.RequestPeriodic(0, 1.0);
    ASSERT_EQ(port_.Sent.size(), 1u);
    // Code 0 produces an empty data frame, not a remote one, and the period of 1.0 is not sent.
    // Destruction sends this same empty form.
    EXPECT_EQ(port_.Sent[0].Length, 0);
    EXPECT_EQ(port_.Sent[0].Remote, 0);
}

TEST_F(CANModuleTest, FiltersAreTheCodeAtTheNodeNumber) {
    module_.AddFilter(16);
    module_.RemoveFilter(18);
    ASSERT_EQ(port_.Added.size(), 1u);
    EXPECT_EQ(port_.Added[0], CAN::ID(16, 0x31D01));
    EXPECT_EQ(port_.Removed.at(0), CAN::ID(18, 0x31D01));
}

TEST_F(CANModuleTest, WithoutPortNothingGoesOut) {
    TestOwnModule lone;
    EXPECT_FALSE(lone.Send(CAN::Frame(CAN::ID(1, 5), 0, 0)));
    EXPECT_FALSE(lone.RequestPeriodic(16, 0.02));
    EXPECT_FALSE(lone.AddFilter(16));
    EXPECT_FALSE(lone.RemoveFilter(16));
}

TEST_F(CANModuleTest, DestructionStopsPeriodicMessagesAndFreesTheFilter) {
    {
        // The inner scope ends the module's life before the checks, so what they find in the port
        // comes from its destructor.
        TestOwnModule going;
        going.BusPort = &port_;
        going.Node = 0x1D01;
    }
    ASSERT_EQ(port_.Sent.size(), 1u);
    EXPECT_EQ(port_.Sent[0].Identifier, CAN::ID(1, 0x1D01));
    EXPECT_EQ(port_.Sent[0].Length, 0);
    EXPECT_EQ(port_.Removed.at(0), CAN::ID(0, 0x1D01));
}

TEST_F(CANModuleTest, OwnBusModulesCompareOnlyTheExtension) {
    // The extension is the low 18 bits: 0x71D01 and 0xEF1D01 both reduce to 0x31D01. The refused
    // identifier has extension 0x1D01, which differs in bits 16 and 17.
    EXPECT_TRUE(module_.AcceptsId(CAN::ID(0x71D01u)));
    EXPECT_TRUE(module_.AcceptsId(CAN::ID(0xEF1D01u)));
    EXPECT_FALSE(module_.AcceptsId(CAN::ID(1, 0x1D01)));
    TestIsoModule iso;
    iso.Node = 0x1D;
    EXPECT_TRUE(iso.AcceptsId(CAN::ID(0x18FF001Du)));
    // The ISO module compares the lowest byte, so 0x1D one byte higher does not match.
    EXPECT_FALSE(iso.AcceptsId(CAN::ID(0x18FF1D00u)));
    EXPECT_EQ(TestIsoModule().Node, 254u);
}

TEST_F(CANModuleTest, LinkStateMachine) {
    module_.LastSeen = TickMicroseconds();
    // First update: new, linked and started, checked at once.
    module_.Update();
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkUp);
    EXPECT_EQ(module_.Starts, 1);
    AdvanceMs(3999);
    module_.Update();
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkUp);
    AdvanceMs(1);
    module_.Update();
    // The link is lost at exactly 4000 ms without a frame; at 3999 ms it was still up.
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkLost);
    module_.Update();
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkLost);
    // A frame accepted since the loss brings it back.
    module_.LastSeen = TickMicroseconds();
    module_.Update();
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkUp);
    EXPECT_EQ(module_.Starts, 1);
}

TEST_F(CANModuleTest, ANewModuleLongUnseenIsLostInItsFirstUpdate) {
    module_.LastSeen = TickMicroseconds();
    AdvanceMs(5000);
    module_.Update();
    // Start runs even though 5000 ms have already passed, and the same update then goes on to the
    // age check.
    EXPECT_EQ(module_.Starts, 1);
    EXPECT_EQ(module_.LinkState, CAN::Module_Ordanix::LinkLost);
}

TEST_F(CANModuleTest, TimedOutAfterTimeoutSecondsOrWhenNeverSeen) {
    // LastSeen has not been set yet, which counts as timed out. Once it is set, the limit is 10
    // seconds, longer than the 4 seconds after which Update reports the link lost.
    EXPECT_TRUE(module_.IsTimedOut());
    module_.LastSeen = TickMicroseconds();
    EXPECT_FALSE(module_.IsTimedOut());
    AdvanceMs(9999);
    EXPECT_FALSE(module_.IsTimedOut());
    AdvanceMs(1);
    EXPECT_TRUE(module_.IsTimedOut());
}

TEST_F(CANModuleTest, LinkCopyAndTransfer) {
    module_.LastSeen = 1234;
    CAN::Module* none = nullptr;
    // A null target is left as it is, so callers may pass on a pointer that names no module.
    module_.TransferLink(none);
    EXPECT_EQ(none, nullptr);
    TestOwnModule other;
    CAN::Module* target = &other;
    module_.TransferLink(target);
    EXPECT_EQ(other.BusPort, &port_);
    EXPECT_EQ(other.Node, 0x31D01u);
    EXPECT_EQ(other.LastSeen, 1234u);
    other.BusPort = nullptr; // its destructor must not reach the port
}

TEST(ModuleNames, MaskedTestIgnoresTheBitsOutsideE0FF) {
    using CAN::Module_Ordanix;
    // The mask applies to the upper 32 bits of the NAME, and the bit numbers below count within
    // that half. Bit 6 there is bit 38 of the whole value.
    const uint64_t korvex = CAN::Names::Korvex;
    EXPECT_TRUE(Module_Ordanix::MatchesName(korvex, korvex));
    EXPECT_TRUE(Module_Ordanix::MatchesName(korvex, korvex | 0x00001F0000000000ull));  // bits 8-12
    EXPECT_TRUE(Module_Ordanix::MatchesName(korvex, korvex ^ 0xFFFF000000000000ull));  // bits 16-31
    EXPECT_FALSE(Module_Ordanix::MatchesName(korvex, korvex ^ 0x0000004000000000ull)); // bit 6
    EXPECT_FALSE(Module_Ordanix::MatchesName(korvex, korvex ^ 0x0000800000000000ull)); // bit 15
    EXPECT_FALSE(Module_Ordanix::MatchesName(korvex, CAN::Names::Button));
}

} // namespace
