// The vehicle node's update: its pacing, the travel direction and reverse, standstill, the yaw rate and
// the wheel estimate, the antenna pose with and without tilt, the implement pose from the node, and the
// trackers it runs.
#include "GuideNodeVehicle.h"

#include "ControlSetup.h"

#include <cmath>
#include <string>

namespace {

double SinD(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

double CosD(double degrees) {
    return std::cos(URadian(UDegree(degrees)).Value());
}

// An angle sensor module that records what the role feeds it.
class RecordingAngle : public CAN::Module_Ordanix, public ControlModule::Angle_Sensor {
public:
    uint64_t TypeCode() override { return 16; }
    void Set(double a, double b) override { Fed.push_back(a + b); }
    std::vector<double> Fed;
};

// A Korvex bound as the vehicle's steering module, for as long as the test needs one.
class KorvexBound {
public:
    explicit KorvexBound(CAN::Module* module) { KorvexVehicleModule = module; }
    ~KorvexBound() { KorvexVehicleModule = nullptr; }
    KorvexBound(const KorvexBound&) = delete;
    KorvexBound& operator=(const KorvexBound&) = delete;
};

using VehicleUpdate = VehicleNodeTest;

TEST_F(VehicleUpdate, WithoutFixesTheNodeUpdatesOncePer250Milliseconds) {
    Fix(0, 0, 0, 0);
    EXPECT_FALSE(Step(0)); // the first call only starts
    std::vector<int> updates;
    for (int ms = 20; ms <= 1000; ms += 20)
        if (Step(0.02)) updates.push_back(ms);
    EXPECT_EQ(updates, (std::vector<int>{260, 520, 780}));
    // A new fix or a nav sample updates at once.
    Fix(0, 0, 0, 0);
    EXPECT_TRUE(Step(0.02));
    EXPECT_FALSE(Step(0.02));
    vehicle_.Nav.AddSample(2, NavFilter::kRate, 1.0);
    EXPECT_TRUE(Step(0.001));
}

TEST_F(VehicleUpdate, SimulatedUpdatesRunEvery50Milliseconds) {
    modes_.Simulate(true);
    Step(0);
    int updates = 0;
    for (int i = 0; i < 50; ++i)
        updates += Step(0.02) ? 1 : 0;
    EXPECT_EQ(updates, 16); // every third 20 ms cycle: 60 ms apart
}

TEST_F(VehicleUpdate, TheDirectionIsKnownAfterOneSecondOfAgreeingCourse) {
    double x = 0, y = 0;
    Fix(x, y, 0, 0);
    Step(0);
    EXPECT_EQ(std::string(vehicle_.StatusText().NarrowText()), "Drive forward 1 km/h");
    Drive(x, y, 2.0, 0, 0.5);
    EXPECT_TRUE(vehicle_.State().HeadingInitialised);
    // A turn of more than 30 degrees starts the agreement again.
    Drive(x, y, 2.0, 40, 0.8);
    EXPECT_FALSE(vehicle_.State().DirectionEstablished);
    EXPECT_EQ(std::string(vehicle_.StatusText().NarrowText()), "Drive forward 1 km/h");
    Drive(x, y, 2.0, 45, 0.3); // 0.9 s of agreement
    EXPECT_FALSE(vehicle_.State().DirectionEstablished);
    Drive(x, y, 2.0, 45, 0.2);
    EXPECT_TRUE(vehicle_.State().DirectionEstablished);
    EXPECT_NEAR(vehicle_.State().Attitude.z, 45, 1e-9);
    EXPECT_NEAR(implement_.State().Attitude.z, 45, 3);
    EXPECT_EQ(std::string(vehicle_.StatusText().NarrowText()), "Ready");
}

TEST_F(VehicleUpdate, ReverseIsTakenFromTheCourseOnlyWhenEnabled) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        GuideNode_Implement implement(view_, nullptr, &implementReceiver_);
        GuideNode_Vehicle vehicle(view_, &implement, &receiver_);
        vehicle.Setup().ReverseEnable = enabled;
        vehicle.Setup().GPSOffset = UVector::Coord3(0, 2, 0);
        vehicle.Setup().Speed.Min = 0;
        vehicle.Modules.Control.Bind(steering_);
        const auto step = [&](double speed, double course) {
            receiver_.grid.speed = speed;
            receiver_.grid.course = UDegree(course);
            receiver_.grid.time += 1;
            clock_.Advance(100000);
            static_cast<GuideNode&>(vehicle).Update();
        };
        step(0, 0);
        for (int i = 0; i < 15; ++i)
            step(1.5, 0);
        ASSERT_TRUE(vehicle.State().DirectionEstablished);
        for (int i = 0; i < 5; ++i)
            step(1.5, 178);
        EXPECT_EQ(vehicle.State().Reverse, enabled);
        EXPECT_NEAR(vehicle.State().Velocity.y, enabled ? -1.5 : 1.5, 0.01);
        if (enabled) {
            EXPECT_NEAR(vehicle.State().Attitude.z, 0, 1e-9); // with a wheel-angle sensor at 0
            for (int i = 0; i < 3; ++i)
                step(1.5, 2);
            EXPECT_FALSE(vehicle.State().Reverse);
            EXPECT_NEAR(vehicle.State().Velocity.y, 1.5, 0.01);
        }
    }
}

