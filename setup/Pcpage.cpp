/*
 * Builds and runs the terminal's PC page: power and bus status, the conditions of use shown at
 * start-up, the quick set-up page and the shut-down question. The constructor creates the panels
 * and menus hidden, and ShowPage or a button handler later hands a panel with its menu to the
 * SystemManager, whose page stack decides what is on screen. UpdateDisplay refills the status
 * labels from the guide's link state and the PC's own power status, and does nothing unless the
 * status panel is the current page. The start-up part shares two flags: filling_ separates the
 * program's own changes to the operator list from the operator's choice, and operatorAdding_ marks
 * a visit to the operator page.
 */
#include "Pcpage.h"

#include "Gpsmain.h"
#include "GuideMain.h"
#include "Operatorpage.h"
#include "PcpageStatus.h"
#include "PowerSupply.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UPlatform.h"
#include "UiText.h"
#include "transport/TransportSelection.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

// Starts as null, so code that can run before the page is made has to test it first, as this page
// does with MainForm and OperatorForm.
TPCForm* PCForm = nullptr;

// Shown through setPlainText, so the newlines here are the line breaks on screen and markup would
// appear as literal text. It does not pass through Tr, so it stays in English.
const char* const kStartupConditions =
    "Conditions of use\n"
    "\n"
    "This terminal helps the operator to guide the vehicle and to control the implement.\n"
    "It does not replace the operator. The operator stays responsible for the machine at all times.\n"
    "\n"
    "Before you start work:\n"
    "- Make sure that nobody is near the vehicle or the implement.\n"
    "- Check that the steering, the hydraulics and the section valves work as expected.\n"
    "- Check the settings of the vehicle, the implement and the receivers for this job.\n"
    "\n"
    "While you work:\n"
    "- Stay in the driver's seat whenever automatic steering is engaged.\n"
    "- Watch the path ahead; the terminal does not see obstacles, people or animals.\n"
    "- Disengage automatic steering on public roads, near ditches, banks and power lines.\n"
    "- Disengage at once whenever the vehicle does not follow the intended line.\n"
    "- Positions can drift or be lost when satellite signals or corrections fail.\n"
    "\n"
    "Application control:\n"
    "- Check the rates, the sections and the product before you apply.\n"
    "- Follow the product label and the rules that apply to your land.\n"
    "- The coverage map shows what the terminal recorded, not what reached the ground.\n"
    "\n"
    "Data:\n"
    "- Keep copies of your farm, field and job data.\n"
    "- Job records and maps are a help for your own records and may contain errors.\n"
    "\n"
    "Power:\n"
    "- Close the terminal before you switch the tractor off, so that all data are saved.\n"
    "\n"
    "By accepting you confirm that you have read and understood these conditions.\n"
    "If you do not accept them, exit now.\n";

namespace {

// The translation is looked up on each call, so a label refreshed by UpdateDisplay follows the
// language in force at that moment.
QString Tr(const char* english) { return ToQString(SystemManager::Translate(UString(english))); }

// Takes the colour packed as 0xRRGGBB: 0xFF8000 splits into red 255, green 128 and blue 0. The
// label's own palette is copied and put back with one role changed, so its other colours survive.
void SetColour(QLabel* label, uint32_t rgb) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    label->setPalette(palette);
}

// Labels made here are placed at fixed pixel positions and belong to their parent widget, which
// deletes them. The caller need not keep the pointer.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 22) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, w, h);
    label->setFont(PageFont(11));
    return label;
}

// A caption beside a value label.
QLabel* MakeField(QWidget* parent, const char* caption, const char* name, int x, int y, int captionWidth = 130,
                  int valueWidth = 120) {
    // The caption gets its object name from the value label, so "VoltLabel" is paired with
    // "VoltLabelCaption". Just the value label is returned, because the caption's text does not
    // change after this.
    auto* title = MakeLabel(parent, "", QString::fromUtf8(caption), x, y, captionWidth);
    title->setObjectName(QString(name) + "Caption");
    return MakeLabel(parent, name, QString(), x + captionWidth, y, valueWidth);
}

// A status picture: a small framed sign.
QLabel* MakePicture(QWidget* parent, const char* name, const char* sign, int x, int y) {
    auto* picture = MakeLabel(parent, name, QString::fromUtf8(sign), x, y, 60, 40);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::Box);
    return picture;
}

