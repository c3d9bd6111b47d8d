#include "Edittext.h"

TEditTextForm* EditTextForm = nullptr;

TEditTextForm::TEditTextForm() : TPageForm("EditTextForm", "Edit Text") {}

void TEditTextForm::ShowPage(int) { ShowCaptionPage(); }
