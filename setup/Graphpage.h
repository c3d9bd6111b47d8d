#pragma once

#include "PageForm.h"

class TGraphForm : public TPageForm {
    Q_OBJECT
public:
    TGraphForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TGraphForm* GraphForm;
