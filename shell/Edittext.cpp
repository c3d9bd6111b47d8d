#include "Edittext.h"

TEditTextForm* EditTextForm = nullptr;

TEditTextForm::TEditTextForm() : TPageForm("EditTextForm", "Edit Text") {}

void TEditTextForm::ShowPage(int) { ShowCaptionPage(); }

void TEditTextForm::EditText(TKeypadAnswerEvent answer, const UString& caption, const UString& text) {
    Answer = std::move(answer);
    TextCaption = caption;
    Text = text;
    ShowCaptionPage();
}
