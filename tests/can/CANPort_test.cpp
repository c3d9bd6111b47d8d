/*
 * Feeds frames into the three bus managers and checks which modules they create, which modules
 * receive a frame, and what goes out again. A manager asks a replaceable factory for a module when
 * an unknown sender announces itself; later frames go to the modules in its list. Service drives
 * discovery and module updates, and Reset empties the list. The factories are shared by the whole
 * program, so the fixtures install their own and put the previous one back. Time comes from the
 * fake clock.
 */
#include "CANPort.h"

#include "CANTestDoubles.h"
#include "UClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sits on top of the real manager and replaces just its two outward calls. Frames sent by the
// manager and by modules whose BusPort points at it land in the same Sent list, in order of
// sending.
template <class M> class RecordingManager : public M {
public:
    bool Send(const CAN::Frame& frame) override {
        Sent.push_back(frame);
        return true;
    }
    void ModuleAdded(CAN::Module* module) override { Added.push_back(module); }

    std::vector<CAN::Frame> Sent;
    std::vector<CAN::Module*> Added;
};

// Codes the test factory knows: two announcement codes, a proprietary identifier and a NAME.
CAN::Module_Ordanix* MakeTestModule(uint32_t low, uint32_t high) {
    const uint64_t code = uint64_t(high) << 32 | low;
    // The masked NAME test comes first, because a NAME also fills the high word and would be
    // turned away by the next check. The module gets the plain constant as its type, not the
    // received code with its ignored bits.
    if (CAN::Module_Ordanix::MatchesName(CAN::Names::Korvex, code))
        return new TestOwnModule(CAN::Names::Korvex);
    if (high != 0) return nullptr;
    if (low == 16 || low == 48 || low == 0xEF011D) return new TestOwnModule(low);
    return nullptr;
}

CAN::Frame Make(uint32_t identifier, std::initializer_list<uint8_t> data) {
    return CAN::Frame(CAN::ID(identifier), 0, uint8_t(data.size()), data.begin());
}

class OwnBusTest : public FakeClockTest {
protected:
    // Installing the factory returns the one before it, which the destructor needs in order to
    // leave other tests undisturbed.
    OwnBusTest() : previous_(CAN::Module_Ordanix::SetFactory(&MakeTestModule)) {}
    ~OwnBusTest() override { CAN::Module_Ordanix::SetFactory(previous_); }

    // The cast is unchecked. It holds because the factory and the tests put nothing but
    // TestOwnModule objects on this bus.
    TestOwnModule* ModuleAt(uint32_t i) { return static_cast<TestOwnModule*>(bus_.Modules().Get(i)); }

    CAN::Module_Ordanix::Factory previous_;
    RecordingManager<CAN::Manager_Ordanix> bus_;
};

TEST_F(OwnBusTest, AnnouncementsCreateTheModuleTheirTypeCodeNames) {
    const uint32_t announce = CAN::ID(0, 0x1D01).Value();
    // A type code takes four bytes, so three are too few to name a module even though the first
    // one matches a known code.
    bus_.Receive(Make(announce, {16, 0, 0}));
    EXPECT_EQ(bus_.Modules().Count(), 0u);
    // A complete announcement whose code the factory answers with null adds nothing either.
    bus_.Receive(Make(announce, {99, 0, 0, 0}));
    EXPECT_EQ(bus_.Modules().Count(), 0u);

    bus_.Receive(Make(announce, {16, 0, 0, 0}));
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    TestOwnModule* angle = ModuleAt(0);
    EXPECT_EQ(angle->TypeCode(), 16u);
    EXPECT_EQ(angle->Node, 0x1D01u);
    // The announcement ended after the type code, so the version is 0. The second one below
    // carries it in bytes 4 to 7.
    EXPECT_EQ(angle->Version, 0u);
    EXPECT_EQ(angle->LastSeen, TickMicroseconds());
    EXPECT_EQ(angle->BusPort, &bus_);
    ASSERT_EQ(bus_.Added.size(), 1u);
    EXPECT_EQ(bus_.Added[0], angle);
    // The announcement that creates a module is used up by doing so and is not handed to it as a
    // frame.
    EXPECT_TRUE(angle->Received.empty());

    bus_.Receive(Make(CAN::ID(0, 0x1E01).Value(), {48, 0, 0, 0, 7, 0, 0, 0}));
    ASSERT_EQ(bus_.Modules().Count(), 2u);
    EXPECT_EQ(ModuleAt(1)->Version, 7u);
    EXPECT_EQ(ModuleAt(1)->Node, 0x1E01u);
}

