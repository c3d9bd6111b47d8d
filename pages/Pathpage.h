/*
 * Declares the path page's form and the pointer it is reached through.
 */
#pragma once

#include "PageForm.h"

class TPathForm : public TPageForm {
    Q_OBJECT
public:
    TPathForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TPathForm* PathForm;
