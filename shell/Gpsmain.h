#pragma once

// The main window: hosts the pages, the bottom bars, the display panels and the pop-up; owns the 50 ms
// timer and the idle hand-over, the key handlers, the run screen (the main screen with its 3D map) and the
// coverage views of automatic section control.
//
// Its parts live in files of their own: start-up (Gpsmain.cpp), the timer, idle hand-over and shutdown
// (GpsmainTimer.cpp), keys (GpsmainKeys.cpp), layout and page hosting (GpsmainLayout.cpp), section
// control (GpsmainSections.cpp).

#include "TForm.h"
#include "UArray.h"
#include "UString.h"

#include <QTimer>

#include <cstdint>

class QLabel;
class QFrame;
class TBitBtn;
class TRGButton;

class TMainForm : public TForm {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    // Start-up, once every form exists.
    void StartSystem();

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

    // Own members.
    bool PowerOffOnClose = false;
    bool Started = false;
    bool BottomPanelShown = false;
    bool SimulateRequest = false;
    UString CommandLine;

private:
    void CreateComponents();
};

extern TMainForm* MainForm;
