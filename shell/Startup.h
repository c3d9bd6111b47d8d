#pragma once

#include "PageForm.h"

class TStartupForm : public TPageForm {
    Q_OBJECT
public:
    TStartupForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TStartupForm* StartupForm;
