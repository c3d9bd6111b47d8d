// The GNSS page's NTRIP view: the caster's address and port, the log-in, the password and the stream, and
// the caster's stream list, which the guidance cycle fetches when the view asks for it. The view edits the
// correction client's settings only under the client's lock and never holds it across network I/O.
//
// The password is never shown: its box holds one mask character per character, its keyboard opens empty
// and masked, and a cancelled entry keeps the stored one.

#include "GpspagePorts.h"

#include "GpsControls.h"
#include "Edittext.h"
#include "GuideMain.h"
#include "NTRIPClient.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UClock.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <mutex>

using namespace GpsPorts;

namespace {

// The longest a source-table fetch can take in the client (look-up, connect, reply) and some more: a
// request the engine never served (it is not running) is given up after it.
constexpr uint32_t kFetchBoundMicroseconds = NTRIP::Client::LookUpMicroseconds +
                                             NTRIP::Client::ConnectMicroseconds +
                                             NTRIP::Client::ReplyMicroseconds + 3000000;

NTRIP::Client& Client() {
    return Guide().Data().Ntrip;
}

QLabel* FieldCaption(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(PageFont(13));
    return label;
}

} // namespace

void TGPSForm::CreateNtripPage() {
    NTRIPPanel = new QFrame(this);
    NTRIPPanel->setObjectName("NTRIPPanel");
    NTRIPPanel->hide();
    auto* outer = new QVBoxLayout(NTRIPPanel);
    outer->setContentsMargins(40, 20, 40, 20);
    GroupBox4 = new QGroupBox(QStringLiteral("NTrip Server"), NTRIPPanel);
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setFont(PageFont(13, true));
    auto* grid = new QGridLayout(GroupBox4);
    grid->setVerticalSpacing(14);
    const gps_controls::Handler edit = [this](QObject* sender) { EditClick(sender); };
    NTRIP_URL_Edit = gps_controls::MakeEdit(GroupBox4, "NTRIP_URL_Edit", 0, edit);
    NTRIP_URLPortNo_Edit = gps_controls::MakeEdit(GroupBox4, "NTRIP_URLPortNo_Edit", 1, edit);
    NTRIP_Username_Edit = gps_controls::MakeEdit(GroupBox4, "NTRIP_Username_Edit", 0, edit);
    NTRIP_Password_Edit = gps_controls::MakeEdit(GroupBox4, "NTRIP_Password_Edit", 0,
                                                 [this](QObject* sender) { NTRIP_Password_EditClick(sender); });
    NTRIP_Stream_Combo = new QComboBox(GroupBox4);
    NTRIP_Stream_Combo->setObjectName("NTRIP_Stream_Combo");
    NTRIP_Stream_Combo->setEditable(true);
    NTRIP_Stream_Combo->lineEdit()->setReadOnly(true);
    NTRIP_Stream_Combo->setInsertPolicy(QComboBox::NoInsert);
    NTRIP_Stream_Combo->setFont(PageFont(14));
    NTRIP_Stream_Combo->setMinimumHeight(38);
    QWidget* held = HeldButton(GroupBox4, NTRIP_Stream_Button, "NTRIP_Stream_Button", "Load list from Server", 220, 48);
    NTRIP_Stream_Button->OnClick = [this](QObject* sender) { NTRIP_Stream_ButtonClick(sender); };
    grid->addWidget(FieldCaption(GroupBox4, "Server URL:"), 0, 0);
    grid->addWidget(NTRIP_URL_Edit, 0, 1, 1, 2);
    grid->addWidget(FieldCaption(GroupBox4, "Port#:"), 1, 0);
    grid->addWidget(NTRIP_URLPortNo_Edit, 1, 1);
    grid->addWidget(FieldCaption(GroupBox4, "Login:"), 2, 0);
    grid->addWidget(NTRIP_Username_Edit, 2, 1, 1, 2);
    grid->addWidget(FieldCaption(GroupBox4, "Password:"), 3, 0);
    grid->addWidget(NTRIP_Password_Edit, 3, 1, 1, 2);
    grid->addWidget(FieldCaption(GroupBox4, "Stream:"), 4, 0);
    grid->addWidget(NTRIP_Stream_Combo, 4, 1);
    grid->addWidget(held, 4, 2);
    grid->setColumnStretch(1, 1);
    outer->addWidget(GroupBox4);
    outer->addStretch(1);

    SetControlClick(NTRIP_Stream_Combo->lineEdit(),
                    [this](QObject*) { EditClick(NTRIP_Stream_Combo); });

    NTRIPMenu = MakeBottomBar(this, "NTRIPMenu");
    NTRIPExitButton = new TBitBtn(NTRIPMenu, "NTRIPExitButton", "=MenuBack", "1", 2, 4);
    NTRIPExitButton->OnClick = [this](QObject* sender) { NTRIPExitButtonClick(sender); };

    NTRIP_StreamTimer = new QTimer(this);
    NTRIP_StreamTimer->setObjectName("NTRIP_StreamTimer");
    NTRIP_StreamTimer->setInterval(100);
    connect(NTRIP_StreamTimer, &QTimer::timeout, this, [this] { StreamTimerTimer(); });
}

void TGPSForm::ShowNtripPage() {
    CreatePortsPages();
    if (!Ports->ntripLoaded) TransferNtrip(false);
    NTRIPButtonClick(nullptr);
}

