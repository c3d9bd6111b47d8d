#pragma once

// The runline page's tests: the shell's forms with the runline page set up on a farm tree in a fresh
// folder.

#include "Runlinepage.h"
#include "ScopedEnv.h"

#include "shell/ShellForms.h"

#include "CycleSleeper.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GuideFlags.h"
#include "RecordingMessageBox.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UiText.h"

#include <QLabel>
#include <QListWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

inline std::string Text(const UString& s) {
    return s.NarrowText();
}

// The shell's forms with the runline page set up on a farm tree in a fresh folder: farm "Home" in zone 55
// with field "Paddock", no runlines; the implement 6 m wide; simulate mode, so the recording has a
// position; the guidance thread, when a test starts it, on the fake clock.
class RunlinePage : public ShellForms {
protected:
    RunlinePage() : root_(MakeRoot()), media_("ORDANIX_MEDIA", (root_ / "usb").string()) {
        fs::create_directories(root_ / "usb");
        modes_.Simulate(true);
        previousBox_ = platform::SetMessageBoxSink(&box);
        GPSFarmList& farms = guide.Data().Farms;
        farms.SetName(UString((root_ / "Farm").c_str()));
        GPSFarm& farm = farms.AddNew();
        farm.SetName("Home");
        farm.Zone = 55;
        farm.Fields.AddNew().SetName("Paddock");
        farm.CreateDirectory();
        RunlineForm = new TRunlineForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        RunlineForm->InitPage();
        Vehicle().x = 500000;
        Vehicle().y = 6000000;
    }
    ~RunlinePage() override {
        guide.Stop();
        guide.Thread().Stop(10000);
        delete RunlineForm;
        RunlineForm = nullptr;
        platform::SetMessageBoxSink(previousBox_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    static fs::path MakeRoot() {
        char pattern[] = "/tmp/runlinepage-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return pattern;
    }

    TRunlineForm& Page() { return *RunlineForm; }
    GPSField& Field() { return *guide.Data().CurrentField(); }
    VehicleState& Vehicle() { return guide.Data().CurrentVehicle()->State(); }
    ImplementSetup& Implement() { return guide.Data().CurrentImplement()->Setup(); }
    RunlineRecord& Record() { return guide.Runline; }

    void Press(TBitBtn* button) { ShellForms::Press(Replacement(button)); }
    bool Shown(TBitBtn* button) {
        TRGButton* replacement = Replacement(button);
        return replacement != nullptr && !replacement->isHidden();
    }
    // A tap on a selector of the strip opens its pop-up; a tap on one of the pop-up's buttons.
    void Choose(QLabel* selector, QWidget* popUp, TBitBtn* button) {
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_EQ(MainForm->PopUpContent, popUp) << selector->objectName().toStdString();
        Press(button);
        EXPECT_EQ(MainForm->PopUpContent, nullptr);
    }
    // Moves the vehicle (the implement 0 m beside it) and presses the point button that is shown.
    void Mark(double x, double y) {
        Vehicle().x = x;
        Vehicle().y = y;
        for (TBitBtn* button : {Page().MarkPointButton, Page().MarkPointBButton, Page().MarkPointCButton})
            if (Shown(button)) return Press(button);
        ADD_FAILURE() << "no point button shown";
    }
    std::string PointButton() {
        std::string shown;
        if (Shown(Page().MarkPointButton)) shown += "A";
        if (Shown(Page().MarkPointBButton)) shown += "B";
        if (Shown(Page().MarkPointCButton)) shown += "C";
        return shown;
    }
    // The runlines as the field's file holds them.
    GPSRunlineList Stored() {
        GPSRunlineList list;
        EXPECT_TRUE(list.LoadRunlineFile(Field().Path().ConcatChars("\\Runline.path")));
        return list;
    }
    bool OnTopOf(QWidget* page) const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == page;
    }
    uint32_t Posted() { return guide.Thread().Queue().Count(); }
    void Drain() { guide.Thread().Queue().Drain(guide.Thread()); }
    // Starts the guidance thread on the fake clock.
    void StartEngine() {
        sleeper_ = std::make_unique<CycleSleeper>(clock_);
        installed_ = std::make_unique<platform::ScopedSleeper>(*sleeper_);
        ASSERT_TRUE(guide.Start());
    }

    // A tap on the row of that text in the page's file picker.
    void Tap(const QString& text) {
        QListWidget* list = Page().Picker->List;
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }

    fs::path root_;
    ScopedEnv media_;
    RunModes modes_;
    RecordingMessageBox box;
    platform::MessageBoxSink* previousBox_ = nullptr;
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    std::unique_ptr<CycleSleeper> sleeper_;
    std::unique_ptr<platform::ScopedSleeper> installed_;
};

// A picture of the main window for a person to look at, in the build folder's "screenshots".
inline void SaveScreenshot(const char* name) {
    QCoreApplication::processEvents();
    fs::create_directories("screenshots");
    MainForm->grab().save(QString("screenshots/%1.png").arg(name));
}
