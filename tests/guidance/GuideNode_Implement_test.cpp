// The implement guidance node: its steering law (the cross-track gain over the speed, the heading error of
// an implement turned around), the steering output and its readiness, the engage mode of a rate-driven
// implement, the section inputs of the spray modules, the working rate and bin rates handed to the
// multi-purpose controllers, and the nav step.

#include "GuideNode_Implement.h"

#include "CurrentSetup.h"
#include "GuideNodeVehicle.h"
#include "Module_Korvex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// A spray section module with a number of switch inputs, whose input word the test sets.
class StandInSpray : public CAN::Module_Ordanix, public ControlModule::Spray {
public:
    StandInSpray(uint16_t count, uint32_t inputs) : Count(count), Inputs(inputs) {}
    uint64_t TypeCode() override { return 112; }
    void SetSections(uint32_t mask) override { Commanded = mask; }
    uint32_t Sections() override { return Inputs; }
    uint16_t SectionCount() override { return Count; }
    uint16_t Count;
    uint32_t Inputs;
    uint32_t Commanded = 0;
};

// The vehicle node's scene with the implement node under test: the implement's own stand-in controller,
// and no receiver port of the vehicle's (the implement's own receiver guides it once its port is set).
class ImplementNodeTest : public VehicleNodeTest {
protected:
    ImplementNodeTest() {
        port0_.settings.Port = 0;
        CAN::CurrentSetup::InstallImplementRecord(&implement_);
        ImplementSetup& setup = implement_.Setup();
        setup.Speed.Min = 0;
        setup.Integral.Enable = false;
        implement_.Modules.Control.Bind(&implementSteering_);
    }
    ~ImplementNodeTest() override { CAN::CurrentSetup::InstallImplementRecord(nullptr); }

    // Time passes, then the implement node's update; whether a full update ran.
    bool Step(double seconds) {
        clock_.Advance(uint64_t(seconds * 1e6 + 0.5));
        return static_cast<GuideNode&>(implement_).Update();
    }
    ImplementSetup& Settings() { return implement_.Setup(); }
    ImplementState& State() { return implement_.State(); }
    ApplicatorState& Applicator() { return implement_.State().Applicator; }

    StandInSteering implementSteering_;
};

// The cross-track term alone: constant up to 5 km/h, then falling with the speed.
TEST_F(ImplementNodeTest, TheCrossTrackGainHalvesFromFiveToTenKmh) {
    Settings().Gain.XTrack = 1;
    Settings().Gain.XHeading = 0;
    const struct {
        double kmh;
        double demand;
    } cases[] = {{2.5, -6.0}, {5.0, -6.0}, {10.0, -3.0}, {20.0, -1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kmh);
        State().Velocity.y = c.kmh / 3.6;
        // Half a metre right of the path steers left.
        EXPECT_NEAR(implement_.SteeringDemand(0.5, 0.0, 0.1), c.demand, 1e-9);
    }
}

// Far off the path and facing away from it, the heading error is taken the way that turns the implement
// back towards the side it is on; close to the path, or facing less far away, it stays as it is.
TEST_F(ImplementNodeTest, ATurnedAroundImplementFarOffIsSteeredBackTheShortWay) {
    modes_.Simulate(true);
    Settings().GuideMode = GuideNode_Implement::kSteering;
    Settings().Gain.XHeading = 0.1; // at 2 m/s the heading gain is 0.05
    AddPath({{0, 0}, {0, 200}});
    Step(0);
    const struct {
        double x, heading;
        double crossTrack, headingError, demand;
    } cases[] = {
        {3, 170, 3, 170, -9.5},   {-3, 170, -3, 170, 8.5}, {-3, -170, -3, -170, 9.5},
        {3, -170, 3, -170, -8.5}, {3, 150, 3, 150, 7.5},   {1, 170, 1, 170, 8.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " m, " << c.heading << " degrees");
        State().x = c.x;
        State().y = 50;
        State().Attitude.z = c.heading;
        State().Velocity.y = 2;
        ASSERT_TRUE(Step(0.21));
        EXPECT_NEAR(State().XTrack, c.crossTrack, 1e-6);
        EXPECT_NEAR(State().HeadingError.Value(), c.headingError, 1e-6);
        EXPECT_NEAR(State().Demanded.Angle, c.demand, 1e-6);
    }
}

// A scene of its own for each case of a table.
struct ImplementScene : ImplementNodeTest {
    void TestBody() override {}
    using ImplementNodeTest::AddPath;
    using ImplementNodeTest::beeps_;
    using ImplementNodeTest::implement_;
    using ImplementNodeTest::implementReceiver_;
    using ImplementNodeTest::implementSteering_;
    using ImplementNodeTest::layout_;
    using ImplementNodeTest::layoutState_;
    using ImplementNodeTest::port1_;
    using ImplementNodeTest::PublishLayout;
    using ImplementNodeTest::Settings;
    using ImplementNodeTest::State;
    using ImplementNodeTest::Step;
};

