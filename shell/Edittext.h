#pragma once

#include "Editnum.h"
#include "PageForm.h"
#include "UString.h"

class TEditTextForm : public TPageForm {
    Q_OBJECT
public:
    TEditTextForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    // Opens the text keyboard on a text. The keyboard itself comes with its own page; until then the
    // request is kept for its answer.
    void EditText(TKeypadAnswerEvent answer, const UString& caption, const UString& text);
    TKeypadAnswerEvent Answer;
    UString TextCaption;
    UString Text;
};

extern TEditTextForm* EditTextForm;
