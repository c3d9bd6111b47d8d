// The implement node's levelling step: deadbands, gains and clamps of the height and tilt valves, the
// runaway guard and the loss of readiness, the differential channels, and that no valve is left driven
// once the node lets go.

#include "GuideNode_Implement.h"

#include "CurrentSetup.h"
#include "GuideNodeVehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The implement with its own receiver and a recording valve controller, levelling configured, a design
// target at height 0 and the blade on it.
struct LevelScene : VehicleNodeTest {
    LevelScene() {
        port1_.settings = UCommPortSetup(8, 115200);
        CAN::CurrentSetup::InstallImplementRecord(&implement_);
        ImplementSetup& setup = implement_.Setup();
        setup.GuideMode = GuideNode_Implement::kLevelling;
        setup.Speed.Min = 0;
        setup.Integral.Enable = false;
        setup.Gain.XTrack = 1;
        setup.Gain.XHeading = 1.5;
        setup.Levelling.Deadband = 0.005;
        setup.Levelling.DeadbandTilt = 0.0573;
        setup.Levelling.TiltMode = 0;
        implement_.Modules.Control.Bind(&valves_);
        State().Velocity.y = 1;
        Targets().HeightValid = true;
        Targets().TargetHeight = 0;
        State().z = 0;
    }
    ~LevelScene() override { CAN::CurrentSetup::InstallImplementRecord(nullptr); }
    void TestBody() override {}
    using VehicleNodeTest::beeps_;
    using VehicleNodeTest::implement_;
    using VehicleNodeTest::clock_;
    using VehicleNodeTest::implementReceiver_;

    ImplementSetup& Settings() { return implement_.Setup(); }
    ImplementState& State() { return implement_.State(); }
    ImplementState::LevelTargets& Targets() { return implement_.State().Level.Targets; }
    void Engage() { ASSERT_TRUE(implement_.SetEngaged(true)); }
    // One levelling step of 0.1 s; the rates it sent on each channel.
    void Cycle(double dt = 0.1) {
        valves_.Rates.clear();
        valves_.Channels.clear();
        implement_.UpdateLevelling(dt, 10.0, 10.0);
    }
    // The node's own update after the time, with a new fix of the implement's receiver or without one.
    bool Update(double seconds, bool fix) {
        valves_.Rates.clear();
        valves_.Channels.clear();
        if (fix) implementReceiver_.grid.time += 100000;
        clock_.Advance(uint64_t(seconds * 1e6 + 0.5));
        return static_cast<GuideNode&>(implement_).Update();
    }
    std::vector<double> Sent(int channel) const {
        std::vector<double> rates;
        for (size_t i = 0; i < valves_.Rates.size(); ++i)
            if (valves_.Channels[i] == channel) rates.push_back(valves_.Rates[i]);
        return rates;
    }

    StandInSteering valves_;
};

TEST(LevelControl, TheHeightValveFollowsTheErrorOutsideTheDeadband) {
    const struct {
        const char* name;
        double error; // measured - target, m
        double speed; // m/s
        double command;
    } cases[] = {
        {"on the target", 0.0, 1.0, 0.0},
        {"exactly the deadband", 0.005, 1.0, 0.0},
        {"just past the deadband", 0.006, 1.0, -1.0},
        {"below the target", -0.012, 1.0, 7.0},
        {"the same error at slow speed", -0.012, 0.2, 0.0},
        {"past the widened deadband", 0.0155, 0.1, -10.5},
        {"far above: clamped", 0.2, 1.0, -100.0},
        {"far below: clamped", -0.3, 1.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelScene test;
        test.Engage();
        test.State().Velocity.y = c.speed;
        test.State().z = c.error;
        test.Cycle();
        EXPECT_NEAR(test.State().Level.HeightError, c.error, 1e-9);
        const std::vector<double> height = test.Sent(0);
        ASSERT_EQ(height.size(), 1u);
        EXPECT_NEAR(height[0], c.command, 1e-6);
        EXPECT_NEAR(test.State().Level.HeightDemand, c.command, 1e-6);
        // Tilt off: its channel is held at 0.
        EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
    }
}

TEST(LevelControl, DisengagedOrWithoutATargetNoValveIsDriven) {
    LevelScene test;
    test.State().z = 0.2;
    test.Cycle();
    EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
    EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
    EXPECT_EQ(test.State().Level.HeightDemand, 0.0);
    EXPECT_NEAR(test.State().Level.HeightError, 0.2, 1e-9);

    test.Engage();
    test.Targets().HeightValid = false;
    test.Cycle();
    EXPECT_EQ(test.State().Level.HeightError, 0.0);
    EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});

    // The operator switches height control off: the valve is held at 0.
    test.Targets().HeightValid = true;
    test.Settings().Levelling.NoHeight = true;
    test.Cycle();
    EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
}

