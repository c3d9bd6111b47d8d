// The guidance thread's two doors: (a) twenty posted calls queued and drained, as the cycle drains them;
// (b) the hand-over round trip as the GUI thread sees it, from the request to its answer, while the thread
// cycles in simulate mode (median and 99th percentile over 10,000 requests). The layout handed over is one
// path of 100,000 points (goal: 99th percentile under 1 ms).
#include "CommandQueue.h"
#include "GuideMain.h"
#include "MapLayout.h"
#include "UShellServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

class Owner {
public:
    bool Count(int32_t n) {
        total += n;
        return true;
    }
    int64_t total = 0;
};

void BM_PostAndDrainTwentyCalls(benchmark::State& state) {
    Owner owner;
    CommandQueue::Queue<Owner, 20> queue;
    for (auto _ : state) {
        for (int32_t i = 0; i < 20; ++i)
            queue.Post(&Owner::Count, i);
        benchmark::DoNotOptimize(queue.Drain(owner));
    }
    benchmark::DoNotOptimize(owner.total);
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_PostAndDrainTwentyCalls);

constexpr int kRequests = 10000;
constexpr uint32_t kLayoutPoints = 100000;

// One path of kLayoutPoints points a metre apart, in the grid near 48 N.
MapLayout LongPath() {
    MapLayout layout;
    ULocus_TraverseSmall& line = layout.At(0).Line;
    for (uint32_t i = 0; i < kLayoutPoints; ++i)
        line.Add(UVector::Coord2(600000.0 + 0.5 * i, 5300000.0 + 0.866 * i));
    return layout;
}

// Runs the requests one after the other and reports the median and the 99th percentile in microseconds.
template <class Request> void MeasureRoundTrips(benchmark::State& state, Request request) {
    SimulateMode = true;
    CanSimulated = true;
    GuideMain main;
    main.EditLayout() = LongPath();
    main.Start();
    // Past the start pause and the first hand-over.
    main.RequestSettingsReload(true);
    std::vector<double> micros;
    micros.reserve(kRequests);
    int failed = 0;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kRequests; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!request(main)) ++failed;
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    main.Stop();
    main.Thread().Stop(5000);
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["failed"] = failed;
    SimulateMode = false;
    CanSimulated = false;
}

// A new layout, taken at the end of the cycle that the request wakes.
void BM_HandOverLayoutRoundTrip(benchmark::State& state) {
    MeasureRoundTrips(state, [](GuideMain& main) { return main.RequestLayoutReload(); });
}
BENCHMARK(BM_HandOverLayoutRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// A forced reload: the snapshot when there is new data, and every setting into the thread.
void BM_HandOverForcedReloadRoundTrip(benchmark::State& state) {
    MeasureRoundTrips(state, [](GuideMain& main) { return main.RequestSettingsReload(true); });
}
BENCHMARK(BM_HandOverForcedReloadRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
