// The guidance cycle under load, the engine run as the program runs it (SteeringRig): the vehicle's and the
// implement's receivers writing GGA, VTG and RMC at 20 Hz into pseudo-terminals, modules on the virtual
// bus (the steering controller and lightbars reporting their status at 10 Hz), and the vehicle engaged on
// one long path, driving along it at 12 km/h. Each case takes the path's number of points and the number
// of modules on the bus (the steering controller among them) as its arguments.
//
// (a) BM_CycleCost: the thread in lock-step with the world on the fake clock; the real time of each of
//     3,000 cycles (60 s of the clock), from the end of the world's step to the thread's next pause:
//     median, 99th percentile and largest, and the median of the cycles that read a vehicle fix. Goals:
//     median under 200 us (1 % of the cycle), largest under 2 ms.
// (b) BM_CyclePeriod: the same load for 60 s of real time. The thread waits for real; a feeder thread keeps
//     the program's clock on real time and serves the world every half millisecond. The period from the
//     start of one cycle to the start of the next: median, 99th percentile and largest deviation from
//     20 ms. No screen asks for snapshots meanwhile, so no wait ends early.
// (c) BM_CorrectionReconnects: the load of (a) with the NTRIP client fed by a caster on 127.0.0.1 that
//     drops the connection soon after each login, so that the client loses it, closes the correction
//     port (a pseudo-terminal) and opens it again at the next login 5 s later. The cycles over 2 ms, and
//     of those the ones in which the guidance thread went into a wait of its own: goal none (a cycle the
//     system took the processor from is the machine's load, not the cycle's).
// (d) BM_LayoutChange: as (a), and every 2 s of the clock the GUI side hands over a new layout of the same
//     path while the vehicle steers on it (five times). Every cycle is timed, the ones that a hand-over
//     woke among them, from the end of its pause to the next: largest and 99th percentile (goal: no cycle
//     over 2 ms), and the largest of the cycles from each hand-over to 1 s after it; and the hand-over as
//     the GUI thread sees it (RequestLayoutReload after an edit: the layout made of the edited paths, then
//     handed over), median and largest.
#include "CasterPeers.h"
#include "PtyPair.h"
#include "SteeringRig.h"
#include "SteeringScenario.h"
#include "VehicleSimulator.h"
#include "transport/SerialLink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/ioctl.h>

namespace {

constexpr uint8_t kImplementPort = 7;
constexpr uint32_t kFirstNode = 0x1100; // of the modules beside the steering controller
constexpr double kMeasureSeconds = 60;
constexpr int kLayoutChanges = 5;
constexpr double kLayoutChangeSeconds = 2; // of the clock between two hand-overs

// A case's arguments: the path's points and the modules on the bus, the steering controller among them.
struct Load {
    uint32_t points;
    int modules;
};
Load LoadOf(const benchmark::State& state) {
    return {uint32_t(state.range(0)), int(state.range(1))};
}

// A meander of 50 km from the scenarios' start: arcs of 300 m radius, 15 degrees each way.
SteeringScenario LongScenario() {
    SteeringScenario scenario = SteeringScenarios().front();
    const SteeringPath::Pose start = scenario.path.At(0);
    SteeringPath path(start.point, start.heading);
    while (path.Length() < 50000)
        path.Arc(300, 15).Arc(300, -15);
    scenario.name = "meander";
    scenario.path = path;
    scenario.speed = 12 / 3.6;
    scenario.end = path.Length() - 30;
    return scenario;
}

// The scenario's path as one layout path of the given number of points.
MapLayout LongLayout(const SteeringScenario& scenario, uint32_t points) {
    MapLayout layout;
    MapLayoutPath& path = layout.At(0);
    for (const UVector::Coord2& point : scenario.path.Points(scenario.path.Length() / (points - 1)))
        path.Line.Add(point);
    return layout;
}

// A folder under /tmp, removed when it goes.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/ordanix-cycle-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Everything beside the vehicle's receiver and controller: the implement's receiver 4 m behind the
// tractor, and the other modules, announced and asked for their status once a second.
class World {
public:
    World(SteeringRig& rig, const PtyPair& implementLine, int modules)
        : rig_(rig), implement_(rig.clock, [this](const std::string& bytes) { WriteImplement(bytes); }),
          master_(implementLine.master), endpoint_(rig.bus) {
        rig.sim.receiver.Period = 0.05;
        implement_.receiver.Period = 0.05;
        implement_.receiver.Zone = SteeringScenario::kZone;
        GuideData& settings = rig.Settings();
        settings.Ports.At(1).settings = UCommPortSetup(kImplementPort, 115200);
        settings.Receivers.At(1).Type = 0;
        rig.map.Set(kImplementPort, implementLine.path);
        rig.WatchPort(kImplementPort);
        for (int i = 0; i + 1 < modules; ++i)
            modules_.push_back(std::make_unique<SimulatedSteeringController>(rig.bus, kFirstNode + i, 32));
        rig.AddDevice([this] { Before(); }, true);
        rig.AddDevice([this] { implement_.Follow(); });
    }

private:
    void Before() {
        // The implement follows the tractor's track.
        const TractorModel& tractor = rig_.sim.vehicle;
        TractorModel& implement = implement_.vehicle;
        const double psi = SteeringPath::Radians(tractor.heading);
        implement.position =
            UVector::Coord2(tractor.position.x - 4 * std::sin(psi), tractor.position.y - 4 * std::cos(psi));
        implement.heading = tractor.heading;
        implement.speed = tractor.speed;
        for (auto& module : modules_)
            module->Service();
        const double now = rig_.Seconds();
        if (now < nextCall_) return;
        nextCall_ = now + 1;
        for (uint32_t i = 0; i < modules_.size(); ++i) {
            modules_[i]->Announce();
            const uint8_t status[4] = {100, 0, 17, 0}; // every 100 ms, message 17
            endpoint_.Send(CAN::Frame(CAN::ID(1, kFirstNode + i), 0, 4, status));
        }
    }
    void WriteImplement(const std::string& bytes) {
        uint64_t dropped = 0;
        DescriptorSink(master_, &dropped)(bytes);
        rig_.Written(kImplementPort, bytes.size() - dropped);
    }

