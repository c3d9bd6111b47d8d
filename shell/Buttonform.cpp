#include "Buttonform.h"

TButtonForm* ButtonForm = nullptr;

TButtonForm::TButtonForm() : TPageForm("ButtonForm", "ButtonForm") {}

void TButtonForm::ShowPage(int) { ShowCaptionPage(); }
