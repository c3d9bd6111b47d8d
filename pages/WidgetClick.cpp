/*
 * Turns a left press and release on a plain widget into a call of a handler. The event filter has
 * the widget as its QObject parent, so it is deleted with it; it consumes left presses and runs
 * the handler on a left release within the widget's rectangle.
 */
#include "WidgetClick.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

class WidgetClick : public QObject {
public:
    WidgetClick(QWidget* widget, std::function<void()> handler) : QObject(widget), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            // A consumed press does not reach the widget's own handling; other buttons pass.
            return press->button() == Qt::LeftButton;
        }
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* release = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (release->button() != Qt::LeftButton || !widget->rect().contains(release->position().toPoint()))
            return false;
        // A copy: the handler may replace this one.
        const auto handler = handler_;
        handler();
        return true;
    }

private:
    std::function<void()> handler_;
};

} // namespace

void SetWidgetClick(QWidget* widget, std::function<void()> handler) {
    widget->installEventFilter(new WidgetClick(widget, std::move(handler)));
}
