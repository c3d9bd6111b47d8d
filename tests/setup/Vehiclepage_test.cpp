// The steering setup page through its named buttons: the gain rows and steps with their hand-over, the
// wheel-angle calibration points and centre tools, the wheel graph and the tracked-vehicle buttons.
#include "Vehiclepage.h"

#include "SteeringPageTest.h"
#include "ui/RecordingCanvas.h"

#include "SteeringRules.h"
#include "TPaintBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

#include <vector>

namespace {

using steering_page::SteeringPage;

// Both directions wrap round but are not mirror images: down passes row 5 before returning to 0,
// while up from row 0 lands on 4, so row 5 is reached only by going down. Row 1 is the heading
// row; without it 0 and 2 are neighbours both ways.
TEST(SteeringRules, GainRowsCycleAndSkipTheMissingHeadingRow) {
    struct Case {
        bool headingRow;
        bool down;
        std::vector<int> rows; // from row 0
    };
    const Case cases[] = {
        {false, true, {2, 3, 4, 5, 0}},
        {false, false, {4, 3, 2, 0}},
        {true, true, {1, 2, 3, 4, 5, 0}},
        {true, false, {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        // Each step's result is the input of the next, so one list is a single walk from row 0 and
        // a wrong step also upsets those after it.
        uint8_t row = 0;
        for (int expected : c.rows) {
            row = c.down ? SteeringRules::NextGainRow(row, c.headingRow)
                         : SteeringRules::PreviousGainRow(row, c.headingRow);
            EXPECT_EQ(row, expected) << "heading row " << c.headingRow << " down " << c.down;
        }
    }
}

// A step is 0.1 and lands on a whole tenth: 1.04 up gives 1.1, not 1.14. A step that would pass a
// limit leaves the value as it is, so 0.05 down stays 0.05 instead of becoming 0, while 0.1 down
// may still reach 0.0 and 49.9 up may reach 50.
TEST(SteeringRules, GainStepsStopAtTheirLimits) {
    const struct {
        double value;
        bool up;
        double expected;
    } cases[] = {{50.0, true, 50.0}, {0.05, false, 0.05}, {1.0, false, 0.9}, {1.04, true, 1.1}, {49.9, true, 50.0},
                 {0.1, false, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(SteeringRules::StepGain(c.value, c.up), c.expected, 1e-9) << c.value << " up " << c.up;
}

TEST(SteeringRules, WheelGraphRunsThroughTheStoredPointsOrSaysNotCalibrated) {
    // A default calibration counts as not calibrated, so the drawing must hold the caption and no
    // line.
    AngleCalibration c;
    RecordingCanvas blank;
    SteeringRules::DrawWheelGraph(blank, SteeringRules::MakeWheelGraph(c, 225, 124), 225, 124, false,
                                  "Wheel Angle Not Calibrated");
    ASSERT_EQ(blank.Count(CanvasOp::Text), 1u);
    EXPECT_EQ(blank.Of(CanvasOp::Text)[0].text, "Wheel Angle Not Calibrated");
    EXPECT_EQ(blank.Count(CanvasOp::Polyline), 0u);

    c.Left = {1000, -20};
    c.Zero = {2000, 0};
    c.Right = {4000, 20};
    const SteeringRules::WheelGraph g = SteeringRules::MakeWheelGraph(c, 225, 124);
    ASSERT_TRUE(g.Calibrated);
    // The points keep 5 pixels from the edges. The raw value sets the height: 2000 is a third of
    // the way from 1000 to 4000, so y = 119 - 114 / 3 = 81. The centre lies half way across, 5 +
    // 215 / 2 = 112.5, which becomes 113.
    EXPECT_EQ(g.Left, (UCanvas::Point{5, 119}));
    EXPECT_EQ(g.Centre, (UCanvas::Point{113, 81}));
    EXPECT_EQ(g.Right, (UCanvas::Point{220, 5}));
    RecordingCanvas drawn;
    SteeringRules::DrawWheelGraph(drawn, g, 225, 124, true, "x");
    EXPECT_EQ(drawn.ops[0].brush.Colour, UCanvas::kBlack) << "night background";
    ASSERT_EQ(drawn.Count(CanvasOp::Polyline), 1u);
    EXPECT_EQ(drawn.Of(CanvasOp::Polyline)[0].points, (std::vector<UCanvas::Point>{g.Left, g.Centre, g.Right}));
    EXPECT_EQ(drawn.Count(CanvasOp::Rectangle), 4u) << "the box and three squares";
}

TEST_F(SteeringPage, GainArrowsWalkTheVehicleRowsAndHideTheButtonsAtTheEnds) {
    Page().ShowPage(0);
    PressButton(Page().GainButton);
    ASSERT_EQ(TopPanel(), Page().GainPanel);
    EXPECT_FALSE(Replacement(Page().GainXPrevButton)->isVisible()) << "row 0 has no row above";
    for (int expected : {2, 3, 4, 5, 0}) {
        PressButton(Page().GainXNextButton);
        EXPECT_EQ(Page().GainRow(), expected);
        // Row 2 is the integral row, which is switched on and off and has no number to type, so
        // its edit button is hidden. The group for the reverse gain shows only on row 5.
        EXPECT_EQ(Replacement(Page().GainXEditButton)->isVisible(), expected != 2);
        EXPECT_EQ(Page().GainRGroup->isVisible(), expected == 5);
    }
    EXPECT_FALSE(Page().GainXHeadingEditLabel->isVisible()) << "a vehicle has no heading row";
    // The button is hidden on row 0, so its handler is called directly to check the wrap.
    Page().GainXPrevButtonClick(Page().GainXPrevButton);
    EXPECT_EQ(Page().GainRow(), 4) << "up from row 0 skips the reverse row";
}

TEST_F(SteeringPage, EveryGainChangeIsHandedOverAndOnlyTheBackButtonWritesTheFile) {
    // Known gains are saved before the engine starts, so what differs later came from the buttons.
    Vehicle().Gain.XTrack = 1.0;
    Vehicle().Reverse.XTrack = 1.0;
    system.SaveSettings(false);
    ASSERT_TRUE(system.StartGuidance());
    Page().ShowPage(0);
    PressButton(Page().GainButton);
    PressButton(Page().GainXDownButton);
    EXPECT_DOUBLE_EQ(Vehicle().Gain.XTrack, 0.9);
    EXPECT_EQ(Page().GainXTrackEditLabel->text(), "0.9 ");
    PressButton(Page().GainXNextButton); // integral
    // On the integral row the up button sets the enable flag where other rows step a number.
    PressButton(Page().GainXUpButton);
    EXPECT_TRUE(Vehicle().Integral.Enable);
    EXPECT_TRUE(Page().GainIntegralLabel->isVisible());
    // Three steps lead from row 2 over 3 and 4 to row 5.
    for (int i = 0; i < 3; ++i) PressButton(Page().GainXNextButton); // reverse cross-track
    PressButton(Page().GainXEditButton);
    EXPECT_EQ(EditNumberForm->ValueLabel->text(), "Reverse XTrack Gain");
    TypeNumber("2.5");
    EXPECT_DOUBLE_EQ(Vehicle().Reverse.XTrack, 2.5);
    // The search is for the bare digits, so the typed value must be one that occurs nowhere else
    // in the settings file.
    EXPECT_EQ(Settings().find("2.5"), std::string::npos) << "not written yet";
    PressButton(Page().GainBackButton);
    EXPECT_NE(Settings().find("2.5"), std::string::npos);
    // The engine has its own copy of the setup. Its thread must have ended before that copy is
    // read here, hence the assertion on Stop.
    guide.Stop();
    ASSERT_TRUE(guide.Thread().Stop(10000));
    const NodeSetup& running = guide.Thread().VehicleNode().Setup();
    EXPECT_DOUBLE_EQ(running.Gain.XTrack, 0.9);
    EXPECT_TRUE(running.Integral.Enable);
    EXPECT_DOUBLE_EQ(running.Reverse.XTrack, 2.5);
}

TEST_F(SteeringPage, CalibrationPointsStoreTheRawReadingAndPostTheCentreCodes) {
    Page().ShowPage(0);
    PressButton(Page().WheelCentreButton);
    ASSERT_EQ(TopPanel(), Page().WheelPanel);
    const struct {
        TBitBtn* button;
        int16_t raw;
    } presses[] = {{Page().CentreLeftSetButton, -3000}, {Page().CentreZeroButton, 120}, {Page().CentreRightSetButton, 3300}};
    // The reading is set before the press because the handler stores the raw value of that moment.
    // The angle comes from the button alone: -20, 0 or 20.
    for (const auto& p : presses) {
        SetRaw(p.raw);
        PressButton(p.button);
    }
    // This is a reference to the live record, so the later checks through it see what the centre
    // tools change.
    const AngleCalibration& c = Vehicle().Sensor;
    EXPECT_EQ(c.Left.Value, -3000);
    EXPECT_EQ(c.Left.Angle, -20);
    EXPECT_EQ(c.Zero.Value, 120);
    EXPECT_EQ(c.Zero.Angle, 0);
    EXPECT_EQ(c.Right.Value, 3300);
    EXPECT_EQ(c.Right.Angle, 20);
    EXPECT_EQ(PostedCentreCodes(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Page().CentreGrid->item(1, 2)->text(), "3300") << "right row first";
    EXPECT_EQ(Page().CentreGrid->item(3, 1)->text(), "-20");
    EXPECT_NE(Settings().find("3300"), std::string::npos) << "saved at once";

    // The centre tools move the centre by 10 counts and keep it at 0 degrees; the keypad sets it.
    PressButton(Page().CentreMoreButton);
    // A wrong angle is planted so that the next press has something to put back to 0. The value
    // goes from 120 to 110, and two presses the other way make 130.
    Vehicle().Sensor.Zero.Angle = 3;
    PressButton(Page().CentreLeftButton);
    EXPECT_EQ(c.Zero.Value, 110);
    EXPECT_EQ(c.Zero.Angle, 0);
    PressButton(Page().CentreRightButton);
    PressButton(Page().CentreRightButton);
    EXPECT_EQ(c.Zero.Value, 130);
    PressButton(Page().CentreEditButton);
    EXPECT_EQ(EditNumberForm->ValueEdit->text(), "130");
    TypeNumber("-45");
    EXPECT_EQ(c.Zero.Value, -45);
}

TEST_F(SteeringPage, AnOwnZeroSensorTakesTheCentreAsZeroAndPostsNothing) {
    Data().Steering.AngleSensorOwnZero = true;
    Page().ShowPage(0);
    PressButton(Page().WheelCentreButton);
    // With such a sensor the reading must be ignored: 777 is on the input, yet the stored centre
    // is 0.
    SetRaw(777);
    PressButton(Page().CentreZeroButton);
    EXPECT_EQ(Vehicle().Sensor.Zero.Value, 0);
    EXPECT_TRUE(PostedCentreCodes().empty());
}

TEST_F(SteeringPage, TheCentreAverageTakesTheMeanOfTheRefreshesWhileOnTop) {
    Page().ShowPage(0);
    PressButton(Page().WheelCentreButton);
    PressButton(Page().CentreMoreButton);
    SetRaw(-900);
    Page().UpdateDisplay(); // not on top yet: not counted
    // Showing the panel refreshes it once or more with the reading of the moment.
    SetRaw(112);
    PressButton(Page().CentreAverageButton);
    ASSERT_EQ(TopPanel(), Page().CentreAveragePanel);
    // 100 and 124 average 112, the reading already present when the panel opened. The mean is
    // therefore 112 however many refreshes the opening made, whereas a counted -900 would pull it
    // down.
    for (int16_t raw : {100, 124}) {
        SetRaw(raw);
        Page().UpdateDisplay();
    }
    EXPECT_EQ(Page().AverageAverageLabel->text(), "  112");
    PressButton(Page().CentreAverageAcceptButton);
    EXPECT_DOUBLE_EQ(Vehicle().Sensor.Zero.Value, 112);
    EXPECT_EQ(TopPanel(), Page().WheelPanel);
}

TEST_F(SteeringPage, TheWheelGraphOfANewVehicleSaysNotCalibrated) {
    Page().ShowPage(0);
    PressButton(Page().WheelCentreButton);
    RecordingCanvas canvas;
    Page().WheelPaintPaint(Page().WheelPaint, canvas);
    ASSERT_EQ(canvas.Count(CanvasOp::Text), 1u);
    EXPECT_EQ(canvas.Of(CanvasOp::Text)[0].text, "Wheel Angle Not Calibrated");
    // Only the two ends are given and the zero point keeps its default; that is enough for the
    // line to be drawn.
    Vehicle().Sensor.Left = {-2000, -20};
    Vehicle().Sensor.Right = {2000, 20};
    // The canvas collects operations over several paints, so the first one is cleared before
    // counting again.
    canvas.Clear();
    Page().WheelPaintPaint(Page().WheelPaint, canvas);
    EXPECT_EQ(canvas.Count(CanvasOp::Polyline), 1u);
    EXPECT_EQ(Page().WheelLeftLabel->text(), "Left(-20)");
    EXPECT_EQ(Page().WheelHighLabel->text(), "2000");
}

TEST_F(SteeringPage, TrackedButtonsNeedTheOwnControllerAndGoThroughTheEngine) {
    Page().ShowPage(0);
    PressButton(Page().WheelCentreButton);
    PressButton(Page().CentreMoreButton);
    PressButton(Page().JDCalibrateButton);
    ASSERT_EQ(TopPanel(), Page().JDTrackedPanel);
    EXPECT_EQ(Page().JDTrackedGrid->item(0, 1)->text(), "In");
    EXPECT_EQ(Page().JDTrackedGrid->item(3, 0)->text(), "Pot2");
    // Without the controller nothing is asked and nothing is said.
    PressButton(Page().JDCalLeftButton);
    EXPECT_EQ(system.CurrentPage()->PageControl, Page().JDTrackedPanel);
    // The snapshot says there is one, but the engine is not running: the operator hears of it.
    Data().Steering.OwnController = true;
    // Grid row 0 holds the headings, so input index 2 appears in row 3, the Pot2 row, after the
    // next refresh.
    Data().Steering.TrackedIn[2] = 812;
    PressButton(Page().JDCalRightButton);
    EXPECT_EQ(TopPanel(), PCForm->NotifyPanel);
    system.Back();
    Page().UpdateDisplay();
    EXPECT_EQ(Page().JDTrackedGrid->item(3, 1)->text(), "812");
}

} // namespace
