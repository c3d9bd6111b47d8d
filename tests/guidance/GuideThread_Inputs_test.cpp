// The cycle's engage inputs: the engage buttons and disengage switches of both roles, the implement's
// section master, the run/hold input, the hitch, the link faults and the console beeps; and driving the
// vehicle at a rate.
#include "GuideThread.h"

#include "CANTestDoubles.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "GuideStandIns.h"
#include "InterfaceModulePeer.h"
#include "Module_ControlSD.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UShellServices.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The operator's inputs of a role: its controller's hitch input, its disengage switch and engage button.
class Panel : public StandInSteering, public ControlModule::Switch {
public:
    bool IsAuxiliaryOn() override { return Hitch; }
    bool IsEngageSwitchOn() override { return Switch; }
    bool IsOverride() override { return Button; }

    bool Hitch = false;
    bool Switch = false;
    bool Button = false;
};

// The thread's cycle on the test's thread, CAN simulated unless a test says otherwise, the beeps recorded.
class EngageInputs : public ::testing::Test {
protected:
    EngageInputs() {
        clock_.SetMonotonicMicroseconds(100000000);
        SimulateMode = false;
        CanSimulated = true;
        InterfaceOnly = false;
        Bind(Vehicle(), vehiclePanel_);
        Bind(Implement(), implementPanel_);
        Implement().Modules.RunHold.Bind(&runHold_);
    }

    static void Bind(ControlNode& node, Panel& panel) {
        node.Modules.Control.Bind(&panel);
        node.Modules.Switch.Bind(&panel);
    }
    GuideThread& Thread() { return main_->Thread(); }
    GuideNode_Vehicle& Vehicle() { return Thread().VehicleNode(); }
    GuideNode_Implement& Implement() { return Thread().ImplementNode(); }
    ApplicatorState& Applicator() { return Implement().State().Applicator; }
    void Cycle(int n = 1) {
        for (int i = 0; i < n; ++i)
            Thread().Cycle();
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    Panel vehiclePanel_;
    Panel implementPanel_;
    Panel runHold_; // its button is the toggle, its switch the off input
    std::unique_ptr<GuideMain> main_ = std::make_unique<GuideMain>();
    std::unique_ptr<BeepRecorder> beeper_ = std::make_unique<BeepRecorder>(); // over the facade's
    std::vector<int>& beeps_ = BeepRecorder::Beeps();
};

TEST_F(EngageInputs, TheVehicleButtonActsOncePerPress) {
    Cycle();
    Vehicle().Engage(true, false);
    ASSERT_TRUE(Vehicle().IsEngaged(false));
    vehiclePanel_.Button = true;
    Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{2});
    // Held, nothing more happens: not even the refused engage's beep.
    Cycle(3);
    EXPECT_EQ(beeps_, std::vector<int>{2});
    vehiclePanel_.Button = false;
    Cycle();
    // Pressed again while the node cannot engage (no receiver, no path): a beep and nothing else.
    vehiclePanel_.Button = true;
    Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_EQ(beeps_, (std::vector<int>{2, 2}));
}

TEST_F(EngageInputs, TheDisengageSwitchActsInEveryCycleButOnlyWhileEngaged) {
    vehiclePanel_.Switch = true;
    Cycle(3);
    EXPECT_TRUE(beeps_.empty());
    for (int i = 1; i <= 2; ++i) {
        Vehicle().Engage(true, false);
        Cycle();
        EXPECT_FALSE(Vehicle().IsEngaged(false));
        EXPECT_EQ(beeps_, std::vector<int>(i, 2));
    }
    // The switch wins over the button.
    vehiclePanel_.Button = true;
    Cycle();
    EXPECT_EQ(beeps_.size(), 2u);
}

