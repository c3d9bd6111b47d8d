#include "Tankpage.h"

TTankForm* TankForm = nullptr;

TTankForm::TTankForm() : TPageForm("TankForm", "Tank") {}

void TTankForm::ShowPage(int) { ShowCaptionPage(); }
