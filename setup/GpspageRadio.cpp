// The GNSS page's radio modem sub-page.
#include "Gpspage.h"

#include "Edittext.h"
#include "GpsControls.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "RadioModel.h"
#include "RadioSettings.h"
#include "Radiopage.h"
#include "ServiceAccess.h"
#include "SystemManager.h"
#include "UClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

using namespace gps_controls;

namespace {

// Kept in English because ShowWait translates it at each call.
const char* const kCaption = "Radio Communication";

UString Translated(const char* english) {
    return SystemManager::Translate(UString(english));
}

// Takes English texts and translates both. The message then stays up while the exchange goes on;
// RadioTimerTimer hides it once the radio is connected or the exchange has ended.
void ShowWait(const char* text) {
    System().ShowWaitMessage(Translated(text), Translated(kCaption), UString(), nullptr);
}

// Places a label by fixed coordinates, since the radio panel has no layout. Captions that are not
// changed later are made with an empty name.
QLabel* PanelLabel(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h = 30) {
    QLabel* label = MakeLabel(parent, name, caption);
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

// Builds two panels and three button bars, and shows none of them as a page. PushPage later pairs
// a panel with a bar: blank panel with RadioMenu for the choice of path, blank panel with
// RadioBlankMenu while contacting, RadioPanel with RadioMenu1 once connected.
void TGPSForm::CreateRadioPage() {
    RadioPanel = new QFrame(this);
    RadioPanel->setObjectName("RadioPanel");
    RadioPanel->setGeometry(0, 0, 800, 515);
    RadioPanel->hide();
    Label27 = PanelLabel(RadioPanel, "Label27",
                         "This page is for experienced operators working under Brevolan's direction ONLY", 10,
                         5, 780, 30);
    Label27->setFont(PageFont(12, true));
    Label27->setWordWrap(true);
    Label15 =
        PanelLabel(RadioPanel, "Label15",
                   "Remember to switch the GPS \"Normal/Special\" switch to \"Special\" before pressing "
                   "\"Connect Directly\", and switch it back to \"Normal\" after pressing \"Menu Back\".",
                   10, 40, 780, 50);
    Label15->setWordWrap(true);

    ModelLabel = PanelLabel(RadioPanel, "ModelLabel", "Model = Unknown", 10, 100, 300);
    PanelLabel(RadioPanel, "", "Current Channel:", 10, 135, 170);
    RadioChannelLabel = PanelLabel(RadioPanel, "RadioChannelLabel", "", 180, 135, 60);
    PanelLabel(RadioPanel, "", "Rx:", 240, 135, 40);
    RadioRxLabel = PanelLabel(RadioPanel, "RadioRxLabel", "", 280, 135, 120);
    PanelLabel(RadioPanel, "", "Tx:", 400, 135, 40);
    RadioTxLabel = PanelLabel(RadioPanel, "RadioTxLabel", "", 440, 135, 120);
    PanelLabel(RadioPanel, "", "Signal Strength:", 10, 170, 170);
    RadioSigLabel = PanelLabel(RadioPanel, "RadioSigLabel", "", 180, 170, 80);
    PanelLabel(RadioPanel, "", "%", 260, 170, 30);
    PanelLabel(RadioPanel, "", "Signal/Noise Ratio:", 10, 205, 170);
    RadioSNRLabel = PanelLabel(RadioPanel, "RadioSNRLabel", "", 180, 205, 80);
    PanelLabel(RadioPanel, "", "%", 260, 205, 30);
    PanelLabel(RadioPanel, "", "Temperature:", 10, 240, 170);
    RadioTempLabel = PanelLabel(RadioPanel, "RadioTempLabel", "", 180, 240, 80);
    // The text is split in two because C is a hexadecimal digit: written as one literal, the
    // escape would run on and take the C as part of its value.
    PanelLabel(RadioPanel, "",
               "\xB0"
               "C",
               260, 240, 30);

    PanelLabel(RadioPanel, "", "Select New Rover Radio Channel:", 10, 290, 330);
    // Row and channel number are the same from 0 to 15. ShowRadioSettings and
    // RadioChannelButtonClick use the row directly as the channel, so the order must stay.
    RadioChannelCombo =
        MakeCombo(RadioPanel, "RadioChannelCombo",
                  {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"});
    RadioChannelCombo->setGeometry(340, 285, 100, 36);
    PanelLabel(RadioPanel, "", "Modulation:", 10, 335, 330);
    // Shared by the modulation and link baud lists. The handler looks at the modulation row only,
    // so a change of baud just applies the same rule again.
    const auto change = [this](QObject* s) { RadioModulationComboChange(s); };
    // RadioSettings translates these rows to and from the radio's modulation by their position, so
    // a row moved here must be moved there too.
    RadioModulationCombo = MakeCombo(
        RadioPanel, "RadioModulationCombo",
        {"GMSK_PacCrest (9600)", "4-Level-FSK (9600)", "4-Level-FSK (19200)", "GMSK_TrimTalk", "Unknown"},
        false, change);
    RadioModulationCombo->setGeometry(340, 330, 260, 36);
    PanelLabel(RadioPanel, "", "Link Baud:", 10, 380, 330);
    RadioLinkBaudCombo =
        MakeCombo(RadioPanel, "RadioLinkBaudCombo", {"4800", "9600", "19200", "8000", "16000"}, true, change);
    RadioLinkBaudCombo->setGeometry(340, 375, 140, 36);
    RadioFECCheck = MakeCheck(RadioPanel, "RadioFECCheck", "FEC");
    RadioFECCheck->setGeometry(340, 420, 120, 36);
    RadioScrambleCheck = MakeCheck(RadioPanel, "RadioScrambleCheck", "Scramble");
    RadioScrambleCheck->setGeometry(470, 420, 160, 36);

    // The two ways to the radio, then the programming menu.
    RadioMenu = MakeBottomBar(this, "RadioMenu");
    // Buttons stand 80 pixels apart, and the digit given to each is its place counted from 1:
    // digit 5 is at 2 + 80 * 4 = 322.
    RadioBackButton1 = MakeButton(RadioMenu, "RadioBackButton1", "=MenuBack", "1", 2, 4,
                                  [this](QObject* s) { RadioBackButton1Click(s); });
    RadioDirectButton = MakeButton(RadioMenu, "RadioDirectButton", "Connect\\nDirectly\\n(\"Special\"\\nswitch)",
                                   "5", 2 + 80 * 4, 4, [this](QObject* s) { RadioDirectButtonClick(s); });
    RadioGPSButton = MakeButton(RadioMenu, "RadioGPSButton", "Connect\\nvia GPS\\n(\"Normal\"\\nswitch)", "7",
                                2 + 80 * 6, 4, [this](QObject* s) { RadioGPSButtonClick(s); });
    RadioMenu1 = MakeBottomBar(this, "RadioMenu1");
    RadioBackButton = MakeButton(RadioMenu1, "RadioBackButton", "=MenuBack", "1", 2, 4,
                                 [this](QObject* s) { RadioBackButtonClick(s); });
    RadioChannelButton = MakeButton(RadioMenu1, "RadioChannelButton", "Program\\nnew\\nChannel", "3",
                                    2 + 80 * 2, 4, [this](QObject* s) { RadioChannelButtonClick(s); });
    RadioFrequencyButton = MakeButton(RadioMenu1, "RadioFrequencyButton", "Frequency\\nTable", "6", 2 + 80 * 5,
                                      4, [this](QObject* s) { RadioFrequencyButtonClick(s); });

    RadioBlankPanel = new QFrame(this);
    RadioBlankPanel->setObjectName("RadioBlankPanel");
    RadioBlankPanel->setGeometry(0, 0, 800, 515);
    RadioBlankPanel->hide();
    RadioBlankLabel = PanelLabel(RadioBlankPanel, "RadioBlankLabel", "", 10, 10, 780);
    RadioBlankMenu = MakeBottomBar(this, "RadioBlankMenu");

    RadioTimer = new QTimer(this);
    RadioTimer->setObjectName("RadioTimer");
    // The session's own step length sets the interval. The timer is not started here but by
    // StartRadioExchange.
    RadioTimer->setInterval(static_cast<int>(RadioSession::kStepMilliseconds));
    connect(RadioTimer, &QTimer::timeout, this, [this] { RadioTimerTimer(); });
}

// Does nothing while an exchange is active, as there is one session for both receivers. The
// receiver number is kept because the path buttons are pressed later and must still know which
// receiver is meant.
void TGPSForm::OpenRadioSetup(uint8_t receiver) {
    if (Radio.Active()) return;
    radioReceiver_ = receiver;
    TransferSetup(true);
    RadioBlankLabel->clear();
    // Pushed even when no choice is offered, because StartRadioExchange begins by taking one page
    // off the stack.
    System().PushPage(RadioBlankPanel, RadioMenu);
    // Only a Topcon Euro receiver offers the direct way, through its "Special" switch.
    if (RadioSession::ReceiverOf(Guide().Data(), receiver).Type == 1) return;
    RadioGPSButtonClick(RadioGPSButton);
}

void TGPSForm::RadioDirectButtonClick(QObject*) {
    StartRadioExchange(RadioSession::PathKind::Direct);
}

void TGPSForm::RadioGPSButtonClick(QObject*) {
    StartRadioExchange(
        RadioSession::PassThroughOf(RadioSession::ReceiverOf(Guide().Data(), radioReceiver_).Type));
}

void TGPSForm::RadioBackButton1Click(QObject*) {
    System().Back();
}

// Swaps the choice page for the same blank panel with an empty button bar, so that no second path
// can be chosen while the radio is being contacted, then begins the session on the chosen path.
void TGPSForm::StartRadioExchange(RadioSession::PathKind kind) {
    TRGButton::SetBusy(false);
    System().Back();
    System().PushPage(RadioBlankPanel, RadioBlankMenu);
    // Taken after the push, as the depth below which the user has left. With 4 pages noted here, a
    // count of 3 makes RadioTimerTimer ask the session to stop.
    radioDepth_ = System().PageCount();
    const GPS::Receiver& receiver = RadioSession::ReceiverOf(Guide().Data(), radioReceiver_);
    if (radioReceiver_ <= 1) ShowWait("Load Radio Information - Please Wait");
    // An engine already set in radioEngine_ goes first, recognised by its SetHold; otherwise one
    // is made from the guide.
    Radio.Begin(radioEngine_.SetHold ? radioEngine_ : RadioSession::EngineOf(Guide()), radioReceiver_, kind,
                receiver.RadioPort, System().DataFolderPath().ConcatChars("/Radio.ini"), TickMicroseconds());
    // Without this the first step would be compared with the last stage of the previous exchange.
    radioShown_ = RadioSession::Stage::Idle;
    RadioTimer->start();
    // Takes the first step at once instead of waiting one interval for it.
    RadioTimerTimer();
}

// Moves the session on by one step and compares the new stage with the one last shown. Pages and
// messages change only on the way from one stage to another, while the status figures are
// refreshed on each connected step.
void TGPSForm::RadioTimerTimer() {
    using Stage = RadioSession::Stage;
    // The wait message lets the timer in while it is shown: one step at a time.
    if (radioStepping_) return;
    radioStepping_ = true;
    // Clears the flag on each way out of the method, including the early returns below. A flag
    // left set would stop the exchange for good.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{radioStepping_};
    const Stage before = radioShown_;
    // Pages taken off the stack another way than Menu Back end the exchange all the same.
    if (System().PageCount() < radioDepth_) Radio.RequestStop();
    const Stage stage = Radio.Step(TickMicroseconds());
    radioShown_ = stage;
    if (stage == Stage::Connected) {
        // Only the first connected step gets here. The fields are filled before the panel is
        // shown, so it does not appear with old values.
        if (before != Stage::Connected) {
            System().HideWaitMessage();
            ShowRadioSettings();
            // One page off and one on leaves the depth equal to radioDepth_. In between it is one
            // short, but the stepping flag keeps a timer call from taking that for the user
            // leaving.
            System().Back();
            System().PushPage(RadioPanel, RadioMenu1);
        }
        ShowRadioStatus();
        return;
    }
    if (before == Stage::Connected || before == Stage::Contacting || before == Stage::Holding) {
        // The frequency table works on this exchange: it cannot go on without it.
        if (RadioForm != nullptr && RadioForm->Session() == &Radio) RadioForm->SetSession(nullptr);
        // A result of Connected means the radio had been reached, so the wait is for saving. A
        // result of None shows neither message.
        if (Radio.CurrentResult() == RadioSession::Result::Connected) {
            if (before == Stage::Connected) ShowWait("Saving Radio Information - Please Wait");
        } else if (Radio.CurrentResult() != RadioSession::Result::None) {
            ShowWait("Unsuccessful at connecting to Radio - Please try again");
        }
    }
    // The timer runs on until the session reports its end, since closing the exchange also takes
    // steps.
    if (stage != Stage::Ended) return;
    RadioTimer->stop();
    // The access code opens the frequency table for this exchange only; the next one asks again.
    radioUnlocked_ = false;
    System().HideWaitMessage();
    LeaveRadioPages();
    if (Radio.ReconfigureFailed())
        System().ShowMessage(Translated("The receiver could not be configured again - check its set-up"),
                             nullptr, false);
}

// Takes radio pages off until another page is on top, so it works for several pages and for none
// when the user has already left. It stops at the first foreign page, even if a radio page lies
// beneath.
void TGPSForm::LeaveRadioPages() {
    for (;;) {
        const UDisplayPage* top = System().CurrentPage();
        if (top == nullptr) return;
        const QWidget* page = top->PageControl;
        const bool ours =
            page == RadioPanel || page == RadioBlankPanel ||
            (RadioForm != nullptr && (page == RadioForm->ChannelPanel || page == RadioForm->BlankPanel));
        if (!ours) return;
        System().Back();
    }
}

// Only asks for the end. The pages stay until RadioTimerTimer sees the session ended and calls
// LeaveRadioPages.
void TGPSForm::RadioBackButtonClick(QObject*) {
    Radio.RequestStop();
    ShowWait("Saving Radio Information - Please Wait");
}

void TGPSForm::ShowRadioStatus() {
    RadioModel* model = Radio.Model();
    if (model == nullptr) return;
    model->GetStatus(RadioCopy.status);
    RadioSigLabel->setText(ToQString(UString::Format("%6.2lf", RadioCopy.status.Signal)));
    // The braces widen the small number to the type the format expects, and would not compile if
    // that lost part of the value.
    RadioSNRLabel->setText(ToQString(UString::Format("%3u", unsigned{RadioCopy.status.SignalNoise})));
    RadioTempLabel->setText(ToQString(UString::Format("%3d", int{RadioCopy.status.Temperature})));
}

// Copies the setup from the model into RadioCopy and shows it. Runs on connection and after each
// programming attempt, so the page returns to what the radio holds rather than what was asked for.
void TGPSForm::ShowRadioSettings() {
    RadioModel* model = Radio.Model();
    if (model == nullptr) return;
    model->GetSetup(RadioCopy.setup);
    const RadioData::Setup& setup = RadioCopy.setup;
    const uint8_t channel = RadioSettings::ShownChannel(setup.Channel);
    RadioChannelCombo->setCurrentIndex(channel);
    RadioModulationCombo->setCurrentIndex(RadioSettings::ItemOf(setup.Modulation, setup.LinkBaud));
    RadioModulationComboChange(RadioModulationCombo);
    // Set after the modulation rule, which may have ticked both boxes. What the radio reports
    // therefore wins, even where the boxes are greyed.
    RadioFECCheck->setChecked(setup.FEC);
    RadioScrambleCheck->setChecked(setup.Scramble);
    SetComboText(RadioLinkBaudCombo, UString::Format("%lu", static_cast<unsigned long>(setup.LinkBaud)));
    if (const char* text = RadioSettings::ModelText(setup.RadioType))
        ModelLabel->setText(QString::fromLatin1(text));
    RadioChannelLabel->setText(ToQString(UString::Format("%u", unsigned{channel})));
    // A channel beyond the table shows a default entry instead of reading past the end: with 8
    // entries, channel 7 is read and channel 8 is not.
    const RadioData::RadioChannel entry =
        channel < setup.Channels.Count() ? setup.Channels.Get(channel) : RadioData::RadioChannel();
    RadioRxLabel->setText(ToQString(UString::Format("%.4lf", entry.Rx)));
    RadioTxLabel->setText(ToQString(UString::Format("%.4lf", entry.Tx)));
}

void TGPSForm::RadioModulationComboChange(QObject*) {
    if (const char* model = RadioSettings::ModelText(RadioCopy.setup.RadioType))
        ModelLabel->setText(QString::fromLatin1(model));
    const bool editable = RadioSettings::FecEditable(RadioModulationCombo->currentIndex());
    RadioFECCheck->setEnabled(editable);
    RadioScrambleCheck->setEnabled(editable);
    // A modulation with fixed options has both on. Going back to an editable one frees the boxes
    // but leaves them ticked.
    if (!editable) {
        RadioFECCheck->setChecked(true);
        RadioScrambleCheck->setChecked(true);
    }
}

void TGPSForm::RadioChannelButtonClick(QObject*) {
    if (!Radio.IsConnected() || Radio.JobRunning()) return;
    // Starts from the last copy read, so that fields this page does not show are written back
    // unchanged.
    RadioData::Setup setup = RadioCopy.setup;
    const int item = RadioChannelCombo->currentIndex();
    // No selection gives row -1, which becomes channel 0 instead of wrapping to 255 in the cast.
    setup.Channel = item < 0 || item > 15 ? 0 : static_cast<uint8_t>(item);
    setup.FEC = RadioFECCheck->isChecked();
    setup.Scramble = RadioScrambleCheck->isChecked();
    setup.NoChannel = false;
    const RadioSettings::Programmed programmed = RadioSettings::ProgrammedOf(
        RadioModulationCombo->currentIndex(), ToUString(RadioLinkBaudCombo->currentText()));
    setup.Modulation = programmed.Modulation;
    setup.LinkBaud = programmed.LinkBaud;
    // Hidden while the job runs. The callback brings it back, and so does the last line when Run
    // refuses to start.
    ShowPageButton(RadioChannelButton, false);
    const bool started = Radio.Run(
        {RadioModel::WriteCurrentChannel, RadioModel::WriteCurrentModulation}, &setup, [this](bool ok) {
            ShowPageButton(RadioChannelButton, true);
            // What the radio now reports, whatever happened.
            ShowRadioSettings();
            if (!ok)
                System().ShowMessage(Translated("The radio did not take the new channel or modulation"),
                                     nullptr, false);
        });
    if (!started) ShowPageButton(RadioChannelButton, true);
}

void TGPSForm::RadioFrequencyButtonClick(QObject*) {
    if (!Radio.IsConnected()) return;
    if (radioUnlocked_) {
        // Already unlocked, so the empty entry is not checked.
        AccessCodeAnswer(true, UString());
        return;
    }
    if (EditTextForm == nullptr) return;
    EditTextForm->EditSecret(
        [this](bool accepted, const UString& entry) { return AccessCodeAnswer(accepted, entry); },
        Translated("Access Code"));
}

// Also serves as the way in once unlocked. Only a cancelled entry returns true; after an accepted
// one the keyboard has already been taken off here, and the result is false whether or not the
// code was right.
bool TGPSForm::AccessCodeAnswer(bool accepted, const UString& entry) {
    if (!accepted) return true;
    if (!radioUnlocked_) {
        // The keyboard goes whatever the answer.
        System().Back();
        switch (TheServiceAccess().Check(entry)) {
        case ServiceAccess::Result::Open:
            radioUnlocked_ = true;
            break;
        case ServiceAccess::Result::Locked:
            System().ShowMessage(Translated("Too many wrong access codes: try again in a minute"), nullptr,
                                 false);
            return false;
        case ServiceAccess::Result::Wrong:
            return false;
        }
    }
    // Asked again because the timer runs on while the code is typed, and the exchange may have
    // ended meanwhile.
    if (RadioForm == nullptr || !Radio.IsConnected()) return false;
    RadioForm->SetSession(&Radio);
    // The frequency table is given the page's own copy, the one RadioChannelButtonClick starts
    // from.
    RadioForm->SetWriteBack(&RadioCopy);
    RadioForm->OpenFrequencyTable();
    return false;
}
