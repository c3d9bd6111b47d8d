// The page stack and the page services: pop-up forwards, the day and night colours, the owner-drawn
// buttons and their glyphs, the message page, the wait message, the sounds and the keypads of the edit
// boxes.

#include "Editnum.h"
#include "Edittext.h"
#include "Gpsmain.h"
#include "Headerlevelpage.h"
#include "Markpage.h"
#include "GuideMain.h"
#include "Msgpage.h"
#include "Pcpage.h"
#include "RGButton.h"
#include "Spraypage.h"
#include "SoundPlayer.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TForm.h"
#include "UiText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QThread>

#include <vector>

// Holds the state behind the page stack, the replaced buttons, the wait message, the keypads and
// the sounds. The last stack entry is the page on show, and the first one supplies the page for
// entries that name none.
struct SystemManager::PageServices {
    std::vector<std::unique_ptr<UDisplayPage>> stack;
    // Weak pointers: a replacement belongs to its Qt parent and turns null here when that parent
    // deletes it, so each loop over the list tests for null.
    std::vector<QPointer<TRGButton>> buttons;

    UString waitText;
    UString waitCaption;
    UString waitSound;
    uint8_t* waitCancel = nullptr;
    // What the callers last asked for; waitShown is what was last carried out. UpdateWaitMessage
    // brings the second in line with the first.
    bool waitRequested = false;
    bool waitShown = false;

    // EditClick sets both targets and at most one is non-null. If the page is deleted while the
    // keypad is open they turn null, and the answer is dropped.
    QPointer<QLineEdit> keypadEdit;
    QPointer<QComboBox> keypadCombo;

    SoundPlayer* sounds = nullptr;
    std::unique_ptr<QtSoundPlayer> ownSounds;
};

// Const because readers such as CurrentPage also come through here, hence the mutable pointer. The
// creation takes no lock, so call it on the GUI thread only.
SystemManager::PageServices& SystemManager::Pages() const {
    if (!pages_) pages_ = std::make_shared<PageServices>();
    return *pages_;
}

// Page stack.

namespace {

bool SteeringEngaged() {
    GuideData& data = Guide().Data();
    return data.VehicleEngaged || data.ImplementEngaged;
}

} // namespace

void SystemManager::PushPage(QWidget* page, QWidget* bottomBar, uint8_t flag, int32_t a, int32_t b) {
    PushEntry(UDisplayPage{page, bottomBar, nullptr, a, b, flag, {}});
}

void SystemManager::PushPage(QWidget* page, QWidget* bottomBar, uint8_t flag, HotKeyHandler hotKeys) {
    PushEntry(UDisplayPage{page, bottomBar, nullptr, 0, 0, flag, std::move(hotKeys)});
}

// Example: with the stack [run] and steering engaged, pushing P with flag 0 gives [run, P, menu]
// and shows the menu. Back then shows P and pops the menu; DiscardTopPage followed by Back returns
// to run instead. An entry with a non-zero flag skips the question.
void SystemManager::PushEntry(UDisplayPage entry) {
    auto& stack = Pages().stack;
    // While steering is engaged the requested page waits behind the disengage question.
    if (entry.Flag == 0 && SteeringEngaged() && MainForm != nullptr) {
        // Copied, not moved, as entry is reused just below for the menu.
        stack.push_back(std::make_unique<UDisplayPage>(entry));
        entry = UDisplayPage();
        entry.BottomBar = MainForm->DisengageMenu;
        entry.Flag = 1;
    }
    // An entry with only a bottom bar, such as the disengage menu, appears over the first entry's
    // page. The page is stored in the entry too, so a later Back to it shows the same one.
    if (entry.PageControl == nullptr && !stack.empty()) entry.PageControl = stack.front()->PageControl;
    // Shown before it is stored: the move below empties entry, its hot-key handler included.
    ShowEntry(entry);
    stack.push_back(std::make_unique<UDisplayPage>(std::move(entry)));
    if (MainForm != nullptr) MainForm->UpdateLayout();
}

// Shows the entry below the top, then pops the top. The first entry is never popped: with one
// entry or none, an empty entry with flag 1 is shown instead. With three entries and toStart, the
// stack is cut to one and that same branch runs.
void SystemManager::Back(bool toStart) {
    auto& stack = Pages().stack;
    if (toStart && stack.size() > 1) stack.resize(1);
    if (stack.size() <= 1) {
        UDisplayPage none;
        none.Flag = 1;
        ShowEntry(none);
    } else {
        // A copy: the entry goes with the pop below.
        const UDisplayPage below = *stack[stack.size() - 2];
        // Until the pop, CurrentPage still returns the page being left.
        ShowEntry(below);
        stack.pop_back();
    }
    if (MainForm != nullptr) MainForm->UpdateLayout();
}

