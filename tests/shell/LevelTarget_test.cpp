// The level-target step: the look-ahead and end points, the design looked up there with the job's offsets,
// the target tilt, a contour design by the travelled distance, and the profile refreshed every second call.

#include "LevelTarget.h"

#include "GuideData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A closed 20 m square around the origin.
void Square(ULocus_TraversePoint& boundary) {
    for (const auto& c : {UVector::Coord2(-10, -10), UVector::Coord2(10, -10), UVector::Coord2(10, 10),
                          UVector::Coord2(-10, 10)}) {
        GPSPoint& p = boundary.AddPoint();
        p.x = c.x;
        p.y = c.y;
    }
    boundary.SetClosed(true);
}

// Guidance data with a levelling implement at the origin heading north, and a current job whose design is
// a plane (no boundary: everywhere) of height 50 rising 1 cm per metre northwards.
class LevelTargetTest : public ::testing::Test {
protected:
    LevelTargetTest() {
        GPSFarm& farm = data_.Farms.AddNew();
        GPSField& field = farm.Fields.AddNew();
        Map() = &field.Jobs.AddNew().Map;
        Map()->Type = kMapPlane;
        Map()->Plane.Point.z = 50;
        Map()->Plane.Slope = UVector::Coord2(0, 0.01);
        Settings().GuideMode = 0x4;
        Settings().Width = 4;
        Settings().GPSOffset = UVector::Coord3();
        State().Velocity.y = 2;
    }
    ApplicationMap*& Map() { return map_; }
    ImplementSetup& Settings() { return data_.CurrentImplement()->Setup(); }
    ImplementState& State() { return data_.CurrentImplement()->State(); }
    ImplementState::LevelTargets& Targets() { return State().Level.Targets; }
    bool Step() { return step_.Update(data_, profile_, profileFlag_); }

    GuideData data_;
    ApplicationMap* map_ = nullptr;
    LevelTarget step_;
    UArray<ApplicationMap_Point> profile_;
    bool profileFlag_ = false;
};

TEST_F(LevelTargetTest, WithoutLevellingNothingIsWritten) {
    Settings().GuideMode = 0x8;
    Targets().TargetHeight = -3;
    EXPECT_FALSE(Step());
    EXPECT_EQ(Targets().TargetHeight, -3);
    EXPECT_FALSE(Targets().TargetSet);
}

TEST_F(LevelTargetTest, TheDesignIsLookedUpAheadWithTheJobOffsets) {
    const struct {
        const char* name;
        double advance; // s
        double heading; // degrees
        double permanent, offset;
        double target;
    } cases[] = {
        {"no look-ahead: the reference point", 0, 0, 0, 0, 50.0},
        {"1.5 s at 2 m/s north", 1.5, 0, 0, 0, 50.03},
        {"the same heading south", 1.5, 180, 0, 0, 49.97},
        {"heading east the plane is level", 1.5, 90, 0, 0, 50.0},
        {"with both offsets", 0, 0, 0.1, -0.3, 49.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().Levelling.AdvanceTime = c.advance;
        State().Attitude.z = c.heading;
        Map()->OffsetPermanent.z = c.permanent;
        Map()->Offset.z = c.offset;
        ASSERT_TRUE(Step());
        EXPECT_TRUE(Targets().TargetSet);
        EXPECT_TRUE(Targets().HeightValid);
        // A plane has no surveyed surface: no original height.
        EXPECT_FALSE(Targets().OriginalValid);
        EXPECT_NEAR(Targets().TargetHeight, c.target, 1e-9);
    }
}

TEST_F(LevelTargetTest, TheTargetTiltComesFromTheDesignAtTheEnd) {
    // Rising 2 cm per metre to the east: heading north the right end is higher.
    Map()->Plane.Slope = UVector::Coord2(0.02, 0);
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Targets().TiltValid);
    EXPECT_NEAR(Targets().TargetTilt, std::atan(-0.02), 1e-12);
    // A width below 0.1 m counts as 1 m.
    Settings().Width = 0.05;
    ASSERT_TRUE(Step());
    EXPECT_NEAR(Targets().TargetTilt, std::atan((50 - 50.0005) / 0.5), 1e-12);
}

TEST_F(LevelTargetTest, OutsideTheDesignNothingIsValid) {
    Square(Map()->Boundary);
    State().x = 500;
    ASSERT_TRUE(Step());
    EXPECT_FALSE(Targets().HeightValid);
    EXPECT_FALSE(Targets().TiltValid);
    EXPECT_EQ(Targets().TargetTilt, 0.0);
}

TEST_F(LevelTargetTest, AContourDesignGoesByTheDistanceTravelled) {
    Map()->Type = kMapContour;
    Map()->Plane.Point.z = 5;
    State().Level.Distance = 10;
    for (const double x : {0.0, 1000.0}) {
        State().x = x;
        State().y = -x;
        ASSERT_TRUE(Step());
        EXPECT_NEAR(Targets().TargetHeight, 5.1, 1e-12);
        // A single surface: no profile.
        EXPECT_FALSE(profileFlag_);
    }
}

TEST_F(LevelTargetTest, ThePositionIsTheImplementReceiversLessItsOffset) {
    Map()->Plane.Slope = UVector::Coord2(0.1, 0.01);
    Settings().GPSOffset = UVector::Coord3(1, 2, 0);
    data_.Receivers.SetCount(2);
    data_.Receivers.At(1).grid.position = UVector::Coord3(10, 20, 0);
    State().x = 30;
    State().y = 30;
    // Without a receiver of its own the implement's point.
    ASSERT_TRUE(Step());
    EXPECT_NEAR(Targets().TargetHeight, 50 + 3 + 0.3, 1e-9);
    State().ReceiverPosition = true;
    ASSERT_TRUE(Step());
    EXPECT_NEAR(Targets().TargetHeight, 50 + 0.9 + 0.18, 1e-9);
}

TEST_F(LevelTargetTest, TheProfileAheadIsRefreshedEverySecondCall) {
    profile_.SetCount(4);
    Settings().Levelling.DisplayScaleX = 100;
    Settings().Levelling.OffsetAdjust.NoOriginal = true;
    Map()->Offset.z = 0.5;
    ASSERT_TRUE(Step());
    EXPECT_TRUE(profileFlag_);
    for (uint32_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(profile_.At(j).Inside);
        // 25 m apart northwards, with the job's offset.
        EXPECT_NEAR(profile_.At(j).Second.z, 50 + 0.25 * j + 0.5, 1e-9);
    }
    Map()->Plane.Point.z = 60;
    ASSERT_TRUE(Step());
    EXPECT_NEAR(profile_.At(1).Second.z, 50.75, 1e-9);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(profile_.At(1).Second.z, 60.75, 1e-9);

    // An empty store gains one point.
    profile_.SetCount(0);
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());
    EXPECT_EQ(profile_.Count(), 1u);
}

TEST_F(LevelTargetTest, WithoutAJobTheTargetsAreNotValid) {
    data_.CurrentField()->Jobs.Clear();
    Targets().HeightValid = true;
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Targets().TargetSet);
    EXPECT_FALSE(Targets().HeightValid);
    EXPECT_FALSE(profileFlag_);
}

} // namespace
