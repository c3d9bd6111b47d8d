// The service of the transport and the three ports, on the virtual bus.

#include "PCManager.h"
#include "UItem.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include "CANTestDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a PCManager through whole service passes on an in-memory bus, with one endpoint playing
// the other nodes. SetUp puts the transport selection and both factories in place before the
// manager is made; they are set through static calls and would outlast a test, so TearDown undoes
// them in reverse. A test sends frames from the endpoint, calls Service so that the manager takes
// them in, then checks the module lists, the recorded role assignments and what the endpoint
// heard. The setup test leaves the bus aside and checks what is stored and read back.
CAN::Module_Ordanix* MakeAngle(uint32_t low, uint32_t high) {
    return high == 0 && low == 16 ? new TestOwnModule(16) : nullptr;
}

CAN::Module_ISO* MakeDevice(uint64_t name) {
    return new TestIsoModule(name);
}

// Records the manager's calls to these two hooks instead of acting on them. Neither override calls
// the base, so a test can count role assignments without any being carried out.
class CountingManager : public PCManager {
public:
    bool AssignRoles(bool start) override {
        Assignments.push_back(start);
        return true;
    }
    void ModuleAdded(CAN::Module* module) override { Added.push_back(module); }

    std::vector<bool> Assignments;
    // Read for its count alone; a pointer kept here may outlive its module once a list is emptied.
    std::vector<CAN::Module*> Added;
};

class PCManagerTest : public FakeClockTest {
protected:
    void SetUp() override {
        CAN::TransportSelection::SelectVirtualBus(bus_);
        // The previous factories are kept so that TearDown can put them back for other tests in
        // the same process.
        previousFactory_ = CAN::Module_Ordanix::SetFactory(&MakeAngle);
        previousDevices_ = CAN::ISO::Manager_ISO::SetDeviceFactory(&MakeDevice);
        pc_ = std::make_unique<CountingManager>();
    }
    void TearDown() override {
        // The manager goes first, while the factories, the selection and the bus it may have open
        // are still there.
        pc_.reset();
        CAN::ISO::Manager_ISO::SetDeviceFactory(previousDevices_);
        CAN::Module_Ordanix::SetFactory(previousFactory_);
        CAN::TransportSelection::Clear();
    }

    // Drains the endpoint, so each call returns just what came since the last one. A test ignores
    // the result when it only wants earlier traffic out of the way.
    std::vector<CAN::Frame> Heard() {
        std::vector<CAN::Frame> frames;
        CAN::Frame frame;
        while (device_.Receive(frame))
            frames.push_back(frame);
        return frames;
    }
    // Sends message 0 with the node as extension and the type in the first of four bytes; type 16
    // is the one MakeAngle answers. The manager sees it at its next Service, not before.
    void Announce(uint32_t node, uint8_t type) {
        const uint8_t data[4] = {type, 0, 0, 0};
        device_.Send(CAN::Frame(CAN::ID(0, node), 0, 4, data));
    }

    CAN::VirtualBus bus_;
    // Attached to bus_, which must therefore be declared above it.
    CAN::VirtualBus::Endpoint device_{bus_};
    CAN::Module_Ordanix::Factory previousFactory_ = nullptr;
    CAN::ISO::Manager_ISO::DeviceFactory previousDevices_ = nullptr;
    std::unique_ptr<CountingManager> pc_;
};

TEST_F(PCManagerTest, TheFirstServiceOpensTheTransportResetsAndBroadcasts) {
    // Construction alone opens nothing; the link comes up in the first pass.
    EXPECT_FALSE(pc_->IsConnected());
    EXPECT_TRUE(pc_->Service());
    EXPECT_TRUE(pc_->IsConnected());
    EXPECT_TRUE(pc_->State->LinkOpen);
    EXPECT_TRUE(pc_->State->Supervised);
    const std::vector<CAN::Frame> heard = Heard();
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[0].Identifier, CAN::ID(1, 0));
    EXPECT_EQ(heard[0].Length, 0);
    EXPECT_EQ(heard[1].Identifier.Value(), 0xEF1D01u);
    EXPECT_EQ(heard[4].Remote, 1);
    // Discovery has begun and the ISO manager is not claiming: the roles are assigned once, started.
    EXPECT_EQ(pc_->Assignments, std::vector<bool>{true});
    // Nothing has changed since, so a further pass must leave the count at one.
    pc_->Service();
    EXPECT_EQ(pc_->Assignments.size(), 1u);
}

