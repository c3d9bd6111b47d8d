// The control roles against stand-in devices: forwarding, the engage routine and its modes, automatic
// engagement and its lapse, the per-cycle supervision with its beep, the simulate answers, the input
// sources and the module starts.

#include "ControlNode.h"
#include "UItem.h"
#include "UShellServices.h"

#include "CANTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A controller that records what the role asks of it and answers as told.
class StandInController : public CAN::Module_Ordanix, public ControlModule::Control {
public:
    explicit StandInController(uint64_t type = 0x0102030100860029ull) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override { return ++Starts, true; }
    bool Serialize(UItem& node, uint8_t write) override {
        // Leaves a mark in the given node on writing, which lets the settings test see under which
        // section the role placed this module.
        if (write) node.ChildByPath("Controller").SetULong(1);
        return true;
    }
    // The comma operator counts the call and then yields the preset answer. The role's questions
    // and commands are counted this way so that the simulate test can prove none arrived;
    // TypeCode, Start and Serialize do not touch Calls.
    bool IsPowered() override { return ++Calls, Powered; }
    bool IsModeActive() override { return ++Calls, ModeActive; }
    bool IsFault() override { return ++Calls, Fault; }
    bool IsUnavailable() override { return ++Calls, Unavailable; }
    // This answer is set directly and does not follow from Fault or Unavailable, unlike the
    // interface's own version.
    bool CanEngage() override { return ++Calls, Engageable; }
    bool UsesEngageMode2() override { return ++Calls, Mode2; }
    bool IsOutputOn() override { return ++Calls, true; }
    bool SetEngage(uint8_t mode) override {
        ++Calls;
        Modes.push_back(mode);
        return true;
    }
    bool SetRate(double percent, bool skip) override {
        ++Calls;
        Rates.push_back(percent);
        Skips.push_back(skip);
        return true;
    }
    bool SetTarget(double value) override {
        ++Calls;
        Targets.push_back(value);
        return true;
    }
    // Reading2 is not overridden and therefore keeps the interface's -1.
    double Reading1() override { return ++Calls, 4.5; }

    // Engageable starts out true so that an engage succeeds unless a test asks for a refusal; the
    // other states start out false.
    bool Powered = false, ModeActive = false, Fault = false, Unavailable = false, Engageable = true,
         Mode2 = false;
    int Calls = 0;
    int Starts = 0;
    std::vector<int> Modes;
    std::vector<double> Rates;
    std::vector<bool> Skips;
    std::vector<double> Targets;

private:
    uint64_t type_;
};

// The maker's own controller as the role sees it: with its built-in switch and angle input.
class StandInOwn : public StandInController,
                   public ControlModule::Switch,
                   public ControlModule::Angle_Sensor,
                   public CAN::Ordanix::OwnController {
public:
    // Type 48 stands for the own controller in the vehicle tests. The implement test passes other
    // types to reach the cases with and without linking.
    explicit StandInOwn(uint64_t type = 48) : StandInController(type) {}
    bool Start() override { return ++Starts, true; }
    // Serialize comes in through several bases, so one override here answers for them and passes
    // the work on to the controller's version.
    bool Serialize(UItem& node, uint8_t write) override { return StandInController::Serialize(node, write); }
    void CopyTo(ControlModule::Base*& target) override { (void)target; }
    uint16_t ControlStatus() override { return 0xC021; }
    // Null pointers are recorded as well, because the role also calls this when it has no fitting
    // input to hand over.
    bool SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) override {
        Linked.push_back({switchModule, angleModule});
        return true;
    }
    bool IsEngageSwitchOn() override { return EngageInput; }
    bool IsOverride() override { return Override; }
    // This value and the true state below differ from what StandInAngle answers, so a test can
    // tell which of the two sources the role used.
    int16_t Value() override { return 321; }
    bool State() override { return true; }
    // Keeps the sum of both arguments, so one number shows that both arrived.
    void Set(double a, double b) override { Sets.push_back(a + b); }

    bool EngageInput = false, Override = false;
    std::vector<std::pair<CAN::Module*, CAN::Module*>> Linked;
    std::vector<double> Sets;
};

