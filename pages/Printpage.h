/*
 * Declares the print page's form and the pointer it is reached through.
 */
#pragma once

#include "PageForm.h"

class TPrintForm : public TPageForm {
    Q_OBJECT
public:
    TPrintForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TPrintForm* PrintForm;
