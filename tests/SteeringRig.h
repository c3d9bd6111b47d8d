#pragma once

// The guidance engine as the program runs it, steering the simulated tractor of a steering scenario with no
// screen, for the acceptance tests and the steering benchmarks alike.
//
// Start writes the settings block from a page's guidance data (Settings) into a settings file, with a farm
// tree whose current field holds one runline along the scenario's path (an A-B line, or a contour through
// points a metre apart); a fresh façade reads the file and the tree as the program does at start-up,
// builds the layout and starts the guidance thread. The receiver writes into a pseudo-terminal that the
// vehicle receiver's port reads; the maker's own steering controller is simulated on the virtual bus,
// which carries the program's CAN (or, with a device that bridges it, the interface module's link).
//
// The thread runs on the fake clock in lock-step with the world (WorldSleeper). One step of the world
// lets the devices take what the cycle before sent, the controller serve the bus, the tractor drive 20 ms
// and the receiver write the fixes that fell due, then waits (bounded, in real time) until each port's
// reader has stored what was written to it, so that the next cycle reads it. The test's thread plays the
// GUI thread: it drives (grants steps) and, while the world is held, uses the façade, changes the
// simulator and reads what the steps recorded (Moments, the meter).
//
// The tractor is placed so that after Warmup seconds of driving straight, in which the engine finds the
// controller and the travel direction, it stands at the scenario's start, 2 m beside the path and turned
// away from it; Engage there asks the façade to steer and starts the meter.

