#include "Gpsmain.h"

#include "Buttonform.h"
#include "Canpage.h"
#include "Editnum.h"
#include "Edittext.h"
#include "Fieldselect.h"
#include "Gpspage.h"
#include "Graphpage.h"
#include "Headerlevelpage.h"
#include "Headerpage.h"
#include "Jobpage.h"
#include "MainScreenView.h"
#include "MapView2D.h"
#include "Markpage.h"
#include "Operatorpage.h"
#include "PageForm.h"
#include "Pathpage.h"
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
#include "UiText.h"
#include "VclProperties.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>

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

} // namespace

TMainForm::TMainForm() : TForm("MainForm", "V4.5.67h - 2020/03/31", 800, 600) {
    CreateComponents();
    CreateLayoutParts();
    const QStringList arguments = QCoreApplication::arguments();
    CommandLine = ToUString(arguments.join(' '));
}

TMainForm::~TMainForm() { StopSectionControl(); }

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
    for (TBitBtn* button : {V_ManualButton, V_AutoButton, V_AutoXButton, I_ManualButton, I_AutoButton, I_AutoXButton})
        button->hide();
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(50);
}

void TMainForm::StartSystem() {
    System().LoadSettings();
    System().ReplaceButtons(this);
    for (TPageForm* page : std::initializer_list<TPageForm*>{
             GPSForm, VehicleForm, VehicleSelectForm, StatForm, CANForm, PCForm, EditNumberForm, EditTextForm,
             PrintForm, RadioForm, PathForm, RunlineForm, SprayForm, HeaderForm, HeaderLevelForm, TankForm,
             MarkForm, FieldSelectForm, JobForm, OperatorForm})
        if (page != nullptr) page->InitPage();
    if (GraphForm != nullptr) System().ReplaceButtons(GraphForm);
    for (UDisplayPanel* panel : {ShutdownDisplay.get(), ReverseDisplay.get(), NavDisplay.get()})
        System().DisplayPanels.Add(panel);
    System().PushPage(nullptr, nullptr, 0, 0, 0);
    MainPanel->hide();
    System().Caption = ToUString(windowTitle());
    ArrangePanels();
    PCForm->ShowPage(1);
    Started = true;
    Timer->start();
}