TEST_F(VehicleUpdate, StandingStillTimesOutAfterFiveSeconds) {
    double x = 0, y = 0;
    StartNorth(x, y);
    Fix(x, y, 0.05, 0);
    Step(0.1);
    EXPECT_TRUE(vehicle_.State().Standstill);
    EXPECT_FALSE(vehicle_.State().StandstillTimedOut);
    for (int i = 0; i < 49; ++i) {
        Fix(x, y, 0.0, 0);
        Step(0.1);
    }
    EXPECT_FALSE(vehicle_.State().StandstillTimedOut);
    Fix(x, y, 0.0, 0);
    Step(0.1);
    EXPECT_TRUE(vehicle_.State().StandstillTimedOut);
    Drive(x, y, 0.5, 0, 0.1);
    EXPECT_FALSE(vehicle_.State().Standstill);
    EXPECT_FALSE(vehicle_.State().StandstillTimedOut);
    // A second stop times out five seconds after it began, not after the first.
    for (int i = 0; i < 49; ++i) {
        Fix(x, y, 0.0, 0);
        Step(0.1);
    }
    EXPECT_FALSE(vehicle_.State().StandstillTimedOut);
}

// The yaw rate is the heading's change over the update, also without a nav unit.
TEST_F(VehicleUpdate, TurningGivesAYawRateWithoutANavUnit) {
    double x = 0, y = 0;
    StartNorth(x, y);
    double course = 0;
    for (int i = 0; i < 10; ++i) {
        course += 1.0; // 10 degrees a second
        Fix(x, y, 2.0, course);
        Step(0.1);
    }
    EXPECT_NEAR(vehicle_.State().Attitude.z, 10, 1e-9);
    EXPECT_NEAR(vehicle_.State().Rate.z, 10, 1e-6);
}