TEST_F(OwnBusTest, KnownModulesGetTheirFramesFirstInListOrder) {
    bus_.Receive(Make(CAN::ID(0, 0x1D01).Value(), {16, 0, 0, 0}));
    // A second object on the same node comes later in the list and never sees a frame.
    bus_.Add(new TestOwnModule(48), 0x1D01, 0);
    // Moving the clock makes the LastSeen check below meaningful; otherwise the time of creation
    // would satisfy it.
    AdvanceMs(50);
    EXPECT_EQ(bus_.Receive(Make(CAN::ID(16, 0x1D01).Value(), {1, 2})), 1);
    EXPECT_EQ(ModuleAt(0)->Received.size(), 1u);
    EXPECT_EQ(ModuleAt(1)->Received.size(), 0u);
    EXPECT_EQ(ModuleAt(0)->LastSeen, TickMicroseconds());
    // Node 0: ignored even though a module could take it.
    bus_.Add(new TestOwnModule(16), 0, 0);
    EXPECT_EQ(bus_.Receive(Make(CAN::ID(16, 0).Value(), {1})), 0);
    EXPECT_TRUE(ModuleAt(2)->Received.empty());
}

TEST_F(OwnBusTest, AnAnnouncementAfterALostLinkStartsTheModuleAgain) {
    bus_.Receive(Make(CAN::ID(0, 0x1D01).Value(), {16, 0, 0, 0}));
    TestOwnModule* module = ModuleAt(0);
    // The module is already known and still within its time, so this announcement is delivered
    // like other frames and restarts nothing.
    bus_.Receive(Make(CAN::ID(0, 0x1D01).Value(), {16, 0, 0, 0}));
    EXPECT_EQ(module->Starts, 0);
    AdvanceMs(10000);
    ASSERT_TRUE(module->IsTimedOut());
    bus_.Receive(Make(CAN::ID(16, 0x1D01).Value(), {1}));
    EXPECT_EQ(module->Starts, 0) << "only an announcement restarts it";
    // The data frame above refreshed LastSeen, so the module has to time out a second time before
    // an announcement can restart it.
    AdvanceMs(10000);
    bus_.Receive(Make(CAN::ID(0, 0x1D01).Value(), {16, 0, 0, 0}));
    EXPECT_EQ(module->Starts, 1);
    // The three are the repeated announcement, the data frame and the last announcement. The one
    // that created the module is missing from the count.
    EXPECT_EQ(module->Received.size(), 3u);
}

TEST_F(OwnBusTest, ProprietaryFramesOfUnknownSendersTryTheDataThenTheIdentifier) {
    // The data reads as 0xDDCCBBAA, which the factory does not know, so the identifier without its
    // top byte, 0xEF011D, is tried next. The node is the low 18 bits of the identifier, 0x3011D.
    bus_.Receive(Make(0x0CEF011D, {0xAA, 0xBB, 0xCC, 0xDD}));
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    EXPECT_EQ(ModuleAt(0)->TypeCode(), 0xEF011Du);
    EXPECT_EQ(ModuleAt(0)->Node, 0x3011Du);
    EXPECT_EQ(ModuleAt(0)->Version, 1u);
    // Here the data already names type 48, so the identifier, which the factory does not know, is
    // not needed.
    bus_.Receive(Make(0x0CEF2233, {48, 0, 0, 0}));
    ASSERT_EQ(bus_.Modules().Count(), 2u);
    EXPECT_EQ(ModuleAt(1)->TypeCode(), 48u);
    // Other address pairs and other PDU formats make nothing.
    bus_.Receive(Make(0x0CEF011F, {1, 2, 3, 4}));
    // The data would name type 16, so it is the PDU format 0xFE that keeps this frame from
    // creating a module.
    bus_.Receive(Make(0x0CFE011D, {16, 0, 0, 0}));
    EXPECT_EQ(bus_.Modules().Count(), 2u);
}

TEST_F(OwnBusTest, AddressClaimsReadTheNameLittleEndian) {
    // The extra bits change the NAME without changing the masked match, so the claim must still
    // find the Korvex type.
    const uint64_t name = CAN::Names::Korvex | 0x00FF000000000000ull; // outside the mask
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(uint8_t(name >> (8 * i)));
    CAN::Frame claim(CAN::ID(0x18EEFF26u), 0, 8, bytes.data());
    CAN::Frame shorter(CAN::ID(0x18EEFF27u), 0, 7, bytes.data());
    // Seven bytes are not a whole NAME. This frame goes first, while the list is empty, so a
    // module made from it would show in the count.
    bus_.Receive(shorter);
    EXPECT_EQ(bus_.Modules().Count(), 0u);
    bus_.Receive(claim);
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    // For an address claim the node is just the source address, the lowest byte of 0x18EEFF26.
    EXPECT_EQ(ModuleAt(0)->Node, 0x26u);
    EXPECT_EQ(ModuleAt(0)->Version, 1u);
    EXPECT_EQ(ModuleAt(0)->Discovered, 1);
    EXPECT_EQ(bus_.Added.size(), 1u);
}

