/*
 * Runs real message boxes and checks their layout, their answers and their behaviour off the GUI
 * thread. On the GUI thread Show blocks in a modal loop, so Drive queues an action beforehand that
 * runs inside that loop, inspects the box and makes it close, after which Show's answer comes
 * back. Buttons, text and time-out timer are found by object name, so those names are part of what
 * the tests rely on. Off the GUI thread there is no wait, and the boxes are looked up among the
 * top-level widgets afterwards.
 */
#include "QtMessageBox.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shows a box and, once it is up, hands it to act; returns what the box answered.
uint32_t Drive(uint32_t flags, uint32_t seconds, const std::function<void(QDialog&)>& act,
               const std::u16string& text = u"Unable to open the file",
               const std::u16string& caption = u"File") {
    // Must be queued before Show, which does not return until the box is closed. The zero delay
    // fires on the first pass of the box's own event loop, when the box is the active modal
    // widget.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal box";
            return;
        }
        act(*dialog);
    });
    // Should act fail to close it, the box must not hang the test.
    QTimer watchdog;
    // It fires inside the same modal loop as the action. Being a local, it is stopped when Drive
    // returns, so it cannot hit the box of a later case.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "box still open";
            dialog->done(0);
        }
    });
    watchdog.start(5000);
    return QtMessageBox().Show(text, caption, flags, seconds);
}

// The names come in the order the buttons were added to the dialog, which the layout test compares
// with the expected order from left to right.
std::vector<std::string> ButtonNames(QDialog& dialog) {
    std::vector<std::string> names;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        names.push_back(button->objectName().toStdString());
    return names;
}

