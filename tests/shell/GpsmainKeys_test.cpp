#include "ShellForms.h"

#include "RunModes.h"
#include "ScrollLockIndicator.h"
#include "Spraypage.h"
#include "UShellServices.h"
#include "VirtualKeys.h"

#include <QPushButton>

namespace {

// The keyboard's LED as the tests see it.
class FakeScrollLock : public UScrollLockIndicator {
public:
    bool Read(bool& on) override {
        ++reads;
        on = keyboard;
        return true;
    }
    Change Set(bool on) override {
        sets.push_back(on);
        keyboard = on;
        return answer;
    }
    bool keyboard = false;
    Change answer = Change::Set;
    int reads = 0;
    std::vector<bool> sets;
};

class KeysTest : public ShellForms {
protected:
    KeysTest() {
        SprayForm = new TSprayForm;
        Start();
        MainForm->SetMainView(&view);
        MainForm->SetScrollLockIndicator(&led);
        RunHold = false;
    }
    ~KeysTest() override {
        if (MainForm != nullptr) {
            MainForm->SetScrollLockIndicator(nullptr);
            MainForm->SetMainView(nullptr);
        }
        delete SprayForm;
        SprayForm = nullptr;
        SimulateMode = false;
        DemonstrationMode = false;
        RunHold = false;
    }

