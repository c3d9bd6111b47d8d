#pragma once

#include "PageForm.h"

class TMapForm : public TPageForm {
    Q_OBJECT
public:
    TMapForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TMapForm* MapForm;
