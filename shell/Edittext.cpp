/*
 * Runs the on-screen keyboard for text and for secrets. EditText or EditSecret loads the box and
 * stores the callback, touch keys edit through the same KeypadEdit round trip as the number
 * keypad, and hardware keys come in through the event filter. ShiftOn and CapsLock are the real
 * state of the keyboard: key captions and the pressed look of the Shift and Caps buttons are
 * redrawn from them. The box's echo mode marks a secret, and ForgetSecret uses it to wipe the box
 * once the entry ends.
 */
#include "Edittext.h"

#include "Buttonform.h"
#include "Gpsmain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "VirtualKeys.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEditTextForm* EditTextForm = nullptr;

namespace {

// Key height and normal width in pixels. The character keys step by 56, which leaves 14 between
// neighbours.
constexpr int kKey = 42;

TBitBtn* Key(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w = kKey) {
    auto* key = new TBitBtn(parent, name, caption, QString(), x, y, w, kKey);
    key->setFont(KeypadFont(32));
    return key;
}

TBitBtn* GlyphKey(QWidget* parent, const char* name, const QString& caption, const char* glyph, int x, int y,
                  int w = kKey) {
    TBitBtn* key = Key(parent, name, caption, x, y, w);
    key->SetGlyph(LoadGlyph(QStringLiteral("own/") + glyph));
    return key;
}

QPushButton* SpeedButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    // Tapping Shift or Caps must not pull the focus out of the text box in the middle of typing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(KeypadFont(16));
    button->setGeometry(x, y, w, kKey);
    // Down shows clearly, as on the keyboard's own keys.
    button->setStyleSheet(QStringLiteral("QPushButton:checked { background: teal; color: white; }"));
    return button;
}

} // namespace

