// The system page's quick set-up, utilities, remote support, data usage and simulate.

#include "Pcpage.h"

#include "Gpsmain.h"
#include "Gpspage.h"
#include "GuideMain.h"
#include "ProgramSetup.h"
#include "SystemManager.h"
#include "Terminal.h"
#include "UiText.h"
#include "Vehiclepage.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>

namespace {

UString Tr(const char* english) { return SystemManager::Translate(UString(english)); }

} // namespace

// ---- the quick set-up ----

void TPCForm::CommSetupButtonClick(QObject* sender) {
    // Unlike the three set-up handlers below, this one calls the other form's click directly, with
    // no ShowPage and Back before it.
    if (GPSForm != nullptr) GPSForm->CommSetupButtonClick(sender);
}

void TPCForm::GPSSetupButtonClick(QObject* sender) {
    if (GPSForm == nullptr) return;
    // The order of the three calls matters: Back acts on whatever page is on top, so after the
    // set-up click it would close the page just opened. The handlers for vehicle and implement
    // follow the same order.
    GPSForm->ShowPage();
    System().Back();
    GPSForm->SetupButtonClick(sender);
}

void TPCForm::VehicleSetupButtonClick(QObject* sender) {
    if (VehicleForm == nullptr) return;
    VehicleForm->ShowPage(0);
    System().Back();
    VehicleForm->VehicleButtonClick(sender);
}

void TPCForm::ImplementSetupButtonClick(QObject* sender) {
    if (VehicleForm == nullptr) return;
    VehicleForm->ShowPage(0);
    System().Back();
    VehicleForm->ImplementButtonClick(sender);
}

// ---- outside programs ----

void TPCForm::StartProgram(const char* what, const ConfiguredProgram& program, const std::vector<UString>& extra) {
    // The pop-up goes first, so that it is not left open under a message about a failed start.
    System().HidePopUp();
    const ProgramStart started = StartConfiguredProgram(program, extra);
    if (started == ProgramStart::Started) return;
    // The name of the program, translated, heads each failure message, as in "Calculator: the
    // program is not installed (path)".
    UString text = Tr(what);
    switch (started) {
    case ProgramStart::NotConfigured:
        text = text.ConcatChars(": ").Concat(Tr("no program is set up for this on the terminal"));
        break;
    case ProgramStart::NotInstalled:
        text = text.ConcatChars(": ").Concat(Tr("the program is not installed")).ConcatChars(" (").Concat(program.Path).ConcatChars(")");
        break;
    // Any other result ends here, so a value added to ProgramStart still gives the operator a
    // message.
    default:
        text = text.ConcatChars(": ").Concat(Tr("the program could not be started"));
        break;
    }
    System().ShowMessage(text, nullptr, false);
}

void TPCForm::FileManagerButtonClick(QObject*) {
    // The file manager opens on the program folder.
    StartProgram("File Manager", System().Programs.FileManager, {System().ProgramFolder()});
}

void TPCForm::CalculatorButtonClick(QObject*) {
    StartProgram("Calculator", System().Programs.Calculator, {});
}

void TPCForm::SupportQuintoreloButtonClick(QObject*) {
    StartProgram("Remote Support", System().Programs.RemoteSupport, {});
}

// The address is checked from unset to malformed, each case with its own message, before the
// desktop is asked to open it.
void TPCForm::SupportUsageButtonClick(QObject*) {
    System().HidePopUp();
    const UString& address = System().Programs.DataUsageAddress;
    if (address.IsEmpty()) {
        System().ShowMessage(Tr("Data Usage").ConcatChars(": ").Concat(Tr("no address is set up for this on the terminal")),
                             nullptr, false);
        return;
    }
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl url(ToQString(address), QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so this comparison does not depend on how it was typed.
    // The host is tested separately because a URL can have a scheme and a path without one.
    if (!IsSecureAddress(address) || !url.isValid() || url.scheme() != "https" || url.host().isEmpty()) {
        System().ShowMessage(Tr("Data Usage").ConcatChars(": ").Concat(Tr("the address must be an https address")),
                             nullptr, false);
        return;
    }
    // A true result means only that the address was handed to the desktop, not that the page
    // loaded.
    if (!QDesktopServices::openUrl(url))
        System().ShowMessage(Tr("Data Usage").ConcatChars(": ").Concat(Tr("the address could not be opened")), nullptr,
                             false);
}

void TPCForm::TerminalButtonClick(QObject*) {
    System().HidePopUp();
    if (TerminalForm != nullptr) TerminalForm->ShowPage();
}

// ---- simulate ----

bool TPCForm::SteeringEngaged() const {
    // Read anew at each call, since the answer can change between the question and its acceptance.
    // Either of the two is enough to block the switch.
    const GuideData& data = Guide().Data();
    return data.VehicleEngaged || data.ImplementEngaged;
}

// Only asks; the switch itself is made in StartSimulate, which the answer calls once the question
// is off the page stack. Cancel changes nothing.
void TPCForm::SimulateButtonClick(QObject*) {
    if (SteeringEngaged()) {
        System().ShowMessage(Tr("Disengage steering before switching to simulate mode"), nullptr, false);
        return;
    }
    System().ShowMessage(Tr("Switch to simulate mode? The guidance engine restarts with simulated receivers."),
                         [this](bool accepted) {
                             if (accepted) StartSimulate();
                         },
                         true);
}

void TPCForm::StartSimulate() {
    SystemManager& system = System();
    // Steering may have engaged while the question was shown.
    if (SteeringEngaged()) {
        system.ShowMessage(Tr("Disengage steering before switching to simulate mode"), nullptr, false);
        return;
    }
    // The restart comes before the speed is set, so that the speed goes to the restarted engine.
    system.RestartGuidance(true);
    system.RecalculateRunlines(true);
    // A refused speed does not undo the switch: the operator gets a notice and the steps below
    // still run.
    if (!Guide().NudgeSpeed(2.0))
        system.ShowMessage(Tr("The guidance engine is busy: the simulated vehicle does not move yet"), nullptr, false);
    ShowPageButton(SimulateButton, false);
    if (MainForm != nullptr) {
        // The window loses 20 pixels of height, for example 600 to 580, and the panels are
        // arranged after that to fit the new size.
        MainForm->resize(MainForm->width(), MainForm->height() - 20);
        MainForm->ArrangePanels();
    }
}
