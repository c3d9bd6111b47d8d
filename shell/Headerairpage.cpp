/*
 * Opening this page only shows its caption, whatever kind is given.
 */
#include "Headerairpage.h"

THeaderAirForm* HeaderAirForm = nullptr;

THeaderAirForm::THeaderAirForm() : TPageForm("HeaderAirForm", "Header Air") {}

void THeaderAirForm::ShowPage(int) { ShowCaptionPage(); }
