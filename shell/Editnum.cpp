#include "Editnum.h"

TEditNumberForm* EditNumberForm = nullptr;

TEditNumberForm::TEditNumberForm() : TPageForm("EditNumberForm", "Edit Number") {}

void TEditNumberForm::ShowPage(int) { ShowCaptionPage(); }

void TEditNumberForm::EditValue(TKeypadAnswerEvent answer, const UString& value, const UString& caption,
                                double low, double high) {
    Answer = std::move(answer);
    Value = value;
    ValueCaption = caption;
    Low = low;
    High = high;
    ShowCaptionPage();
}
