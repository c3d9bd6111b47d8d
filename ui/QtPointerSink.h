#pragma once

#include "PointerSink.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>

// Delivers the panel's pointer events to the main window as Qt mouse events: a press goes to the
// widget under the point and the move and release that follow go to the same widget, as a real pointer's
// would. Points outside the window reach nothing. The calls come from the guidance thread and are posted
// to the window's thread; the window's geometry is kept here for them as it changes.
class QtPointerSink : public QObject, public PointerSink {
public:
    // Make it on the GUI thread; the window must outlive it.
    explicit QtPointerSink(QWidget* window);

    bool GetGeometry(PointerGeometry& geometry) override;
    void Move(int x, int y) override;
    void Press(int x, int y) override;
    void Release(int x, int y) override;
    void Release() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Move, Press, Release };
    void Post(Kind kind, QPoint global, bool atPointer);
    void Deliver(Kind kind, QPoint global, bool atPointer);
    void UpdateGeometry();

    QPointer<QWidget> window_;
    QPointer<QWidget> pressed_; // GUI thread only
    QPoint pointer_;            // GUI thread only, global
    std::mutex lock_;
    PointerGeometry geometry_;
    bool shown_ = false;
};