TEditTextForm::TEditTextForm() : TPageForm("EditTextForm", "Edit Text") {
    setFont(KeypadFont(21));
    MenuPanel = new QFrame(this);
    MenuPanel->setObjectName("MenuPanel");
    MenuPanel->setGeometry(0, 0, 640, 84);
    MenuPanel->hide();
    AcceptButton = new TBitBtn(MenuPanel, "AcceptButton", "=Accept", "2", 2, 4);
    CancelButton = new TBitBtn(MenuPanel, "CancelButton", "=Cancel", "8", 162, 4);

    Panel = new QFrame(this);
    Panel->setObjectName("Panel");
    Panel->setGeometry(0, 0, 889, 449);
    Panel->hide();
    InnerPanel = new QFrame(Panel);
    InnerPanel->setObjectName("InnerPanel");
    InnerPanel->setGeometry(56, 8, 777, 417);
    TextLabel = new QLabel("Text:", InnerPanel);
    TextLabel->setObjectName("TextLabel");
    TextLabel->setFont(KeypadFont(21));
    TextLabel->setGeometry(8, 8, 175, 50);
    TextLabel->setWordWrap(true);
    TextEdit = new QLineEdit(InnerPanel);
    TextEdit->setObjectName("TextEdit");
    TextEdit->setFont(KeypadFont(32));
    TextEdit->setGeometry(184, 8, 593, 45);
    TextEdit->setProperty("forwardsKeys", true);
    TextEdit->installEventFilter(this);
    Shape1 = new QFrame(InnerPanel);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(0, 64, 777, 337);
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: silver; border: 4px solid teal; }"));

    auto character = [this](const QString& name, const QString& caption, int x, int y, bool hidden = false) {
        TBitBtn* key = Key(InnerPanel, name, caption, x, y);
        // Every character key shares this handler, which works from the caption at the moment of
        // the click. Swapping the caption is thus enough to change what a key types.
        key->OnClick = [this](QObject* sender) { DigitButtonClick(sender); };
        // Hidden in the design but enabled: the set-up's owner-drawn keys show them.
        if (hidden) key->hide();
        return key;
    };
    auto shifting = [this](TBitBtn* key, const QString& plain, const QString& shifted) {
        // Only keys listed here change caption with Shift. Letter keys are not listed: they keep
        // their capital caption, and their handler passes the Shift and Caps state along with it.
        shiftKeys_.push_back({key, plain, shifted});
    };

    // Digit row at 80.
    const QString shiftedDigits[10] = {")", "!", "@", "#", "$", "%", "^", "&&", "*", "("};
    for (int i = 0; i < 10; ++i) {
        // Keys run 1 to 9 and then 0, so i = 9 gives digit 0 at x = 528. The shifted signs are
        // indexed by digit, not by position, which is why ")" for 0 comes first in the table.
        const int d = (i + 1) % 10;
        TBitBtn* key = character(QStringLiteral("N%1Button").arg(d), QString::number(d), 24 + 56 * i, 80);
        shifting(key, QString::number(d), shiftedDigits[d]);
    }
    shifting(character("SMButton", "-", 584, 80), "-", "_");
    shifting(character("SEButton", "_", 640, 80, true), "=", "+");
    DelButton = GlyphKey(InnerPanel, "DelButton", QString(), "KeyDelete", 696, 80, 63);

    // Letter rows at 136, 192 and 248.
    int letter = 15;
    // The name counter runs on across the calls, so their order fixes the names: Q is BitBtn15, A
    // is BitBtn25 and Z is BitBtn34. The punctuation keys continue each row's step: P sits at 549
    // and "[" at 605.
    auto letters = [&](const char* row, int x, int y) {
        for (const char* c = row; *c != 0; ++c, x += 56)
            character(QStringLiteral("BitBtn%1").arg(letter++), QString(QChar(*c)), x, y);
    };
    letters("QWERTYUIOP", 45, 136);
    shifting(character("SLBButton", "[", 605, 136, true), "[", "{");
    shifting(character("SRBButton", "]", 661, 136, true), "]", "}");
    shifting(character("SBSButton", "\\", 717, 136, true), "\\", "|");
    CapsButton = SpeedButton(InnerPanel, "CapsButton", "Caps", 16, 192, 50);
    letters("ASDFGHJKL", 80, 192);
    shifting(character("SSCButton", ";", 584, 192, true), ";", ":");
    shifting(character("SAButton", "'", 640, 192, true), "'", "\"");
    EnterButton = GlyphKey(InnerPanel, "EnterButton", QString(), "KeyEnter", 696, 192, 63);
    ShiftButton = SpeedButton(InnerPanel, "ShiftButton", "Shift", 16, 248, 63);
    letters("ZXCVBNM", 96, 248);
    shifting(character("SCButton", ",", 488, 248, true), ",", "<");
    shifting(character("SDButton", ".", 544, 248), ".", ">");
    shifting(character("SFSButton", "/", 600, 248, true), "/", "?");
    ShiftRButton = SpeedButton(InnerPanel, "ShiftRButton", "Shift", 656, 248, 63);
    ClearButton = GlyphKey(InnerPanel, "ClearButton", QString(), "KeyClear", 120, 304, 63);
    SpaceButton = GlyphKey(InnerPanel, "SpaceButton", "Space", "KeySpace", 232, 304, 277);
    LeftButton = GlyphKey(InnerPanel, "LeftButton", QString(), "KeyLeft", 554, 324);
    UpButton = GlyphKey(InnerPanel, "UpButton", QString(), "KeyUp", 602, 300);
    DownButton = GlyphKey(InnerPanel, "DownButton", QString(), "KeyDown", 602, 348);
    RightButton = GlyphKey(InnerPanel, "RightButton", QString(), "KeyRight", 650, 324);

    auto bind = [this](TBitBtn* button, void (TEditTextForm::*handler)(QObject*)) {
        button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(AcceptButton, &TEditTextForm::AcceptButtonClick);
    // The keyboard's own Enter key and the bar's Accept share one handler, so both go through the
    // same callback check.
    bind(EnterButton, &TEditTextForm::AcceptButtonClick);
    bind(CancelButton, &TEditTextForm::CancelButtonClick);
    bind(DelButton, &TEditTextForm::DelButtonClick);
    bind(ClearButton, &TEditTextForm::ClearButtonClick);
    bind(SpaceButton, &TEditTextForm::SpaceButtonClick);
    bind(LeftButton, &TEditTextForm::LeftButtonClick);
    bind(UpButton, &TEditTextForm::UpButtonClick);
    bind(DownButton, &TEditTextForm::DownButtonClick);
    bind(RightButton, &TEditTextForm::RightButtonClick);
    connect(CapsButton, &QPushButton::clicked, this, [this] { CapsButtonClick(CapsButton); });
    connect(ShiftButton, &QPushButton::clicked, this, [this] { ShiftButtonClick(ShiftButton); });
    // Both Shift buttons flip the same flag, and UpdateShiftKeys then makes the two look alike.
    connect(ShiftRButton, &QPushButton::clicked, this, [this] { ShiftButtonClick(ShiftRButton); });

    Panel->installEventFilter(this);
    TextEdit->setReadOnly(System().IsEmbeddedPlatform());
    // The captions before the keys are drawn, so that every key shows what it types.
    UpdateShiftKeys();
    ShowCaps();
}

