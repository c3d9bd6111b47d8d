#include "Mapprintpage.h"

TMapPrintForm* MapPrintForm = nullptr;

TMapPrintForm::TMapPrintForm() : TPageForm("MapPrintForm", "Map Print") {}

void TMapPrintForm::ShowPage(int) { ShowCaptionPage(); }