// Starts hidden, since several panels share the same rectangle at the form's origin and would
// otherwise cover one another. PushPage is what brings one forward.
QFrame* MakePanel(QWidget* form, const char* name) {
    auto* panel = new QFrame(form);
    panel->setObjectName(name);
    panel->setGeometry(0, 0, 800, 515);
    panel->hide();
    return panel;
}

// The conditions text's keys: the digits of the start-up menu's buttons.
class StartupKeys : public QObject {
public:
    // The owner becomes the QObject parent, so the filter is deleted together with the widget it
    // watches.
    StartupKeys(QObject* owner, std::function<bool(const QString&)> handler)
        : QObject(owner), handler_(std::move(handler)) {}
    // Runs before the watched widget sees the event. Returning true swallows the key, while false
    // lets it go on to the text, which keeps scrolling with the arrow keys working.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        // The text is read-only: other keys only move through it.
        return handler_(static_cast<QKeyEvent*>(event)->text());
    }

private:
    // Returns true when it has used the key. Its argument is the typed text, which is empty for
    // keys such as the arrows.
    std::function<bool(const QString&)> handler_;
};

} // namespace

// The widgets must exist before InitPage, ShowPage and UpdateDisplay run, because those use the
// pointers without a null test.
TPCForm::TPCForm() : TPageForm("PCForm", "PC") {
    // Held as a callable, so the source of the drive list can be replaced without changing the
    // code that calls it.
    driveLister_ = [] { return platform::RemovableDrives(); };
    CreateNotifyComponents();
    CreateStatusComponents();
    CreateStartupComponents();
    CreateQuickSetupComponents();
    CreatePopUpComponents();
    CreateCopyComponents();
}

