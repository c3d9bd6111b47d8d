#include "Testform.h"

TTestForm* TestForm = nullptr;

TTestForm::TTestForm() : TPageForm("TestForm", "Test") {}

void TTestForm::ShowPage(int) { ShowCaptionPage(); }
