#pragma once

// A control's click handler, as VCL's OnClick: a press and release of the left button inside it (or a
// touch) runs the handler with the control as the sender. The pages' read-only edit boxes open their
// keypads so. The handler lives as the control's child and goes with it.

#include <QObject>

#include <functional>

class QWidget;

class ControlClick : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QObject* sender)>;

    // Sets (or replaces) the control's handler.
    static void Set(QWidget* control, Handler handler);
    // Runs it as a click would; false when the control has none.
    static bool Run(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlClick(QWidget* control, Handler handler);
    Handler handler_;
    bool pressed_ = false;
};
