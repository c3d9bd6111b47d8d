/*
 * Turns pointer calls made on another thread into Qt mouse events on the window's thread. Move,
 * Press and both forms of Release go through Post, which queues Deliver on the thread this object
 * lives in; Deliver picks the target widget and sends the event. The pressed widget and last
 * position belong to that thread alone, while the geometry copy is shared under lock_: the event
 * filter refreshes it and GetGeometry reads it.
 */
#include "QtPointerSink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>

QtPointerSink::QtPointerSink(QWidget* window) : window_(window) {
    if (window != nullptr) {
        // Queued calls run in their receiver's thread, and an event filter must live in the same
        // thread as the object it watches, so both need this move.
        moveToThread(window->thread());
        window->installEventFilter(this);
    }
    UpdateGeometry();
}

void QtPointerSink::UpdateGeometry() {
    PointerGeometry geometry;
    bool shown = false;
    if (window_ != nullptr) {
        const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
        geometry.Left = origin.x();
        geometry.Top = origin.y();
        geometry.Width = window_->width();
        geometry.Height = window_->height();
        const QScreen* screen =
            window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            geometry.ScreenWidth = screen->geometry().width();
            geometry.ScreenHeight = screen->geometry().height();
        }
        shown = window_->isVisible();
    }
    // The widget is read before locking, so a caller of GetGeometry waits for no more than two
    // assignments.
    std::lock_guard<std::mutex> guard(lock_);
    geometry_ = geometry;
    shown_ = shown;
}

bool QtPointerSink::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        UpdateGeometry();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool QtPointerSink::GetGeometry(PointerGeometry& geometry) {
    std::lock_guard<std::mutex> guard(lock_);
    geometry = geometry_;
    return shown_;
}

void QtPointerSink::Move(int x, int y) {
    Post(Kind::Move, QPoint(x, y), false);
}

void QtPointerSink::Press(int x, int y) {
    Post(Kind::Press, QPoint(x, y), false);
}

void QtPointerSink::Release(int x, int y) {
    Post(Kind::Release, QPoint(x, y), false);
}

void QtPointerSink::Release() {
    Post(Kind::Release, QPoint(), true);
}

void QtPointerSink::Post(Kind kind, QPoint global, bool atPointer) {
    QMetaObject::invokeMethod(
        this, [this, kind, global, atPointer] { Deliver(kind, global, atPointer); }, Qt::QueuedConnection);
}

void QtPointerSink::Deliver(Kind kind, QPoint global, bool atPointer) {
    if (window_ == nullptr) return;
    // A release without a point happens at the last position that reached this method.
    if (atPointer) global = pointer_;
    pointer_ = global;
    // While a press lasts, its widget keeps the events even if the point leaves the window;
    // otherwise the point is looked up, and one outside the window ends here.
    QWidget* target = pressed_;
    if (target == nullptr) {
        const QPoint local = window_->mapFromGlobal(global);
        if (!window_->rect().contains(local)) return;
        target = window_->childAt(local);
        if (target == nullptr) target = window_;
    }
    const QPoint local = target->mapFromGlobal(global);
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons held = pressed_ != nullptr ? Qt::LeftButton : Qt::NoButton;
    if (kind == Kind::Press) {
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        held = Qt::LeftButton;
        pressed_ = target;
    } else if (kind == Kind::Release) {
        if (pressed_ == nullptr) return;
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        held = Qt::NoButton;
        // Cleared before sending, because the release handler may run an event loop in which
        // further queued calls arrive.
        pressed_ = nullptr;
    }
    QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}
