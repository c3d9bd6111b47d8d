// The terminal's start-up with every form, in-process: the pages' one-time set-up in its order with the
// settings loaded and nothing running yet, then the engine and the timer, the start-up conditions as the
// first page; the 50 ms tick's bounded hand-over with a guidance engine that stops answering; the low
// tractor power count-down; the close, which saves the settings once the engine has stopped.

#include "ShellTest.h"

#include "../ui/QtTestApplication.h"

#include "GPSFarm.h"
#include "Gpsmain.h"
#include "TBitBtn.h"
#include "TerminalForms.h"
#include "UClock.h"
#include "UiText.h"
#include "transport/TransportSelection.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What each page's one-time set-up saw.
struct SetUpSeen {
    std::string page;
    bool settingsLoaded;
    bool engineRunning;
    bool timerActive;
};
std::vector<SetUpSeen> setUps;

template <class Form> class Recorded : public Form {
public:
    void InitPage() override {
        setUps.push_back({this->objectName().toStdString(), System().SettingsLoaded(),
                          Guide().Thread().IsRunning(), MainForm->Timer->isActive()});
        Form::InitPage();
    }
};

// A sleeper under which the guidance engine can be made to stop answering: while it hangs, the guidance
// thread's wait at the end of its cycle blocks, and the GUI thread's waits give up at once. Otherwise
// waits are real and pauses return at once.
class HangingSleeper : public platform::Sleeper {
public:
    void Sleep(uint32_t) override {}
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (std::this_thread::get_id() == gui_) {
            if (milliseconds == GuideThread::kHandOverBoundMilliseconds) ++handOvers_;
            return wait(hanging_ ? 0 : milliseconds);
        }
        if (milliseconds == GuideThread::kCycleMilliseconds) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++cycles_;
            }
            changed_.notify_all();
            Block();
        }
        return wait(milliseconds);
    }
    // Until the guidance thread has ended so many cycles, at most the bound.
    bool WaitCycles(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [this, n] { return cycles_ >= n; });
    }
    // Until the guidance thread is held at the end of a cycle that left fresh data to hand over, at most
    // the bound. The cycle under way may have served the last hand-over; the next one serves none and
    // leaves its data, so the thread is held at the end of the second cycle from now.
    bool Hang() {
        std::unique_lock<std::mutex> guard(lock_);
        hanging_ = true;
        pass_ = 1;
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return held_ > 0; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            hanging_ = false;
        }
        changed_.notify_all();
    }
    uint32_t HandOvers() const { return handOvers_; }

private:
    void Block() {
        std::unique_lock<std::mutex> guard(lock_);
        if (!hanging_) return;
        if (pass_ > 0) {
            --pass_;
            return;
        }
        ++held_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return !hanging_.load(); });
        --held_;
    }
    const std::thread::id gui_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<bool> hanging_{false};
    int held_ = 0;
    int pass_ = 0; // cycle ends still let through after Hang
    int cycles_ = 0;
    uint32_t handOvers_ = 0;
};

class StartUp : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setUps.clear();
        RunHold = false;
    }
    void TearDown() override {
        if (MainForm != nullptr) MainForm->close();
        forms.Release();
        SelectCanTransport(StartSwitches());
        CAN::TransportSelection::Clear();
        ShellTest::TearDown();
    }
    void Start(const QStringList& arguments) {
        forms.Make<Recorded>(arguments);
        MainForm->show();
        MainForm->StartSystem();
    }
    // The hand-over would bring the engine's interface state over the test's: the window's watch is
    // tested with the engine stopped.
    void StopEngine() {
        guide->Stop();
        ASSERT_TRUE(guide->Thread().Stop(20000));
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            MainForm->TimerTimer(MainForm->Timer);
    }

    TerminalForms forms;
};

} // namespace

