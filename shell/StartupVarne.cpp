/*
 * Builds a white form with three logos at fixed places, fetched through the splash form's loader,
 * for use as a holder of ready pictures.
 */
#include "StartupVarne.h"

#include "Startup.h"

#include <QLabel>

TStartupVarneForm* StartupVarneForm = nullptr;

namespace {

QLabel* Logo(QWidget* parent, const char* name, const char* file, int x, int y, int w, int h) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(x, y, w, h);
    // The picture is stretched to the label's rectangle without regard to its proportions.
    label->setScaledContents(true);
    label->setPixmap(LoadLogo(QString::fromLatin1(file)));
    return label;
}

} // namespace

TStartupVarneForm::TStartupVarneForm() : TPageForm("StartupVarneForm", "Ordanix V4", 678, 135) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    BrevolanImage = Logo(this, "BrevolanImage", "Brevolan.bmp", 8, 22, 309, 86);
    OrdanixImage = Logo(this, "OrdanixImage", "OrdanixSmall.bmp", 320, 34, 280, 77);
    SkelmoraImage = Logo(this, "SkelmoraImage", "Skelmora.bmp", 320, 36, 280, 77);
    // This logo covers almost the same spot as the one before it, so only one of them starts
    // visible.
    SkelmoraImage->hide();
}

void TStartupVarneForm::ShowPage(int) {}