TEST_F(EngageInputs, OnAnImplementWithoutSteeringTheButtonIsTheSectionMaster) {
    struct Case {
        uint32_t guideMode, recordMode;
        bool sectionsOnly;
    } cases[] = {
        {ImplementSetup::kSectionControl, 0, true},
        {0x10, 0, true},
        {0, 0x8, true},
        {0x1 | ImplementSetup::kSectionControl, 0, false},
        {0x4 | ImplementSetup::kSectionControl, 0, false},
        {0, 0x1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guideMode);
        Implement().Setup().GuideMode = c.guideMode;
        Implement().Setup().RecordMode = c.recordMode;
        Applicator().ApplicationOn = 0;
        beeps_.clear();
        implementPanel_.Button = true;
        Cycle(2);
        implementPanel_.Button = false;
        Cycle();
        EXPECT_EQ(Applicator().ApplicationOn, c.sectionsOnly ? 1 : 0);
        // An implement with steering is asked to engage instead, and cannot here.
        EXPECT_EQ(beeps_, c.sectionsOnly ? std::vector<int>{} : std::vector<int>{2});
    }
}

TEST_F(EngageInputs, TheSectionMasterTogglesAndTheSwitchTurnsItOff) {
    Implement().Setup().GuideMode = ImplementSetup::kSectionControl;
    const auto press = [this] {
        implementPanel_.Button = true;
        Cycle(2);
        implementPanel_.Button = false;
        Cycle();
    };
    press();
    EXPECT_EQ(Applicator().ApplicationOn, 1);
    EXPECT_EQ(Applicator().ApplicationOn2, 0); // without the static start
    press();
    EXPECT_EQ(Applicator().ApplicationOn, 0);
    Implement().Setup().StaticStart = true;
    press();
    EXPECT_EQ(Applicator().ApplicationOn, 1);
    EXPECT_EQ(Applicator().ApplicationOn2, 1);
    implementPanel_.Switch = true;
    Cycle();
    EXPECT_EQ(Applicator().ApplicationOn, 0);
    EXPECT_EQ(Applicator().ApplicationOn2, 0);
    // Held, the switch keeps it off.
    Applicator().ApplicationOn = 1;
    Cycle();
    EXPECT_EQ(Applicator().ApplicationOn, 0);
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(EngageInputs, ARunHoldToggleAlreadyOnAtStartIsNoToggle) {
    runHold_.Button = true;
    Cycle(3);
    EXPECT_EQ(Applicator().ApplicationOn, 0);
    runHold_.Button = false;
    Cycle();
    runHold_.Button = true;
    Cycle(3);
    EXPECT_EQ(Applicator().ApplicationOn, 1);
    runHold_.Switch = true; // the off input
    Cycle();
    EXPECT_EQ(Applicator().ApplicationOn, 0);
}

TEST_F(EngageInputs, TheImplementsSwitchTurnsASteeredImplementOffWithoutABeep) {
    Implement().Setup().GuideMode = 0x1;
    Implement().Engage(true, false);
    implementPanel_.Switch = true;
    Cycle();
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_TRUE(beeps_.empty());
    // The button switches an engaged implement off with a beep when it has no centring to start.
    implementPanel_.Switch = false;
    Implement().Engage(true, false);
    implementPanel_.Button = true;
    Cycle();
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{2});
    EXPECT_EQ(Implement().State().AutoCentre, 0);
}

