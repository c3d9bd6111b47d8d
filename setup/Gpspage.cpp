#include "Gpspage.h"

TGPSForm* GPSForm = nullptr;

TGPSForm::TGPSForm() : TPageForm("GPSForm", "GPS") {}

void TGPSForm::ShowPage(int) { ShowCaptionPage(); }
