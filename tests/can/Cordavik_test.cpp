// The bus coordinator on the virtual bus: the role binding by type code and NAME with its precedence,
// the ISO driver of the steering type, the resets and their nav filter resets, the service, the wheel
// centre and the nav zeros.

#include "Cordavik.h"
#include "Module_Control.h"

#include "OwnBusTest.h"
#include "SimulatedSteeringController.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An own-bus module with one function side, counting its starts; no link-state machine.
template <class Side> class StandIn : public CAN::Module_Ordanix, public Side {
public:
    explicit StandIn(uint64_t type) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    // The comma operator counts the start and then yields true, so a start always succeeds and
    // Starts holds how often the coordinator asked for one.
    bool Start() override { return ++Starts, true; }
    bool Update() override { return true; }
    bool Receive(const CAN::Frame&) override { return true; }
    int Starts = 0;

private:
    uint64_t type_;
};

using Part = StandIn<ControlModule::Base>;

// Carries the OwnController interface beside the Control side, which sets it apart from
// IsoDriverStandIn: that one has a Control side but is no own controller. Status is a constant 0
// and any pair of linked modules is accepted, so neither can hold up a binding.
class StandInOwnController : public StandIn<ControlModule::Control>, public CAN::Ordanix::OwnController {
public:
    using StandIn::StandIn;
    uint16_t ControlStatus() override { return 0; }
    bool SetLinkedModules(CAN::Module*, CAN::Module*) override { return true; }
};

// Makes the stand-in of the class a code stands for.
CAN::Module_Ordanix* MakeStandIn(uint32_t low, uint32_t high) {
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. A plain
    // type code has high = 0, so code then equals low.
    const uint64_t code = uint64_t(high) << 32 | low;
    // NAMEs are tried before type codes because they use the high word too. All five, the Korvex
    // among them, give a module with a switch side, so a role they don't get is withheld by the
    // coordinator's choice and not for lack of that side.
    for (uint64_t name : {CAN::Names::Korvex, CAN::Names::Button, CAN::Names::Ext_RunHold,
                          CAN::Names::Ext_Engage_Vehicle, CAN::Names::Ext_Engage_Implement})
        if (CAN::Module_Ordanix::MatchesName(name, code)) return new StandIn<ControlModule::Switch>(code);
    // Past this point the code fits in the low word, so the switch below can't mistake the low
    // half of an unknown NAME for a type code.
    if (high != 0) return nullptr;
    switch (low) {
    case 16:
        return new StandIn<ControlModule::Angle_Sensor>(low);
    case 18:
        return new StandIn<ControlModule::Temperature_Sensor>(low);
    case 32:
        return new StandIn<ControlModule::Lightbar>(low);
    case 64:
    case 65:
        return new StandIn<ControlModule::Switch>(low);
    case 66:
        return new StandIn<ControlModule::ExtInput>(low);
    case 96:
        return new StandIn<ControlModule::YieldCane>(low);
    case 112:
    case 113:
        return new StandIn<ControlModule::Spray>(low);
    case 80:
    case 81:
    case 84:
    case 85:
        // The nav codes need no side beyond Base, so a bare Part is enough for them.
        return new Part(low);
    case 48:
    case 49:
    case 50:
    case 0xEF011D:
    case 0xEF011E:
    case 0xEF1C03:
        return new StandInOwnController(low);
    case 99: // a code whose module lacks the side its role needs
        // The module reports 64, the code of a vehicle switch, while its class has the Lightbar
        // side. Reading the code alone would pick it for the switch role; asking for the side must
        // fail.
        return new StandIn<ControlModule::Lightbar>(64);
    default:
        return nullptr;
    }
}

// An ISO driver stand-in: the NAME of its class and the sides the coordinator binds.
class IsoDriverStandIn : public CAN::Module_ISO,
                         public ControlModule::Control,
                         public ControlModule::Switch,
                         public ControlModule::Angle_Sensor {
public:
    // One class carries the Control, Switch and Angle_Sensor sides for every driver. A role left
    // empty in the tests therefore shows a choice made by NAME, since the side itself is always
    // there.
    explicit IsoDriverStandIn(uint64_t name) : name_(name) {}
    uint64_t TypeCode() override { return name_; }
    bool Start() override { return true; }
    bool Serialize(UItem&, uint8_t) override { return true; }
    void CopyTo(ControlModule::Base*&) override {}

private:
    uint64_t name_;
};

