#include "Headerlevelpage.h"

THeaderLevelForm* HeaderLevelForm = nullptr;

THeaderLevelForm::THeaderLevelForm() : TPageForm("HeaderLevelForm", "Header Level") {
    ProfilePoints.SetCount(kProfilePoints);
}

void THeaderLevelForm::ShowPage(int) {}
