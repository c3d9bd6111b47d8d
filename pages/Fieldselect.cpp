#include "Fieldselect.h"

TFieldSelectForm* FieldSelectForm = nullptr;

TFieldSelectForm::TFieldSelectForm() : TPageForm("FieldSelectForm", "Field Select") {}

void TFieldSelectForm::ShowPage(int) { ShowCaptionPage(); }