TEST(LevelControl, TheRunawayGuardLetsGoOfALiftedBlade) {
    for (const double last : {0.03, 0.029}) {
        SCOPED_TRACE(last);
        LevelScene test;
        test.Settings().Levelling.Override.Z = 0.05;
        test.Engage();
        for (const double error : {0.0, -0.02, 0.01, last}) {
            test.State().z = error;
            test.Cycle();
        }
        const bool trips = last >= 0.03;
        EXPECT_EQ(test.implement_.IsEngaged(false), !trips);
        EXPECT_EQ(test.beeps_, trips ? std::vector<int>{2} : std::vector<int>{});
        if (trips) {
            // In the same cycle both valves are driven at 0 and stay so.
            EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
            EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
            EXPECT_FALSE(test.State().Level.GuardArmed);
            test.Cycle();
            EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
        } else {
            EXPECT_NEAR(test.Sent(0).at(0), -24.0, 1e-6);
        }
    }
}

TEST(LevelControl, LosingReadinessDisengagesWithBeepThreeAndStopsTheValves) {
    LevelScene test;
    test.Settings().Levelling.TiltMode = 2;
    test.Settings().Levelling.TiltTarget = 5;
    test.Engage();
    test.State().z = 0.1;
    test.Cycle();
    EXPECT_EQ(test.Sent(0), std::vector<double>{-95.0});
    ASSERT_EQ(test.Sent(1).size(), 1u);
    EXPECT_GT(test.Sent(1)[0], 0.0);

    test.implementReceiver_.Valid = false;
    test.Cycle();
    EXPECT_FALSE(test.implement_.IsEngaged(false));
    EXPECT_EQ(test.beeps_, std::vector<int>{3});
    EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
    EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
    EXPECT_EQ(test.State().Level.HeightDemand, 0.0);
    EXPECT_EQ(test.State().Level.TiltDemand, 0.0);
}

