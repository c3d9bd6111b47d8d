// The main window's keys: the function keys press the current bar's buttons by their hint digit, engage
// and disengage steering and toggle run and hold; single keys and Ctrl-Shift-Alt sequences give hot-key
// codes; in simulate and demonstration mode the arrow keys drive the simulated vehicle; a few keys zoom
// and turn the run screen's view. The Scroll Lock LED shows that steering or recording is on.

#include "Gpsmain.h"
#include "GuideMain.h"
#include "MainView.h"
#include "Markpage.h"
#include "RGButton.h"
#include "RunModes.h"
#include "Runlinepage.h"
#include "ScrollLockIndicator.h"
#include "Spraypage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UShellServices.h"
#include "VclProperties.h"
#include "VirtualKeys.h"

#include <QFrame>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr double kHeadingNudge = 11.25; // degrees
constexpr double kSpeedNudge = 1.0;
constexpr double kHeightNudge = 0.2; // metres
constexpr double kZoomStep = 1.25;
constexpr double kTurnStep = 5.0; // degrees

// Previews the keys of every widget of the main window before the widget sees them. A key event travels
// from the focus widget up through its parents; the window takes each event once, at its first receiver.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TMainForm* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }

    // Widgets that forward their keys to the window themselves (the keypads' text boxes) mark so.
    static bool ForwardsOwnKeys(const QWidget* widget) { return widget->property("forwardsKeys").toBool(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != form_) return false;
        if (event == last_ && receiver_ != nullptr && widget != receiver_ && widget->isAncestorOf(receiver_))
            return false;
        last_ = event;
        receiver_ = widget;

        auto* key = static_cast<QKeyEvent*>(event);
        uint16_t code = VirtualKeyOf(*key);
        if (code == 0) return false;
        const bool ownKeys = ForwardsOwnKeys(widget);
        if (type == QEvent::KeyRelease) {
            if (!ownKeys) form_->FormKeyUp(widget, code, key->modifiers());
            return code == 0;
        }
        if (form_->FormShortCut(code, key->modifiers(), key->isAutoRepeat())) return true;
        if (ownKeys) return false;
        form_->FormKeyDown(widget, code, key->modifiers(), key->isAutoRepeat());
        return code == 0;
    }

private:
    TMainForm* form_;
    const QEvent* last_ = nullptr;
    QPointer<QWidget> receiver_;
};

bool VehicleEngaged() { return Guide().Data().VehicleEngaged; }
bool ImplementEngaged() { return Guide().Data().ImplementEngaged; }

} // namespace

// The LED's state: learnt once from the keyboard, then tracked here.
struct TMainForm::KeyParts {
    ~KeyParts() {
        // The LED is left off when the program ends.
        if (UScrollLockIndicator* indicator = Indicator(); indicator != nullptr && ledKnown && led)
            indicator->Set(false);
    }

    UScrollLockIndicator* Indicator() {
        if (!indicatorChosen) {
            indicatorChosen = true;
            own = MakeX11ScrollLockIndicator();
            indicator = own.get();
        }
        return indicator;
    }

    bool indicatorChosen = false;
    UScrollLockIndicator* indicator = nullptr;
    std::unique_ptr<UScrollLockIndicator> own;
    bool led = false;
    bool ledKnown = false;
};

void TMainForm::CreateKeyParts() {
    keys_ = std::make_shared<KeyParts>();
    new KeyPreview(this);
}

void TMainForm::SetScrollLockIndicator(UScrollLockIndicator* indicator) {
    keys_->indicatorChosen = true;
    keys_->indicator = indicator;
    keys_->own.reset();
    keys_->ledKnown = false;
}