TEST_F(OwnBusTest, DiscoveryBroadcastEveryFourSeconds) {
    // This identifier occurs once in a discovery round, so counting it counts rounds and not
    // single frames.
    const auto broadcasts = [this] {
        int n = 0;
        for (const CAN::Frame& frame : bus_.Sent)
            if (frame.Identifier.Value() == 0xEF1D01) ++n;
        return n;
    };
    EXPECT_TRUE(bus_.IsDiscovering());
    // The first Service call sends a round at once, without waiting four seconds, and ends the
    // discovering state.
    bus_.Service();
    EXPECT_FALSE(bus_.IsDiscovering());
    ASSERT_EQ(bus_.Sent.size(), 4u);
    EXPECT_EQ(bus_.Sent[0].Identifier.Value(), 0xEF1D01u);
    EXPECT_EQ(bus_.Sent[1].Identifier.Value(), 0xEF1E01u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(bus_.Sent[i].Length, 2);
        EXPECT_EQ(bus_.Sent[i].Data[0], 0x00);
        EXPECT_EQ(bus_.Sent[i].Data[1], 0x10);
        EXPECT_EQ(bus_.Sent[i].Remote, 0);
    }
    EXPECT_EQ(bus_.Sent[2].Identifier.Value(), 0xEAFF00u);
    EXPECT_EQ(bus_.Sent[2].Length, 0);
    EXPECT_EQ(bus_.Sent[2].Remote, 0);
    EXPECT_EQ(bus_.Sent[3].Identifier.Value(), 0u);
    EXPECT_EQ(bus_.Sent[3].Remote, 1);

    // Every 20 ms for 12 s: at 0, 4 and 8 s.
    for (int t = 20; t < 12000; t += 20) {
        AdvanceMs(20);
        bus_.Service();
    }
    // The loop stops at 11980 ms, one step short of the fourth round.
    EXPECT_EQ(broadcasts(), 3);
    AdvanceMs(20); // 12 s
    bus_.Service();
    EXPECT_EQ(broadcasts(), 4);

    // After a pause of 10 s one broadcast, and the schedule starts again from then.
    AdvanceMs(10000);
    bus_.Service();
    // Rounds would have been due at 16 and 20 s, but the pause ended at 22 s. Missed rounds are
    // not made up in a burst; the next one comes 4000 ms after this one.
    EXPECT_EQ(broadcasts(), 5);
    AdvanceMs(3999);
    bus_.Service();
    EXPECT_EQ(broadcasts(), 5);
    AdvanceMs(1);
    bus_.Service();
    EXPECT_EQ(broadcasts(), 6);
}

TEST_F(OwnBusTest, ServiceUpdatesEveryModuleAndResetDeletesThem) {
    bus_.Receive(Make(CAN::ID(0, 0x1D01).Value(), {16, 0, 0, 0}));
    bus_.Receive(Make(CAN::ID(0, 0x1E01).Value(), {48, 0, 0, 0}));
    bus_.Service();
    EXPECT_EQ(ModuleAt(0)->Starts, 1);
    EXPECT_EQ(ModuleAt(1)->Starts, 1);
    // The discovery frames from Service are dropped here, so Sent afterwards holds just what Reset
    // causes.
    bus_.Sent.clear();
    bus_.Reset();
    EXPECT_EQ(bus_.Modules().Count(), 0u);
    EXPECT_TRUE(bus_.IsDiscovering());
    // Each module stopped its periodic messages on the way out.
    ASSERT_EQ(bus_.Sent.size(), 2u);
    EXPECT_EQ(bus_.Sent[0].Identifier, CAN::ID(1, 0x1D01));
    EXPECT_EQ(bus_.Sent[1].Identifier, CAN::ID(1, 0x1E01));
}

// Remembers the last NAME the factory was asked for. It outlives a single test, so a test that
// expects no question sets it to 0 first.
uint64_t claimedName = 0;
CAN::Module_ISO* MakeIsoDevice(uint64_t name) {
    claimedName = name;
    return name == 0x0102030100860029ull ? new TestIsoModule(name) : nullptr;
}

class IsoBusTest : public FakeClockTest {
protected:
    IsoBusTest() : previous_(CAN::ISO::Manager_ISO::SetDeviceFactory(&MakeIsoDevice)) {}
    ~IsoBusTest() override { CAN::ISO::Manager_ISO::SetDeviceFactory(previous_); }