class StandInSwitch : public CAN::Module_Ordanix, public ControlModule::Switch {
public:
    explicit StandInSwitch(uint64_t type = 64) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override { return ++Starts, true; }
    bool Serialize(UItem& node, uint8_t write) override {
        if (write) node.ChildByPath("Switch").SetULong(1);
        return true;
    }
    bool IsEngageSwitchOn() override { return First; }
    bool IsOverride() override { return Second; }
    bool IsInput3On() override { return Third; }
    bool First = false, Second = false, Third = false;
    int Starts = 0;

private:
    uint64_t type_;
};

class StandInAngle : public CAN::Module_Ordanix, public ControlModule::Angle_Sensor {
public:
    explicit StandInAngle(uint64_t type = 16) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override { return ++Starts, true; }
    int16_t Value() override { return -77; }
    int Starts = 0;

private:
    uint64_t type_;
};

// A module with a plain function side, for the vehicle's other members.
template <class Side> class StandInPart : public CAN::Module_Ordanix, public Side {
public:
    bool Start() override { return ++Starts, true; }
    bool Serialize(UItem& node, uint8_t write) override {
        // The name is relative to the node handed in, so the full path in a test shows which
        // section the role chose for the module.
        if (write) node.ChildByPath("Written").SetULong(1);
        return true;
    }
    int Starts = 0;
};

class StandInTemperature : public CAN::Module_Ordanix, public ControlModule::Temperature_Sensor {
public:
    double Temperature() override { return 21.5; }
};

// Makes EngageControl callable from the tests and supplies the two angles that the simulated
// outputs depend on.
class TestNode : public ControlNode_Vehicle {
public:
    using ControlNode::EngageControl;
    double First = 0, Second = 0;

protected:
    void SimulatedAngles(double& first, double& second) override {
        first = First;
        second = Second;
    }
};

// The simulate switch, the beeper and the beep list are shared by the whole program. They are
// therefore set to a known state before each test, and the switch and the beeper are put back
// afterwards.
class ControlNodeTest : public FakeClockTest {
protected:
    ControlNodeTest() {
        SimulateMode = false;
        beeps_.clear();
        // The lambda captures nothing and can still record the beeps because beeps_ is static.
        previousBeeper_ = ControlNode::SetBeeper([](int kind) {
            beeps_.push_back(kind);
            return true;
        });
    }
    ~ControlNodeTest() override {
        SimulateMode = false;
        ControlNode::SetBeeper(previousBeeper_);
    }

    // The fixture takes ownership and the node just links to the module. Tests therefore pass a
    // fresh object and keep the returned reference, which is valid until modules_ is cleared.
    StandInController& BindController(StandInController* controller) {
        modules_.emplace_back(controller);
        node_.Modules.Control.Bind(controller);
        return *controller;
    }

    // Members are destroyed in reverse order, so the modules go before the node. That works
    // because a link clears itself when its module is deleted.
    TestNode node_;
    std::vector<std::unique_ptr<CAN::Module>> modules_;
    inline static std::vector<int> beeps_;

private:
    ControlNode::Beeper previousBeeper_ = nullptr;
};

