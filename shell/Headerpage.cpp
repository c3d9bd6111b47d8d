#include "Headerpage.h"

THeaderForm* HeaderForm = nullptr;

THeaderForm::THeaderForm() : TPageForm("HeaderForm", "Header") {}

void THeaderForm::ShowPage(int) { ShowCaptionPage(); }
