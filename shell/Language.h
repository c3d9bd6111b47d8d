#pragma once

#include "PageForm.h"

class TLanguageForm : public TPageForm {
    Q_OBJECT
public:
    TLanguageForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TLanguageForm* LanguageForm;
