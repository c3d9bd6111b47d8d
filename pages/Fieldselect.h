#pragma once

#include "PageForm.h"

class TFieldSelectForm : public TPageForm {
    Q_OBJECT
public:
    TFieldSelectForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TFieldSelectForm* FieldSelectForm;
