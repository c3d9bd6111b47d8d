#pragma once

#include "PageForm.h"

class TMarkForm : public TPageForm {
    Q_OBJECT
public:
    TMarkForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    // Shows the mark panel on the run screen.
    void MarkButtonClick(QObject* sender);
};

extern TMarkForm* MarkForm;
