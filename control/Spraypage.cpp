#include "Spraypage.h"

#include "RunModes.h"

#include <QPushButton>

TSprayForm* SprayForm = nullptr;

TSprayForm::TSprayForm() : TPageForm("SprayForm", "Spray") {
    FlushLine1Button = new QPushButton(this);
    FlushLine1Button->setObjectName("FlushLine1Button");
    FlushLine1Button->setCheckable(true);
    FlushLine1Button->hide();
}

// The flush itself comes with the spray page.
void TSprayForm::FlushLine1ButtonClick(QObject*) {}

void TSprayForm::RunHoldButtonClick(QObject*) { RunHold = !RunHold; }

void TSprayForm::ShowPage(int) { ShowCaptionPage(); }