void TPCForm::CreateStatusComponents() {
    Panel = MakePanel(this, "Panel");
    VersionLabel = MakeField(Panel, "Version:", "VersionLabel", 20, 20, 130, 400);
    NetworkIDLabel = MakeField(Panel, "NetworkID:", "NetworkIDLabel", 20, 46, 130, 400);
    LabelMem = MakeField(Panel, "Memory Free:", "LabelMem", 20, 72);
    // The value starts at 20 + 130 = 150 and is 70 wide, so it ends at 220, exactly where
    // PowerLabel begins. Widening one means moving the other.
    VoltLabel = MakeField(Panel, "Tractor Voltage:", "VoltLabel", 20, 98, 130, 70);
    PowerLabel = MakeLabel(Panel, "PowerLabel", QString(), 220, 98, 120);

    // Stays hidden until UpdateDisplay has filled its labels once, so empty values are not shown.
    PowerPanel = new QFrame(Panel);
    PowerPanel->setObjectName("PowerPanel");
    PowerPanel->setGeometry(10, 140, 780, 365);
    PowerPanel->hide();
    auto* pc = MakeLabel(PowerPanel, "PCTitleLabel", "PC", 10, 5, 200);
    pc->setFont(PageFont(12, true));
    PowerPCLabel = MakeField(PowerPanel, "Powered From:", "PowerPCLabel", 10, 35);
    PowerPCBatteryLabel = MakeField(PowerPanel, "Battery Status:", "PowerPCBatteryLabel", 10, 61);
    PowerPCBatteryPercentLabel = MakeField(PowerPanel, "Battery Charge:", "PowerPCBatteryPercentLabel", 10, 87);
    PCImage = MakePicture(PowerPanel, "PCImage", "PC", 10, 120);
    PowerPCImage = MakePicture(PowerPanel, "PowerPCImage", "\u26A1", 80, 120);
    CAN1Label = MakeLabel(PowerPanel, "CAN1Label", "CANBUS", 150, 129, 100);
    CAN1Label->setFont(PageFont(11, true));

    // Sits inside PowerPanel at x 300 and is 480 wide, which reaches the parent's right edge at
    // 780. As the module's labels and pictures are its children, UpdateBusStatus can remove them
    // together by hiding this one frame.
    PowerExtPanel = new QFrame(PowerPanel);
    PowerExtPanel->setObjectName("PowerExtPanel");
    PowerExtPanel->setGeometry(300, 0, 480, 365);
    auto* module = MakeLabel(PowerExtPanel, "IMTitleLabel", "Interface Module", 10, 5, 300);
    module->setFont(PageFont(12, true));
    PowerIMLabel = MakeField(PowerExtPanel, "Powered From:", "PowerIMLabel", 10, 35);
    PowerIMPowerLabel = MakeField(PowerExtPanel, "Battery Status:", "PowerIMPowerLabel", 10, 61);
    PowerIMVoltLabel = MakeField(PowerExtPanel, "Battery Charge:", "PowerIMVoltLabel", 10, 87);
    PowerTractorVoltLabel = MakeField(PowerExtPanel, "Vehicle Power In", "PowerTractorVoltLabel", 10, 113, 130, 70);
    PowerTractorPowerLabel = MakeLabel(PowerExtPanel, "PowerTractorPowerLabel", QString(), 210, 113, 120);
    PowerUSBImage = MakePicture(PowerExtPanel, "PowerUSBImage", "USB", 10, 160);
    PowerCANBUSImage = MakePicture(PowerExtPanel, "PowerCANBUSImage", "CAN", 80, 160);
    PowerGPSImage = MakePicture(PowerExtPanel, "PowerGPSImage", "GPS", 150, 160);
    PowerVehicleImage = MakePicture(PowerExtPanel, "PowerVehicleImage", "\u26A1", 220, 160);
    USBLabel = MakeLabel(PowerExtPanel, "USBLabel", "USB", 10, 205, 60);
    CANBUSLabel = MakeLabel(PowerExtPanel, "CANBUSLabel", "CANBUS", 80, 205, 70);
    MakeLabel(PowerExtPanel, "GPSCaptionLabel", "GPS", 150, 205, 60);
    MakeLabel(PowerExtPanel, "PCPowerCaptionLabel", "PC Power", 220, 205, 80);

    MenuPanel = MakeBottomBar(this, "MenuPanel");
    // Holds the address of each member pointer, so the loop can create the button and store it in
    // the class. A new button needs one row here as well as its member and handler.
    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
        const char* hint;
        void (TPCForm::*handler)(QObject*);
    } buttons[] = {
        {&BackButton, "BackButton", "=MenuBack", "1", &TPCForm::BackButtonClick},
        {&ExitButton, "ExitButton", "Exit", "2", &TPCForm::ExitButtonClick},
        {&PowerButton, "PowerButton", "Power Off", "3", &TPCForm::PowerButtonClick},
        {&SetupOtherButton, "SetupOtherButton", "=OtherSetup", "3", &TPCForm::SetupOtherButtonClick},
        {&QuickSetupButton, "QuickSetupButton", "=QuickSetup", "1", &TPCForm::QuickSetupButtonClick},
        {&UtilityButton, "UtilityButton", "Utilities", "4", &TPCForm::UtilityButtonClick},
        {&SupportButton, "SupportButton", "=Quintorelo", "8", &TPCForm::SupportButtonClick},
        {&SimulateButton, "SimulateButton", "Simulate", "1", &TPCForm::SimulateButtonClick},
    };
    // The first button stands at 2 and each next one 80 further right, so the eighth starts at 2 +
    // 7 * 80 = 562.
    int x = 2;
    // The click lambda copies the handler out of the row. The table is a local that is gone when
    // this method returns, so capturing b by reference would leave the button with a dangling
    // reference.
    for (const auto& b : buttons) {
        *b.button = new TBitBtn(MenuPanel, b.name, b.caption, b.hint, x, 4);
        (*b.button)->OnClick = [this, handler = b.handler](QObject* sender) { (this->*handler)(sender); };
        x += 80;
    }

    // The question and its menu are separate widgets that PowerButtonClick pushes as a pair. The
    // shut-down starts from the Accept button alone, and Cancel just goes back one page.
    PowerOkPanel = MakePanel(this, "PowerOkPanel");
    auto* question = MakeLabel(PowerOkPanel, "PowerOkLabel", "Are you sure you wish to shutdown the PC?", 40, 200, 720, 40);
    question->setAlignment(Qt::AlignCenter);
    question->setFont(PageFont(16, true));
    PowerOkMenu = MakeBottomBar(this, "PowerOkMenu");
    AcceptShutdownButton = new TBitBtn(PowerOkMenu, "AcceptShutdownButton", "=Accept", "5", 322, 4);
    AcceptShutdownButton->OnClick = [this](QObject* s) { AcceptShutdownButtonClick(s); };
    CancelShutdownButton = new TBitBtn(PowerOkMenu, "CancelShutdownButton", "=Cancel", "1", 2, 4);
    CancelShutdownButton->OnClick = [this](QObject* s) { CancelShutdownButtonClick(s); };
}