    SteeringRig& rig_;
    VehicleSimulator implement_;
    int master_;
    CAN::VirtualBus::Endpoint endpoint_;
    std::vector<std::unique_ptr<SimulatedSteeringController>> modules_;
    double nextCall_ = 1;
};

// The engine under the load on the meander, on a folder and receiver lines of its own.
struct LoadedEngine {
    LoadedEngine(const SteeringScenario& scenario, const Load& load)
        : rig(folder.path, scenario, {vehicle.path, vehicle.master}), world(rig, implement, load.modules) {}

    Folder folder;
    PtyPair vehicle, implement;
    SteeringRig rig;
    World world;
};

// The case's arguments as the table shows them.
void Arguments(benchmark::internal::Benchmark* b, std::initializer_list<std::vector<int64_t>> loads) {
    b->ArgNames({"points", "modules"});
    for (const std::vector<int64_t>& load : loads)
        b->Args(load);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// The cycles over 2 ms (WorldSleeper's measure of each), told apart by the guidance thread's context
// switches in them: a wait of its own (a lock, a join, a sleep) is the cycle's fault, and the longest such
// cycle is counted; a preemption without one is the machine's load. Of those with neither, the most CPU
// time one took: far under 2 ms, the time went to the machine, not to the cycle.
void CountSlowCycles(benchmark::State& state, const std::vector<double>& micros,
                     const std::vector<WorldSleeper::Usage>& usage) {
    constexpr double kSlowMicros = 2000;
    double over = 0, waited = 0, preempted = 0, waitedMax = 0, otherCpuMax = 0;
    for (size_t i = 0; i < micros.size() && i < usage.size(); ++i) {
        if (micros[i] <= kSlowMicros) continue;
        ++over;
        if (usage[i].waits > 0) {
            ++waited;
            waitedMax = std::max(waitedMax, micros[i]);
        } else if (usage[i].preemptions > 0) {
            ++preempted;
        } else {
            otherCpuMax = std::max(otherCpuMax, usage[i].cpuMicroseconds);
        }
    }
    state.counters["over_2ms"] = over;
    state.counters["over_2ms_waited"] = waited;
    state.counters["waited_max_us"] = waitedMax;
    state.counters["over_2ms_preempted"] = preempted;
    state.counters["over_2ms_other"] = over - waited - preempted;
    state.counters["other_cpu_max_us"] = otherCpuMax;
}

void BM_CycleCost(benchmark::State& state) {
    const Load load = LoadOf(state);
    const SteeringScenario scenario = LongScenario();
    const MapLayout layout = LongLayout(scenario, load.points);
    std::vector<double> micros, fixMicros;
    bool engaged = false;
    for (auto _ : state) {
        LoadedEngine engine(scenario, load);
        SteeringRig& rig = engine.rig;
        if (!rig.Start(&layout) || !rig.DriveToStart() || !rig.Engage()) {
            state.SkipWithError("the engine did not start or engage");
            return;
        }
        rig.sleeper.MeasureCycles(true);
        const size_t mark = rig.Moments().size();
        rig.Drive(kMeasureSeconds);
        micros = rig.sleeper.CycleMicroseconds();
        // The cycles that read a fix of the vehicle's receiver: the ones after a step that wrote one.
        for (size_t i = 0; i < micros.size() && mark + i < rig.Moments().size(); ++i)
            if (rig.Moments()[mark + i].fix) fixMicros.push_back(micros[i]);
        engaged = rig.Moments().back().engaged;
        rig.Stop();
    }
    state.counters["cycles"] = double(micros.size());
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["fix_median_us"] = Percentile(fixMicros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    state.counters["engaged"] = engaged ? 1 : 0;
}
BENCHMARK(BM_CycleCost)->Apply([](auto* b) { Arguments(b, {{100000, 20}}); });

// A caster that lets every login in, sends a few correction blocks and drops the connection 20 ms
// later, for as long as it lives.
class DroppingCaster {
public:
    DroppingCaster() : listener_(caster::Listen(4, port_)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                pollfd handle{listener_, POLLIN, 0};
                if (poll(&handle, 1, 20) <= 0) continue;
                const int client = accept(listener_, nullptr, nullptr);
                if (client < 0) continue;
                caster::ReceiveUntil(client, "\r\n\r\n", std::chrono::seconds(2));
                caster::SendAll(client, "ICY 200 OK\r\n" + std::string(2000, '\xd3'));
                logins_.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                close(client);
            }
        });
    }
    ~DroppingCaster() {
        stop_.store(true);
        thread_.join();
        close(listener_);
    }
    uint16_t Port() const { return port_; }
    int Logins() const { return logins_.load(); }

private:
    uint16_t port_ = 0; // before the listener, which sets it
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> logins_{0};
    std::thread thread_;
};

