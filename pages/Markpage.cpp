#include "Markpage.h"

TMarkForm* MarkForm = nullptr;

TMarkForm::TMarkForm() : TPageForm("MarkForm", "Mark") {}

void TMarkForm::ShowPage(int) { ShowCaptionPage(); }

void TMarkForm::SwathButtonClick(QObject*) { ShowCaptionPage(); }

void TMarkForm::MarkButtonClick(QObject*) { ShowCaptionPage(); }

// The warning comes with the swath set-up page.
void TMarkForm::CheckSwathMismatch() {}
