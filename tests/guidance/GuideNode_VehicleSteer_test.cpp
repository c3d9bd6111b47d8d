// The vehicle's steering law (look-ahead, speed gain, cross-track term, wheel-angle limit), its integral
// term and limits, and the command it sends to the steering controller.
#include "GuideNodeVehicle.h"

#include "GuideDisplay.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

double AtanD(double value) {
    return URadian(std::atan(value)).Degrees();
}

// A vehicle driving north along a path on x = 0, started at x = start.
class SteeringLaw : public VehicleNodeTest {
protected:
    void Start(double start, bool withoutSensor = false) {
        VehicleSetup& setup = vehicle_.Setup();
        setup.Gain.XTrack = 1;
        setup.Reverse.XTrack = 1;
        setup.Gain.XHRate = 0;
        setup.Integral.Enable = false;
        setup.Length = 3;
        if (withoutSensor) setup.Type = VehicleSetup::Tracked;
        if (layout_.Count() == 0) AddPath({{0, -100}, {0, 5000}});
        x_ = start;
        StartNorth(x_, y_);
        ASSERT_NEAR(vehicle_.GuidanceFrame.x, start, 1e-9);
        ASSERT_NEAR(vehicle_.State().Attitude.z, 0, 1e-9);
    }
    // The law at a speed for a cross-track distance and heading error.
    double Demand(double speed, double crossTrack, double headingError = 0, double weight = 1.0) {
        vehicle_.State().Velocity.y = speed;
        return vehicle_.SteeringDemand(UVector::Coord2(), crossTrack, headingError, 0.1, weight);
    }
    // One output step with the trackers' errors set.
    void Output(double crossTrack, double headingError = 0, double dt = 0.1) {
        vehicle_.Guide.TrackerA.XTrack = vehicle_.Guide.TrackerB.XTrack = crossTrack;
        vehicle_.Guide.TrackerA.HeadingError = vehicle_.Guide.TrackerB.HeadingError = UDegree(headingError);
        vehicle_.SteerOutput(dt);
    }
    void Calibrate() {
        AngleCalibration& sensor = vehicle_.Setup().Sensor;
        sensor.Left = {1000, -30};
        sensor.Zero = {2000, 0};
        sensor.Right = {3500, 30};
    }

    double x_ = 0;
    double y_ = 0;
};

TEST_F(SteeringLaw, TheLookAheadPointGrowsWithSpeedAndTheGainFallsAboveTwelveKmh) {
    Start(1.0); // 1 m right of the line
    struct Case {
        double speed, gain, expected;
    } cases[] = {
        {1.0, 1.0, -AtanD(1.0 / 7)},                    // 7 m ahead at walking pace
        {0.5, 1.0, -AtanD(1.0 / 7)},                    // speed counts as at least 1 m/s
        {1.0, 2.0, -2 * AtanD(1.0 / 7)},                // the gain scales the heading term
        {3.3, 1.0, -AtanD(1.0 / (4 * std::sqrt(3.3)))}, // 4 sqrt(v) beyond about 3 m/s
        {9.0, 1.0, -0.5 * AtanD(1.0 / 12)},             // 12 m ahead; gain 0 before the floor of 0.5
        {9.0, 2.0, -0.5 * AtanD(1.0 / 12)},             // the floor whatever the cross-track gain
        {-1.0, 1.0, -AtanD(1.0 / 7)},                   // the speed's magnitude
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        vehicle_.Setup().Gain.XTrack = c.gain;
        EXPECT_NEAR(Demand(c.speed, 0), c.expected, 1e-6);
    }
    // The weight halves the gain when the trackers disagree.
    vehicle_.Setup().Gain.XTrack = 2.0;
    EXPECT_NEAR(Demand(1.0, 0, 0, 0.5), -AtanD(1.0 / 7), 1e-6);
}

TEST_F(SteeringLaw, TheCrossTrackTermSteersTowardsTheLineAndIsLimited) {
    Start(0.0); // on the line, heading along it
    struct Case {
        double crossTrack, expected;
    } cases[] = {
        {0.0, 0.0},  {0.1, -24 * 0.1 * 0.2 / 0.21}, {1.0, -4.0}, {-1.0, 4.0},
        {0.5, -5.0}, {-3.0, 24 * 3 * 0.2 / 9.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crossTrack);
        EXPECT_NEAR(Demand(1.0, c.crossTrack), std::clamp(c.expected, -5.0, 5.0), 1e-6);
    }
    // Beyond 3 m/s the antenna's lever no longer counts, and neither does the cross-track term.
    EXPECT_NEAR(Demand(3.0, 1.0), 0.0, 1e-9);
    EXPECT_NEAR(Demand(2.25, 1.0), -2.0, 1e-6); // half way
}