// The stack owns the result. Later pushes leave it valid, since the entries are allocated singly,
// but popping that entry ends it.
const UDisplayPage* SystemManager::CurrentPage() const {
    const auto& stack = Pages().stack;
    return stack.empty() ? nullptr : stack.back().get();
}

std::size_t SystemManager::PageCount() const { return Pages().stack.size(); }

// The screen keeps showing the dropped entry until the next push or Back.
void SystemManager::DiscardTopPage() {
    auto& stack = Pages().stack;
    if (!stack.empty()) stack.pop_back();
}

// Shows a page without touching the stack and without hot keys, so a following Back still works
// from the stack's own top.
void SystemManager::ShowEntry(QWidget* page, QWidget* bottomBar, void* guiMenu, int32_t a, int32_t b,
                              uint8_t flag) {
    ShowEntry(UDisplayPage{page, bottomBar, guiMenu, a, b, flag, {}});
}

// A GUI menu takes precedence over the bottom bar. Without a main form nothing is shown, though
// PushEntry still records the entry.
void SystemManager::ShowEntry(const UDisplayPage& entry) {
    if (MainForm == nullptr) return;
    MainForm->SetPageFlag(entry.Flag);
    MainForm->ShowPage(entry.PageControl);
    if (entry.GuiMenu != nullptr)
        MainForm->ShowGuiMenu(entry.GuiMenu, entry.HotKeys);
    else
        MainForm->ShowBottomBar(entry.BottomBar, entry.HotKeys);
    // Coloured at each showing, so a page that the last SetDisplayMode did not reach still gets
    // the current mode.
    if (entry.PageControl != nullptr) ApplyTheme(entry.PageControl);
    if (entry.BottomBar != nullptr) ApplyTheme(entry.BottomBar);
}

void SystemManager::RefreshMainForm() {
    if (MainForm != nullptr) MainForm->UpdateLayout();
}

void SystemManager::UpdateImplementDisplay() {
    if (SprayForm != nullptr) SprayForm->ArrangePanels();
    if (HeaderLevelForm != nullptr) HeaderLevelForm->UpdateImplementDisplay();
}

void SystemManager::CheckSwathMismatch() {
    if (!SwathMismatchIgnore && MarkForm != nullptr) MarkForm->CheckSwathMismatch();
}

void SystemManager::ShowPopUp(QWidget* content, QWidget* anchor) {
    if (MainForm != nullptr) MainForm->ShowPopUp(content, anchor);
}

void SystemManager::ShowPopUpAt(QWidget* content, int screenX, int screenY, int style) {
    if (MainForm != nullptr) MainForm->ShowPopUpAt(content, screenX, screenY, style);
}

void SystemManager::HidePopUp() {
    if (MainForm != nullptr) MainForm->HidePopUp();
}

// Colour theme.

namespace {

// White, black, or the colour the control's kind has by default (the system's window colours).
bool IsThemeColour(const QWidget* control, QPalette::ColorRole role) {
    // Lets a label or panel with a colour of its own keep it: black text turns white at night, red
    // text stays red.
    const QColor colour = control->palette().color(role);
    return colour == Qt::white || colour == Qt::black ||
           colour == QApplication::palette(control).color(QPalette::Active, role);
}

// Setting a role without a colour group changes it for the active, inactive and disabled states
// alike.
void SetColours(QWidget* control, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour) {
    QPalette palette = control->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, colour);
    control->setPalette(palette);
}

void Background(QWidget* control, const QColor& colour, bool fill = true) {
    SetColours(control, {QPalette::Window}, colour);
    // A plain Qt widget does not paint its window colour unless this is set. Labels pass false and
    // let their parent show through.
    if (fill) control->setAutoFillBackground(true);
}

void Ink(QWidget* control, const QColor& colour) { SetColours(control, {QPalette::WindowText}, colour); }

// An edit box, combo box, check box or grid: its field and its text.
void Field(QWidget* control, const QColor& background, const QColor& ink) {
    SetColours(control, {QPalette::Base, QPalette::Window, QPalette::Button}, background);
    SetColours(control, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}, ink);
}

bool IsPanel(const QWidget* control) {
    // Compares the exact class, because a cast to QFrame would also accept labels, text edits and
    // table views, which derive from it.
    return control->metaObject() == &QFrame::staticMetaObject;
}

} // namespace

