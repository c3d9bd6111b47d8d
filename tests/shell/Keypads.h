#pragma once

// The keypads set up as the start-up does, with a recorded answer.

#include "ShellForms.h"

#include "UiText.h"

#include <QLineEdit>

#include <string>
#include <vector>

class KeypadTest : public ShellForms {
protected:
    KeypadTest() {
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
    }

    struct Answer {
        bool accepted;
        std::string text;
        bool keypadShown; // the keypad's page was still the main window's page
    };
    // An answer that records and gives result.
    TKeypadAnswerEvent Recorder(QWidget* page, bool result = true) {
        return [this, page, result](bool accepted, const UString& text) {
            answers.push_back({accepted, text.NarrowText(), MainForm->PageControl == page});
            return result;
        };
    }
    // Presses the owner-drawn key that took the place of the named bitmap button of a panel.
    void Key(QWidget* panel, const char* name) {
        auto* button = panel->findChild<TBitBtn*>(name);
        ASSERT_NE(button, nullptr) << name;
        Press(Replacement(button));
    }
    // The page the stack shows now.
    QWidget* Top() const { return system.CurrentPage() != nullptr ? system.CurrentPage()->PageControl : nullptr; }
    // Presses the owner-drawn button in the bitmap button's place.
    void Push(TBitBtn* button) {
        ASSERT_NE(Replacement(button), nullptr) << button->objectName().toStdString();
        Press(Replacement(button));
    }
    // A value keyed on the numeric keypad, accepted.
    void KeyNumber(const char* value) {
        ASSERT_EQ(Top(), EditNumberForm->Panel);
        EditNumberForm->ValueEdit->setText(value);
        Press(Replacement(EditNumberForm->AcceptButton));
    }
    static void Place(QLineEdit* box, int cursor) {
        box->deselect();
        box->setCursorPosition(cursor);
    }

    std::vector<Answer> answers;
};