TEST_F(ControlNodeTest, TheEngageModeByRequest) {
    // Off gives mode 0. When on, an automatic request gives 3 whatever the other flags say;
    // otherwise mode 2 is chosen if the controller uses it or the flag asks for it, and mode 1 if
    // neither does.
    const struct {
        bool mode2;
        bool on;
        bool flag;
        bool automatic;
        int mode;
    } cases[] = {
        {false, true, false, false, 1}, {true, true, false, false, 2}, {false, true, true, false, 2},
        {false, true, false, true, 3},  {true, true, true, true, 3},   {false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        // Each case gets a new node, since an engagement left over from the case before would
        // change which modes are sent.
        TestNode node;
        StandInController controller;
        controller.Mode2 = c.mode2;
        node.Modules.Control.Bind(&controller);
        // The argument order differs from the table: the automatic flag comes before the plain
        // flag.
        EXPECT_TRUE(node.EngageControl(c.on, c.automatic, c.flag));
        EXPECT_EQ(controller.Modes, std::vector<int>{c.mode});
        EXPECT_EQ(node.IsEngaged(false), c.on);
        // With true, IsEngaged asks for an automatic engagement in particular; with false, it also
        // accepts a manual one.
        EXPECT_EQ(node.IsEngaged(true), c.on && c.automatic);
    }
}

TEST_F(ControlNodeTest, ARefusedEngageIsReportedAndSwitchesTheControllerOff) {
    EXPECT_FALSE(node_.Engage(true, false)) << "no controller";
    // Without a controller, switching off also reports false, because there is nothing that could
    // carry it out.
    EXPECT_FALSE(node_.Engage(false, false));
    StandInController& controller = BindController(new StandInController);
    controller.Engageable = false;
    EXPECT_FALSE(node_.Engage(true, false));
    // The refusal is not silent towards the controller: it gets mode 0, and no engaging mode is
    // sent before that.
    EXPECT_EQ(controller.Modes, std::vector<int>{0});
    EXPECT_FALSE(node_.IsEngaged(false));
    controller.Engageable = true;
    EXPECT_TRUE(node_.Engage(true, false));
    EXPECT_TRUE(node_.Engage(false, false)) << "switching off is done, not refused";
}

TEST_F(ControlNodeTest, DriveAtRateRoundsStoresAndPassesTheUnlimitedRate) {
    StandInController& controller = BindController(new StandInController);
    EXPECT_TRUE(node_.DriveAtRate(true, 37.6, false));
    // 37.6 is rounded to 38, and the controller receives the rounded value too.
    EXPECT_EQ(node_.DriveRate(), 38);
    EXPECT_EQ(controller.Modes, std::vector<int>{3});
    EXPECT_TRUE(node_.DriveAtRate(true, 250, true));
    // The stored rate is limited to 100, while the controller gets the full 250. The limit is a
    // property of what the node remembers, not of what it sends here.
    EXPECT_EQ(node_.DriveRate(), 100);
    EXPECT_TRUE(node_.DriveFlag());
    EXPECT_EQ(controller.Rates, (std::vector<double>{38, 250}));
    EXPECT_EQ(controller.Modes, std::vector<int>{3}) << "already automatically engaged";
    // While driven at a rate, plain rate commands are ignored.
    EXPECT_TRUE(node_.SetRate(-20, false));
    // The call above returned true although nothing was sent, so its result does not prove that a
    // rate reached the controller.
    EXPECT_EQ(controller.Rates.size(), 2u);
    EXPECT_TRUE(node_.DriveAtRate(false, 0, false));
    EXPECT_EQ(controller.Modes, (std::vector<int>{3, 0}));
    EXPECT_TRUE(node_.SetRate(-250, true));
    // Once the drive has ended, plain rates get through again, and -250 is cut to -100 before it
    // is sent.
    EXPECT_EQ(controller.Rates.back(), -100) << "limited when not driven";
    EXPECT_TRUE(controller.Skips.back());
}

TEST_F(ControlNodeTest, AnAutomaticEngagementLapsesThreeSecondsAfterTheLastDriveWithoutABeep) {
    StandInController& controller = BindController(new StandInController);
    // With the controller reported as powered, the supervision has no reason to let go, so the
    // lapse below comes from time alone.
    controller.Powered = true;
    node_.DriveAtRate(true, 10, false);
    // Five rounds of 2900 ms make 14.5 seconds, far beyond the 3-second limit. The engagement
    // survives because each drive command starts the time again.
    for (int i = 0; i < 5; ++i) {
        AdvanceMs(2900);
        node_.Update();
        ASSERT_TRUE(node_.IsEngaged(true));
        node_.DriveAtRate(true, 10, false);
    }
    AdvanceMs(2999);
    node_.Update();
    EXPECT_TRUE(node_.IsEngaged(true));
    // This brings the time since the last drive command from 2999 to exactly 3000 ms, the point at
    // which the engagement ends.
    AdvanceMs(1);
    node_.Update();
    EXPECT_FALSE(node_.IsEngaged(false));
    EXPECT_EQ(controller.Modes.back(), 0);
    // A lapse is an expected end, so it stays quiet, unlike the loss of a controller, which beeps.
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(ControlNodeTest, AnAutomaticRequestDoesNotDowngradeAManualEngagement) {
    StandInController& controller = BindController(new StandInController);
    node_.Engage(true, false);
    EXPECT_FALSE(node_.IsEngaged(true));
    node_.DriveAtRate(true, 5, false);
    // The automatic request sends mode 3 directly on top of mode 1, without switching off in
    // between.
    EXPECT_EQ(controller.Modes, (std::vector<int>{1, 3}));
    EXPECT_TRUE(node_.IsEngaged(true));
}

TEST_F(ControlNodeTest, AControllerThatStopsReportingTheEngagedStateIsLetGoWithOneBeep) {
    StandInController& controller = BindController(new StandInController);
    node_.Engage(true, false);
    // The node has to see the active mode in one update first; the updates after that can then
    // notice that it has gone.
    controller.ModeActive = true;
    node_.Update();
    controller.ModeActive = false;
    controller.Powered = true;
    node_.Update();
    // Losing the active mode is not enough. While the controller still reports power, the node
    // stays engaged.
    EXPECT_TRUE(node_.IsEngaged(false));
    EXPECT_TRUE(beeps_.empty());
    controller.Powered = false;
    node_.Update();
    // The second update shows that letting go happens once: it adds neither another beep nor
    // another mode 0.
    node_.Update();
    EXPECT_FALSE(node_.IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{3});
    EXPECT_EQ(controller.Modes, (std::vector<int>{1, 0}));
}

TEST_F(ControlNodeTest, AControllerStillOnIsSwitchedOffByTheIdleNode) {
    StandInController& controller = BindController(new StandInController);
    // The node never engaged this controller, yet a powered controller under an idle node is told
    // to switch off.
    controller.Powered = true;
    node_.Update();
    EXPECT_EQ(controller.Modes, std::vector<int>{0});
    controller.ModeActive = true;
    node_.Update();
    // Power is still on, but the reported active mode now holds back a second switch-off command.
    EXPECT_EQ(controller.Modes.size(), 1u) << "an engage in progress is left alone";
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(ControlNodeTest, AnEngagedNodeWhoseControllerIsDeletedLetsGoWithABeep) {
    StandInController& controller = BindController(new StandInController);
    node_.Engage(true, false);
    controller.ModeActive = true;
    node_.Update();
    // Deletes the controller while the node is engaged. The reference above dangles from here on
    // and must not be used again.
    modules_.clear();
    EXPECT_EQ(node_.Modules.Control.Get(), nullptr) << "the link cleared with the module";
    // The link is already empty, so the node ends the engagement without a controller to send mode
    // 0 to.
    node_.Update();
    EXPECT_FALSE(node_.IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{3});
}

TEST_F(ControlNodeTest, ForwardingAndTheAnswersWithoutAController) {
    EXPECT_FALSE(node_.IsOutputOn());
    EXPECT_FALSE(node_.IsFault());
    // Without a controller the role does not repeat the interface's own answers: it reports
    // unavailable, and UsesEngageMode2 is true where the interface says false.
    EXPECT_TRUE(node_.IsUnavailable());
    EXPECT_FALSE(node_.CanEngage());
    EXPECT_TRUE(node_.UsesEngageMode2());
    EXPECT_FALSE(node_.ModuleCanEngage(false));
    EXPECT_FALSE(node_.SetTarget(5));
    // The two readings differ when there is no controller: the first is 0, the second -1. Code
    // that tests for a missing reading cannot treat them alike.
    EXPECT_DOUBLE_EQ(node_.Reading1(), 0.0);
    EXPECT_DOUBLE_EQ(node_.Reading2(), -1.0);
    EXPECT_DOUBLE_EQ(node_.Temperature(), -1.0);
    EXPECT_EQ(node_.ControlStatus(), 0);
    EXPECT_EQ(node_.AngleSensorValue(), 0);
    EXPECT_FALSE(node_.IsEngageSwitchOn());
    EXPECT_FALSE(node_.IsOverride());
    EXPECT_FALSE(node_.RunHoldState(true));

    StandInController& controller = BindController(new StandInController);
    EXPECT_TRUE(node_.IsOutputOn());
    EXPECT_FALSE(node_.IsUnavailable());
    EXPECT_TRUE(node_.CanEngage());
    EXPECT_TRUE(node_.SetTarget(12.5));
    EXPECT_EQ(controller.Targets, std::vector<double>{12.5});
    EXPECT_DOUBLE_EQ(node_.Reading1(), 4.5);
    EXPECT_EQ(node_.ControlStatus(), 0) << "only the own controller has a status word";
    // Temperature comes from its own link and not from the controller, so binding the sensor
    // changes that one answer.
    auto* temperature = new StandInTemperature;
    modules_.emplace_back(temperature);
    node_.Modules.Temperature.Bind(temperature);
    EXPECT_DOUBLE_EQ(node_.Temperature(), 21.5);
}

TEST_F(ControlNodeTest, SimulateModeAnswersFromSimulatedStateAndCallsNoModule) {
    StandInController& controller = BindController(new StandInController);
    // The controller stays bound while simulating, so the call counter at the end shows whether
    // any of these calls slipped through to it.
    SimulateMode = true;
    EXPECT_TRUE(node_.DriveAtRate(true, 40, false));
    // Simulated manual and automatic engagement are separate states. An automatic drive answers
    // false here, whereas with a real controller IsEngaged(false) is true for both kinds.
    EXPECT_FALSE(node_.IsEngaged(false));
    EXPECT_TRUE(node_.IsEngaged(true));
    // A manual engage replaces the automatic one, so the two answers swap.
    EXPECT_TRUE(node_.Engage(true, false));
    EXPECT_TRUE(node_.IsEngaged(false));
    EXPECT_FALSE(node_.IsEngaged(true));
    EXPECT_TRUE(node_.ModuleCanEngage(true));
    EXPECT_TRUE(node_.SetTarget(-12.9));
    // The fraction is cut off towards zero: -12.9 gives -12, where rounding would give -13.
    EXPECT_EQ(node_.SimulatedOutput(), -12);
    EXPECT_TRUE(node_.IsAnyOutputOn());
    // The simulated outputs follow the two angles: 1 and 2 switch on the first output and not
    // output 1, and raising the first angle to 3 switches on output 1.
    node_.First = 1;
    node_.Second = 2;
    EXPECT_TRUE(node_.IsOutputOn());
    EXPECT_FALSE(node_.IsOutput1On());
    node_.First = 3;
    EXPECT_TRUE(node_.IsOutput1On());
    EXPECT_TRUE(node_.SetRate(50, false));
    EXPECT_DOUBLE_EQ(node_.Temperature(), 0.0);
    EXPECT_TRUE(node_.Update());
    EXPECT_FALSE(node_.IsFault());
    EXPECT_DOUBLE_EQ(node_.Reading1(), 0.0);
    // Simulated switching off returns false, although the same call with a controller returns
    // true. It also sets the simulated output back to 0.
    EXPECT_EQ(node_.Engage(false, false), false);
    EXPECT_EQ(node_.SimulatedOutput(), 0);
    EXPECT_EQ(controller.Calls, 0);
}

TEST_F(ControlNodeTest, TheEngageSwitchAndOverrideSources) {
    auto* own = new StandInOwn;
    BindController(own);
    // No switch module is bound yet, so both answers can come from nothing but the controller's
    // built-in inputs.
    own->EngageInput = true;
    own->Override = true;
    EXPECT_TRUE(node_.IsEngageSwitchOn()) << "the controller's own input when no switch says so";
    EXPECT_TRUE(node_.IsOverride());
    EXPECT_EQ(node_.ControlStatus(), 0xC021);

    auto* input = new StandInSwitch;
    modules_.emplace_back(input);
    node_.Modules.Switch.Bind(input);
    // The built-in inputs are turned off again, so that what follows is decided by the newly bound
    // switch.
    own->EngageInput = false;
    own->Override = false;
    EXPECT_FALSE(node_.IsEngageSwitchOn());
    input->First = true;
    input->Second = true;
    EXPECT_TRUE(node_.IsEngageSwitchOn());
    EXPECT_TRUE(node_.IsOverride());
    // With the switch's own override off, a true answer further down has to come from the button
    // box.
    input->Second = false;
    auto* button = new StandInSwitch(CAN::Names::Button);
    modules_.emplace_back(button);
    node_.Modules.Button.Bind(button);
    // Binding the button box alone changes nothing; it is its third input that counts as override,
    // not the second one as on the switch.
    EXPECT_FALSE(node_.IsOverride());
    button->Third = true;
    EXPECT_TRUE(node_.IsOverride()) << "the button box's override input";

    auto* runHold = new StandInSwitch(CAN::Names::Ext_RunHold);
    modules_.emplace_back(runHold);
    node_.Modules.RunHold.Bind(runHold);
    // The argument selects the input: true reads the second and false the first. With just the
    // second one on, the two calls answer differently.
    runHold->Second = true;
    EXPECT_TRUE(node_.RunHoldState(true));
    EXPECT_FALSE(node_.RunHoldState(false));
    runHold->First = true;
    EXPECT_TRUE(node_.RunHoldState(false));
}

TEST_F(ControlNodeTest, TheAngleComesFromTheSensorElseTheOwnController) {
    auto* own = new StandInOwn;
    BindController(own);
    EXPECT_EQ(node_.AngleSensorValue(), 321);
    EXPECT_TRUE(node_.AngleSensorState());
    node_.SetAngleSensor(1, 2);
    // Setting the angle reaches the own controller while no separate sensor is bound; the recorded
    // 3 is 1 plus 2.
    EXPECT_EQ(own->Sets, std::vector<double>{3});
    auto* angle = new StandInAngle;
    modules_.emplace_back(angle);
    node_.Modules.Angle.Bind(angle);
    // A bound sensor takes precedence over the controller, which still answers 321. The false
    // state below also comes from the sensor, since the controller would say true.
    EXPECT_EQ(node_.Value(), -77);
    EXPECT_FALSE(node_.State());
}

TEST_F(ControlNodeTest, BindingKeepsOnlyTheMatchingSide) {
    auto* angle = new StandInAngle;
    modules_.emplace_back(angle);
    // An angle sensor has no controller side, so the link stays empty as a whole. It does not keep
    // the module while lacking the function pointer.
    node_.Modules.Control.Bind(angle);
    EXPECT_EQ(node_.Modules.Control.Get(), nullptr);
    EXPECT_EQ(node_.Modules.Control.Module(), nullptr);
    node_.Modules.Angle.Bind(angle);
    EXPECT_EQ(node_.Modules.Angle.Module(), angle);
    node_.Modules.Clear();
    EXPECT_EQ(node_.Modules.Angle.Get(), nullptr);
    // Clearing the links must also remove the node from the module's owners. The refused bind
    // above must not have left an entry there either.
    EXPECT_EQ(angle->OwnerCount(), 0u);
}

TEST_F(ControlNodeTest, SettingsGoToTheBoundModules) {
    auto* own = new StandInOwn;
    BindController(own);
    auto* input = new StandInSwitch;
    modules_.emplace_back(input);
    node_.Modules.Switch.Bind(input);
    UStringValue section;
    // The qualified call runs the base role's version alone. It writes the controller and the
    // switch below a Control section, while the vehicle's own version handles the other modules.
    EXPECT_TRUE(node_.ControlNode::Serialize(section, 1));
    EXPECT_EQ(section.ChildByPath("Control\\Controller").GetULong(), 1u);
    EXPECT_EQ(section.ChildByPath("Control\\Switch").GetULong(), 1u);

    // The vehicle role writes its other modules, each on its own section, and not the controller.
    auto* spray = new StandInPart<ControlModule::Spray>;
    modules_.emplace_back(spray);
    node_.Modules.Spray.Bind(spray);
    UStringValue vehicle;
    EXPECT_TRUE(node_.Serialize(vehicle, 1));
    EXPECT_EQ(vehicle.ChildByPath("Mistraven\\Written").GetULong(), 1u);
    // The second sprayer is not bound yet, so its section is left out entirely and not written
    // empty.
    EXPECT_EQ(vehicle.IndexOfName(UString("Mistraven1")), -1);
    EXPECT_EQ(vehicle.IndexOfName(UString("Control")), -1);
    auto* spray2 = new StandInPart<ControlModule::Spray>;
    modules_.emplace_back(spray2);
    node_.Modules.Spray2.Bind(spray2);
    // Writes into the same tree again. The second sprayer gets its own numbered section, so the
    // two do not overwrite each other.
    node_.Serialize(vehicle, 1);
    EXPECT_EQ(vehicle.ChildByPath("Mistraven1\\Written").GetULong(), 1u);
}

TEST_F(ControlNodeTest, TheVehicleStartsItsModulesAndLinksTheOwnControllersInputs) {
    auto* own = new StandInOwn;
    BindController(own);
    auto* input = new StandInSwitch;
    auto* angle = new StandInAngle;
    auto* lightbar = new StandInPart<ControlModule::Lightbar>;
    // The list names the base type because the three pointers have different types; the fixture
    // then owns them through CAN::Module.
    for (CAN::Module* module : std::initializer_list<CAN::Module*>{input, angle, lightbar})
        modules_.emplace_back(module);
    node_.Modules.Switch.Bind(input);
    node_.Modules.Angle.Bind(angle);
    node_.Modules.Lightbar.Bind(lightbar);
    EXPECT_TRUE(node_.Start());
    EXPECT_EQ(own->Starts, 1);
    EXPECT_EQ(input->Starts, 1);
    EXPECT_EQ(angle->Starts, 1);
    EXPECT_EQ(lightbar->Starts, 1);
    ASSERT_EQ(own->Linked.size(), 1u);
    EXPECT_EQ(own->Linked[0], (std::pair<CAN::Module*, CAN::Module*>{input, angle}));

    // Inputs that are not the maker's own switch and angle modules are not handed over.
    auto* engageInput = new StandInSwitch(CAN::Names::Ext_Engage_Vehicle);
    auto* isoAngle = new StandInAngle(0x0102030100860029ull);
    modules_.emplace_back(engageInput);
    modules_.emplace_back(isoAngle);
    node_.Modules.Switch.Bind(engageInput);
    node_.Modules.Angle.Bind(isoAngle);
    // Linking is repeated on each start. The own controller is called with two null pointers here,
    // so it does not keep the modules from the first start.
    node_.Start();
    EXPECT_EQ(own->Linked.back(), (std::pair<CAN::Module*, CAN::Module*>{nullptr, nullptr}));

    // Another controller: everything is started all the same.
    TestNode other;
    StandInController controller;
    other.Modules.Control.Bind(&controller);
    other.Modules.Angle.Bind(angle);
    // The result is false because this controller cannot take linked inputs, not because a module
    // failed to start.
    EXPECT_FALSE(other.Start());
    EXPECT_EQ(controller.Starts, 1);
    // The count is 2 and not 3: during the second start above, another angle sensor was bound in
    // its place.
    EXPECT_EQ(angle->Starts, 2);
}

TEST_F(ControlNodeTest, TheImplementLinksOnlyItsSteeringController) {
    ControlNode_Implement implement;
    // The type decides here, not the class: this object could take linked modules, but with
    // 0xEF011E the implement does not offer them, and Start returns false.
    auto* sd = new StandInOwn(0xEF011E);
    auto* nav = new StandInPart<ControlModule::Base>;
    modules_.emplace_back(sd);
    modules_.emplace_back(nav);
    implement.Modules.Control.Bind(sd);
    implement.Modules.Nav.Bind(nav);
    auto* korvex = new StandInPart<ControlModule::VRC>;
    modules_.emplace_back(korvex);
    // Leaves an empty entry at index 0, so Start has to pass over it and still reach the module at
    // index 1.
    implement.Modules.KorvexList.AddEmpty();
    implement.Modules.KorvexList.Add(ControlNode_Link<CAN::Module>());
    // Bound after being added, through the entry in the list, so that the link which registers
    // with the module is the one that stays.
    implement.Modules.KorvexList.Get(1).Bind(korvex);
    EXPECT_FALSE(implement.Start());
    EXPECT_EQ(sd->Starts, 1);
    EXPECT_EQ(nav->Starts, 1);
    // The controller, the navigation module and the list entry are all started even though the
    // overall result is false.
    EXPECT_EQ(korvex->Starts, 1);
    EXPECT_TRUE(sd->Linked.empty());
    EXPECT_FALSE(ControlNode_Implement().Start()) << "no controller";

    auto* vostrel = new StandInOwn(49);
    modules_.emplace_back(vostrel);
    // Binding replaces the earlier controller. With type 49 the implement links its controller,
    // and Start returns true.
    implement.Modules.Control.Bind(vostrel);
    EXPECT_TRUE(implement.Start());
    EXPECT_EQ(vostrel->Linked.size(), 1u);
}

} // namespace
