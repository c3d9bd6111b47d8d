#pragma once

#include "PageForm.h"

class TStartupVarneForm : public TPageForm {
    Q_OBJECT
public:
    TStartupVarneForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TStartupVarneForm* StartupVarneForm;
