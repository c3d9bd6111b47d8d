#pragma once

// The main window: hosts the pages, the bottom bars, the display panels and the pop-up; owns the 50 ms
// timer and the idle hand-over, the key handlers, the run screen (the main screen with its 3D map) and the
// coverage views of automatic section control.
//
// Its parts live in files of their own: start-up (Gpsmain.cpp), the timer, idle hand-over and shutdown
// (GpsmainTimer.cpp), keys (GpsmainKeys.cpp), layout and page hosting (GpsmainLayout.cpp), section
// control (GpsmainSections.cpp).

#include "SystemManager.h"
#include "LowPowerWatch.h"
#include "RunModes.h"
#include "StartSwitches.h"
#include "TForm.h"
#include "Bits256.h"
#include "UArray.h"
#include "UVector.h"
#include "UDisplayPanel.h"
#include "UString.h"

#include <QRect>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QFrame;
class TBitBtn;
class TRGButton;
class UMainView;
class QPainter;
class UScrollLockIndicator;
class MapView2D;
class MainScreenView;
class SectionControl;
class SectionCoverageViews;
class ImplementType;
struct SectionInputs;

// What section control reads of an implement on one tick; fixes a width under 0.1 m and an empty
// section list in the setup.
SectionInputs SectionInputsFor(ImplementType& implement, uint32_t now, bool canSimulated);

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

    // Layout, page hosting and pointer input (GpsmainLayout.cpp).
    void ShowPage(QWidget* page);
    void ShowBottomBar(QWidget* bar, ::HotKeyHandler hotKeys = {});
    void ShowGuiMenu(void* menu, ::HotKeyHandler hotKeys = {});
    void SetPageFlag(uint8_t flag) { PageFlag = flag; }
    void UpdateLayout();
    void ArrangePanels();
    QWidget* GetSeparator(std::size_t index);
    void SetMainViewRect(int left, int top, int width, int height);
    void ShowNavPanel(bool shown);
    void HidePopUp();
    void ShowPopUp(QWidget* content, QWidget* anchor);
    void ShowPopUpAt(QWidget* content, int screenX, int screenY, int style);
    void Redraw();
    void MarkMapChanged();
    // The run screen that draws over MainViewRect; not owned, null until it exists.
    void SetMainView(UMainView* view) { MainView = view; }
    // Pointer events in client pixels, also forwarded by the run screen's own window.
    void FormMouseDown(int x, int y, bool left, bool right);
    void FormMouseMove(int x, int y, bool left, bool right);
    void FormMouseUp(int x, int y, bool left, bool right);
    void FormDblClick();
    // The shaded frames.
    void ButtonPanelPaintBoxPaint(QPainter& canvas, int width, int height);
    void EngagePaintBoxPaint(QPainter& canvas, int width, int height);
    void BlankPanelPaintBoxPaint(QPainter& canvas, int width, int height);
    void PopUpPaintPaint(QPainter& canvas, int width, int height);
    // The window's own buttons.
    void MainMenuButtonClick(QObject* sender);
    void MainMenuHideButtonClick(QObject* sender);
    void FieldButtonClick(QObject* sender);
    void GPSButtonClick(QObject* sender);
    void VehicleButtonClick(QObject* sender);
    void ImplementButtonClick(QObject* sender);
    void OtherButtonClick(QObject* sender);
    void OperatorButtonClick(QObject* sender);
    void DisengageAcceptButtonClick(QObject* sender);
    void DisengageCancelButtonClick(QObject* sender);
    void V_AutoButtonClick(QObject* sender);
    void V_ManualButtonClick(QObject* sender);
    void I_AutoButtonClick(QObject* sender);
    void I_ManualButtonClick(QObject* sender);

    // Keys, hot keys and the Scroll Lock LED (GpsmainKeys.cpp). Keys are virtual-key codes (VirtualKeys.h);
    // the window previews every key of its pages: FormShortCut first, then FormKeyDown. A handler that
    // sets key to 0 takes the key.
    bool FormShortCut(uint16_t key, Qt::KeyboardModifiers shift, bool repeat = false);
    void FormKeyDown(QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift, bool repeat = false);
    void FormKeyUp(QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift);
    void OpenHotkeyPage(int code);
    void SetScrollLockLed(bool on);
    void UpdateScrollLockLed();
    // Where the LED is (null: none); not owned. Without one set the X server's keyboard is used.
    void SetScrollLockIndicator(UScrollLockIndicator* indicator);
    // 0 idle, 1 after Ctrl, 2 after Ctrl Shift, 3 after Ctrl Shift Alt.
    uint8_t KeySequence = 0;

    // Section control by coverage and the prescription look-up (GpsmainSections.cpp). The main timer runs
    // both every tick; without section control (false) it makes the record decision itself.
    void StartSectionControl();
    void StopSectionControl();
    bool UpdateSectionControl();
    void UpdatePrescription();
    // A coverage point was appended: painted into the coverage image within 500 ms; forced, a new image.
    void RequestRedraw(bool force);
    // The run screen and its 3D map (null until made); the 200 ms refresh of its map, header and alert.
    void CreateMainScreen();
    void RefreshMainScreen();
    std::unique_ptr<MainScreenView> MainScreen;
    std::unique_ptr<MapView2D> CoverageView;
    std::unique_ptr<MapView2D> OverlayView;
    std::unique_ptr<SectionCoverageViews> CoverageViews;
    std::unique_ptr<SectionControl> Sections;
    // The section state handed to the record decision with the point where it took effect.
    Bits256 RecordedSections;
    UVector::Coord2 SectionRecordPoint;
    bool SectionRecordHasPoint = false;
    float SectionRecordHeading = 0;
    bool SectionRecordUseHeading = false;
    // True while the section control makes the record decision: RecordedSections is what is recorded.
    bool RecordFromSections = false;

    // The current page-stack entry as shown.
    QWidget* PageControl = nullptr;
    QWidget* BottomBar = nullptr;
    ::HotKeyHandler HotKeyHandler;
    uint8_t PageFlag = 0;
    std::vector<QWidget*> Separators;
    QWidget* PopUpContent = nullptr;
    int PopUpStyle = 0;
    QRect MainViewRect;
    uint8_t SelectedVideo = 0;
    int LastMouseX = 0;
    int LastMouseY = 0;
    bool MouseDragged = false;
    std::unique_ptr<UDisplayPanel> ReverseDisplay;
    std::unique_ptr<UDisplayPanel> ShutdownDisplay;
    std::unique_ptr<UDisplayPanel> NavDisplay;
    UMainView* MainView = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateComponents();
    // The display panels, the frames' painting and the buttons' handlers (GpsmainLayout.cpp).
    void CreateLayoutParts();
    // The key preview and the LED's state (GpsmainKeys.cpp).
    void CreateKeyParts();
    struct KeyParts;
    std::shared_ptr<KeyParts> keys_;
    void PlaceWindow(const QStringList& arguments);
    // The start-up's steps.
    void ApplyRunModes();
    void ChooseCanTransport();
    void InstallCopiedFarm();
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

// The run screen's vehicle (mode 0) and implement (mode 1) sub-menus: button 0 opens the select page of
// the subject, 1 the gains, 2 the wheel centre, 3 the subject's CAN set-up.
void OpenVehicleMenuEntry(int mode, int button);

extern TMainForm* MainForm;
