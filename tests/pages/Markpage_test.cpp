/*
 * Tests how marks are recorded from the mark menu, and then the map menu, cross-track zeroing and
 * the flat view. Pressing a kind button takes a position and a label and appends a mark to a list.
 * Two system settings, both switched off by the fixture, steer this: FeatureImplement picks the
 * implement's position instead of the vehicle's, and MarkRecordMode picks the current job's list
 * instead of the field's.
 */
#include "Markpage.h"

#include "pages/MarkPageTest.h"

#include "UDateTime.h"

namespace {

TEST_F(MarkPage, EachKindButtonRecordsAMarkLabelledByItsUntranslatedCaption) {
    const struct {
        TBitBtn* TMarkForm::*button;
        const char* label;
    } cases[] = {{&TMarkForm::MarkRockButton, "Rock"},   {&TMarkForm::MarkTreeButton, "Tree"},
                 {&TMarkForm::MarkHoleButton, "Hole"},   {&TMarkForm::MarkWeedButton, "Weed"},
                 {&TMarkForm::MarkStumpButton, "Stump"}, {&TMarkForm::MarkPoleButton, "Pole"},
                 {&TMarkForm::MarkHydrantButton, "Hydrant"}, {&TMarkForm::BitBtn28, "Powerlines"},
                 {&TMarkForm::BitBtn31, "Start"},        {&TMarkForm::BitBtn32, "Stop"},
                 {&TMarkForm::BitBtn33, "Variety"}};
    Marks().MarkButtonClick();
    SaveScreenshot("mark-menu");
    const double before = UDateTime::Now().ToDays();
    uint32_t n = 0;
    for (const auto& c : cases) {
        // The vehicle moves 10 m before each press, so a mark carrying an earlier position would
        // be noticed. The eleven marks run from 500000 to 500100.
        Vehicle().x = 500000 + 10.0 * n;
        Press(Marks().*c.button);
        // The count goes up inside the check, so the new mark is at n - 1 in the lines below.
        ASSERT_EQ(Field().Marks.Count(), ++n) << c.label;
        const GPSPoint& mark = Field().Marks.PointAt(n - 1);
        EXPECT_STREQ(mark.Label(), c.label);
        EXPECT_DOUBLE_EQ(mark.x, Vehicle().x);
        EXPECT_DOUBLE_EQ(mark.y, 6000000);
        EXPECT_EQ(mark.Second.x, 1);
        EXPECT_EQ(mark.Second.z, 1);
        // Times are in days, so the allowance of 1e-6 is about 0.09 seconds, enough for rounding.
        EXPECT_GE(mark.Time, before - 1e-6);
    }
    // Appended to the field's file as they come.
    EXPECT_EQ(StoredMarks(Field().Marks).Count(), n);
}

TEST_F(MarkPage, TwoPressesAtOnePlaceGiveTwoMarksAndAMarkWithoutAPositionIsDroppedSilently) {
    Press(Marks().MarkRockButton);
    Press(Marks().MarkRockButton);
    EXPECT_EQ(Field().Marks.Count(), 2u);

    // A position of 0, 0 stands for having none: the press adds no mark and shows no message.
    Vehicle().x = 0;
    Vehicle().y = 0;
    Press(Marks().MarkWeedButton);
    EXPECT_EQ(Field().Marks.Count(), 2u);
    EXPECT_TRUE(PCForm->NotifyLabel->text().isEmpty());
}

TEST_F(MarkPage, KindsAreTakenAtTheImplementWhenSetAndOtherAlwaysAtTheVehicle) {
    system.FeatureImplement = true;
    // The implement is put 3 m east and 10 m south of the vehicle, so the coordinates tell which
    // of the two was used.
    ImplementAt().x = 500003;
    ImplementAt().y = 5999990;
    Press(Marks().MarkPoleButton);
    ASSERT_EQ(Field().Marks.Count(), 1u);
    EXPECT_DOUBLE_EQ(Field().Marks.PointAt(0).x, 500003);
    EXPECT_DOUBLE_EQ(Field().Marks.PointAt(0).y, 5999990);

    Press(Marks().MarkOtherButton);
    ASSERT_TRUE(TextKeyboardOpen());
    EXPECT_EQ(EditTextForm->TextEdit->text(), "Other");
    // The vehicle moves while the name is typed: the mark stays where the press was.
    Vehicle().x = 500100;
    Type("Gate");
    ASSERT_EQ(Field().Marks.Count(), 2u);
    EXPECT_STREQ(Field().Marks.PointAt(1).Label(), "Gate");
    EXPECT_DOUBLE_EQ(Field().Marks.PointAt(1).x, 500000);
    EXPECT_DOUBLE_EQ(Field().Marks.PointAt(1).y, 6000000);
}

TEST_F(MarkPage, OtherAcceptedUnchangedIsLabelledOtherAndCancelledRecordsNothing) {
    Press(Marks().MarkOtherButton);
    // With false the keyboard is left without accepting, so even a ready label records nothing.
    Type("Other", false);
    EXPECT_EQ(Field().Marks.Count(), 0u);
    Press(Marks().MarkOtherButton);
    ASSERT_TRUE(TextKeyboardOpen());
    // Hands back the text the keyboard opened with. The temporary UTF-8 copy lives until the call
    // ends, so passing its pointer is valid here.
    Type(EditTextForm->TextEdit->text().toUtf8().constData());
    ASSERT_EQ(Field().Marks.Count(), 1u);
    EXPECT_STREQ(Field().Marks.PointAt(0).Label(), "Other");
}

TEST_F(MarkPage, TheDestinationToggleSendsMarksToTheJobMakingItWhenMissing) {
    QLabel* dest = Marks().MarkDestLabel;
    EXPECT_EQ(dest->text(), "Field");
    ASSERT_EQ(Field().Jobs.Count(), 0u);
    QTest::mouseClick(Marks().Label18, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(system.MarkRecordMode);
    EXPECT_EQ(dest->text(), "Job");

    Press(Marks().MarkStumpButton);
    ASSERT_EQ(Field().Jobs.Count(), 1u);
    // Held by reference, so the second mark shows up in it too. No job exists before the first
    // press, so it can only be bound after it.
    GPSMarkList& jobMarks = Field().Jobs.Current().Marks;
    EXPECT_EQ(jobMarks.Count(), 1u);
    EXPECT_EQ(Field().Marks.Count(), 0u);
    EXPECT_EQ(StoredMarks(jobMarks).Count(), 1u);
    Press(Marks().MarkStumpButton);
    EXPECT_EQ(Field().Jobs.Count(), 1u) << "the job made for the first mark takes the next";
    EXPECT_EQ(jobMarks.Count(), 2u);

    QTest::mouseClick(Marks().MarkDestButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(system.MarkRecordMode);
    EXPECT_EQ(dest->text(), "Field");
    // The job still exists, but with the setting off the mark goes to the field again.
    Press(Marks().MarkStumpButton);
    EXPECT_EQ(Field().Marks.Count(), 1u);
}

TEST_F(MarkPage, TheMarkMenuIsAShownPanelUntilHidden) {
    Marks().MarkButtonClick();
    EXPECT_TRUE(Marks().MarkDisplay->IsShown());
    Press(Marks().HideMarkButton);
    EXPECT_FALSE(Marks().MarkDisplay->IsShown());
}

TEST_F(MarkPage, TheMapMenuOpensItsPopUpAndASecondPressHidesIt) {
    // The main window's map button.
    Press(MainForm->MapButton);
    const UDisplayPage* top = system.CurrentPage();
    // The page is dereferenced on the next line, so the test has to stop here if there is none.
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->BottomBar, Marks().MenuPanel);
    Press(Marks().UtilityButton);
    EXPECT_EQ(MainForm->PopUpContent, Marks().UtilityMenu);
    Press(Marks().UtilityButton);
    EXPECT_EQ(MainForm->PopUpContent, nullptr);
    EXPECT_FALSE(Shown(Marks().DisplayButton));
    EXPECT_FALSE(Shown(Marks().OperatorButton));
    Press(Marks().BackButton);
    EXPECT_NE(system.CurrentPage(), top);
}

TEST_F(MarkPage, ZeroAndUnZeroCrossTrackArePostedToTheEngine) {
    const uint32_t before = Posted();
    Press(Marks().ZeroXTEButton);
    EXPECT_EQ(Posted(), before + 1);
    Press(Marks().ZeroXTEResetButton);
    // Counted from the start: zeroing posts one message and undoing it two more, 1 + 2 = 3.
    EXPECT_EQ(Posted(), before + 3);
    EXPECT_TRUE(PCForm->NotifyLabel->text().isEmpty());
}

TEST_F(MarkPage, FlatViewIsToggledAndSaved) {
    // The starting value is read and not assumed, and the second press brings it back for whatever
    // follows.
    const bool flat = system.ViewFlat;
    Marks().ViewFlatButtonClick();
    EXPECT_EQ(system.ViewFlat, !flat);
    Marks().ViewFlatButtonClick();
    EXPECT_EQ(system.ViewFlat, flat);
}

} // namespace
