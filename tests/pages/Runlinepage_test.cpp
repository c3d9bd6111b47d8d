/*
 * Checks the runline strip: marking points into lines, choosing line types and headings, and
 * recording racetracks and boundaries. Most tests show the strip, choose from its pop-ups or press
 * its buttons, and compare the field's lines, the record's flags and the labels with what is
 * expected. The guidance thread runs in the first test alone. Elsewhere its queue is drained or
 * the recording's step is called by hand, so a test decides when each step happens. Choosing the
 * mode comes before recording, because the mode and the current line's type decide which recording
 * buttons are shown.
 */
#include "Runlinepage.h"

#include "pages/RunlinePageTest.h"

#include <cmath>

namespace {

// ---- lines marked at the implement ----

TEST_F(RunlinePage, APointThenBPointMakeAnABLineTheEngineGuidesOnAndTheNextAStartsASecondLine) {
    // The thread must be running for the later checks, which compare the layout it holds with the
    // one on the main side.
    StartEngine();
    Page().ShowPanel();
    EXPECT_EQ(PointButton(), "A");
    Mark(500000, 6000000);
    ASSERT_EQ(Field().Runlines.Count(), 1u);
    EXPECT_EQ(Field().Runlines.At(0).Type, GPSRunline::kStraightAB);
    EXPECT_EQ(Field().Runlines.At(0).Count(), 1u);
    EXPECT_EQ(PointButton(), "B");

    SaveScreenshot("runline-strip-parallel");
    Mark(500000, 6000200);
    const GPSRunline& ab = Field().Runlines.At(0);
    ASSERT_EQ(ab.Count(), 2u);
    EXPECT_DOUBLE_EQ(ab.PointAt(1).y, 6000200);
    EXPECT_EQ(PointButton(), "A");
    // Saved at once, and handed to the guidance thread: its passes run north, 6 m apart.
    EXPECT_EQ(Stored().Count(), 1u);
    EXPECT_EQ(Stored().At(0).Count(), 2u);
    ASSERT_GT(guide.Thread().Layout().Count(), 2u);
    EXPECT_EQ(guide.Thread().Layout().Count(), guide.Layout().Count());
    // Looks for two passes among all those laid out: one on the marked line and one an implement's
    // width to its east. Their places in the layout are not assumed.
    bool centre = false, beside = false;
    for (uint32_t i = 0; i < guide.Layout().Count(); ++i) {
        const auto& line = guide.Layout().Get(i).Line;
        // PointXY(1) below needs a second point, so shorter lines are passed over.
        if (line.Count() < 2) continue;
        if (std::fabs(line.PointXY(0).x - 500000) < 1e-6 && std::fabs(line.PointXY(1).x - 500000) < 1e-6)
            centre = true;
        // The tolerance is wider than for the centre pass because ground and grid metres differ
        // slightly. At the central meridian 6 m on the ground is 6 * 0.9996 = 5.9976 in the grid,
        // 0.0024 short and well within 0.01.
        if (std::fabs(line.PointXY(0).x - 500006) < 0.01) beside = true;
    }
    EXPECT_TRUE(centre);
    EXPECT_TRUE(beside);

    // The next A starts a second line; the first stays whole.
    Mark(500050, 6000000);
    // The line at position 0 was complete, so the press made a new line at position 1 and made it
    // current. That line holds only its A, which is why B is offered next.
    ASSERT_EQ(Field().Runlines.Count(), 2u);
    EXPECT_EQ(Field().Runlines.At(0).Count(), 2u);
    EXPECT_EQ(Field().Runlines.At(1).Count(), 1u);
    EXPECT_EQ(Field().ParallelNo, 1u);
    EXPECT_EQ(PointButton(), "B");
}

TEST_F(RunlinePage, EachLineTypeTakesItsOwnNumberOfPoints) {
    struct Case {
        // Pointers to members let the table name the page's buttons before any page object is at
        // hand; they are applied to Page() in the loop.
        TBitBtn* TRunlineForm::*button;
        uint32_t type;
        const char* buttons; // the point button shown before each press and after the last
    };
    // A string has one letter more than the line takes points. "ABCA" means that a circle takes A,
    // B and C, after which A is offered again for the next line; "AA" means one point completes
    // it.
    const Case cases[] = {{&TRunlineForm::SubABButton, GPSRunline::kStraightAB, "ABA"},
                          {&TRunlineForm::SubCircleButton, GPSRunline::kCircle, "ABCA"},
                          {&TRunlineForm::SubAHButton, GPSRunline::kStraightAPlus, "AA"},
                          {&TRunlineForm::SubCircle1Button, GPSRunline::kCircle1, "AA"},
                          {&TRunlineForm::SubContourButton, GPSRunline::kContour, ""}};
    Page().ShowPanel();
    for (const Case& c : cases) {
        Choose(Page().ParallelModeButton, Page().SubParallelModeMenu, Page().*c.button);
        // Read after the choice, since choosing a type can make another line current.
        const uint32_t number = Field().ParallelNo;
        ASSERT_EQ(Field().Runlines.At(number).Type, c.type);
        const std::string buttons = c.buttons;
        if (buttons.empty()) {
            EXPECT_EQ(PointButton(), "") << "a contour is driven, not marked";
            continue;
        }
        // Stops one letter early, as the last letter is the button expected after the final press.
        // With "ABA" the loop presses for k = 0 and 1, and the third letter is checked below it.
        for (size_t k = 0; k + 1 < buttons.size(); ++k) {
            EXPECT_EQ(PointButton(), buttons.substr(k, 1)) << c.type << " before point " << k;
            // The offsets are (0,0), (30,40) and (60,0). The three are not in one straight line,
            // so a circle can pass through them.
            Mark(500000 + 30.0 * double(k), 6000000 + 40.0 * double(k % 2));
        }
        EXPECT_EQ(PointButton(), buttons.substr(buttons.size() - 1)) << c.type;
        EXPECT_EQ(Field().Runlines.At(number).Count(), buttons.size() - 1) << c.type;
        EXPECT_EQ(Field().ParallelNo, number) << "the complete line stays current until the next press";
    }
}

TEST_F(RunlinePage, ANewRunlineTakesTheImplementsWorkingWidthIntoTheLineAndTheLayout) {
    // Working width is the width less the overlap: 12.0 - 0.5 = 11.5. The field starts with a
    // different width, 8.0, so the check shows that the new line replaced it.
    Implement().Width = 12.0;
    Implement().OverlapWidth = 0.5;
    Field().Width = 8.0;
    Page().ShowPanel();
    Choose(Page().ParallelModeButton, Page().SubParallelModeMenu, Page().SubAHButton);
    ASSERT_EQ(Field().Runlines.Count(), 1u);
    EXPECT_DOUBLE_EQ(Field().Runlines.At(0).Width, 11.5);
    EXPECT_DOUBLE_EQ(Field().Width, 11.5);
    EXPECT_FALSE(Field().AdaptiveFlag);
    // A racetrack made current switches the layout to its set.
    EXPECT_EQ(Page().NewRunline(GPSRunline::kRacetrack, true), 1u);
    EXPECT_TRUE(Field().AdaptiveFlag);
    EXPECT_EQ(Field().AdaptiveNo, 1u);
    EXPECT_DOUBLE_EQ(Field().Runlines.At(1).Width, 11.5);
    // Without make current nothing else moves.
    EXPECT_EQ(Page().NewRunline(GPSRunline::kStraightAB, false), 2u);
    EXPECT_EQ(Field().ParallelNo, 0u);
    EXPECT_TRUE(Field().AdaptiveFlag);
}

// The point lies at the implement's centre beside the vehicle: its offset to the right, turned by the
// heading; with only the implement's receiver configured, at the implement's own position.
TEST_F(RunlinePage, APointIsMarkedAtTheImplementBesideTheVehicle) {
    struct Case {
        double heading, offset, dx, dy;
    };
    // Heading is in degrees clockwise from north, so a point to the right is offset by (cos h,
    // -sin h) times the offset. Heading 30 with 4 m gives (3.464, -2); heading 270 with -3 m,
    // which is to the left, gives (0, -3).
    const Case cases[] = {{0, 2, 2, 0}, {90, 2, 0, -2}, {180, 2, -2, 0}, {270, -3, 0, -3}, {30, 4, 4 * std::cos(M_PI / 6), -2}};
    for (const Case& c : cases) {
        Vehicle().Attitude.z = c.heading;
        Vehicle().z = 12.5;
        Implement().Offset = c.offset;
        Vehicle().x = 500000;
        Vehicle().y = 6000000;
        const UVector::Coord3 at = Page().PointPosition();
        EXPECT_NEAR(at.x, 500000 + c.dx, 1e-9) << c.heading;
        EXPECT_NEAR(at.y, 6000000 + c.dy, 1e-9) << c.heading;
        // Height is compared exactly, as it is the vehicle's own value with nothing added.
        EXPECT_EQ(at.z, 12.5);
    }
    Vehicle().Attitude.z = 90;
    Implement().Offset = 2;
    Press(Page().MarkPointButton);
    ASSERT_EQ(Field().Runlines.At(0).Count(), 1u);
    EXPECT_NEAR(Field().Runlines.At(0).PointAt(0).x, 500000, 1e-9);
    // Heading east, 2 m to the right is 2 m south: 6000000 - 2 = 5999998.
    EXPECT_NEAR(Field().Runlines.At(0).PointAt(0).y, 5999998, 1e-9);

    ImplementState& implement = guide.Data().CurrentImplement()->State();
    // Far from the vehicle, so a point found here can only be the implement's own position and not
    // the vehicle's plus an offset.
    implement.x = 400000;
    implement.y = 5000000;
    // Entry 1 is the implement's receiver and entry 0 the vehicle's. While entry 0 has no port
    // set, the implement's position is used.
    guide.Data().Ports.At(1).settings.Port = 3;
    Press(Page().MarkPointBButton);
    EXPECT_EQ(Field().Runlines.At(0).PointAt(1).x, 400000);
    EXPECT_EQ(Field().Runlines.At(0).PointAt(1).y, 5000000);
    // With the vehicle's receiver configured as well, the vehicle gives the point again.
    guide.Data().Ports.At(0).settings.Port = 1;
    EXPECT_NEAR(Page().PointPosition().x, 500000, 1e-9);
}

// ---- modes, types and the heading ----

TEST_F(RunlinePage, ModeTypeAndHeadingButtonsDisengageFirst) {
    // An A+ line to start with, since the heading selector is hidden for other types and two of
    // the cases tap it.
    Field().Runlines.Add().Type = GPSRunline::kStraightAPlus;
    Page().ShowPanel();
    struct Case {
        QLabel* TRunlineForm::*selector;
        QFrame* TRunlineForm::*popUp;
        TBitBtn* TRunlineForm::*button;
    };
    // The order matters. Racetrack mode hides the parallel selector, so the parallel choice
    // follows it at once, and A+ is chosen again after A-B and contour so that the last case finds
    // the heading selector. That case also leaves the keypad open for the final check.
    const Case cases[] = {
        {&TRunlineForm::RunlineTypeButton, &TRunlineForm::SubRunlineTypeMenu, &TRunlineForm::SubRacetrackButton},
        {&TRunlineForm::RunlineTypeButton, &TRunlineForm::SubRunlineTypeMenu, &TRunlineForm::SubParallelButton},
        {&TRunlineForm::LineHeadingButton, &TRunlineForm::SubLineHeadingMenu, &TRunlineForm::SubHeadingCurrentButton},
        {&TRunlineForm::ParallelModeButton, &TRunlineForm::SubParallelModeMenu, &TRunlineForm::SubABButton},
        {&TRunlineForm::ParallelModeButton, &TRunlineForm::SubParallelModeMenu, &TRunlineForm::SubContourButton},
        {&TRunlineForm::ParallelModeButton, &TRunlineForm::SubParallelModeMenu, &TRunlineForm::SubAHButton},
        {&TRunlineForm::LineHeadingButton, &TRunlineForm::SubLineHeadingMenu, &TRunlineForm::SubHeadingEditButton},
    };
    for (const Case& c : cases) {
        // Both nodes are engaged afresh for each case, because the case before has disengaged
        // them.
        guide.Thread().VehicleNode().Engage(true, false);
        guide.Thread().ImplementNode().Engage(true, false);
        Choose(Page().*c.selector, Page().*c.popUp, Page().*c.button);
        // The guidance thread is not running here, so the requests wait in its queue. At least two
        // are expected, there being two nodes to disengage, and they take effect when Drain runs
        // them on this thread.
        EXPECT_GE(Posted(), 2u) << (Page().*c.button)->objectName().toStdString();
        Drain();
        EXPECT_FALSE(guide.Thread().VehicleNode().IsEngaged(false)) << (Page().*c.button)->objectName().toStdString();
        EXPECT_FALSE(guide.Thread().ImplementNode().IsEngaged(false));
    }
    // The last opened the heading keypad.
    EXPECT_TRUE(OnTopOf(EditNumberForm->Panel));
}

TEST_F(RunlinePage, TheHeadingKeypadRefusesFourHundredAndTakesMinusNinety) {
    GPSRunline& line = Field().Runlines.Add();
    line.Type = GPSRunline::kStraightAPlus;
    line.Heading = UDegree(12.25);
    Page().ShowPanel();
    EXPECT_FALSE(Page().LineHeadingButton->isHidden());
    // The strip shows whole degrees while the keypad shows three decimals: 12.25 appears as 12
    // here and as 12.250 there.
    EXPECT_EQ(Page().LineHeadingLabel->text().toStdString(), "12\xC2\xB0");
    Choose(Page().LineHeadingButton, Page().SubLineHeadingMenu, Page().SubHeadingEditButton);
    ASSERT_TRUE(OnTopOf(EditNumberForm->Panel));
    EXPECT_EQ(EditNumberForm->ValueLabel->text().toStdString(), "Runline Heading");
    EXPECT_EQ(EditNumberForm->ValueEdit->text().toStdString(), "12.250");

    // 400 lies above the upper limit of 360. The line must keep 12.25, and the keypad returns once
    // the message is accepted.
    EditNumberForm->ValueEdit->setText("400");
    Press(EditNumberForm->AcceptButton);
    EXPECT_EQ(PCForm->NotifyLabel->text().toStdString(), Text(RangeMessage(-180, 360)));
    Press(PCForm->NotifyAcceptButton);
    ASSERT_TRUE(OnTopOf(EditNumberForm->Panel)) << "the keypad stays open";
    EXPECT_DOUBLE_EQ(line.Heading.Value(), 12.25);

    // -90 is within -180 to 360 and is kept as typed, not turned into 270, in the line, on the
    // label and in the file.
    EditNumberForm->ValueEdit->setText("-90");
    Press(EditNumberForm->AcceptButton);
    EXPECT_FALSE(OnTopOf(EditNumberForm->Panel));
    EXPECT_DOUBLE_EQ(line.Heading.Value(), -90);
    EXPECT_EQ(Page().LineHeadingLabel->text().toStdString(), "-90\xC2\xB0");
    EXPECT_DOUBLE_EQ(Stored().At(0).Heading.Value(), -90);

    // "Current Heading" takes the vehicle's.
    Vehicle().Attitude.z = 33.5;
    Choose(Page().LineHeadingButton, Page().SubLineHeadingMenu, Page().SubHeadingCurrentButton);
    EXPECT_DOUBLE_EQ(line.Heading.Value(), 33.5);
    // Other types show no heading.
    Choose(Page().ParallelModeButton, Page().SubParallelModeMenu, Page().SubABButton);
    EXPECT_TRUE(Page().LineHeadingButton->isHidden());
}

TEST_F(RunlinePage, TheModeButtonsMakeTheirSetActiveAndALineWhenTheSetHasNone) {
    Page().ShowPanel();
    EXPECT_EQ(Page().RunlineTypeLabel->text().toStdString(), "Parallel");
    // The field has no lines yet, so choosing the racetrack makes one at position 0. The parallel
    // choice further down does the same at position 1.
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubRacetrackButton);
    ASSERT_EQ(Field().Runlines.Count(), 1u);
    EXPECT_EQ(Field().Runlines.At(0).Type, GPSRunline::kRacetrack);
    EXPECT_TRUE(Field().AdaptiveFlag);
    EXPECT_EQ(Page().RunlineTypeLabel->text().toStdString(), "Racetrack");
    // The side selector belongs to racetrack mode and the line-type selector to parallel mode, so
    // one takes the place of the other.
    EXPECT_FALSE(Page().RunlineSideButton->isHidden());
    EXPECT_TRUE(Page().ParallelModeButton->isHidden());

    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubParallelButton);
    ASSERT_EQ(Field().Runlines.Count(), 2u);
    EXPECT_EQ(Field().Runlines.At(1).Type, GPSRunline::kStraightAB);
    EXPECT_FALSE(Field().AdaptiveFlag);
    EXPECT_EQ(Page().ParallelModeLabel->text().toStdString(), "Straight A-B");
    // Once each set has a line, the buttons only switch between them.
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubRacetrackButton);
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubParallelButton);
    EXPECT_EQ(Field().Runlines.Count(), 2u);
    // The hot key toggles the mode.
    MainForm->OpenHotkeyPage(7);
    EXPECT_TRUE(Field().AdaptiveFlag);
    // The second press goes back to parallel mode, which the next check needs: hot key 3 then
    // marks its point in the parallel line at position 1.
    MainForm->OpenHotkeyPage(7);
    EXPECT_FALSE(Field().AdaptiveFlag);
    // Hot key 3 presses the point button.
    MainForm->OpenHotkeyPage(3);
    EXPECT_EQ(Field().Runlines.At(1).Count(), 1u);
}

