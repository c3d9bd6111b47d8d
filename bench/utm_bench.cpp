// LatLonToUTM against PROJ's proj_trans on the same million points spread over every zone.
// The PROJ half is built when ORDANIX_WITH_PROJ is defined and libproj is linked.

#include "GPSConvert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#if defined(ORDANIX_WITH_PROJ)
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;

// Built on the first call and shared by both benchmarks; the fixed seed gives the same points on
// every run.
const std::vector<UVector::Coord2>& Points() {
    static const std::vector<UVector::Coord2> points = [] {
        std::mt19937_64 random(2024);
        std::uniform_real_distribution<double> lon(-180.0, 180.0);
        std::uniform_real_distribution<double> lat(-80.0, 84.0);
        std::vector<UVector::Coord2> p;
        p.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            // The longitude is drawn in its own statement because the order in which call
            // arguments are evaluated is unspecified; with both draws inside the call, the points
            // could differ between compilers.
            const double x = lon(random);
            p.emplace_back(x, lat(random));
        }
        return p;
    }();
    return points;
}

void BM_LatLonToUTM(benchmark::State& state) {
    // The converter and the points are fetched before the loop, so building the points is not
    // timed.
    const GPS::Convert& convert = GPS::Converter();
    const std::vector<UVector::Coord2>& points = Points();
    for (auto _ : state) {
        double sum = 0.0;
        for (const UVector::Coord2& p : points) {
            UVector::Coord2 grid;
            convert.LatLonToUTM(grid, p, 0, true);
            sum += grid.x + grid.y;
        }
        // Using the sum keeps the conversions from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_LatLonToUTM)->Unit(benchmark::kMillisecond);

#if defined(ORDANIX_WITH_PROJ)

// Holds all that proj_trans needs, prepared once: a projection per zone, and for each point its
// coordinate and zone at the same index as in Points().
struct ProjSetup {
    PJ_CONTEXT* context = nullptr;
    std::vector<PJ*> zones; // index = zone number
    std::vector<PJ_COORD> input;
    std::vector<uint16_t> zoneOf;

    ProjSetup() {
        context = proj_context_create();
        // Sized 62 so that a zone number indexes directly; entry 0 stays null.
        zones.assign(62, nullptr);
        for (int zone = 1; zone <= 61; ++zone) {
            char definition[200];
            // The central meridian is zone * 6 - 183: zone 1 gives -177, zone 31 gives 3 and zone
            // 61 gives 183. The false northing applies to northern points too, so the equator lies
            // at y = 10000000.
            std::snprintf(definition, sizeof definition,
                          "+proj=tmerc +lon_0=%d +k=0.9996 +x_0=500000 +y_0=10000000 +ellps=WGS84",
                          zone * 6 - 183);
            zones[zone] = proj_create(context, definition);
        }
        // PROJ gets its radians and zones ready-made; ours finds the zone itself.
        for (const UVector::Coord2& p : Points()) {
            input.push_back(proj_coord(proj_torad(p.x), proj_torad(p.y), 0, 0));
            zoneOf.push_back(GPS::Convert::ZoneOfLongitude(p.x));
        }
    }
    ~ProjSetup() {
        // The projections go before the context they were created in; null entries are skipped.
        for (PJ* pj : zones)
            if (pj) proj_destroy(pj);
        proj_context_destroy(context);
    }
};

ProjSetup& Proj() {
    static ProjSetup setup;
    return setup;
}

void BM_ProjTrans(benchmark::State& state) {
    // The first call does the whole set-up, here ahead of the timed loop.
    ProjSetup& proj = Proj();
    // A failed proj_create leaves null in its entry, so all 61 are checked before the loop uses
    // them unchecked.
    for (int zone = 1; zone <= 61; ++zone)
        if (!proj.zones[zone]) {
            state.SkipWithError("proj_create failed");
            return;
        }
    const size_t count = proj.input.size();
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const PJ_COORD out = proj_trans(proj.zones[proj.zoneOf[i]], PJ_FWD, proj.input[i]);
            sum += out.xy.x + out.xy.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));

    // The two must agree, or the race means nothing.
    double worst = 0.0;
    const std::vector<UVector::Coord2>& points = Points();
    for (size_t i = 0; i < count; ++i) {
        const PJ_COORD out = proj_trans(proj.zones[proj.zoneOf[i]], PJ_FWD, proj.input[i]);
        UVector::Coord2 grid;
        // The zone is passed in here, where the timed run passes 0, so both sides project the
        // point on the same central meridian.
        GPS::Converter().LatLonToUTM(grid, points[i], proj.zoneOf[i], true);
        worst = std::max(worst, std::hypot(grid.x - out.xy.x, grid.y - out.xy.y));
    }
    // Coordinates are in metres, so a worst distance of 0.0005 reports 0.5.
    state.counters["worst_mm"] = worst * 1000.0;
}
BENCHMARK(BM_ProjTrans)->Unit(benchmark::kMillisecond);

#endif

} // namespace