void SystemManager::SetDisplayMode(bool night) {
    // Set first, since ApplyTheme picks its colours from it.
    ColorMode = night;
    if (MainForm != nullptr) ApplyTheme(MainForm);
    for (std::size_t i = 0; i < DisplayPanels.Count(); ++i)
        if (QWidget* panel = DisplayPanels.Item(i)->Panel()) ApplyTheme(panel);
    // ApplyTheme leaves push buttons alone, so the replacements are only asked to repaint.
    for (const QPointer<TRGButton>& button : Pages().buttons)
        if (button != nullptr) button->update();
}

// Walks down the widget tree; the first matching kind decides both the colouring and whether the
// children are visited. Edit boxes, combo boxes, grids and labels end the walk, as do tab widgets
// and tab bars, which also keep their colours.
void SystemManager::ApplyTheme(QWidget* control) {
    if (control == nullptr) return;
    const QColor background = ColorMode ? Qt::black : Qt::white;
    const QColor ink = ColorMode ? Qt::white : Qt::black;
    auto children = [this](QWidget* parent) {
        const QObjectList list = parent->children();
        for (QObject* child : list)
            if (auto* widget = qobject_cast<QWidget*>(child)) ApplyTheme(widget);
    };

    if (qobject_cast<QTableView*>(control) || qobject_cast<QLineEdit*>(control) ||
        qobject_cast<QComboBox*>(control) || qobject_cast<QCheckBox*>(control)) {
        Field(control, background, ink);
    } else if (qobject_cast<QGroupBox*>(control)) {
        Background(control, background);
        Ink(control, ink);
        children(control);
    } else if (qobject_cast<QPushButton*>(control)) {
        // Buttons keep their colours.
    } else if (qobject_cast<QLabel*>(control)) {
        if (IsThemeColour(control, QPalette::Window)) Background(control, background, false);
        if (IsThemeColour(control, QPalette::WindowText)) Ink(control, ink);
    } else if (IsPanel(control)) {
        // A panel with its own colour keeps it, but its children are still themed.
        if (IsThemeColour(control, QPalette::Window)) Background(control, background);
        children(control);
    } else if (qobject_cast<TForm*>(control)) {
        Background(control, background);
        Ink(control, ink);
        children(control);
    } else if (qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
        Field(control, background, ink);
    } else if (!qobject_cast<QTabWidget*>(control) && !qobject_cast<QTabBar*>(control)) {
        // Other widgets keep their own colours and only pass the theme on.
        children(control);
    }
}

// Buttons and glyphs.

void SystemManager::ReplaceButtons(QWidget* container) {
    if (container == nullptr) return;
    // A copy, because ReplaceButton adds children to this container while the loop runs.
    const QObjectList list = container->children();
    for (QObject* child : list) {
        if (auto* button = qobject_cast<TBitBtn*>(child)) {
            // Qt sets this attribute on a widget disabled by its own setEnabled(false), not on one
            // that is grey only because its parent is disabled. The first is hidden, the second
            // still gets a replacement. The FindButton test lets the walk be repeated without
            // making duplicates.
            if (button->testAttribute(Qt::WA_ForceDisabled))
                button->hide();
            else if (FindButton(button) == nullptr)
                ReplaceButton(button, container);
        } else if (auto* widget = qobject_cast<QWidget*>(child)) {
            ReplaceButtons(widget);
        }
    }
}

TRGButton* SystemManager::ReplaceButton(TBitBtn* button, QWidget* owner) {
    // The owner deletes the button as its Qt parent; the list only observes it. A second call for
    // the same source would make a second replacement, so callers check FindButton first.
    auto* replacement = new TRGButton(owner);
    replacement->setObjectName(button->objectName());
    replacement->AssignFrom(button);
    Pages().buttons.emplace_back(replacement);
    return replacement;
}

TRGButton* SystemManager::FindButton(TBitBtn* button) const {
    if (button == nullptr) return nullptr;
    for (const QPointer<TRGButton>& replacement : Pages().buttons)
        if (replacement != nullptr && replacement->Source == button) return replacement;
    return nullptr;
}

const QPixmap* SystemManager::GlyphForCaption(const UString& text) const {
    // Matches without regard to case and ignores one leading '=' in the caption, so "save" finds
    // "=Save". The first match decides, even when its glyph is empty and the result is null. The
    // pointer refers into the button and lasts no longer than it does.
    if (text.IsEmpty()) return nullptr;
    const QString name = ToQString(text).toLower();
    for (const QPointer<TRGButton>& replacement : Pages().buttons) {
        if (replacement == nullptr || replacement->Source == nullptr) continue;
        QString caption = replacement->Source->Caption();
        if (caption.startsWith('=')) caption.remove(0, 1);
        if (caption.toLower() != name) continue;
        return replacement->Glyph().isNull() ? nullptr : &replacement->Glyph();
    }
    return nullptr;
}

// Messages.

