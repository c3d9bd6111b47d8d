#pragma once

// The whole terminal in the benchmark's process, as the program entry makes it: the application, a program
// folder of its own with the shipped data linked in, the façade, the system manager and every form.

#include "GPSFarm.h"
#include "GPSTrail.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "Pcpage.h"
#include "TBitBtn.h"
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
#include <malloc.h>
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

// The conditions of use accepted, and the quick set-up a new installation offers then left, as an
// operator does; true when the run screen shows.
inline bool AcceptConditions() {
    if (PCForm == nullptr) return RunScreenShown();
    if (!RunScreenShown() && System().CurrentPage()->PageControl == PCForm->StartupPanel) {
        PCForm->StartupAcceptButton->OnClick(PCForm->StartupAcceptButton);
        QApplication::processEvents();
    }
    if (!RunScreenShown() && System().CurrentPage()->PageControl == PCForm->QuickSetupPanel) {
        PCForm->BitBtn15->OnClick(PCForm->BitBtn15);
        QApplication::processEvents();
    }
    return RunScreenShown();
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

// What the program's malloc heap holds in use, every thread's arena and the mapped blocks (from
// malloc_info's totals: the arenas' memory less what lies free in them), told apart from the resident
// set, which also counts the GL driver's own mappings and pages malloc keeps but does not use. -1 when
// unknown.
inline long HeapInUseKilobytes() {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (out == nullptr) return -1;
    const bool written = malloc_info(0, out) == 0;
    std::fclose(out);
    long result = -1;
    if (written && text != nullptr) {
        const std::string info(text, length);
        const size_t totals = info.rfind("</heap>");
        const auto value = [&info, totals](const char* tag) -> long long {
            const size_t at = info.find(tag, totals == std::string::npos ? 0 : totals);
            if (at == std::string::npos) return -1;
            const size_t size = info.find("size=\"", at);
            return size == std::string::npos ? -1 : std::atoll(info.c_str() + size + 6);
        };
        const long long fast = value("<total type=\"fast\""), rest = value("<total type=\"rest\"");
        const long long mapped = value("<total type=\"mmap\""), current = value("<system type=\"current\"");
        if (fast >= 0 && rest >= 0 && mapped >= 0 && current >= 0) result = long((current - fast - rest + mapped) / 1024);
    }
    std::free(text);
    return result;
}

// One farm of the given fields under the program folder, each with a 400 m boundary, a runline along its
// west side and its jobs, each job a pass of trail points, one a metre, of a boom of the given width.
inline bool BuildFarm(const fs::path& program, uint32_t fields, uint32_t jobsPerField, uint32_t trailPoints,
                      double boomWidth) {
    GPSFarmList farms;
    farms.SetName(UString(program.string().c_str()).ConcatChars("\\Farm"));
    GPSFarm& farm = farms.AddNew();
    farm.SetName("Home");
    farm.Zone = 55;
    if (!farm.CreateDirectory() || !farm.Save()) return false;
    for (uint32_t f = 0; f < fields; ++f) {
        GPSField& field = farm.Fields.AddNew();
        field.SetName(UString(("Paddock" + std::to_string(f)).c_str()));
        const double west = 600000.0 + 500.0 * f;
        GPSPerimeter& boundary = field.Perimeters.AddNew();
        for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {400.0, 0.0}, {400.0, 400.0}, {0.0, 400.0}}) {
            GPSPoint& corner = boundary.AddPoint();
            corner.x = west + dx;
            corner.y = 5900000.0 + dy;
        }
        boundary.SetClosed(true);
        GPSRunline& line = field.Runlines.Add();
        for (const double dy : {0.0, 400.0}) {
            GPSPoint& end = line.AddPoint();
            end.x = west;
            end.y = 5900000.0 + dy;
        }
        for (uint32_t j = 0; j < jobsPerField; ++j) {
            if (field.Jobs.CreateJob() == nullptr) return false;
            const double x = west + boomWidth / 2 + boomWidth * j;
            for (uint32_t i = 0; i < trailPoints; ++i) {
                GPSPoint point(UVector::Coord3(x, 5900000.0 + i, 0.0));
                point.Second.x = boomWidth;
                point.Sections.SetAll(true);
                if (!field.Jobs.RecordPoint(point, true, false)) return false;
            }
            GPSTrail::CloseAppendFile();
        }
        if (!field.Save()) return false;
    }
    GPSTrail::CloseAppendFile();
    return farms.Save();
}

} // namespace terminal_bench
