/*
 * Drives the number keypad through its widgets and checks what the operator sees and what the
 * caller gets back. A test opens the keypad with a starting text and two limits, presses keys by
 * object name or sends key events to the box, then reads the box, the current page and the
 * recorded answers. Answers collect in a list shared within a test, so a loop that counts them
 * must clear it first. The keypad is a page on the shell's stack, and tests that open it
 * repeatedly close it before the next round, by Back or by an answer.
 */
#include "Keypads.h"

#include <QLabel>

namespace {

class NumberKeypadTest : public KeypadTest {
protected:
    // The result is what the recorder returns to the keypad when it gets the answer: true lets the
    // keypad close, false keeps it open.
    void Open(const char* value, double first, double second, bool result = true) {
        EditNumberForm->EditValue(Recorder(EditNumberForm->Panel, result), UString(value), UString("Rate"), first,
                                  second);
    }
    QLineEdit* Box() const { return EditNumberForm->ValueEdit; }
    // The zero key is BitBtn11, while 1 to 9 carry their own digit, so 7 presses "BitBtn7". The
    // temporary string lives until the Key call has returned.
    void Digit(int d) { Key(EditNumberForm->Panel, d == 0 ? "BitBtn11" : ("BitBtn" + std::to_string(d)).c_str()); }
};

TEST_F(NumberKeypadTest, LimitsInEitherOrderAndTheOpenedPage) {
    // The limits may come in either order; the keypad sorts them into Lower 0 and Upper 100 both
    // times.
    for (auto [first, second] : {std::pair{0.0, 100.0}, std::pair{100.0, 0.0}}) {
        Open("  5 ", first, second);
        EXPECT_EQ(EditNumberForm->Upper, 100);
        EXPECT_EQ(EditNumberForm->Lower, 0);
        EXPECT_EQ(MainForm->PageControl, EditNumberForm->Panel);
        EXPECT_EQ(MainForm->BottomBar, EditNumberForm->MenuPanel);
        EXPECT_EQ(EditNumberForm->ValueLabel->text(), "Rate");
        // Trimmed and wholly selected: the first digit replaces it.
        EXPECT_EQ(Box()->text(), "5");
        EXPECT_EQ(Box()->selectedText(), "5");
        Digit(7);
        EXPECT_EQ(Box()->text(), "7");
        system.Back();
    }
    // Only Accept and Cancel show in the bar.
    for (const char* off : {"PointButton", "SignButton", "DelButton", "LeftButton", "UpButton", "DownButton",
                            "RightButton"})
        EXPECT_EQ(EditNumberForm->MenuPanel->findChild<TRGButton*>(off), nullptr) << off;
    EXPECT_NE(Replacement(EditNumberForm->AcceptButton), nullptr);
}

TEST_F(NumberKeypadTest, OpensAtOnceWhileSteeringIsEngaged) {
    guide.Data().VehicleEngaged = true;
    Open("1", 0, 0);
    EXPECT_EQ(MainForm->PageControl, EditNumberForm->Panel);
}

TEST_F(NumberKeypadTest, OutOfRangeShowsTheRangeMessageAndKeepsTheKeypad) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Both ends belong to the range, so 100 and 0 are accepted. Text that is not a number passes
    // as well and reaches the caller unchanged.
    const Case cases[] = {{"150", false}, {"-1", false}, {"100", true}, {"0", true}, {"abc", true}};
    for (const Case& c : cases) {
        answers.clear();
        Open("", 100, 0);
        Box()->setText(c.typed);
        Press(Replacement(EditNumberForm->AcceptButton));
        if (c.accepted) {
            ASSERT_EQ(answers.size(), 1u) << c.typed;
            EXPECT_TRUE(answers[0].accepted);
            EXPECT_EQ(answers[0].text, c.typed) << "handed on as typed";
            // One page left means that the keypad has closed and only the page beneath it remains.
            EXPECT_EQ(system.PageCount(), 1u) << c.typed;
        } else {
            EXPECT_TRUE(answers.empty()) << c.typed;
            EXPECT_EQ(MainForm->PageControl, PCForm->NotifyPanel) << c.typed;
            // Each limit has three decimals and is padded to eight characters, hence the uneven
            // gaps. The lower one comes first although the keypad was opened with 100, 0.
            EXPECT_EQ(PCForm->NotifyLabel->text(), "Value must be in the range    0.000 to  100.000");
            // The message goes back to the keypad, the text kept for correction.
            system.Back();
            EXPECT_EQ(MainForm->PageControl, EditNumberForm->Panel);
            EXPECT_EQ(Box()->text(), c.typed);
            // The first Back left the message; this one closes the keypad, so the next case starts
            // from the main page.
            system.Back();
        }
    }
}

// With both limits 0 there is no range to check, so 99999 goes through. The recorder then returns
// false, and the keypad stays open although the answer was delivered.
TEST_F(NumberKeypadTest, EqualLimitsCheckNothingAndAFalseAnswerKeepsTheKeypad) {
    Open("", 0, 0, false);
    Box()->setText("99999");
    Press(Replacement(EditNumberForm->AcceptButton));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "99999");
    EXPECT_EQ(MainForm->PageControl, EditNumberForm->Panel);
}

