// The main window: its components, its construction and the start-up of the whole system.

#include "Gpsmain.h"

#include "Buttonform.h"
#include "Canpage.h"
#include "Editnum.h"
#include "Edittext.h"
#include "Fieldselect.h"
#include "Gpspage.h"
#include "Graphpage.h"
#include "GuideMain.h"
#include "Headerlevelpage.h"
#include "Headerpage.h"
#include "RGButton.h"
#include "Jobpage.h"
#include "MainScreenView.h"
#include "MapView2D.h"
#include "Markpage.h"
#include "Operatorpage.h"
#include "PageForm.h"
#include "Pathpage.h"
#include "FarmCopy.h"
#include "Pcpage.h"
#include "Printpage.h"
#include "Radiopage.h"
#include "Runlinepage.h"
#include "Spraypage.h"
#include "Statpage.h"
#include "Tankpage.h"
#include "Vehiclepage.h"
#include "Vehicleselect.h"
#include "SectionControl.h"
#include "SectionCoverageViews.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "Terminal.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "UiText.h"
#include "VclProperties.h"

#include "transport/AdapterLibrary.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>

#include <cstdio>
#include <string>

TMainForm* MainForm = nullptr;

namespace {

QFrame* Panel(QWidget* parent, const char* name, bool visible) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setVisible(visible);
    return panel;
}

QWidget* PaintBox(QWidget* parent, const char* name) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The CAN transport the entry chose, and the refusal of its library.
struct TransportChoice {
    bool Made = false;
    bool Refused = false;
    std::string Refusal;
};

TransportChoice& Choice() {
    static TransportChoice choice;
    return choice;
}

std::vector<UString> SwitchArguments(const QStringList& arguments) {
    std::vector<UString> after;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        after.push_back(ToUString(arguments[i]));
    return after;
}

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

} // namespace

void SelectCanTransport(const StartSwitches& switches) {
    TransportChoice& choice = Choice();
    choice = TransportChoice();
    choice.Made = true;
    // Without a transport switch the selection stays as it is: the interface module's link, unless a
    // test chose its own bus.
    if (switches.Transport == CAN::TransportKind::InterfaceModule) return;
    std::string refusal;
    if (!CAN::TransportSelection::SelectFrom(switches.Transport, CAN::AdapterLibrary::ProgramFolder(),
                                             &refusal)) {
        choice.Refused = true;
        choice.Refusal = refusal;
    }
}

TMainForm::TMainForm() : TMainForm(QCoreApplication::arguments()) {}

TMainForm::TMainForm(const QStringList& arguments) : TForm("MainForm", "V4.5.67h - 2020/03/31", 800, 600) {
    CreateComponents();
    CreateLayoutParts();
    setAttribute(Qt::WA_OpaquePaintEvent);
    Arguments = arguments;
    CommandLine = ToUString(arguments.join(' '));
    Switches = ParseStartSwitches(SwitchArguments(arguments));
    PlaceWindow(arguments);
    // The idle hand-over: when the event loop has nothing left to do.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainForm::IdleHandler);
}

void TMainForm::PlaceWindow(const QStringList&) {
    ScreenMetrics screen;
    GetScreenMetrics(screen);
    const int workWidth = screen.WorkRight - screen.WorkLeft;
    const int workHeight = screen.WorkBottom - screen.WorkTop;
    SimulateRequest = Switches.SimulateRequest;
    if (!Switches.Windowed) {
        // The whole screen: the client area from the screen's top-left corner, the full width and the
        // work area's height less one pixel; no frame.
        setWindowFlag(Qt::FramelessWindowHint);
        if (screen.ScreenWidth > 0 && workHeight > 1) setGeometry(0, 0, screen.ScreenWidth, workHeight - 1);
        return;
    }
    // Windowed: 800 x 600, centred in the work area when it fits.
    const int left = 800 <= screen.ScreenWidth ? (screen.ScreenWidth - 800) / 2 + screen.WorkLeft : 0;
    const int top = 600 <= workHeight ? (workHeight - 600) / 2 + screen.WorkTop : 0;
    (void)workWidth;
    setGeometry(left, top, 800, 600);
}

