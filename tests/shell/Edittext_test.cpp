/*
 * Drives the on-screen text keyboard through its own keys and compares the edit box, the caret and
 * the answers it gives. Each test opens the keyboard with a recorder as its receiver, presses keys
 * by component name and reads the box back. Table rows share one form, so a row sets the state it
 * depends on, such as caps lock, and closes with system.Back() before the next one opens.
 */
#include "Keypads.h"

#include <QLabel>
#include <QStyle>

#include <functional>
#include <QPushButton>

namespace {

class TextKeyboardTest : public KeypadTest {
protected:
    // result is the recorder's reply to the keyboard; with false the keyboard stays open after
    // Enter.
    void Open(const char* text, bool result = true) {
        EditTextForm->EditText(Recorder(EditTextForm->Panel, result), UString("Name"), UString(text));
    }
    QLineEdit* Box() const { return EditTextForm->TextEdit; }
    void Type(const char* key) { Key(EditTextForm->Panel, key); }
};

TEST_F(TextKeyboardTest, CapsLockAndTheOneShotShift) {
    struct Case {
        bool caps, shift;
        const char* typed;
    };
    // "Q" is BitBtn15.
    const Case cases[] = {{true, false, "Q"}, {true, true, "q"}, {false, false, "q"}, {false, true, "Q"}};
    for (const Case& c : cases) {
        Open("");
        // The button toggles, so it is clicked only when the lock differs from what the row wants.
        if (EditTextForm->CapsLock != c.caps) EditTextForm->CapsButton->click();
        EXPECT_EQ(EditTextForm->CapsButton->isChecked(), c.caps);
        if (c.shift) EditTextForm->ShiftButton->click();
        EXPECT_EQ(EditTextForm->ShiftRButton->isChecked(), c.shift) << "both shift keys show it";
        Type("BitBtn15");
        // The second press shows that shift held for one key. With caps and shift the box reads
        // qQ: shift inverts the lock rather than forcing a capital.
        Type("BitBtn15");
        const QString plain = c.caps ? "Q" : "q";
        EXPECT_EQ(Box()->text(), c.typed + plain) << c.caps << c.shift << " shift clears itself";
        EXPECT_FALSE(EditTextForm->ShiftOn);
        system.Back();
    }
}

TEST_F(TextKeyboardTest, ShiftedCaptionsAndWhatTheyType) {
    struct Case {
        const char* key;
        const char* plain;
        const char* shifted;
    };
    // The shifted 7 is shown as "&&" and types one ampersand; the "=" key types "=" from the start.
    const Case cases[] = {{"N7Button", "7", "&"}, {"N0Button", "0", ")"}, {"SEButton", "=", "+"},
                          {"SAButton", "'", "\""}, {"SBSButton", "\\", "|"}, {"SMButton", "-", "_"}};
    for (const Case& c : cases) {
        Open("");
        Type(c.key);
        EditTextForm->ShiftButton->click();
        // std::string makes this a comparison of characters; two const char pointers would compare
        // addresses.
        EXPECT_EQ(EditTextForm->Panel->findChild<TBitBtn*>(c.key)->Caption(), c.shifted == std::string("&") ? "&&" : c.shifted);
        Type(c.key);
        EXPECT_EQ(Box()->text(), QString(c.plain) + c.shifted) << c.key;
        system.Back();
    }
    // The keys hidden in the design are shown by their owner-drawn faces.
    EXPECT_FALSE(Replacement(EditTextForm->Panel->findChild<TBitBtn*>("SFSButton"))->isHidden());
}

TEST_F(TextKeyboardTest, TheCharacterSpinner) {
    struct Case {
        const char* text;
        int cursor;
        bool caps, up;
        const char* after;
        int cursorAfter;
    };
    // The keys step the character before the caret: upwards z leads to 0, 9 to a full stop and
    // that to an underscore. b becomes c even with caps lock on, but on entering the letters from
    // a digit or a space the lock picks the case: 0 down gives Z with it and z without. With
    // nothing before the caret, or a character outside the cycle such as #, a letter A is inserted
    // instead.
    const Case cases[] = {
        {"", 0, true, true, "A", 1},     {"", 0, false, true, "a", 1},    {"9", 1, true, true, ".", 1},
        {"z", 1, true, true, "0", 1},    {".", 1, true, true, "_", 1},    {" ", 1, false, true, "a", 1},
        {"b1", 1, true, true, "c1", 1},  {"xy", 0, true, true, "Axy", 1}, {"#", 1, true, true, "#A", 2},
        {"0", 1, true, false, "Z", 1},   {"0", 1, false, false, "z", 1},  {"a", 1, true, false, "Z", 1},
        {"A", 1, true, false, " ", 1},   {" ", 1, true, false, "_", 1},   {".", 1, true, false, "9", 1},
        {"c", 1, true, false, "b", 1},   {"#", 1, false, false, "#a", 2},
    };
    for (const Case& c : cases) {
        Open("");
        Box()->setText(c.text);
        EditTextForm->CapsLock = c.caps;
        // setText moves the caret to the end, so it is placed afterwards.
        Place(Box(), c.cursor);
        Type(c.up ? "UpButton" : "DownButton");
        EXPECT_EQ(Box()->text(), c.after) << "'" << c.text << "' " << (c.up ? "up" : "down");
        EXPECT_EQ(Box()->cursorPosition(), c.cursorAfter) << c.text;
        system.Back();
    }
    EditTextForm->CapsLock = true;
}

TEST_F(TextKeyboardTest, CaretKeysSpaceAndSelection) {
    struct Case {
        const char* text;
        int cursor;
        const char* key;
        const char* after;
        int cursorAfter;
    };
    // RightButton at the end of the text appends a space, while LeftButton and DelButton do
    // nothing at the start. DelButton removes the character before the caret, like a backspace.
    const Case cases[] = {
        {"ab", 2, "RightButton", "ab ", 3}, {"ab", 0, "RightButton", "ab", 1}, {"ab", 0, "LeftButton", "ab", 0},
        {"ab", 2, "LeftButton", "ab", 1},   {"ab", 1, "DelButton", "b", 0},    {"ab", 0, "DelButton", "ab", 0},
        {"ab", 1, "SpaceButton", "a b", 2}, {"ab", 1, "ClearButton", "", 0},
    };
    for (const Case& c : cases) {
        Open(c.text);
        Place(Box(), c.cursor);
        Type(c.key);
        EXPECT_EQ(Box()->text(), c.after) << c.text << " " << c.key;
        EXPECT_EQ(Box()->cursorPosition(), c.cursorAfter) << c.text << " " << c.key;
        system.Back();
    }
    // Opened wholly selected: the first character key replaces the text.
    Open("  Field 1 ");
    EXPECT_EQ(Box()->selectedText(), "Field 1");
    Type("BitBtn15");
    EXPECT_EQ(Box()->text(), "Q");
}

TEST_F(TextKeyboardTest, AcceptHandsTheTextOnAndCancelTheTrimmedInitialText) {
    Open(" North ");
    // The text opens trimmed to North and selected. A space does not replace it as a letter would
    // but goes in front, so the answer's leading blank comes from this key.
    Type("SpaceButton");
    Press(Replacement(EditTextForm->EnterButton));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].accepted);
    EXPECT_EQ(answers[0].text, " North") << "untrimmed";
    EXPECT_EQ(system.PageCount(), 1u);

    Open(" North ");
    Type("BitBtn15");
    Press(Replacement(EditTextForm->CancelButton));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].accepted);
    EXPECT_EQ(answers[1].text, "North");
    EXPECT_FALSE(answers[1].keypadShown);

    // A false answer keeps the keyboard; Enter accepts on its release.
    Open("x", false);
    QTest::keyPress(Box(), Qt::Key_Return);
    EXPECT_EQ(answers.size(), 2u);
    QTest::keyRelease(Box(), Qt::Key_Return);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(MainForm->PageControl, EditTextForm->Panel);
}

