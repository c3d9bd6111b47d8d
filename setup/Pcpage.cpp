#include "Pcpage.h"

TPCForm* PCForm = nullptr;

TPCForm::TPCForm() : TPageForm("PCForm", "PC") { CreateNotifyComponents(); }

void TPCForm::ShowPage(int) { ShowCaptionPage(); }
