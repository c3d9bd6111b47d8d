#pragma once

// The main window: hosts the pages, the bottom bars, the display panels and the pop-up; owns the 50 ms
// timer and the idle hand-over, the key handlers, the run screen (the main screen with its 3D map) and the
// coverage views of automatic section control.
//
// Its parts live in files of their own: start-up (Gpsmain.cpp), the timer, idle hand-over and shutdown
// (GpsmainTimer.cpp), keys (GpsmainKeys.cpp), layout and page hosting (GpsmainLayout.cpp), section
// control (GpsmainSections.cpp).

#include "LowPowerWatch.h"
#include "StartSwitches.h"
#include "TForm.h"
#include "UArray.h"
#include "UString.h"

#include <QStringList>
#include <QTimer>

#include <cstdint>

class QLabel;
class QFrame;
class TBitBtn;
class TRGButton;

// The run/hold state (true: run), set by the run/hold buttons and keys; the spray page's flush or flow
// test drives the spray box. Both are read by the record-point decision.
extern bool RunHold;
extern bool FlushActive;

class TMainForm : public TForm {
    Q_OBJECT
public:
    // The window for the program's arguments, the program path first.
    TMainForm();
    explicit TMainForm(const QStringList& arguments);
    ~TMainForm() override;

    // Start-up, once every form exists.
    void StartSystem();

    // The 50 ms tick, the hand-over between ticks, the 200 ms page refresh and the reversing notice.
    void TimerTimer(QObject* sender = nullptr);
    void IdleHandler();
    void RefreshPages();
    void UpdateReverseDisplay();
    // The close: timer, views and engine stopped (bounded), then the settings saved. Never refuses.
    void FormCloseQuery(bool& canClose);
    void CloseAndPowerOff();
    void NoShutdownButtonClick(QObject* sender);

    // Layout and page hosting.
    void ArrangePanels();
    void UpdateLayout();
    void Redraw();
    // A display panel along the window's edge, shown or not with the next layout.
    void SetDisplayShown(QFrame* panel, bool shown);
    bool DisplayShown(const QFrame* panel) const;

    // Published components (named as in the design).
    QFrame* ButtonPanel = nullptr;
    QWidget* ButtonPanelPaintBox = nullptr;
    TBitBtn* MainMenuButton = nullptr;
    QFrame* MainPanel = nullptr;
    QFrame* MenuPanel = nullptr;
    TBitBtn* FieldButton = nullptr;
    TBitBtn* VehicleButton = nullptr;
    TBitBtn* GPSButton = nullptr;
    TBitBtn* OtherButton = nullptr;
    TBitBtn* MainMenuHideButton = nullptr;
    TBitBtn* ImplementButton = nullptr;
    TBitBtn* MapButton = nullptr;
    TBitBtn* AircraftButton = nullptr;
    TBitBtn* OperatorButton = nullptr;
    QFrame* BlankPanel = nullptr;
    QWidget* BlankPanelPaintBox = nullptr;
    QFrame* ReversePanel = nullptr;
    TBitBtn* ReverseButton = nullptr;
    TBitBtn* CenterButton = nullptr;
    QFrame* ShutdownPanel = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    QFrame* DisengageMenu = nullptr;
    TBitBtn* DisengageAcceptButton = nullptr;
    TBitBtn* DisengageCancelButton = nullptr;
    QFrame* PopUpPanel = nullptr;
    QWidget* PopUpPaint = nullptr;
    QFrame* NavPanel = nullptr;
    QFrame* RunHoldPanel = nullptr;
    QWidget* RunHoldPaintBox = nullptr;
    TBitBtn* RecordHoldButton = nullptr;
    TBitBtn* RecordRunButton = nullptr;
    TBitBtn* RecordStartButton = nullptr;
    QFrame* EngagePanel = nullptr;
    QWidget* EngagePaintBox = nullptr;
    TBitBtn* V_ManualButton = nullptr;
    TBitBtn* V_AutoButton = nullptr;
    TBitBtn* V_AutoXButton = nullptr;
    TBitBtn* I_ManualButton = nullptr;
    TBitBtn* I_AutoButton = nullptr;
    TBitBtn* I_AutoXButton = nullptr;
    QTimer* Timer = nullptr;

    // Shown over the run screen while the guidance engine does not answer the hand-over.
    QLabel* EngineNoticeLabel = nullptr;

    // Own members.
    bool PowerOffOnClose = false;
    bool Started = false;
    bool BottomPanelShown = false;
    bool SimulateRequest = false;
    UString CommandLine;
    QStringList Arguments;  // as the program was started, the program path first
    StartSwitches Switches; // of the arguments after the program path
    bool RefreshBusy = false;
    bool ReverseShown = false;
    bool LowPowerHandled = false;
    bool ScrollLockPending = false;
    bool IdleHandOverDone = false;

    // After a hand-over ran out, the next is tried this many ticks later, so a hung engine cannot hold
    // the window.
    static constexpr uint8_t kHandOverRetryTicks = 20;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateComponents();
    void PlaceWindow(const QStringList& arguments);
    // The start-up's steps.
    void ApplyRunModes();
    void ChooseCanTransport();
    void InitPages();
    // One bounded hand-over; the notice follows its outcome.
    void HandOver();
    void FollowRacetrack();
    void CheckLowPower();

    LowPowerWatch lowPower_;
    uint8_t tickCount_ = 0;
    bool timerBusy_ = false;
    bool lastWorking_ = false;
    bool workingSeen_ = false;
    uint8_t handOverWait_ = 0; // ticks until the next hand-over after one ran out
    bool closing_ = false;
    bool closed_ = false;
};

// The CAN transport, chosen before the guidance engine is made (the engine's CAN ports are made on the
// transport selected then). The refusal, translated, is shown by the start-up.
void SelectCanTransport(const StartSwitches& switches);

extern TMainForm* MainForm;
