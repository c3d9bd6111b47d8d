// A million-point trail written to a point file and read back, against reading the same file's lines
// into memory with the standard library.
#include "GPSPointFile.h"
#include "UFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Times writing a trail of kPoints points with WritePointFile and reading it back with
// ReadPointFile, with a plain getline pass over the same file as the floor for reading. Both
// reading benchmarks share one file, which TrailFile() creates on its first call and which goes at
// exit. The writing benchmark writes to a name of its own beside it, so the shared file stays as
// it was. Throughput comes from the size of the file on disk.
constexpr uint32_t kPoints = 1000000;

// A trail as the recorder leaves it: 0.2 s steps at 2.5 m/s along passes 24 m apart, a third of the
// sections on, two bins.
std::unique_ptr<ULocus_TraversePoint> MakeTrail() {
    auto trail = std::make_unique<ULocus_TraversePoint>();
    for (uint32_t i = 0; i < kPoints; ++i) {
        GPSPoint& p = trail->AddPoint();
        const uint32_t pass = i / 2000;
        const double along = (i % 2000) * 0.5;
        // Odd passes run back: i = 2000 gives pass 1 and along 0, so x is 613000 plus 0.0685 of
        // jitter (2000 % 7 = 5) and y is 5123024.
        p.x = 612000.0 + (pass % 2 == 0 ? along : 1000.0 - along) + 0.0137 * (i % 7);
        p.y = 5123000.0 + pass * 24.0 + 0.0219 * (i % 5);
        p.z = 245.0 + 0.001 * (i % 1000);
        // The first point of each 2000 stays unjoined, which keeps the turn between passes out of
        // the trail.
        p.Flags = i % 2000 == 0 ? 0 : GPSPoint::kJoined;
        p.Second = UVector::Coord3(24.0, 0.0, 0.0);
        // Time counts in days, so 0.2 s is 0.2 / 86400.
        p.Time = 9131.25 + i * (0.2 / 86400.0);
        // Eight of the 24 sections are on, and the pattern shifts every 500 points: 0, 3, 6... at
        // first, then 2, 5, 8... from i = 500.
        for (uint16_t s = 0; s < 24; ++s)
            p.Sections.Set(s, (s + i / 500) % 3 == 0);
        p.Values.Add(120.0 + (i % 50) * 0.125);
        p.Values.Add(0.0);
        p.States.Add(true);
        p.States.Add(false);
    }
    return trail;
}

// Written once, removed at exit.
struct TrailFileHolder {
    TrailFileHolder() : path("/tmp/pointfile_bench_" + std::to_string(getpid()) + ".path") {
        auto trail = MakeTrail();
        UFile file;
        if (!file.Open(UString(path.c_str()), UFile::ModeWrite | UFile::ModeText) ||
            !WritePointFile(*trail, file) || !file.Commit())
            std::fprintf(stderr, "could not write %s\n", path.c_str());
    }
    ~TrailFileHolder() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& TrailFile() {
    // Built on the first call, which the benchmarks make before their timed loops, so making the
    // trail is not measured.
    static const TrailFileHolder holder;
    return holder.path;
}

int64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

void BM_WriteTrail(benchmark::State& state) {
    auto trail = MakeTrail();
    const std::string name = TrailFile() + ".out";
    for (auto _ : state) {
        UFile file;
        file.Open(UString(name.c_str()), UFile::ModeWrite | UFile::ModeText);
        if (!WritePointFile(*trail, file) || !file.Commit()) state.SkipWithError("write failed");
    }
    // The size must be taken before the file is removed, since FileSize gives 0 for a missing
    // file.
    state.SetBytesProcessed(state.iterations() * FileSize(name));
    std::remove(name.c_str());
}
BENCHMARK(BM_WriteTrail)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTrail(benchmark::State& state) {
    const std::string& name = TrailFile();
    uint32_t count = 0;
    for (auto _ : state) {
        // A fresh trail each time, so its allocation and release are timed too; the count is
        // copied out because the trail ends with the iteration.
        ULocus_TraversePoint trail;
        UFile file;
        file.Open(UString(name.c_str()), UFile::ModeRead | UFile::ModeText);
        if (!ReadPointFile(trail, file, true)) state.SkipWithError("read failed");
        count = trail.Count();
        benchmark::DoNotOptimize(trail);
    }
    if (count != kPoints) state.SkipWithError("points lost");
    state.counters["points"] = count;
    state.counters["file_MB"] = static_cast<double>(FileSize(name)) / 1e6;
    state.SetBytesProcessed(state.iterations() * FileSize(name));
}
BENCHMARK(BM_ReadTrail)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: the same file's lines into memory, nothing parsed.
void BM_ReadLinesOnly(benchmark::State& state) {
    const std::string& name = TrailFile();
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary);
        std::vector<std::string> lines;
        // Reserved ahead so that regrowing the vector does not add to the yardstick's time.
        lines.reserve(kPoints + 1);
        for (std::string line; std::getline(in, line);)
            lines.push_back(std::move(line));
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(name));
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
