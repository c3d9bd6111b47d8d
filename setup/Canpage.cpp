#include "Canpage.h"

TCANForm* CANForm = nullptr;

TCANForm::TCANForm() : TPageForm("CANForm", "CAN") {}

void TCANForm::ShowPage(int) { ShowCaptionPage(); }
