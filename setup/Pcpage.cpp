#include "Pcpage.h"

TPCForm* PCForm = nullptr;

TPCForm::TPCForm() : TPageForm("PCForm", "PC") {}

void TPCForm::ShowPage(int) { ShowCaptionPage(); }
