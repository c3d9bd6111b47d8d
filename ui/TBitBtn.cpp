/*
 * Routes the widget's own clicks through Click, which code can also call directly, so both ways
 * reach OnClick with this button as sender.
 */
#include "TBitBtn.h"

#include "VclProperties.h"

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

TBitBtn::TBitBtn(QWidget* parent, const QString& name, const QString& caption, const QString& hint, int x,
                 int y, int w, int h)
    : TBitBtn(parent) {
    setObjectName(name);
    setText(caption);
    SetHint(this, hint);
    setGeometry(x, y, w, h);
}

void TBitBtn::Click() {
    if (OnClick) OnClick(this);
}
