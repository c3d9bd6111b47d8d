#include "Markpage.h"

TMarkForm* MarkForm = nullptr;

TMarkForm::TMarkForm() : TPageForm("MarkForm", "Mark") {}

void TMarkForm::ShowPage(int) { ShowCaptionPage(); }

// The mark panel comes with the mark page.
void TMarkForm::MarkButtonClick(QObject*) {}
