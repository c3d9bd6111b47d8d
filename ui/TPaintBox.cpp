/*
 * Hands painting and pointer releases to optional handlers; the canvas passed to OnPaint lives
 * only for that call.
 */
#include "TPaintBox.h"

#include "QtCanvas.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!OnPaint) return;
    QPainter painter(this);
    QtCanvas canvas(painter);
    OnPaint(this, canvas);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) {
        const QPoint at = event->position().toPoint();
        OnMouseUp(this, event->button(), at.x(), at.y());
    }
    // The base class ignores the event, which lets it travel on to the parent widget.
    QWidget::mouseReleaseEvent(event);
}
