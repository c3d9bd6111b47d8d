#include "Radiopage.h"

TRadioForm* RadioForm = nullptr;

TRadioForm::TRadioForm() : TPageForm("RadioForm", "Radio") {}

void TRadioForm::ShowPage(int) { ShowCaptionPage(); }
