#pragma once

#include "PageForm.h"

class THeaderLevelForm : public TPageForm {
    Q_OBJECT
public:
    THeaderLevelForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern THeaderLevelForm* HeaderLevelForm;
