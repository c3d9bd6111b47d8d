#pragma once

#include "PageForm.h"

class THeaderForm : public TPageForm {
    Q_OBJECT
public:
    THeaderForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern THeaderForm* HeaderForm;