// With its own receiver the implement finds the path and steers towards it while engaged; it lets go once
// it may no longer engage, or has no path to follow.
TEST(ImplementNode, AnEngagedImplementSteersTowardsThePathAndLetsGoWhenItMayNot) {
    for (const bool sensor : {true, false}) {
        SCOPED_TRACE(sensor ? "wheel-angle sensor" : "rate");
        ImplementScene test;
        test.port1_.settings = UCommPortSetup(8, 115200);
        ImplementSetup& setup = test.Settings();
        setup.GuideMode = GuideNode_Implement::kSteering;
        setup.ImplementSteer.UseWAS = sensor;
        setup.Gain.XTrack = 1;
        setup.Gain.XHeading = 0;
        test.AddPath({{0, 0}, {0, 200}});
        test.implementReceiver_.grid.position = UVector::Coord3(1, 50, 0);
        const auto fix = [&test] {
            test.implementReceiver_.grid.time += 100000;
            return test.Step(0.1);
        };
        test.Step(0);
        ASSERT_TRUE(fix());
        ASSERT_TRUE(test.implement_.CanEngage());
        ASSERT_TRUE(test.implement_.SetEngaged(true));
        ASSERT_TRUE(fix());
        // One metre right of the path: 12 degrees (or percent) to the left.
        EXPECT_NEAR(test.State().Demanded.Angle, -12.0, 1e-6);
        if (sensor) {
            ASSERT_FALSE(test.implementSteering_.Targets.empty());
            EXPECT_NEAR(test.implementSteering_.Targets.back(), InterpolateCalibration(setup.Sensor, -12.0),
                        1e-6);
        } else {
            ASSERT_FALSE(test.implementSteering_.Rates.empty());
            EXPECT_NEAR(test.implementSteering_.Rates.back(), -12.0, 1e-6);
        }
        EXPECT_TRUE(test.beeps_.empty());

        // The receiver's fix lost: off with the failure beep, the valve left at the centre or at rate 0.
        test.implementReceiver_.Valid = false;
        fix();
        EXPECT_FALSE(test.implement_.IsEngaged(false));
        EXPECT_EQ(test.beeps_, std::vector<int>{ControlNode::kFailureBeep});
        if (sensor)
            EXPECT_EQ(test.implementSteering_.Targets.back(), InterpolateCalibration(setup.Sensor, 0.0));
        else
            EXPECT_EQ(test.implementSteering_.Rates.back(), 0.0);

        // No path left to evaluate: off as well.
        test.implementReceiver_.Valid = true;
        ASSERT_TRUE(test.implement_.SetEngaged(true));
        test.layout_.SetCount(0);
        test.PublishLayout();
        fix();
        EXPECT_FALSE(test.implement_.IsEngaged(false));
    }
}

TEST_F(ImplementNodeTest, ARateDrivenImplementEngagesInModeTwo) {
    const struct {
        uint32_t guideMode;
        bool useWAS;
        int mode;
    } cases[] = {
        {GuideNode_Implement::kLevelling, true, 2},
        {GuideNode_Implement::kSteering, false, 2},
        {GuideNode_Implement::kSteering, true, 1},
        {GuideNode_Implement::kSectionWidth, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guideMode);
        Settings().GuideMode = c.guideMode;
        Settings().ImplementSteer.UseWAS = c.useWAS;
        implementSteering_.Modes.clear();
        ASSERT_TRUE(implement_.Engage(true, false));
        implement_.Engage(false, false);
        EXPECT_EQ(implementSteering_.Modes, (std::vector<int>{c.mode, 0}));
    }
}

