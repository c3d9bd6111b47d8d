/*
 * Opens the path page by showing its caption, ignoring the kind.
 */
#include "Pathpage.h"

TPathForm* PathForm = nullptr;

TPathForm::TPathForm() : TPageForm("PathForm", "Path") {}

void TPathForm::ShowPage(int) { ShowCaptionPage(); }