constexpr uint64_t kJactoName = 0x00000000DEADBEEFull; // a stand-in NAME; the coordinator never binds it
constexpr uint64_t kTrimbleName = 0xFC07950E00170092ull;

// Shared by MakeIsoDriver, which is a plain function and can't reach the fixture. It keeps the
// requests in order until a test or the fixture's constructor clears it.
std::vector<Cordavik::IsoDriver> made;

CAN::Module_ISO* MakeIsoDriver(Cordavik::IsoDriver driver) {
    // Recorded before the switch, so a request counts even if it ends in the null return below.
    made.push_back(driver);
    switch (driver) {
    case Cordavik::IsoDriver::SD_PVED_CL:
        return new IsoDriverStandIn(Cordavik::kName_SD_PVED_CL);
    case Cordavik::IsoDriver::AGCO_MT:
        return new IsoDriverStandIn(Cordavik::kName_AGCO_MT);
    case Cordavik::IsoDriver::AGCO_Fendt:
        return new IsoDriverStandIn(Cordavik::kName_AGCO_Fendt);
    case Cordavik::IsoDriver::EUSprayer:
        return new IsoDriverStandIn(Cordavik::kName_EUSprayer);
    case Cordavik::IsoDriver::AGCO_Lexion:
        return new IsoDriverStandIn(Cordavik::kName_AGCO_Lexion);
    case Cordavik::IsoDriver::Topcon_MDU:
        return new IsoDriverStandIn(Cordavik::kName_Topcon_MDU);
    case Cordavik::IsoDriver::Jacto_Spray:
        return new IsoDriverStandIn(kJactoName);
    }
    return nullptr;
}

class CordavikTest : public OwnBusTest {
protected:
    // The maker is static state of Cordavik and would outlive this fixture. The one replaced here
    // is kept and put back by the destructor, so tests of other fixtures don't get these drivers.
    CordavikTest() {
        made.clear();
        previousMaker_ = Cordavik::SetIsoDriverMaker(&MakeIsoDriver);
    }
    ~CordavikTest() override { Cordavik::SetIsoDriverMaker(previousMaker_); }

    // Called before Open in the tests that use it, so the modules announced afterwards come from
    // MakeStandIn. Tests that need real frames on the bus leave it out.
    void UseStandIns() { CAN::Module_Ordanix::SetFactory(&MakeStandIn); }
    // An address claim by a NAME on the own bus.
    void Claim(uint8_t address, uint64_t name) {
        // The J1939 address claim carries the sender's address in the low byte of the identifier,
        // so address 0x81 gives 0x18EEFF81. The NAME follows as eight bytes, lowest first. The
        // tests then find the module under that address as its Node.
        Send(CAN::ID(0x18EEFF00u | address),
             {uint8_t(name), uint8_t(name >> 8), uint8_t(name >> 16), uint8_t(name >> 24),
              uint8_t(name >> 32), uint8_t(name >> 40), uint8_t(name >> 48), uint8_t(name >> 56)});
    }
    // An empty role gives 0, which no module in these tests uses as a node, so a missing binding
    // shows up as a failed comparison and not as a null access.
    template <class T> uint32_t NodeOf(const ControlNode_Link<T>& link) {
        return link.Module() != nullptr ? link.Module()->Node : 0;
    }
    // Counts filled roles, not modules: one module holding two roles counts twice. KorvexList is a
    // list and not a role link, so it is left out.
    size_t BoundCount(ControlNode_ModuleList& list) {
        size_t count = 0;
        for (CAN::Module* module :
             {list.Control.Module(), list.Switch.Module(), list.Angle.Module(), list.Nav.Module(),
              list.Temperature.Module(), list.Lightbar.Module(), list.Spray.Module(), list.Spray2.Module(),
              list.ExtInput.Module(), list.Yield.Module(), list.RunHold.Module(), list.Button.Module()})
            count += module != nullptr;
        return count;
    }

    Cordavik::IsoDriverMaker previousMaker_ = nullptr;
};

