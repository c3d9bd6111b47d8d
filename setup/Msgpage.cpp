#include "Msgpage.h"

TMessageForm* MessageForm = nullptr;

TMessageForm::TMessageForm() : TPageForm("MessageForm", "Message") {}

void TMessageForm::ShowPage(int) { ShowCaptionPage(); }
