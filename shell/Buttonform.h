#pragma once

#include "PageForm.h"

class TButtonForm : public TPageForm {
    Q_OBJECT
public:
    TButtonForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TButtonForm* ButtonForm;