TEST_F(SteeringLaw, AtLowSpeedTheHeadingErrorMovesTheAntennaLever) {
    Start(0.0);
    vehicle_.Setup().GPSOffset = UVector::Coord3(0, 0.5, 0);
    const double lever = std::sin(URadian(UDegree(10.0)).Value()) * 0.5;
    EXPECT_NEAR(Demand(1.0, 0.0, 10.0), Demand(1.0, -lever, 0.0), 1e-9);
    EXPECT_NE(Demand(1.0, 0.0, 10.0), 0.0);
    EXPECT_NEAR(Demand(3.0, 0.0, 10.0), 0.0, 1e-9);
}

TEST_F(SteeringLaw, ReversingSteersOnlyByTheLookAheadPoint) {
    Start(0.0);
    vehicle_.State().Reverse = true;
    EXPECT_NEAR(Demand(-1.0, 1.0, 5.0), 0.0, 1e-9);
    vehicle_.State().Reverse = false;
    EXPECT_NEAR(Demand(1.0, 1.0), -4.0, 1e-6);
}

TEST_F(SteeringLaw, TheWheelAngleLimitFallsWithSpeed) {
    Start(1.0);
    Demand(1.0, 0);
    EXPECT_DOUBLE_EQ(GuideDisplay().AngleLimit.load(), 35.0);
    Demand(5.0, 0);
    EXPECT_DOUBLE_EQ(GuideDisplay().AngleLimit.load(), 10.0);
    // Yaw-rate damping cannot push the demand past the limit.
    vehicle_.Setup().Gain.XHRate = 1.0;
    vehicle_.State().Rate.z = -400;
    EXPECT_NEAR(Demand(5.0, 0), 10.0, 1e-9);
    vehicle_.State().Rate.z = 40; // 4 degrees of damping
    EXPECT_NEAR(Demand(1.0, 0), -AtanD(1.0 / 7) - 4.0, 1e-6);
}

TEST_F(SteeringLaw, WithoutASensorTheDemandIsATurnRate) {
    Start(1.0, true);
    const double A = URadian(UDegree(15.0)).Value();
    const double percentPerDegree = 100 * UPi / (180 * A);
    EXPECT_NEAR(Demand(1.0, 0), -AtanD(A) * percentPerDegree, 1e-6); // look-ahead v / A
    EXPECT_NEAR(Demand(1.0, 0), -97.8, 0.05);
    // A vehicle right of the line turns left, as with a sensor.
    x_ = 0;
    Drive(x_, y_, 2.0, 0, 0.2);
    EXPECT_NEAR(Demand(1.0, 1.0), -2.0 * percentPerDegree, 1e-6);
    EXPECT_NEAR(Demand(1.0, -1.0), 2.0 * percentPerDegree, 1e-6);
    EXPECT_NEAR(Demand(1.0, 5.0), -12 * 5 * 0.2 / 25.2 * percentPerDegree, 1e-6);
    // The output limits: 50 before the integral, 100 after.
    vehicle_.Setup().Integral.Enable = true;
    vehicle_.Guide.Integral = 70;
    vehicle_.State().Velocity.y = 1.0;
    vehicle_.State().Rate.z = -400;
    vehicle_.Setup().Gain.XHRate = 1.0;
    Output(0);
    EXPECT_DOUBLE_EQ(vehicle_.State().Demanded.Angle, 50.0);
    EXPECT_DOUBLE_EQ(vehicle_.Guide.Demand, 100.0);
}