TEST_F(CordavikTest, EachTypeCodeIsBoundToItsRole) {
    UseStandIns();
    // With steer type 0 no ISO driver is made, which leaves the vehicle's controller role to the
    // modules announced below.
    Vehicle().SteerType = 0;
    Open();
    const std::vector<std::pair<uint32_t, uint32_t>> modules = {
        {0x101, 96}, {0x102, 66}, {0x103, 32}, {0x104, 113}, {0x105, 112}, {0x106, 85}, {0x108, 84},
        {0x10A, 65}, {0x10B, 64}, {0x10C, 18}, {0x10D, 16},  {0x10E, 49},  {0x10F, 48},
    };
    for (const auto& [node, code] : modules)
        Announce(node, code);
    Service();
    ControlNode_ModuleList& vehicle = vehicle_.Modules;
    ControlNode_ModuleList& implement = implement_.Modules;
    EXPECT_EQ(NodeOf(vehicle.Yield), 0x101u);
    EXPECT_EQ(NodeOf(vehicle.ExtInput), 0x102u);
    EXPECT_EQ(NodeOf(vehicle.Lightbar), 0x103u);
    EXPECT_EQ(NodeOf(implement.Spray2), 0x104u);
    EXPECT_EQ(NodeOf(implement.Spray), 0x105u);
    EXPECT_EQ(NodeOf(implement.Nav), 0x106u);
    EXPECT_EQ(NodeOf(vehicle.Nav), 0x108u);
    EXPECT_EQ(NodeOf(implement.Switch), 0x10Au);
    EXPECT_EQ(NodeOf(vehicle.Switch), 0x10Bu);
    EXPECT_EQ(NodeOf(vehicle.Temperature), 0x10Cu);
    EXPECT_EQ(NodeOf(vehicle.Angle), 0x10Du);
    EXPECT_EQ(NodeOf(implement.Control), 0x10Eu);
    EXPECT_EQ(NodeOf(vehicle.Control), 0x10Fu);
    // 8 and 5 add up to the 13 modules announced, so each holds exactly one role and none has
    // slipped into a second.
    EXPECT_EQ(BoundCount(vehicle), 8u);
    EXPECT_EQ(BoundCount(implement), 5u);
    EXPECT_TRUE(HasImplementRoleModule()) << "the implement's nav unit is bound";

    // The other codes of the same roles.
    const std::vector<std::pair<uint32_t, uint32_t>> more = {
        {0x111, 81}, {0x112, 80}, {0x113, 0xEF011E}, {0x114, 50}, {0x115, 0xEF1C03}};
    for (const auto& [node, code] : more)
        Announce(node, code);
    Service();
    EXPECT_EQ(NodeOf(implement.Nav), 0x111u);
    EXPECT_EQ(NodeOf(vehicle.Nav), 0x112u);
    EXPECT_EQ(NodeOf(implement.Control), 0x113u);
    EXPECT_EQ(NodeOf(vehicle.Control), 0x115u) << "the later module of a role wins";
    // Announced on its own, because in one batch with another vehicle controller code just the
    // last of them could be seen in the role.
    Announce(0x116, 0xEF011D);
    Service();
    EXPECT_EQ(NodeOf(vehicle.Control), 0x116u);
}

