// A working day's soak of the whole terminal in this process: the simulated tractor of the engine tests at
// 12 km/h, steered on an A-B line by the engine through the simulated steering controller on the virtual
// bus, its receiver writing NMEA into a pseudo-terminal; a 12 m implement of 24 sections under automatic
// section control, on a field whose job already holds 1,000,000 coverage records laid as north-south
// passes 12 m wide with 12 m gaps, which the line crosses, so that the sections switch off and on every
// 12 m; corrections streamed by a real caster (str2str, ../shared/tools/ntrip-caster.sh) to the NTRIP
// client and on into a correction port.
//
// The main window's timer is stopped and its work done as the event loop does it, every 50 ms: events,
// the idle hand-over with the engine, the tick. Printed at the end: the GUI tick's (hand-over and tick)
// median, 99th percentile and largest; the run screen frame's (its paint, finished) the same; the longest
// guidance cycle (from the end of one cycle's wait to the start of the next); the resident memory at
// 5 minutes and at the end, and its growth after the first 5 minutes (goal: under 5 %); and every time
// steering let go that this program did not ask for (goal: none).
//
// Run by hand, for the minutes given (default 60), as one command line:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp"
//     env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 build/terminal_soak_bench --minutes=60
// and on two cores: taskset -c 0,1 in front of build/terminal_soak_bench.
#include "TerminalBench.h"

#include "CasterPeers.h"
#include "ControlNode.h"
#include "GPSFarm.h"
#include "GUIView.h"
#include "MainScreenView.h"
#include "Pcpage.h"
#include "PortMap.h"
#include "PtyPair.h"
#include "RecordDecision.h"
#include "Sleeper.h"
#include "SteeringScenario.h"
#include "TBitBtn.h"
#include "TestRunlines.h"
#include "TimeSource.h"
#include "VehicleSimulator.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace terminal_bench;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kVehiclePort = 7;
constexpr uint8_t kCorrectionPort = 9;
constexpr double kSpeed = 12 / 3.6;
constexpr double kHeading = 90;       // east
constexpr double kLineLength = 16000; // m, more than an hour at 12 km/h
constexpr uint32_t kRecords = 1000000;
constexpr double kPassLength = 400;   // m, north-south, centred on the line
constexpr double kPassSpacing = 24;   // m: 12 m covered, 12 m not
constexpr double kRecordSpacing = 0.5;
constexpr uint32_t kSections = 24;
constexpr double kWidth = 12;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The program's clock, kept on real time by the world's thread.
struct RealTimeClock : platform::FakeTimeSource {
    RealTimeClock() { SetMonotonicMicroseconds(100000000); }
};

// The guidance thread's cycles: from the end of one 20 ms wait to the start of the next.
class CycleSleeper : public platform::Sleeper {
public:
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        const bool cycle = milliseconds == GuideThread::kCycleMilliseconds && std::this_thread::get_id() != owner_;
        if (cycle) {
            thread_local Clock::time_point left;
            thread_local bool started = false;
            const Clock::time_point entered = Clock::now();
            if (started && measuring_.load()) {
                const double us = std::chrono::duration<double, std::micro>(entered - left).count();
                std::lock_guard<std::mutex> guard(lock_);
                longest_ = std::max(longest_, us);
                ++cycles_;
                if (us > 2000) ++over2ms_;
            }
            const bool came = wait(milliseconds);
            left = Clock::now();
            started = true;
            return came;
        }
        return wait(milliseconds);
    }
    void Measure(bool on) { measuring_.store(on); }
    double Longest() const {
        std::lock_guard<std::mutex> guard(lock_);
        return longest_;
    }
    uint64_t Cycles() const {
        std::lock_guard<std::mutex> guard(lock_);
        return cycles_;
    }
    uint64_t Over2ms() const {
        std::lock_guard<std::mutex> guard(lock_);
        return over2ms_;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<bool> measuring_{false};
    mutable std::mutex lock_;
    double longest_ = 0;
    uint64_t cycles_ = 0;
    uint64_t over2ms_ = 0;
};

UVector::Coord2 Along(const UVector::Coord2& from, double metres) {
    const double psi = kHeading * std::numbers::pi / 180;
    return UVector::Coord2(from.x + metres * std::sin(psi), from.y + metres * std::cos(psi));
}

