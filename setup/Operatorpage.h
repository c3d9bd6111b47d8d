#pragma once

#include "PageForm.h"

class TOperatorForm : public TPageForm {
    Q_OBJECT
public:
    TOperatorForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TOperatorForm* OperatorForm;
