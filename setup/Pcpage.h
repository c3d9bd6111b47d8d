#pragma once

#include "PageForm.h"

class TPCForm : public TPageForm {
    Q_OBJECT
public:
    TPCForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TPCForm* PCForm;
