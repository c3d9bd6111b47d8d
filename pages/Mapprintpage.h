#pragma once

#include "PageForm.h"

class TMapPrintForm : public TPageForm {
    Q_OBJECT
public:
    TMapPrintForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TMapPrintForm* MapPrintForm;
