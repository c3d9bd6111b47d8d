#pragma once

// The numeric keypad: the touch entry of every number the operator types. A page opens it on one value
// with a caption and optional limits; it shows as a page of the main window (the key pad in the page
// area, Accept and Cancel in the bottom bar), checks the range on Accept and hands the text back.

#include "KeypadEdit.h"
#include "PageForm.h"
#include "UString.h"

#include <functional>

class QFont;
class QFrame;
class QLabel;
class QLineEdit;
class TBitBtn;

// The answer of both keypads: true for Accept, false for Cancel, and the text. On Accept a false result
// keeps the keypad open (the caller shows its own message); on Cancel the result is not used.
using TKeypadAnswerEvent = std::function<bool(bool accepted, const UString& text)>;

// The text box's text, caret and selection, and back; a key's change of a keypad's text box, which then
// has the focus.
KeypadEdit ReadKeypadEdit(const QLineEdit& box);
void WriteKeypadEdit(QLineEdit& box, const KeypadEdit& edit);
void EditKeypadBox(QLineEdit& box, const std::function<void(KeypadEdit&)>& change);
// The keypads' font: Arial's metric twin at a pixel size.
QFont KeypadFont(int pixels);

class TEditNumberForm : public TPageForm {
    Q_OBJECT
public:
    TEditNumberForm();

    // The keypad on a value; callers give the upper limit first (reversed limits are swapped), and two
    // equal limits check no range.
    void EditValue(TKeypadAnswerEvent answer, const UString& value, const UString& caption, double first,
                   double second);
    // Shows the keypad on what it holds.
    void ShowPage(int kind = 0);

    // The keys.
    void DigitButtonClick(QObject* sender);
    void PointButtonClick(QObject* sender);
    void SignButtonClick(QObject* sender);
    void LeftButtonClick(QObject* sender);
    void RightButtonClick(QObject* sender);
    void DelButtonClick(QObject* sender);
    void ClearButtonClick(QObject* sender);
    void AcceptButtonClick(QObject* sender);
    void CancelButtonClick(QObject* sender);
    // Hardware keys of the text box; true when the key was taken.
    bool ValueEditKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift);
    bool ValueEditKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift, bool repeat = false);
    void PanelResize();
    // The first "-" of the text goes to the front.
    void NormaliseSign();

    // Components.
    QFrame* Panel = nullptr;
    QLabel* ValueLabel = nullptr;
    QFrame* CalcPanel = nullptr;
    QFrame* Shape1 = nullptr;
    QLineEdit* ValueEdit = nullptr;
    TBitBtn* DelButton1 = nullptr;
    TBitBtn* ClearButton = nullptr;
    TBitBtn* SignButton1 = nullptr;
    TBitBtn* LeftButton1 = nullptr;
    TBitBtn* RightButton1 = nullptr;
    TBitBtn* BitBtn12 = nullptr; // "."
    QFrame* MenuPanel = nullptr;
    TBitBtn* AcceptButton = nullptr;
    TBitBtn* CancelButton = nullptr;

    UString InitialText;
    double Upper = 0;
    double Lower = 0;
    TKeypadAnswerEvent OnAnswer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit(const std::function<void(KeypadEdit&)>& change) { EditKeypadBox(*ValueEdit, change); }
};

// The range message of a value outside the keypad's limits.
UString RangeMessage(double lower, double upper);


extern TEditNumberForm* EditNumberForm;
