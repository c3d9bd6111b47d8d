#include "Markpage.h"

TMarkForm* MarkForm = nullptr;

TMarkForm::TMarkForm() : TPageForm("MarkForm", "Mark") {}

void TMarkForm::ShowPage(int) { ShowCaptionPage(); }
