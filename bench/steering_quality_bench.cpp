// Steering quality on the simulated tractor: every law of the table drives the same nine runs (a straight
// line, a 50 m radius curve and an S-curve of two 50 m arcs, at 5, 12 and 25 km/h, from 2 m off and 20
// degrees away), measured alike: the distance driven until the cross-track error stays within 10 cm for
// 10 m, and the RMS and largest error after that (counters settle_m, rms_cm and max_cm; settle_m is -1 for
// a run that never settled). The time column is only what one run costs to simulate.
#include "PurePursuit.h"
#include "SteeringPath.h"
#include "SteeringScenario.h"
#include "VehicleSimulator.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPiece = 0.01;        // s the model moves in one go
constexpr int kPiecesPerFix = 10;      // fixes at 10 Hz
constexpr double kCommandDelay = 0.04; // s from a fix to its command at the wheel: one cycle in, one out

// The yardstick on the kinematic model: at every fix it sees the antenna (the rear axle here) and the
// heading without error, and its wheel target reaches the wheel one command delay later.
TrackErrorMeter::Summary RunPurePursuit(const SteeringScenario& scenario) {
    TractorModel tractor;
    scenario.Start(tractor);
    PurePursuit::Setup setup;
    setup.Wheelbase = scenario.tractor.Wheelbase;
    setup.MaxWheelAngle = scenario.tractor.MaxWheelAngle;
    const PurePursuit law(setup);
    TrackErrorMeter meter;
    std::deque<std::pair<double, double>> pending; // when due, wheel target
    double near = 0;
    for (int piece = 0;; ++piece) {
        const double seconds = piece * kPiece;
        if (piece % kPiecesPerFix == 0) {
            const SteeringPath::Foot foot = scenario.Foot(tractor, near);
            near = foot.s;
            if (scenario.Done(foot, seconds)) break;
            meter.Add(tractor.travelled, foot.crossTrack);
            pending.emplace_back(
                seconds + kCommandDelay,
                law.WheelAngle(scenario.path, tractor.Antenna(), tractor.heading, tractor.speed, foot.s));
        }
        while (!pending.empty() && pending.front().first <= seconds + 1e-9) {
            tractor.SteerTowards(pending.front().second);
            pending.pop_front();
        }
        tractor.Move(kPiece);
    }
    return meter.Result();
}

// A law as the table runs it: one whole run of a scenario, measured with the scenario's Foot at every fix.
struct SteeringLaw {
    const char* name;
    TrackErrorMeter::Summary (*run)(const SteeringScenario&);
};

// The laws side by side, one row each per run. The terminal's own law, driven through the guidance engine
// on the vehicle simulator, joins here as a second entry.
const std::vector<SteeringLaw>& Laws() {
    static const std::vector<SteeringLaw> laws{{"PurePursuit", &RunPurePursuit}};
    return laws;
}

void BM_SteeringQuality(benchmark::State& state, const SteeringScenario* scenario, const SteeringLaw* law) {
    TrackErrorMeter::Summary result;
    for (auto _ : state)
        result = law->run(*scenario);
    state.counters["settle_m"] = result.settled ? result.settling : -1.0;
    state.counters["rms_cm"] = result.rms * 100;
    state.counters["max_cm"] = result.largest * 100;
}

const bool registered = [] {
    static const std::vector<SteeringScenario> scenarios = SteeringScenarios();
    for (const SteeringScenario& scenario : scenarios)
        for (const SteeringLaw& law : Laws())
            benchmark::RegisterBenchmark((scenario.name + "/" + law.name).c_str(), BM_SteeringQuality,
                                         &scenario, &law)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
