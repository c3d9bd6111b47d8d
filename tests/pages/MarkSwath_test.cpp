/*
 * Drives the mark form's swath page and its mismatch warning, mostly by pressing buttons and
 * typing on the number keypad as an operator would. A test first sets the implement's width and
 * overlap and the field's swath, then acts on the page. It then compares the field in memory, the
 * labels on the form and, where saving matters, the values read back from the settings file. The
 * field, the implement and the system settings are shared by all steps of a test, so loops put
 * back whatever an earlier case changed.
 */
#include "Markpage.h"

#include "pages/MarkPageTest.h"

#include "Editnum.h"

#include <QCheckBox>

namespace {

class MarkSwath : public MarkPage {
protected:
    // An A-B line made when the swath was that wide.
    GPSRunline& AddLine(double createdWidth, uint32_t type = GPSRunline::kStraightAB) {
        // The line's own width is kept apart from the field's swath, so a test can let the two
        // differ.
        GPSRunline& line = Field().Runlines.Add();
        line.Type = type;
        line.Width = createdWidth;
        // Makes the new line the field's current one: lines count from 0, so with one line in the
        // list ParallelNo becomes 0.
        Field().ParallelNo = Field().Runlines.Count() - 1;
        return line;
    }
    // The swath values as the field's settings file holds them.
    struct Saved {
        double Width, Offset, OffsetPermanent;
    };
    // ReadSettings loads into the live field, so the three current values are set aside first and
    // put back afterwards. Anything else it loads stays as the file has it.
    Saved Stored() {
        GPSField& field = Field();
        const Saved now{field.Width, field.Offset, field.OffsetPermanent};
        // None of the tests store -1, so a value the file does not supply comes back as -1 instead
        // of passing as the number still in memory.
        field.Width = field.Offset = field.OffsetPermanent = -1;
        EXPECT_TRUE(field.ReadSettings());
        const Saved stored{field.Width, field.Offset, field.OffsetPermanent};
        field.Width = now.Width;
        field.Offset = now.Offset;
        field.OffsetPermanent = now.OffsetPermanent;
        return stored;
    }
    // Returns void because a gtest ASSERT needs that. A failed ASSERT leaves only this helper, and
    // the test itself runs on.
    void OpenSwathPage() {
        Marks().SwathButtonClick();
        ASSERT_TRUE(OnTopOf(Marks().MapSwathPanel));
    }
    // Types the number on the open keypad and accepts it; true when the keypad closed on it.
    bool Enter(const char* number) {
        if (!OnTopOf(EditNumberForm->Panel)) {
            // An ASSERT cannot be used in a function returning bool, so the failure is recorded by
            // hand and the caller gets false, as for a refused number.
            ADD_FAILURE() << "no keypad open";
            return false;
        }
        // An empty label after Accept is what tells an accepted number from a refused one, so a
        // message left by an earlier refusal has to go first.
        PCForm->NotifyLabel->clear();
        EditNumberForm->ValueEdit->setText(number);
        Press(EditNumberForm->AcceptButton);
        if (PCForm->NotifyLabel->text().isEmpty()) return !OnTopOf(EditNumberForm->Panel);
        // Refused: the range message over the keypad, which stays open under it.
        Press(PCForm->NotifyAcceptButton);
        // The keypad must survive a refusal: tests call Enter several times in a row without
        // opening it again.
        EXPECT_TRUE(OnTopOf(EditNumberForm->Panel));
        return false;
    }
};

// The new swath is 12.0 - 0.5 = 11.5 and the line was made at 10.0, so its edges lie 5 m to each
// side. Half the difference, (11.5 - 10.0) / 2 = 0.75, is the shift. Left fence: the centre moves
// 0.75 to the right and the left edge stays at 0.75 - 5.75 = -5. Right fence: -0.75 + 5.75 = 5.
TEST_F(MarkSwath, EachFenceButtonKeepsTheImplementEdgeOnItsOwnSide) {
    const struct {
        TBitBtn* TMarkForm::*button;
        double offset; // positive: to the right of the line
    } cases[] = {{&TMarkForm::EditSwathAutoLeftButton, 0.75}, {&TMarkForm::EditSwathAutoRightButton, -0.75}};
    Implement().Width = 12.0;
    Implement().OverlapWidth = 0.5;
    AddLine(10.0);
    OpenSwathPage();
    SaveScreenshot("mark-swath-setup");
    for (const auto& c : cases) {
        // Both values go back to the start, so the second button is judged on its own result and
        // not on what the first one left.
        Field().Width = 10.0;
        Field().Offset = 0;
        Press(Marks().*c.button);
        EXPECT_DOUBLE_EQ(Field().Width, 11.5);
        EXPECT_DOUBLE_EQ(Field().Offset, c.offset);
        EXPECT_DOUBLE_EQ(Stored().Width, 11.5);
        EXPECT_DOUBLE_EQ(Stored().Offset, c.offset);
        EXPECT_EQ(Marks().EditSwathWidthLabel->text(), "11.50000000");
        // The runline label keeps the width the line was made with, while the swath label above
        // follows the new swath.
        EXPECT_EQ(Marks().EditRunlineWidthLabel->text(), "10.00000000");
    }
}

// The swath of 8 differs from the implement's 12, so a line is all that is missing for a fence
// press or a warning to have an effect.
TEST_F(MarkSwath, WithoutARunlineTheFencesDoNothingAndNoWarningIsRaised) {
    Implement().Width = 12.0;
    Field().Width = 8.0;
    OpenSwathPage();
    EXPECT_EQ(Marks().EditRunlineWidthLabel->text(), "No Runline");
    Press(Marks().EditSwathAutoLeftButton);
    Press(Marks().EditSwathAutoRightButton);
    EXPECT_DOUBLE_EQ(Field().Width, 8.0);
    EXPECT_DOUBLE_EQ(Field().Offset, 0.0);
    Marks().CheckSwathMismatch();
    EXPECT_FALSE(Marks().SwathDisplay->IsShown());
}

TEST_F(MarkSwath, SwathEqualsImplementTakesTheWorkingWidthNeverBelowATenth) {
    const struct {
        // Width less overlap: 12.0 - 0.5 = 11.5. 3.0 - 3.0 = 0 and 2.0 - 5.0 = -3 are both raised
        // to 0.1, so a swath of zero or less is never stored.
        double width, overlap, swath;
    } cases[] = {{12.0, 0.5, 11.5}, {3.0, 3.0, 0.1}, {2.0, 5.0, 0.1}};
    OpenSwathPage();
    for (const auto& c : cases) {
        Implement().Width = c.width;
        Implement().OverlapWidth = c.overlap;
        Press(Marks().EditSwathAutoImplementButton);
        EXPECT_DOUBLE_EQ(Field().Width, c.swath) << c.width << " " << c.overlap;
        EXPECT_DOUBLE_EQ(Stored().Width, c.swath);
    }
}

TEST_F(MarkSwath, MakingTheOffsetPermanentTwiceAddsItOnce) {
    Field().Offset = 0.75;
    Field().OffsetPermanent = 1.0;
    OpenSwathPage();
    Press(Marks().EditSwathOffsetPermanentButton);
    // The first press moves 0.75 into the permanent offset, 1.0 + 0.75 = 1.75, and leaves the
    // offset at 0. The second therefore adds 0.
    Press(Marks().EditSwathOffsetPermanentButton);
    EXPECT_DOUBLE_EQ(Field().OffsetPermanent, 1.75);
    EXPECT_DOUBLE_EQ(Field().Offset, 0.0);
    EXPECT_DOUBLE_EQ(Stored().OffsetPermanent, 1.75);
    EXPECT_EQ(Marks().EditSwathOffsetLabel->text(), "0.00000000");
}

TEST_F(MarkSwath, TheKeypadsKeepTheirRangesAndACancelChangesNothing) {
    Field().Width = 8.0;
    OpenSwathPage();
    Press(Marks().MapSwathButton);
    EXPECT_EQ(EditNumberForm->ValueLabel->text(), "Swath Width (m)");
    EXPECT_EQ(EditNumberForm->ValueEdit->text(), "8.00000000");
    // Both numbers go to the same open keypad: 0.05 is too small and 1000.5 too large. The limit
    // 0.1 itself is accepted further down.
    EXPECT_FALSE(Enter("0.05"));
    EXPECT_FALSE(Enter("1000.5"));
    EXPECT_DOUBLE_EQ(Field().Width, 8.0);
    EXPECT_TRUE(Enter("0.1"));
    EXPECT_DOUBLE_EQ(Field().Width, 0.1);
    EXPECT_DOUBLE_EQ(Stored().Width, 0.1);

    Press(Marks().MapOffsetButton);
    EXPECT_EQ(EditNumberForm->ValueLabel->text(), "Runline Offset (m)");
    // The offset may be negative, so it is tried beyond both ends before -2.25 is accepted.
    EXPECT_FALSE(Enter("10000.5"));
    EXPECT_FALSE(Enter("-10001"));
    EXPECT_TRUE(Enter("-2.25"));
    EXPECT_DOUBLE_EQ(Field().Offset, -2.25);
    EXPECT_DOUBLE_EQ(Stored().Offset, -2.25);

    Press(Marks().MapOffsetButton);
    // The 5 is within the range, so it is the cancel and not a refusal that keeps -2.25.
    EditNumberForm->ValueEdit->setText("5");
    Press(EditNumberForm->CancelButton);
    EXPECT_DOUBLE_EQ(Field().Offset, -2.25);
}

// The swath is compared with width less overlap. 11.5 matches 12.0 - 0.5, while 12.0 does not,
// though it equals the full width. The circle's 2.0 - 2.0 = 0 counts as the least swath 0.1 and so
// matches. The racetrack gets no warning in spite of 8 against 12.
TEST_F(MarkSwath, TheMismatchWarningIsRaisedOnlyForANonRacetrackLineOfAnotherWidth) {
    const struct {
        bool line;
        uint32_t type;
        double swath, width, overlap;
        bool warned;
    } cases[] = {{false, GPSRunline::kStraightAB, 8.0, 12.0, 0.0, false},
                 {true, GPSRunline::kStraightAB, 8.0, 12.0, 0.0, true},
                 {true, GPSRunline::kStraightAB, 11.5, 12.0, 0.5, false},
                 {true, GPSRunline::kStraightAB, 12.0, 12.0, 0.5, true},
                 {true, GPSRunline::kRacetrack, 8.0, 12.0, 0.0, false},
                 {true, GPSRunline::kCircle, 0.1, 2.0, 2.0, false}};
    for (const auto& c : cases) {
        // Lines from the case before would otherwise remain, and the case without a line would not
        // be one.
        Field().Runlines.Clear();
        if (c.line) AddLine(c.swath, c.type);
        Field().Width = c.swath;
        Implement().Width = c.width;
        Implement().OverlapWidth = c.overlap;
        // Taken down by hand, so a warning raised in one case cannot be mistaken for the next
        // one's.
        Marks().SwathDisplay->SetShown(false);
        Marks().CheckSwathMismatch();
        EXPECT_EQ(Marks().SwathDisplay->IsShown(), c.warned) << c.type << " " << c.swath << " " << c.width;
        if (!c.warned) continue;
        // The warning shows what it warns of.
        EXPECT_EQ(Marks().SwathSwathLabel->text(), ToQString(UString::Format("%.8lf m", c.swath)));
        EXPECT_EQ(Marks().SwathImplementLabel->text(), ToQString(UString::Format("%.8lf m", c.width)));
        EXPECT_EQ(Marks().SwathOverlapLabel->text(), ToQString(UString::Format("%.8lf m", c.overlap)));
    }
}

TEST_F(MarkSwath, TheWarningsButtonsFixIgnoreOrIgnoreForGood) {
    AddLine(8.0);
    Field().Width = 8.0;
    Implement().Width = 12.0;
    system.SwathMismatchIgnore = false;

    Marks().CheckSwathMismatch();
    SaveScreenshot("mark-swath-warning");
    Press(Marks().SwathIgnoreButton);
    EXPECT_FALSE(Marks().SwathDisplay->IsShown());
    EXPECT_FALSE(system.SwathMismatchIgnore);

    // Ignoring once leaves the setting false, so the same 8 against 12 can be warned of again.
    // Each button takes the warning down, which is why the check is repeated before the next.
    Marks().CheckSwathMismatch();
    Press(Marks().SwathButton);
    EXPECT_FALSE(Marks().SwathDisplay->IsShown());
    EXPECT_TRUE(OnTopOf(Marks().MapSwathPanel));
    Press(Marks().MapSwathBackButton);
    EXPECT_FALSE(OnTopOf(Marks().MapSwathPanel));

    Marks().CheckSwathMismatch();
    Press(Marks().SwathIgnoreAskButton);
    EXPECT_FALSE(Marks().SwathDisplay->IsShown());
    EXPECT_TRUE(system.SwathMismatchIgnore);
    // The system manager asks no more.
    system.CheckSwathMismatch();
    EXPECT_FALSE(Marks().SwathDisplay->IsShown());
}

TEST_F(MarkSwath, EachOptionLabelTogglesItsOwnSettingOnly) {
    const struct {
        QLabel* TMarkForm::*label;
        bool SystemManagerSetup::*setting;
    } cases[] = {{&TMarkForm::EditMismatchLabel, &SystemManagerSetup::SwathMismatchIgnore},
                 {&TMarkForm::TruncateRunlineLabel, &SystemManagerSetup::TruncateRunline},
                 {&TMarkForm::Label20, &SystemManagerSetup::TruncateRunline},
                 {&TMarkForm::Label46, &SystemManagerSetup::RunlineAB}};
    // All three settings are compared after each click, so a label wired to a neighbour's setting
    // fails as well as one that does nothing.
    bool SystemManagerSetup::*all[] = {&SystemManagerSetup::SwathMismatchIgnore, &SystemManagerSetup::TruncateRunline,
                                       &SystemManagerSetup::RunlineAB};
    OpenSwathPage();
    for (const auto& c : cases) {
        // Taken anew for each label: two of them toggle TruncateRunline, so the second starts from
        // what the first left.
        bool before[3];
        for (int k = 0; k < 3; ++k) before[k] = system.*all[k];
        QTest::mouseClick(Marks().*c.label, Qt::LeftButton, {}, QPoint(3, 3));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(system.*all[k], all[k] == c.setting ? !before[k] : before[k])
                << (Marks().*c.label)->objectName().toStdString() << " setting " << k;
    }
    // The boxes show the settings and a click on a box stores it.
    Marks().UpdateDisplay();
    // Compared with the setting and not with a fixed value, because the loop above has already
    // flipped RunlineAB.
    EXPECT_EQ(Marks().EndRunlineCheck->isChecked(), system.RunlineAB);
    QTest::mouseClick(Marks().EndRunlineCheck, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(Marks().EndRunlineCheck->isChecked(), system.RunlineAB);
}

} // namespace
