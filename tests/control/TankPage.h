#pragma once

// The tank page as the start-up sets it up, on the shell's forms with the keypads, the message page and a
// CAN page that counts its "Reset CANBUS" presses. The engine's thread does not run: the running copy is
// served on the test's own thread at each access, so the running bins are the test's to set and read.

#include "shell/Keypads.h"

#include "Canpage.h"
#include "GuideThread.h"
#include "Pcpage.h"
#include "Tankpage.h"
#include "TankpageParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>

class CountingCANForm : public TCANForm {
public:
    void CANSetupButtonClick(QObject*) override { ++Resets; }
    int Resets = 0;
};

class TankPageTest : public KeypadTest {
protected:
    TankPageTest() {
        CANForm = can_ = new CountingCANForm;
        TankForm = page_ = new TTankForm;
        page_->InitPage();
        // The tests run the test timer themselves.
        page_->SetupTestTimer->stop();
    }
    ~TankPageTest() override {
        delete page_;
        TankForm = nullptr;
        delete can_;
        CANForm = nullptr;
    }

    ImplementTypeStatic& Implement() { return *guide.Data().CurrentImplement(); }
    BinList& Bins() { return Implement().Applicator.Bins; }
    // Bins of the current implement, capacity 1000 + 100 i, taken over by the engine as a settings
    // hand-over does.
    void GiveBins(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            Bins().AddNew().Setup().Size = 1000 + 100 * i;
        HandOver();
    }
    void HandOver() { guide.Thread().ExchangeSettings(GuideThread::Direction::IntoThread); }
    // The engine's own bins (its thread does not run).
    BinList& RunningBins() { return guide.Thread().ImplementNode().Applicator.Bins; }
    // What a page reads of them through the lock.
    BinType MirrorBin(uint32_t index) {
        GuideMain::RunningAccess running = guide.Running();
        return running.Mirror().Bins.Get(index);
    }

    // A click on a control with a click handler (an edit box), as the pointer gives it.
    static void Click(QWidget* control) {
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // Text typed on the text keyboard, accepted.
    void KeyText(const char* text) {
        ASSERT_EQ(Top(), EditTextForm->Panel);
        EditTextForm->TextEdit->setText(text);
        Press(Replacement(EditTextForm->EnterButton));
    }
    bool MessageShown() const { return Top() == PCForm->NotifyPanel; }
    std::string Message() const { return MessageShown() ? PCForm->NotifyLabel->text().toStdString() : std::string(); }
    // Closes the message on top with its back or accept button.
    void CloseMessage() {
        ASSERT_TRUE(MessageShown());
        Press(Replacement(MainForm->BottomBar == PCForm->CopyMenu ? PCForm->BitBtn13 : PCForm->NotifyAcceptButton));
    }
    // Whether the button, or the owner-drawn one in its place, shows (as far as the button itself decides).
    bool Shows(TBitBtn* button) {
        QWidget* shown = Replacement(button) != nullptr ? static_cast<QWidget*>(Replacement(button)) : button;
        return !shown->isHidden();
    }
    static std::string TextOf(const QLabel* label) { return label->text().toStdString(); }
    static std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

    TTankForm* page_ = nullptr;
    CountingCANForm* can_ = nullptr;
};
