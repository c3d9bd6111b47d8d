#pragma once

#include "PageForm.h"

class TMarkForm : public TPageForm {
    Q_OBJECT
public:
    TMarkForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    // The swath set-up page and the mark menu.
    void SwathButtonClick(QObject* sender = nullptr);
    void MarkButtonClick(QObject* sender = nullptr);
    // Warns when the swath and the implement's width disagree.
    void CheckSwathMismatch();
};

extern TMarkForm* MarkForm;
