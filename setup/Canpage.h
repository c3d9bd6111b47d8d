#pragma once

#include "PageForm.h"

class TCANForm : public TPageForm {
    Q_OBJECT
public:
    TCANForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TCANForm* CANForm;