TEST_F(EngageInputs, RaisingTheHitchBeepsOnlyWhenItActs) {
    Cycle();
    vehiclePanel_.Hitch = true;
    Cycle();
    EXPECT_TRUE(beeps_.empty()); // nothing engaged, the master off
    vehiclePanel_.Hitch = false;
    Cycle();
    Implement().Setup().Hitch.DisengageUp = true;
    Applicator().ApplicationOn = 1;
    vehiclePanel_.Hitch = true;
    Cycle();
    EXPECT_EQ(Applicator().ApplicationOn, 0);
    EXPECT_EQ(beeps_, std::vector<int>{2});
    // Only the raising acts.
    Applicator().ApplicationOn = 1;
    Cycle();
    EXPECT_EQ(Applicator().ApplicationOn, 1);
    EXPECT_EQ(beeps_.size(), 1u);

    vehiclePanel_.Hitch = false;
    Cycle();
    Vehicle().Setup().Hitch.DisengageUp = true;
    Vehicle().Engage(true, false);
    Implement().Engage(true, false);
    vehiclePanel_.Hitch = true;
    Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_EQ(beeps_, (std::vector<int>{2, 2}));

    // A hitch asserted down reads the other way round.
    Vehicle().Setup().Hitch.AssertedDown = true;
    Vehicle().Engage(true, false);
    Cycle(); // the input now reads as down
    vehiclePanel_.Hitch = false;
    Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_EQ(beeps_.size(), 3u);
}

TEST_F(EngageInputs, LosingTheInterfaceLinkSwitchesBothOffWhileItLasts) {
    CanSimulated = false;
    InterfaceOnly = true; // the module never reported
    Vehicle().Engage(true, false);
    Implement().Engage(true, false);
    Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_EQ(Vehicle().State().DisengageState, VehicleState::kLinkLost);
    EXPECT_TRUE(beeps_.empty());
    // In every cycle while it lasts.
    Vehicle().State().DisengageState = 0;
    Cycle();
    EXPECT_EQ(Vehicle().State().DisengageState, VehicleState::kLinkLost);
    EXPECT_TRUE(beeps_.empty());
    // An engagement between two cycles is dropped at the start of the next by the fault's disengage request.
    Implement().Engage(true, false);
    Cycle();
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_TRUE(beeps_.empty());

    // The link is back. An engage request the operator queued before the cycle that saw the fault
    // does not switch back on (here it would be refused with a beep).
    static_cast<PCManager&>(Thread()).State->Reported = true;
    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::SetVehicleEngaged, true));
    Vehicle().State().DisengageState = 0;
    Cycle();
    EXPECT_EQ(Vehicle().State().DisengageState, 0);
    EXPECT_TRUE(beeps_.empty());
    Vehicle().Engage(true, false);
    Cycle();
    EXPECT_TRUE(Vehicle().IsEngaged(false));
}

TEST_F(EngageInputs, AClosedInterfacePortIsALinkFault) {
    CanSimulated = false;
    Vehicle().Engage(true, false);
    Cycle();
    EXPECT_EQ(Vehicle().State().DisengageState & VehicleState::kLinkLost, VehicleState::kLinkLost);
}

// With an adapter carrying the frames the interface module is not needed.
TEST(EngageInputsAdapter, NoLinkFaultWithAnAdapterTransport) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource installed{clock};
    RunModes modes;
    SimulateMode = false;
    CanSimulated = false;
    InterfaceOnly = true;
    CAN::VirtualBus bus;
    CAN::TransportSelection::SelectVirtualBus(bus);
    for (const bool interfaceOnly : {true, false}) {
        SCOPED_TRACE(interfaceOnly);
        InterfaceOnly = interfaceOnly;
        GuideMain main;
        ASSERT_TRUE(main.Thread().HasAdapterTransport());
        for (int i = 0; i < 3; ++i) {
            clock.Advance(20000);
            main.Thread().Cycle();
        }
        EXPECT_EQ(main.Thread().VehicleNode().State().DisengageState, 0);
    }
    CAN::TransportSelection::Clear();
}

