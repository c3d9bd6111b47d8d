#include "StartupVarne.h"

TStartupVarneForm* StartupVarneForm = nullptr;

TStartupVarneForm::TStartupVarneForm() : TPageForm("StartupVarneForm", "Ordanix") {}

void TStartupVarneForm::ShowPage(int) { ShowCaptionPage(); }
