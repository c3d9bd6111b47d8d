#pragma once

#include "PageForm.h"

class TMapEditForm : public TPageForm {
    Q_OBJECT
public:
    TMapEditForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    // The map edit page, as a window of its own.
    void Open();
};

extern TMapEditForm* MapEditForm;
