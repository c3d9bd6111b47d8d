#pragma once

// The GNSS page for a test: the shell's forms with the page set up as the start-up does it, on a program
// folder of its own with the settings loaded (so that the page's saves write real files), the fake clock,
// and, on request, the guidance thread running with the vehicle receiver (and the base receiver, which
// shares its port) on a pseudo-terminal played by a scripted receiver.

#include "shell/ShellForms.h"

#include "FastCycles.h"
#include "GPSFarm.h"
#include "GuideFlags.h"
#include "Gpspage.h"
#include "Gpssetuppage.h"
#include "PortMap.h"
#include "Process.h"
#include "PseudoTerminal.h"
#include "Radiopage.h"
#include "ScriptedReceiver.h"
#include "TimeSource.h"
#include "UiText.h"

#include <QComboBox>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// The program folder, made before the system manager that reads it.
class GpsProgramFolder {
protected:
    GpsProgramFolder() {
        char pattern[] = "/tmp/gpspage-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        platform::SetExecutablePathOverride((folder_ / "ordanix").string());
        clock_.SetMonotonicMicroseconds(1000000000);
    }
    ~GpsProgramFolder() {
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    FastCycles sleeper_{clock_};
    platform::ScopedSleeper installedSleeper_{sleeper_};
    RunModes modes_;
};

class GpsPageTest : public GpsProgramFolder, public ShellForms {
protected:
    static constexpr uint8_t kReceiverPort = 41;

    GpsPageTest() {
        SimulateMode = false;
        CanSimulated = true;
        map_.Set(kReceiverPort, pty_.Path());
        RadioForm = new TRadioForm;
        GPSForm = new TGPSForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        system.LoadSettings();
        GPSForm->InitPage();
    }
    ~GpsPageTest() override {
        guide.Stop();
        guide.Thread().Stop(10000);
        delete GPSForm;
        delete RadioForm;
        GPSForm = nullptr;
        RadioForm = nullptr;
    }

    // The guidance thread, with the vehicle receiver on the scripted receiver's port.
    void StartEngine(int32_t type = 1) {
        GuideData& data = guide.Data();
        data.Ports.At(0).settings = UCommPortSetup(kReceiverPort, 115200);
        data.Receivers.At(0).Type = type;
        data.BaseReceiver.Type = type;
        // The base's radio port: no output configuration of its own.
        data.BaseReceiver.OutputMessage.GPS.Port = data.BaseReceiver.RadioPort;
        ASSERT_TRUE(guide.Start());
        ASSERT_TRUE(guide.RequestSettingsReload(true)); // past the start pause
    }

    TGPSForm& Page() { return *GPSForm; }
    TGPSSetupForm& Frame(int index) { return index == 0 ? *Page().VehicleSetup : *Page().ImplementSetup; }
    GPS::Receiver& Receiver(uint32_t index) { return guide.Data().Receivers.At(index); }

    bool OnTop(QWidget* page, QWidget* bar) const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == page && top->BottomBar == bar;
    }
    void Press(TBitBtn* button) {
        TRGButton* replaced = Replacement(button);
        ASSERT_NE(replaced, nullptr) << button->objectName().toStdString();
        ASSERT_TRUE(replaced->isVisibleTo(replaced->parentWidget())) << button->objectName().toStdString();
        ShellForms::Press(replaced);
        QCoreApplication::processEvents();
    }
    bool ButtonShown(TBitBtn* button) {
        TRGButton* replaced = Replacement(button);
        return replaced != nullptr && !replaced->isHidden();
    }
    // The operator picks an item of a list.
    static void Choose(QComboBox* combo, const char* text) {
        const int item = combo->findText(QString::fromLatin1(text));
        ASSERT_GE(item, 0) << text;
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }
    static std::string Text(const QString& text) { return text.toStdString(); }
    static std::string Text(const UString& text) { return text.NarrowText(); }
    // The message page's question answered.
    void AnswerMessage(bool accept) {
        ASSERT_TRUE(OnTop(PCForm->NotifyPanel, PCForm->NotifyMenu));
        Press(accept ? PCForm->NotifyAcceptButton : PCForm->NotifyCancelButton);
    }
    // The numeric keypad's answer, as Accept gives it; true when the keypad closed.
    bool Key(const char* text) {
        if (!OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel)) {
            ADD_FAILURE() << "no keypad open";
            return false;
        }
        EditNumberForm->ValueEdit->setText(QString::fromLatin1(text));
        Press(EditNumberForm->AcceptButton);
        return !OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel);
    }
    static void Touch(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
    }

    std::string Read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path BaseFile() const { return folder_ / "Base.ini"; }

    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    ScriptedReceiver peer_{pty_};
};