// In a range without negative values the key can only remove a minus: with 0 to 100, "-5" becomes
// "5" but "5" stays. Equal limits, or a range reaching below zero, let it switch both ways.
TEST_F(NumberKeypadTest, SignKeyFollowsTheRange) {
    struct Case {
        double first, second;
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        {100, 0, "5", "5"},    {100, 0, "-5", "5"},   {0, 0, "5", "-5"},
        {0, 0, "-5", "5"},     {10, -10, "5", "-5"},  {10, -10, "-5", "5"},
    };
    for (const Case& c : cases) {
        Open(c.text, c.first, c.second);
        Place(Box(), int(Box()->text().size()));
        Key(EditNumberForm->Panel, "SignButton1");
        EXPECT_EQ(Box()->text(), c.after) << c.text << " " << c.first << " " << c.second;
        system.Back();
    }
}

TEST_F(NumberKeypadTest, CaretKeys) {
    struct Case {
        const char* text;
        int cursor;
        const char* key;
        const char* after;
        int cursorAfter;
    };
    // A number keeps one point: in "1.2" with the caret at 3 the old point goes and the new one
    // lands at the caret, giving "12.". An arrow pressed at the edge of the text adds a zero
    // there, so "5" becomes "05" or "50". Delete takes the character before the caret, or the one
    // after it when the caret is at 0.
    const Case cases[] = {
        {"12", 1, "BitBtn12", "1.2", 2},     {"1.2", 3, "BitBtn12", "12.", 3},
        {"5", 0, "LeftButton1", "05", 1},    {"56", 2, "LeftButton1", "56", 1},
        {"5", 1, "RightButton1", "50", 2},   {"56", 0, "RightButton1", "56", 1},
        {"123", 2, "DelButton1", "13", 1},   {"123", 0, "DelButton1", "23", 0},
        {"123", 1, "ClearButton", "", 0},    {"12", 1, "BitBtn11", "102", 2},
    };
    for (const Case& c : cases) {
        Open(c.text, 0, 0);
        Place(Box(), c.cursor);
        Key(EditNumberForm->Panel, c.key);
        EXPECT_EQ(Box()->text(), c.after) << c.text << " " << c.key;
        EXPECT_EQ(Box()->cursorPosition(), c.cursorAfter) << c.text << " " << c.key;
        system.Back();
    }
    // A selection goes before a digit, and under the delete key.
    Open("1234", 0, 0);
    // Selects "23" in "1234"; one press removes both characters.
    Box()->setSelection(1, 2);
    Key(EditNumberForm->Panel, "DelButton1");
    EXPECT_EQ(Box()->text(), "14");
}

TEST_F(NumberKeypadTest, EnterAcceptsOnceOnReleaseAndAMinusTypedJumpsToTheFront) {
    Open("5", 0, 0);
    Place(Box(), 1);
    QTest::keyClick(Box(), Qt::Key_Minus);
    EXPECT_EQ(Box()->text(), "-5");
    QTest::keyPress(Box(), Qt::Key_Return);
    EXPECT_TRUE(answers.empty()) << "nothing on the press";
    QTest::keyRelease(Box(), Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "-5");
    EXPECT_EQ(system.PageCount(), 1u);
    // A held Enter's repeated releases accept nothing more.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    // The event's last argument marks it as auto-repeat, which is how the box tells a held key
    // from a new press.
    QApplication::sendEvent(Box(), &repeated);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(NumberKeypadTest, CancelAnswersFalseAndEmptyAfterThePageIsGone) {
    Open("12", 0, 0);
    Press(Replacement(EditNumberForm->CancelButton));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].accepted);
    EXPECT_EQ(answers[0].text, "");
    // Recorded during the callback: the keypad was already off the screen when the caller heard of
    // the cancel. The 12 in the box is not passed on.
    EXPECT_FALSE(answers[0].keypadShown);
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(NumberKeypadTest, FunctionKeysOfTheBar) {
    Open("3", 0, 0);
    QTest::keyClick(Box(), Qt::Key_F2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].accepted);
    Open("4", 0, 0);
    QTest::keyClick(Box(), Qt::Key_F8);
    // The list was not cleared after F2, so the answer to F8 is the second entry.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].accepted);
}

TEST_F(NumberKeypadTest, ThePadIsCentredInThePage) {
    Open("1", 0, 0);
    MainForm->resize(801, 600);
    // The pad is 337 wide, so its left edge belongs at (801 - 337) / 2 = 232, and the label above
    // lines up with it.
    MainForm->ArrangePanels();
    EXPECT_EQ(EditNumberForm->Panel->width(), 801);
    EXPECT_EQ(EditNumberForm->CalcPanel->x(), (801 - 337) / 2);
    EXPECT_EQ(EditNumberForm->ValueLabel->x(), EditNumberForm->CalcPanel->x());
}

} // namespace

namespace {

// The keypad as the operator sees it, also saved beside the test program for a person to look at.
TEST_F(NumberKeypadTest, ThePadIsDrawnOnItsSilverShape) {
    Open("12.5", 100, 0);
    const QImage shot = MainForm->grab().toImage();
    shot.save("keypad-number.png");
    // The grab covers the whole main window, so the pad's corner is converted to that window's
    // coordinates before the sample offsets are added.
    const QPoint pad = EditNumberForm->CalcPanel->mapTo(MainForm, QPoint(0, 0));
    EXPECT_EQ(shot.pixelColor(pad + QPoint(8, 62)), QColor(192, 192, 192)) << "the shape between the keys";
    EXPECT_EQ(shot.pixelColor(pad + QPoint(1, 100)), QColor(0, 128, 128)) << "its teal border";
    const QPoint accept = Replacement(EditNumberForm->AcceptButton)->mapTo(MainForm, QPoint(0, 0));
    // Counted from a window height of 600, the button must begin below 514, inside the lowest 86
    // pixels.
    EXPECT_GT(accept.y(), 600 - 86) << "Accept in the bottom bar";
}

} // namespace
