// Start-up to the run screen with a farm tree of 100 fields and 500 jobs: from the guidance façade's
// construction, through the start-up and the conditions page (accepted as soon as it shows), to the run
// screen; the field preload goes on behind it, and its end is timed from the same start. Each field has a
// boundary, a runline and five jobs of 300 trail points. Goal: the run screen under 3 s, the preload
// finishing after it without holding it up.
//
// Run by hand under Xvfb, so that the run screen's OpenGL view is made as in the program, as one line:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp"
//     env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 build/terminal_startup_bench
// (on Qt's offscreen platform, the default, the view is left out).
#include "TerminalBench.h"

#include "GPSFarm.h"
#include "Pcpage.h"
#include "TBitBtn.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace terminal_bench;

constexpr uint32_t kFields = 100;
constexpr uint32_t kJobsPerField = 5;
constexpr uint32_t kTrailPoints = 300;

void BM_StartUpToRunScreen(benchmark::State& state) {
    Application("terminal_startup_bench");
    ProfileSuffix = UString();
    ProgramFolder folder;
    if (!folder.Ok() || !BuildFarm(folder.Path(), kFields, kJobsPerField, kTrailPoints, 12.0)) {
        state.SkipWithError("the farm tree could not be built");
        return;
    }
    std::vector<double> runScreen, preload;
    uint32_t fields = 0, jobs = 0;
    bool preloadBehind = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto terminal = std::make_unique<Terminal>(QStringList{"ordanix"});
        if (PCForm == nullptr || System().CurrentPage() == nullptr ||
            System().CurrentPage()->PageControl != PCForm->StartupPanel) {
            state.SkipWithError("the start-up did not show the conditions");
            return;
        }
        if (!AcceptConditions()) {
            state.SkipWithError("the conditions accepted, the run screen did not show");
            return;
        }
        const auto shown = std::chrono::steady_clock::now();
        if (!System().LoadThreadRunning()) preloadBehind = false;
        while (System().LoadThreadRunning()) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto loaded = std::chrono::steady_clock::now();
        runScreen.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
        preload.push_back(std::chrono::duration<double, std::milli>(loaded - start).count());
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        state.PauseTiming();
        GPSFarm& farm = Guide().Data().Farms.Current();
        fields = farm.Fields.Count();
        jobs = 0;
        for (uint32_t f = 0; f < fields; ++f)
            jobs += farm.Fields.Item(f).Jobs.Count();
        terminal.reset();
        state.ResumeTiming();
    }
    if (fields != kFields) state.SkipWithError("the farm tree did not load");
    state.counters["fields"] = fields;
    state.counters["jobs"] = jobs;
    state.counters["run_screen_median_ms"] = Percentile(runScreen, 0.5);
    state.counters["run_screen_max_ms"] = Percentile(runScreen, 1.0);
    state.counters["preload_done_median_ms"] = Percentile(preload, 0.5);
    state.counters["preload_behind"] = preloadBehind ? 1 : 0;
}
BENCHMARK(BM_StartUpToRunScreen)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