UVector::Coord2 LineStart() {
    return VehicleSimulator::GridOf(48.2, 16.4, SteeringScenario::kZone);
}

// The settings an operator would have made: the receiver's port, the tractor, the implement with its
// sections under automatic control, recording while running, and the caster's stream.
void WriteSettings(const SteeringScenario& scenario, uint16_t casterPort) {
    GuideMain guide;
    SystemManager system;
    InstallSystem(&system, &guide);
    system.LoadSettings();
    system.StopLoadThread();
    GuideData& d = guide.Data();
    d.Ports.SetCount(2);
    d.Ports.At(0).settings = UCommPortSetup(kVehiclePort, 115200);
    d.Ports.At(1).settings = UCommPortSetup(0, 0);
    d.Receivers.SetCount(2);
    d.Receivers.At(0).Type = 0;
    VehicleSetup& v = d.CurrentVehicle()->Setup();
    v.Title = "Tractor";
    v.Length = scenario.tractor.Wheelbase;
    v.GPSOffset = UVector::Coord3(scenario.tractor.AntennaRight, scenario.tractor.AntennaForward, 0);
    v.Sensor = scenario.calibration;
    ImplementSetup& implement = d.CurrentImplement()->Setup();
    implement.Title = "Boom";
    implement.Width = kWidth;
    implement.GuideMode = RecordInputs::kSectionControl;
    implement.RecordMode = RecordInputs::kRecordRunning;
    implement.Applicator.Widths.SetCount(kSections);
    for (uint32_t i = 0; i < kSections; ++i)
        implement.Applicator.Widths.Get(i) = kWidth / kSections;
    implement.Applicator.Manual.Mode = Bits256();
    NTRIP::Client::Setup& ntrip = d.Ntrip.setup;
    ntrip.URL = UString("127.0.0.1");
    ntrip.URLPortNo = casterPort;
    ntrip.StreamName = UString("SOAK");
    ntrip.OutputPort = UCommPortSetup(kCorrectionPort, 38400);
    ntrip.Enabled = true;
    system.SaveSettings(false);
    InstallSystem(nullptr, nullptr);
}

// One farm, one field with the A-B line and one job holding the coverage records.
bool BuildFarm(const fs::path& program) {
    GPSFarmList farms;
    farms.SetName(UString(program.string().c_str()).ConcatChars("\\Farm"));
    GPSFarm& farm = farms.AddNew();
    farm.SetName("Home");
    farm.Zone = SteeringScenario::kZone;
    if (!farm.CreateDirectory() || !farm.Save()) return false;
    GPSField& field = farm.Fields.AddNew();
    field.SetName("Paddock");
    field.Width = kWidth;
    const UVector::Coord2 a = Along(LineStart(), -50);
    field.Runlines.Add() = MakeRunline(GPSRunline::kStraightAB, {a, Along(LineStart(), kLineLength)});
    if (field.Jobs.CreateJob() == nullptr) return false;
    const uint32_t perPass = uint32_t(kPassLength / kRecordSpacing);
    const uint32_t passes = (kRecords + perPass - 1) / perPass;
    const UVector::Coord2 origin = LineStart();
    for (uint32_t n = 0; n < kRecords; ++n) {
        const uint32_t pass = n / perPass;
        const uint32_t step = n % perPass;
        // Up and down, the last pass 100 m along the line: the passes the line crosses first are the newest
        // records, so that they stay in the trail when its oldest half is dropped at a million points.
        const double along = 100 + (passes - 1 - pass) * kPassSpacing;
        const double across = (pass % 2 == 0 ? step : perPass - 1 - step) * kRecordSpacing - kPassLength / 2;
        const UVector::Coord2 p = Along(origin, along);
        GPSPoint point(UVector::Coord3(p.x, p.y + across, 0.0));
        point.Second.x = kWidth;
        point.Sections.SetAll(true);
        // Each pass joined along its length; its first record starts it afresh.
        if (!field.Jobs.RecordPoint(point, step != 0, false)) return false;
    }
    GPSTrail::CloseAppendFile();
    return field.Save() && farms.Save();
}