void SystemManager::ShowMessage(const UString& text, std::function<void(bool)> answer, bool confirm) {
    // Without the form the question is dropped and answer is never called.
    if (PCForm != nullptr) PCForm->ShowMessage(text, std::move(answer), confirm);
}

void SystemManager::ShowWaitMessage(const UString& text, const UString& caption, const UString& sound,
                                    uint8_t* cancel) {
    PageServices& pages = Pages();
    // While a message is already shown, these only replace the stored values; the display changes
    // after a hide.
    pages.waitText = text;
    pages.waitCaption = caption;
    pages.waitSound = sound;
    pages.waitCancel = cancel;
    pages.waitRequested = true;
    UpdateWaitMessage();
    // Lets the message paint before the caller's long work blocks the event loop. Other events are
    // handled here too, so slots may run before this returns.
    QCoreApplication::processEvents();
}

void SystemManager::HideWaitMessage() {
    Pages().waitRequested = false;
    UpdateWaitMessage();
    QCoreApplication::processEvents();
}

// True from the request on, even when there is no form to show the message.
bool SystemManager::WaitMessageShown() const { return Pages().waitRequested; }

// Acts only when the request and the display differ, so repeated calls neither reopen the form nor
// replay the sound.
void SystemManager::UpdateWaitMessage() {
    PageServices& pages = Pages();
    if (pages.waitRequested && !pages.waitShown) {
        if (MessageForm != nullptr) MessageForm->ShowWait(pages.waitText, pages.waitCaption, pages.waitCancel);
        if (!pages.waitSound.IsEmpty()) PlaySound(pages.waitSound);
        pages.waitShown = true;
    } else if (!pages.waitRequested && pages.waitShown) {
        if (MessageForm != nullptr) MessageForm->HideWait();
        pages.waitShown = false;
    }
}

// Sounds.

void SystemManager::SetSoundPlayer(SoundPlayer* player) { Pages().sounds = player; }

void SystemManager::PlaySound(const UString& resource) {
    if (IsEmbeddedPlatform()) return;
    // Tested before Pages() is reached, so another thread never creates or reads that state. The
    // queued call carries its own copy of the name.
    if (QThread::currentThread() != qApp->thread()) {
        // Sounds of other threads (a disengage of the guidance thread) are played by the GUI thread.
        QMetaObject::invokeMethod(qApp, [this, resource] { PlaySound(resource); }, Qt::QueuedConnection);
        return;
    }
    PageServices& pages = Pages();
    SoundPlayer* player = pages.sounds;
    // An installed player takes precedence; the program's own is made at the first sound that
    // needs it.
    if (player == nullptr) {
        if (!pages.ownSounds) pages.ownSounds = std::make_unique<QtSoundPlayer>();
        player = pages.ownSounds.get();
    }
    player->Play(ToQString(resource));
}

void SystemManager::PlayClick() {
    // Silent on the embedded system, where only the beep below remains.
    PlaySound(UString("SoundClick"));
    Guide().Beep(0);
}

// Keypads of the setup pages' edit boxes.

void SystemManager::EditClick(QObject* sender) {
    PageServices& pages = Pages();
    // Both are assigned even when a cast fails, which clears the target of an earlier click. A
    // null sender or another kind of control leaves at the return below, before sender is used.
    pages.keypadEdit = qobject_cast<QLineEdit*>(sender);
    pages.keypadCombo = qobject_cast<QComboBox*>(sender);
    QString text;
    if (pages.keypadCombo != nullptr)
        text = pages.keypadCombo->currentText();
    else if (pages.keypadEdit != nullptr)
        text = pages.keypadEdit->text();
    else
        return;
    // The answer names no control: it goes to whichever target is stored when the keypad closes.
    auto answer = [this](bool accepted, const UString& value) { return KeypadAnswer(accepted, value); };
    // Tag 1 opens the number keypad. A control without the property reads as 0 and gets the text
    // keypad.
    if (sender->property("tag").toInt() == 1) {
        if (EditNumberForm != nullptr) EditNumberForm->EditValue(answer, ToUString(text), UString(), 0, 0);
    } else {
        if (EditTextForm != nullptr) EditTextForm->EditText(answer, UString(), ToUString(text));
    }
}

bool SystemManager::KeypadAnswer(bool accepted, const UString& text) {
    // Cancelling leaves the control as it was and returns true, as accepting does.
    if (!accepted) return true;
    PageServices& pages = Pages();
    // In a combo box that is not editable, Qt selects the item with this text and changes nothing
    // when there is none.
    if (pages.keypadCombo != nullptr)
        pages.keypadCombo->setCurrentText(ToQString(text));
    else if (pages.keypadEdit != nullptr)
        pages.keypadEdit->setText(ToQString(text));
    return true;
}
