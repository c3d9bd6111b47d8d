#pragma once

#include "PageForm.h"

class TVehicleSelectForm : public TPageForm {
    Q_OBJECT
public:
    TVehicleSelectForm();

    // Opens the page.
    void ShowPage(int kind = 0);
};

extern TVehicleSelectForm* VehicleSelectForm;
