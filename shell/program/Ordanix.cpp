// The program entry: the Qt application, the CAN transport, the guidance façade and the system manager,
// every form in its fixed order, the start-up, the event loop; at the end a restart when one was asked for.
//
// ORDANIX_PROGRAM_FOLDER, when set, is the program folder instead of the executable's own (settings, farm
// tree, logs and shipped data are found there); tests run the program on a folder of their own.
// SIGTERM, SIGINT and SIGHUP close the window the normal way: the engine stops and the settings are saved.

#include "Gpsmain.h"
#include "GuideMain.h"
#include "PointerSink.h"
#include "QtPointerSink.h"
#include "Startup.h"
#include "SystemManager.h"
#include "TerminalForms.h"
#include "UiServices.h"

#include "Process.h"
#include "StartSwitches.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop reads the byte.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// A signal asks the main window to close; the close request does the rest.
void InstallCloseSignals(QObject* parent) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        if (MainForm != nullptr) MainForm->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

std::vector<UString> ArgumentsAfterProgram(const QStringList& arguments) {
    std::vector<UString> after;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        after.push_back(ToUString(arguments[i]));
    return after;
}

} // namespace

int main(int argc, char** argv) {
    // The original arguments, for a restart.
    const std::vector<std::string> original(argv, argv + argc);
    if (const char* folder = std::getenv("ORDANIX_PROGRAM_FOLDER"); folder != nullptr && folder[0] == '/')
        platform::SetExecutablePathOverride(std::string(folder) + "/ordanix");
    // Pixels are the designs' pixels.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    app.setApplicationName("Ordanix V4");
    InstallUiServices();
    InstallCloseSignals(&app);

    int result = 0;
    bool restart = false;
    try {
        // The engine's CAN ports are made on the transport chosen now.
        SelectCanTransport(ParseStartSwitches(ArgumentsAfterProgram(QCoreApplication::arguments())));
        auto guide = std::make_unique<GuideMain>();
        auto system = std::make_unique<SystemManager>();
        InstallSystem(system.get(), guide.get());

        auto splash = std::make_unique<TStartupForm>();
        splash->show();
        QApplication::processEvents();

        TerminalForms forms;
        forms.Make(QCoreApplication::arguments());
        // The panel's keys and touch reach the main window, and nothing else, as pointer events.
        QtPointerSink pointer(MainForm);
        PointerSink::Set(&pointer);
        MainForm->show();
        MainForm->StartSystem();
        MainForm->CreateMainScreen();
        splash.reset();
        result = app.exec();
        restart = system->RestartRequested();

        // Pages first (in reverse), then the system manager (which stops the engine if it still runs) and
        // the engine.
        PointerSink::Set(nullptr);
        forms.Release();
        system.reset();
        guide.reset();
    } catch (const std::exception& error) {
        ShowMessageBox(UString(error.what()), UString("Ordanix V4"), UMessageButton::Ok);
    } catch (...) {
        ShowMessageBox(UString(), UString("Ordanix V4"), UMessageButton::Ok);
    }
    RemoveUiServices();
    if (restart) {
        // The running program itself, with the arguments it was given; never a name looked up on a path.
        std::vector<char*> arguments;
        for (const std::string& argument : original)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv("/proc/self/exe", arguments.data());
        std::perror("ordanix: restart");
        return 1;
    }
    return result;
}
