// The ISO base: NAME byte order, the address claim with its contention, the passive record, the request
// for address claims and the steering base's command schedule and engage rules.

#include "ISODrivers.h"
#include "ISOModule.h"

#include "CANTestDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using CAN::Frame;
using CAN::ID;
using CAN::ISO::Module_Active;
using CAN::ISO::Module_CAN_ISO;

// Self-configurable: the top bit of the last claim byte is set. The fixed one cannot move.
constexpr uint64_t kOwnName = 0x0000A008001702A0ull;
// The two NAMEs differ in one bit: the last byte is 0xA0 here against 0x20, so bit 7 is set in the
// first and clear in the second. The other seven bytes match.
constexpr uint64_t kFixedName = 0x0000A00800170220ull;

// A driver whose identity a test can change through Name before the first Update. Its SendCommand
// counts and puts nothing on the port, so the frames a test finds in port_.Sent come from the
// address claim handling alone.
class TestDriver : public Module_CAN_ISO {
public:
    uint64_t TypeCode() override { return Name; }
    void SendCommand() override { ++Commands; }
    uint64_t Name = kOwnName;
    int Commands = 0;
};

// The claim is built whole and its length overwritten afterwards, so a length of 7 gives a frame
// with the right identifier and data bytes that is short by its stated length only.
Frame ClaimFrom(uint8_t sa, uint64_t name, uint8_t length = 8) {
    Frame frame = CAN::ISO::AddressClaim(name, sa);
    frame.Length = length;
    return frame;
}

// One driver on a recording port under a clock the test moves by hand. No time passes unless a
// test calls AdvanceMs, which is what lets the tests check limits to the millisecond.
class IsoClaimTest : public FakeClockTest {
protected:
    // The driver keeps a plain pointer to the port. port_ is declared before driver_, so it is
    // built first and destroyed last, and the pointer stays good for the driver's whole life.
    IsoClaimTest() { driver_.BusPort = &port_; }

    // Ticks until the claim has stood.
    void Claim() {
        // The first Update sends the claim and starts the 250 ms wait; the second finds the wait
        // over and turns the state to Claimed. That second call also sends the first command, so a
        // test that uses this helper starts with Commands at 1.
        driver_.Update();
        AdvanceMs(250);
        ASSERT_TRUE(driver_.Update());
    }

    RecordingPort port_;
    TestDriver driver_;
};

// Pins the byte order and the identifiers of the two address messages, which the contention and
// request tests below build on.
TEST(IsoName, DataByteZeroIsTheMostSignificant) {
    const Frame claim = CAN::ISO::AddressClaim(0x0102030405060708ull, 28);
    // Priority 6 in the top bits gives 0x18, then 0xEE for the claim, 0xFF for all nodes, and
    // source 28, which is 0x1C.
    EXPECT_EQ(claim.Identifier.Value(), 0x18EEFF1Cu);
    ASSERT_EQ(claim.Length, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(claim.Data[i], i + 1);
    EXPECT_EQ(CAN::ReadBE64(claim), 0x0102030405060708ull);
    // 0xFE is the null address, used as the source by a sender that has no address yet. The group
    // number 0x00EE00 goes out low byte first, hence 00 EE 00.
    const Frame request = CAN::ISO::RequestForClaims(0xFE);
    EXPECT_EQ(request.Identifier.Value(), 0x18EAFFFEu);
    EXPECT_EQ(std::vector<uint8_t>(request.Data, request.Data + request.Length),
              (std::vector<uint8_t>{0x00, 0xEE, 0x00}));
}

TEST_F(IsoClaimTest, ClaimsAtOnceAndMaySendAfter250Milliseconds) {
    EXPECT_EQ(driver_.Node, 10u);
    // Update returns false while the claim has not stood, although the claim itself has just been
    // sent.
    EXPECT_FALSE(driver_.Update());
    ASSERT_EQ(port_.Sent.size(), 1u);
    EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFF0Au);
    EXPECT_EQ(CAN::ReadBE64(port_.Sent[0]), kOwnName);
    // 249 ms and then 1 ms more pin the limit on both sides: still waiting at 249, claimed at
    // exactly 250.
    AdvanceMs(249);
    EXPECT_FALSE(driver_.Update());
    EXPECT_EQ(driver_.Commands, 0);
    AdvanceMs(1);
    EXPECT_TRUE(driver_.Update());
    EXPECT_EQ(driver_.ClaimState, Module_Active::Claimed);
    EXPECT_EQ(driver_.Commands, 1) << "the first command goes out with the claim standing";
    EXPECT_EQ(port_.Sent.size(), 1u);
}

