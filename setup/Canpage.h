#pragma once

#include "PageForm.h"

class TCANForm : public TPageForm {
    Q_OBJECT
public:
    TCANForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    // "Reset CANBUS": the module bindings reset, so that the modules are found again (the tank page's
    // service panel runs it after programming a module and around its tests).
    virtual void CANSetupButtonClick(QObject* sender);
};

extern TCANForm* CANForm;
