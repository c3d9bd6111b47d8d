// The tilt sensor pages: the row-offset angle, the coupling solution and the two-pass averages as plain
// rules, then the pages against the running guidance thread: zeroing writes the engine's working copy and
// the record without writing the file, a typed zero reaches the file, the coupling run starts and ends in
// the node, and the averaging stores its results.
#include "Vehiclepage.h"

#include "SteeringPageTest.h"
#include "SteeringRules.h"
#include "TiltCoupling.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

// The offset counts in hundredths of the height's unit: 10 at height 3 is a slope of 0.1 / 3,
// whose arctangent is 1.909 degrees. The sign is turned round, so a positive offset lowers the
// zero.
TEST(TiltRules, ARowOffsetTiltsTheZeroByTheAngleOverTheAntennaHeight) {
    EXPECT_NEAR(SteeringRules::RowOffsetAngle(10, 3), -1.909, 0.001);
    EXPECT_NEAR(SteeringRules::RowOffsetAngle(-10, 3), 1.909, 0.001);
    EXPECT_EQ(SteeringRules::RowOffsetAngle(0, 3), 0);
}

// The heading change is rounded to the nearest number of full turns, and the gain is what
// stretches it to exactly that many: 350 / 360 is 0.97, so one turn and a gain of 360 / 350. 170 /
// 360 is 0.47, so no turn.
TEST(TiltRules, TheCouplingSolutionCountsWholeTurns) {
    const struct {
        double change;
        int turns;
        double gain;
    } cases[] = {{350, 1, 360.0 / 350}, {170, 0, 0}, {-370, -1, 360.0 / 370}, {725, 2, 720.0 / 725}};
    for (const auto& c : cases) {
        const TiltCoupling::Result r = TiltCoupling::Solve(c.change, 2.0, -3.5, 0);
        EXPECT_TRUE(r.Valid);
        EXPECT_EQ(r.Turns, c.turns) << c.change;
        EXPECT_NEAR(r.YawGain, c.gain, 1e-12) << c.change;
        if (c.turns == 0) {
            EXPECT_EQ(r.CouplingYZ, 0);
            EXPECT_EQ(r.CouplingXZ, 0);
        } else {
            // Gain times change is the whole turns in degrees, with their sign: 360 for a change
            // of 350, so 3.5 / 360 = 0.0097 here, and -360 for -370, which flips both couplings
            // while the gain stays positive.
            EXPECT_NEAR(r.CouplingYZ, 3.5 / (c.gain * c.change), 1e-12);
            EXPECT_NEAR(r.CouplingXZ, -2.0 / (c.gain * c.change), 1e-12);
        }
    }
    // Not the same as zero turns: 170 above is a valid result with gain and couplings at 0, while
    // a change this small gives no result at all.
    EXPECT_FALSE(TiltCoupling::Solve(0.0005, 1, 1, 0).Valid) << "no heading change";
}

// The change runs against the sign of the integral. From -170 to 170 the short way is -20, not
// +340, so the change grows from 170 to 190; the step on to 0 adds another 170 and makes 360.
TEST(TiltRules, TheHeadingChangeCountsTheTurnsOfAWrappingIntegral) {
    SteeringRules::HeadingFollower f;
    f.Start();
    EXPECT_EQ(f.Follow(-170), 170);
    EXPECT_EQ(f.Follow(170), 190) << "wrapped past 180";
    EXPECT_EQ(f.Follow(0), 360);
}

TEST(TiltRules, AveragesTakeTheMeanOfEachPassAndSkipStandingAndOtherStates) {
    using A = SteeringRules::TiltAveraging;
    A a;
    a.Reset(A::Ready);
    a.Add(10, true, 5, 1, 100); // ready: not summed
    double value = 0;
    EXPECT_FALSE(a.TiltAverage(value));
    a.State = A::FirstPass;
    a.Add(10, true, 2, 1, 100);
    // The first argument is the distance driven since the previous call and serves as the weight:
    // (10 * 2 + 30 * 4) / 40 = 3.5.
    a.Add(30, true, 4, 3, 300);
    a.Add(50, false, 99, 99, 99); // standing
    ASSERT_TRUE(a.TiltAverage(value));
    EXPECT_DOUBLE_EQ(value, 3.5) << "weighted by distance";
    a.State = A::Turning;
    a.Add(10, true, 50, 50, 50);
    a.State = A::SecondPass;
    ASSERT_TRUE(a.TiltAverage(value));
    EXPECT_DOUBLE_EQ(value, 3.5) << "no second distance yet: the first pass alone";
    // The second pass is half as long as the first but counts the same: (3.5 - 1.5) / 2 = 1.0.
    // Weighting both passes by distance would give 1.83. The raw values follow the same rule: (250
    // + 0) / 2 = 125.
    a.Add(20, true, -1.5, -2.5, 0);
    ASSERT_TRUE(a.TiltAverage(value));
    EXPECT_DOUBLE_EQ(value, 1.0) << "each pass one half";
    ASSERT_TRUE(a.WheelRawAverage(value));
    EXPECT_DOUBLE_EQ(value, 125);
}

// Runs the pages with the guidance thread behind them; a test compares the engine's values, the
// record and the settings file separately, since a button may change some and not others.
class TiltPages : public steering_page::SteeringPage {
protected:
    GuideNode_Vehicle& Node() { return guide.Thread().VehicleNode(); }
    void OpenTilt() {
        Page().ShowPage(0);
        PressButton(Page().WheelCentreButton);
        PressButton(Page().TiltButton);
    }
    // Starts the engine with the vehicle's tilt zero as the record has it, as the program does.
    void StartWithZero(double zero) {
        Vehicle().Nav.XZero = zero;
        system.SaveSettings(false);
        ASSERT_TRUE(system.StartGuidance());
        ASSERT_TRUE(FirstHandOver()) << "the main timer's first hand-over";
    }
    // The value is read from the page's data, so a hand-over has to come first to bring in what
    // the engine holds now.
    double EngineZero() {
        guide.RequestSettingsReload(false);
        return Data().Steering.TiltZero[0];
    }
};