TEST_F(SteeringLaw, TheIntegralGrowsOnlyNearTheLineAndSlowerAtLowSpeed) {
    Start(0.0);
    vehicle_.Setup().Integral.Enable = true;
    vehicle_.SetEngaged(true);
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    struct Case {
        double speed, crossTrack, headingError, yaw, change;
    } cases[] = {
        {1.0, 1.0, 0, 0, -1.2 * 0.1 * (0.3 + 0.7 * 3.6 / 10)},
        {3.0, 1.0, 0, 0, -0.12},
        {3.0, -0.5, 0, 0, 0.06},
        {3.0, 2.0, 0, 0, 0.0}, // too far from the line
        {3.0, 1.0, 3.0, 0, 0.0},
        {3.0, 1.0, 0, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crossTrack);
        vehicle_.Guide.Integral = 0.5;
        vehicle_.State().Velocity.y = c.speed;
        vehicle_.State().Rate.z = c.yaw;
        Output(c.crossTrack, c.headingError);
        EXPECT_NEAR(vehicle_.Guide.Integral, 0.5 + c.change, 1e-9);
        EXPECT_NEAR(vehicle_.Guide.Demand, vehicle_.State().Demanded.Angle + vehicle_.Guide.Integral, 1e-9);
    }
    // Switched off, the integral is forgotten.
    vehicle_.Setup().Integral.Enable = false;
    Output(1.0);
    EXPECT_EQ(vehicle_.Guide.Integral, 0.0);
    // Not engaged, it holds.
    vehicle_.Setup().Integral.Enable = true;
    vehicle_.Guide.Integral = 0.5;
    vehicle_.SetEngaged(false);
    Output(1.0);
    EXPECT_EQ(vehicle_.Guide.Integral, 0.5);
}

TEST_F(SteeringLaw, AnEngagedVehicleIsSentItsTargetThroughTheCalibration) {
    Start(1.0);
    Calibrate();
    Output(0.0);
    EXPECT_TRUE(steering_->Targets.empty()); // not engaged
    vehicle_.SetEngaged(true);
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    Output(0.0);
    ASSERT_EQ(steering_->Targets.size(), 1u);
    const double demand = vehicle_.Guide.Demand;
    EXPECT_LT(demand, 0);
    EXPECT_NEAR(steering_->Targets.back(), 2000 + demand / 30 * 1000, 1e-6);

    // Steering type 3 drives by rate although it has a sensor.
    vehicle_.Setup().SteerType = 3;
    Output(0.0);
    ASSERT_FALSE(steering_->Rates.empty());
    EXPECT_NEAR(steering_->Rates.back(), std::clamp(2 * demand + 2000, -100.0, 100.0), 1e-9);
    vehicle_.Setup().Sensor.Zero.Value = 5;
    Output(0.0);
    EXPECT_NEAR(steering_->Rates.back(), 2 * vehicle_.Guide.Demand + 5, 1e-9);
}

TEST_F(SteeringLaw, WithoutASensorTheRateIsCorrectedForTemperatureAndOffset) {
    Start(0.0, true);
    vehicle_.Setup().ValveTemp.Add({-10, 20}); // no temperature sensor reads -1 degrees
    vehicle_.Setup().Sensor.Zero.Value = 5;
    vehicle_.SetEngaged(true);
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    vehicle_.State().Velocity.y = 1.0;
    Output(1.0);
    const double demand = vehicle_.Guide.Demand;
    ASSERT_LT(demand, -1.0);
    ASSERT_FALSE(steering_->Rates.empty());
    EXPECT_NEAR(steering_->Rates.back(), demand * 0.8 - 20 + 5, 1e-9);
}

TEST_F(SteeringLaw, LosingReadinessWhileEngagedCentresAndBeeps) {
    for (const bool withoutSensor : {false, true}) {
        SCOPED_TRACE(withoutSensor);
        beeps_.clear();
        steering_->Targets.clear();
        steering_->Rates.clear();
        steering_->Engageable = true;
        Start(1.0, withoutSensor);
        Calibrate();
        vehicle_.SetEngaged(true);
        ASSERT_TRUE(vehicle_.IsEngaged(false));
        steering_->Engageable = false;
        Output(0.0);
        EXPECT_FALSE(vehicle_.IsEngaged(false));
        EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
        if (withoutSensor) {
            ASSERT_FALSE(steering_->Rates.empty());
            EXPECT_EQ(steering_->Rates.back(), 0.0);
        } else {
            ASSERT_FALSE(steering_->Targets.empty());
            EXPECT_EQ(steering_->Targets.back(), 2000.0);
            EXPECT_EQ(vehicle_.Guide.Demand, 0.0);
        }
        vehicle_.Setup().Type = VehicleSetup::FrontWheelSteer;
    }
}

