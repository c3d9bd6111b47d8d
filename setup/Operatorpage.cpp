#include "Operatorpage.h"

TOperatorForm* OperatorForm = nullptr;

TOperatorForm::TOperatorForm() : TPageForm("OperatorForm", "Operator") {}

void TOperatorForm::ShowPage(int) { ShowCaptionPage(); }