TEST_F(StartUp, ThePagesAreSetUpInTheirOrderBeforeAnythingRunsAndTheConditionsComeFirst) {
    Start({"ordanix", "/X"});
    const std::vector<std::string> order = {
        "GPSForm",  "VehicleForm",    "VehicleSelectForm", "StatForm",   "CANForm",
        "PCForm",   "EditNumberForm", "EditTextForm",      "PrintForm",  "RadioForm",
        "PathForm", "RunlineForm",    "SprayForm",         "HeaderForm", "HeaderLevelForm",
        "TankForm", "MarkForm",       "FieldSelectForm",   "JobForm",    "OperatorForm"};
    std::vector<std::string> seen;
    for (const SetUpSeen& s : setUps) {
        seen.push_back(s.page);
        EXPECT_TRUE(s.settingsLoaded) << s.page;
        EXPECT_FALSE(s.engineRunning) << s.page;
        EXPECT_FALSE(s.timerActive) << s.page;
    }
    EXPECT_EQ(seen, order) << "each page once, in this order, and no other";

    EXPECT_TRUE(MainForm->Started);
    EXPECT_TRUE(MainForm->Timer->isActive());
    EXPECT_EQ(MainForm->Timer->interval(), 50);
    EXPECT_TRUE(guide->Thread().IsRunning());
    EXPECT_TRUE(::SimulateMode.load());
    EXPECT_EQ(guide->Data().Ports.Count(), 2u);
    ASSERT_NE(System().CurrentPage(), nullptr);
    EXPECT_EQ(System().CurrentPage()->PageControl, PCForm->StartupPanel);
    EXPECT_EQ(System().CurrentPage()->BottomBar, PCForm->StartupMenu);
    EXPECT_TRUE(box.Texts.empty());
    EXPECT_FALSE(Exists("Ordanix.ini")) << "nothing written yet";

    // The conditions accepted: a first installation keeps its settings at once and is offered the quick
    // set-up over the run screen.
    PCForm->StartupAcceptButton->OnClick(PCForm->StartupAcceptButton);
    ASSERT_NE(System().CurrentPage(), nullptr);
    EXPECT_EQ(System().CurrentPage()->PageControl, PCForm->QuickSetupPanel);
    EXPECT_TRUE(Exists("Ordanix.ini"));
    EXPECT_TRUE(Exists("Ordanix_Backup.ini"));
    PCForm->BitBtn15->OnClick(PCForm->BitBtn15);
    ASSERT_NE(System().CurrentPage(), nullptr);
    EXPECT_EQ(System().CurrentPage()->PageControl, nullptr);
}

TEST_F(StartUp, TheCloseStopsTheEngineThenSavesTheSettings) {
    Start({"ordanix", "/X"});
    Ticks(8);
    System().ColorMode = true;
    MainForm->close();
    EXPECT_FALSE(System().LoadThreadRunning());
    EXPECT_TRUE(guide->Thread().Stop(20000));
    EXPECT_FALSE(MainForm->Timer->isActive());
    const std::vector<std::string> lines = Lines("Ordanix.ini");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\"LoadFlag\" = 1"), lines.end());
    Unmake();
    Make();
    System().LoadSettings();
    EXPECT_TRUE(System().SettingsFileFound());
    EXPECT_TRUE(System().ColorMode) << "the close saved what was set";
}

TEST_F(StartUp, APcanSwitchWithoutTheLibraryIsReportedAndTheRunGoesOnOnTheRealBus) {
    // The transport is chosen before the engine is made, as the program entry does.
    Unmake();
    SelectCanTransport(ParseStartSwitches({UString("/CP"), UString("/X")}));
    Make();
    Start({"ordanix", "/CP", "/X"});
    ASSERT_EQ(box.Texts.size(), 1u);
    EXPECT_EQ(box.Texts[0], "Unable to load CANBUS interface module \"Pcan_usb.dll\"");
    EXPECT_EQ(box.Captions[0], "DLL Error");
    EXPECT_FALSE(CanSimulated.load());
    EXPECT_TRUE(::SimulateMode.load());
    EXPECT_TRUE(guide->Thread().IsRunning()) << "the start-up went on";
}

TEST_F(StartUp, TheProgramPathSetsNoSwitch) {
    Start({"/X"});
    EXPECT_FALSE(::SimulateMode.load());
    EXPECT_FALSE(MainForm->Switches.Windowed);
}

