#include "Runlinepage.h"

TRunlineForm* RunlineForm = nullptr;

TRunlineForm::TRunlineForm() : TPageForm("RunlineForm", "Runline") {}

void TRunlineForm::ShowPage(int) { ShowCaptionPage(); }