void TMainForm::CreateComponents() {
    ButtonPanel = Panel(this, "ButtonPanel", false);
    ButtonPanelPaintBox = PaintBox(ButtonPanel, "ButtonPanelPaintBox");
    MainMenuButton = new TBitBtn(ButtonPanel, "MainMenuButton", "=Menu", "1", 2, 4);
    MainPanel = Panel(this, "MainPanel", true);
    MenuPanel = Panel(this, "MenuPanel", false);
    FieldButton = new TBitBtn(MenuPanel, "FieldButton", "Map", "3", 162, 4);
    VehicleButton = new TBitBtn(MenuPanel, "VehicleButton", "=Vehicle", "6", 402, 4);
    GPSButton = new TBitBtn(MenuPanel, "GPSButton", "=GPS", "4", 242, 4);
    OtherButton = new TBitBtn(MenuPanel, "OtherButton", "=PCExit", "8", 562, 4);
    MainMenuHideButton = new TBitBtn(MenuPanel, "MainMenuHideButton", "=MenuHide", "1", 2, 4);
    MainMenuHideButton->SetGlyph(LoadGlyph("own/MenuHide"));
    ImplementButton = new TBitBtn(MenuPanel, "ImplementButton", "=Implement", "6", 402, 4);
    MapButton = new TBitBtn(MenuPanel, "MapButton", "=View", "2", 82, 4);
    AircraftButton = new TBitBtn(MenuPanel, "AircraftButton", "", "5", 322, 4);
    OperatorButton = new TBitBtn(MenuPanel, "OperatorButton", "=Operators", "7", 482, 4);
    OperatorButton->hide();
    BlankPanel = Panel(this, "BlankPanel", false);
    BlankPanelPaintBox = PaintBox(BlankPanel, "BlankPanelPaintBox");
    ReversePanel = Panel(this, "ReversePanel", false);
    Label(ReversePanel, "ReverseLabel",
          "Ordanix believes the tractor is reversing. If it is actually moving forward push this button");
    Label(ReversePanel, "ReverseTitleLabel", "Reversing");
    ReverseButton = new TBitBtn(ReversePanel, "ReverseButton", "Cancel  Reverse", "4", 2, 4);
    CenterButton = new TBitBtn(ReversePanel, "CenterButton", "Center\\nWheels\\n& Disengage", "", 82, 4);
    CenterButton->setEnabled(false);
    CenterButton->hide();
    ShutdownPanel = Panel(this, "ShutdownPanel", false);
    Label(ShutdownPanel, "ShutdownLabel",
          "Ordanix is operating using internal battery power, which is running low. Automatic shutdown will "
          "occur in 30 sec");
    Label(ShutdownPanel, "ShutdownTitleLabel", "Low Tractor Power");
    BitBtn3 = new TBitBtn(ShutdownPanel, "BitBtn3", "Don't Shutdown", "4", 2, 4);
    DisengageMenu = Panel(this, "DisengageMenu", false);
    Label(DisengageMenu, "DisengageLabel", "Entering this menu will disengage AutoSteer - proceed?");
    DisengageAcceptButton = new TBitBtn(DisengageMenu, "DisengageAcceptButton", "=Accept", "1", 2, 4);
    DisengageCancelButton = new TBitBtn(DisengageMenu, "DisengageCancelButton", "=Cancel", "3", 162, 4);
    PopUpPanel = Panel(this, "PopUpPanel", false);
    PopUpPaint = PaintBox(PopUpPanel, "PopUpPaint");
    NavPanel = Panel(this, "NavPanel", false);
    Label(NavPanel, "NavLabel", "Ordanix is calibrating the nav module - please keep the vehicle stationary");
    Label(NavPanel, "NavTitleLabel", "Initializing Navigation - Hold Vehicle Stationary");
    RunHoldPanel = Panel(this, "RunHoldPanel", true);
    RunHoldPaintBox = PaintBox(RunHoldPanel, "RunHoldPaintBox");
    RecordHoldButton = new TBitBtn(RunHoldPanel, "RecordHoldButton", "", "1", 2, 4);
    RecordRunButton = new TBitBtn(RunHoldPanel, "RecordRunButton", "", "1", 2, 4);
    RecordStartButton = new TBitBtn(RunHoldPanel, "RecordStartButton", "", "1", 2, 4);
    for (TBitBtn* button : {RecordHoldButton, RecordRunButton, RecordStartButton})
        button->hide();
    EngagePanel = Panel(this, "EngagePanel", true);
    EngagePaintBox = PaintBox(EngagePanel, "EngagePaintBox");
    V_ManualButton = new TBitBtn(EngagePanel, "V_ManualButton", "", "12", 2, 4);
    V_AutoButton = new TBitBtn(EngagePanel, "V_AutoButton", "", "12", 2, 4);
    V_AutoXButton = new TBitBtn(EngagePanel, "V_AutoXButton", "", "12", 2, 4);
    I_ManualButton = new TBitBtn(EngagePanel, "I_ManualButton", "", "11", 2, 4);
    I_AutoButton = new TBitBtn(EngagePanel, "I_AutoButton", "", "11", 2, 4);
    I_AutoXButton = new TBitBtn(EngagePanel, "I_AutoXButton", "", "11", 2, 4);
    for (TBitBtn* button :
         {V_ManualButton, V_AutoButton, V_AutoXButton, I_ManualButton, I_AutoButton, I_AutoXButton})
        button->hide();
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(50);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(Timer); });
    EngineNoticeLabel = Label(this, "EngineNoticeLabel", "The guidance engine is not answering");
    EngineNoticeLabel->setAlignment(Qt::AlignCenter);
    EngineNoticeLabel->setStyleSheet(
        "background: #c00000; color: white; font: bold 16px \"Liberation Sans\";");
    EngineNoticeLabel->hide();

    BitBtn3->OnClick = [this](QObject* sender) { NoShutdownButtonClick(sender); };
    ReverseButton->OnClick = [this](QObject*) {
        Guide().ResetZeroXte();
        RefreshPages();
    };
}

