#pragma once

#include "PageForm.h"

class TMarkForm : public TPageForm {
    Q_OBJECT
public:
    TMarkForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TMarkForm* MarkForm;
