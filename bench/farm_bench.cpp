// Recording a long trail point by point, reloading it, and loading a farm of 100 fields as the field
// preload does.
#include "GPSFarm.h"
#include "GPSJob.h"
#include "GPSTrail.h"
#include "UShellServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTrailPoints = 200000;
constexpr uint32_t kFields = 100;
constexpr uint32_t kJobsPerField = 2;
constexpr uint32_t kJobPoints = 300;

UString U(const fs::path& path) {
    return UString(path.string().c_str());
}

// A temporary folder removed when it goes out of scope.
class TempFolder {
public:
    explicit TempFolder(const char* stem) {
        std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        GPSTrail::CloseAppendFile(); // the shared append file may still point inside
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    bool Ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

// A point as the recorder makes it: 6 m wide, every section on, i metres along a line.
GPSPoint PointAt(uint32_t i, double y) {
    GPSPoint p(UVector::Coord3(500000.0 + i, y, 0.0));
    p.Second.x = 6.0;
    p.Sections.SetAll(true);
    return p;
}

// Records the trail through the job list: each point is written to the file at once, the trail writer
// makes it durable in the background. Gives the number refused.
uint32_t RecordTrail(GPSJobList& jobs, uint32_t count, double y) {
    uint32_t refused = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GPSPoint p = PointAt(i, y);
        if (!jobs.RecordPoint(p, true, false)) ++refused;
    }
    return refused;
}

// The recorded trail is shared with the reload so that the slow recording runs only once.
TempFolder* g_trailFolder = nullptr;
struct TrailFolderCleanup {
    ~TrailFolderCleanup() { delete g_trailFolder; }
} g_cleanup;

fs::path TrailFieldPath() {
    return g_trailFolder->Path() / "Field";
}

// The time each point held the calling thread, the GUI thread in the program: the mean, the 99th
// percentile and the longest, in microseconds; the number of points that took over a millisecond; and how
// often the thread waited (gave up the processor itself) or was preempted meanwhile.
void BM_RecordTrailPoints(benchmark::State& state) {
    ProfileSuffix = UString();
    // Timed by hand as well: a rate counter inverted would print as seconds.
    std::chrono::steady_clock::duration recording{};
    std::vector<float> perPoint;
    perPoint.reserve(kTrailPoints);
    double waits = 0;
    double preempted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        delete g_trailFolder; // each iteration records into a fresh folder
        g_trailFolder = new TempFolder("farm-bench-trail");
        if (!g_trailFolder->Ok()) {
            state.SkipWithError("no temporary folder");
            return;
        }
        GPSTreeType field;
        field.SetName(U(TrailFieldPath()));
        GPSJobList jobs(&field);
        jobs.Load();
        state.ResumeTiming();

        perPoint.clear();
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        uint32_t refused = 0;
        for (uint32_t i = 0; i < kTrailPoints; ++i) {
            GPSPoint p = PointAt(i, 6000000.0);
            const auto start = std::chrono::steady_clock::now();
            if (!jobs.RecordPoint(p, true, false)) ++refused;
            const auto taken = std::chrono::steady_clock::now() - start;
            recording += taken;
            perPoint.push_back(std::chrono::duration<float, std::micro>(taken).count());
        }
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        // The thread gave up the processor itself (waited, for the disk or a lock), or was preempted.
        waits += static_cast<double>(after.ru_nvcsw - before.ru_nvcsw);
        preempted += static_cast<double>(after.ru_nivcsw - before.ru_nivcsw);

        state.PauseTiming();
        if (refused != 0 || jobs.Count() != 1 || jobs.Current().Count() != kTrailPoints) {
            state.SkipWithError("points refused or lost");
            return;
        }
        GPSTrail::CloseAppendFile();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrailPoints);
    state.counters["us_per_point"] = std::chrono::duration<double, std::micro>(recording).count() /
                                     (static_cast<double>(state.iterations()) * kTrailPoints);
    std::sort(perPoint.begin(), perPoint.end());
    if (!perPoint.empty()) {
        state.counters["p99_us"] = perPoint[perPoint.size() * 99 / 100];
        state.counters["max_us"] = perPoint.back();
        state.counters["waits"] = waits;
        state.counters["preempted"] = preempted;
        state.counters["over_1ms"] =
            static_cast<double>(perPoint.end() - std::upper_bound(perPoint.begin(), perPoint.end(), 1000.0f));
    }
}
BENCHMARK(BM_RecordTrailPoints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadTrail(benchmark::State& state) {
    ProfileSuffix = UString();
    if (g_trailFolder == nullptr) {
        // Run on its own (filtered): record the trail first, untimed.
        g_trailFolder = new TempFolder("farm-bench-trail");
        GPSTreeType field;
        field.SetName(U(TrailFieldPath()));
        GPSJobList jobs(&field);
        jobs.Load();
        RecordTrail(jobs, kTrailPoints, 6000000.0);
        GPSTrail::CloseAppendFile();
    }
    uint32_t points = 0;
    for (auto _ : state) {
        GPSTreeType field;
        field.SetName(U(TrailFieldPath()));
        GPSJobList jobs(&field);
        jobs.Load();
        if (jobs.Count() != 1 || !jobs.Current().Load(false)) {
            state.SkipWithError("trail did not reload");
            return;
        }
        points = jobs.Current().Count();
        benchmark::DoNotOptimize(points);
    }
    if (points != kTrailPoints) state.SkipWithError("reloaded trail has the wrong length");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrailPoints);
}
BENCHMARK(BM_ReloadTrail)->Unit(benchmark::kMillisecond)->UseRealTime();