TEST_F(CordavikTest, TheExternalInputsAndTheButtonBoxAreBoundByNameAndTheKorvexNever) {
    UseStandIns();
    Vehicle().SteerType = 0;
    Open();
    Claim(0x80, CAN::Names::Korvex);
    Claim(0x81, CAN::Names::Ext_RunHold);
    Claim(0x82, CAN::Names::Ext_Engage_Implement);
    // The XOR flips the top 16 bits, so the claimed NAME differs from Button in both upper bytes
    // and must still be recognised.
    Claim(0x83, CAN::Names::Button ^ 0xFFFF000000000000ull); // the masked bits do not count
    Service();
    // Four modules on the list prove that the Korvex was made and is present. Without this, the
    // empty roles checked below could simply mean it never appeared.
    ASSERT_EQ(coordinator_->OwnBus().Modules().Count(), 4u);
    EXPECT_EQ(NodeOf(implement_.Modules.RunHold), 0x81u);
    EXPECT_EQ(NodeOf(implement_.Modules.Switch), 0x82u);
    EXPECT_EQ(NodeOf(implement_.Modules.Button), 0x83u);
    EXPECT_EQ(NodeOf(vehicle_.Modules.Switch), 0x83u) << "the button box stands in for the vehicle's switch";
    for (CAN::Module* module : {vehicle_.Modules.Control.Module(), implement_.Modules.Control.Module(),
                                implement_.Modules.Nav.Module()})
        EXPECT_EQ(module, nullptr) << "the Korvex is bound by nobody here";
    EXPECT_EQ(implement_.Modules.KorvexList.Count(), 0u);

    // A switch module later in the list takes the vehicle's switch; the button box does not take it back.
    Announce(0x10B, 64);
    Service();
    EXPECT_EQ(NodeOf(vehicle_.Modules.Switch), 0x10Bu);
    // Binds again with an unchanged list. The button box stands before the switch module there, so
    // a pass that let it claim the vehicle's switch unconditionally would show 0x83 here or in the
    // check above.
    coordinator_->AssignRoles(false);
    EXPECT_EQ(NodeOf(vehicle_.Modules.Switch), 0x10Bu);
    // The vehicle's external engage input comes last in the list, and wins.
    Claim(0x84, CAN::Names::Ext_Engage_Vehicle);
    Service();
    EXPECT_EQ(NodeOf(vehicle_.Modules.Switch), 0x84u);
}

TEST_F(CordavikTest, AModuleWithoutTheSideItsRoleNeedsLeavesTheRoleEmpty) {
    UseStandIns();
    Vehicle().SteerType = 0;
    Open();
    Announce(0x101, 99); // says 64, but has no switch side
    Service();
    // The module stays on the bus list although no role takes it. Both views of the link must then
    // be null, so a caller testing either one sees an empty role.
    EXPECT_EQ(coordinator_->OwnBus().Modules().Count(), 1u);
    EXPECT_EQ(vehicle_.Modules.Switch.Get(), nullptr);
    EXPECT_EQ(vehicle_.Modules.Switch.Module(), nullptr);
}

TEST_F(CordavikTest, RolesBindWhileDiscoverySettlesAndStartOnceItHas) {
    UseStandIns();
    Vehicle().SteerType = 0;
    Open();
    // Puts the coordinator back into discovery, so the angle sensor is found before the bus has
    // settled. The temperature sensor further down arrives after that, which is the other half of
    // the comparison.
    coordinator_->ResetModules();
    Announce(0x10D, 16);
    Service();
    auto* angle = OwnModule<StandIn<ControlModule::Angle_Sensor>>();
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->Starts, 1) << "bound without a start on discovery, started once when it settled";
    Announce(0x10C, 18);
    Service();
    auto* temperature = OwnModule<StandIn<ControlModule::Temperature_Sensor>>();
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->Starts, 1);
    // The second start comes from the temperature sensor's arrival, so a module's Start has to
    // bear being called again on a module already running.
    EXPECT_EQ(angle->Starts, 2) << "a later module restarts the roles' modules";
}

