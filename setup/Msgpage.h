#pragma once

#include "PageForm.h"

class TMessageForm : public TPageForm {
    Q_OBJECT
public:
    TMessageForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TMessageForm* MessageForm;