// ---- recording ----

// Which recording buttons the strip shows, for each state of the recording's flags (the first matching
// row counts), in racetrack mode and in parallel mode with and without a contour or a boundary.
TEST_F(RunlinePage, TheRecordingButtonsFollowTheRecordingsFlags) {
    struct Case {
        uint32_t type;
        bool boundary, paused, whenApplying, recording;
        const char* shown; // When Spraying, Record, Record point, Pause, Stop
    };
    // While recording, Pause and Stop appear and the two record buttons go, "S--PX". When
    // recording follows the implement's switch, When Spraying goes instead and the record buttons
    // stay, "-RPPX". A pause brings back all three ways to go on and removes Pause, "SRP-X". A
    // plain A-B line or circle without a boundary offers nothing.
    const Case cases[] = {
        {GPSRunline::kStraightAB, false, false, false, false, "-----"},
        {GPSRunline::kCircle, false, false, false, false, "-----"},
        {GPSRunline::kRacetrack, false, false, false, false, "SRP--"},
        {GPSRunline::kContour, false, false, false, false, "SRP--"},
        {GPSRunline::kStraightAB, true, false, false, false, "SRP--"},
        {GPSRunline::kRacetrack, false, false, false, true, "S--PX"},
        {GPSRunline::kRacetrack, false, false, true, true, "-RPPX"},
        {GPSRunline::kContour, false, true, false, true, "SRP-X"},
        {GPSRunline::kStraightAB, false, true, true, true, "SRP-X"},
        {GPSRunline::kStraightAB, false, false, false, true, "S--PX"},
    };
    GPSRunline& line = Field().Runlines.Add();
    Page().ShowPanel();
    // P stands for two buttons, Record point in third place and Pause in fourth, so the place
    // tells them apart.
    const char marks[] = "SRPPX";
    for (const Case& c : cases) {
        line.Type = c.type;
        // One line is reused with a changing type, so the set flag has to change with it, or the
        // line would not be in the active set.
        Field().AdaptiveFlag = c.type == GPSRunline::kRacetrack;
        Record().Boundary = c.boundary;
        Record().Paused = c.paused;
        Record().FollowImplementSwitch = c.whenApplying;
        Record().Wanted = c.recording;
        // The flags were written directly, not by button presses, so the strip has to be told to
        // look at them.
        Page().UpdateDisplay();
        std::string shown;
        TBitBtn* buttons[] = {Page().SubRecordSprayButton, Page().SubRecordButton, Page().SubRecordPointButton,
                              Page().SubPauseButton, Page().SubStopButton};
        for (int k = 0; k < 5; ++k)
            shown += Shown(buttons[k]) ? marks[k] : '-';
        EXPECT_EQ(shown, c.shown) << c.type << c.boundary << c.paused << c.whenApplying << c.recording;
        // The menu goes with the When Spraying button and not with the others: in the row "-RPPX"
        // it is hidden although four buttons are shown.
        EXPECT_EQ(Page().SubRecordMenu->isHidden(), shown[0] == '-');
    }
    // The last row leaves Wanted set, so it is cleared before the fixture shuts down.
    Record().Wanted = false;
    Record().FollowImplementSwitch = false;
}