TEST_F(PCManagerTest, FramesOfTheSharedWireGoToTheOwnBusFirstThenToTheIsoBus) {
    pc_->Service();
    Heard();
    Announce(0x1D01, 16);
    pc_->Service();
    ASSERT_EQ(pc_->OwnBus().Modules().Count(), 1u);
    // The cast holds because MakeAngle, the factory in force, makes no other class.
    auto* angle = static_cast<TestOwnModule*>(pc_->OwnBus().Modules().Get(0));
    EXPECT_EQ(pc_->Added.size(), 1u);
    EXPECT_EQ(pc_->IsoBus().Modules().Count(), 0u) << "an announcement that made a module is the own bus's";

    // An address claim by a NAME the own bus does not know makes an ISO driver.
    const uint8_t name[8] = {0x01, 0x02, 0x03, 0x01, 0x00, 0x86, 0x00, 0x29};
    // The low byte of 0x18EEFF13 is the sender's address, 0x13, which the new driver must take as
    // its Node.
    device_.Send(CAN::Frame(CAN::ID(0x18EEFF13u), 0, 8, name));
    pc_->Service();
    ASSERT_EQ(pc_->IsoBus().Modules().Count(), 1u);
    auto* iso = static_cast<TestIsoModule*>(pc_->IsoBus().Modules().Get(0));
    EXPECT_EQ(iso->Node, 0x13u);

    // The angle sensor's own frame stays on the own bus; a device frame reaches the ISO modules.
    const uint8_t data[2] = {1, 2};
    // Extension 0x1D01 is the angle module's node, and the low byte of 0x0CFFFF13 is the ISO
    // driver's address. Each module must end with exactly one frame, so a frame handed to both
    // would fail the counts.
    device_.Send(CAN::Frame(CAN::ID(16, 0x1D01), 0, 2, data));
    device_.Send(CAN::Frame(CAN::ID(0x0CFFFF13u), 0, 2, data));
    pc_->Service();
    EXPECT_EQ(angle->Received.size(), 1u);
    ASSERT_EQ(iso->Received.size(), 1u);
    EXPECT_EQ(iso->Received[0].Identifier.Value(), 0x0CFFFF13u);
}

TEST_F(PCManagerTest, AClearedLinkFlagClosesTheAdapterAndTheNextServiceReopensIt) {
    pc_->Service();
    Announce(0x1D01, 16);
    pc_->Service();
    ASSERT_EQ(pc_->OwnBus().Modules().Count(), 1u);
    // Clearing the flag takes two passes to work through: the first closes the adapter, the second
    // opens it again.
    pc_->State->LinkOpen = false;
    pc_->Service();
    EXPECT_FALSE(pc_->IsConnected());
    pc_->Service();
    EXPECT_TRUE(pc_->IsConnected());
    EXPECT_EQ(pc_->OwnBus().Modules().Count(), 0u) << "reopening starts discovery from an empty list";
    EXPECT_EQ(pc_->Assignments.size(), 2u);
}

TEST_F(PCManagerTest, ResetModulesEmptiesTheListsAndHoldsTheRolesUntilTheNextBroadcast) {
    pc_->Service();
    Announce(0x1D01, 16);
    pc_->Service();
    pc_->IsoBus().Add(new TestIsoModule(5));
    // Set past claiming by hand, so that finding ClaimIdle below shows the reset put the phase
    // back.
    pc_->IsoBus().ClaimPhase = CAN::ISO::ManagerBase::ClaimSteady;
    // Empties the endpoint, so that the two frames heard below come from ResetModules itself.
    Heard();
    EXPECT_TRUE(pc_->ResetModules());
    EXPECT_EQ(pc_->OwnBus().Modules().Count(), 0u);
    EXPECT_EQ(pc_->IsoBus().Modules().Count(), 0u);
    EXPECT_EQ(pc_->IsoBus().ClaimPhase, CAN::ISO::ManagerBase::ClaimIdle);
    EXPECT_TRUE(pc_->OwnBus().IsDiscovering());
    const std::vector<CAN::Frame> heard = Heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].Identifier, CAN::ID(1, 0)) << "the reset's empty request";
    EXPECT_EQ(heard[1].Identifier, CAN::ID(1, 0x1D01)) << "the module stopping its periodic messages";
    // Counted after the reset, so the one extra assignment can only come from the Service that
    // follows.
    const size_t before = pc_->Assignments.size();
    pc_->Service();
    EXPECT_EQ(pc_->Assignments.size(), before + 1);
}

