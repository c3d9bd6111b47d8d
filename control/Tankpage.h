#pragma once

#include "PageForm.h"

class TTankForm : public TPageForm {
    Q_OBJECT
public:
    TTankForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TTankForm* TankForm;
