// Nearest segment with signed cross-track on a long contour, once per guidance cycle.
#include "ULocus.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using UVector::Coord2;

namespace {

constexpr int kPasses = 100;
constexpr int kPointsPerPass = 1000; // 100,000 points
constexpr double kSpacing = 1.0;     // metres between points
constexpr double kPassWidth = 3.0;   // metres between passes

// A contour pattern: curved passes back and forth, in grid coordinates.
const ULocus_TraversePoint& Contour() {
    static const ULocus_TraversePoint path = [] {
        ULocus_TraversePoint p;
        for (int pass = 0; pass < kPasses; ++pass)
            for (int i = 0; i < kPointsPerPass; ++i) {
                const double along = (pass % 2 ? kPointsPerPass - 1 - i : i) * kSpacing;
                GPSPoint& point = p.AddPoint();
                point.x = 612000.0 + along;
                point.y = 5432000.0 + 10000000.0 + pass * kPassWidth + 8.0 * std::sin(along / 60.0);
                point.Second.x = kPassWidth;
                point.SetConnected(true);
            }
        return p;
    }();
    return path;
}

// A vehicle driving the contour at 3 m/s, one position per 20 ms cycle, weaving up to 1 m off the line.
const std::vector<Coord2>& Drive() {
    static const std::vector<Coord2> positions = [] {
        const ULocus_TraversePoint& path = Contour();
        std::vector<Coord2> v;
        const double step = 3.0 * 0.020;
        double s = 0.0;
        for (uint32_t i = 0; i + 1 < path.Count(); ++i) {
            const Coord2 a = path.PointXY(i);
            const Coord2 b = path.PointXY(i + 1);
            const double length = a.Distance(b);
            const Coord2 unit = b.Difference(a).Scaled(1.0 / length);
            for (double along = 0.0; along < length; along += step, s += step) {
                const double off = std::sin(s / 25.0); // to the right of travel
                v.emplace_back(a.x + unit.x * along + unit.y * off, a.y + unit.y * along - unit.x * off);
            }
        }
        return v;
    }();
    return positions;
}

void BM_NearestLinearScan(benchmark::State& state) {
    const ULocus_TraversePoint& path = Contour();
    const std::vector<Coord2>& drive = Drive();
    size_t k = 0;
    for (auto _ : state) {
        double fraction = 0, distance = 0;
        benchmark::DoNotOptimize(path.Nearest(drive[k], false, &fraction, nullptr, &distance));
        benchmark::DoNotOptimize(distance);
        k = (k + 997) % drive.size(); // spread over the whole contour
    }
}
BENCHMARK(BM_NearestLinearScan)->Unit(benchmark::kMicrosecond);

void BM_NearestIndexDriving(benchmark::State& state) {
    ULocus_NearestIndex index;
    index.Build(Contour());
    const std::vector<Coord2>& drive = Drive();
    size_t k = 0;
    for (auto _ : state) {
        double fraction = 0, distance = 0;
        benchmark::DoNotOptimize(index.Nearest(drive[k], false, &fraction, nullptr, &distance));
        benchmark::DoNotOptimize(distance);
        k = (k + 1) % drive.size(); // cycle after cycle
    }
}
BENCHMARK(BM_NearestIndexDriving)->Unit(benchmark::kMicrosecond);

// Worst case for the start segment: every query somewhere else on the contour.
void BM_NearestIndexJumping(benchmark::State& state) {
    ULocus_NearestIndex index;
    index.Build(Contour());
    const std::vector<Coord2>& drive = Drive();
    size_t k = 0;
    for (auto _ : state) {
        double fraction = 0, distance = 0;
        benchmark::DoNotOptimize(index.Nearest(drive[k], false, &fraction, nullptr, &distance));
        benchmark::DoNotOptimize(distance);
        k = (k + 997) % drive.size();
    }
}
BENCHMARK(BM_NearestIndexJumping)->Unit(benchmark::kMicrosecond);

// Paid once each time the current runline changes.
void BM_NearestIndexBuild(benchmark::State& state) {
    const ULocus_TraversePoint& path = Contour();
    for (auto _ : state) {
        ULocus_NearestIndex index;
        index.Build(path);
        benchmark::DoNotOptimize(index.Count());
    }
}
BENCHMARK(BM_NearestIndexBuild)->Unit(benchmark::kMicrosecond);

} // namespace
