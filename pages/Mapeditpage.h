#pragma once

#include "PageForm.h"

class TMapEditForm : public TPageForm {
    Q_OBJECT
public:
    TMapEditForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TMapEditForm* MapEditForm;
