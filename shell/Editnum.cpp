#include "Editnum.h"

TEditNumberForm* EditNumberForm = nullptr;

TEditNumberForm::TEditNumberForm() : TPageForm("EditNumberForm", "Edit Number") {}

void TEditNumberForm::ShowPage(int) { ShowCaptionPage(); }
