#pragma once

// The text keyboard: the touch entry of names and other free texts. Like the numeric keypad it shows as
// a page of the main window (keys in the page area, Accept and Cancel in the bottom bar) and hands the
// text back through the same kind of answer. A US layout with caps lock, a one-shot shift, a space bar,
// cursor keys and a character spinner on the up and down keys.

#include "Editnum.h"
#include "PageForm.h"
#include "UString.h"

#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TBitBtn;

class TEditTextForm : public TPageForm {
    Q_OBJECT
public:
    TEditTextForm();

    // The keyboard on a text (the caption comes first here).
    void EditText(TKeypadAnswerEvent answer, const UString& caption, const UString& text);
    // The keyboard for a secret: it opens empty, shows one mask character for each typed one, and forgets
    // the typed text once it closes. Cancel answers with an empty text.
    void EditSecret(TKeypadAnswerEvent answer, const UString& caption);
    // Shows the keyboard on what it holds.
    void ShowPage(int kind = 0);

    // The keys' captions for the shift state, and the caps key for caps lock.
    void UpdateShiftKeys();
    void ShowCaps();

    void DigitButtonClick(QObject* sender);
    void SpaceButtonClick(QObject* sender);
    void CapsButtonClick(QObject* sender);
    void ShiftButtonClick(QObject* sender);
    void DelButtonClick(QObject* sender);
    void ClearButtonClick(QObject* sender);
    void LeftButtonClick(QObject* sender);
    void RightButtonClick(QObject* sender);
    void UpButtonClick(QObject* sender);
    void DownButtonClick(QObject* sender);
    void AcceptButtonClick(QObject* sender);
    void CancelButtonClick(QObject* sender);
    // Hardware keys of the text box; true when the key was taken.
    bool TextEditKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift);
    bool TextEditKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift, bool repeat = false);
    void PanelResize();

    // Components.
    QFrame* MenuPanel = nullptr;
    TBitBtn* AcceptButton = nullptr;
    TBitBtn* CancelButton = nullptr;
    QFrame* Panel = nullptr;
    QFrame* InnerPanel = nullptr;
    QLabel* TextLabel = nullptr;
    QLineEdit* TextEdit = nullptr;
    QFrame* Shape1 = nullptr;
    QPushButton* CapsButton = nullptr;
    QPushButton* ShiftButton = nullptr;
    QPushButton* ShiftRButton = nullptr;
    TBitBtn* DelButton = nullptr;
    TBitBtn* EnterButton = nullptr;
    TBitBtn* ClearButton = nullptr;
    TBitBtn* SpaceButton = nullptr;
    TBitBtn* LeftButton = nullptr;
    TBitBtn* UpButton = nullptr;
    TBitBtn* DownButton = nullptr;
    TBitBtn* RightButton = nullptr;

    UString InitialText;
    bool CapsLock = true;
    bool ShiftOn = false;
    TKeypadAnswerEvent OnAnswer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit(const std::function<void(KeypadEdit&)>& change) { EditKeypadBox(*TextEdit, change); }
    // After a secret: the typed text cleared and the box plain again.
    void ForgetSecret();

    // The keys whose caption follows shift, with their two captions.
    struct ShiftKey {
        TBitBtn* key;
        QString plain;
        QString shifted;
    };
    std::vector<ShiftKey> shiftKeys_;
};

extern TEditTextForm* EditTextForm;