TEST(LevelControl, TiltIsComparedInOneUnit) {
    const double degree = std::numbers::pi / 180;
    const struct {
        const char* name;
        uint32_t mode;
        double presetDegrees;
        double targetRadians;
        bool tiltValid;
        double measuredDegrees;
        double errorDegrees;
        double command;
    } cases[] = {
        {"preset 1 degree, measured 1 degree", 2, 1.0, 0, false, 1.0, 0.0, 0.0},
        {"preset across 180 degrees", 2, 179.0, 0, false, -179.0, -2.0, -(2.0 - 0.0573) * 1.5 * 20},
        {"design 1 degree in radians, measured 1 degree", 1, 0, 1.0 * degree, true, 1.0, 0.0, 0.0},
        {"design 2 % slope, measured level", 1, 0, std::atan(0.02), true, 0.0, 1.1458,
         (1.14576 - 0.0573) * 1.5 * 20},
        {"design tilt not valid", 1, 0, 0.3, false, 1.0, 0.0, 0.0},
        {"within the tilt deadband", 2, 0.05, 0, false, 0.0, 0.05, 0.0},
        {"tilt control off", 0, 10, 0, false, 0.0, 0.0, 0.0},
        {"clamped", 2, 10, 0, false, 0.0, 10.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelScene test;
        test.Settings().Levelling.TiltMode = c.mode;
        test.Settings().Levelling.TiltTarget = c.presetDegrees;
        test.Targets().TargetTilt = c.targetRadians;
        test.Targets().TiltValid = c.tiltValid;
        test.State().Attitude.y = c.measuredDegrees;
        test.Engage();
        test.Cycle();
        EXPECT_NEAR(test.State().Level.TiltError, c.errorDegrees, 1e-4);
        const std::vector<double> tilt = test.Sent(1);
        ASSERT_EQ(tilt.size(), 1u);
        EXPECT_NEAR(tilt[0], c.command, 1e-3);
        EXPECT_NEAR(test.State().Level.TiltDemand, -c.command, 1e-3);
    }
}

TEST(LevelControl, DesignTiltWithoutAValidHeightHoldsTheTiltValve) {
    LevelScene test;
    test.Settings().Levelling.TiltMode = 1;
    test.Targets().HeightValid = false;
    test.Targets().TiltValid = true;
    test.Targets().TargetTilt = 0.1;
    test.Engage();
    test.Cycle();
    EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
    EXPECT_EQ(test.State().Level.TiltError, 0.0);
}

TEST(LevelControl, DifferentialValvesDriveTheTwoSides) {
    LevelScene test;
    test.Settings().Levelling.Differential = true;
    test.Settings().Levelling.TiltMode = 2;
    // Height command 80: 0.085 m low. Tilt command 40: (t - 0.0573) x 1.5 x 20 = 40.
    test.State().z = -0.085;
    test.Settings().Levelling.TiltTarget = 40.0 / 30 + 0.0573;
    test.Engage();
    test.Cycle();
    ASSERT_EQ(test.Sent(0).size(), 1u);
    ASSERT_EQ(test.Sent(1).size(), 1u);
    EXPECT_NEAR(test.Sent(0)[0], 100.0, 1e-6);
    EXPECT_NEAR(test.Sent(1)[0], 40.0, 1e-6);
    EXPECT_NEAR(test.State().Level.HeightDemand, 80.0, 1e-6);
    EXPECT_NEAR(test.State().Level.TiltDemand, -40.0, 1e-6);
}

TEST(LevelControl, TheIntegralPullsTheHeightAndDecaysWhenOff) {
    LevelScene test;
    test.Settings().Integral.Enable = true;
    test.Engage();
    test.State().z = 0.01;
    for (int i = 0; i < 10; ++i)
        test.Cycle(0.1);
    // dt e / T per step: 10 x 0.1 x 0.01 / 10.
    EXPECT_NEAR(test.implement_.LevelIntegral(), -0.001, 1e-9);
    ASSERT_TRUE(test.implement_.SetEngaged(false));
    const double before = test.implement_.LevelIntegral();
    test.Cycle(1.0);
    EXPECT_NEAR(test.implement_.LevelIntegral(), before * 0.9, 1e-12);
}

// A receiver that falls silent leaves the height where it was: the idle update holds both valves instead
// of driving the blade on the old error, and the next fix drives them again.
TEST(LevelControl, AnUpdateWithoutANewFixHoldsTheValves) {
    LevelScene test;
    test.Settings().Integral.Enable = true;
    test.Engage();
    test.State().z = 0.1;
    test.Update(0, true); // the first update starts the node's clock
    ASSERT_TRUE(test.Update(0.1, true));
    ASSERT_EQ(test.Sent(0).size(), 1u);
    EXPECT_LT(test.Sent(0)[0], -90.0);
    const double integral = test.implement_.LevelIntegral();

    ASSERT_TRUE(test.Update(0.26, false));
    EXPECT_EQ(test.Sent(0), std::vector<double>{0.0});
    EXPECT_EQ(test.Sent(1), std::vector<double>{0.0});
    EXPECT_EQ(test.State().Level.HeightDemand, 0.0);
    EXPECT_EQ(test.implement_.LevelIntegral(), integral);
    EXPECT_TRUE(test.implement_.IsEngaged(false));
    EXPECT_TRUE(test.beeps_.empty());

    ASSERT_TRUE(test.Update(0.1, true));
    ASSERT_EQ(test.Sent(0).size(), 1u);
    EXPECT_LT(test.Sent(0)[0], -90.0);
}

TEST(LevelControl, TheDistanceTravelledSumsSpeedOverTime) {
    LevelScene test;
    test.State().Velocity.y = 2.5;
    test.Cycle(0.1);
    test.Cycle(0.2);
    EXPECT_NEAR(test.State().Level.Distance, 0.75, 1e-12);
    EXPECT_EQ(test.State().Level.MeasuredHeight, 0.0);
}

} // namespace

namespace {

// The loop closed over a simulated blade: the height valve moves it 2 mm/s per percent, the tilt valve
// turns it 0.05 degrees per second per percent. From 10 cm high and level, on a design with a 2 % cross
// slope, height and tilt settle within their deadbands and stay there.
TEST(LevelControl, ASimulatedBladeSettlesOnTheDesignWithinTheDeadbands) {
    LevelScene test;
    test.Settings().Levelling.TiltMode = 1;
    test.Targets().TiltValid = true;
    test.Targets().TargetTilt = std::atan(0.02);
    test.State().z = 0.1;
    test.Engage();
    const double dt = 0.1;
    double worstHeight = 0, worstTilt = 0;
    for (int i = 0; i < 300; ++i) {
        test.Cycle(dt);
        const std::vector<double> height = test.Sent(0), tilt = test.Sent(1);
        ASSERT_EQ(height.size(), 1u);
        ASSERT_EQ(tilt.size(), 1u);
        test.State().z += height[0] * 0.002 * dt;
        test.State().Attitude.y += tilt[0] * 0.05 * dt;
        if (i >= 200) {
            worstHeight = std::max(worstHeight, std::fabs(test.State().z));
            worstTilt = std::max(worstTilt, std::fabs(test.State().Attitude.y - 1.1458));
        }
    }
    EXPECT_TRUE(test.implement_.IsEngaged(false));
    EXPECT_LE(worstHeight, 0.005 + 1e-9);
    EXPECT_LE(worstTilt, 0.0573 + 1e-4);
}

} // namespace
