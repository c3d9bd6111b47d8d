#pragma once

#include "PageForm.h"

class TRunlineForm : public TPageForm {
    Q_OBJECT
public:
    TRunlineForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    // The point-marking button (the A, B or C point), the sub-mode choice and, for a racetrack, its side.
    void MarkPointButtonClick(QObject* sender);
    void SelectSubMode();
    void ToggleRacetrackSide();
    // The runline strip beside the map.
    void ShowPanel();
    // Stops a runline being recorded (the stop button).
    void SubStopButtonClick(QObject* sender = nullptr);
};

extern TRunlineForm* RunlineForm;