// Each row goes through ResetModules alone, with no Open or Service, so the binding has to be
// complete when that call returns. Row {10, 6} makes one EUSprayer driver, which fills the
// vehicle's control, angle and switch roles. Row {5, 6} makes a driver too, yet leaves all the
// roles empty.
TEST_F(CordavikTest, SteerTypeChoosesTheIsoDriverBoundAtOnce) {
    const struct {
        uint8_t steerType;
        uint8_t sprayType;
        std::vector<Cordavik::IsoDriver> made;
        uint64_t bound; // the vehicle controller's NAME, 0 for none
        bool angle;
        bool input;
    } cases[] = {
        {3, 2, {Cordavik::IsoDriver::SD_PVED_CL}, Cordavik::kName_SD_PVED_CL, true, false},
        {4, 2, {Cordavik::IsoDriver::AGCO_MT}, Cordavik::kName_AGCO_MT, false, false},
        {6, 2, {Cordavik::IsoDriver::AGCO_Fendt}, Cordavik::kName_AGCO_Fendt, false, false},
        {10, 6, {Cordavik::IsoDriver::EUSprayer}, Cordavik::kName_EUSprayer, true, true},
        {11, 2, {Cordavik::IsoDriver::AGCO_Lexion}, Cordavik::kName_AGCO_Lexion, false, false},
        {12, 2, {Cordavik::IsoDriver::Topcon_MDU}, Cordavik::kName_Topcon_MDU, false, false},
        {5, 6, {Cordavik::IsoDriver::Jacto_Spray}, 0, false, false},
        {0, 2, {}, 0, false, false},
        {1, 5, {}, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "SteerType " << int(c.steerType) << ", spray type " << int(c.sprayType));
        Vehicle().SteerType = c.steerType;
        Implement().Applicator.Type = c.sprayType;
        // The rows share one fixture, so the record and the counters start afresh here; otherwise
        // the second row would see two drivers and two nav resets.
        made.clear();
        vehicle_.NavResets = implement_.NavResets = 0;
        EXPECT_TRUE(coordinator_->ResetModules());
        EXPECT_EQ(made, c.made);
        // Also shows that the reset removed the driver of the row before; if it stayed, the count
        // would be one too high.
        EXPECT_EQ(coordinator_->IsoBus().Modules().Count(), c.made.size());
        CAN::Module* control = vehicle_.Modules.Control.Module();
        EXPECT_EQ(control != nullptr ? control->TypeCode() : 0, c.bound);
        EXPECT_EQ(vehicle_.Modules.Angle.Module() != nullptr, c.angle);
        EXPECT_EQ(vehicle_.Modules.Switch.Module() != nullptr, c.input);
        EXPECT_EQ(BoundCount(implement_.Modules), 0u);
        EXPECT_EQ(vehicle_.NavResets, 1);
        EXPECT_EQ(implement_.NavResets, 1);
    }
}

TEST_F(CordavikTest, IsoDevicesAreBoundByTheirNames) {
    Vehicle().SteerType = 0;
    Open();
    // The order matters: the Fendt driver takes the role first, and the two after it would
    // displace it if they were bound, as a later module does on the own bus.
    for (uint64_t name : {Cordavik::kName_AGCO_Fendt, kTrimbleName, kJactoName}) {
        coordinator_->IsoBus().Add(new IsoDriverStandIn(name));
        Service();
    }
    EXPECT_EQ(vehicle_.Modules.Control.Module()->TypeCode(), Cordavik::kName_AGCO_Fendt)
        << "neither the Trimble unit nor the sprayer is bound";
    // The controller role is filled here, but by an ISO driver. The wheel centre needs the
    // OwnController interface, so a filled role is not enough.
    EXPECT_FALSE(coordinator_->SetWheelCentre(1)) << "no own controller";
}

TEST_F(CordavikTest, EveryResetPathResetsBothNavFilters) {
    Vehicle().SteerType = 0;
    Open();
    EXPECT_EQ(vehicle_.NavResets, 1) << "the transport's first opening";
    EXPECT_EQ(implement_.NavResets, 1);
    coordinator_->ResetModules();
    EXPECT_EQ(vehicle_.NavResets, 2);
    // Makes the coordinator see a closed link. The two service passes that follow must bring
    // exactly one more reset: one from opening, one from the explicit call, one from this, so 3.
    coordinator_->State->LinkOpen = false;
    Service();
    Service();
    EXPECT_EQ(vehicle_.NavResets, 3) << "the transport opened again";
    EXPECT_EQ(implement_.NavResets, 3);
    EXPECT_FALSE(HasImplementRoleModule());
}

