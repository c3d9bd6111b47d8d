// The path trackers on a layout: the capture of the nearest path, segments and their ends, the direction
// hysteresis, the look-ahead walk on open and closed paths; and the implement's hitch geometry.
#include "PathTracker.h"

#include "HitchPose.h"
#include "VehicleSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

FrameState At(double x, double y, double heading = 0.0) {
    FrameState frame;
    frame.x = x;
    frame.y = y;
    frame.Attitude.z = heading;
    return frame;
}

class TrackerTest : public ::testing::Test {
protected:
    void AddPath(std::initializer_list<std::pair<double, double>> points, bool closed = false) {
        MapLayoutPath& path = layout_.At(layout_.Count());
        for (const auto& [x, y] : points)
            path.Line.AddPoint() = UVector::Coord2(x, y);
        path.Line.SetClosed(closed);
        Publish();
    }
    // The edited paths as the thread's new layout.
    void Publish() {
        MapLayout paths = layout_;
        (void)hold_.Take(std::make_shared<const GuideLayout>(std::move(paths)));
        ++state_.Serial;
    }
    void ExpectPoint(const UVector::Coord2& p, double x, double y) {
        EXPECT_NEAR(p.x, x, 1e-9);
        EXPECT_NEAR(p.y, y, 1e-9);
    }

    MapLayout layout_;
    GuideLayoutState state_;
    GuideLayoutHold hold_;
    GuideLayoutView view_{&state_, &hold_};
    PathTrackState track_;
    PathTracker tracker_{true, view_, track_};
};