TEST_F(TiltPages, ZeroTiltNowWritesTheEnginesCopyAndTheRecordButNotTheFile) {
    StartWithZero(2.5);
    OpenTilt();
    ASSERT_EQ(TopPanel(), Page().TiltPanel);
    EXPECT_DOUBLE_EQ(EngineZero(), 2.5);
    Page().UpdateDisplay();
    EXPECT_EQ(Page().TiltSetupZeroLabel->text(), "02.50");
    EXPECT_EQ(Page().TiltRawLabel->text(), "N/A") << "no nav unit";
    // Taken after the start has saved its 2.5, so that the comparison below covers the button
    // press alone.
    const std::string saved = Settings();
    PressButton(Page().TiltZeroButton);
    // The tilt before its zero is 0 without a nav unit: that is the new zero.
    EXPECT_DOUBLE_EQ(EngineZero(), 0);
    EXPECT_DOUBLE_EQ(Vehicle().Nav.XZero, 0) << "back in the record";
    EXPECT_EQ(Settings(), saved) << "not written";
}

TEST_F(TiltPages, ATypedZeroAndARowOffsetReachTheEngineAndTheFile) {
    // The antenna height for the row offset below; it is set before the start so that it is saved
    // along with the zero.
    Data().CurrentVehicle()->Setup().GPSOffset.z = 3;
    StartWithZero(0);
    OpenTilt();
    PressButton(Page().TiltEditButton);
    TypeNumber("1.25");
    EXPECT_DOUBLE_EQ(EngineZero(), 1.25);
    EXPECT_DOUBLE_EQ(Vehicle().Nav.XZero, 1.25);
    EXPECT_NE(Settings().find("1.25"), std::string::npos) << "the file has the typed zero";

    PressButton(Page().TiltOffsetButton);
    TypeNumber("10");
    // The offset's angle is added to the zero in force, not put in its place: 1.25 - 1.909 =
    // -0.659.
    EXPECT_NEAR(EngineZero(), 1.25 - 1.909, 0.001);
}

TEST_F(TiltPages, TheCouplingRunStartsAndCancelsInTheNodeAndAcceptNeedsANavUnit) {
    ASSERT_TRUE(system.StartGuidance());
    OpenTilt();
    PressButton(Page().TiltCouplingButton);
    ASSERT_EQ(TopPanel(), Page().TiltCouplingPanel);
    guide.RequestSettingsReload(false);
    EXPECT_TRUE(Data().Steering.CouplingActive);
    Page().UpdateDisplay();
    EXPECT_EQ(Page().TiltCRatioLabel->text(), "0.0000000") << "no heading change yet";
    PressButton(Page().TiltCAcceptButton);
    EXPECT_EQ(TopPanel(), Page().TiltCouplingPanel) << "nothing to solve: stays";
    PressButton(Page().BitBtn5);
    EXPECT_EQ(TopPanel(), Page().TiltPanel);
    // The cancel was sent and answered: the node's run flag, which only the queued calls write, is read
    // after that answer.
    EXPECT_FALSE(Node().Coupling.Active);
}

TEST_F(TiltPages, AveragingOverTwoPassesStoresTheWheelCentreAndTheTiltZero) {
    StartWithZero(0);
    OpenTilt();
    PressButton(Page().TiltAverageButton);
    ASSERT_EQ(TopPanel(), Page().TiltAvgPanel);
    EXPECT_TRUE(Replacement(Page().TiltAvgStartButton)->isVisible());
    Page().TiltAvgTiltCheck->setChecked(false);
    Page().TiltAvgWASCheck->setChecked(false);
    EXPECT_FALSE(Replacement(Page().TiltAvgStartButton)->isVisible()) << "nothing to average";
    Page().TiltAvgTiltCheck->setChecked(true);
    Page().TiltAvgWASCheck->setChecked(true);

    VehicleState& v = Data().CurrentVehicle()->State();
    SteeringLive& live = Data().Steering;
    // One refresh at a new position. Speed and standstill are set each time because standing
    // samples are left out of the averages.
    const auto drive = [&](double y, double tilt, int16_t raw) {
        v.y = y;
        v.Velocity.y = 2;
        v.Standstill = false;
        live.TiltUncorrected[0] = tilt;
        v.Measured.Raw = raw;
        Page().UpdateDisplay();
    };
    // Position 0 is where the first leg starts, so the next two calls are legs of 10 each.
    drive(0, 0, 0);
    PressButton(Page().TiltAvgStartButton);
    drive(10, 2.0, 100);
    drive(20, 2.0, 140);
    EXPECT_EQ(Page().TiltAvgDistLabel->text(), "20");
    PressButton(Page().TiltAvgPauseButton);
    // The position still moves on during the turn: the second pass then covers 25 to 35, and the 9
    // and 900 seen here enter neither average.
    drive(25, 9, 900); // turning: not counted
    PressButton(Page().TiltAvgContinueButton);
    drive(35, -1.0, 60);
    PressButton(Page().TiltAvgEndButton);
    EXPECT_EQ(Page().Averaging().State, SteeringRules::TiltAveraging::Off);
    // The first pass averages 100 and 140 to 120, the second is 60 alone, so the wheel centre
    // becomes 90. The tilt zero is likewise (2.0 - 1.0) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(Vehicle().Sensor.Zero.Value, 0.5 * 120 + 0.5 * 60);
    EXPECT_DOUBLE_EQ(EngineZero(), 0.5);
}

} // namespace
