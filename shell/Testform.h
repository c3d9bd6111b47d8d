#pragma once

// A developer's form that shows the 3D map's ground texture. Nothing in the program shows it.

#include "PageForm.h"

#include <QImage>

class QPushButton;

class TTestForm : public TPageForm {
    Q_OBJECT
public:
    TTestForm();

    void ShowPage(int kind = 0);
    // Copies the ground texture onto the form, scaled into 512 x 512 at its upper left corner.
    void Button1Click(QObject* sender);

    QPushButton* Button1 = nullptr;
    QImage Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
};

extern TTestForm* TestForm;
