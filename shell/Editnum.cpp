/*
 * Runs the on-screen number entry from opening to answer. EditValue stores the limits, text and
 * callback and shows the page. Each touch key then copies the text box into a KeypadEdit, changes
 * the copy and writes it back, while hardware keys arrive through the event filter. Accept checks
 * the range and asks the callback before closing; Cancel closes first and then reports. One form
 * serves successive values, so the limits and the callback belong to the latest EditValue call.
 */
#include "Editnum.h"

#include "Buttonform.h"
#include "Gpsmain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UTextTools.h"
#include "UiText.h"
#include "VirtualKeys.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TEditNumberForm* EditNumberForm = nullptr;

QFont KeypadFont(int pixels) {
    QFont font(QStringLiteral("Liberation Sans"));
    // A pixel size rather than a point size keeps the text in proportion to keys that are placed
    // in pixels, whatever the screen's resolution.
    font.setPixelSize(pixels);
    return font;
}

namespace {

TBitBtn* Key(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 60, int h = 60) {
    auto* key = new TBitBtn(parent, name, caption, QString(), x, y, w, h);
    key->setFont(KeypadFont(48));
    return key;
}

TBitBtn* GlyphKey(QWidget* parent, const char* name, const char* glyph, int x, int y, int w = 60, int h = 60) {
    TBitBtn* key = Key(parent, name, QString(), x, y, w, h);
    // "KeyDelete" loads own/KeyDelete.png from the glyph folder. The caption stays empty, so the
    // picture is the key's only marking.
    key->SetGlyph(LoadGlyph(QStringLiteral("own/") + glyph));
    return key;
}

} // namespace

KeypadEdit ReadKeypadEdit(const QLineEdit& box) {
    KeypadEdit edit;
    edit.Text = box.text();
    edit.Cursor = box.cursorPosition();
    if (box.hasSelectedText()) {
        edit.Start = box.selectionStart();
        edit.Length = box.selectionLength();
    } else {
        // Without a selection the start follows the caret, so an edit at Start lands where the
        // operator is typing.
        edit.Start = edit.Cursor;
    }
    return edit;
}

void WriteKeypadEdit(QLineEdit& box, const KeypadEdit& edit) {
    // setText drops the selection and moves the caret to the end, so it is skipped for unchanged
    // text and comes before the position is restored.
    if (box.text() != edit.Text) box.setText(edit.Text);
    if (edit.HasSelection())
        box.setSelection(edit.Start, edit.Length);
    else
        box.setCursorPosition(edit.Cursor);
}

// The change works on a copy and the box is written once, after it. Writing from code also works
// on a read-only box, which is what lets the touch keys edit on the embedded platform. The focus
// goes back to the box because tapping a key may have taken it.
void EditKeypadBox(QLineEdit& box, const std::function<void(KeypadEdit&)>& change) {
    KeypadEdit edit = ReadKeypadEdit(box);
    change(edit);
    WriteKeypadEdit(box, edit);
    box.setFocus();
}

UString RangeMessage(double lower, double upper) {
    // Each limit fills at least eight characters with three decimals, so 12.5 appears as "12.500"
    // with two spaces in front.
    return UString::Format("Value must be in the range %8.3lf to %8.3lf", lower, upper);
}

