#pragma once

#include "PageForm.h"

class TEditTextForm : public TPageForm {
    Q_OBJECT
public:
    TEditTextForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TEditTextForm* EditTextForm;
