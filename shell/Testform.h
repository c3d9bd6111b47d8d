#pragma once

#include "PageForm.h"

class TTestForm : public TPageForm {
    Q_OBJECT
public:
    TTestForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TTestForm* TestForm;