TEST_F(RunlinePage, ARacetrackIsRecordedFromRecordToStopAndPausesBetween) {
    Page().ShowPanel();
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubRacetrackButton);
    Choose(Page().RunlineSideButton, Page().SubRunlineSideMenu, Page().SubRightButton);
    EXPECT_EQ(Page().RunlineSideLabel->text().toStdString(), "On Right");
    SaveScreenshot("runline-strip-racetrack");
    QTest::mouseClick(Page().PerimeterLabel, Qt::LeftButton, {}, QPoint(5, 5));
    SaveScreenshot("runline-strip-perimeter-menu");
    // The menu was opened only for the picture and is closed before the recording is started.
    system.HidePopUp();
    Press(Page().SubRecordButton);
    EXPECT_TRUE(Record().Wanted);
    EXPECT_TRUE(Record().Recording) << "the recording's step ran at the press";
    SaveScreenshot("runline-strip-recording");
    EXPECT_TRUE(Shown(Page().SubStopButton));
    // Five steps of 20 m north. The test runs no timer, so the recording's step is called by hand
    // after each move.
    for (int k = 1; k <= 5; ++k) {
        Vehicle().y = 6000000 + 20.0 * k;
        guide.UpdateRunlineRecord();
    }
    EXPECT_GE(Record().CentreLine.Count(), 5u);
    // A pause leaves Recording set, while Stop below clears Wanted, Recording and Paused together.
    Press(Page().SubPauseButton);
    EXPECT_TRUE(Record().Paused);
    EXPECT_TRUE(Record().Recording);
    Press(Page().SubStopButton);
    EXPECT_FALSE(Record().Wanted);
    EXPECT_FALSE(Record().Recording);
    EXPECT_FALSE(Record().Paused);
    // The line driven became the next line, 6 m to its right (in grid metres at the central meridian),
    // and is in the field's file.
    const GPSRunline& racetrack = Field().Runlines.At(0);
    ASSERT_GE(racetrack.Count(), 2u);
    // The vehicle drove north, so its right is east: 500000 + 5.9976 = 500005.9976.
    EXPECT_NEAR(racetrack.PointAt(0).x, 500000 + 6 * 0.9996, 1e-6);
    EXPECT_GE(Stored().At(0).Count(), 2u);

    // Hot key 6 turns the side.
    MainForm->OpenHotkeyPage(6);
    EXPECT_FALSE(Record().Side);
    EXPECT_EQ(Page().RunlineSideLabel->text().toStdString(), "On Left");
    Choose(Page().RunlineSideButton, Page().SubRunlineSideMenu, Page().SubRunlineNoButton);
    EXPECT_EQ(Page().RunlineSideLabel->text().toStdString(), "None");
    Choose(Page().RunlineSideButton, Page().SubRunlineSideMenu, Page().SubRightButton);
    EXPECT_EQ(Page().RunlineSideLabel->text().toStdString(), "On Right");
}

