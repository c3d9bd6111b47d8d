#include "Pcpage.h"

#include "Gpsmain.h"
#include "SystemManager.h"
#include "TBitBtn.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

TPCForm* PCForm = nullptr;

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

TPCForm::TPCForm() : TPageForm("PCForm", "PC") {
    CreateNotifyComponents();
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
    layout->addWidget(StartupEdit);

    StartupMenu = new QFrame(this);
    StartupMenu->setObjectName("StartupMenu");
    StartupMenu->setGeometry(0, 0, 725, 84);
    StartupMenu->hide();
    StartupExitButton = new TBitBtn(StartupMenu, "StartupExitButton", "=Exit", "1", 2, 4);
    StartupAcceptButton = new TBitBtn(StartupMenu, "StartupAcceptButton", "=Accept", "5", 322, 4);
    StartupExitButton->OnClick = [this](QObject* sender) { StartupExitButtonClick(sender); };
    StartupAcceptButton->OnClick = [this](QObject* sender) { StartupAcceptButtonClick(sender); };
}

void TPCForm::ShowPage(int kind) {
    if (kind == 1) {
        System().PushPage(StartupPanel, StartupMenu, 0);
        return;
    }
    ShowCaptionPage();
}

void TPCForm::StartupAcceptButtonClick(QObject*) {
    SystemManager& system = System();
    system.Back();
    system.PushPage(nullptr, nullptr, 1);
    // A new installation keeps its first settings at once; the quick set-up follows here once it is built.
    if (!system.SettingsFileFound()) system.SaveSettings(true);
}

void TPCForm::StartupExitButtonClick(QObject*) {
    if (MainForm != nullptr) MainForm->close();
}
