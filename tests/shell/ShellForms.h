#pragma once

// The shell's forms for a test: a guidance façade and a system manager installed, the main window at
// 800 x 600 with the glyph library, the PC page (message page), the wait window and the keypads, each
// form's global set; sounds go to a recorder. Everything is taken down again in reverse.

#include "ui/QtTestApplication.h"

#include "Buttonform.h"
#include "Editnum.h"
#include "Edittext.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "MainView.h"
#include "Msgpage.h"
#include "Pcpage.h"
#include "RGButton.h"
#include "SoundPlayer.h"
#include "SystemManager.h"
#include "TBitBtn.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

class RecordingSounds : public SoundPlayer {
public:
    void Play(const QString& name) override { played.push_back(name.toStdString()); }
    std::vector<std::string> played;
};

// The run screen as the layout and the pointer see it, recorded as text.
class RecordingMainView : public UMainView {
public:
    void SetViewRect(int left, int top, int width, int height, int clientHeight) override {
        rect = QRect(left, top, width, height);
        clientHeight_ = clientHeight;
    }
    bool PointerEvent(int, int, bool, bool) override { return takes; }
    void SetMenu(void* m) override { menu = m; }
    void Layout() override { ++layouts; }
    void Render() override { ++renders; }
    bool InViewport(int x, int y) override { return rect.contains(x, y); }
    void Invalidate() override {}
    void MarkChanged() override { ++changes; }
    void RotateBy(double degrees) override { rotations.push_back(degrees); }
    void ZoomIn(double factor) override { zoomsIn.push_back(factor); }
    void ZoomOut(double factor) override { zoomsOut.push_back(factor); }
    void ResetView() override { ++resets; }
    void TurnModelView(double x, double y) override { turns.emplace_back(x, y); }

    bool takes = false;
    QRect rect;
    int clientHeight_ = 0;
    void* menu = nullptr;
    int layouts = 0, renders = 0, changes = 0, resets = 0;
    std::vector<double> rotations, zoomsIn, zoomsOut;
    std::vector<std::pair<double, double>> turns;
};

class ShellForms : public ::testing::Test {
protected:
    ShellForms() {
        InstallSystem(&system, &guide);
        system.SetSoundPlayer(&sounds);
        MainForm = new TMainForm;
        MainForm->resize(800, 600);
        ButtonForm = new TButtonForm;
        PCForm = new TPCForm;
        MessageForm = new TMessageForm;
        EditNumberForm = new TEditNumberForm;
        EditTextForm = new TEditTextForm;
    }
    ~ShellForms() override {
        delete EditTextForm;
        delete EditNumberForm;
        delete MessageForm;
        delete PCForm;
        delete ButtonForm;
        delete MainForm;
        EditTextForm = nullptr;
        EditNumberForm = nullptr;
        MessageForm = nullptr;
        PCForm = nullptr;
        ButtonForm = nullptr;
        MainForm = nullptr;
        TRGButton::SetBusy(false);
        InstallSystem(nullptr, nullptr);
    }

    // What the start-up does for the main window and the PC page, then the start entry.
    void Start() {
        system.ReplaceButtons(MainForm);
        PCForm->InitPage();
        system.PushPage(nullptr, nullptr, 0);
        MainForm->show();
    }

    // A press and release on an owner-drawn button, as the pointer gives them.
    static void Press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    }
    TRGButton* Replacement(TBitBtn* button) { return system.FindButton(button); }

    bool TextKeyboardOpen() const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == EditTextForm->Panel && top->BottomBar == EditTextForm->MenuPanel;
    }
    // The text typed on the open keyboard, then Accept (or Cancel), as an operator does.
    void Type(const char* text, bool accepted = true) {
        if (!TextKeyboardOpen()) {
            ADD_FAILURE() << "no keyboard open";
            return;
        }
        EditTextForm->TextEdit->setText(QString::fromUtf8(text));
        TBitBtn* button = accepted ? EditTextForm->AcceptButton : EditTextForm->CancelButton;
        TRGButton* replaced = Replacement(button);
        Press(replaced != nullptr ? static_cast<QWidget*>(replaced) : button);
        QCoreApplication::processEvents();
    }

    GuideMain guide;
    SystemManager system;
    RecordingSounds sounds;
};