// The world on real time: the clock, the bus (the controller announces itself when asked), the tractor
// and its receiver; and the far ends of the receiver's and the correction port's lines drained.
class World {
public:
    World(RealTimeClock& clock, CAN::VirtualBus& bus, const SteeringScenario& scenario, const PtyPair& receiver,
          const PtyPair& correction)
        : clock_(clock), controller_(bus), listener_(bus), receiverMaster_(receiver.master),
          correctionMaster_(correction.master),
          sim_(clock, [this](const std::string& bytes) { DescriptorSink(receiverMaster_)(bytes); }) {
        sim_.receiver.Zone = SteeringScenario::kZone;
        sim_.Attach(controller_, scenario.calibration);
        sim_.SetNoise(0.02, 1);
        TractorModel& t = sim_.vehicle;
        t.setup = scenario.tractor;
        const double psi = kHeading * std::numbers::pi / 180;
        // 1.5 m beside the line, so that steering has something to do at the start.
        const UVector::Coord2 start = Along(LineStart(), -40);
        const double r = scenario.tractor.AntennaRight, f = scenario.tractor.AntennaForward;
        t.position = UVector::Coord2(start.x - f * std::sin(psi) - (r - 1.5) * std::cos(psi),
                                     start.y - f * std::cos(psi) + (r - 1.5) * std::sin(psi));
        t.heading = kHeading;
        t.speed = kSpeed;
        thread_ = std::thread([this] { Run(); });
    }
    ~World() {
        running_.store(false);
        thread_.join();
    }
    double Travelled() const { return travelled_.load(); }

private:
    void Run() {
        const Clock::time_point begin = Clock::now();
        const uint64_t clockBegin = clock_.MonotonicMicroseconds();
        char drain[4096];
        while (running_.load()) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin);
            const uint64_t target = clockBegin + uint64_t(elapsed.count());
            const uint64_t now = clock_.MonotonicMicroseconds();
            if (target > now) clock_.Advance(target - now);
            CAN::Frame frame;
            bool asked = false;
            while (listener_.Receive(frame))
                if (frame.Identifier.Value() == 0 && frame.Remote) asked = true;
            if (asked) controller_.Announce();
            controller_.Service();
            sim_.Follow();
            travelled_.store(sim_.vehicle.travelled);
            for (const int fd : {receiverMaster_, correctionMaster_}) {
                pollfd handle{fd, POLLIN, 0};
                while (poll(&handle, 1, 0) > 0 && (handle.revents & POLLIN) != 0 && read(fd, drain, sizeof drain) > 0) {
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    }

    RealTimeClock& clock_;
    SimulatedSteeringController controller_;
    CAN::VirtualBus::Endpoint listener_;
    int receiverMaster_;
    int correctionMaster_;
    VehicleSimulator sim_;
    std::atomic<bool> running_{true};
    std::atomic<double> travelled_{0};
    std::thread thread_;
};

// A base station's stream through the caster: 1 kB a second of bytes.
class CorrectionFeed {
public:
    explicit CorrectionFeed(caster::Str2Str& caster) : caster_(caster) {
        thread_ = std::thread([this] {
            std::mt19937 random(3);
            std::string block(1024, '\0');
            while (running_.load()) {
                for (char& c : block)
                    c = char(random() & 0xFF);
                block[0] = char(0xD3); // an RTCM 3 preamble now and then
                if (caster_.Feed(block)) fed_.fetch_add(block.size());
                for (int i = 0; i < 10 && running_.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~CorrectionFeed() {
        running_.store(false);
        thread_.join();
    }
    uint64_t Fed() const { return fed_.load(); }

private:
    caster::Str2Str& caster_;
    std::atomic<bool> running_{true};
    std::atomic<uint64_t> fed_{0};
    std::thread thread_;
};

// The control roles' beeps, with the moment each came (the guidance thread beeps).
std::mutex beepLock;
std::vector<std::pair<double, int>> beeps;
Clock::time_point beepEpoch = Clock::now();
bool RecordBeep(int kind) {
    std::lock_guard<std::mutex> guard(beepLock);
    beeps.emplace_back(Millis(Clock::now() - beepEpoch) / 1000, kind);
    return true;
}

struct Series {
    std::vector<double> values;
    void Print(const char* name) const {
        std::printf("%-22s median %8.2f ms   p99 %8.2f ms   max %8.2f ms   (%zu)\n", name, Percentile(values, 0.5),
                    Percentile(values, 0.99), Percentile(values, 1.0), values.size());
    }
};

int Soak(double minutes) {
    Application("terminal_soak_bench");
    ProfileSuffix = UString();
    const SteeringScenario scenario = SteeringScenarios().front();
    ProgramFolder folder;
    PtyPair receiver, correction;
    caster::Str2Str caster("", "", "SOAK", "RTCM 3.2;1004(1),1005(10);2;GPS;NONE;XXX;0.00;0.00;0;0;str2str;none;N;N;0;");
    if (!folder.Ok() || receiver.path.empty() || correction.path.empty() || !caster.Running()) {
        std::fprintf(stderr, "no program folder, pseudo-terminals or caster\n");
        return 1;
    }
    platform::PortMap ports;
    ports.Set(kVehiclePort, receiver.path);
    ports.Set(kCorrectionPort, correction.path);
    platform::ScopedPortMap installedPorts(ports);
    CAN::VirtualBus bus;
    CAN::TransportSelection::SelectVirtualBus(bus);

    const Clock::time_point built = Clock::now();
    WriteSettings(scenario, caster.CasterPort());
    if (!BuildFarm(folder.Path())) {
        std::fprintf(stderr, "the farm tree could not be built\n");
        return 1;
    }
    std::printf("farm with %u coverage records written in %.1f s\n", kRecords, Millis(Clock::now() - built) / 1000);

    RealTimeClock clock;
    platform::ScopedTimeSource installedClock(clock);
    CycleSleeper sleeper;
    platform::ScopedSleeper installedSleeper(sleeper);
    CorrectionFeed feed(caster);
    World world(clock, bus, scenario, receiver, correction);

    int status = 0;
    const ControlNode::Beeper previousBeeper = ControlNode::SetBeeper(&RecordBeep);
    {
        const Clock::time_point started = Clock::now();
        Terminal terminal({"ordanix"});
        AcceptConditions();
        std::printf("run screen after %.0f ms\n", Millis(Clock::now() - started));
        MainForm->Timer->stop();

        // The run screen's frames, timed to their end.
        Series frames;
        std::mutex frameLock;
        bool measuring = false;
        GUIViewWidget* window = MainForm->MainScreen ? MainForm->MainScreen->Window : nullptr;
        if (window != nullptr) {
            std::function<void()> paint = window->OnPaint;
            window->OnPaint = [paint, &frames, &frameLock, &measuring] {
                const Clock::time_point start = Clock::now();
                if (paint) paint();
                glFinish();
                std::lock_guard<std::mutex> guard(frameLock);
                if (measuring) frames.values.push_back(Millis(Clock::now() - start));
            };
        } else {
            std::printf("the run screen has no OpenGL view (run under xvfb-run with QT_QPA_PLATFORM=xcb)\n");
        }

        // The tick: the idle hand-over, then the timer's work; the slowest kept with their parts.
        Series ticks;
        struct Slow {
            double at, handOver, timer;
        };
        std::vector<Slow> slowest;
        const Clock::time_point epoch = Clock::now();
        const auto tick = [&] {
            QApplication::processEvents();
            const Clock::time_point start = Clock::now();
            MainForm->IdleHandler();
            const Clock::time_point handedOver = Clock::now();
            MainForm->TimerTimer(MainForm->Timer);
            const Clock::time_point end = Clock::now();
            if (!measuring) return;
            ticks.values.push_back(Millis(end - start));
            slowest.push_back({Millis(start - epoch) / 1000, Millis(handedOver - start), Millis(end - handedOver)});
            std::sort(slowest.begin(), slowest.end(),
                      [](const Slow& a, const Slow& b) { return a.handOver + a.timer > b.handOver + b.timer; });
            if (slowest.size() > 5) slowest.pop_back();
        };

        // Until the engine has the controller and the travel direction, then steering and the run.
        const double total = minutes * 60;
        Clock::time_point next = Clock::now();
        const Clock::time_point begin = next;
        bool engaged = false;
        double lastAsk = -1;
        while (!engaged && Millis(Clock::now() - begin) < 60000) {
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            tick();
            const double seconds = Millis(Clock::now() - begin) / 1000;
            if (seconds >= 8 && seconds - lastAsk >= 1) {
                lastAsk = seconds;
                Guide().SetImplementRun(true);
                Guide().SetVehicleAuto(true);
            }
            engaged = Guide().Data().VehicleEngaged;
        }
        if (!engaged) {
            std::printf("steering did not engage within a minute: %s\n",
                        Guide().Data().CurrentVehicle()->State().XTrack > 1 ? "far from the line" : "not ready");
            status = 1;
        } else {
            std::printf("steering engaged after %.1f s, %.0f m driven\n", Millis(Clock::now() - begin) / 1000,
                        world.Travelled());
            sleeper.Measure(true);
            {
                std::lock_guard<std::mutex> guard(beepLock);
                beeps.clear();
                beepEpoch = Clock::now();
            }
            {
                std::lock_guard<std::mutex> guard(frameLock);
                measuring = true;
            }
            const Clock::time_point soak = Clock::now();
            long residentAt5 = -1;
            int letGo = 0, sectionChanges = 0;
            bool wasEngaged = true;
            Bits256 lastSections;
            double lastReport = 0;
            for (;;) {
                const double seconds = Millis(Clock::now() - soak) / 1000;
                if (seconds >= total) break;
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
                tick();
                GuideData& data = Guide().Data();
                if (wasEngaged && !data.VehicleEngaged) {
                    ++letGo;
                    std::printf("  steering let go at %.1f s: receiver \"%s\", cross-track %.2f m, speed %.1f km/h, beeps",
                                seconds, data.ReceiverStatusText[0].NarrowText(),
                                data.CurrentVehicle()->State().XTrack, data.CurrentVehicle()->State().Velocity.y * 3.6);
                    {
                        std::lock_guard<std::mutex> guard(beepLock);
                        for (const auto& [at, kind] : beeps)
                            std::printf(" %d at %.1f s", kind, at);
                        beeps.clear();
                    }
                    std::printf("\n");
                    Guide().SetVehicleAuto(true);
                }
                wasEngaged = data.VehicleEngaged;
                const Bits256 sections = data.CurrentImplement()->State().Applicator.SectionRequest;
                if (!(sections == lastSections)) ++sectionChanges;
                lastSections = sections;
                if (residentAt5 < 0 && seconds >= 300) residentAt5 = ResidentKilobytes();
                if (seconds - lastReport >= 60) {
                    lastReport = seconds;
                    std::printf("  %4.0f min: %.0f m, cross-track %.2f m, %d section changes, %ld MB resident, "
                                "%ld MB heap\n",
                                seconds / 60, world.Travelled(), data.CurrentVehicle()->State().XTrack, sectionChanges,
                                ResidentKilobytes() / 1024, HeapInUseKilobytes() / 1024);
                }
            }
            sleeper.Measure(false);
            {
                std::lock_guard<std::mutex> guard(frameLock);
                measuring = false;
            }
            const long residentEnd = ResidentKilobytes();
            std::printf("\nsoak of %.1f min, %.0f m driven, %d section changes, %llu correction bytes fed\n",
                        total / 60, world.Travelled(), sectionChanges, static_cast<unsigned long long>(feed.Fed()));
            ticks.Print("GUI tick");
            for (const Slow& slow : slowest)
                std::printf("    slow tick at %.1f s: hand-over %.1f ms, timer %.1f ms\n", slow.at, slow.handOver,
                            slow.timer);
            frames.Print("run screen frame");
            std::printf("%-22s max %8.2f ms   over 2 ms %llu of %llu\n", "guidance cycle", sleeper.Longest() / 1000,
                        static_cast<unsigned long long>(sleeper.Over2ms()),
                        static_cast<unsigned long long>(sleeper.Cycles()));
            if (residentAt5 > 0)
                std::printf("resident memory        at 5 min %ld MB, at the end %ld MB (%+.1f %%)\n", residentAt5 / 1024,
                            residentEnd / 1024, 100.0 * double(residentEnd - residentAt5) / double(residentAt5));
            else
                std::printf("resident memory        at the end %ld MB (the run was shorter than 5 min)\n",
                            residentEnd / 1024);
            std::printf("disengages not asked for: %d\n", letGo);
        }
        Guide().SetVehicleAuto(false);
    }
    ControlNode::SetBeeper(previousBeeper);
    CAN::TransportSelection::Clear();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Line by line: the leak checker's report at exit ends the process without flushing stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double minutes = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--minutes=", 10) == 0) {
            minutes = std::atof(argv[i] + 10);
        } else {
            std::fprintf(stderr, "usage: %s [--minutes=60]\n", argv[0]);
            return 2;
        }
    }
    if (!(minutes > 0)) minutes = 60;
    return Soak(minutes);
}
