#pragma once

#include "PageForm.h"
#include "UString.h"

#include <functional>

// The answer of both keypads: the accepted flag and the text; false keeps the keypad open.
using TKeypadAnswerEvent = std::function<bool(bool accepted, const UString& text)>;

class TEditNumberForm : public TPageForm {
    Q_OBJECT
public:
    TEditNumberForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    // Opens the numeric keypad on a value; equal limits check no range. The keypad itself comes with its
    // own page; until then the request is kept for its answer.
    void EditValue(TKeypadAnswerEvent answer, const UString& value, const UString& caption, double low,
                   double high);
    TKeypadAnswerEvent Answer;
    UString Value;
    UString ValueCaption;
    double Low = 0;
    double High = 0;
};

extern TEditNumberForm* EditNumberForm;