void BM_CorrectionReconnects(benchmark::State& state) {
    constexpr uint8_t kCorrectionPort = 9;
    const Load load = LoadOf(state);
    const SteeringScenario scenario = LongScenario();
    const MapLayout layout = LongLayout(scenario, load.points);
    std::vector<double> micros;
    std::vector<WorldSleeper::Usage> usage;
    int logins = 0;
    for (auto _ : state) {
        DroppingCaster caster;
        PtyPair correction;
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            char buffer[4096];
            while (reading.load()) {
                pollfd handle{correction.master, POLLIN, 0};
                if (poll(&handle, 1, 20) > 0 && read(correction.master, buffer, sizeof buffer) <= 0) break;
            }
        });
        {
            LoadedEngine engine(scenario, load);
            SteeringRig& rig = engine.rig;
            rig.map.Set(kCorrectionPort, correction.path);
            NTRIP::Client::Setup& ntrip = rig.Settings().Ntrip.setup;
            ntrip.URL = UString("127.0.0.1");
            ntrip.URLPortNo = caster.Port();
            ntrip.StreamName = UString("MOUNT");
            ntrip.OutputPort = UCommPortSetup(kCorrectionPort, 38400);
            ntrip.Enabled = true;
            if (!rig.Start(&layout) || !rig.DriveToStart() || !rig.Engage()) {
                state.SkipWithError("the engine did not start or engage");
                reading.store(false);
                reader.join();
                return;
            }
            rig.sleeper.MeasureCycles(true);
            rig.Drive(kMeasureSeconds);
            micros = rig.sleeper.CycleMicroseconds();
            usage = rig.sleeper.CycleUsage();
            logins = caster.Logins();
            rig.Stop();
        }
        reading.store(false);
        reader.join();
    }
    state.counters["cycles"] = double(micros.size());
    state.counters["logins"] = logins;
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    CountSlowCycles(state, micros, usage);
}
BENCHMARK(BM_CorrectionReconnects)->Apply([](auto* b) { Arguments(b, {{100000, 20}}); });

