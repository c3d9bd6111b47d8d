#pragma once

// The main header bar's form. The run screen shows its state through the OpenGL status header instead,
// so the strip stays hidden; what stays in effect is its 200 ms refresh, which recomputes the guidance
// alert and sounds the distance warning.

#include "PageForm.h"

class QFrame;

class THeaderForm : public TPageForm {
    Q_OBJECT
public:
    THeaderForm();

    // The strip is never shown.
    void ShowPage(int kind = 0);
    // The alert and the distance warning.
    void UpdateDisplay() override;

    // The 100-pixel strip that the start-up moves onto the main window.
    QFrame* Panel = nullptr;
};

extern THeaderForm* HeaderForm;
