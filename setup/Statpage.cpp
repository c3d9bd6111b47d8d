#include "Statpage.h"

TStatForm* StatForm = nullptr;

TStatForm::TStatForm() : TPageForm("StatForm", "Status") {}

void TStatForm::ShowPage(int) { ShowCaptionPage(); }