#include "GuideFlags.h"
#include "GuideMain.h"
#include "MapLayout.h"
#include "PortMap.h"
#include "ReaderPort.h"
#include "Process.h"
#include "SimulatedSteeringController.h"
#include "SteeringPath.h"
#include "SteeringScenario.h"
#include "TestRunlines.h"
#include "TimeSource.h"
#include "UComm.h"
#include "UDBFileText.h"
#include "UShellServices.h"
#include "VehicleSimulator.h"
#include "WorldSleeper.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SteeringRig {
public:
    static constexpr uint8_t kReceiverPort = 6;
    static constexpr uint32_t kCycleMilliseconds = GuideThread::kCycleMilliseconds;
    static constexpr double kCycleSeconds = kCycleMilliseconds / 1000.0;
    static constexpr uint16_t kTargetCode = 146;

    // A serial peer's end of a pseudo-terminal: the path the port opens and the master the peer writes.
    struct Line {
        std::string path;
        int master = -1;
    };

    // What one step saw, after the cycle before it.
    struct Moment {
        double time = 0;       // s of the clock since the rig was made
        bool fix = false;      // the receiver wrote a fix in this step, for the next cycle
        int targets = 0;       // wheel-angle targets the controller took in this step: the last cycle's
        bool engaged = false;  // the vehicle node
        bool present = false;  // the vehicle receiver
        double crossTrack = 0; // m, of the antenna to the path, at this step's end
        double travelled = 0;  // m driven since the rig was made
    };

    enum class Runline { ABLine, Contour };

    SteeringRig(const std::filesystem::path& folder, const SteeringScenario& scenario, Line receiver,
                Runline runline = Runline::ABLine)
        : scenario_(scenario), folder_(folder), runline_(runline), receiverMaster_(receiver.master),
          sim(clock, [this](const std::string& bytes) { WriteReceiver(bytes); }) {
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        map.Set(kReceiverPort, receiver.path);
        std::filesystem::create_directories(folder_ / "data");
        previousDataFolder_ = DataFolder;
        DataFolder = UString((folder_ / "data").c_str());
        platform::SetExecutablePathOverride((folder_ / "ordanix").string());
        CAN::TransportSelection::SelectVirtualBus(bus);
        sleeper.SetStep([this] { Step(); });

        sim.receiver.Zone = SteeringScenario::kZone;
        sim.Attach(controller, scenario_.calibration);
        sim.SetNoise(0.02, 1);
        DefaultSettings();
    }
    ~SteeringRig() {
        Stop();
        main_.reset();
        CAN::TransportSelection::Clear();
        platform::SetExecutablePathOverride("");
        DataFolder = previousDataFolder_;
    }
    SteeringRig(const SteeringRig&) = delete;
    SteeringRig& operator=(const SteeringRig&) = delete;

    // The pages' guidance data, written to the settings file by Start.
    GuideData& Settings() { return pages_; }
    GuideMain& Main() { return *main_; }
    GuideThread& Thread() { return main_->Thread(); }
    const SteeringScenario& Scenario() const { return scenario_; }
    std::filesystem::path SettingsFile() const { return folder_ / "Guide.ini"; }

    // The interface module's link instead of the virtual bus: no transport is selected and the module's
    // port maps to the line; a device of the test bridges it to the bus.
    void UseInterfaceLink(uint8_t port, const std::string& path) {
        CAN::TransportSelection::Clear();
        map.Set(port, path);
        pages_.Interface.Setup->Com = UCommPortSetup(port, 115200);
    }

    // Something on the bus or on a serial line that the world serves in every step, before the
    // controller (devices that carry the program's frames to it) or after the tractor has moved.
    void AddDevice(std::function<void()> device, bool beforeController = false) {
        (beforeController ? before_ : after_).push_back(std::move(device));
    }
    // Bytes a device wrote to the line of a port; the step waits until that port's reader has them.
    void Written(uint8_t port, size_t bytes) { pending_[port] += bytes; }
    // A port whose reader the step waits for.
    void WatchPort(uint8_t port) { pending_.emplace(port, 0); }

    // Places the tractor, writes the settings file and the farm tree, and starts the engine from them as
    // the program does. With a layout given, the thread takes it instead of the field's pattern. False
    // when the file could not be written or read back, or the thread did not start or pause.
    bool Start(const MapLayout* layout = nullptr) {
        // The start pause of the thread passes before the first step. The tractor comes from at most 20 m
        // back: turned 20 degrees away, it starts at most 5 m on the path's other side, nearer it than the
        // next pass, so that the engine chooses this path.
        const double pause = GuideThread::kStartPauseMilliseconds / 1000.0;
        Warmup = std::min(Warmup, kWarmupReach / scenario_.speed - pause);
        scenario_.Start(sim.vehicle);
        const double psi = SteeringPath::Radians(sim.vehicle.heading);
        const double back = (Warmup + pause) * scenario_.speed;
        sim.vehicle.position.x -= back * std::sin(psi);
        sim.vehicle.position.y -= back * std::cos(psi);

        if (!WriteFarm() || !WriteSettings()) return false;
        main_ = std::make_unique<GuideMain>();
        UDBFileText file(UString(SettingsFile().c_str()));
        if (!file.Load() || !main_->Serialize(file, 0)) return false;
        if (layout != nullptr)
            main_->EditLayout() = *layout;
        else
            main_->RebuildLayout();
        if (main_->Layout().Count() == 0 || !main_->Start()) return false;
        return RealTime || sleeper.Hold();
    }
    // Stops the thread; the world stays as it is. True once the thread has ended.
    bool Stop() {
        if (!main_) return true;
        main_->Stop();
        return main_->Thread().Stop(GuideEngineBound);
    }

    // Lets the world run for the time, or until the condition holds (looked at on the guidance thread
    // after each cycle) within the time.
    bool Drive(double seconds) { return sleeper.Run(Steps(seconds)); }
    bool DriveUntil(WorldSleeper::Condition done, double seconds) {
        return sleeper.RunUntil(std::move(done), Steps(seconds));
    }
    static uint64_t Steps(double seconds) { return uint64_t(std::llround(seconds / kCycleSeconds)); }
    // Drives on to the scenario's start, Warmup seconds after the start pause.
    bool DriveToStart() {
        const double start = Warmup + GuideThread::kStartPauseMilliseconds / 1000.0;
        return DriveUntil([this, start] { return Seconds() >= start - 1e-9; }, start + 1);
    }

    // The run screen's way to steer: a fresh snapshot, the engage permission, the façade's request; the
    // meter starts here. False when the snapshot did not come, steering may not be engaged or the
    // request was refused.
    bool Engage() {
        // The cycle that served the snapshot ends before the request is posted, so that the next cycle
        // takes it, in every run alike.
        if (!main_->RequestSettingsReload(false) || !(RealTime || sleeper.Hold()) || !main_->CanEngage())
            return false;
        StartMeter();
        return main_->SetVehicleAuto(true);
    }
    // Measures the cross-track error from here on, at every fix, against the scenario's path.
    void StartMeter() {
        meter_ = TrackErrorMeter();
        metering_ = true;
        meterStart_ = sim.vehicle.travelled;
        meterTime_ = Seconds();
    }
    // Travelled since the meter started, and how long ago.
    double Metered() const { return sim.vehicle.travelled - meterStart_; }
    double MeteredSeconds() const { return Seconds() - meterTime_; }
    const TrackErrorMeter& Meter() const { return meter_; }
    // The foot of the antenna on the path at the last step.
    const SteeringPath::Foot& Foot() const { return foot_; }

    const std::vector<Moment>& Moments() const { return moments_; }
    // Seconds of the clock since the rig was made.
    double Seconds() const { return double(clock.MonotonicMicroseconds() - kClockStart) / 1e6; }

    // The world up to the clock's present time: the devices, the controller, the tractor and the receiver.
    // The lock-step calls it in every step; a benchmark that runs the engine in real time calls it on a
    // thread of its own while it moves the clock on. Gives the targets the controller took.
    int ServeWorld() {
        for (auto& device : before_)
            device();
        const size_t seen = controller.Received.size();
        controller.Service();
        controller.AnswerWhoIsThere(listener_);
        int targets = 0;
        for (size_t i = seen; i < controller.Received.size(); ++i) {
            const CAN::Frame& frame = controller.Received[i];
            if (frame.Identifier.Standard() == kTargetCode && !frame.Remote) ++targets;
        }
        sim.Follow();
        for (auto& device : after_)
            device();
        return targets;
    }

    // Seconds driven straight before the start (fewer where they would reach further back than 20 m).
    double Warmup = 4.0;
    static constexpr double kWarmupReach = 20.0;
    // m a contour runline runs on past the run's end.
    static constexpr double kContourTail = 10.0;
    // The engine runs on another sleeper, in real time: Start and Engage do not wait for the world to be
    // held.
    bool RealTime = false;
    static constexpr int32_t GuideEngineBound = 10000; // ms

    // The fake clock, away from 0 before anything reads it.
    struct Clock : platform::FakeTimeSource {
        Clock() { SetMonotonicMicroseconds(kClockStart); }
    };
    static constexpr uint64_t kClockStart = 100000000;

    RunModes modes;
    Clock clock;
    platform::ScopedTimeSource installedClock{clock};
    WorldSleeper sleeper{clock, kCycleMilliseconds};
    platform::ScopedSleeper installedSleeper{sleeper};
    platform::PortMap map;
    platform::ScopedPortMap installedMap{map};
    CAN::VirtualBus bus;
    SimulatedSteeringController controller{bus};

