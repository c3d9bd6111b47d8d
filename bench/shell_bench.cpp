// The terminal's GUI thread: what one 50 ms tick costs it, and how long the start-up takes to its first
// page. The whole window runs in-process on Qt's offscreen platform, on a program folder of its own.
//
// (a) BM_TickCost: the engine runs live on two receivers, each a pseudo-terminal into which a feeder
//     thread writes a real receiver's log (tests/data/gnss/logs) at 10 fixes a second; the implement
//     records a point every 2 m. The window's timer is stopped and its work is called as the event loop
//     calls it: the idle hand-over with the engine (TMainForm::IdleHandler), then the tick
//     (TMainForm::TimerTimer: queued calls, racetrack follow, record decision, every fourth tick the page
//     refresh and the low-power check), 50 ms apart for 30 s. Median, 99th percentile and largest of the
//     idle hand-over, of the tick, and of both together, in real time (the hand-over includes the wait
//     for the engine's thread to serve it), and of both in the GUI thread's processor time. Goals:
//     median under 1 ms, p99 under 5 ms.
// (b) BM_StartUpToFirstPage: from the guidance façade's construction to the start-up's first page (the
//     start-up conditions) with a farm tree of 100 fields, each with a boundary, a runline and a job of
//     300 trail points; the field preload runs behind it. Goal: under 2 s.
#include "PtyPair.h"
#include "TerminalBench.h"

#include "GPSFarm.h"
#include "GPSTrail.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "PortMap.h"
#include "Process.h"
#include "SystemManager.h"
#include "TerminalForms.h"
#include "UShellServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kVehiclePort = 7;
constexpr uint8_t kImplementPort = 8;
constexpr int kTicks = 600; // 30 s of 50 ms ticks
constexpr uint32_t kFields = 100;
constexpr uint32_t kTrailPoints = 300;

using terminal_bench::BuildFarm;
using terminal_bench::ProgramFolder;
using terminal_bench::SourceFolder;
using terminal_bench::Terminal;

QApplication& Application() { return terminal_bench::Application("shell_bench"); }

// The settings the runs start from: the implement records always, every 2 m; the receivers on the two
// ports.
void WriteSettings() {
    GuideMain guide;
    SystemManager system;
    InstallSystem(&system, &guide);
    system.LoadSettings();
    system.StopLoadThread();
    ImplementSetup& implement = guide.Data().CurrentImplement()->Setup();
    implement.GuideMode = 0;
    implement.RecordMode = RecordInputs::kRecordAlways;
    system.RecordDistance = 2;
    system.RecordConserve = false;
    guide.Data().Ports.SetCount(2);
    guide.Data().Ports.At(0).settings.Port = kVehiclePort;
    guide.Data().Ports.At(1).settings.Port = kImplementPort;
    system.SaveSettings(false);
    InstallSystem(nullptr, nullptr);
}

// Writes a receiver log into a pseudo-terminal at 10 fixes a second, over and over, and reads what the
// terminal sends the receiver (its set-up commands) so that nothing blocks.
class Feeder {
public:
    Feeder(PtyPair& pty, const fs::path& log) : pty_(pty) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 6 && line[0] == '$') lines_.push_back(line + "\r\n");
        }
        if (!lines_.empty()) epoch_ = lines_.front().substr(3, 3);
        thread_ = std::thread([this] { Run(); });
    }
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

private:
    void Run() {
        auto next = std::chrono::steady_clock::now();
        size_t i = 0;
        char drain[512];
        while (!stop_ && !lines_.empty()) {
            const std::string& line = lines_[i];
            if (line.compare(3, 3, epoch_) == 0) {
                next += std::chrono::milliseconds(100);
                while (!stop_ && std::chrono::steady_clock::now() < next) {
                    pollfd fd{pty_.master, POLLIN, 0};
                    if (poll(&fd, 1, 10) > 0 && read(pty_.master, drain, sizeof drain) <= 0) break;
                }
            }
            [[maybe_unused]] const ssize_t written = write(pty_.master, line.data(), line.size());
            i = (i + 1) % lines_.size();
        }
    }

    PtyPair& pty_;
    std::vector<std::string> lines_;
    std::string epoch_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The processor time the calling thread has used.
