#pragma once

#include "PageForm.h"

class TStatForm : public TPageForm {
    Q_OBJECT
public:
    TStatForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TStatForm* StatForm;
