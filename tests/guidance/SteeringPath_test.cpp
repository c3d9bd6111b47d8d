// The steering measure: paths of straight pieces and arcs give back, for a point beside them, the arc
// length and the signed cross-track distance; a tractor steered along an arc stays on it; the meter finds
// where a run settled and measures what follows.
#include "SteeringPath.h"
#include "SteeringScenario.h"
#include "VehicleSimulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const UVector::Coord2 kOrigin(604000.0, 15339000.0);

// A point off the path: at arc length s, offset metres to the right (negative: left).
UVector::Coord2 Beside(const SteeringPath& path, double s, double offset) {
    const SteeringPath::Pose pose = path.At(s);
    const double psi = SteeringPath::Radians(pose.heading);
    return UVector::Coord2(pose.point.x + offset * std::cos(psi), pose.point.y - offset * std::sin(psi));
}

TEST(SteeringPath, APointBesideThePathGivesItsArcLengthAndSide) {
    const SteeringPath path = SteeringPath(kOrigin, 30).Straight(40).Arc(50, 120).Arc(20, -90).Straight(10);
    EXPECT_NEAR(path.Length(), 40 + 50 * 2 * std::numbers::pi / 3 + 20 * std::numbers::pi / 2 + 10, 1e-9);
    const struct {
        double s;
        double offset;
    } cases[] = {{5, 1.5},    {39.5, -2}, {41, 3},     {80, -0.7}, {140, 4},
                 {150, -4.2}, {160, 2.5}, {171, -1.0}, {178, 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        const SteeringPath::Foot foot = path.Locate(Beside(path, c.s, c.offset), c.s - 3);
        EXPECT_NEAR(foot.s, c.s, 1e-6);
        EXPECT_NEAR(foot.crossTrack, c.offset, 1e-6);
    }
    // Headings run on from piece to piece: 30, then 120 more to the right, then 90 back.
    EXPECT_NEAR(path.At(40).heading, 30, 1e-9);
    EXPECT_NEAR(path.At(40 + 50 * 2 * std::numbers::pi / 3).heading, 150, 1e-9);
    EXPECT_NEAR(path.At(path.Length()).heading, 60, 1e-9);
    // Past the end the path runs on straight.
    const SteeringPath::Foot beyond = path.Locate(Beside(path, path.Length() + 5, 1));
    EXPECT_NEAR(beyond.s, path.Length(), 1e-6);
    EXPECT_GT(beyond.crossTrack, 0.9);
}

TEST(SteeringPath, NearlyAWholeCircleIsFollowedAlongItsCourse) {
    const SteeringPath circle = SteeringPath(kOrigin, 0).Arc(50, 320);
    const double length = circle.Length();
    // Close to the start and to the end, which lie 34 m apart across the gap.
    EXPECT_NEAR(circle.Locate(Beside(circle, 1, -0.5)).s, 1, 1e-6);
    EXPECT_NEAR(circle.Locate(Beside(circle, length - 1, 0.5)).s, length - 1, 1e-6);
    // Inside the gap, on the circle: the nearer end. The path's point at heading psi lies at
    // centre + r (-cos psi, sin psi).
    const auto onCircle = [](double psi) {
        const double a = SteeringPath::Radians(psi);
        return UVector::Coord2(kOrigin.x + 50 - 50 * std::cos(a), kOrigin.y + 50 * std::sin(a));
    };
    EXPECT_NEAR(circle.Locate(onCircle(330)).s, length, 1e-6);
    EXPECT_NEAR(circle.Locate(onCircle(345)).s, 0, 1e-6);
    EXPECT_NEAR(circle.Locate(onCircle(315)).s, 50 * SteeringPath::Radians(315), 1e-6);
    // The centre side is the right for a right turn.
    EXPECT_NEAR(circle.Locate(Beside(circle, 100, 10)).crossTrack, 10, 1e-6);
}

TEST(SteeringPath, ATractorOnTheArcsWheelAngleStaysOnIt) {
    for (const double radius : {50.0, -25.0}) {
        SCOPED_TRACE(radius);
        const SteeringPath arc = SteeringPath(kOrigin, 200).Arc(std::fabs(radius), radius > 0 ? 300 : -300);
        TractorModel tractor;
        tractor.position = kOrigin;
        tractor.heading = 200;
        tractor.speed = 4;
        tractor.wheel = TractorModel::Degrees(std::atan(tractor.setup.Wheelbase / radius));
        double near = 0;
        while (near < arc.Length() - 5) {
            tractor.Move(0.1);
            const SteeringPath::Foot foot = arc.Locate(tractor.Antenna(), near);
            ASSERT_NEAR(foot.crossTrack, 0, 1e-6);
            ASSERT_NEAR(foot.s, tractor.travelled, 1e-6);
            near = foot.s;
        }
    }
}

TEST(TrackErrorMeter, SettlesWhereTheErrorStaysInTheBandForTheHold) {
    TrackErrorMeter meter(0.10, 10.0);
    // Falling from 1 m, in the band from 18.1 m but out once more at 25 m, then within it, with one swing
    // inside it at 60 m.
    for (int i = 0; i <= 1000; ++i) {
        const double travelled = i * 0.1;
        double error = travelled < 20 ? 1.0 - travelled / 20 : 0.02;
        if (i == 250) error = -0.15;
        if (i == 600) error = 0.09;
        meter.Add(travelled, error);
    }
    const TrackErrorMeter::Summary result = meter.Result();
    ASSERT_TRUE(result.settled);
    EXPECT_NEAR(result.settling, 25.1, 1e-9); // not 18.1: out again before the hold was over
    EXPECT_NEAR(result.largest, 0.09, 1e-12);
    EXPECT_GT(result.rms, 0.02);
    EXPECT_LT(result.rms, 0.021);
    EXPECT_EQ(result.samples, 1001u);

    TrackErrorMeter never(0.10, 10.0);
    for (int i = 0; i < 100; ++i)
        never.Add(i, i % 5 == 0 ? 0.3 : 0.01);
    const TrackErrorMeter::Summary unsettled = never.Result();
    EXPECT_FALSE(unsettled.settled);
    EXPECT_NEAR(unsettled.largest, 0.3, 1e-12);
}

TEST(SteeringScenario, NineRunsFromTheSameStartBeside) {
    const std::vector<SteeringScenario> scenarios = SteeringScenarios();
    ASSERT_EQ(scenarios.size(), 9u);
    EXPECT_EQ(scenarios[0].name, "straight/5kmh");
    EXPECT_EQ(scenarios[8].name, "scurve50/25kmh");
    for (const SteeringScenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        TractorModel tractor;
        s.Start(tractor);
        const SteeringPath::Foot foot = s.Foot(tractor, 0);
        EXPECT_NEAR(foot.s, 0, 1e-9);
        EXPECT_NEAR(foot.crossTrack, 2.0, 1e-9);
        EXPECT_NEAR(WrapDegrees(tractor.heading - s.path.At(0).heading), 20, 1e-9);
        EXPECT_NEAR(s.end, s.path.Length() - 30, 1e-9);
    }
}

} // namespace