void TPCForm::CreateStartupComponents() {
    // Not made with MakePanel: a layout places the title and the text, so the text takes the
    // remaining height at whatever size the panel is given.
    StartupPanel = new QFrame(this);
    StartupPanel->setObjectName("StartupPanel");
    StartupPanel->hide();
    auto* layout = new QVBoxLayout(StartupPanel);
    auto* title = new QLabel("Conditions of use - OrdanixV4", StartupPanel);
    title->setObjectName("StartupTitleLabel");
    title->setFont(QFont("Liberation Sans", 14, QFont::Bold));
    layout->addWidget(title);
    StartupEdit = new QTextEdit(StartupPanel);
    StartupEdit->setObjectName("StartupEdit");
    StartupEdit->setReadOnly(true);
    StartupEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    StartupEdit->setFont(font);
    StartupEdit->setPlainText(QString::fromUtf8(kStartupConditions));
    // The filter is installed on the text widget itself because that widget receives the keys
    // while it has the focus. StartupEdit also owns the filter, so nothing else has to delete it.
    StartupEdit->installEventFilter(new StartupKeys(StartupEdit, [this](const QString& t) { return StartupEditKey(t); }));
    layout->addWidget(StartupEdit);
    // Back from the operator page: the list may have grown.
    SetPanelClick(StartupPanel, [this](QObject*) {
        if (!operatorAdding_) return;
        operatorAdding_ = false;
        OperatorPaint->hide();
        FillOperatorCombo();
    });

    StartupMenu = MakeBottomBar(this, "StartupMenu");
    StartupExitButton = new TBitBtn(StartupMenu, "StartupExitButton", "=Exit", "1", 2, 4);
    StartupAcceptButton = new TBitBtn(StartupMenu, "StartupAcceptButton", "=Accept", "5", 322, 4);
    OperatorAddButton = new TBitBtn(StartupMenu, "OperatorAddButton", "=AddNewOperator", "8", 562, 4);
    StartupExitButton->OnClick = [this](QObject* sender) { StartupExitButtonClick(sender); };
    StartupAcceptButton->OnClick = [this](QObject* sender) { StartupAcceptButtonClick(sender); };
    OperatorAddButton->OnClick = [this](QObject* sender) { OperatorAddButtonClick(sender); };
    auto* caption = MakeLabel(StartupMenu, "OperatorCaptionLabel", "Operator:", 402, 6, 150);
    caption->setFont(PageFont(11, true));
    OperatorCombo = new QComboBox(StartupMenu);
    OperatorCombo->setObjectName("OperatorCombo");
    OperatorCombo->setGeometry(402, 32, 156, 40);
    OperatorCombo->setFont(PageFont(12));
    // This signal also fires when the program itself changes the list, not just on a choice by the
    // operator. OperatorComboChange tells the two apart by filling_.
    connect(OperatorCombo, &QComboBox::currentIndexChanged, this, [this](int row) { OperatorComboChange(row); });
    // Visible while operatorAdding_ is set: OperatorAddButtonClick shows it and the click handler
    // of StartupPanel hides it again.
    OperatorPaint = new QWidget(StartupMenu);
    OperatorPaint->setObjectName("OperatorPaint");
    OperatorPaint->setGeometry(642, 4, 10, 10);
    OperatorPaint->hide();
}