void AddSquare(GPSLayout& layout, double x0, double y0, double side) {
    GPSPerimeter& ring = layout.Perimeters.AddNew();
    const double xs[] = {x0, x0 + side, x0 + side, x0};
    const double ys[] = {y0, y0, y0 + side, y0 + side};
    for (int i = 0; i < 4; ++i) {
        GPSPoint& p = ring.AddPoint();
        p.x = xs[i];
        p.y = ys[i];
    }
    ring.SetClosed(true);
}

// One farm of kFields fields, each with a runline, a boundary square and kJobsPerField recorded jobs.
bool BuildFarm(const fs::path& data) {
    GPSFarmList farms;
    farms.SetName(U(data).ConcatChars("\\Farm"));
    GPSFarm& farm = farms.AddNew();
    farm.SetName("Home");
    farm.Zone = 55;
    for (uint32_t f = 0; f < kFields; ++f) {
        GPSField& field = farm.Fields.AddNew();
        field.SetName(UString(("Field" + std::to_string(f)).c_str()));
        const double x0 = 500000.0 + 1000.0 * f;
        AddSquare(field, x0, 6000000.0, 400.0);
        GPSRunline& line = field.Runlines.Add();
        GPSPoint& a = line.AddPoint();
        a.x = x0;
        a.y = 6000000.0;
        GPSPoint& b = line.AddPoint();
        b.x = x0;
        b.y = 6000400.0;
    }
    if (!farm.CreateDirectory() || !farm.Save()) return false;
    for (uint32_t f = 0; f < farm.Fields.Count(); ++f) {
        GPSField& field = farm.Fields.Item(f);
        for (uint32_t j = 0; j < kJobsPerField; ++j) {
            if (field.Jobs.CreateJob() == nullptr) return false;
            if (RecordTrail(field.Jobs, kJobPoints, 6000000.0 + 10.0 * j) != 0) return false;
        }
        if (!field.Save() || !field.Marks.Save()) return false;
    }
    GPSTrail::CloseAppendFile();
    return farms.Save();
}

void BM_LoadFarm(benchmark::State& state) {
    ProfileSuffix = UString();
    TempFolder data("farm-bench-farm");
    if (!data.Ok() || !BuildFarm(data.Path())) {
        state.SkipWithError("farm could not be built");
        return;
    }
    uint64_t trailPoints = 0;
    for (auto _ : state) {
        GPSFarmList farms;
        farms.SetName(U(data.Path()).ConcatChars("\\Farm"));
        farms.Load();
        trailPoints = 0;
        bool ok = farms.Count() == 1 && farms.Item(0).Fields.Count() == kFields;
        for (uint32_t i = 0; ok && i < farms.Count(); ++i) {
            GPSFarm& farm = farms.Item(i);
            for (uint32_t f = 0; f < farm.Fields.Count(); ++f) {
                GPSField& field = farm.Fields.Item(f);
                ok = ok && field.LoadAll() && field.Jobs.Count() == kJobsPerField;
                // LoadAll reads job records only; the trail points load on first need.
                for (uint32_t j = 0; ok && j < field.Jobs.Count(); ++j)
                    trailPoints += field.Jobs.Item(j).Count();
            }
        }
        if (!ok) {
            state.SkipWithError("farm did not load whole");
            return;
        }
        benchmark::DoNotOptimize(trailPoints);
    }
    state.counters["fields"] = kFields;
    state.counters["trail_points_loaded"] = static_cast<double>(trailPoints);
}
BENCHMARK(BM_LoadFarm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
