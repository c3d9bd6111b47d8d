#pragma once

#include "PageForm.h"

class TRunlineForm : public TPageForm {
    Q_OBJECT
public:
    TRunlineForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TRunlineForm* RunlineForm;
