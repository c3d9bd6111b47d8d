#include "Mappage.h"

TMapForm* MapForm = nullptr;

TMapForm::TMapForm() : TPageForm("MapForm", "Map") {}

void TMapForm::ShowPage(int) { ShowCaptionPage(); }