// A module whose Update calls back into the manager that is servicing it.
class ReentrantModule : public TestOwnModule {
public:
    explicit ReentrantModule(PCManager& pc) : TestOwnModule(16), pc_(pc) {}
    bool Update() override {
        Nested = pc_.Service();
        return true;
    }
    // Starts true, so the test also fails if Update is never reached.
    bool Nested = true;

private:
    PCManager& pc_;
};

TEST_F(PCManagerTest, AServiceFromInsideTheServiceReturnsFalse) {
    pc_->Service();
    auto* module = new ReentrantModule(*pc_);
    pc_->OwnBus().Add(module, 0x1D01, 0);
    // The outer pass still succeeds although the inner one was refused.
    EXPECT_TRUE(pc_->Service());
    EXPECT_FALSE(module->Nested);
}

TEST_F(PCManagerTest, AFailedOpenIsTriedAgainEachService) {
    pc_.reset();
    // An opener that answers -1 keeps the link from ever coming up.
    CAN::TransportSelection::SelectBuiltIn([](const std::string&) { return -1; });
    pc_ = std::make_unique<CountingManager>();
    for (int i = 0; i < 3; ++i) {
        pc_->Service();
        EXPECT_FALSE(pc_->IsConnected());
        EXPECT_FALSE(pc_->State->LinkOpen);
    }
    // Roles wait for an open link, so three failed passes assign none.
    EXPECT_TRUE(pc_->Assignments.empty());
}

TEST_F(PCManagerTest, SetupRoundTrip) {
    PCManagerSetup setup;
    setup.Com = UCommPortSetup(2, 115200);
    setup.ComBT = UCommPortSetup(9, 9600);
    setup.TouchDisabled = true;
    setup.TouchCalibration[0] = 5;
    setup.CanInterface = UString("vcan1");
    setup.Iso.LexionName = UString("0102030405060708");
    UStringValue node;
    // The second argument picks the direction: 1 writes the setup into the node, 0 reads it back.
    EXPECT_TRUE(setup.Serialize(node, 1));
    EXPECT_EQ(node.ChildByPath("Com\\Port").GetUInt8(), 2);
    EXPECT_EQ(node.ChildByPath("ComBT\\Baud").GetULong(), 9600u);
    PCManagerSetup read;
    EXPECT_TRUE(read.Serialize(node, 0));
    EXPECT_EQ(read.Com.Port, 2);
    EXPECT_EQ(read.Com.Baud, 115200u);
    EXPECT_EQ(read.ComBT.Port, 9);
    EXPECT_TRUE(read.TouchDisabled);
    EXPECT_EQ(read.TouchCalibration[0], 0) << "not stored";
    EXPECT_EQ(read.CanInterface, UString("vcan1"));
    EXPECT_EQ(read.Iso.LexionName, UString("0102030405060708"));
    EXPECT_TRUE(read.Iso.FendtIdentification.IsEmpty());

    // Each identity key alone keeps the ISO block.
    for (UString CAN::ISO::IdentitySetup::*key :
         {&CAN::ISO::IdentitySetup::FendtIdentification, &CAN::ISO::IdentitySetup::LexionIdentification,
          &CAN::ISO::IdentitySetup::LexionName, &CAN::ISO::IdentitySetup::JactoName}) {
        // One key is set per turn on a fresh setup, so a check for the ISO block that overlooked
        // any of the four would lose that value here.
        PCManagerSetup one;
        one.Iso.*key = UString("00002040509507FC");
        UStringValue stored;
        one.Serialize(stored, 1);
        PCManagerSetup back;
        back.Serialize(stored, 0);
        EXPECT_EQ(back.Iso.*key, UString("00002040509507FC"));
    }

    // An empty node must leave the defaults standing: port 0, touch enabled, interface can0.
    UStringValue empty;
    PCManagerSetup fresh;
    fresh.Serialize(empty, 0);
    EXPECT_EQ(fresh.Com.Port, 0);
    EXPECT_FALSE(fresh.TouchDisabled);
    EXPECT_EQ(fresh.CanInterface, UString("can0"));
    EXPECT_TRUE(fresh.Iso.LexionName.IsEmpty()) << "nothing made up";
    UStringValue plain;
    fresh.Serialize(plain, 1);
    // A negative index means that the node has no such child.
    EXPECT_LT(plain.IndexOfName(UString("ISO")), 0) << "no identity keys until one is set";
}

} // namespace
