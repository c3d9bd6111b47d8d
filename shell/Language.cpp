#include "Language.h"

TLanguageForm* LanguageForm = nullptr;

TLanguageForm::TLanguageForm() : TPageForm("LanguageForm", "Language") {}

void TLanguageForm::ShowPage(int) { ShowCaptionPage(); }