void TPCForm::CreateQuickSetupComponents() {
    QuickSetupPanel = MakePanel(this, "QuickSetupPanel");
    auto* welcome = MakeLabel(QuickSetupPanel, "WelcomeLabel", "Welcome to OrdanixV4!", 20, 10, 760, 30);
    welcome->setFont(PageFont(16, true));
    MakeLabel(QuickSetupPanel, "QuickSetupLabel1",
              "This page helps you to quickly set up some of the most common features of your system.", 20, 42, 760);
    MakeLabel(QuickSetupPanel, "QuickSetupLabel2",
              "You will still need to fine-tune your AutoSteer and spray control settings - refer to user guide.", 20,
              64, 760);
    const struct {
        TBitBtn** button;
        const char* name;
        const char* text;
        const char* caption;
        void (TPCForm::*handler)(QObject*);
    } rows[] = {
        {&CommSetupButton, "CommSetupButton", "Setup communications ports here", "=CommsSettings",
         &TPCForm::CommSetupButtonClick},
        {&GPSSetupButton, "GPSSetupButton", "Setup GPS here", "=GPS", &TPCForm::GPSSetupButtonClick},
        {&VehicleSetupButton, "VehicleSetupButton", "Setup Vehicle here", "=Vehicle", &TPCForm::VehicleSetupButtonClick},
        {&ImplementSetupButton, "ImplementSetupButton", "Setup Implement here", "=Implement",
         &TPCForm::ImplementSetupButtonClick},
    };
    // Rows are 100 apart, so the four buttons stand at 96, 196, 296 and 396 and stay inside the
    // 515 high panel.
    int y = 96;
    for (const auto& row : rows) {
        MakeLabel(QuickSetupPanel, "", row.text, 20, y + 27, 240)->setObjectName(QString(row.name) + "Label");
        *row.button = new TBitBtn(QuickSetupPanel, row.name, row.caption, "", 262, y);
        (*row.button)->OnClick = [this, handler = row.handler](QObject* s) { (this->*handler)(s); };
        y += 100;
    }
    auto* group = new QFrame(QuickSetupPanel);
    group->setObjectName("RouteGroup");
    group->setGeometry(380, 96, 410, 410);
    group->setFrameShape(QFrame::Box);
    MakeLabel(group, "RouteLabel", "You can find these pages later via:", 8, 4, 390);
    // The menu route to each page as button pictures; the last picture of a row acts like its button.
    const struct {
        const char* pictures[3];
        TBitBtn** button;
        const char* name;
        void (TPCForm::*handler)(QObject*);
    } routes[] = {
        {{"=Menu", "=PCExit", "=QuickSetup"}, nullptr, "", nullptr},
        {{"=Menu", "=PCExit", "=CommsSettings"}, &BitBtn34, "BitBtn34", &TPCForm::CommSetupButtonClick},
        {{"=Menu", "=GPS", "=Setup"}, &BitBtn32, "BitBtn32", &TPCForm::GPSSetupButtonClick},
        {{"=Menu", "=Vehicle", "=Vehicle"}, &BitBtn38, "BitBtn38", &TPCForm::VehicleSetupButtonClick},
        {{"=Menu", "=Implement", "=Implement"}, &BitBtn41, "BitBtn41", &TPCForm::ImplementSetupButtonClick},
    };
    int row = 0;
    for (const auto& route : routes) {
        // Five rows must fit the frame: the last one starts at 30 + 4 * 76 = 334 and ends at 406,
        // just inside the height of 410. A sixth row would need a taller frame or smaller steps.
        const int top = 30 + row * 76;
        for (int k = 0; k < 3; ++k) {
            // The first row has no button pointer because it leads to the page already on show, so
            // its third cell stays a plain picture. The other four rows end in a working button.
            const bool acts = k == 2 && route.button != nullptr;
            if (acts) {
                *route.button = new TBitBtn(group, route.name, route.pictures[k], "", 8 + k * 80, top, 72, 72);
                (*route.button)->OnClick = [this, handler = route.handler](QObject* s) { (this->*handler)(s); };
            } else {
                auto* picture = new QLabel(group);
                picture->setObjectName(QString("RoutePicture%1_%2").arg(row).arg(k));
                // The glyph name is kept as a dynamic property, because the picture cannot be
                // resolved yet. InitPage finds the label again through this property.
                picture->setProperty("glyph", QString::fromUtf8(route.pictures[k]));
                picture->setGeometry(8 + k * 80, top, 72, 72);
                picture->setAlignment(Qt::AlignCenter);
                picture->setFrameShape(QFrame::Panel);
            }
        }
        ++row;
    }
    QuickSetupMenu = MakeBottomBar(this, "QuickSetupMenu");
    // Accept here merely leaves the page through BackButtonClick; this page has no values of its
    // own to store.
    BitBtn15 = new TBitBtn(QuickSetupMenu, "BitBtn15", "=Accept", "5", 322, 4);
    BitBtn15->OnClick = [this](QObject* s) { BackButtonClick(s); };
}