TEST_F(StartUp, AProfileNameThatCouldReachAnotherFolderIsRefused) {
    Start({"ordanix", "/X", "/N", "../other"});
    ASSERT_EQ(box.Texts.size(), 1u);
    EXPECT_EQ(box.Captions[0], "Command Line");
    EXPECT_NE(box.Texts[0].find("../other"), std::string::npos);
    EXPECT_TRUE(ProfileSuffix.IsEmpty());
    EXPECT_EQ(UString(System().MainSettingsPath()).NarrowText(), (dir_ / "Ordanix.ini").string());
}

TEST_F(StartUp, AnEngineThatStopsAnsweringIsShownAndAskedAgainASecondLater) {
    HangingSleeper hanging;
    platform::ScopedSleeper installed(hanging);
    Start({"ordanix", "/X"});
    // Once the engine cycles, every tick has fresh data to take over.
    ASSERT_TRUE(hanging.WaitCycles(2));
    Ticks(1);
    ASSERT_EQ(hanging.HandOvers(), 1u);
    EXPECT_TRUE(MainForm->EngineNoticeLabel->isHidden());

    ASSERT_TRUE(hanging.Hang());
    const uint32_t before = hanging.HandOvers();
    Ticks(1);
    EXPECT_EQ(hanging.HandOvers(), before + 1);
    EXPECT_FALSE(MainForm->EngineNoticeLabel->isHidden()) << "the window says so instead of freezing";
    // The next ticks run without a hand-over, the one after them tries again.
    Ticks(TMainForm::kHandOverRetryTicks);
    EXPECT_EQ(hanging.HandOvers(), before + 1);
    Ticks(1);
    EXPECT_EQ(hanging.HandOvers(), before + 2);
    EXPECT_FALSE(MainForm->EngineNoticeLabel->isHidden());

    // The engine answers again: the notice goes with the next hand-over.
    hanging.Release();
    Ticks(TMainForm::kHandOverRetryTicks + 1);
    EXPECT_EQ(hanging.HandOvers(), before + 3);
    EXPECT_TRUE(MainForm->EngineNoticeLabel->isHidden());
    MainForm->close();
    EXPECT_TRUE(guide->Thread().Stop(20000));
}

TEST_F(StartUp, LowTractorPowerOnTheRunScreenCountsDownThenClosesAndDontShutdownEndsTheWatch) {
    Start({"ordanix", "/X"});
    PCForm->StartupAcceptButton->OnClick(PCForm->StartupAcceptButton);
    // The quick set-up of the first start, closed.
    PCForm->BitBtn15->OnClick(PCForm->BitBtn15);
    StopEngine();
    PCManagerState& link = *guide->Data().Interface.State;
    link.SupplyVoltage2 = 12.0; // the terminal's own supply
    link.SupplyVoltage1 = 10.5; // the tractor's, low
    Ticks(4);
    EXPECT_TRUE(MainForm->ShutdownDisplay->IsShown());
    clock.Advance(29ull * 1000000u);
    Ticks(4);
    EXPECT_TRUE(MainForm->isVisible()) << "not before 30 s";

    // Don't Shutdown: the notice goes and never comes back in this run.
    MainForm->BitBtn3->OnClick(MainForm->BitBtn3);
    EXPECT_FALSE(MainForm->ShutdownDisplay->IsShown());
    clock.Advance(60ull * 1000000u);
    Ticks(8);
    EXPECT_FALSE(MainForm->ShutdownDisplay->IsShown());
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(MainForm->PowerOffOnClose);
}

TEST_F(StartUp, LowTractorPowerForThirtySecondsClosesTheProgramForAPowerOff) {
    Start({"ordanix", "/X"});
    PCForm->StartupAcceptButton->OnClick(PCForm->StartupAcceptButton);
    // The quick set-up of the first start, closed.
    PCForm->BitBtn15->OnClick(PCForm->BitBtn15);
    StopEngine();
    PCManagerState& link = *guide->Data().Interface.State;
    link.SupplyVoltage2 = 12.0;
    link.SupplyVoltage1 = 10.5;
    Ticks(4);
    clock.Advance(31ull * 1000000u);
    Ticks(4);
    EXPECT_TRUE(MainForm->PowerOffOnClose);
    EXPECT_FALSE(MainForm->isVisible()) << "closed";
    EXPECT_TRUE(Exists("Ordanix.ini")) << "the settings were saved on the way";
}