bool TMainForm::FormShortCut(uint16_t key, Qt::KeyboardModifiers shift, bool repeat) {
    // Alt excludes the function keys, so the platform's Alt+F4 still closes the window.
    if (key < VK::Function(1) || key > VK::Function(12) || shift.testFlag(Qt::AltModifier)) return false;
    const int number = key - VK::F1 + 1;
    if (number <= 9) {
        QWidget* container = BottomBar;
        if (container == nullptr) container = ButtonPanel;
        const QString digit = QString::number(number);
        std::vector<TBitBtn*> matching;
        for (QObject* child : container->children()) {
            auto* button = qobject_cast<TBitBtn*>(child);
            if (button == nullptr || !button->isEnabled() || Hint(button) != digit) continue;
            // A button its page has hidden is not there to be pressed.
            const TRGButton* face = System().FindButton(button);
            if (face != nullptr ? face->isHidden() : button->isHidden()) continue;
            matching.push_back(button);
        }
        if (matching.empty()) return false;
        // While a button's handler runs, no other is pressed (the buttons' own rule).
        if (TRGButton::Busy()) return true;
        TRGButton::SetBusy(true);
        struct Clear {
            ~Clear() { TRGButton::SetBusy(false); }
        } clear;
        for (TBitBtn* button : matching)
            button->Click();
        return true;
    }
    // A held key repeats its key-down: each press toggles once.
    if (repeat) return true;
    if (number == 10) {
        Guide().SetVehicleAuto(!VehicleEngaged());
    } else if (number == 11) {
        Guide().SetImplementAuto(!ImplementEngaged());
    } else {
        const bool staticStart = Guide().Data().CurrentImplement()->Setup().StaticStart;
        if (staticStart && SprayForm != nullptr && SprayForm->FlushLine1Button != nullptr) {
            SprayForm->FlushLine1Button->setChecked(!RunHold);
            SprayForm->FlushLine1ButtonClick(SprayForm->FlushLine1Button);
        } else {
            RunHold = !RunHold;
            Guide().SetImplementRun(RunHold);
        }
        ArrangePanels();
    }
    return true;
}

void TMainForm::FormKeyDown(QObject*, uint16_t& key, Qt::KeyboardModifiers, bool) {
    // 1. The simulated vehicle.
    if ((SimulateMode || DemonstrationMode) && KeySequence == 0) {
        switch (key) {
        case VK::Left: Guide().NudgeHeading(-kHeadingNudge); return;
        case VK::Right: Guide().NudgeHeading(kHeadingNudge); return;
        case VK::Up: Guide().NudgeSpeed(kSpeedNudge); return;
        case VK::Down: Guide().NudgeSpeed(-kSpeedNudge); return;
        case VK::Shift:
        case VK::OemPlus: Guide().NudgeHeight(kHeightNudge); break;
        case VK::OemMinus: Guide().NudgeHeight(-kHeightNudge); break;
        default: break;
        }
    }

    // 2. Single keys and the Ctrl, Shift, Alt sequence.
    switch (KeySequence) {
    case 0: {
        if (key == VK::Control) {
            KeySequence = 1;
            return;
        }
        int code = 0;
        switch (key) {
        case VK::Letter('S'): code = 1; break;
        case VK::Letter('J'): code = 4; break;
        case VK::Letter('P'): code = 3; break;
        case VK::Letter('Z'): code = 7; break;
        case VK::Function(3): code = 6; break;
        case VK::Function(5): code = 5; break;
        case VK::Function(6): code = 2; break;
        case VK::Function(8):
            if (MainView != nullptr) MainView->ZoomIn(kZoomStep);
            return;
        case VK::Function(9):
            if (MainView != nullptr) MainView->ZoomOut(kZoomStep);
            return;
        case VK::Scroll:
            if (ScrollLockPending) {
                ScrollLockPending = false;
                return;
            }
            // Pressed by hand, the key has toggled the LED itself: the next update reads it again.
            keys_->ledKnown = false;
            code = 8;
            break;
        default: break;
        }
        if (code != 0) {
            OpenHotkeyPage(code);
            return;
        }
        break;
    }
    case 1:
        if (key == VK::Shift) {
            KeySequence = 2;
            return;
        }
        KeySequence = 0;
        break;
    case 2:
        if (key == VK::Menu) {
            KeySequence = 3;
            return;
        }
        KeySequence = 0;
        break;
    default: {
        KeySequence = 0;
        static constexpr int functionCodes[12] = {2, 3, 4, 5, 6, 1, 7, 0, 0, 8, 11, 12};
        if (key >= VK::Function(1) && key <= VK::Function(12)) {
            const int number = key - VK::F1 + 1;
            if (number == 8 || number == 9) {
                if (MainView != nullptr) number == 8 ? MainView->ZoomIn(kZoomStep) : MainView->ZoomOut(kZoomStep);
            } else {
                OpenHotkeyPage(functionCodes[number - 1]);
            }
        } else if (key >= VK::Digit(1) && key <= VK::Digit(3)) {
            OpenHotkeyPage(13 + (key - VK::Digit(1)));
        }
        return;
    }
    }

    // 3. The view keys; the digits do nothing here.
    double x = 0, y = 0;
    switch (key) {
    case VK::Letter('A'): x = -kTurnStep; break;
    case VK::Letter('Z'): x = kTurnStep; break;
    case VK::OemComma: y = -kTurnStep; break;
    case VK::OemPeriod: y = kTurnStep; break;
    default: return;
    }
    if (MainView != nullptr) MainView->TurnModelView(x, y);
    Redraw();
}