void TPCForm::CreatePopUpComponents() {
    UtilityMenu = new QFrame(this);
    UtilityMenu->setObjectName("UtilityMenu");
    // Wide enough for four buttons in steps of 80 after a margin of 2, which gives 322. Another
    // button needs the factor raised too, or it is cut off.
    UtilityMenu->setFixedSize(2 + 4 * 80, 80);
    UtilityMenu->hide();
    FileManagerButton = new TBitBtn(UtilityMenu, "FileManagerButton", "Win File Manager", "8", 2, 2);
    FileManagerButton->OnClick = [this](QObject* s) { FileManagerButtonClick(s); };
    CalculatorButton = new TBitBtn(UtilityMenu, "CalculatorButton", "=Calculator", "5", 82, 2);
    CalculatorButton->OnClick = [this](QObject* s) { CalculatorButtonClick(s); };
    CopyButton = new TBitBtn(UtilityMenu, "CopyButton", "Copy Files", "7", 162, 2);
    CopyButton->OnClick = [this](QObject* s) { CopyButtonClick(s); };
    TerminalButton = new TBitBtn(UtilityMenu, "TerminalButton", "=CommsTerminal", "5", 242, 2);
    TerminalButton->OnClick = [this](QObject* s) { TerminalButtonClick(s); };

    SupportMenu = new QFrame(this);
    SupportMenu->setObjectName("SupportMenu");
    SupportMenu->setFixedSize(2 + 2 * 80, 80);
    SupportMenu->hide();
    SupportUsageButton = new TBitBtn(SupportMenu, "SupportUsageButton", "Data Usage", "8", 2, 2);
    SupportUsageButton->OnClick = [this](QObject* s) { SupportUsageButtonClick(s); };
    SupportQuintoreloButton = new TBitBtn(SupportMenu, "SupportQuintoreloButton", "Remote Support", "5", 82, 2);
    SupportQuintoreloButton->OnClick = [this](QObject* s) { SupportQuintoreloButtonClick(s); };
}