TEST_F(VehicleUpdate, TheWheelEstimateFollowsTheYawRate) {
    RecordingAngle* angle = new RecordingAngle;
    modules_.emplace_back(angle);
    vehicle_.Modules.Angle.Bind(angle);
    vehicle_.Setup().Length = 3;
    struct Case {
        double speed, x, wheelBase, fed;
    } cases[] = {
        {2.0, 0.5, 3, 30.0},  {-2.0, 0.5, 3, 30.0}, {2.0, -0.8, 3, -44.0},
        {2.0, 0.75, 3, 44.0}, {0.09, 0.5, 3, 0.0},  {2.0, 0.5, 0.05, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        vehicle_.Setup().Length = c.wheelBase;
        vehicle_.State().Velocity.y = c.speed;
        vehicle_.State().Rate.z = URadian(c.x * c.speed / c.wheelBase).Degrees();
        angle->Fed.clear();
        vehicle_.FeedWheelAngleEstimate();
        ASSERT_EQ(angle->Fed.size(), 1u);
        EXPECT_NEAR(angle->Fed[0], c.fed, 1e-9);
    }
}

TEST_F(VehicleUpdate, TheAntennaIsMovedOntoTheCentreLineAndTheReferencePointBehindIt) {
    vehicle_.Setup().GPSOffset = UVector::Coord3(1.0, 2.0, 3.0);
    receiver_.grid.position = UVector::Coord3(100, 200, 50);
    receiver_.offset = UVector::Coord3(0.5, -0.5, 1);
    VehicleState& s = vehicle_.State();
    s.Attitude = UVector::Coord3(10, 20, 30); // pitch, roll, heading
    vehicle_.UpdateAntennaPose();
    const double px = 100.5, py = 199.5, pz = 51;
    EXPECT_NEAR(s.Antenna.x, px - CosD(30), 1e-9);
    EXPECT_NEAR(s.Antenna.y, py + SinD(30), 1e-9);
    EXPECT_NEAR(s.Antenna.z, pz - 3, 1e-9);
    EXPECT_NEAR(s.x, s.Antenna.x - 2 * SinD(30), 1e-9);
    EXPECT_NEAR(s.y, s.Antenna.y - 2 * CosD(30), 1e-9);
    EXPECT_NEAR(s.z, s.Antenna.z, 1e-9);

    // With a calibrated Korvex nav unit the tilt moves the antenna over the ground.
    KorvexBound korvex(steering_);
    for (int i = 0; i < 20; ++i)
        vehicle_.Nav.Update(0.5, false, true);
    ASSERT_TRUE(vehicle_.NavTiltUsable());
    vehicle_.UpdateAntennaPose();
    const double lateral = 1.0 + SinD(20) * 3;
    const double ahead = SinD(10) * 3;
    EXPECT_NEAR(s.Antenna.x, px - CosD(30) * lateral + SinD(30) * ahead, 1e-9);
    EXPECT_NEAR(s.Antenna.y, py + SinD(30) * lateral + CosD(30) * ahead, 1e-9);
    EXPECT_NEAR(s.z, s.Antenna.z - SinD(10) * 2, 1e-9);
    vehicle_.Setup().Nav.NoTilt = true;
    EXPECT_FALSE(vehicle_.NavTiltUsable());
}

TEST_F(VehicleUpdate, TheImplementHangsBehindTheHitch) {
    ImplementSetup& implement = implement_.Setup();
    implement.HitchMode = 0;
    implement.Length = 2;
    implement.Offset = 0.5;
    vehicle_.Setup().HitchLength = 1; // the hitch 1 m behind the reference point
    VehicleState& s = vehicle_.State();
    s.x = 10;
    s.y = 20;
    s.z = 3;
    s.Attitude.z = 90;
    s.Velocity.y = 2;
    vehicle_.UpdatePose(0.1, false);
    EXPECT_NEAR(implement_.State().x, 10 - 3, 1e-9);
    EXPECT_NEAR(implement_.State().y, 20 - 0.5, 1e-9);
    EXPECT_NEAR(implement_.State().z, 3, 1e-9);
    EXPECT_NEAR(implement_.State().Attitude.z, 90, 1e-12);
    EXPECT_NEAR(implement_.State().Velocity.y, 2, 1e-12);

    // From the implement's receiver: the vehicle's reference point is put ahead of it.
    implementReceiver_.grid.position = UVector::Coord3(50, 60, 4);
    implement.GPSOffset = UVector::Coord3(0, 1, 1);
    vehicle_.UpdatePose(0.1, true);
    EXPECT_NEAR(implement_.State().x, 49, 1e-9);
    EXPECT_NEAR(implement_.State().y, 60, 1e-9);
    EXPECT_NEAR(s.x, 49 + 3, 1e-9);
    EXPECT_NEAR(s.y, 60, 1e-9);
}

TEST_F(VehicleUpdate, TheNodeUsesTheImplementsReceiverWhenOnlyThatHasAPort) {
    port0_.settings = UCommPortSetup(0, 115200);
    port1_.settings = UCommPortSetup(8, 115200);
    implementReceiver_.grid.position = UVector::Coord3(5, 5, 0);
    Step(0);
    implementReceiver_.grid.time += 1;
    EXPECT_TRUE(Step(0.1));
    EXPECT_TRUE(vehicle_.UsesImplementReceiver());
    EXPECT_FALSE(vehicle_.HasController()); // steering needs the vehicle's own receiver
    EXPECT_FALSE(vehicle_.TrackerA.Active);
}

TEST_F(VehicleUpdate, TheTrackersFollowThePathNearestTheVehicle) {
    AddPath({{-20, -100}, {-20, 1000}});
    AddPath({{1.5, -100}, {1.5, 1000}});
    double x = 0, y = 0;
    StartNorth(x, y);
    EXPECT_EQ(layoutState_.PathIndex, 1);
    EXPECT_TRUE(layoutState_.Locked);
    EXPECT_FALSE(layoutState_.Reversed);
    EXPECT_NEAR(vehicle_.State().XTrack, -1.5, 1e-9); // left of the path
    EXPECT_NEAR(vehicle_.Guide.TrackerA.XTrack, -1.5, 1e-9);
    EXPECT_TRUE(vehicle_.CanEngage());
    // Turned round (not reversing), the path is followed backwards.
    vehicle_.Setup().ReverseEnable = false;
    Drive(x, y, 2.0, 180, 1.0);
    EXPECT_TRUE(layoutState_.Reversed);
    EXPECT_NEAR(vehicle_.State().XTrack, 1.5, 1e-9);
}

} // namespace