    // Writes the NAME with its most significant byte first, the reverse of the order used in the
    // own-bus claim test. The destination goes into bits 8 to 15, so the default 0xFF with source
    // 0x13 gives 0x18EEFF13.
    static CAN::Frame Claim(uint8_t source, uint64_t name, uint8_t destination = 0xFF) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(name >> (8 * (7 - i)));
        return CAN::Frame(CAN::ID(0x18EE0000u | uint32_t(destination) << 8 | source), 0, 8, bytes);
    }
    TestIsoModule* ModuleAt(uint32_t i) { return static_cast<TestIsoModule*>(bus_.Modules().Get(i)); }

    CAN::ISO::Manager_ISO::DeviceFactory previous_;
    RecordingManager<CAN::ISO::Manager_ISO> bus_;
};

TEST_F(IsoBusTest, AClaimToAllByAnUnknownNameAddsItsDriver) {
    bus_.Receive(Claim(0x13, 0x0102030100860029ull));
    ASSERT_EQ(bus_.Modules().Count(), 1u);
    EXPECT_EQ(claimedName, 0x0102030100860029ull) << "read most significant byte first";
    EXPECT_EQ(ModuleAt(0)->Node, 0x13u);
    EXPECT_EQ(ModuleAt(0)->BusPort, &bus_);
    EXPECT_EQ(ModuleAt(0)->LastSeen, TickMicroseconds());
    EXPECT_EQ(bus_.Added.size(), 1u);

    // The same NAME again: nothing new, but the listed module still gets the claim.
    bus_.Receive(Claim(0x14, 0x0102030100860029ull));
    // The NAME decides whether a device is known, not the address: the claim now comes from 0x14
    // and still adds nothing.
    EXPECT_EQ(bus_.Modules().Count(), 1u);
    EXPECT_EQ(ModuleAt(0)->Received.size(), 1u);

    // A claim to one node, or a short one, is ignored.
    claimedName = 0;
    bus_.Receive(Claim(0x15, 0x1111, 0x20));
    CAN::Frame shorter = Claim(0x16, 0x2222);
    shorter.Length = 7;
    bus_.Receive(shorter);
    // The factory was not even asked, so both frames were dropped before their NAME was looked up.
    // The module already listed did not receive them either.
    EXPECT_EQ(claimedName, 0u);
    EXPECT_EQ(ModuleAt(0)->Received.size(), 1u);
}

TEST_F(IsoBusTest, OtherFramesGoToEveryModuleAndServiceUpdatesThem) {
    bus_.Add(new TestIsoModule(1));
    bus_.Add(new TestIsoModule(2));
    // Unlike the own bus, which stops at the first match, this manager delivers the frame to both
    // modules. The result is still 1, so it is not a count of receivers.
    EXPECT_EQ(bus_.Receive(Make(0x18FF0013, {1, 2, 3})), 1);
    EXPECT_EQ(ModuleAt(0)->Received.size(), 1u);
    EXPECT_EQ(ModuleAt(1)->Received.size(), 1u);
    EXPECT_FALSE(bus_.IsDiscovering()) << "the ISO-enabled value is 0";
    bus_.Service();
    EXPECT_TRUE(bus_.Sent.empty());
    EXPECT_EQ(ModuleAt(1)->Updates, 1);
    // The phase is moved away from idle first, so that the check after Reset proves it was set
    // back.
    bus_.ClaimPhase = CAN::ISO::ManagerBase::ClaimSteady;
    bus_.Reset();
    EXPECT_EQ(bus_.Modules().Count(), 0u);
    EXPECT_EQ(bus_.ClaimPhase, CAN::ISO::ManagerBase::ClaimIdle);
}

class BluetoothBus : public FakeClockTest {};

TEST_F(BluetoothBus, FramesGoToTheFirstModuleOnly) {
    RecordingManager<CAN::Manager_Ordanix_BT> bus;
    const CAN::Frame frame = Make(0xEF0000, {1});
    // With an empty list the frame is not handled, and the manager creates no module from it.
    EXPECT_EQ(bus.Receive(frame), 0);
    auto* first = new TestOwnModule(1);
    auto* second = new TestOwnModule(2);
    // The modules go straight into the list and neither is given a node, so the choice of receiver
    // rests on list order.
    bus.Modules().Add(first);
    bus.Modules().Add(second);
    EXPECT_EQ(bus.Receive(frame), 1);
    EXPECT_EQ(first->Received.size(), 1u);
    EXPECT_TRUE(second->Received.empty());
    EXPECT_EQ(first->LastSeen, TickMicroseconds());
}

} // namespace