double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

void BM_TickCost(benchmark::State& state) {
    Application();
    ProgramFolder folder;
    PtyPair vehicle, implement;
    if (!folder.Ok() || vehicle.path.empty() || implement.path.empty()) {
        state.SkipWithError("no program folder or no pseudo-terminals");
        return;
    }
    platform::PortMap ports;
    ports.Set(kVehiclePort, vehicle.path);
    ports.Set(kImplementPort, implement.path);
    platform::ScopedPortMap installed(ports);
    WriteSettings();
    const fs::path logs = SourceFolder() / "tests" / "data" / "gnss" / "logs";
    Feeder vehicleFeed(vehicle, logs / "nmea-rtk.log");
    Feeder implementFeed(implement, logs / "ublox-zed-f9p-nmea.log");

    std::vector<double> idle, tick, both, cpu;
    uint32_t points = 0;
    for (auto _ : state) {
        Terminal terminal({"ordanix"});
        MainForm->Timer->stop();
        idle.clear();
        tick.clear();
        both.clear();
        cpu.clear();
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) {
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            QApplication::processEvents();
            const double cpuStart = ThreadCpuMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            MainForm->IdleHandler();
            const auto handedOver = std::chrono::steady_clock::now();
            MainForm->TimerTimer(MainForm->Timer);
            const auto end = std::chrono::steady_clock::now();
            cpu.push_back(ThreadCpuMicroseconds() - cpuStart);
            idle.push_back(std::chrono::duration<double, std::micro>(handedOver - start).count());
            tick.push_back(std::chrono::duration<double, std::micro>(end - handedOver).count());
            both.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        GPSJob* job = Guide().Data().CurrentJob();
        points = job != nullptr ? job->Count() : 0;
        const UVector::Coord3& fix = Guide().Data().Receivers.At(0).grid.position;
        if (fix.x == 0 && fix.y == 0) {
            state.SkipWithError("the engine had no fix from the vehicle's receiver");
            return;
        }
    }
    const std::pair<const char*, const std::vector<double>*> parts[] = {
        {"idle_handover", &idle}, {"tick", &tick}, {"both", &both}, {"both_cpu", &cpu}};
    for (const auto& [name, values] : parts)
        for (const auto& [suffix, fraction] :
             {std::pair{"_median_us", 0.5}, {"_p99_us", 0.99}, {"_max_us", 1.0}})
            state.counters[std::string(name) + suffix] = Percentile(*values, fraction);
    state.counters["trail_points"] = points;
}
BENCHMARK(BM_TickCost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StartUpToFirstPage(benchmark::State& state) {
    Application();
    ProfileSuffix = UString();
    ProgramFolder folder;
    if (!folder.Ok() || !BuildFarm(folder.Path(), kFields, 1, kTrailPoints, 6.0)) {
        state.SkipWithError("the farm tree could not be built");
        return;
    }
    uint32_t fields = 0;
    for (auto _ : state) {
        std::unique_ptr<Terminal> terminal;
        { terminal = std::make_unique<Terminal>(QStringList{"ordanix", "/X"}); }
        state.PauseTiming();
        const UDisplayPage* page = System().CurrentPage();
        if (page == nullptr || page->PageControl == nullptr) {
            state.SkipWithError("the start-up showed no first page");
            return;
        }
        fields = Guide().Data().Farms.Current().Fields.Count();
        terminal.reset();
        state.ResumeTiming();
    }
    if (fields != kFields) state.SkipWithError("the farm tree did not load");
    state.counters["fields"] = fields;
}
BENCHMARK(BM_StartUpToFirstPage)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
