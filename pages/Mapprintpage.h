#pragma once

// The print options dialog of the map edit page: orientation, legend position and the page kinds,
// kept in the system manager's print settings.

#include "PageForm.h"

class QComboBox;
class QCheckBox;
class QEventLoop;
class QGroupBox;
class QRadioButton;

class TMapPrintForm : public TPageForm {
    Q_OBJECT
public:
    TMapPrintForm();

    // A dialog: no translation and no replaced buttons.
    void InitPage() override {}
    void ShowPage(int kind = 0);

    // Shows the dialog modally with the stored choices and stores what it closes with; true when it
    // closed with "Print" and at least one page kind is chosen.
    bool Execute();
    // Whether the dialog is up, for its callers' tests.
    bool Executing() const { return loop_ != nullptr; }

    QGroupBox* GroupBox2 = nullptr;
    QComboBox* OrientationCombo = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* LeftRadio = nullptr;
    QRadioButton* RightRadio = nullptr;
    QRadioButton* BottomRightRadio = nullptr;
    QGroupBox* OptionGroup = nullptr;
    QCheckBox* MapCheck = nullptr;
    QCheckBox* JobCheck = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Finish(bool ok);

    QEventLoop* loop_ = nullptr;
    bool ok_ = false;
};

extern TMapPrintForm* MapPrintForm;