TEST_F(TrackerTest, TheNearestPathIsCapturedWithinTheImplementWidthOrThirtyMetres) {
    AddPath({{0, 0}, {0, 100}});
    AddPath({{5, 50}}); // one point: never chosen
    AddPath({{50, 0}, {50, 100}});
    tracker_.CaptureWidth = 6;
    struct Step {
        double x;
        bool force;
        bool changed;
        int32_t index;
        bool locked;
    } steps[] = {
        {20, false, true, 0, true},
        {26, false, false, 0, true}, // the other path is nearer, but this one still holds the capture
        {26, true, true, 2, true},   // forced: the nearest
        {31, false, false, 2, true},
        {80.5, false, true, 2, false}, // 30.5 m from the nearest: not captured
        {81, false, true, 2, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(tracker_.SelectNearestPath(UVector::Coord2(s.x, 10), 0, s.force), s.changed);
        EXPECT_EQ(state_.PathIndex, s.index);
        EXPECT_EQ(state_.Locked, s.locked);
    }
    // A wide implement captures from farther away.
    tracker_.CaptureWidth = 40;
    EXPECT_TRUE(tracker_.SelectNearestPath(UVector::Coord2(89, 10), 0, false));
    EXPECT_TRUE(state_.Locked);
    EXPECT_EQ(state_.PathIndex, 2);
}

TEST_F(TrackerTest, WithoutPathsNothingIsTracked) {
    EXPECT_TRUE(tracker_.SelectNearestPath(UVector::Coord2(0, 0), 0, false));
    EXPECT_EQ(state_.PathIndex, 0);
    EXPECT_FALSE(state_.Locked);
    EXPECT_FALSE(tracker_.HasPath(true));
    AddPath({{3, 4}});
    EXPECT_FALSE(tracker_.HasPath(true));
    EXPECT_FALSE(tracker_.Locate(At(0, 0), true));
    EXPECT_FALSE(tracker_.Evaluate(At(0, 0)));
    bool found = true;
    tracker_.PointAhead(UVector::Coord2(0, 0), 5, found);
    EXPECT_FALSE(found);
}

TEST_F(TrackerTest, SegmentsStepOnAtTheirEndAndTheLastExtendsBeyondThePath) {
    AddPath({{0, 0}, {0, 10}, {0, 20}});
    ASSERT_TRUE(tracker_.Locate(At(1, 5), true));
    EXPECT_TRUE(state_.Locked);
    EXPECT_TRUE(tracker_.HasPath(false));
    EXPECT_EQ(track_.SegmentIndex, 0u);
    EXPECT_NEAR(track_.XTrack, 1.0, 1e-12); // east of a path run northwards is its right
    EXPECT_NEAR(track_.HeadingError.Value(), 0.0, 1e-12);

    ASSERT_TRUE(tracker_.Evaluate(At(1, 10.5)));
    EXPECT_EQ(track_.SegmentIndex, 1u);
    EXPECT_NEAR(track_.T, 0.05, 1e-12);
    // Far past the end: the last segment stays, with t above 1.
    ASSERT_TRUE(tracker_.Locate(At(-2, 5), false));
    ASSERT_TRUE(tracker_.Evaluate(At(-2, 25)));
    EXPECT_EQ(track_.SegmentIndex, 1u);
    EXPECT_NEAR(track_.T, 1.5, 1e-12);
    EXPECT_NEAR(track_.XTrack, -2.0, 1e-12);
    EXPECT_NEAR(track_.DistanceDone, 25.0, 1e-12);
    EXPECT_NEAR(track_.DistanceToGo, -5.0, 1e-12);
    EXPECT_NEAR(track_.Fraction, 1.25, 1e-12);
    ExpectPoint(track_.Offset, -2, 0);
    bool onPath = true;
    double heading = 0;
    ExpectPoint(tracker_.EndState(onPath, heading), 0, 20);
    EXPECT_FALSE(onPath);
    EXPECT_NEAR(heading, 0.0, 1e-12);
}

// At speed a fix comes several segments of a dense path later: the tracker catches up in one evaluation,
// both ways and across the seam of a closed path, and measures against the segment the vehicle is on.
TEST_F(TrackerTest, AFixSeveralSegmentsOnFindsItsSegmentAtOnce) {
    // A ring of 0.5 m segments: east along y = 0, north along x = 20 in one segment, back along y = 10.
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i <= 40; ++i)
        ring.emplace_back(i * 0.5, 0.0);
    for (int i = 40; i >= 0; --i)
        ring.emplace_back(i * 0.5, 10.0);
    MapLayoutPath& path = layout_.At(layout_.Count());
    for (const auto& [x, y] : ring)
        path.Line.AddPoint() = UVector::Coord2(x, y);
    path.Line.SetClosed(true);
    Publish();

    ASSERT_TRUE(tracker_.Locate(At(1.2, -0.3, 90), true));
    ASSERT_FALSE(state_.Reversed);
    EXPECT_EQ(track_.SegmentIndex, 2u);
    struct Fix {
        double x, y;
        uint32_t segment;
        double xtrack;
    } forward[] = {
        {3.1, -0.2, 6, 0.2},   // 0.7 m a fix at 25 km/h and 10 Hz: four segments on
        {19.9, 0.1, 39, -0.1}, // the rest of the first side in one go
        {20.3, 5.0, 40, 0.3},  // round the corner
    };
    for (const Fix& f : forward) {
        SCOPED_TRACE(f.x);
        ASSERT_TRUE(tracker_.Evaluate(At(f.x, f.y, 90)));
        EXPECT_EQ(track_.SegmentIndex, f.segment);
        EXPECT_GE(track_.T, 0.0);
        EXPECT_LT(track_.T, 1.0);
        EXPECT_NEAR(track_.XTrack, f.xtrack, 1e-9);
    }
    // Past the last segment of the ring the tracker wraps to its first, and goes no further round.
    ASSERT_TRUE(tracker_.Locate(At(-0.1, 0.4, 180), false));
    EXPECT_EQ(track_.SegmentIndex, 81u); // the closing segment, from (0, 10) to (0, 0)
    ASSERT_TRUE(tracker_.Evaluate(At(0.3, -0.1, 90)));
    EXPECT_EQ(track_.SegmentIndex, 0u);
    EXPECT_NEAR(track_.T, 0.6, 1e-9);

    // Followed against its points, it steps back as far.
    AddPath({{0, 0}, {0, 0.5}, {0, 1}, {0, 1.5}, {0, 2}, {0, 2.5}, {0, 3}});
    state_.PathIndex = 1;
    ASSERT_TRUE(tracker_.Locate(At(0.1, 2.8, 180), false));
    ASSERT_TRUE(state_.Reversed);
    ASSERT_TRUE(tracker_.Evaluate(At(0.1, 0.7, 180)));
    EXPECT_EQ(track_.SegmentIndex, 1u);
    EXPECT_NEAR(track_.XTrack, -0.1, 1e-9); // left when followed southwards
    EXPECT_NEAR(track_.DistanceDone, 2.3, 1e-9);
    EXPECT_NEAR(track_.SegmentStart, 0.5, 1e-12);
}

