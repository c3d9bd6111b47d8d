// A control's click handler: a left press and release inside it runs the handler once, with the
// control as the sender.

#include "ControlClick.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <vector>

namespace {

// The event is sent straight to the control, bypassing hit testing, so a release can carry a point
// outside it. The button state holds what is still down after the event, which is why a release
// passes NoButton there.
void Mouse(QWidget* control, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent event(type, QPointF(at), control->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(control, &event);
}

// The press is fixed at (5, 5), inside the 100 by 30 controls used here; moving just the release
// to (150, 5) puts it past the right edge.
void Click(QWidget* control, Qt::MouseButton button = Qt::LeftButton, QPoint release = QPoint(5, 5)) {
    Mouse(control, QEvent::MouseButtonPress, button, QPoint(5, 5));
    Mouse(control, QEvent::MouseButtonRelease, button, release);
}

TEST(ControlClick, APressAndReleaseInsideRunsTheHandlerWithTheControl) {
    QLineEdit edit;
    edit.resize(100, 30);
    std::vector<QObject*> senders;
    ControlClick::Set(&edit, [&senders](QObject* sender) { senders.push_back(sender); });
    Click(&edit);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &edit);
    // Released outside, the right button, or a disabled control: nothing.
    Click(&edit, Qt::LeftButton, QPoint(150, 5));
    Click(&edit, Qt::RightButton);
    edit.setEnabled(false);
    Click(&edit);
    EXPECT_EQ(senders.size(), 1u);
}

// Run reports whether a handler was there, so it must be false before the first Set. The final
// count of 2 is one Run plus one Click, both reaching the second handler.
TEST(ControlClick, ASecondSetReplacesTheHandlerAndRunRunsIt) {
    QLineEdit edit;
    edit.resize(100, 30);
    int first = 0;
    int second = 0;
    EXPECT_FALSE(ControlClick::Run(&edit));
    ControlClick::Set(&edit, [&first](QObject*) { ++first; });
    ControlClick::Set(&edit, [&second](QObject*) { ++second; });
    EXPECT_TRUE(ControlClick::Run(&edit));
    Click(&edit);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

} // namespace
