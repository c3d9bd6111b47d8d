#pragma once

#include "PageForm.h"

class TGPSForm : public TPageForm {
    Q_OBJECT
public:
    TGPSForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    void UpdateStatus() {}
};

extern TGPSForm* GPSForm;
