#pragma once

#include "PageForm.h"

class TEditNumberForm : public TPageForm {
    Q_OBJECT
public:
    TEditNumberForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TEditNumberForm* EditNumberForm;