TEST_F(TrackerTest, RepeatedPointsAreSkippedBothWays) {
    AddPath({{0, 0}, {0, 10}, {0, 10}, {0, 10}, {0, 20}});
    ASSERT_TRUE(tracker_.Locate(At(0.5, 9), true));
    EXPECT_EQ(track_.SegmentIndex, 0u);
    ASSERT_TRUE(tracker_.Evaluate(At(0.5, 11)));
    EXPECT_EQ(track_.SegmentIndex, 3u);
    EXPECT_NEAR(track_.SegmentStart, 10.0, 1e-12);
    EXPECT_NEAR(track_.Remaining, 0.0, 1e-12);
    // Driven back against the points, the repeated points do not hold the tracker.
    ASSERT_TRUE(tracker_.Locate(At(0.5, 11, 180), false));
    ASSERT_TRUE(state_.Reversed);
    ASSERT_TRUE(tracker_.Evaluate(At(0.5, 9, 180)));
    EXPECT_EQ(track_.SegmentIndex, 0u);
    EXPECT_NEAR(track_.XTrack, -0.5, 1e-12);
    EXPECT_NEAR(track_.DistanceDone, 11.0, 1e-12);
}

TEST_F(TrackerTest, TheDirectionTurnsBeyond110DegreesAndBackBelow70) {
    AddPath({{0, 0}, {0, 100}});
    struct Step {
        double heading;
        bool reversed;
    } steps[] = {{100, false}, {109.9, false}, {-110.1, true}, {80, true},
                 {70.1, true}, {69.9, false},  {-109, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.heading);
        ASSERT_TRUE(tracker_.Locate(At(2, 50, s.heading), false));
        EXPECT_EQ(state_.Reversed, s.reversed);
    }
    ASSERT_TRUE(tracker_.Locate(At(2, 50, 175), false));
    ASSERT_TRUE(tracker_.Evaluate(At(2, 50, 175)));
    EXPECT_NEAR(track_.XTrack, -2.0, 1e-12); // to the left of the path as it is driven
    EXPECT_NEAR(track_.HeadingError.Value(), -5.0, 1e-9);
    EXPECT_NEAR(track_.DistanceDone, 50.0, 1e-12);

    // A tracker that is not active leaves the direction alone.
    PathTrackState other;
    PathTracker passive(false, view_, other);
    ASSERT_TRUE(passive.Locate(At(2, 50, 0), true));
    EXPECT_TRUE(state_.Reversed);
}

TEST_F(TrackerTest, ANewLayoutIsLocatedAfresh) {
    AddPath({{0, 0}, {0, 10}, {0, 20}, {0, 30}});
    ASSERT_TRUE(tracker_.Locate(At(1, 25), true));
    EXPECT_EQ(track_.SegmentIndex, 2u);
    layout_.Clear();
    AddPath({{10, 0}, {10, 30}});
    ASSERT_TRUE(tracker_.Evaluate(At(11, 25)));
    EXPECT_EQ(track_.SegmentIndex, 0u);
    EXPECT_NEAR(track_.XTrack, 1.0, 1e-12);
}

