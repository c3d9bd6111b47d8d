// Rebuilding the whole pass pattern of a 100 ha field with a 12 m swath, clipped to its boundary, as the
// guidance engine does whenever the field, the runline or the offsets change.
#include "GPSLayout.h"
#include "MapLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>

using UVector::Coord2;

namespace {

constexpr double kEast = 500000.0; // grid origin of the field
constexpr double kNorth = 6000000.0;
constexpr double kSwath = 12.0;

void AddPoint(ULocus_TraversePoint& path, double x, double y) {
    GPSPoint& p = path.AddPoint();
    p.x = kEast + x;
    p.y = kNorth + y;
    p.SetConnected(path.Count() > 1);
}

// 1000 m x 1000 m.
void SquareField(GPSLayout& layout) {
    GPSPerimeter& p = layout.Perimeters.AddNew();
    for (const Coord2& c : {Coord2(0, 0), Coord2(1000, 0), Coord2(1000, 1000), Coord2(0, 1000)})
        AddPoint(p, c.x, c.y);
    p.SetClosed(true);
}

// A wavy 64-sided outline of 100 ha around (500, 500), with a 1 ha obstacle.
void IrregularField(GPSLayout& layout) {
    GPSPerimeter& p = layout.Perimeters.AddNew();
    constexpr int kSides = 64;
    double radius[kSides];
    double area = 0.0;
    for (int k = 0; k < kSides; ++k)
        radius[k] = 1.0 + 0.25 * std::sin(3.0 * k * 2.0 * M_PI / kSides) +
                    0.1 * std::cos(7.0 * k * 2.0 * M_PI / kSides);
    for (int k = 0; k < kSides; ++k)
        area += 0.5 * radius[k] * radius[(k + 1) % kSides] * std::sin(2.0 * M_PI / kSides);
    const double scale = std::sqrt(1000000.0 / area);
    for (int k = 0; k < kSides; ++k) {
        const double a = k * 2.0 * M_PI / kSides;
        AddPoint(p, 500.0 + scale * radius[k] * std::cos(a), 500.0 + scale * radius[k] * std::sin(a));
    }
    p.SetClosed(true);
    ULocus_TraversePoint& hole = p.Holes.AddNew();
    for (const Coord2& c : {Coord2(300, 300), Coord2(400, 300), Coord2(400, 400), Coord2(300, 400)})
        AddPoint(hole, c.x, c.y);
    hole.SetClosed(true);
}

// An A-B line at 30 degrees across the middle.
void StraightRunline(GPSLayout& layout) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = GPSRunline::kStraightAB;
    AddPoint(r, 300.0, 150.0);
    AddPoint(r, 700.0, 843.0);
}

// A contour along the southern edge, 2 m between recorded points, winding gently.
void ContourRunline(GPSLayout& layout) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = GPSRunline::kContour;
    for (double x = 0.0; x <= 1000.0; x += 2.0)
        AddPoint(r, x, 40.0 + 15.0 * std::sin(x / 120.0));
}

void Rebuild(benchmark::State& state, void (*field)(GPSLayout&), void (*runline)(GPSLayout&)) {
    GPSLayout layout;
    layout.Width = kSwath;
    field(layout);
    runline(layout);
    MapLayout paths;
    for (auto _ : state) {
        layout.MakeMapLayout(paths, nullptr, true);
        benchmark::DoNotOptimize(paths.Count());
    }
    state.counters["paths"] = double(paths.Count());
    uint64_t points = 0;
    for (const MapLayoutPath* p : paths)
        points += p->Line.Count();
    state.counters["points"] = double(points);
}

void BM_SquareField_AB(benchmark::State& state) {
    Rebuild(state, SquareField, StraightRunline);
}
void BM_IrregularField_AB(benchmark::State& state) {
    Rebuild(state, IrregularField, StraightRunline);
}
void BM_SquareField_Contour(benchmark::State& state) {
    Rebuild(state, SquareField, ContourRunline);
}

BENCHMARK(BM_SquareField_AB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrregularField_AB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquareField_Contour)->Unit(benchmark::kMillisecond);

} // namespace