TEST_F(CordavikTest, AResetWhileEngagedSwitchesTheControllerOffFirstAndNothingReachesTheDeletedModule) {
    Vehicle().SteerType = 0;
    SimulatedSteeringController controller(bus_);
    // The hook holds a reference to a local, so it is valid only while this test's body runs.
    devices_ = [&controller] { controller.Service(); };
    Open();
    controller.Announce();
    Run(1100);
    ASSERT_TRUE(vehicle_.Engage(true, false));
    Run(300);
    ASSERT_TRUE(controller.Engaged());
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    // Drops the traffic of linking and engaging, so frames[0] below is the first frame the reset
    // itself sends.
    Take();
    coordinator_->ResetModules();
    const std::vector<HeardFrame> frames = Take();
    // An ASSERT and not an EXPECT, because the next lines index the first two frames.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame.Identifier, CAN::ID(145, 0x1D01)) << "the off command before anything else";
    EXPECT_EQ(Words(frames[0].frame), std::vector<uint16_t>{0});
    EXPECT_EQ(frames[1].frame.Identifier, CAN::ID(1, 0)) << "then the reset";
    EXPECT_FALSE(vehicle_.IsEngaged(false));
    EXPECT_EQ(vehicle_.Modules.Control.Get(), nullptr);
    // The role asks nothing of a module that is gone.
    EXPECT_FALSE(vehicle_.SetRate(20, false));
    EXPECT_FALSE(vehicle_.Engage(true, false));
    // Has no result to check: it must return without touching the controller, whose link is now
    // null.
    vehicle_.Update();
    EXPECT_FALSE(coordinator_->SetWheelCentre(0));
}

// Calls the coordinator's Service from within its own Update, which the outer Service runs. Inner
// starts as true, so the test fails as well if Update is never reached.
class ReenteringModule : public StandIn<ControlModule::Base> {
public:
    explicit ReenteringModule(Cordavik& coordinator) : StandIn(77), coordinator_(coordinator) {}
    bool Update() override {
        Inner = coordinator_.Service();
        return true;
    }
    bool Inner = true;

private:
    Cordavik& coordinator_;
};

TEST_F(CordavikTest, TheServiceAnswersFalseFromInsideItself) {
    Open();
    auto* module = new ReenteringModule(*coordinator_);
    // Added straight to the bus list and not announced, since the module needs a reference to the
    // coordinator that no factory call passes on.
    coordinator_->OwnBus().Add(module, 0x155, 0);
    EXPECT_TRUE(coordinator_->Service());
    EXPECT_FALSE(module->Inner);
}

TEST_F(CordavikTest, TheWheelCentreCodesGoToTheOwnController) {
    Open();
    Announce(0x1D01, 48);
    Service();
    // Clears the frames sent while the module was found and started, so the codes gathered below
    // come from the three calls alone.
    Take();
    for (int code : {0, 1, 2})
        EXPECT_TRUE(coordinator_->SetWheelCentre(code));
    std::vector<uint16_t> codes;
    // Filters by the message and the node announced above, and takes the first word of each frame
    // as the code. Comparing the whole vector checks the order and that each call sent one frame.
    for (const HeardFrame& heard : TakeOf(CAN::ID(165, 0x1D01)))
        codes.push_back(Words(heard.frame)[0]);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(CordavikTest, NavZerosGoToTheWorkingCopiesOnly) {
    VehicleSetup working;
    ImplementSetup workingImplement;
    coordinator_->SetWorkingSetups(&working, &workingImplement);
    // Two different values go in, so a mix-up of vehicle and implement would show in the checks
    // below.
    EXPECT_TRUE(coordinator_->SetVehicleNavZero(-2.0));
    EXPECT_TRUE(coordinator_->SetImplementNavZero(0.25));
    EXPECT_DOUBLE_EQ(working.Nav.XZero, -2.0);
    EXPECT_DOUBLE_EQ(workingImplement.Nav.XZero, 0.25);
    EXPECT_DOUBLE_EQ(Vehicle().Nav.XZero, 0.0) << "the pages' records change only through the hand-over";
    EXPECT_DOUBLE_EQ(Implement().Nav.XZero, 0.0);
    // Null is a permitted state and the setter still answers true, so its result doesn't tell
    // whether anything was stored. The old copy keeping -2.0 shows that the earlier pointer is no
    // longer used.
    coordinator_->SetWorkingSetups(nullptr, nullptr);
    EXPECT_TRUE(coordinator_->SetVehicleNavZero(3.0)) << "without working copies nothing is written";
    EXPECT_DOUBLE_EQ(working.Nav.XZero, -2.0);
    // Points the coordinator at the fixture's records again, as the two local setups end with this
    // test.
    coordinator_->SetWorkingSetups(&Vehicle(), &Implement());
}

} // namespace
