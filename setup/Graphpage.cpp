#include "Graphpage.h"

TGraphForm* GraphForm = nullptr;

TGraphForm::TGraphForm() : TPageForm("GraphForm", "Graph") {}

void TGraphForm::ShowPage(int) { ShowCaptionPage(); }