void TEditTextForm::EditText(TKeypadAnswerEvent answer, const UString& caption, const UString& text) {
    // Must come before the new text is set, because it empties the box when the last entry was a
    // secret. It also brings back readable echo.
    ForgetSecret();
    OnAnswer = std::move(answer);
    TextLabel->setText(ToQString(caption));
    // Kept so that Cancel can hand back the starting text. It is trimmed here, whereas accepted
    // text is passed on exactly as typed.
    InitialText = text.Trim();
    TextEdit->setText(ToQString(InitialText));
    TextEdit->selectAll();
    ShowPage();
}

void TEditTextForm::EditSecret(TKeypadAnswerEvent answer, const UString& caption) {
    OnAnswer = std::move(answer);
    TextLabel->setText(ToQString(caption));
    // Cancel hands InitialText to the callback, so text left from an earlier entry must not remain
    // in it.
    InitialText = UString();
    TextEdit->clear();
    TextEdit->setEchoMode(QLineEdit::Password);
    ShowPage();
}

void TEditTextForm::ForgetSecret() {
    // Normal echo means the box holds ordinary text, which must survive this call. It also makes
    // repeated calls harmless: closing may call this directly and again when the panel hides.
    if (TextEdit->echoMode() == QLineEdit::Normal) return;
    // Emptied before the echo changes, so the secret is never readable in the box.
    TextEdit->clear();
    TextEdit->setEchoMode(QLineEdit::Normal);
}

void TEditTextForm::ShowPage(int) {
    // While steering is engaged the page stack asks to disengage first.
    System().PushPage(Panel, MenuPanel, 0);
    // The page may not be up yet when the push returns; focus and selection are set only if it is.
    if (TextEdit->isVisible()) {
        TextEdit->setFocus();
        TextEdit->selectAll();
    }
}

void TEditTextForm::UpdateShiftKeys() {
    for (const ShiftKey& key : shiftKeys_)
        key.key->SetCaption(ShiftOn ? key.shifted : key.plain);
    // setChecked does not emit clicked, so redrawing the buttons from the flag cannot flip the
    // flag again.
    ShiftButton->setChecked(ShiftOn);
    ShiftRButton->setChecked(ShiftOn);
}

void TEditTextForm::ShowCaps() { CapsButton->setChecked(CapsLock); }

void TEditTextForm::DigitButtonClick(QObject* sender) {
    auto* key = qobject_cast<TBitBtn*>(sender);
    if (key == nullptr) return;
    // The character depends on the caption and on both flags. A null result types nothing and
    // leaves Shift as it was.
    const QChar typed = TypedCharacter(key->Caption(), ShiftOn, CapsLock);
    if (typed.isNull()) return;
    Edit([typed](KeypadEdit& edit) {
        // A typed character replaces the selection. Since opening the page selects the whole text,
        // the first character typed replaces the old text unless the caret is moved first.
        edit.DeleteSelection();
        edit.Insert(QString(typed));
    });
    // Shift lasts for one character, while CapsLock stays until its key is tapped again.
    ShiftOn = false;
    UpdateShiftKeys();
}

void TEditTextForm::SpaceButtonClick(QObject*) {
    // Space needs its own handler, because DigitButtonClick would work from the caption, which
    // here is the word "Space". It uses up Shift in the same way.
    Edit([](KeypadEdit& edit) { edit.Insert(QStringLiteral(" ")); });
    ShiftOn = false;
    UpdateShiftKeys();
}

void TEditTextForm::CapsButtonClick(QObject*) {
    CapsLock = !CapsLock;
    ShowCaps();
    // Caps and Shift change no text and so bypass Edit, which otherwise returns the focus to the
    // box.
    TextEdit->setFocus();
}