private:
    // The settings an operator would have made for this tractor on the pages.
    void DefaultSettings() {
        GuideData& d = pages_;
        d.Interface.Setup->Com = UCommPortSetup(0, 0);
        d.MerivanePort = UCommPortSetup(0, 0);
        d.Ports.SetCount(2);
        d.Receivers.SetCount(2);
        d.Ports.At(0).settings = UCommPortSetup(kReceiverPort, 115200);
        d.Ports.At(1).settings = UCommPortSetup(0, 0);
        d.Receivers.At(0).Type = 0; // NMEA
        d.Receivers.At(1).Type = 0;
        VehicleSetup& v = d.CurrentVehicle()->Setup();
        v.Title = "Tractor";
        v.Length = scenario_.tractor.Wheelbase;
        v.GPSOffset = UVector::Coord3(scenario_.tractor.AntennaRight, scenario_.tractor.AntennaForward, 0);
        v.Sensor = scenario_.calibration;
        ImplementSetup& implement = d.CurrentImplement()->Setup();
        implement.Width = 12;
    }

    bool WriteFarm() {
        GPSFarmList& farms = pages_.Farms;
        farms.SetName(DataFolder.ConcatChars("\\Farm"));
        GPSFarm& farm = farms.AddNew();
        farm.SetName("Home");
        farm.Zone = SteeringScenario::kZone;
        GPSField& field = farm.Fields.AddNew();
        field.SetName("Paddock");
        field.Width = 12;
        const SteeringPath& path = scenario_.path;
        const double lead = (Warmup + 1) * scenario_.speed + 30;
        if (runline_ == Runline::ABLine) {
            field.Runlines.Add() =
                MakeRunline(GPSRunline::kStraightAB, {path.At(-lead).point, path.At(path.Length()).point});
        } else {
            // It ends a little past the run's end: the full tail of a near-circle would cross the lead-in,
            // and the engine would take the crossing piece for the path at the start.
            const double tail = std::min(path.Length(), scenario_.end + kContourTail);
            std::vector<UVector::Coord2> points;
            for (double s = -lead; s < tail; s += 1.0)
                points.push_back(path.At(s).point);
            points.push_back(path.At(tail).point);
            GPSRunline& contour = field.Runlines.Add() = MakeRunline(GPSRunline::kContour, points);
            // On the first point the joined bit says the runline is a ring, in the file too.
            contour.PointAt(0).SetConnected(false);
        }
        return farm.CreateDirectory() && farm.Save() && field.Save();
    }
    bool WriteSettings() {
        UDBFileText file(UString(SettingsFile().c_str()));
        return pages_.Serialize(file, 1) && file.Save();
    }

    // One step of the world, on the guidance thread between two cycles; the clock has moved on.
    void Step() {
        std::map<uint8_t, int64_t> before;
        for (auto& [port, bytes] : pending_) {
            bytes = 0;
            before[port] = StoredPortBytes(port);
        }
        const uint64_t fixes = sim.Fixes();
        const int targets = ServeWorld();

        Moment moment;
        moment.time = Seconds();
        moment.fix = sim.Fixes() != fixes;
        moment.targets = targets;
        moment.engaged = main_->Thread().VehicleNode().IsEngaged(false);
        moment.present = main_->Thread().Receiver(0)->present != 0;
        foot_ = scenario_.Foot(sim.vehicle, foot_.s);
        moment.crossTrack = foot_.crossTrack;
        moment.travelled = sim.vehicle.travelled;
        moments_.push_back(moment);
        if (metering_ && moment.fix) meter_.Add(Metered(), foot_.crossTrack);

        // Until each reader has stored what its line was given, within a bound of real time.
        for (const auto& [port, bytes] : pending_)
            if (bytes != 0 && before[port] >= 0) AwaitStoredPortBytes(port, before[port] + int64_t(bytes));
    }

    void WriteReceiver(const std::string& bytes) {
        uint64_t dropped = 0;
        DescriptorSink(receiverMaster_, &dropped)(bytes);
        pending_[kReceiverPort] += bytes.size() - dropped;
    }

    SteeringScenario scenario_;
    std::filesystem::path folder_;
    Runline runline_;
    int receiverMaster_;
    UString previousDataFolder_;
    CAN::VirtualBus::Endpoint listener_{bus};

public:
    VehicleSimulator sim;

private:
    GuideData pages_;
    std::unique_ptr<GuideMain> main_;
    std::vector<std::function<void()>> before_;
    std::vector<std::function<void()>> after_;
    std::map<uint8_t, size_t> pending_{{kReceiverPort, 0}};
    std::vector<Moment> moments_;
    SteeringPath::Foot foot_;
    TrackErrorMeter meter_;
    bool metering_ = false;
    double meterStart_ = 0;
    double meterTime_ = 0;
};
