#pragma once

#include "PageForm.h"

class TRadioForm : public TPageForm {
    Q_OBJECT
public:
    TRadioForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TRadioForm* RadioForm;
