// The nav unit's attitude filter: calibration at standstill, the accelerometer tilt, rate integration with
// the yaw scale, the drift nudge of the bias; and the delay line.
#include "NavFilter.h"

#include "TimeSource.h"
#include "UAngle.h"
#include "VehicleSetup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint8_t kPitchRateAxis = 0; // the unit's axis 1: pitch rate, roll tilt
constexpr uint8_t kRollRateAxis = 1;  // axis 2: roll rate, pitch tilt
constexpr uint8_t kYawAxis = 2;

double SinDegrees(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

class NavFilterTest : public ::testing::Test {
protected:
    NavFilterTest() { clock_.SetMonotonicMicroseconds(50000000); }

    // The nav driver's view of the filter.
    ControlModule::NavAttitude& Unit() { return filter_; }

    // Ten seconds of standstill in steps of half a second: the filter averages, then is calibrated.
    void Calibrate() {
        for (int i = 0; i < 20; ++i) {
            clock_.Advance(500000);
            filter_.Update(0.5, false, true);
        }
        ASSERT_TRUE(filter_.IsCalibrated());
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    NavFilter filter_;
};

TEST_F(NavFilterTest, CalibrationNeedsTenSecondsOfStandstillWithoutABreak) {
    Unit().AddSample(kPitchRateAxis, NavFilter::kRate, 0.5);
    Unit().AddSample(kRollRateAxis, NavFilter::kAcceleration, SinDegrees(3.0));
    for (int i = 0; i < 19; ++i)
        filter_.Update(0.5, false, true);
    EXPECT_FALSE(filter_.IsCalibrated());
    EXPECT_NEAR(filter_.CalibrationTimeLeft(), 0.5, 1e-6);
    // One update without zero learning starts the ten seconds again.
    filter_.Update(0.02, true, false);
    EXPECT_FLOAT_EQ(filter_.CalibrationTimeLeft(), 10.0f);
    for (int i = 0; i < 19; ++i)
        filter_.Update(0.5, false, true);
    EXPECT_FALSE(filter_.IsCalibrated());
    filter_.Update(0.5, false, true);
    EXPECT_TRUE(filter_.IsCalibrated());
    EXPECT_TRUE(filter_.X.Active && filter_.Y.Active && filter_.Z.Active);
    // The standing unit's rate became the bias, the tilt its angle; the rates read 0 meanwhile.
    EXPECT_NEAR(filter_.X.Bias, 0.5, 1e-9);
    // What a steering box with the unit fitted is told of the biases.
    ControlModule::NavAttitude& attitude = filter_;
    EXPECT_NEAR(attitude.RateBias(0), 0.5, 1e-9);
    EXPECT_EQ(attitude.RateBias(1), filter_.Y.Bias);
    EXPECT_EQ(attitude.RateBias(2), filter_.Z.Bias);
    EXPECT_EQ(attitude.RateBias(3), 0.0);
    EXPECT_NEAR(filter_.X.Angle, 3.0, 1e-9);
    EXPECT_EQ(filter_.X.Rate, 0.0);

    // Once calibrated it stays so until a reset.
    filter_.Update(0.02, true, false);
    EXPECT_TRUE(filter_.IsCalibrated());
    Unit().Reset();
    EXPECT_FALSE(filter_.IsCalibrated());
    EXPECT_FALSE(filter_.X.Active);
}

TEST_F(NavFilterTest, TheAccelerometersTiltIsLimited) {
    struct Case {
        double g;
        double roll;  // from the unit's axis 1, negated
        double pitch; // from axis 2
    } cases[] = {
        {0.5, -30.0, 30.0},
        {1.2, -URadian(std::asin(0.9)).Degrees(), 90.0}, // roll limited to asin(0.9); pitch a right angle
        {-1.2, URadian(std::asin(0.9)).Degrees(), -90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        Unit().AddSample(kPitchRateAxis, NavFilter::kAcceleration, c.g);
        Unit().AddSample(kRollRateAxis, NavFilter::kAcceleration, c.g);
        EXPECT_NEAR(filter_.Y.Reference, c.roll, 1e-6);
        EXPECT_NEAR(filter_.X.Reference, c.pitch, 1e-6);
        EXPECT_TRUE(filter_.X.ReferenceValid && filter_.Y.ReferenceValid);
    }
}

TEST_F(NavFilterTest, RatesWithFlagAIntegrateIntoTheAngleThroughTheYawScale) {
    Calibrate();
    filter_.SetYawScale(1.5);
    filter_.SetSamplePeriod(0.04);
    filter_.Update(0.02, true, false);
    const uint32_t before = filter_.LastSampleTime();
    // One second of 10 degrees a second about the vertical axis.
    for (int i = 0; i < 25; ++i) {
        clock_.Advance(40000);
        Unit().AddSample(kYawAxis, NavFilter::kRate | NavFilter::kFlagA, 10.0);
    }
    EXPECT_NE(filter_.LastSampleTime(), before);
    EXPECT_TRUE(filter_.FlagA());
    EXPECT_NEAR(filter_.Z.Rate, 15.0, 1e-9);
    EXPECT_NEAR(filter_.Z.Angle, 15.0, 1e-6);
    EXPECT_NEAR(filter_.Z.RateTotal, 10.0, 1e-4); // the total is of the unscaled rate

    // Without learning the angle holds.
    filter_.Update(0.02, false, false);
    Unit().AddSample(kYawAxis, NavFilter::kRate | NavFilter::kFlagA, 10.0);
    EXPECT_NEAR(filter_.Z.Angle, 15.0, 1e-6);
}

TEST_F(NavFilterTest, IncrementsWithoutFlagAMoveTheAngle) {
    Calibrate();
    filter_.Update(0.02, true, false);
    for (int i = 0; i < 4; ++i)
        Unit().AddSample(kYawAxis, NavFilter::kIncrement, 0.25);
    EXPECT_NEAR(filter_.Z.Angle, 1.0, 1e-9);
    EXPECT_EQ(filter_.Z.Increment, 0.0);
    // With flag A the increments are left to the rates.
    Unit().AddSample(kYawAxis, NavFilter::kIncrement | NavFilter::kFlagA, 0.25);
    EXPECT_NEAR(filter_.Z.Angle, 1.0, 1e-9);
}

// A reference that stays on one side of the angle for more than two seconds nudges the bias towards it.
TEST_F(NavFilterTest, ADifferenceOfOneSignForTwoSecondsNudgesTheBias) {
    for (const double tilt : {2.0, -2.0}) {
        SCOPED_TRACE(tilt);
        NavFilter filter;
        ControlModule::NavAttitude& unit = filter;
        unit.AddSample(kRollRateAxis, NavFilter::kAcceleration, 0.0);
        for (int i = 0; i < 20; ++i)
            filter.Update(0.5, false, true);
        ASSERT_TRUE(filter.IsCalibrated());
        filter.Update(0.02, true, false);
        unit.AddSample(kRollRateAxis, NavFilter::kAcceleration, SinDegrees(tilt));
        const double difference = WrapDegrees(filter.X.Reference - filter.X.Angle);
        ASSERT_NEAR(difference, tilt, 1e-9);

        // Samples 0.1 s apart, the first counting one sample period: 2.04 s at the 21st.
        for (int i = 0; i < 20; ++i) {
            unit.AddSample(kPitchRateAxis, NavFilter::kRate, 0.0);
            clock_.Advance(100000);
        }
        EXPECT_EQ(filter.X.Bias, 0.0);
        EXPECT_NEAR(filter.X.DriftCounter, tilt > 0 ? 1.94 : -1.94, 1e-9);
        unit.AddSample(kPitchRateAxis, NavFilter::kRate, 0.0);
        const double sign = tilt > 0 ? 1.0 : -1.0;
        EXPECT_NEAR(filter.X.Bias, -sign * 0.001, 1e-12);
        EXPECT_NEAR(filter.X.Smoothed, difference - sign * 0.005, 1e-9);
        EXPECT_EQ(filter.X.DriftCounter, 0.0);  // the count starts again
        EXPECT_NEAR(filter.X.Angle, 0.0, 1e-9); // without flag A the rates do not move the angle
    }
}

TEST_F(NavFilterTest, TheCentripetalPartLeavesTheRollTiltWhileTurning) {
    VehicleSetup setup;
    FrameState frame;
    frame.Velocity.y = 5.0;
    filter_.Bind(&setup, &frame);
    Calibrate();
    filter_.Update(0.02, true, false);
    Unit().AddSample(kYawAxis, NavFilter::kRate, 20.0);
    // At 5 m/s and 20 degrees a second the sideways acceleration is v x omega / g.
    const double lateral = 5.0 * URadian(UDegree(20.0)).Value() / 9.8;
    Unit().AddSample(kPitchRateAxis, NavFilter::kAcceleration, -lateral);
    EXPECT_NEAR(filter_.Y.Reference, 0.0, 1e-9);
}

TEST(DelayLine, TheFrontIsTheNewestValueAtLeastTheDelayOld) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource installed(clock);
    clock.SetMonotonicMicroseconds(10000000);
    DelayLine line(0.5f);
    EXPECT_EQ(line.Front(), 0.0); // empty
    for (int i = 0; i < 5; ++i) {
        DelayLine::_Value& value = line.At(line.Count());
        value.Value = i;
        value.Time = uint32_t(clock.MonotonicMicroseconds()) + uint32_t(i) * 200000;
    }
    clock.Advance(800000); // entries are 0.8, 0.6, 0.4, 0.2 and 0 s old
    EXPECT_EQ(line.Front(), 1.0);
    EXPECT_EQ(line.Count(), 4u);
    clock.Advance(10000000);
    EXPECT_EQ(line.Front(), 4.0); // the last entry always stays
    EXPECT_EQ(line.Count(), 1u);
}

} // namespace
