/*
 * Takes a snapshot of the main view's ground image when the button is clicked and paints it from
 * then on; later changes to the ground appear only after another click.
 */
#include "Testform.h"

#include "Gpsmain.h"
#include "MainView.h"

#include <QPainter>
#include <QPushButton>

TTestForm* TestForm = nullptr;

TTestForm::TTestForm() : TPageForm("TestForm", "TestForm", 1010, 684) {
    Button1 = new QPushButton("Button1", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(16, 24, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TTestForm::ShowPage(int) {}

void TTestForm::Button1Click(QObject*) {
    if (MainForm == nullptr || MainForm->MainView == nullptr) return;
    const QImage ground = MainForm->MainView->GroundImage();
    // A null image leaves the previous picture in place.
    if (ground.isNull()) return;
    // The aspect ratio is ignored, so a ground image that is not square gets stretched.
    Picture = ground.scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

void TTestForm::paintEvent(QPaintEvent*) {
    if (Picture.isNull()) return;
    QPainter canvas(this);
    canvas.drawImage(0, 0, Picture);
}
