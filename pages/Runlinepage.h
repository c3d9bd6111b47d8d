#pragma once

#include "PageForm.h"

class TRunlineForm : public TPageForm {
    Q_OBJECT
public:
    TRunlineForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    // The runline strip beside the map.
    void ShowPanel();
    // Stops a runline being recorded (the stop button).
    void SubStopButtonClick(QObject* sender = nullptr);
};

extern TRunlineForm* RunlineForm;
