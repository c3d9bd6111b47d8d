// The main window's 50 ms timer, the hand-over between ticks, the 200 ms page refresh, the reversing and
// low-power notices, and the orderly close.

#include "Gpsmain.h"

#include "Canpage.h"
#include "Gpspage.h"
#include "GuideMain.h"
#include "Headerlevelpage.h"
#include "Headerpage.h"
#include "Jobpage.h"
#include "LevelTarget.h"
#include "MainScreenView.h"
#include "MapView2D.h"
#include "Pathpage.h"
#include "Pcpage.h"
#include "Runlinepage.h"
#include "SectionControl.h"
#include "SectionCoverageViews.h"
#include "Spraypage.h"
#include "Statpage.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "UClock.h"
#include "UPlatform.h"
#include "UiText.h"
#include "Vehiclepage.h"

#include <QCloseEvent>
#include <QLabel>

#include <cstdio>

namespace {

// Three waits of half a second for the threads to end before the settings are saved regardless.
constexpr int kCloseWaits = 3;
constexpr double kCloseWaitSeconds = 0.5;

// Clears a flag when the scope ends, however it ends.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
};

// No page in the main panel: the run screen is shown.
bool RunScreenShown() {
    const UDisplayPage* page = System().CurrentPage();
    return page == nullptr || page->PageControl == nullptr;
}

} // namespace

TMainForm::~TMainForm() {
    // The section control's views and their threads stop before the window goes.
    StopSectionControl();
    // The Scroll Lock LED goes off and the views go with the window once keys and views are built.
    if (PowerOffOnClose) ShutdownComputer();
}

void TMainForm::HandOver() {
    if (handOverWait_ > 0) {
        --handOverWait_;
        return;
    }
    if (Guide().RequestSettingsReload(false)) {
        EngineNoticeLabel->hide();
        return;
    }
    // The engine did not answer within its bound: the window says so and goes on, and asks again a
    // second later instead of waiting on every tick.
    handOverWait_ = kHandOverRetryTicks;
    EngineNoticeLabel->setText(
        ToQString(SystemManager::Translate(UString("The guidance engine is not answering"))));
    EngineNoticeLabel->setGeometry(0, 0, width(), 40);
    EngineNoticeLabel->show();
    EngineNoticeLabel->raise();
}

void TMainForm::IdleHandler() {
    if (!Started || closing_ || IdleHandOverDone) return;
    HandOver();
    IdleHandOverDone = true;
}

void TMainForm::FollowRacetrack() {
    GuideData& data = Guide().Data();
    const ApplicatorState& applicator = data.CurrentImplement()->State().Applicator;
    const bool working = applicator.ApplicationOn != 0 && applicator.Flush == 0;
    if (!workingSeen_) {
        lastWorking_ = working;
        workingSeen_ = true;
    }
    // A racetrack is recorded exactly while the implement works.
    RunlineRecord& record = Guide().Runline;
    GPSField* field = data.CurrentField();
    if (field != nullptr && field->Runlines.Count() > 0 && field->HasCurrentRunline() &&
        field->CurrentRunline().Type == GPSRunline::kRacetrack && working != lastWorking_ &&
        working != record.Wanted && !record.Boundary) {
        record.Wanted = working;
        record.Paused = false;
        Guide().UpdateRunlineRecord();
        if (RunlineForm != nullptr) RunlineForm->UpdateDisplay();
    }
    lastWorking_ = working;
}

void TMainForm::TimerTimer(QObject*) {
    if (timerBusy_) return;
    BusyGuard busy(timerBusy_);
    if (IdleHandOverDone)
        IdleHandOverDone = false;
    else
        HandOver();
    Guide().Process();
    FollowRacetrack();
    // The section control makes the record decision itself; without it (no implement yet) it runs here.
    UpdatePrescription();
    if (!UpdateSectionControl()) System().UpdateRecording();
    UpdateLevelTarget();
    if (tickCount_++ % 4 != 0) return;
    RefreshPages();
    CheckLowPower();
    // The navigation alerts are cleared here while the nav sensor has not settled, once the engine
    // publishes them.
}

void TMainForm::CheckLowPower() {
    if (LowPowerHandled) return;
    const PCManagerState& link = *Guide().Data().Interface.State;
    switch (lowPower_.Check(RunScreenShown(), link.SupplyVoltage2, link.SupplyVoltage1, TickMicroseconds())) {
    case LowPowerWatch::Action::ShowNotice:
        ShutdownDisplay->SetShown(true);
        UpdateLayout();
        Guide().Beep(3);
        break;
    case LowPowerWatch::Action::HideNotice:
        ShutdownDisplay->SetShown(false);
        UpdateLayout();
        break;
    case LowPowerWatch::Action::PowerOff:
        LowPowerHandled = true;
        CloseAndPowerOff();
        break;
    case LowPowerWatch::Action::None:
        break;
    }
}

void TMainForm::NoShutdownButtonClick(QObject*) {
    LowPowerHandled = true;
    lowPower_.Dismiss();
    ShutdownDisplay->SetShown(false);
    UpdateLayout();
}

void TMainForm::RefreshPages() {
    SystemManager& system = System();
    system.UpdateWaitMessage();
    if (RefreshBusy) return;
    BusyGuard busy(RefreshBusy);
    const auto refresh = [](TPageForm* page) {
        if (page != nullptr) page->UpdateDisplay();
    };
    refresh(HeaderForm);
    refresh(HeaderLevelForm);
    ProcessMessages();
    if (GPSForm != nullptr) GPSForm->UpdateStatus();
    refresh(StatForm);
    refresh(CANForm);
    RefreshMainScreen();
    Redraw();
    ProcessMessages();
    refresh(VehicleForm);
    refresh(PathForm);
    refresh(PCForm);
    refresh(SprayForm);
    refresh(TankForm);
    if (RunlineForm != nullptr) RunlineForm->RefreshOnRecordChange();
    if (JobForm != nullptr) JobForm->UpdateApplication();
    const bool reversing = Guide().Data().CurrentVehicle()->State().Reverse;
    if (reversing != ReverseShown) UpdateReverseDisplay();
    UpdateScrollLockLed();
    if (system.LayoutRequest) {
        system.LayoutRequest = false;
        ArrangePanels();
    }
}

void TMainForm::UpdateReverseDisplay() {
    // The ISO spray drivers that report the driving direction themselves will override this.
    const bool reversing = Guide().Data().CurrentVehicle()->State().Reverse;
    if (reversing != ReverseShown) {
        ReverseDisplay->SetShown(reversing);
        System().RefreshMainForm();
    }
    ReverseShown = reversing;
}

void TMainForm::FormCloseQuery(bool& canClose) {
    canClose = true;
    if (closing_) return;
    closing_ = true;
    Timer->stop();
    // The coverage view's thread, the main screen's OpenGL view and the 3D view's threads stop here once
    // they are built.
    SystemManager& system = System();
    system.StopGuidance();
    for (int wait = 0; wait < kCloseWaits && system.ThreadsRunning(); ++wait)
        SleepProcessing(kCloseWaitSeconds);
    if (system.ThreadsRunning())
        std::fprintf(stderr, "Closing with the guidance engine or the field preload still running.\n");
    // Only now, with the engine stopped, are the settings saved.
    system.SaveSettings(false);
    GPSTrail::CloseAppendFile();
    closed_ = true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A close asked for while the close waits for the threads is the same close.
    if (closing_ && !closed_) {
        event->ignore();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    event->accept();
}

void TMainForm::CloseAndPowerOff() {
    PowerOffOnClose = true;
    close();
}
