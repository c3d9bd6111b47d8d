// The guidance lines of a whole pass pattern: a long recorded contour moved sideways pass after pass.
#include "GPSRunline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr int kPoints = 10000;  // one point a metre: a 10 km contour
constexpr int kPasses = 50;     // offsets 12, 24 ... 600 m
constexpr double kSwath = 12.0; // metres between passes

// A meandering contour in grid coordinates, with the centimetre jitter of a recorded line when noise is
// asked for.
GPSRunline Contour(double noise) {
    GPSRunline r;
    r.Type = GPSRunline::kContour;
    std::mt19937 random(7);
    std::normal_distribution<double> jitter(0.0, noise > 0.0 ? noise : 1.0);
    double x = 612000.0;
    double y = 15432000.0;
    for (int i = 0; i < kPoints; ++i) {
        GPSPoint& p = r.AddPoint();
        p.x = x + (noise > 0.0 ? jitter(random) : 0.0);
        p.y = y + (noise > 0.0 ? jitter(random) : 0.0);
        p.SetConnected(true);
        const double h = 0.6 * std::sin(i / 80.0) + 0.3 * std::sin(i / 23.0);
        x += std::cos(h);
        y += std::sin(h);
    }
    return r;
}

// Every pass of one side, the way a pass pattern is rebuilt.
void PassPattern(benchmark::State& state, double noise, double side) {
    GPSRunline runline = Contour(noise);
    ULocus_TraversePoint line;
    uint64_t points = 0;
    for (auto _ : state) {
        for (int pass = 1; pass <= kPasses; ++pass) {
            benchmark::DoNotOptimize(runline.GenerateLine(line, side * pass * kSwath, false));
            points += line.Count();
        }
    }
    // Seconds per pass line.
    state.counters["per_pass"] = benchmark::Counter(
        double(state.iterations()) * kPasses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["points_per_pass"] = double(points) / (double(state.iterations()) * kPasses);
}

void BM_PassPatternSmoothRight(benchmark::State& state) {
    PassPattern(state, 0.0, 1.0);
}
void BM_PassPatternSmoothLeft(benchmark::State& state) {
    PassPattern(state, 0.0, -1.0);
}
void BM_PassPatternRecordedRight(benchmark::State& state) {
    PassPattern(state, 0.02, 1.0);
}
void BM_PassPatternRecordedLeft(benchmark::State& state) {
    PassPattern(state, 0.02, -1.0);
}

// One pass at a given offset, to show how the cost follows the offset.
void BM_OnePass(benchmark::State& state) {
    GPSRunline runline = Contour(0.02);
    ULocus_TraversePoint line;
    const double offset = double(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(runline.GenerateLine(line, offset, false));
}

// The pieces of one pass: the offset plus the search for self-crossings.
void BM_OnePassPieces(benchmark::State& state) {
    GPSRunline runline = Contour(0.02);
    ULocus_TraversePointList pieces;
    const double offset = double(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(runline.GeneratePieces(pieces, offset, false));
}

} // namespace

BENCHMARK(BM_PassPatternSmoothRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassPatternSmoothLeft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassPatternRecordedRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassPatternRecordedLeft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePass)
    ->Arg(12)
    ->Arg(120)
    ->Arg(600)
    ->Arg(-12)
    ->Arg(-120)
    ->Arg(-600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassPieces)->Arg(12)->Arg(-120)->Arg(-600)->Unit(benchmark::kMillisecond);