    // A page's bottom bar with buttons of the hints given, replaced as a page's set-up does; each click
    // is counted by its hint.
    QFrame* Bar(std::initializer_list<const char*> hints) {
        auto* bar = new QFrame(PCForm);
        bar->setGeometry(0, 0, 725, 84);
        bar->hide();
        int x = 2;
        for (const char* hint : hints) {
            auto* button = new TBitBtn(bar, QString("Hint%1Button").arg(hint), "=Accept", hint, x, 4);
            button->OnClick = [this, hint](QObject* sender) {
                clicks.push_back(hint);
                senders.push_back(sender);
            };
            x += 80;
        }
        system.ReplaceButtons(bar);
        return bar;
    }
    // One press and release as the platform gives them (QTest would add presses of the modifier keys).
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(MainForm, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(MainForm, &release);
    }
    void HeldKey(int key, int repeats) {
        QTest::keyPress(MainForm, Qt::Key(key));
        for (int i = 0; i < repeats; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(MainForm, &press);
        }
        QTest::keyRelease(MainForm, Qt::Key(key));
    }
    uint32_t Posted() { return guide.Thread().Queue().Count(); }
    // Runs the posted calls as the guidance thread would.
    void Drain() { guide.Thread().Queue().Drain(guide.Thread()); }
    // Ctrl, Shift, Alt held down one after the other, then the key.
    void Sequence(int key) {
        Key(Qt::Key_Control, Qt::ControlModifier);
        Key(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        Key(Qt::Key_Alt, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        Key(key, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    }
    bool PathFlag() { return guide.Layout().Count() > 0 && guide.Layout().Get(0).Flag; }

    RecordingMainView view;
    FakeScrollLock led;
    std::vector<std::string> clicks;
    std::vector<QObject*> senders;
};

TEST_F(KeysTest, FunctionKeysPressTheBarsButtonsByTheirHint) {
    QFrame* bar = Bar({"2", "5", "5", "8"});
    system.PushPage(nullptr, bar, 1);
    guide.EditLayout().At(0).Flag = true;
    guide.RequestLayoutReload();
    Key(Qt::Key_F5);
    EXPECT_EQ(clicks, (std::vector<std::string>{"5", "5"})) << "every button of the hint";
    EXPECT_EQ(senders[0], bar->findChild<TBitBtn*>("Hint5Button"));
    EXPECT_TRUE(PathFlag()) << "taken by the buttons, not code 5";
    Key(Qt::Key_F8);
    EXPECT_EQ(clicks.back(), "8");
    // Alt excludes them, so the platform's Alt+F4 still works; Alt+F2 presses nothing.
    clicks.clear();
    Key(Qt::Key_F2, Qt::AltModifier);
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(MainForm->FormShortCut(VK::Function(4), Qt::AltModifier));
    // A button its page hid is not pressed.
    Replacement(bar->findChild<TBitBtn*>("Hint2Button"))->hide();
    Key(Qt::Key_F2);
    EXPECT_TRUE(clicks.empty());
    // Without a button of the hint F5 is code 5: the current path's flag is reset.
    Key(Qt::Key_F3);
    QFrame* other = Bar({"1"});
    system.PushPage(nullptr, other, 1);
    Key(Qt::Key_F5);
    EXPECT_FALSE(PathFlag());
}

TEST_F(KeysTest, WithoutABottomBarTheButtonPanelsButtonsAnswer) {
    ASSERT_EQ(MainForm->BottomBar, nullptr);
    Key(Qt::Key_F1);
    EXPECT_EQ(MainForm->BottomBar, MainForm->MenuPanel) << "the main menu button";
}

TEST_F(KeysTest, ABottomBarsHotKeyHandlerTakesItsCodesFirst) {
    std::vector<int> codes;
    system.PushPage(nullptr, Bar({}), 1, [&codes](int code) {
        codes.push_back(code);
        return code == 5;
    });
    guide.EditLayout().At(0).Flag = true;
    guide.RequestLayoutReload();
    Key(Qt::Key_F5);
    EXPECT_TRUE(PathFlag());
    Sequence(Qt::Key_F1); // code 2, not taken: the mark page's button
    EXPECT_EQ(codes, (std::vector<int>{5, 2}));
}

TEST_F(KeysTest, TheKeySequence) {
    // Ctrl, Shift, Alt, F6: code 1, the steering toggle, which with nothing engaged and no path to
    // engage on disengages both.
    Sequence(Qt::Key_F6);
    EXPECT_EQ(MainForm->KeySequence, 0);
    EXPECT_EQ(Posted(), 2u);
    Drain();
    // Ctrl, Shift, X leaves the sequence, and X does nothing.
    Key(Qt::Key_Control, Qt::ControlModifier);
    Key(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(MainForm->KeySequence, 2);
    Key(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(MainForm->KeySequence, 0);
    EXPECT_EQ(Posted(), 0u);
    EXPECT_TRUE(view.turns.empty());
    // The digit 2 of the sequence (Shift held: the key gives "@") is code 14, back.
    QFrame* bar = Bar({});
    system.PushPage(nullptr, bar, 1);
    Sequence(Qt::Key_At);
    EXPECT_EQ(system.PageCount(), 1u);
    // F8 and F9 zoom the 3D map, alone and in the sequence.
    Key(Qt::Key_F8);
    Sequence(Qt::Key_F9);
    EXPECT_EQ(view.zoomsIn, (std::vector<double>{1.25}));
    EXPECT_EQ(view.zoomsOut, (std::vector<double>{1.25}));
}

TEST_F(KeysTest, ViewKeysTurnTheModelView) {
    Key(Qt::Key_A);
    Key(Qt::Key_Comma);
    Key(Qt::Key_Period);
    Key(Qt::Key_5);
    // Z is code 7 alone, a turn once the sequence has been left.
    Key(Qt::Key_Z);
    Key(Qt::Key_Control, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    using Turn = std::pair<double, double>;
    EXPECT_EQ(view.turns, (std::vector<Turn>{{-5, 0}, {0, -5}, {0, 5}, {5, 0}}));
    EXPECT_EQ(view.renders, 4);
}

TEST_F(KeysTest, SimulationKeysDriveTheSimulatedVehicle) {
    GuideNode_Vehicle& vehicle = guide.Thread().VehicleNode();
    GuideNode_Implement& implement = guide.Thread().ImplementNode();
    Key(Qt::Key_Left);
    EXPECT_EQ(Posted(), 0u) << "only in simulate or demonstration mode";
    SimulateMode = true;
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    Drain();
    EXPECT_DOUBLE_EQ(vehicle.State().Attitude.z, -11.25);
    EXPECT_DOUBLE_EQ(vehicle.State().Velocity.y, 1.0);
    // Shift raises by itself, so Shift with the plus key raises 0.4 m; minus lowers 0.2 m.
    Key(Qt::Key_Shift, Qt::ShiftModifier);
    Key(Qt::Key_Plus, Qt::ShiftModifier);
    Drain();
    EXPECT_NEAR(vehicle.State().z, 0.4, 1e-12);
    EXPECT_NEAR(implement.State().z, 0.4, 1e-12);
    Key(Qt::Key_Minus);
    Drain();
    EXPECT_NEAR(vehicle.State().z, 0.2, 1e-12);
    EXPECT_NEAR(implement.State().z, 0.2, 1e-12);
    // Not while a sequence is under way.
    Key(Qt::Key_Control, Qt::ControlModifier);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Posted(), 0u);
}

TEST_F(KeysTest, AHeldSteeringKeyTogglesOncePerPress) {
    HeldKey(Qt::Key_F10, 5);
    EXPECT_EQ(Posted(), 1u);
    HeldKey(Qt::Key_F11, 5);
    EXPECT_EQ(Posted(), 2u);
    Drain();
    // F10 engages from the last snapshot's state: engaged, it posts the disengage.
    guide.Data().VehicleEngaged = true;
    HeldKey(Qt::Key_F10, 3);
    EXPECT_EQ(Posted(), 1u);
}

TEST_F(KeysTest, F12TogglesRunAndHold) {
    HeldKey(Qt::Key_F12, 4);
    EXPECT_TRUE(RunHold) << "once for the held key";
    Drain();
    EXPECT_EQ(guide.Thread().ImplementNode().State().Applicator.ApplicationOn, 1);
    Key(Qt::Key_F12);
    EXPECT_FALSE(RunHold);
    Drain();
    EXPECT_EQ(guide.Thread().ImplementNode().State().Applicator.ApplicationOn, 0);
    // With "StaticStart" the key works the spray page's line-1 flush instead: the flush runs, and its
    // release puts spraying on hold.
    guide.Data().CurrentImplement()->Setup().StaticStart = true;
    Key(Qt::Key_F12);
    EXPECT_TRUE(SprayForm->FlushLine1Button->isChecked());
    EXPECT_TRUE(RunHold);
    EXPECT_TRUE(FlushActive);
    EXPECT_EQ(Posted(), 0u);
    Key(Qt::Key_F12);
    EXPECT_FALSE(SprayForm->FlushLine1Button->isChecked());
    EXPECT_FALSE(RunHold);
    EXPECT_FALSE(FlushActive);
}

TEST_F(KeysTest, TheScrollLockLedMirrorsSteeringAndRun) {
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    struct Case {
        bool vehicle, implement, run, led;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, true},
                          {false, false, true, true},   {false, false, false, false}};
    for (const Case& c : cases) {
        guide.Data().VehicleEngaged = c.vehicle;
        guide.Data().ImplementEngaged = c.implement;
        RunHold = c.run;
        MainForm->UpdateScrollLockLed();
        EXPECT_EQ(led.keyboard, c.led) << c.vehicle << c.implement << c.run;
    }
    EXPECT_EQ(led.reads, 1) << "learnt once";
    EXPECT_EQ(led.sets, (std::vector<bool>{true, false})) << "set only on a change";
}

TEST_F(KeysTest, ScrollLockPressedByHandIsRunHoldAndTheLedIsCorrected) {
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    guide.Data().VehicleEngaged = true;
    MainForm->UpdateScrollLockLed();
    ASSERT_TRUE(led.keyboard);
    // The hand press toggles the LED itself and is code 8, the spray page's run/hold.
    led.keyboard = false;
    Key(Qt::Key_ScrollLock);
    EXPECT_TRUE(RunHold);
    MainForm->UpdateScrollLockLed();
    EXPECT_TRUE(led.keyboard) << "read again and corrected";
    // A key press the indicator synthesised is ignored.
    led.answer = UScrollLockIndicator::Change::KeySent;
    guide.Data().VehicleEngaged = false;
    RunHold = false;
    MainForm->UpdateScrollLockLed();
    EXPECT_TRUE(MainForm->ScrollLockPending);
    Key(Qt::Key_ScrollLock);
    EXPECT_FALSE(MainForm->ScrollLockPending);
    EXPECT_FALSE(RunHold);
}

TEST_F(KeysTest, TheLedIsLeftAloneWithoutFocusAndTurnedOffAtTheEnd) {
    RunHold = true;
    MainForm->UpdateScrollLockLed();
    if (!MainForm->isActiveWindow()) EXPECT_TRUE(led.sets.empty());
    MainForm->SetScrollLockLed(true);
    ASSERT_TRUE(led.keyboard);
    delete MainForm;
    MainForm = nullptr;
    EXPECT_FALSE(led.keyboard);
}

} // namespace