TEST_F(RunlinePage, ABoundaryRecordingIsOnlyEndedByItsOwnButtons) {
    Page().ShowPanel();
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubRacetrackButton);
    // Choosing a boundary side also sets the runline's side to None, so the recording that follows
    // starts with the boundary alone.
    Choose(Page().PerimeterButton, Page().SubPerimeterMenu, Page().SubPerimeterLeftButton);
    EXPECT_EQ(Page().PerimeterLabel->text().toStdString(), "On Left");
    EXPECT_EQ(Page().RunlineSideLabel->text().toStdString(), "None");
    EXPECT_TRUE(Record().Boundary);
    Press(Page().SubRecordButton);
    ASSERT_TRUE(Record().Recording);

    // Engaging steering and the refreshes that follow leave the boundary as it is.
    guide.Data().VehicleEngaged = true;
    Page().UpdateDisplay();
    Page().RefreshOnRecordChange();
    MainForm->RefreshPages();
    EXPECT_TRUE(Record().Boundary);
    EXPECT_TRUE(Record().Recording);
    EXPECT_EQ(Page().PerimeterLabel->text().toStdString(), "On Left");
    // So does switching to the parallel mode: the runline part ends, the boundary goes on.
    guide.Data().VehicleEngaged = false;
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubParallelButton);
    // The recording survives the change of mode: Wanted stays set, and BoundaryOnly marks that no
    // runline is being made from it any more.
    EXPECT_TRUE(Record().Boundary);
    EXPECT_TRUE(Record().Wanted);
    EXPECT_TRUE(Record().BoundaryOnly);

    Choose(Page().PerimeterButton, Page().SubPerimeterMenu, Page().SubPerimeterNoButton);
    EXPECT_FALSE(Record().Boundary);
    EXPECT_EQ(Page().PerimeterLabel->text().toStdString(), "No");
    // Hiding the strip stops what is left.
    Press(Page().MenuHideButton);
    EXPECT_FALSE(Record().Wanted);
    EXPECT_FALSE(Record().Recording);
    EXPECT_FALSE(Page().Display->IsShown());
}

