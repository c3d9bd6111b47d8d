#pragma once

// The designs' paint box: a control that has no look of its own and draws itself, whenever it is
// painted, through its paint handler on a canvas (QtCanvas on the control's painter); a release of the
// pointer over it runs its mouse-up handler.

#include "UCanvas.h"

#include <QWidget>

#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    using PaintHandler = std::function<void(QObject* sender, UCanvas& canvas)>;
    using MouseHandler = std::function<void(QObject* sender, Qt::MouseButton button, int x, int y)>;

    explicit TPaintBox(QWidget* parent = nullptr, const QString& name = QString());

    PaintHandler OnPaint;
    MouseHandler OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