// Follows the command schedule from the moment the claim stands, checking both sides of the 80 ms
// period and then a stall.
TEST_F(IsoClaimTest, CommandsGoOutAtMostEvery80Milliseconds) {
    Claim();
    ASSERT_EQ(driver_.Commands, 1);
    AdvanceMs(79);
    driver_.Update();
    EXPECT_EQ(driver_.Commands, 1);
    AdvanceMs(1);
    // Two updates at the same instant check that sending moves the next due time on; without that
    // the second call would send again.
    driver_.Update();
    driver_.Update();
    EXPECT_EQ(driver_.Commands, 2);
    // A long stall sends once and the schedule starts from now, not in a burst.
    AdvanceMs(1000);
    // 1000 ms hold twelve full periods, yet the count goes from 2 to 3. The next command is then
    // due 80 ms after this one, so 79 ms more give nothing and the 80th gives number 4.
    driver_.Update();
    driver_.Update();
    EXPECT_EQ(driver_.Commands, 3);
    AdvanceMs(79);
    driver_.Update();
    EXPECT_EQ(driver_.Commands, 3);
    AdvanceMs(1);
    driver_.Update();
    EXPECT_EQ(driver_.Commands, 4);
}

// First the contest before the claim stands, where NAMEs are not compared, then the contest
// afterwards, where they decide who keeps the address.
TEST_F(IsoClaimTest, ContentionByName) {
    // Claim sent: any claim for the address moves the node on, and the next tick claims the new one.
    driver_.Update();
    // This NAME ends in 0xA1 against our 0xA0 and would lose against a standing claim. It still
    // pushes the node from 10 to 11, because our own claim is only sent and not yet standing.
    EXPECT_TRUE(driver_.Receive(ClaimFrom(10, kOwnName + 1)));
    EXPECT_EQ(driver_.Node, 11u);
    EXPECT_EQ(driver_.ClaimState, Module_Active::NotClaimed);
    port_.Sent.clear();
    driver_.Update();
    ASSERT_EQ(port_.Sent.size(), 1u);
    EXPECT_EQ(port_.Sent[0].Identifier.SourceAddress(), 11);
    AdvanceMs(250);
    ASSERT_TRUE(driver_.Update());

    struct Case {
        const char* what;
        uint8_t sa;
        uint64_t name;
        uint8_t length;
        uint32_t node;     // after the claim
        size_t claimsSent; // answers to it
    };
    const Case cases[] = {
        {"claim for another address", 12, kOwnName - 1, 8, 11, 0},
        {"short claim while claimed", 11, kOwnName - 1, 7, 11, 0},
        // The lower NAME keeps the address and says so again.
        {"higher NAME", 11, kOwnName + 1, 8, 11, 1},
        {"lower NAME", 11, kOwnName - 1, 8, 12, 0},
        // The contest ranks the claim bytes as the other nodes read them, data byte 0 the least
        // significant: 01 00 A0 08 00 17 02 9F ranks below our 00 00 A0 08 00 17 02 A0, and
        // 00 00 A0 07 00 17 02 A1 above it, whatever the order of our own reading.
        {"ranking lower on the bus", 11, 0x0100A0080017029Full, 8, 12, 0},
        {"ranking higher on the bus", 11, 0x0000A007001702A1ull, 8, 11, 1},
    };
    // State and address are set back by hand before each case, since a lost contest leaves the
    // node at 12 and the next case would otherwise start from there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_.Sent.clear();
        driver_.ClaimState = Module_Active::Claimed;
        driver_.Node = 11;
        // Receive returns true for every case in the table, also for a claim that concerns another
        // address or is too short to change anything.
        EXPECT_TRUE(driver_.Receive(ClaimFrom(c.sa, c.name, c.length)));
        EXPECT_EQ(driver_.Node, c.node);
        ASSERT_EQ(port_.Sent.size(), c.claimsSent);
        if (c.claimsSent != 0) {
            EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFF0Bu);
        }
    }
    // An equal NAME gives the address up too.
    driver_.ClaimState = Module_Active::Claimed;
    driver_.Node = 11;
    // Keeping the address takes a NAME strictly lower than the other one, so a tie moves the node
    // from 11 to 12 just as a loss does.
    driver_.Receive(ClaimFrom(11, kOwnName));
    EXPECT_EQ(driver_.Node, 12u);
}