TEditNumberForm::TEditNumberForm() : TPageForm("EditNumberForm", "Edit Value") {
    setFont(KeypadFont(21));
    Panel = new QFrame(this);
    Panel->setObjectName("Panel");
    Panel->setGeometry(0, 0, 641, 433);
    Panel->hide();
    ValueLabel = new QLabel("Value:", Panel);
    ValueLabel->setObjectName("ValueLabel");
    ValueLabel->setFont(KeypadFont(19));
    ValueLabel->setGeometry(120, 0, 337, 49);
    ValueLabel->setWordWrap(true);

    CalcPanel = new QFrame(Panel);
    CalcPanel->setObjectName("CalcPanel");
    CalcPanel->setGeometry(120, 48, 337, 369);
    Shape1 = new QFrame(CalcPanel);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(0, 0, 337, 369);
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: silver; border: 4px solid teal; }"));
    ValueEdit = new QLineEdit(CalcPanel);
    ValueEdit->setObjectName("ValueEdit");
    ValueEdit->setFont(KeypadFont(32));
    ValueEdit->setGeometry(16, 8, 305, 44);
    // The keypad hands the text box's keys on to the main window itself.
    ValueEdit->setProperty("forwardsKeys", true);
    ValueEdit->installEventFilter(this);

    // Rows at 72, 144, 216 and 288 of the columns 16, 96, 176 and 256.
    const char* digitNames[10] = {"BitBtn11", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4",
                                  "BitBtn5",  "BitBtn6", "BitBtn7", "BitBtn8", "BitBtn9"};
    auto digit = [&](int d, int x, int y) {
        TBitBtn* key = Key(CalcPanel, digitNames[d], QString::number(d), x, y);
        // All ten digits share one handler, which reads the digit back from the key's caption. The
        // caption is therefore the value typed, not just a label.
        key->OnClick = [this](QObject* sender) { DigitButtonClick(sender); };
    };
    // Calculator order, with 7 8 9 on top: 1 lands at (16, 216), 5 at (96, 144) and 9 at (176,
    // 72).
    for (int d = 1; d <= 9; ++d)
        digit(d, 16 + 80 * ((d - 1) % 3), 216 - 72 * ((d - 1) / 3));
    digit(0, 96, 288);
    DelButton1 = GlyphKey(CalcPanel, "DelButton1", "KeyDelete", 256, 69);
    ClearButton = GlyphKey(CalcPanel, "ClearButton", "KeyClear", 256, 152, 63, 42);
    SignButton1 = GlyphKey(CalcPanel, "SignButton1", "KeySign", 256, 216);
    LeftButton1 = GlyphKey(CalcPanel, "LeftButton1", "KeyLeft", 16, 288);
    RightButton1 = GlyphKey(CalcPanel, "RightButton1", "KeyRight", 176, 288);
    BitBtn12 = Key(CalcPanel, "BitBtn12", ".", 256, 288);
    auto bind = [this](TBitBtn* button, void (TEditNumberForm::*handler)(QObject*)) {
        button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(DelButton1, &TEditNumberForm::DelButtonClick);
    bind(ClearButton, &TEditNumberForm::ClearButtonClick);
    bind(SignButton1, &TEditNumberForm::SignButtonClick);
    bind(LeftButton1, &TEditNumberForm::LeftButtonClick);
    bind(RightButton1, &TEditNumberForm::RightButtonClick);
    bind(BitBtn12, &TEditNumberForm::PointButtonClick);

    MenuPanel = new QFrame(this);
    MenuPanel->setObjectName("MenuPanel");
    MenuPanel->setGeometry(0, 0, 725, 84);
    MenuPanel->hide();
    AcceptButton = new TBitBtn(MenuPanel, "AcceptButton", "=Accept", "2", 2, 4);
    CancelButton = new TBitBtn(MenuPanel, "CancelButton", "=Cancel", "8", 162, 4);
    bind(AcceptButton, &TEditNumberForm::AcceptButtonClick);
    bind(CancelButton, &TEditNumberForm::CancelButtonClick);
    // The bar's other keys are off: the set-up hides them, so the bar shows Accept and Cancel.
    int x = 242;
    for (const char* name :
         {"PointButton", "SignButton", "DelButton", "LeftButton", "UpButton", "DownButton", "RightButton"}) {
        auto* off = new TBitBtn(MenuPanel, name, QString(), QString(), x, 4);
        off->setEnabled(false);
        x += 80;
    }

    // Installed after the label and the key pad exist, since PanelResize moves both of them.
    Panel->installEventFilter(this);
    // On the cab's embedded system the panel's keys drive the main window while the keypad is open.
    ValueEdit->setReadOnly(System().IsEmbeddedPlatform());
}

// Everything is stored before ShowPage, because that call processes pending events and a key
// handled there already needs the right limits and callback. An earlier callback that is still
// waiting is replaced without being called.
void TEditNumberForm::EditValue(TKeypadAnswerEvent answer, const UString& value, const UString& caption,
                                double first, double second) {
    if (first < second) std::swap(first, second);
    Upper = first;
    Lower = second;
    ValueLabel->setText(ToQString(caption));
    InitialText = value.Trim();
    ValueEdit->setText(ToQString(InitialText));
    OnAnswer = std::move(answer);
    ShowPage();
}

void TEditNumberForm::ShowPage(int) {
    // Shown at once, even while steering is engaged.
    System().PushPage(Panel, MenuPanel, 1);
    // Lets the pushed page come up before its visibility is tested; if it is still not visible,
    // focus and selection are left alone. Selecting the whole value hands it to the next key as
    // the selection.
    QCoreApplication::processEvents();
    if (ValueEdit->isVisible()) {
        ValueEdit->setFocus();
        ValueEdit->selectAll();
    }
}