void TGPSForm::NTRIPButtonClick(QObject*) {
    {
        // The client lets its connection go at its next service, so nothing connects with half-made settings.
        std::lock_guard<UCriticalSection> guard(Client());
        Client().setup.Enabled = false;
    }
    System().PushPage(NTRIPPanel, NTRIPMenu, 0);
}

void TGPSForm::TransferNtrip(bool store) {
    CreatePortsPages();
    if (store) {
        if (Ports->ntripLoaded) StoreNtripSettings(NTRIPCheck->isChecked());
        return;
    }
    NTRIP::Client& client = Client();
    {
        std::lock_guard<UCriticalSection> guard(client);
        const NTRIP::Client::Setup& setup = client.setup;
        ShowPortItem(NTRIPPortCombo, setup.OutputPort.Port);
        NTRIPBaudCombo->setCurrentIndex(NTRIPBaudCombo->findText(QString::number(setup.OutputPort.Baud)));
        NTRIP_URL_Edit->setText(ToQString(setup.URL));
        NTRIP_URLPortNo_Edit->setText(QString::number(setup.URLPortNo));
        NTRIP_Username_Edit->setText(ToQString(setup.Username));
        NTRIP_Password_Edit->setText(MaskedPassword(setup.Password));
        FillStreamList();
        NTRIPCheck->setChecked(setup.Enabled);
    }
    Ports->passwordEntered = false;
    Ports->password = UString();
    Ports->ntripLoaded = true;
}

void TGPSForm::StoreNtripSettings(bool enabled) {
    NTRIP::Client& client = Client();
    std::lock_guard<UCriticalSection> guard(client);
    NTRIP::Client::Setup& setup = client.setup;
    uint8_t port = 0;
    if (ParsePort(PortSelection(NTRIPPortCombo), port)) setup.OutputPort.Port = port;
    uint32_t baud = 0;
    if (ParseBaud(ToUString(NTRIPBaudCombo->currentText()), baud)) setup.OutputPort.Baud = baud;
    setup.URL = ToUString(NTRIP_URL_Edit->text()).Trim();
    setup.URLPortNo = ToUString(NTRIP_URLPortNo_Edit->text()).Trim().ToUInt16();
    setup.Username = ToUString(NTRIP_Username_Edit->text()).Trim();
    // Only an entry accepted on the keyboard replaces the stored password.
    if (Ports->passwordEntered) {
        setup.Password = Ports->password.Trim();
        Ports->password = UString();
        Ports->passwordEntered = false;
    }
    setup.StreamName = ToUString(NTRIP_Stream_Combo->currentText()).Trim();
    setup.Enabled = enabled;
}

void TGPSForm::FillStreamList() {
    NTRIP_Stream_Combo->clear();
    NTRIP::Client& client = Client();
    std::lock_guard<UCriticalSection> guard(client);
    const UArray<NTRIP::Client::Setup::Stream>& streams = client.setup.StreamList;
    for (uint32_t i = 0; i < streams.Count(); ++i)
        NTRIP_Stream_Combo->addItem(ToQString(streams.Get(i).Name));
    NTRIP_Stream_Combo->setCurrentText(ToQString(client.setup.StreamName));
}

void TGPSForm::NTRIPCheckClick(QObject*) {
    CreatePortsPages();
    StoreNtripSettings(NTRIPCheck->isChecked());
}

void TGPSForm::NTRIPExitButtonClick(QObject*) {
    NTRIP_StreamTimer->stop();
    Ports->fetching = false;
    EnableStreamButton(true);
    System().Back();
    StoreNtripSettings(NTRIPCheck->isChecked());
    // A fresh connection with the new settings, made by the guidance cycle when the client is enabled.
    Guide().ReconnectNtrip();
}

void TGPSForm::NTRIP_Stream_ButtonClick(QObject*) {
    if (Ports->fetching) return;
    // Stored with the client still off: the fetch asks for the table only.
    StoreNtripSettings(false);
    if (!Guide().RequestStreamList()) return;
    Ports->fetching = true;
    Ports->fetchStart = TickMicroseconds();
    EnableStreamButton(false);
    NTRIP_StreamTimer->start();
}

void TGPSForm::EnableStreamButton(bool enabled) {
    NTRIP_Stream_Button->setEnabled(enabled);
    if (TRGButton* shown = System().FindButton(NTRIP_Stream_Button)) shown->setEnabled(enabled);
}

bool TGPSForm::StreamListPending() const {
    return Ports && Ports->fetching;
}

void TGPSForm::StreamTimerTimer() {
    if (!Ports->fetching) {
        NTRIP_StreamTimer->stop();
        return;
    }
    {
        NTRIP::Client& client = Client();
        std::lock_guard<UCriticalSection> guard(client);
        if (client.setup.StreamListRequest) {
            if (!IsTimeUp(Ports->fetchStart, kFetchBoundMicroseconds, TickMicroseconds())) return;
            // Never served: the engine does not run. Nothing is left asked for.
            client.setup.StreamListRequest = false;
        }
    }
    NTRIP_StreamTimer->stop();
    Ports->fetching = false;
    EnableStreamButton(true);
    FillStreamList();
}

void TGPSForm::NTRIP_Password_EditClick(QObject*) {
    EditTextForm->EditSecret(
        [this](bool accepted, const UString& text) {
            if (accepted) {
                Ports->password = text;
                Ports->passwordEntered = true;
                NTRIP_Password_Edit->setText(MaskedPassword(text));
            }
            return true;
        },
        UString());
}