TEST_F(IsoClaimTest, CannotClaimAt254AndStaysSilent) {
    // 253 is the last address the node can try. Setting it before the first Update makes that the
    // address claimed, and losing it leads to 254, the null address, instead of a further claim.
    driver_.Node = 253;
    driver_.Update();
    port_.Sent.clear();
    driver_.Receive(ClaimFrom(253, 1));
    EXPECT_EQ(driver_.ClaimState, Module_Active::CannotClaim);
    EXPECT_EQ(driver_.Node, 254u);
    ASSERT_EQ(port_.Sent.size(), 1u);
    EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFFFEu);
    EXPECT_EQ(CAN::ReadBE64(port_.Sent[0]), kOwnName);
    // Ten steps of 100 ms run well past both the 250 ms claim wait and the 80 ms command period,
    // so a node that tried again or went on commanding would show up here.
    for (int i = 0; i < 10; ++i) {
        AdvanceMs(100);
        EXPECT_FALSE(driver_.Update());
    }
    EXPECT_EQ(driver_.Commands, 0);
    EXPECT_EQ(port_.Sent.size(), 1u);
}

// A node whose NAME says it cannot configure its address gives it up with a cannot-claim, from the
// null address, and stays silent.
TEST_F(IsoClaimTest, AFixedAddressNodeThatLosesSendsACannotClaim) {
    // The address can be lost while the claim is waiting or after it stands, and the outcome must
    // be the same. The rival NAME ends in 0x1F against 0x20, so it wins in both states.
    for (const uint32_t state : {Module_Active::ClaimSent, Module_Active::Claimed}) {
        SCOPED_TRACE(state);
        // A new node for each pass, because the one before ended in CannotClaim and would not
        // claim again.
        TestDriver fixed;
        fixed.BusPort = &port_;
        fixed.Name = kFixedName;
        EXPECT_FALSE(fixed.IsSelfConfigurable());
        EXPECT_TRUE(driver_.IsSelfConfigurable());
        fixed.Update();
        if (state == Module_Active::Claimed) {
            AdvanceMs(250);
            ASSERT_TRUE(fixed.Update());
        }
        port_.Sent.clear();
        // The count differs between the passes: 0 if the claim was still waiting, 1 if it stood,
        // since the first command goes out with it. The later check is therefore against this
        // saved value.
        const int commands = fixed.Commands;
        EXPECT_TRUE(fixed.Receive(ClaimFrom(10, kFixedName - 1)));
        EXPECT_EQ(fixed.ClaimState, Module_Active::CannotClaim);
        EXPECT_EQ(fixed.Node, 254u);
        ASSERT_EQ(port_.Sent.size(), 1u);
        EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFFFEu);
        EXPECT_EQ(CAN::ReadBE64(port_.Sent[0]), kFixedName);
        port_.Sent.clear();
        AdvanceMs(1000);
        EXPECT_FALSE(fixed.Update());
        EXPECT_TRUE(port_.Sent.empty());
        EXPECT_EQ(fixed.Commands, commands);
    }
}