TEST_F(TrackerTest, PointsAheadOnAnOpenPath) {
    AddPath({{0, 0}, {0, 10}, {10, 10}});
    ASSERT_TRUE(tracker_.Locate(At(1, 5), true));
    struct Case {
        double distance;
        double x;
        double y;
    } cases[] = {
        {3, 0, 8},  {10, 5, 10},  {30, 25, 10}, // past the end: on the last segment's line
        {-3, 0, 2}, {-10, 0, -5},               // before the start: on the first segment's line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        bool found = false;
        ExpectPoint(tracker_.PointAhead(UVector::Coord2(1, 5), c.distance, found), c.x, c.y);
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(track_.SegmentIndex, 0u); // the walk leaves the tracker's segment alone
}

TEST_F(TrackerTest, PointsAheadOnAClosedPathGoRound) {
    AddPath({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true);
    ASSERT_TRUE(tracker_.Locate(At(1, 5), true));
    struct Case {
        double distance;
        double x;
        double y;
    } cases[] = {{10, 5, 10}, {40, 0, 5}, {50, 5, 10}, {-10, 5, 0}, {-25, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        bool found = false;
        ExpectPoint(tracker_.PointAhead(UVector::Coord2(1, 5), c.distance, found), c.x, c.y);
        EXPECT_TRUE(found);
    }
    // A ring of one repeated point ends the walk.
    AddPath({{3, 3}, {3, 3}, {3, 3}}, true);
    state_.PathIndex = 1;
    bool found = false;
    tracker_.PointAhead(UVector::Coord2(1, 5), 1000, found);
}

// ---- hitch geometry ----

HitchPose::Vehicle Driving(double heading, double speed = 0.0) {
    HitchPose::Vehicle vehicle;
    vehicle.Reference = UVector::Coord3(100, 200, 10);
    vehicle.Heading = heading;
    vehicle.Speed = speed;
    return vehicle;
}

TEST(HitchPoseTest, MountedAndFrontMountedImplementsFollowTheVehicle) {
    HitchPose::Geometry g;
    g.Offset = 0.5;
    g.L1 = 2;
    g.HitchPosition = -1;
    g.HitchLength = 1;
    g.VehicleLength = 3;
    HitchPose pose;
    pose.Step(g, Driving(0), 0.1, false);
    EXPECT_NEAR(pose.Point.x, 100.5, 1e-9);
    EXPECT_NEAR(pose.Point.y, 197, 1e-9);
    EXPECT_NEAR(pose.Point.z, 10, 1e-9);
    EXPECT_NEAR(HitchPose::AlongTrack(g), -3, 1e-12);

    HitchPose::Vehicle tilted = Driving(90);
    tilted.Pitch = 30;
    pose.Step(g, tilted, 0.1, true);
    EXPECT_NEAR(pose.Heading, 90, 1e-12);
    EXPECT_NEAR(pose.Point.x, 97, 1e-9); // behind, heading east
    EXPECT_NEAR(pose.Point.y, 199.5, 1e-9);
    EXPECT_NEAR(pose.Point.z, 9, 1e-9); // lowered by sin(30) x 2

    g.Mode = HitchPose::FrontMounted;
    pose.Step(g, Driving(0), 0.1, false);
    EXPECT_NEAR(pose.Point.y, 200 - 1 + 2 + 3 + 2, 1e-9);
    EXPECT_NEAR(HitchPose::AlongTrack(g), 6, 1e-12);
}

TEST(HitchPoseTest, ATrailedImplementTurnsTowardsTheVehicleAndAShortOneAsIfHalfAMetreLong) {
    struct Case {
        double length;
        double heading; // after one step of 0.2 m with the vehicle at 30 degrees
    } cases[] = {
        {0.2, URadian(0.2 * 0.5 / 0.5).Degrees()},
        {0.5, URadian(0.2 * 0.5 / 0.5).Degrees()},
        {1.0, URadian(0.2 * 0.5 / 1.0).Degrees()},
        {0.05, URadian(0.2 * 0.5 / 0.5).Degrees()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        HitchPose::Geometry g;
        g.Mode = HitchPose::Trailed;
        g.L1 = c.length;
        HitchPose pose;
        pose.Step(g, Driving(30, 2.0), 0.1, false);
        EXPECT_NEAR(pose.Heading, c.heading, 1e-9);
        EXPECT_NEAR(pose.Speed, std::cos(URadian(UDegree(30)).Value()) * 2.0, 1e-9);
        EXPECT_NEAR(pose.Point.x, 100 - c.length * std::sin(URadian(UDegree(pose.Heading)).Value()), 1e-9);
    }
    // A turn of more than the difference ends on the vehicle's heading.
    HitchPose::Geometry g;
    g.Mode = HitchPose::Trailed;
    g.L1 = 1;
    HitchPose pose;
    pose.Heading = 1;
    pose.Step(g, Driving(0, 5.0), 1.0, false);
    EXPECT_EQ(pose.Heading, 0);
}

TEST(HitchPoseTest, TwoPivotsLineUpBehindEachOther) {
    HitchPose::Geometry g;
    g.Mode = HitchPose::TwoPivots;
    g.L1 = 4;
    g.L2 = 2;
    g.HitchPosition = -1;
    HitchPose pose;
    pose.Step(g, Driving(0, 3.0), 0.1, false);
    EXPECT_NEAR(pose.Point.y, 200 - 1 - 2 - 4, 1e-9);
    EXPECT_NEAR(pose.Speed, 3.0, 1e-12);
    EXPECT_NEAR(HitchPose::AlongTrack(g), -7, 1e-12);
    // The drawbar turns first; the implement follows it, more slowly.
    pose.Step(g, Driving(20, 3.0), 0.1, false);
    EXPECT_GT(pose.Intermediate, pose.Heading);
    EXPECT_GT(pose.Heading, 0.0);
}

} // namespace