void TMainForm::ApplyRunModes() {
    const StartSwitches& s = Switches;
    DemonstrationMode = s.Demo;
    SimulateMode = s.Simulate;
    CanSimulated = s.Simulate && !s.RealCan;
    InterfaceOnly = s.InterfaceOnly;
    NoPointListLimit = s.NoPointLimit;
    ProfileSuffix = s.ProfileSuffix();
    if (s.HasProfile) {
        // The name becomes part of file names: anything that could reach another folder is refused.
        if (s.ProfileRefused)
            ShowMessageBox(
                Tr("The profile name may hold only letters, digits, \"_\" and \"-\"; the main settings "
                   "are used.")
                    .ConcatChars("\n")
                    .Concat(s.ProfileName),
                Tr("Command Line"), UMessageButton::Ok);
    } else if (s.HasReplay) {
        // Replaying while the file is open; one that does not open leaves the receivers live.
        ReplayFile().Open(s.ReplayFile, UFile::ModeRead | UFile::ModeText);
    }
}

void TMainForm::ChooseCanTransport() {
    if (!Choice().Made) SelectCanTransport(Switches);
    TransportChoice& choice = Choice();
    if (!choice.Refused) return;
    // Shown once.
    const std::string refusal = choice.Refusal;
    choice.Refused = false;
    // The refusal is the phrase, then the library names as the operator knows them.
    const size_t names = refusal.find(" \"");
    const std::string phrase = refusal.substr(0, names);
    const std::string rest = names == std::string::npos ? std::string() : refusal.substr(names);
    ShowMessageBox(Tr(phrase.c_str()).ConcatChars(rest.c_str()), Tr("DLL Error"), UMessageButton::Ok);
}