// Only a request for the address-claimed group, to this node or to all, is answered with the claim.
TEST_F(IsoClaimTest, ARequestForClaimsToThisNodeOrToAllReclaimsAtOnce) {
    // The claim must stand first, so that the node holds address 10 and the one addressed to 10 in
    // the table is really for it.
    Claim();
    const struct {
        const char* what;
        uint8_t destination;
        std::vector<uint8_t> data;
        bool answered;
    } cases[] = {
        {"to all", 0xFF, {0x00, 0xEE, 0x00}, true},
        {"to this node", 10, {0x00, 0xEE, 0x00}, true},
        {"padded to 8 bytes", 10, {0x00, 0xEE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"to another node", 99, {0x00, 0xEE, 0x00}, false},
        {"for another group", 0xFF, {0xDA, 0xFE, 0x00}, false},
        {"for the group in another page", 0xFF, {0x00, 0xEE, 0x01}, false},
        {"without the group", 0xFF, {}, false},
        {"too short", 0xFF, {0x00, 0xEE}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port_.Sent.clear();
        // A request is built by hand from the foreign address 0x80: priority 6, 0xEA, then the
        // destination in the identifier's second byte from the right.
        const Frame request(CAN::ISO::MakeId(6, 0xEA, c.destination, 0x80), 0, uint8_t(c.data.size()),
                            c.data.data());
        EXPECT_TRUE(driver_.Receive(request));
        ASSERT_EQ(port_.Sent.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFF0Au);
        }
    }
    // A cannot-claim node answers a request to all with its cannot-claim.
    driver_.ClaimState = Module_Active::CannotClaim;
    driver_.Node = 254;
    port_.Sent.clear();
    const uint8_t group[3] = {0x00, 0xEE, 0x00};
    driver_.Receive(Frame(CAN::ISO::MakeId(6, 0xEA, 0xFF, 0x80), 0, 3, group));
    // 0xFE equals this node's present address value, but the null address names no single node.
    // The request to 0xFF is answered and this one is not, which leaves one frame.
    driver_.Receive(Frame(CAN::ISO::MakeId(6, 0xEA, 0xFE, 0x80), 0, 3, group));
    ASSERT_EQ(port_.Sent.size(), 1u);
    EXPECT_EQ(port_.Sent[0].Identifier.Value(), 0x18EEFFFEu);
    // Neither a claim nor a request for claims, so the base returns false and does not take the
    // frame, though it is addressed to 10.
    EXPECT_FALSE(driver_.Receive(Frame(CAN::ISO::MakeId(3, 0xAC, 10, 19), 0, 8)));
}

// The first command after the engagement ended is sent as a disengage, so that a link short of room
// keeps it; the commands before and after it are ordinary.
TEST_F(IsoClaimTest, TheFirstCommandAfterAnEngagementIsSentAsADisengage) {
    // Unlike the plain test driver this one puts a frame on the port, with the engaged state in
    // its one data byte, so the command can be compared with the disengage mark the port recorded
    // for it.
    class Commanding : public TestDriver {
    public:
        void SendCommand() override {
            TestDriver::SendCommand();
            const uint8_t on = Engaged ? 1 : 0;
            Send(Frame(CAN::ISO::MakeId(3, 0xEF, 28, uint8_t(Node)), 0, 1, &on));
        }
    };
    Commanding driver;
    driver.BusPort = &port_;
    driver.Update();
    AdvanceMs(250);
    // No device answers in this test, so the two conditions for engaging are set by hand.
    driver.StatusSeen = driver.Ready = true;
    ASSERT_TRUE(driver.SetEngage(1));
    std::vector<std::pair<uint8_t, bool>> commands; // the engaged byte, sent as a disengage
    // The updates fall at 250, 330, 410, 490, 570 and 650 ms, and a command is due at each. The
    // engagement ends just before the fourth, so that one carries 0 and the mark, and the fifth
    // carries 0 without it.
    for (int period = 0; period < 6; ++period) {
        if (period == 3) driver.SetEngage(0);
        const size_t before = port_.Sent.size();
        driver.Update();
        AdvanceMs(80);
        for (size_t i = before; i < port_.Sent.size(); ++i)
            if (port_.Sent[i].Identifier.PduFormat() == 0xEF)
                commands.emplace_back(port_.Sent[i].Data[0], port_.Disengage[i]);
    }
    EXPECT_EQ(commands, (std::vector<std::pair<uint8_t, bool>>{
                            {1, false}, {1, false}, {1, false}, {0, true}, {0, false}, {0, false}}));
}

TEST_F(IsoClaimTest, RateAndEngageFollowTheDeviceStatus) {
    // The stored value is twice the percentage, cut toward zero and limited to 200 either way:
    // -37.3 gives -74.6 and so -74, 0.9 gives 1.8 and so 1, and 150 stops at 200.
    const struct {
        double percent;
        int16_t stored;
    } rates[] = {{150, 200}, {-37.3, -74}, {0.9, 1}, {-100, -200}};
    for (const auto& r : rates) {
        EXPECT_TRUE(driver_.SetRate(r.percent, false));
        EXPECT_EQ(driver_.RateCommand, r.stored) << r.percent;
    }

    // The last rate above left -200 in RateCommand. A refused engagement must clear both the rate
    // and this target, so that no old command is left behind.
    driver_.TargetCommand = 55;
    EXPECT_FALSE(driver_.SetEngage(3)) << "no status yet";
    EXPECT_EQ(driver_.RateCommand, 0);
    EXPECT_EQ(driver_.TargetCommand, 0);
    EXPECT_TRUE(driver_.IsUnavailable());

    driver_.StatusSeen = true;
    EXPECT_FALSE(driver_.SetEngage(3)) << "not ready";
    driver_.Ready = true;
    // From here one obstacle is raised at a time and lowered again before the next, so each
    // refusal is due to that one alone.
    driver_.Lockout = true;
    EXPECT_FALSE(driver_.SetEngage(3));
    driver_.Lockout = false;
    driver_.Fault = true;
    EXPECT_FALSE(driver_.CanEngage()) << "a device that reports a fault is not engaged";
    EXPECT_FALSE(driver_.SetEngage(1));
    driver_.Fault = false;
    driver_.Fault2 = true;
    EXPECT_FALSE(driver_.SetEngage(1));
    driver_.Fault2 = false;
    EXPECT_TRUE(driver_.SetEngage(3));
    EXPECT_TRUE(driver_.Automatic);
    EXPECT_TRUE(driver_.IsPowered());
    // Mode 3 engages with Automatic set; going to 1 stays engaged and clears it.
    EXPECT_TRUE(driver_.SetEngage(1));
    EXPECT_FALSE(driver_.Automatic);
    driver_.SetRate(10, false);
    // SetEngage returns whether the device is engaged, so a release that worked returns false. It
    // also drops the rate set just before.
    EXPECT_FALSE(driver_.SetEngage(0));
    EXPECT_EQ(driver_.RateCommand, 0);
}

TEST(IsoPassive, TheRecordFollowsItsNameAndTakesEveryClaim) {
    CAN::ISO::Module_Passive passive(0x1122334455667788ull);
    passive.Node = 40;
    EXPECT_TRUE(passive.Receive(ClaimFrom(41, 0x1122334455667789ull)));
    EXPECT_EQ(passive.Node, 40u);
    // The right NAME from a new address, but 7 bytes long: the frame is taken and the record stays
    // at 40.
    EXPECT_TRUE(passive.Receive(ClaimFrom(42, 0x1122334455667788ull, 7)));
    EXPECT_EQ(passive.Node, 40u) << "not a whole NAME";
    EXPECT_TRUE(passive.Receive(ClaimFrom(42, 0x1122334455667788ull)));
    EXPECT_EQ(passive.Node, 42u);
    // Sent to 0x2A, the record's own address 42, but it is not a claim, so the record leaves it
    // alone.
    EXPECT_FALSE(passive.Receive(Frame(ID(0x18EF2A1Cu), 0, 8)));
    EXPECT_EQ(passive.TypeCode(), 0x1122334455667788ull);
}

// Replaces the manager's sending with a list and reports success, so a test sees what the manager
// wanted to put on the bus without a port behind it.
template <class M> class RecordingManager : public M {
public:
    bool Send(const Frame& frame) override {
        Sent.push_back(frame);
        return true;
    }
    std::vector<Frame> Sent;
};

class IsoManagerTest : public FakeClockTest {
protected:
    // The device factory is static and so shared by every manager in the program. It is set while
    // previous_ is initialised, which comes before bus_ is built, and the destructor puts the old
    // one back for the tests that follow.
    IsoManagerTest() : previous_(CAN::ISO::Manager_ISO::SetDeviceFactory(&CAN::ISO::MakeDevice)) {}
    ~IsoManagerTest() override { CAN::ISO::Manager_ISO::SetDeviceFactory(previous_); }

    // Counts over everything sent since the test began, because bus_.Sent is not cleared between
    // the checks. The identifier is the request to all nodes from the null address.
    size_t Requests() {
        size_t count = 0;
        for (const Frame& frame : bus_.Sent)
            if (frame.Identifier.Value() == 0x18EAFFFEu) ++count;
        return count;
    }

    CAN::ISO::Manager_ISO::DeviceFactory previous_;
    RecordingManager<CAN::ISO::Manager_ISO> bus_;
};

TEST_F(IsoManagerTest, UnknownNamesMakeOnePassiveRecordThatMoves) {
    bus_.Receive(ClaimFrom(40, 0x1122334455667788ull));
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    auto* passive = dynamic_cast<CAN::ISO::Module_Passive*>(bus_.Modules().Get(0));
    ASSERT_NE(passive, nullptr);
    EXPECT_EQ(passive->Node, 40u);
    bus_.Receive(ClaimFrom(41, 0x1122334455667788ull));
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    // The pointer taken after the first claim is read again here: the second claim changes the
    // address in the existing record and neither replaces it nor adds another.
    EXPECT_EQ(passive->Node, 41u);
    EXPECT_TRUE(bus_.Sent.empty()) << "a passive record never sends";
}

TEST_F(IsoManagerTest, TheRequestForClaimsRunsOnlyWhenEnabled) {
    for (int i = 0; i < 20; ++i) {
        bus_.Service();
        AdvanceMs(1000);
    }
    EXPECT_EQ(Requests(), 0u) << "the ISO-enabled value is 0";
    EXPECT_FALSE(bus_.IsDiscovering());

    // The reset discards the twenty seconds spent disabled, so the times below count from here.
    bus_.Reset();
    bus_.Enabled = 1;
    EXPECT_TRUE(bus_.IsDiscovering());
    bus_.Service();
    EXPECT_EQ(Requests(), 1u) << "at once after the reset";
    // Discovery lasts 1250 ms from the reset: still on at 1249, over at 1250, with no second
    // request on the way.
    AdvanceMs(1249);
    bus_.Service();
    EXPECT_TRUE(bus_.IsDiscovering());
    AdvanceMs(1);
    bus_.Service();
    EXPECT_FALSE(bus_.IsDiscovering());
    EXPECT_EQ(Requests(), 1u);
    // The next request is due 5000 ms after discovery ended, at 1250 + 5000 = 6250 ms, and further
    // ones follow every 5000 ms, the third at 11250.
    AdvanceMs(4999); // 6.249 s
    bus_.Service();
    EXPECT_EQ(Requests(), 1u);
    AdvanceMs(1); // 6.25 s
    bus_.Service();
    EXPECT_EQ(Requests(), 2u);
    AdvanceMs(5000);
    bus_.Service();
    EXPECT_EQ(Requests(), 3u);
    bus_.Reset();
    bus_.Service();
    EXPECT_EQ(Requests(), 4u) << "a reset starts over";
}

} // namespace