// A vehicle stopped past the time-out stays engaged; a valve driven by rate is stopped, an angle target
// holds.
TEST_F(SteeringLaw, AStoppedVehicleIsNotSteeredOn) {
    for (const uint8_t steerType : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
        SCOPED_TRACE(int(steerType));
        steering_->Targets.clear();
        steering_->Rates.clear();
        vehicle_.Setup().SteerType = steerType;
        Start(1.0);
        vehicle_.Setup().Sensor.Zero.Value = 7;
        vehicle_.SetEngaged(true);
        ASSERT_TRUE(vehicle_.IsEngaged(false));
        vehicle_.State().StandstillTimedOut = true;
        Output(0.0);
        EXPECT_TRUE(vehicle_.IsEngaged(false));
        EXPECT_TRUE(steering_->Targets.empty());
        if (steerType == 1) {
            EXPECT_TRUE(steering_->Rates.empty());
        } else {
            ASSERT_EQ(steering_->Rates.size(), 1u);
            EXPECT_EQ(steering_->Rates.back(), 7.0);
        }
        vehicle_.SetEngaged(false);
    }
}

TEST_F(SteeringLaw, DrivenAtRateTheLawSendsNothing) {
    Start(1.0);
    ASSERT_TRUE(vehicle_.DriveAtRate(true, 20));
    steering_->Rates.clear();
    Output(0.0);
    EXPECT_TRUE(steering_->Targets.empty());
    EXPECT_TRUE(steering_->Rates.empty());
    EXPECT_TRUE(vehicle_.IsEngaged(true));
}

// On a straight path the law steers exactly as it did before it had a term for the path's bend: the
// demands over a spread of speeds, cross-track distances and heading errors, on a line of two points, of
// several unevenly spaced points, at 30 degrees to the vehicle and with too slight a bend, hash to what they
// did then, to the last bit.
class StraightPathLaw : public SteeringLaw {
protected:
    uint64_t DemandsHash() {
        uint64_t hash = 14695981039346656037ull;
        for (const double speed : {0.8, 1.5, 2.2, 3.0, 4.5, 7.0, 9.0})
            for (const double crossTrack : {-1.2, -0.05, 0.0, 0.3, 2.5})
                for (const double headingError : {0.0, -4.0}) {
                    const double demand = Demand(speed, crossTrack, headingError);
                    uint64_t bits = 0;
                    std::memcpy(&bits, &demand, sizeof bits);
                    for (int i = 0; i < 8; ++i) {
                        hash ^= (bits >> (8 * i)) & 0xff;
                        hash *= 1099511628211ull;
                    }
                }
        return hash;
    }
};

TEST_F(StraightPathLaw, OnALineOfTwoPointsTheDemandsAreUnchanged) {
    Start(0.7);
    EXPECT_EQ(DemandsHash(), 9174126091560166374ull);
}

TEST_F(StraightPathLaw, OnALineOfManyPointsTheDemandsAreUnchanged) {
    AddPath({{0, -100}, {0, -10}, {0, 0.5}, {0, 2.9}, {0, 3.6}, {0, 8}, {0, 20}, {0, 5000}});
    Start(-0.4);
    EXPECT_EQ(DemandsHash(), 927351127218256637ull);
}

TEST_F(StraightPathLaw, OnALineAcrossTheGridTheDemandsAreUnchanged) {
    const double s = std::sin(URadian(UDegree(30.0)).Value());
    const double c = std::cos(URadian(UDegree(30.0)).Value());
    AddPath(
        {{-100 * s, -100 * c}, {1.7 * s, 1.7 * c}, {4.1 * s, 4.1 * c}, {9 * s, 9 * c}, {5000 * s, 5000 * c}});
    Start(0.0);
    EXPECT_EQ(DemandsHash(), 12243060400484644641ull);
}

// A bend too slight to count (0.1 m over 5 km beyond a point just ahead) leaves the law as on a straight
// line.
TEST_F(StraightPathLaw, OnALineWithTooSlightABendTheDemandsAreUnchanged) {
    AddPath({{0, -100}, {0, 3.5}, {0.1, 5003.5}});
    Start(0.2);
    EXPECT_EQ(DemandsHash(), 1175162327865981632ull);
}

} // namespace