// The sections on: the section command's, or what the spray modules' switches report, two modules side by
// side; without a module, only switched outputs (Type 5) take their reported sections.
TEST_F(ImplementNodeTest, TheSectionsOnComeFromTheCommandOrTheSpraySwitches) {
    StandInSpray first(5, 0x57);  // inputs 0, 1, 2 and 4; bit 6 is no input of a five-input box
    StandInSpray second(4, 0x0B); // inputs 0, 1 and 3
    const Bits256 command(0x3);
    const Bits256 feedback(0x100);
    const struct {
        const char* name;
        bool firstBound, secondBound, showFeedback, invert;
        uint8_t type;
        Bits256 on;
    } cases[] = {
        {"one module", true, false, true, false, 2, Bits256(0x57)},
        {"two modules side by side", true, true, true, false, 2, Bits256(0x17 | 0x0B << 5)},
        {"two modules inverted", true, true, true, true, 2, ~Bits256(0x17 | 0x0B << 5)},
        {"a module without feedback", true, true, false, false, 2, command},
        {"no module, switched outputs reported", false, false, true, false, 5, feedback},
        {"no module, switched outputs", false, false, false, false, 5, command},
        {"no module: the section command's own", false, false, true, false, 2, Bits256(0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        implement_.Modules.Spray.Bind(c.firstBound ? &first : nullptr);
        implement_.Modules.Spray2.Bind(c.secondBound ? &second : nullptr);
        ApplicatorSetup& setup = Settings().Applicator;
        setup.ShowFeedback = c.showFeedback;
        setup.Invert = c.invert;
        setup.Type = c.type;
        Applicator().SectionRequest = command;
        Applicator().SectionFeedback = feedback;
        Applicator().SectionDemand = Bits256(0xFF);
        implement_.ReadSectionInputs();
        EXPECT_EQ(Applicator().SectionDemand, c.on);
    }
}

// The bins of the multi-purpose controllers: on only above 0.25 m² per second of working rate and while
// applying (or starting), at the set or the map's rate, handed over in the box's units.
TEST_F(ImplementNodeTest, TheBinRatesFollowTheWorkingRate) {
    CAN::Ordanix::Module_Korvex box;
    ControlNode_Link<CAN::Module> link;
    link.Bind(&box);
    implement_.Modules.KorvexList.Add(link);
    Settings().GuideMode = GuideNode_Implement::kSectionWidth;
    ApplicatorSetup& applicator = Settings().Applicator;
    applicator.Widths.SetCount(2);
    applicator.Widths.Get(0) = applicator.Widths.Get(1) = 0.5; // 1 m
    BinType& bin = implement_.Applicator.Bins.At(0);
    bin.Setup().Rate.Area = 100;
    bin.Setup().Input.Ratio = 0.5; // a factor of 2 into the box's units
    Step(0);

    const struct {
        const char* name;
        double speed, slowHold;
        uint8_t on, flush;
        bool mapLayers;
        uint8_t mapDriven, mapRateHere;
        double output; // of the target, as measured
        bool active;
        double rateSpeed, rate, shown;
    } cases[] = {
        {"exactly 0.25 m2/s", 0.25, 0, 1, 0, false, 1, 0, 1, false, 0, 0, 0},
        {"just above", 0.26, 0, 1, 0, false, 1, 0, 1, true, 0.26, 100, 100},
        {"application off", 0.26, 0, 0, 0, false, 1, 0, 1, false, 0, 0, 0},
        {"starting: at the start speed", 0.26, 0, 0, 1, false, 1, 0, 1, true, 2 / 3.6, 100, 100},
        {"the slow hold's speed", 0.2, 3.6, 1, 0, false, 1, 0, 1, true, 1.0, 100, 100},
        {"a map without a rate here", 1.0, 0, 1, 0, true, 1, 0, 1, false, 0, 0, 0},
        {"the map's rate", 1.0, 0, 1, 0, true, 1, 1, 1, true, 1.0, 150, 150},
        {"a bin not driven by the map", 1.0, 0, 1, 0, true, 0, 0, 1, true, 1.0, 100, 100},
        {"the map's rate without layers", 1.0, 0, 1, 0, false, 1, 1, 1, true, 1.0, 100, 100},
        {"half the output shows half the rate", 1.0, 0, 1, 0, false, 1, 0, 0.5, true, 1.0, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State().Velocity.y = c.speed;
        applicator.SlowHold = c.slowHold;
        Applicator().ApplicationOn = c.on;
        Applicator().Flush = c.flush;
        implement_.JobMapLayers = c.mapLayers;
        BinState& bs = bin.State();
        bs.PrescriptionEnabled = c.mapDriven;
        bs.PrescriptionValid = c.mapRateHere;
        bs.PrescriptionRate = 150;
        bs.Controller.RatioFilter = TimeFilter();
        const double target = c.rateSpeed * 1.0 * c.rate / 10000;
        bs.Counter.Measured = target * 2 * c.output;
        ASSERT_TRUE(Step(0.3));
        EXPECT_EQ(bs.RateOutput.Active, c.active ? 1 : 0);
        EXPECT_NEAR(bs.Controller.TargetFlow, target, 1e-12);
        EXPECT_NEAR(bs.RateOutput.Target, float(target * 2), 1e-6);
        EXPECT_EQ(bs.RateOutput.Reference, 2.0f);
        EXPECT_NEAR(bs.Rate, c.shown, 1e-6);
    }
}

// Standing, the nav unit's zero is learnt for ten seconds of standstill, however often the node is
// called in between its updates.
TEST_F(ImplementNodeTest, TheNavStepCountsEachIntervalOnce) {
    StandInSteering nav;
    implement_.Modules.Nav.Bind(&nav);
    vehicle_.State().Standstill = vehicle_.State().StandstillTimedOut = true;
    Step(0);
    for (int i = 0; i < 100; ++i)
        Step(0.02);
    EXPECT_NEAR(implement_.Nav.CalibrationTimeLeft(), 8.0, 0.3);
}

TEST_F(ImplementNodeTest, ThroughNorthTheYawRateIsTheTurn) {
    State().Attitude.z = 179;
    implement_.UpdateNav(0.25);
    State().Attitude.z = -179;
    implement_.UpdateNav(0.25);
    EXPECT_NEAR(State().Rate.z, 8.0, 1e-9);
}

} // namespace