// Releases do nothing here; the keypads hand theirs on all the same.
void TMainForm::FormKeyUp(QObject*, uint16_t&, Qt::KeyboardModifiers) {}

void TMainForm::OpenHotkeyPage(int code) {
    if (code == 1) {
        if (!VehicleEngaged() && Guide().CanEngage()) {
            Guide().SetVehicleAuto(true);
        } else {
            Guide().SetVehicleAuto(false);
            Guide().SetImplementAuto(false);
        }
        return;
    }
    if (HotKeyHandler && HotKeyHandler(code)) return;
    switch (code) {
    case 2:
        if (MarkForm != nullptr) MarkForm->MarkButtonClick(nullptr);
        break;
    case 3:
        if (RunlineForm != nullptr) RunlineForm->MarkPointButtonClick(nullptr);
        break;
    case 5: {
        // The flag of the current layout path that this key resets.
        if (Guide().Layout().Count() == 0) break;
        MapLayout& layout = Guide().EditLayout();
        const int32_t index = Guide().Data().LayoutState.PathIndex;
        layout.Get(index >= 0 && uint32_t(index) < layout.Count() ? uint32_t(index) : 0).Flag = false;
        Guide().RequestLayoutReload();
        break;
    }
    case 6:
        if (RunlineForm != nullptr) RunlineForm->ToggleRacetrackSide();
        break;
    case 7:
        if (RunlineForm != nullptr) RunlineForm->SelectSubMode();
        break;
    case 8:
        if (SprayForm != nullptr) SprayForm->RunHoldButtonClick(nullptr);
        break;
    case 14: System().Back(false); break;
    default: break;
    }
}

void TMainForm::SetScrollLockLed(bool on) {
    KeyParts& keys = *keys_;
    UScrollLockIndicator* indicator = keys.Indicator();
    if (indicator == nullptr) return;
    if (!keys.ledKnown) {
        bool state = false;
        if (!indicator->Read(state)) return;
        keys.led = state;
        keys.ledKnown = true;
    }
    if (keys.led == on) return;
    switch (indicator->Set(on)) {
    case UScrollLockIndicator::Change::Failed: return;
    case UScrollLockIndicator::Change::KeySent: ScrollLockPending = true; break;
    case UScrollLockIndicator::Change::Set: break;
    }
    keys.led = on;
}

void TMainForm::UpdateScrollLockLed() {
    if (!isActiveWindow()) return;
    SetScrollLockLed(VehicleEngaged() || ImplementEngaged() || RunHold);
}
