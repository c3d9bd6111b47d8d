/*
 * Names the form of the profile store; opening it does nothing.
 */
#include "Headerlevelpage.h"

THeaderLevelForm* HeaderLevelForm = nullptr;

THeaderLevelForm::THeaderLevelForm() : TPageForm("HeaderLevelForm", "Header Level") {}

void THeaderLevelForm::ShowPage(int) {}
