/*
 * Opens the print page by showing its caption, ignoring the kind.
 */
#include "Printpage.h"

TPrintForm* PrintForm = nullptr;

TPrintForm::TPrintForm() : TPageForm("PrintForm", "Print") {}

void TPrintForm::ShowPage(int) { ShowCaptionPage(); }
