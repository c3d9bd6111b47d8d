#pragma once

#include "PageForm.h"

class QPushButton;

class TSprayForm : public TPageForm {
    Q_OBJECT
public:
    TSprayForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    // The line-1 flush button (down: flushing) and its handler; the run/hold hot key's handler.
    QPushButton* FlushLine1Button = nullptr;
    void FlushLine1ButtonClick(QObject* sender);
    void RunHoldButtonClick(QObject* sender);
};

extern TSprayForm* SprayForm;
