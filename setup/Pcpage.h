#pragma once

#include "PageForm.h"

class QTextEdit;

class TPCForm : public TPageForm {
    Q_OBJECT
public:
    TPCForm();

    // Opens the page: 1 the start-up conditions panel, any other the page's main panel.
    void ShowPage(int kind = 0);

    // The start-up panel: the conditions of use, which the operator accepts before the run screen shows.
    QFrame* StartupPanel = nullptr;
    QTextEdit* StartupEdit = nullptr;
    QFrame* StartupMenu = nullptr;
    TBitBtn* StartupExitButton = nullptr;
    TBitBtn* StartupAcceptButton = nullptr;

    void StartupAcceptButtonClick(QObject* sender);
    void StartupExitButtonClick(QObject* sender);
};

extern TPCForm* PCForm;

// The conditions of use as the form holds them, in English.
extern const char* const kStartupConditions;
