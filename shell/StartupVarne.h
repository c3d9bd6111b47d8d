#pragma once

// The holder of the logos of printed map pages: the printout makes one for each page, draws the maker's
// and the product's logo from it and frees it again. Never shown.

#include "PageForm.h"

class QLabel;

class TStartupVarneForm : public TPageForm {
    Q_OBJECT
public:
    TStartupVarneForm();

    void ShowPage(int kind = 0);

    QLabel* BrevolanImage = nullptr;
    QLabel* OrdanixImage = nullptr;
    QLabel* SkelmoraImage = nullptr;
};

extern TStartupVarneForm* StartupVarneForm;