TEST_F(EngageInputs, AnImplementValveThatStoppedAnsweringIsSwitchedOff) {
    RecordingPort port;
    CAN::Ordanix::Module_ControlSD valve;
    valve.BusPort = &port;
    valve.LastSeen = TickMicroseconds();
    Implement().Modules.Control.Bind(&valve);
    Implement().Modules.Switch.Clear();
    // Neither steering (it lets go without a path) nor levelling (it lets go without a fix): the valve's
    // own time-out is what switches it off.
    Implement().Setup().GuideMode = 0;
    Implement().Engage(true, false);
    ASSERT_TRUE(Implement().IsEngaged(false));
    Cycle();
    EXPECT_TRUE(Implement().IsEngaged(false));
    // The valve's engage button: its start word in every cycle while held.
    port.Sent.clear();
    valve.StatusWord = 0x0010;
    Cycle(3);
    int startWords = 0;
    for (const CAN::Frame& frame : port.Sent)
        if (frame.Length == 4 && frame.Data[0] == 0x02 && frame.Data[1] == 0x10 && frame.Data[2] == 0x00 &&
            frame.Data[3] == 0x08)
            ++startWords;
    EXPECT_EQ(startWords, 3);
    EXPECT_FALSE(Implement().IsEngaged(false)); // the press switched it off
    valve.StatusWord = 0;
    Cycle();
    beeps_.clear();

    valve.LastSeen = TickMicroseconds();
    Implement().Engage(true, false);
    ASSERT_TRUE(Implement().IsEngaged(false));
    clock_.Advance(9000000);
    Cycle();
    EXPECT_TRUE(Implement().IsEngaged(false));
    clock_.Advance(1100000);
    Cycle();
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
}

TEST_F(EngageInputs, BeepsGoToTheInterfaceModuleAsTheirTexts) {
    CanSimulated = false;
    InterfaceOnly = true;
    InterfaceModulePeer module(3);
    PCManagerSetup setup;
    setup.Com = UCommPortSetup(3, 115200);
    Thread().ApplySetup(setup);
    Cycle();
    ASSERT_TRUE(Thread().IsInterfacePortOpen());
    module.ReceiveThrough("BEEP:96*X\r");
    module.Drain();
    struct Case {
        int kind;
        const char* text;
    } cases[] = {{0, "BEEP:25"}, {1, "BEEP:50"}, {2, "BEEP:100"}, {3, "BEEP:1f4"}, {9, "BEEP:25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(main_->Beep(c.kind));
        Cycle();
        EXPECT_EQ(module.ReceiveThrough("\r"), ModuleLine(c.text));
    }
    // A beep still waiting is replaced by a newer one.
    main_->Beep(2);
    main_->Beep(3);
    Cycle();
    EXPECT_EQ(module.ReceiveThrough("\r"), ModuleLine("BEEP:1f4"));
    Cycle();
    EXPECT_EQ(module.Drain(), "");
    beeper_.reset();
    main_.reset(); // closes the port while the peer is still there
}

TEST_F(EngageInputs, DrivingAtARateEngagesAutomaticallyWhileItIsAsked) {
    Cycle();
    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::DriveVehicleAtRate, 20.4));
    Cycle();
    EXPECT_EQ(vehiclePanel_.Rates, std::vector<double>{20});
    EXPECT_TRUE(Vehicle().IsEngaged(true));
}

// Switching an engaged implement off centres its steering first only where its settings, its angle and
// its readiness allow; the implement node is never ready here, so it is switched off at once.
TEST_F(EngageInputs, SwitchingASteeredImplementOffWithoutCentring) {
    SimulateMode = true;
    ImplementSetup& setup = Implement().Setup();
    setup.GuideMode = 0x1;
    setup.ImplementSteer.UseWAS = true;
    setup.ImplementSteer.AutoCentre = true;
    Implement().State().SteerAngle = -4;
    Implement().Engage(true, false);
    ASSERT_TRUE(Implement().IsEngaged(false));
    ASSERT_FALSE(static_cast<GuideNode&>(Implement()).CanEngage());
    Thread().SetImplementAuto(false);
    EXPECT_FALSE(Implement().IsEngaged(false));
    EXPECT_EQ(Implement().State().AutoCentre, 0);
    EXPECT_TRUE(beeps_.empty());
}

} // namespace
