// Steering quality on the simulated tractor: every law of the table drives the same nine runs (a straight
// line, a 50 m radius curve and an S-curve of two 50 m arcs, at 5, 12 and 25 km/h, from 2 m off and 20
// degrees away), measured alike: the distance driven until the cross-track error stays within 10 cm for
// 10 m (settle_m, -1 for a run that never settled), and the RMS and largest error over the second half of
// the distance driven (half2_rms_cm, half2_max_cm). The second half shows a steady offset that never comes
// within the band as well as how closely a settled law holds the path; the largest error after settling
// would only repeat the band. The time column is only what one run costs to simulate.
//
// Two laws: the textbook pure-pursuit yardstick on the kinematic model alone, and the terminal's own law
// through the whole guidance engine (SteeringRig): settings file, field, receiver on a pseudo-terminal,
// controller on the virtual bus, the thread in lock-step with the tractor.
#include "PtyPair.h"
#include "PurePursuit.h"
#include "SteeringPath.h"
#include "SteeringRig.h"
#include "SteeringScenario.h"
#include "VehicleSimulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPiece = 0.01;        // s the model moves in one go
constexpr int kPiecesPerFix = 10;      // fixes at 10 Hz
constexpr double kCommandDelay = 0.04; // s from a fix to its command at the wheel: one cycle in, one out
constexpr double kContourReach = 12.0; // m the tractor comes from onto a curve's start, at most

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

// The engine's law. The scenario's path is the field's runline (an A-B line for the straight runs, a
// contour through points a metre apart for the curves); the tractor drives straight onto the start while
// the engine finds the controller and the travel direction, is engaged there through the façade, and is
// measured at every fix until the run's end. Positions without noise, as the yardstick sees them. A run
// that cannot start or engage counts as never settled, with an error of -1.
TrackErrorMeter::Summary RunEngine(const SteeringScenario& scenario) {
    char pattern[] = "/tmp/ordanix-steering-XXXXXX";
    TrackErrorMeter::Summary result;
    result.tailRms = result.tailLargest = -1;
    if (mkdtemp(pattern) == nullptr) return result;
    const std::filesystem::path folder(pattern);
    {
        PtyPair pty;
        const bool straight = scenario.name.rfind("straight", 0) == 0;
        SteeringRig rig(folder, scenario, {pty.path, pty.master},
                        straight ? SteeringRig::Runline::ABLine : SteeringRig::Runline::Contour);
        rig.sim.SetNoise(0, 1);
        // The layout runs a contour's ends on as straight lines, and the one from the end of the 320 degree
        // curve crosses the lead-in 18 m before the start: a tractor coming from further back meets it
        // first and the engine takes it for the path.
        if (!straight)
            rig.Warmup = std::min(rig.Warmup, kContourReach / scenario.speed -
                                                  GuideThread::kStartPauseMilliseconds / 1000.0);
        if (rig.Start() && rig.DriveToStart() && rig.Engage() &&
            rig.DriveUntil([&rig, &scenario] { return scenario.Done(rig.Foot(), rig.MeteredSeconds()); },
                           3 * scenario.end / scenario.speed + 70))
            result = rig.Meter().Result();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}

// A law as the table runs it: one whole run of a scenario, measured with the scenario's Foot at every fix.
struct SteeringLaw {
    const char* name;
    TrackErrorMeter::Summary (*run)(const SteeringScenario&);
};

// The laws side by side, one row each per run.
const std::vector<SteeringLaw>& Laws() {
    static const std::vector<SteeringLaw> laws{{"PurePursuit", &RunPurePursuit}, {"Engine", &RunEngine}};
    return laws;
}

void BM_SteeringQuality(benchmark::State& state, const SteeringScenario* scenario, const SteeringLaw* law) {
    TrackErrorMeter::Summary result;
    for (auto _ : state)
        result = law->run(*scenario);
    state.counters["settle_m"] = result.settled ? result.settling : -1.0;
    state.counters["half2_rms_cm"] = result.tailRms * 100;
    state.counters["half2_max_cm"] = result.tailLargest * 100;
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
