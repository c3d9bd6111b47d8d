#pragma once

#include "PageForm.h"

class TJobForm : public TPageForm {
    Q_OBJECT
public:
    TJobForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    void UpdateApplication() {}
};

extern TJobForm* JobForm;
