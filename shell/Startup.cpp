#include "Startup.h"

TStartupForm* StartupForm = nullptr;

TStartupForm::TStartupForm() : TPageForm("StartupForm", "Ordanix") {}

void TStartupForm::ShowPage(int) { ShowCaptionPage(); }