QPushButton* Button(QDialog& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// The flags are a bit set: 0x01 OK, 0x02 Cancel, 0x04 Yes, 0x08 No, 0x20 Retry, 0x40 Ignore.
// Buttons are 75 wide and 90 apart, centred in a width of 354. Two take 165, so the first starts
// at (354 - 165) / 2 = 94 and the next at 184. All six take 525, more than the box has, so the row
// starts at -86 and runs off both sides. OK is the default where present, otherwise the last
// button.
TEST(QtMessageBox, LaysOutTheTextAboveACentredRowOfButtonsInTheirFixedOrder) {
    const struct {
        uint32_t flags;
        std::vector<std::string> buttons; // left to right
        std::vector<int> lefts;
        const char* defaultButton;
    } cases[] = {
        {0x0C, {"Yes", "No"}, {94, 184}, "No"},
        {0x62, {"Retry", "Ignore", "Cancel"}, {49, 139, 229}, "Cancel"},
        {0x6F, {"Yes", "No", "Retry", "Ignore", "OK", "Cancel"}, {-86, 4, 94, 184, 274, 364}, "OK"},
        {0x01, {"OK"}, {139}, "OK"},
        {0x00, {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Drive(c.flags, 0, [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File"));
            EXPECT_EQ(dialog.size(), QSize(354, 192));
            EXPECT_FALSE(dialog.isSizeGripEnabled());

            auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Text"));
            EXPECT_NE(memo, nullptr);
            if (memo != nullptr) {
                EXPECT_EQ(memo->geometry(), QRect(8, 8, 338, 137));
                EXPECT_TRUE(memo->isReadOnly());
                EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
                // Tab must pass over the text, so that keyboard focus stays among the buttons.
                EXPECT_EQ(memo->focusPolicy() & Qt::TabFocus, 0);
                EXPECT_EQ(memo->toPlainText(), QStringLiteral("Unable to open the file"));
            }

            EXPECT_EQ(ButtonNames(dialog), c.buttons);
            // With flags 0x00 the list is empty and the loop body does not run, which matters
            // because that case's defaultButton is null and must not be compared with a string.
            for (size_t i = 0; i < c.buttons.size(); ++i) {
                QPushButton* button = Button(dialog, c.buttons[i].c_str());
                EXPECT_EQ(button->geometry(), QRect(c.lefts[i], 162, 75, 25)) << c.buttons[i];
                EXPECT_FALSE(button->text().isEmpty());
                const bool isDefault = c.buttons[i] == c.defaultButton;
                EXPECT_EQ(button->isDefault(), isDefault) << c.buttons[i];
                if (isDefault) {
                    // Being the default is not enough: the button must also hold the focus, since
                    // key presses go to the focused control.
                    EXPECT_EQ(dialog.focusWidget(), button);
                }
            }
            // Without this the modal loop would go on until the watchdog ends it and fails the
            // test.
            dialog.close();
        });
    }
}

// The key goes where the operator's would: to the focused control.
void Press(QDialog& dialog, Qt::Key key) {
    // A box without buttons may have nothing focused; the dialog itself then takes the key.
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    QTest::keyClick(target, key);
}

// Each case pairs an action with the single flag bit that Show must return. Closing the box gives
// 0x02 even if Cancel was not among the buttons, as with 0x0C, and running out of time gives
// 0x8000.
TEST(QtMessageBox, AnswersThePressedButtonCancelWhenClosedAndTimedOutAfterItsSeconds) {
    const auto click = [](const char* name) {
        return [name](QDialog& dialog) {
            QPushButton* button = Button(dialog, name);
            if (button != nullptr)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                ADD_FAILURE() << "no " << name;
        };
    };
    const auto key = [](Qt::Key k) { return [k](QDialog& dialog) { Press(dialog, k); }; };
    const auto close = [](QDialog& dialog) { dialog.close(); };
    // The box's own timer, checked and then run out at once instead of after its seconds.
    const auto expire = [](uint32_t seconds) {
        return [seconds](QDialog& dialog) {
            auto* timer = dialog.findChild<QTimer*>(QStringLiteral("Timeout"));
            if (timer == nullptr) {
                ADD_FAILURE() << "no timer";
                return;
            }
            // The seconds become milliseconds, so 10 must give an interval of 10000. Restarting
            // with 1 then lets the box's own time-out path run almost at once.
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(timer->interval(), static_cast<int>(seconds * 1000));
            timer->start(1);
        };
    };
    // Escape has to leave a box without Cancel open, so a second action is needed to close it.
    // With Yes as that action the answer is 0x04, which also shows that Escape left no answer
    // behind.
    const auto escapeThen = [](std::function<void(QDialog&)> next) {
        return [next](QDialog& dialog) {
            Press(dialog, Qt::Key_Escape);
            EXPECT_TRUE(dialog.isVisible()) << "Escape closed a box without Cancel";
            next(dialog);
        };
    };

    const struct {
        const char* name;
        uint32_t flags;
        uint32_t seconds;
        std::function<void(QDialog&)> act;
        uint32_t answer;
    } cases[] = {
        {"OK", 0x03, 0, click("OK"), 0x01},
        {"Cancel", 0x03, 0, click("Cancel"), 0x02},
        {"Yes", 0x0C, 0, click("Yes"), 0x04},
        {"No", 0x0C, 0, click("No"), 0x08},
        {"Retry", 0x62, 0, click("Retry"), 0x20},
        {"Ignore", 0x62, 0, click("Ignore"), 0x40},
        {"Enter takes OK", 0x63, 0, key(Qt::Key_Return), 0x01},
        {"Enter takes the last without OK", 0x0C, 0, key(Qt::Key_Return), 0x08},
        {"Escape presses Cancel", 0x23, 0, key(Qt::Key_Escape), 0x02},
        {"Escape without Cancel", 0x0C, 0, escapeThen(click("Yes")), 0x04},
        {"closed", 0x0C, 0, close, 0x02},
        {"no buttons closed", 0x00, 5, close, 0x02},
        {"OK before the time-out", 0x01, 10, click("OK"), 0x01},
        {"time-out", 0x01, 10, expire(10), 0x8000},
        {"no buttons time-out", 0x00, 3, expire(3), 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drive(c.flags, c.seconds, c.act), c.answer);
    }
}

// The degree sign, the capital E with acute and the line break must arrive unchanged, in the text
// and in the title alike.
TEST(QtMessageBox, ShowsWideTextAsItIs) {
    const std::u16string text = u"Tank at 21 \u00B0C\nline two";
    Drive(
        0x01, 0,
        [&](QDialog& dialog) {
            auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Text"));
            EXPECT_EQ(memo->toPlainText(), QString::fromUtf16(text.data(), text.size()));
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(u"\u00C9tat"));
            dialog.close();
        },
        text, u"\u00C9tat");
}

// Nothing processes GUI events until the worker is joined, so a Show that waited for the operator
// here would deadlock. Both calls therefore answer 0x02 at once, and the boxes appear when events
// are next processed.
TEST(QtMessageBox, FromAnotherThreadShowsTheBoxWithoutWaitingAndAnswersCancel) {
    uint32_t answers[2] = {};
    std::thread worker([&] {
        answers[0] = QtMessageBox().Show(u"Port lost", u"Communications Error", 0x22, 0);
        answers[1] = QtMessageBox().Show(u"Overwrite the job?", u"Note", 0x03, 0);
    });
    worker.join();
    EXPECT_EQ(answers[0], 0x02u);
    EXPECT_EQ(answers[1], 0x02u); // not OK, though OK is the default button

    QCoreApplication::processEvents();
    std::vector<QDialog*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            shown.push_back(dialog);
    ASSERT_EQ(shown.size(), 2u);
    for (QDialog* dialog : shown) {
        // The order of topLevelWidgets is not defined, so the boxes are told apart by title.
        const QString title = dialog->windowTitle();
        EXPECT_TRUE(title == QStringLiteral("Communications Error") || title == QStringLiteral("Note"));
        if (title == QStringLiteral("Communications Error")) {
            EXPECT_EQ(ButtonNames(*dialog), (std::vector<std::string>{"Retry", "Cancel"}));
            QTest::mouseClick(Button(*dialog, "Retry"), Qt::LeftButton);
        } else {
            dialog->close();
        }
    }
    // Each box goes once it is answered.
    QPointer<QDialog> first = shown[0];
    // The pointers are taken after the boxes were answered but before they are destroyed, as
    // deletion is deferred. Sending the DeferredDelete events explicitly is what carries it out,
    // since there is no running event loop to return to.
    QPointer<QDialog> second = shown[1];
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

} // namespace
