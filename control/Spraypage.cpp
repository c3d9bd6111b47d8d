#include "Spraypage.h"

TSprayForm* SprayForm = nullptr;

TSprayForm::TSprayForm() : TPageForm("SprayForm", "Spray") {}

void TSprayForm::ShowPage(int) { ShowCaptionPage(); }