// The system's pauses and waits, taking the time at which each of the guidance thread's cycles starts.
class PeriodSleeper : public platform::Sleeper {
public:
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        const bool came = wait(milliseconds);
        if (milliseconds == SteeringRig::kCycleMilliseconds && std::this_thread::get_id() != owner_) {
            std::lock_guard<std::mutex> guard(lock_);
            if (measuring_) starts_.push_back(std::chrono::steady_clock::now());
        }
        return came;
    }
    void Measure(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        measuring_ = on;
    }
    // The periods between successive cycle starts, microseconds.
    std::vector<double> Periods() const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<double> periods;
        for (size_t i = 1; i < starts_.size(); ++i)
            periods.push_back(std::chrono::duration<double, std::micro>(starts_[i] - starts_[i - 1]).count());
        return periods;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex lock_;
    bool measuring_ = false;
    std::vector<std::chrono::steady_clock::time_point> starts_;
};

void BM_CyclePeriod(benchmark::State& state) {
    const Load load = LoadOf(state);
    const SteeringScenario scenario = LongScenario();
    const MapLayout layout = LongLayout(scenario, load.points);
    std::vector<double> periods;
    bool engaged = false;
    for (auto _ : state) {
        LoadedEngine engine(scenario, load);
        SteeringRig& rig = engine.rig;
        rig.RealTime = true;
        PeriodSleeper sleeper;
        platform::ScopedSleeper installed(sleeper);

        // The world on real time.
        std::atomic<bool> feeding{true};
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t clockBegin = rig.clock.MonotonicMicroseconds();
        std::thread feeder([&] {
            while (feeding.load()) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - begin);
                const uint64_t target = clockBegin + uint64_t(elapsed.count());
                const uint64_t now = rig.clock.MonotonicMicroseconds();
                if (target > now) rig.clock.Advance(target - now);
                rig.ServeWorld();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        const double start = rig.Warmup + GuideThread::kStartPauseMilliseconds / 1000.0;
        bool ok = rig.Start(&layout);
        while (ok && rig.Seconds() < start)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ok = ok && rig.Engage();
        if (ok) {
            sleeper.Measure(true);
            std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
            sleeper.Measure(false);
            ok = rig.Main().RequestSettingsReload(false);
            engaged = rig.Main().VehicleEngaged;
        }
        rig.Stop();
        feeding.store(false);
        feeder.join();
        if (!ok) {
            state.SkipWithError("the engine did not start or engage");
            return;
        }
        periods = sleeper.Periods();
    }
    std::vector<double> deviations;
    for (const double period : periods)
        deviations.push_back(std::fabs(period - SteeringRig::kCycleMilliseconds * 1000.0));
    state.counters["cycles"] = double(periods.size());
    state.counters["median_us"] = Percentile(periods, 0.5);
    state.counters["p99_us"] = Percentile(periods, 0.99);
    state.counters["max_us"] = Percentile(periods, 1.0);
    state.counters["median_dev_us"] = Percentile(deviations, 0.5);
    state.counters["p99_dev_us"] = Percentile(deviations, 0.99);
    state.counters["max_dev_us"] = Percentile(deviations, 1.0);
    state.counters["engaged"] = engaged ? 1 : 0;
}
BENCHMARK(BM_CyclePeriod)->Apply([](auto* b) { Arguments(b, {{100000, 20}}); });

// The world's sleeper, timing every cycle of the guidance thread: from the end of one pause to the start of
// the next, whether a step or a wake ended the pause.
class CycleTimer : public platform::Sleeper {
public:
    explicit CycleTimer(platform::Sleeper& world) : world_(world) {}

    void Sleep(uint32_t milliseconds) override { world_.Sleep(milliseconds); }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds != SteeringRig::kCycleMilliseconds || std::this_thread::get_id() == owner_)
            return world_.WaitFor(milliseconds, wait);
        const auto entered = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (left_) cycles_.push_back({*left_, entered});
        }
        const bool woken = world_.WaitFor(milliseconds, wait);
        std::lock_guard<std::mutex> guard(lock_);
        left_ = std::chrono::steady_clock::now();
        return woken;
    }

    struct Cycle {
        std::chrono::steady_clock::time_point start, end;
        double Micros() const { return std::chrono::duration<double, std::micro>(end - start).count(); }
    };
    std::vector<Cycle> Cycles() const {
        std::lock_guard<std::mutex> guard(lock_);
        return cycles_;
    }

private:
    platform::Sleeper& world_;
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex lock_;
    std::optional<std::chrono::steady_clock::time_point> left_;
    std::vector<Cycle> cycles_;
};

