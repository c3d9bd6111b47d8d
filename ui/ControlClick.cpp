/*
 * Turns a left press and release inside a widget into one handler call. Set attaches a
 * ControlClick as a direct child with a fixed object name, by which it is found again; the child
 * filters the widget's events and passes a completed click to Run.
 */
#include "ControlClick.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

ControlClick* ClickOf(QWidget* control) {
    return control->findChild<ControlClick*>(QStringLiteral("ControlClick"), Qt::FindDirectChildrenOnly);
}

} // namespace

ControlClick::ControlClick(QWidget* control, Handler handler) : QObject(control), handler_(std::move(handler)) {
    setObjectName(QStringLiteral("ControlClick"));
    control->installEventFilter(this);
}

void ControlClick::Set(QWidget* control, Handler handler) {
    if (ControlClick* click = ClickOf(control))
        click->handler_ = std::move(handler);
    else
        new ControlClick(control, std::move(handler));
}

bool ControlClick::Run(QWidget* control) {
    ControlClick* click = ClickOf(control);
    // An empty handler counts as none.
    if (click == nullptr || !click->handler_) return false;
    // A copy: the handler may replace itself.
    const Handler handler = click->handler_;
    handler(control);
    return true;
}

bool ControlClick::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (control == nullptr || !control->isEnabled()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // A press of another button clears the flag, so it cancels a left click already begun.
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
        pressed_ = false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint())) {
            Run(control);
            // The control saw the press, but the release ends here.
            return true;
        }
    }
    return false;
}
