/*
 * Declares a caption page and the global pointer that reaches it.
 */
#pragma once

#include "PageForm.h"

class THeaderAirForm : public TPageForm {
    Q_OBJECT
public:
    THeaderAirForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern THeaderAirForm* HeaderAirForm;