void BM_LayoutChange(benchmark::State& state) {
    const Load load = LoadOf(state);
    const SteeringScenario scenario = LongScenario();
    const MapLayout layout = LongLayout(scenario, load.points);
    std::vector<double> micros, afterMicros, handOvers;
    bool engaged = false;
    for (auto _ : state) {
        LoadedEngine engine(scenario, load);
        SteeringRig& rig = engine.rig;
        CycleTimer timer(rig.sleeper);
        platform::ScopedSleeper installed(timer);
        if (!rig.Start(&layout) || !rig.DriveToStart() || !rig.Engage()) {
            state.SkipWithError("the engine did not start or engage");
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::chrono::steady_clock::time_point> requests;
        bool ok = true;
        for (int i = 0; i < kLayoutChanges && ok; ++i) {
            ok = rig.Drive(kLayoutChangeSeconds);
            // The pages edit the paths (a copy of the layout the thread has) and hand them over.
            rig.Main().EditLayout() = layout;
            const auto start = std::chrono::steady_clock::now();
            requests.push_back(start);
            ok = ok && rig.Main().RequestLayoutReload();
            handOvers.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        ok = ok && rig.Drive(kLayoutChangeSeconds);
        engaged = ok && rig.Moments().back().engaged;
        rig.Stop();
        if (!ok) {
            state.SkipWithError("a hand-over or a step did not end");
            return;
        }
        const std::vector<CycleTimer::Cycle> cycles = timer.Cycles();
        for (const CycleTimer::Cycle& cycle : cycles)
            if (cycle.start >= begin) micros.push_back(cycle.Micros());
        // From the cycle that the hand-over woke to 1 s of the clock (50 cycles) after it.
        for (const auto request : requests) {
            auto cycle = std::find_if(cycles.begin(), cycles.end(),
                                      [request](const CycleTimer::Cycle& c) { return c.end > request; });
            for (int n = 0; cycle != cycles.end() && n <= 50; ++cycle, ++n)
                afterMicros.push_back(cycle->Micros());
        }
    }
    state.counters["cycles"] = double(micros.size());
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    state.counters["after_handover_max_us"] = Percentile(afterMicros, 1.0);
    state.counters["handover_median_ms"] = Percentile(handOvers, 0.5);
    state.counters["handover_max_ms"] = Percentile(handOvers, 1.0);
    state.counters["engaged"] = engaged ? 1 : 0;
}
BENCHMARK(BM_LayoutChange)->Apply([](auto* b) { Arguments(b, {{1000, 20}, {100000, 20}, {1000000, 20}}); });

// (e) BM_CycleCostSlowInterface: the load of (a) with the program's CAN on the interface module's text
//     link, over a pseudo-terminal whose far end, once the vehicle is engaged, reads only 32 bytes every
//     20 ms of real time, far slower than the program writes. For 60 s of the clock, each cycle's real
//     time and the guidance thread's context switches in it: a voluntary one means the cycle waited, an
//     involuntary one that it was preempted; the cycles over 2 ms with neither, the most processor time one
//     of them took. Goal: no cycle over 2 ms that waited, none that spent 2 ms of its own time.
constexpr uint8_t kInterfacePort = 8;

// The interface module's side of its link: it carries the program's own-bus frames to the bus and the
// bus's frames back as lines, and reports its supply twice a second. A thread of its own reads the line,
// at once or, once slowed, kSlowBytes every kSlowPeriod.
class SlowInterfaceModule {
public:
    static constexpr size_t kSlowBytes = 32;
    static constexpr std::chrono::milliseconds kSlowPeriod{20};

    SlowInterfaceModule(SteeringRig& rig, const PtyPair& line)
        : rig_(rig), master_(line.master), endpoint_(rig.bus), reader_([this] { Read(); }) {
        rig.UseInterfaceLink(kInterfacePort, line.path);
        rig.WatchPort(kInterfacePort);
        rig.AddDevice([this] { FromProgram(); }, true);
        rig.AddDevice([this] { ToProgram(); });
    }
    ~SlowInterfaceModule() { Finish(); }

    void Slow() { slow_.store(true); }
    // Bytes the far end has read, and the ones that wait in the pseudo-terminal for it.
    size_t BytesRead() {
        std::lock_guard<std::mutex> guard(lock_);
        return bytesRead_;
    }
    int BytesWaiting() const {
        int bytes = 0;
        return ioctl(master_, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // Stops reading; only once the engine has stopped writing.
    void Finish() {
        reading_.store(false);
        if (reader_.joinable()) reader_.join();
    }

private:
    void Read() {
        char buffer[4096];
        while (reading_.load()) {
            const bool slow = slow_.load();
            pollfd handle{master_, POLLIN, 0};
            if (poll(&handle, 1, 1) <= 0) continue;
            const ssize_t n = read(master_, buffer, slow ? kSlowBytes : sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> guard(lock_);
                read_.append(buffer, size_t(n));
                bytesRead_ += size_t(n);
            }
            if (slow) std::this_thread::sleep_for(kSlowPeriod);
        }
    }
    void FromProgram() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            text_ += read_;
            read_.clear();
        }
        for (size_t end; (end = text_.find('\r')) != std::string::npos;) {
            std::string line = text_.substr(0, end);
            text_.erase(0, end + 1);
            char* text = CAN::SerialLink::CheckLine(line.data());
            char* fields = nullptr;
            CAN::Frame frame;
            if (text != nullptr && std::strcmp(CAN::SerialLink::SplitKeyword(text, fields), "CAN") == 0 &&
                CAN::SerialLink::ParseFrameFields(fields, frame))
                endpoint_.Send(frame);
        }
    }
    void ToProgram() {
        std::string out;
        CAN::Frame frame;
        char text[CAN::SerialLink::kFrameTextCapacity];
        while (endpoint_.Receive(frame))
            out += Line(text, CAN::SerialLink::FormatFrame(0, frame, text));
        if (rig_.Seconds() >= nextReport_) {
            out += Line("SYS:0,0,4c4,1f4", 15);
            nextReport_ = rig_.Seconds() + 0.5;
        }
        if (out.empty()) return;
        uint64_t dropped = 0;
        DescriptorSink(master_, &dropped)(out);
        rig_.Written(kInterfacePort, out.size() - dropped);
    }
    static std::string Line(const char* text, size_t length) {
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02x\r", CAN::SerialLink::Checksum(text, length));
        return std::string(text, length) + tail;
    }

    SteeringRig& rig_;
    const int master_;
    CAN::VirtualBus::Endpoint endpoint_;
    std::mutex lock_;
    std::string read_; // by the reader, not yet taken
    std::string text_; // taken, not yet a whole line
    size_t bytesRead_ = 0;
    double nextReport_ = 0;
    std::atomic<bool> slow_{false};
    std::atomic<bool> reading_{true};
    std::thread reader_;
};

void BM_CycleCostSlowInterface(benchmark::State& state) {
    const Load load = LoadOf(state);
    const SteeringScenario scenario = LongScenario();
    const MapLayout layout = LongLayout(scenario, load.points);
    std::vector<double> micros;
    std::vector<WorldSleeper::Usage> usage;
    double seconds = 0;
    uint32_t dropped = 0;
    size_t readSlowly = 0;
    int waiting = 0;
    bool engaged = false;
    for (auto _ : state) {
        LoadedEngine engine(scenario, load);
        SteeringRig& rig = engine.rig;
        PtyPair line;
        SlowInterfaceModule module(rig, line);
        const bool ok = rig.Start(&layout) && rig.DriveToStart() && rig.Engage() && rig.Drive(1);
        if (ok) {
            module.Slow();
            const size_t readBefore = module.BytesRead();
            rig.sleeper.MeasureCycles(true);
            const auto begin = std::chrono::steady_clock::now();
            rig.Drive(kMeasureSeconds);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            rig.sleeper.MeasureCycles(false);
            micros = rig.sleeper.CycleMicroseconds();
            usage = rig.sleeper.CycleUsage();
            dropped = rig.Thread().PCManager::State->DroppedLines;
            readSlowly = module.BytesRead() - readBefore;
            waiting = module.BytesWaiting();
            engaged = rig.Moments().back().engaged;
        }
        // The engine's last lines still find the far end reading.
        rig.Stop();
        module.Finish();
        if (!ok) {
            state.SkipWithError("the engine did not start or engage");
            return;
        }
    }
    state.counters["cycles"] = double(micros.size());
    state.counters["real_s"] = seconds;
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    CountSlowCycles(state, micros, usage);
    state.counters["dropped_lines"] = dropped;
    state.counters["read_slowly_bytes"] = double(readSlowly);
    state.counters["pty_waiting_bytes"] = waiting;
    state.counters["engaged"] = engaged ? 1 : 0;
}
BENCHMARK(BM_CycleCostSlowInterface)->Apply([](auto* b) { Arguments(b, {{100000, 20}}); });

} // namespace
