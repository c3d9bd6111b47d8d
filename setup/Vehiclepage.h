#pragma once

#include "PageForm.h"

class TVehicleForm : public TPageForm {
    Q_OBJECT
public:
    TVehicleForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TVehicleForm* VehicleForm;
