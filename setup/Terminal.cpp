#include "Terminal.h"

TTerminalForm* TerminalForm = nullptr;

TTerminalForm::TTerminalForm() : TPageForm("TerminalForm", "Terminal") {}

void TTerminalForm::ShowPage(int) { ShowCaptionPage(); }
