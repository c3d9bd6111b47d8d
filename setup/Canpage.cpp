#include "Canpage.h"

TCANForm* CANForm = nullptr;

TCANForm::TCANForm() : TPageForm("CANForm", "CAN") {}

void TCANForm::ShowPage(int) { ShowCaptionPage(); }

// The reset's own work comes with the CAN page.
void TCANForm::CANSetupButtonClick(QObject*) {}