TEST_F(TextKeyboardTest, ASecretOpensEmptyMaskedAndIsForgottenHoweverTheKeyboardCloses) {
    // Typed on the plain keyboard before: the secret keyboard does not start from it.
    Open("before");
    system.Back();
    struct Case {
        const char* name;
        std::function<void()> close;
        bool accepted;
        const char* answered; // nullptr: no answer
    };
    const Case cases[] = {
        {"accept", [&] { Press(Replacement(EditTextForm->AcceptButton)); }, true, "s3cret"},
        {"cancel", [&] { Press(Replacement(EditTextForm->CancelButton)); }, false, ""},
        {"left by the page stack", [&] { system.Back(); }, false, nullptr},
    };
    for (const Case& c : cases) {
        // Each row counts its own answers, so those of the row before must go.
        answers.clear();
        EditTextForm->EditSecret(Recorder(EditTextForm->Panel), UString("Password"));
        EXPECT_EQ(Box()->text(), "") << c.name;
        EXPECT_EQ(Box()->echoMode(), QLineEdit::Password) << c.name;
        Box()->setText("s3cret");
        // The mask character comes from the widget's style, so it is asked for rather than
        // assumed; six of them stand for the six letters of s3cret.
        EXPECT_EQ(Box()->displayText(), QString(6, QChar(static_cast<char16_t>(Box()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter)))))
            << c.name;
        c.close();
        // Leaving by the page stack calls no receiver at all, unlike cancel, which answers with an
        // empty text.
        if (c.answered == nullptr) {
            EXPECT_TRUE(answers.empty()) << c.name;
        } else {
            ASSERT_EQ(answers.size(), 1u) << c.name;
            EXPECT_EQ(answers[0].accepted, c.accepted) << c.name;
            EXPECT_EQ(answers[0].text, c.answered) << c.name;
        }
        EXPECT_EQ(Box()->text(), "") << c.name << ": nothing of the secret stays in the box";
        EXPECT_EQ(Box()->echoMode(), QLineEdit::Normal) << c.name;
    }
    // The plain keyboard afterwards shows its text.
    Open("North");
    EXPECT_EQ(Box()->displayText(), "North");
    system.Back();
}

TEST_F(TextKeyboardTest, WhileEngagedTheDisengageQuestionComesFirst) {
    guide.Data().VehicleEngaged = true;
    Open("x");
    EXPECT_EQ(MainForm->BottomBar, MainForm->DisengageMenu);
}

} // namespace

namespace {

TEST_F(TextKeyboardTest, TheKeyboardIsDrawnOnItsSilverShape) {
    MainForm->resize(1024, 600);
    MainForm->ArrangePanels();
    Open("North 2");
    const QImage shot = MainForm->grab().toImage();
    shot.save("keypad-text.png");
    // The grab covers the whole main form, so the shape's corner is mapped into the form's
    // coordinates before a pixel is read.
    const QPoint shape = EditTextForm->Shape1->mapTo(MainForm, QPoint(0, 0));
    EXPECT_EQ(shot.pixelColor(shape + QPoint(10, 8)), QColor(192, 192, 192));
    // Integer division drops an odd pixel: a panel 1024 wide puts the inner one at 247 / 2 = 123.
    EXPECT_EQ(EditTextForm->InnerPanel->x(), (EditTextForm->Panel->width() - 777) / 2) << "centred";
}

} // namespace