void TPCForm::InitPage() {
    TPageForm::InitPage();
    // The lookup comes after the base class has set up the page, and its result may be null, as
    // the pop-up handlers allow for.
    acceptReplacement_ = System().FindButton(NotifyAcceptButton);
    simulateReplacement_ = System().FindButton(SimulateButton);
    // The route pictures take their glyphs once the glyph library is loaded.
    for (QLabel* picture : QuickSetupPanel->findChildren<QLabel*>()) {
        // The search also returns ordinary captions such as RouteLabel, which lack the property
        // and give an invalid variant, so they are skipped. When a picture has no glyph, its name
        // without the leading "=" is translated instead: "=Menu" is looked up as "Menu".
        const QVariant name = picture->property("glyph");
        if (!name.isValid()) continue;
        if (const QPixmap* glyph = System().GlyphForCaption(ToUString(name.toString())))
            picture->setPixmap(*glyph);
        else // the picture's name in words, in the operator's language
            picture->setText(ToQString(SystemManager::TranslateText(ToUString(name.toString().mid(1))))
                                 .replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    }
}

// Kind 1 shows the conditions of use and kind 2 the quick set-up. Other values fall through to the
// status page.
void TPCForm::ShowPage(int kind) {
    SystemManager& system = System();
    if (kind == 1) {
        filling_ = true;
        FillOperatorCombo();
        system.PushPage(StartupPanel, StartupMenu, 0);
        return;
    }
    if (kind == 2) {
        system.PushPage(QuickSetupPanel, QuickSetupMenu, 0);
        return;
    }
    // The button is offered only while the system is not already simulating, and this is judged
    // anew each time the status page opens.
    ShowPageButton(SimulateButton, !system.SimulateMode());
    VersionLabel->setText(MainForm != nullptr ? MainForm->windowTitle() : ToQString(system.Caption));
    NetworkIDLabel->setText(ToQString(system.NetworkId()));
    // The push has to come before UpdateDisplay, which returns early unless Panel is the current
    // page. In the other order the page would open with old or empty values.
    system.PushPage(Panel, MenuPanel, 1);
    UpdateDisplay();
}

// ---- the status ----

void TPCForm::ShowVoltageRating(QLabel* label, double volts) {
    // The word and the colour come from one rating, so they cannot disagree. The word arrives in
    // English and is translated here.
    const PcStatus::Rated rating = PcStatus::VoltageRating(volts);
    label->setText(Tr(rating.Text));
    SetColour(label, rating.Colour);
}

void TPCForm::UpdateDisplay() {
    // An update may arrive before the system and guide are installed, so both are tested before
    // System() and Guide() are used.
    if (InstalledSystem() == nullptr || InstalledGuide() == nullptr) return;
    const UDisplayPage* top = System().CurrentPage();
    // Compares the page on top with Panel, so no power status is read while another page covers
    // this one.
    if (top == nullptr || top->PageControl != Panel) return;
    const PCManagerState& link = *Guide().Data().Interface.State;
    // The first supply voltage is treated as the vehicle's and the second as the interface
    // module's internal one. UpdateBusStatus relies on that order when it names the power source.
    const double vehicle = link.SupplyVoltage1;
    const double internal = link.SupplyVoltage2;
    VoltLabel->setText(QString::fromStdString(PcStatus::VoltsText(vehicle)));
    ShowVoltageRating(PowerLabel, vehicle);

    const platform::PowerStatus power = platform::ReadPowerStatus(powerSupplyRoot_);
    // Just the value 1 counts as outside power. Any other value, even one meaning that the state
    // is not known, shows "Internal Battery" and hides the power picture.
    const bool outside = power.ACLineStatus == 1;
    PowerPCLabel->setText(Tr(outside ? "Vehicle" : "Internal Battery"));
    PowerPCImage->setVisible(outside);
    const PcStatus::Rated battery = PcStatus::BatteryState(power.BatteryFlag);
    PowerPCBatteryLabel->setText(Tr(battery.Text));
    // Some battery states carry no colour of their own; the label then keeps the one from the
    // previous update.
    if (!battery.ColourKept) SetColour(PowerPCBatteryLabel, battery.Colour);
    PowerPCBatteryPercentLabel->setText(QString::fromStdString(PcStatus::ChargeText(power.BatteryLifePercent)));

    // Any transport other than the interface module counts as an adapter, so a newly added kind
    // would get the adapter layout without a change here.
    const bool adapter = CAN::TransportSelection::Selected() != CAN::TransportKind::InterfaceModule;
    UpdateBusStatus(adapter, link.LinkOpen, vehicle, internal);
    PowerPanel->show();
    LabelMem->setText(QString::asprintf("%u MB", static_cast<unsigned>(static_cast<uint16_t>(FreeMemoryMB()))));
}

// Switches between two layouts. With an adapter there is no module to report on, so its frame is
// hidden and CAN1Label carries the bus state. With the interface module the frame returns and the
// USB and CANBUS labels carry it.
void TPCForm::UpdateBusStatus(bool adapter, bool active, double vehicle, double internal) {
    const uint32_t bus = active ? PcStatus::kGreen : PcStatus::kRed;
    if (adapter) {
        PowerExtPanel->hide();
        CAN1Label->show();
        SetColour(CAN1Label, bus);
        for (QLabel* picture : {PowerUSBImage, PowerCANBUSImage, PowerGPSImage, PowerVehicleImage})
            picture->hide();
        // The values are overwritten as well as hidden, so readings from the module do not linger
        // after a change of transport.
        for (QLabel* label : {PowerTractorVoltLabel, PowerIMVoltLabel, PowerIMPowerLabel, PowerIMLabel})
            label->setText("N/A");
        // Resets the colour left by an earlier voltage rating, so that "N/A" does not appear in a
        // warning colour.
        SetColour(PowerIMPowerLabel, PcStatus::kBlack);
        PowerTractorPowerLabel->setText(QString());
        return;
    }
    PowerExtPanel->show();
    // The three pictures were hidden one by one in the adapter branch. Showing the frame again
    // does not undo that, since Qt keeps a child hidden once it has been hidden explicitly.
    for (QWidget* shown : std::initializer_list<QWidget*>{USBLabel, PowerUSBImage, PowerCANBUSImage, PowerGPSImage})
        shown->show();
    CAN1Label->hide();
    SetColour(USBLabel, bus);
    SetColour(CANBUSLabel, bus);
    // The limit is inclusive: 10.0 V shows the picture and 9.9 V hides it.
    PowerVehicleImage->setVisible(vehicle >= 10);
    PowerTractorVoltLabel->setText(QString::fromStdString(PcStatus::VoltsText(vehicle)));
    PowerIMVoltLabel->setText(QString::fromStdString(PcStatus::VoltsText(internal)));
    ShowVoltageRating(PowerTractorPowerLabel, vehicle);
    ShowVoltageRating(PowerIMPowerLabel, internal);
    // The higher voltage is taken as the source: 12.6 V internal against 12.1 V from the vehicle
    // gives "Internal Battery". Equal readings, including both at zero, give "Vehicle".
    PowerIMLabel->setText(Tr(internal > vehicle ? "Internal Battery" : "Vehicle"));
}

// ---- the menu ----

void TPCForm::BackButtonClick(QObject*) { System().Back(); }

void TPCForm::ExitButtonClick(QObject*) {
    if (MainForm != nullptr) MainForm->close();
}

// Nothing is shut down yet; this puts the question on top, and the status page is there again
// after Cancel.
void TPCForm::PowerButtonClick(QObject*) { System().PushPage(PowerOkPanel, PowerOkMenu, 1); }

void TPCForm::SetupOtherButtonClick(QObject* sender) {
    // The operator page owns the other settings.
    if (OperatorForm != nullptr) OperatorForm->SetupOtherButtonClick(sender);
}

void TPCForm::QuickSetupButtonClick(QObject*) { ShowPage(2); }

void TPCForm::UtilityButtonClick(QObject*) {
    // The pop-up is anchored to the button that FindButton returns for this one, with
    // UtilityButton itself as the fallback when there is none.
    TRGButton* anchor = System().FindButton(UtilityButton);
    System().ShowPopUp(UtilityMenu, anchor != nullptr ? static_cast<QWidget*>(anchor) : UtilityButton);
}

void TPCForm::SupportButtonClick(QObject*) {
    TRGButton* anchor = System().FindButton(SupportButton);
    System().ShowPopUp(SupportMenu, anchor != nullptr ? static_cast<QWidget*>(anchor) : SupportButton);
}

void TPCForm::AcceptShutdownButtonClick(QObject*) {
    if (MainForm != nullptr) MainForm->CloseAndPowerOff();
}

void TPCForm::CancelShutdownButtonClick(QObject*) { System().Back(); }

// ---- the conditions of use ----

void TPCForm::FillOperatorCombo() {
    // Must be set before the list is touched. Adding the first item to an empty combo box selects
    // row 0 and sends the change signal; without the flag that would make operator 0 current and
    // save it, before the real current index is read below.
    filling_ = true;
    OperatorCombo->clear();
    FrameList<OperatorType>& operators = System().Operators;
    if (operators.Count() > 0) {
        OperatorCombo->setEditable(false);
        OperatorCombo->setEnabled(true);
        for (uint32_t i = 0; i < operators.Count(); ++i)
            OperatorCombo->addItem(ToQString(operators.At(i).Title));
        const uint16_t current = operators.CurrentIndex();
        // An index beyond the list selects the first row, for example index 5 with three
        // operators. This changes the display alone: filling_ is still set, so the stored index
        // stays as it was.
        OperatorCombo->setCurrentIndex(current < operators.Count() ? current : 0);
    } else {
        // A combo box without items can show a text of its own only while editable. It is disabled
        // afterwards, so the operator cannot type into it.
        OperatorCombo->setEditable(true);
        OperatorCombo->setEditText(Tr("None defined"));
        OperatorCombo->setEnabled(false);
    }
    filling_ = false;
}

void TPCForm::OperatorComboChange(int row) {
    // Qt reports row -1 when nothing is selected, and this must be dropped before the cast to
    // unsigned below.
    if (filling_ || row < 0) return;
    FrameList<OperatorType>& operators = System().Operators;
    // The operator list may have changed since the combo box was filled, so the row is checked
    // against the present count.
    if (static_cast<uint32_t>(row) >= operators.Count()) return;
    operators.SetCurrentIndex(static_cast<uint16_t>(row));
    // The choice is saved at once and does not wait for Accept, so it holds even if the operator
    // then exits.
    System().SaveSettings(true);
}

void TPCForm::OperatorAddButtonClick(QObject*) {
    if (OperatorForm == nullptr) return;
    OperatorForm->ShowPage(true);
    // Tells the click handler of StartupPanel that the operator page was opened from here, so that
    // it refills the list once and then clears the flag.
    operatorAdding_ = true;
    OperatorPaint->show();
}

void TPCForm::StartupAcceptButtonClick(QObject*) {
    SystemManager& system = System();
    // The conditions page is removed before the next one is pushed; otherwise it would stay
    // beneath, and going back from the quick set-up could lead to it again.
    system.Back();
    system.PushPage(nullptr, nullptr, 1);
    // A new installation keeps its first settings at once and is offered the quick set-up.
    if (!system.SettingsFileFound()) {
        // Saved before the quick set-up opens, so the first settings are kept even if the operator
        // leaves that page without changing anything.
        system.SaveSettings(true);
        ShowPage(2);
    }
}

// Refusing the conditions closes the main window, exactly as the Exit button of the status page
// does, and does not power the PC off.
void TPCForm::StartupExitButtonClick(QObject* sender) { ExitButtonClick(sender); }

// The result goes back through StartupKeys to Qt: true consumes the key, and false passes it on to
// the text. Calling the click handlers directly keeps a key and its button doing the same work.
bool TPCForm::StartupEditKey(const QString& text) {
    if (text == "1")
        StartupExitButtonClick(StartupExitButton);
    else if (text == "3")
        StartupAcceptButtonClick(StartupAcceptButton);
    else if (text == "5")
        OperatorAddButtonClick(OperatorAddButton);
    else
        return false;
    return true;
}
