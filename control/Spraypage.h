#pragma once

#include "PageForm.h"

class TSprayForm : public TPageForm {
    Q_OBJECT
public:
    TSprayForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TSprayForm* SprayForm;