void TMainForm::InstallCopiedFarm() {
    // A farm tree copied from a USB disk, checked there, waits beside the farm tree until now, when
    // nothing of the farm tree is loaded or open.
    std::string detail;
    if (FarmCopy::InstallStaged(TPCForm::FarmFolder(), &detail)) return;
    std::fprintf(stderr, "The copied farm tree could not be put in place at %s\n", detail.c_str());
    ShowMessageBox(Tr("The farm files copied from the USB disk could not be put in place; the farm files as "
                      "they were are used."),
                   Tr("USB Copy"), UMessageButton::Ok);
}

void TMainForm::InitPages() {
    TPageForm* const pages[] = {GPSForm,  VehicleForm,    VehicleSelectForm, StatForm,   CANForm,
                                PCForm,   EditNumberForm, EditTextForm,      PrintForm,  RadioForm,
                                PathForm, RunlineForm,    SprayForm,         HeaderForm, HeaderLevelForm,
                                TankForm, MarkForm,       FieldSelectForm,   JobForm,    OperatorForm};
    for (TPageForm* page : pages)
        if (page != nullptr) page->InitPage();
}

void TMainForm::StartSystem() {
    SystemManager& system = System();
    ApplyRunModes();
    InstallCopiedFarm();
    system.LoadSettings();
    system.SelectLanguage();
    system.TranslateControl(this);
    ChooseCanTransport();
    // The main screen's Chinese satellite and swath icons are chosen here once the main screen exists.

    // Exactly two receiver ports: the vehicle's and the implement's.
    GuideData& data = Guide().Data();
    data.Ports.SetCount(2);
    data.Ports.At(0);
    data.Ports.At(1);
    // The header bar's panel moves onto the window here once the header bar exists.

    system.ReplaceButtons(this);
    for (TBitBtn* button : {V_AutoButton, V_ManualButton, I_AutoButton, I_ManualButton, AircraftButton})
        if (TRGButton* replacement = system.FindButton(button)) replacement->hide();

    InitPages();
    // The graph page and the terminal window take no part in the pages' set-up; their texts are
    // translated here.
    if (GraphForm != nullptr) {
        system.TranslateControl(GraphForm);
        system.ReplaceButtons(GraphForm);
    }
    if (TerminalForm != nullptr) system.TranslateControl(TerminalForm);
    if (TerminalForm != nullptr)
        for (const char* name : {"ConnectButton", "PauseButton", "ClearButton", "ExitButton"})
            if (auto* button = TerminalForm->findChild<TBitBtn*>(name))
                button->SetCaption(ToQString(SystemManager::TranslateText(ToUString(button->Caption()))));
    if (SprayForm != nullptr) SprayForm->RefreshSetup();
    // The 3D view and the main screen take the window's client rectangle once they exist.
    for (UDisplayPanel* panel : {ShutdownDisplay.get(), ReverseDisplay.get(), NavDisplay.get()})
        system.DisplayPanels.Add(panel);

    system.PushPage(nullptr, nullptr, 0);
    MainPanel->hide();
    system.Caption = ToUString(windowTitle());
    // The simulated vehicle starts moving.
    if (SimulateMode || DemonstrationMode)
        Guide().Thread().Queue().Post(&GuideThread::NudgeSimulatedSpeed, 2.0);

    system.UpdateImplementDisplay();
    ArrangePanels();
    system.StartGuidance();
    // The 3D view's ground thread, the coverage view's thread and the main screen's OpenGL view start
    // here once they are built.
    if (PCForm != nullptr) PCForm->ShowPage(1);
    Started = true;
    Timer->start();
}