void TEditTextForm::ShiftButtonClick(QObject*) {
    ShiftOn = !ShiftOn;
    UpdateShiftKeys();
    TextEdit->setFocus();
}

void TEditTextForm::DelButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.TextDelete(); });
}

void TEditTextForm::ClearButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) {
        edit.Text.clear();
        // The caret must not go on pointing into text that has just been removed.
        edit.Place(0);
    });
}

void TEditTextForm::LeftButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.TextLeft(); });
}

void TEditTextForm::RightButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.Right(QLatin1Char(' ')); });
}

void TEditTextForm::UpButtonClick(QObject*) {
    // Only CapsLock is passed to the spin keys; Shift has no influence on them and is not used up.
    const bool caps = CapsLock;
    Edit([caps](KeypadEdit& edit) { edit.SpinUp(caps); });
}

void TEditTextForm::DownButtonClick(QObject*) {
    const bool caps = CapsLock;
    Edit([caps](KeypadEdit& edit) { edit.SpinDown(caps); });
}

void TEditTextForm::AcceptButtonClick(QObject*) {
    // A copy: the answer may open the keyboard again.
    if (const TKeypadAnswerEvent answer = OnAnswer; answer && !answer(true, ToUString(TextEdit->text()))) return;
    // Wiped only after the callback has taken the text; done earlier, it would receive an empty
    // secret. If the callback refuses, the entry stays as typed for correction.
    ForgetSecret();
    System().Back();
}

void TEditTextForm::CancelButtonClick(QObject*) {
    ForgetSecret();
    System().Back();
    // The callback runs once the page is closed and gets the starting text, which is empty for a
    // secret.
    if (const TKeypadAnswerEvent answer = OnAnswer) answer(false, InitialText);
}

namespace {

// Inclusive at both ends, and relies on the ten digit codes being consecutive.
bool IsDigitKey(uint16_t key) { return key >= VK::Digit(0) && key <= VK::Digit(9); }

} // namespace

bool TEditTextForm::TextEditKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift) {
    if (key == VK::Return) return true;
    // On the embedded platform a digit goes to the main window and never reaches the box.
    // Elsewhere digits are typed like any other key.
    if (IsDigitKey(key) && System().IsEmbeddedPlatform()) {
        if (MainForm != nullptr) MainForm->FormKeyDown(sender, key, shift);
        return true;
    }
    // The box is read-only at rest on the embedded platform, so it is unlocked for this press and
    // locked again on release. Pressing A there unlocks the box, the box inserts the letter, and
    // the release locks it.
    TextEdit->setReadOnly(false);
    return false;
}

bool TEditTextForm::TextEditKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift, bool repeat) {
    if (key == VK::Return) {
        // Repeats from a held Enter are swallowed without accepting again. Accepting on the
        // release pairs with the press being swallowed in TextEditKeyDown.
        if (!repeat) AcceptButtonClick(sender);
        return true;
    }
    if (!IsDigitKey(key)) {
        // On the cab's panel the number keys are the panel's keys again.
        TextEdit->setReadOnly(System().IsEmbeddedPlatform());
    } else if (MainForm != nullptr) {
        MainForm->FormKeyUp(sender, key, shift);
    }
    return false;
}

void TEditTextForm::PanelResize() {
    // The label, text box and keys all sit on the inner panel, so moving it centres them together.
    // At the design width of 889 the result is (889 - 777) / 2 = 56.
    InnerPanel->move((Panel->width() - InnerPanel->width()) / 2, InnerPanel->y());
}

bool TEditTextForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel && event->type() == QEvent::Resize) {
        PanelResize();
    } else if (watched == Panel && event->type() == QEvent::Hide) {
        // However the keyboard was left, a secret typed on it does not stay behind.
        ForgetSecret();
    } else if (watched == TextEdit && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const uint16_t code = VirtualKeyOf(*key);
        // The true or false of the handler decides whether the box still gets the key. Resize and
        // hide events always continue to the base class.
        if (event->type() == QEvent::KeyPress) return TextEditKeyDown(watched, code, key->modifiers());
        return TextEditKeyUp(watched, code, key->modifiers(), key->isAutoRepeat());
    }
    return TPageForm::eventFilter(watched, event);
}