void TEditNumberForm::DigitButtonClick(QObject* sender) {
    auto* key = qobject_cast<TBitBtn*>(sender);
    // An empty caption has no first character to read, so such a sender is ignored.
    if (key == nullptr || key->Caption().isEmpty()) return;
    const QChar typed = key->Caption().at(0);
    Edit([typed](KeypadEdit& edit) { edit.NumberKey(typed); });
}

void TEditNumberForm::PointButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.PointKey(); });
}

void TEditNumberForm::SignButtonClick(QObject*) {
    // Worked out on each press, because the limits change with every value the form is opened on.
    const bool allowed = SignAllowed(Upper, Lower);
    Edit([allowed](KeypadEdit& edit) { edit.SignKey(allowed); });
}

void TEditNumberForm::LeftButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.NumberLeft(); });
}

void TEditNumberForm::RightButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.Right(QLatin1Char('0')); });
}

void TEditNumberForm::DelButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) { edit.NumberDelete(); });
}

void TEditNumberForm::ClearButtonClick(QObject*) {
    Edit([](KeypadEdit& edit) {
        edit.Text.clear();
        // The old caret and selection still index the removed text, so they have to be reset along
        // with it.
        edit.Place(0);
    });
}

void TEditNumberForm::NormaliseSign() {
    Edit([](KeypadEdit& edit) { edit.NormaliseSign(); });
}

void TEditNumberForm::AcceptButtonClick(QObject*) {
    const UString text = ToUString(ValueEdit->text());
    // Both limits are themselves accepted: with 0 and 100, 100 passes while 100.5 shows the
    // message and leaves the keypad open with its text. The callback gets the text as typed, not
    // the parsed number.
    if (Upper != Lower) {
        const double value = StrToDouble(text.NarrowText(), nullptr, 30);
        if (value > Upper || value < Lower) {
            System().ShowMessage(RangeMessage(Lower, Upper), nullptr, false);
            return;
        }
    }
    // A copy: the answer may open the keypad again.
    if (const TKeypadAnswerEvent answer = OnAnswer; answer && !answer(true, text)) return;
    // Closing comes after the callback here because the callback may refuse. With no callback set,
    // the keypad simply closes.
    System().Back();
}

void TEditNumberForm::CancelButtonClick(QObject*) {
    // The keypad is closed before the callback runs, so a page opened by the callback is not the
    // one taken off by Back.
    System().Back();
    if (const TKeypadAnswerEvent answer = OnAnswer) answer(false, UString());
}

// Returning true keeps the key from the text box. Enter is swallowed on the press because the
// release does the accepting. On the embedded platform other keys go to the main window; elsewhere
// they fall through and the box types them.
bool TEditNumberForm::ValueEditKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift) {
    if (key == VK::Return) return true;
    if (!System().IsEmbeddedPlatform() || MainForm == nullptr) return false;
    MainForm->FormKeyDown(sender, key, shift);
    return true;
}

bool TEditNumberForm::ValueEditKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift, bool repeat) {
    if (key == VK::Return) {
        // A held Enter accepts once.
        if (!repeat) AcceptButtonClick(sender);
        return true;
    }
    if (MainForm != nullptr) MainForm->FormKeyUp(sender, key, shift);
    // A minus typed on a hardware keyboard goes straight into the box without passing SignKey, so
    // the sign is put in order after the release.
    NormaliseSign();
    return false;
}

void TEditNumberForm::PanelResize() {
    // Only the horizontal position changes. A panel 801 wide puts both the label and the key pad
    // at (801 - 337) / 2 = 232, which keeps their left edges aligned.
    const int left = (Panel->width() - CalcPanel->width()) / 2;
    CalcPanel->move(left, CalcPanel->y());
    ValueLabel->move(left, ValueLabel->y());
}

bool TEditNumberForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel && event->type() == QEvent::Resize) {
        PanelResize();
    } else if (watched == ValueEdit && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const uint16_t code = VirtualKeyOf(*key);
        // The handler's result decides whether the box sees the key. A resize, in contrast, is
        // only observed and still goes on to the base class.
        if (event->type() == QEvent::KeyPress) return ValueEditKeyDown(watched, code, key->modifiers());
        return ValueEditKeyUp(watched, code, key->modifiers(), key->isAutoRepeat());
    }
    return TPageForm::eventFilter(watched, event);
}
