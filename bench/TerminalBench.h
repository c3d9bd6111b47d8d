#pragma once

// The whole terminal in the benchmark's process, as the program entry makes it: the application, a program
// folder of its own with the shipped data linked in, the façade, the system manager and every form.

#include "GPSTrail.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "Process.h"
#include "SystemManager.h"
#include "TerminalForms.h"
#include "UShellServices.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace terminal_bench {

namespace fs = std::filesystem;

inline fs::path ProgramBuildFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// The source tree, through the build's "Data" link into its data/.
inline fs::path SourceFolder() {
    std::error_code error;
    return fs::read_symlink(ProgramBuildFolder() / "Data", error).parent_path();
}

// Qt's offscreen platform unless one is chosen (xcb under xvfb-run for a run screen that draws).
inline QApplication& Application(const char* name) {
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A program folder under /tmp with the shipped data linked in, removed at the end.
class ProgramFolder {
public:
    ProgramFolder() {
        std::string pattern = (fs::temp_directory_path() / "terminal-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        std::error_code error;
        fs::create_directory_symlink(ProgramBuildFolder() / "Data", path_ / "Data", error);
        platform::SetExecutablePathOverride((path_ / "ordanix").string());
    }
    ~ProgramFolder() {
        GPSTrail::CloseAppendFile();
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const fs::path& Path() const { return path_; }
    bool Ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

// Whether the platform gives OpenGL: not the offscreen one, on which the run screen's view cannot be made.
inline bool PlatformDraws() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// The façade, the system manager and every form; the window shown and started, then the run screen
// made, as the program entry does (where the platform draws).
struct Terminal {
    explicit Terminal(const QStringList& arguments) {
        guide = std::make_unique<GuideMain>();
        system = std::make_unique<SystemManager>();
        InstallSystem(system.get(), guide.get());
        forms.Make(arguments);
        MainForm->show();
        MainForm->StartSystem();
        if (PlatformDraws()) MainForm->CreateMainScreen();
    }
    ~Terminal() {
        if (MainForm != nullptr) MainForm->close();
        forms.Release();
        guide->Thread().Stop(10000);
        system.reset();
        guide.reset();
        InstallSystem(nullptr, nullptr);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::unique_ptr<GuideMain> guide;
    std::unique_ptr<SystemManager> system;
    TerminalForms forms;
};

// No page in the main panel: the run screen is shown.
inline bool RunScreenShown() {
    const UDisplayPage* page = System().CurrentPage();
    return page == nullptr || page->PageControl == nullptr;
}

inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())))];
}

// The process's resident memory, kilobytes.
inline long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace terminal_bench