TEST_F(RunlinePage, TheStripFollowsARecordingThatEndsOnItsOwn) {
    Page().ShowPanel();
    Choose(Page().RunlineTypeButton, Page().SubRunlineTypeMenu, Page().SubRacetrackButton);
    // This arms the recording without starting it by hand. Stop is offered already, while the
    // implement's switch is still off.
    Press(Page().SubRecordSprayButton);
    EXPECT_TRUE(Record().FollowImplementSwitch);
    ASSERT_TRUE(Shown(Page().SubStopButton));
    // The implement's switch starts it; the recording's step runs on the main timer.
    guide.Data().CurrentImplement()->State().Applicator.ApplicationOn = 1;
    guide.UpdateRunlineRecord();
    MainForm->RefreshPages();
    EXPECT_TRUE(Page().LastRecording);
    // A stop from the recording itself (a closed boundary) reaches the page's stop button.
    Record().FollowImplementSwitch = false;
    guide.Data().CurrentImplement()->State().Applicator.ApplicationOn = 0;
    // The handler is called directly and without a sender, as happens when the stop does not come
    // from a press. The page must still drop its note and hide the stop button at the next
    // refresh.
    Page().SubStopButtonClick(nullptr);
    MainForm->RefreshPages();
    EXPECT_FALSE(Record().Wanted);
    EXPECT_FALSE(Page().LastRecording);
    EXPECT_FALSE(Shown(Page().SubStopButton));
}

} // namespace
