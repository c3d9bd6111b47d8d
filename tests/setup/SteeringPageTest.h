#pragma once

// The steering setup page's tests: the program folder and time seams, the shell's forms and the page,
// with the operator's presses and what the engine was asked.

#include "Vehiclepage.h"

#include "shell/ShellForms.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "GuideThread.h"
#include "Process.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UiText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace steering_page {

namespace fs = std::filesystem;

inline fs::path MakeRoot() {
    char pattern[] = "/tmp/steerpage-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return pattern;
}

struct ProgramFolder {
    ProgramFolder() : root(MakeRoot()) { platform::SetExecutablePathOverride((root / "ordanix").string()); }
    ~ProgramFolder() {
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
};

class SteeringPage : protected ProgramFolder, public ShellForms {
protected:
    SteeringPage() {
        system.LoadSettings();
        VehicleForm = new TVehicleForm;
        Start();
        EditNumberForm->InitPage();
        VehicleForm->InitPage();
    }
    ~SteeringPage() override {
        guide.Stop();
        guide.Thread().Stop(10000);
        delete VehicleForm;
        VehicleForm = nullptr;
    }

    TVehicleForm& Page() { return *VehicleForm; }
    GuideData& Data() { return guide.Data(); }
    NodeSetup& Vehicle() { return Data().GetNodeSetup(0); }
    void PressButton(TBitBtn* button) {
        TRGButton* replaced = Replacement(button);
        if (replaced != nullptr)
            Press(replaced);
        else
            button->Click();
        QCoreApplication::processEvents();
    }
    QWidget* TopPanel() const {
        const UDisplayPage* top = system.CurrentPage();
        return top ? top->PageControl : nullptr;
    }
    void TypeNumber(const char* text) {
        ASSERT_EQ(TopPanel(), EditNumberForm->Panel) << "no numeric keypad open";
        EditNumberForm->ValueEdit->setText(text);
        PressButton(EditNumberForm->AcceptButton);
    }
    std::string Settings() {
        std::ifstream in(ToQString(system.MainSettingsPath()).toStdString(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The wheel-centre codes queued for the guidance thread, oldest first.
    std::vector<int> PostedCentreCodes() {
        std::vector<int> codes;
        CommandQueue::Item<GuideThread> item;
        for (uint32_t i = 0; guide.Thread().Queue().Peek(i, item); ++i)
            if (item.Kind == 3) codes.push_back(CommandQueue::detail::Load<int32_t>(item.Area1));
        return codes;
    }
    // The main timer's first hand-over, which takes the thread's starting copy: once the thread has run
    // a call, it has asked for that copy.
    bool FirstHandOver() { return guide.SetReceiverHold(false) && guide.RequestSettingsReload(false); }
    void SetRaw(int16_t raw) { Data().CurrentVehicle()->State().Measured.Raw = raw; }
};

} // namespace steering_page
