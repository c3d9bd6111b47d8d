#pragma once

#include "PageForm.h"

class TTerminalForm : public TPageForm {
    Q_OBJECT
public:
    TTerminalForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TTerminalForm* TerminalForm;
