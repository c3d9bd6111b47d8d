#pragma once

// The engine as the program runs it, levelling a simulated blade: the steering rig (SteeringRig.h) with the
// implement set to level, its own receiver on a second pseudo-terminal as the height sensor, and the
// implement's valve controller on the virtual bus as the hydraulic valve.
//
// The blade's receiver sits on a mast above the cutting edge, behind the tractor where the engine puts the
// implement's point (the hitch and the implement's length back from the rear axle); it drives with the
// tractor, straight along its heading, and reports the edge's height plus the mast. The valve controller
// announces itself as the maker's implement controller and confirms its engage commands; while it is
// engaged, its last rate command moves the edge at MetresPerPercentSecond per percent.
//
// The test's thread plays the GUI thread: Tick does what the main timer does for levelling, a hand-over
// and the level-target step on the façade's data, while the world is held.

#include "ApplicationMap.h"
#include "GPSFarm.h"
#include "GPSJob.h"
#include "LevelTarget.h"
#include "SteeringRig.h"

#include <cmath>
#include <filesystem>
#include <string>

class LevelRig {
public:
    static constexpr uint8_t kBladePort = 7;
    static constexpr uint32_t kValveNode = 0x1D02;
    static constexpr uint32_t kImplementControllerCode = 49;
    static constexpr double kMast = 2.0; // m, the blade receiver's antenna above the edge

    LevelRig(const std::filesystem::path& folder, const SteeringScenario& scenario, SteeringRig::Line tractor,
             SteeringRig::Line blade)
        : rig(folder, scenario, tractor), valve(rig.bus, kValveNode, kImplementControllerCode),
          bladeMaster_(blade.master), bladeReceiver(rig.clock, [this](const std::string& bytes) { Write(bytes); }) {
        valve.RawPerPercentSecond = 0;
        rig.map.Set(kBladePort, blade.path);
        rig.WatchPort(kBladePort);
        bladeReceiver.receiver.Zone = SteeringScenario::kZone;
        bladeReceiver.receiver.Separation = 0;

        GuideData& d = rig.Settings();
        d.Ports.At(1).settings = UCommPortSetup(kBladePort, 115200);
        ImplementSetup& implement = d.CurrentImplement()->Setup();
        implement.GuideMode = kLevelling;
        implement.GPSOffset = UVector::Coord3(0, 0, kMast);
        implement.Levelling.Deadband = 0.01;
        implement.Levelling.AdvanceTime = 0;
        implement.Levelling.TiltMode = 0;
        implement.Gain.XTrack = 2;
        implement.Integral.Enable = true;

        // The valve controller on the bus, before the tractor's controller is served.
        rig.AddDevice(
            [this] {
                CAN::Frame frame;
                bool asked = false;
                while (listener_.Receive(frame))
                    if (frame.Identifier.Value() == 0 && frame.Remote) asked = true;
                if (asked) valve.Announce();
                valve.Service();
            },
            true);
        // The blade moves by the valve, then its receiver reports it.
        rig.AddDevice([this] { FollowBlade(); });
    }

    // Starts the engine, then puts the blade's receiver behind the tractor where it stands.
    bool Start() {
        if (!rig.Start()) return false;
        const VehicleSetup& vehicle = rig.Settings().CurrentVehicle()->Setup();
        const ImplementSetup& implement = rig.Settings().CurrentImplement()->Setup();
        TractorModel& blade = bladeReceiver.vehicle;
        blade = TractorModel();
        blade.setup.AntennaForward = vehicle.HitchPosition() - implement.Length;
        blade.position = rig.sim.vehicle.position;
        blade.heading = rig.sim.vehicle.heading;
        blade.speed = rig.sim.vehicle.speed;
        lastBladeTime_ = rig.Seconds();
        bladeReceiver.receiver.Altitude = Edge + kMast;
        return true;
    }

    // The main timer's levelling work: a hand-over, then the level targets written into the façade's data
    // for the next one. False when the engine did not answer.
    bool Tick() {
        GuideMain& main = rig.Main();
        if (!main.RequestSettingsReload(false) || !rig.sleeper.Hold()) return false;
        levelTarget_.Update(main.Data(), profile_, profileFlag_);
        return true;
    }
    // Drives on for the time in ticks of the main timer's 50 ms (the cycles alternately 2 and 3 of them).
    bool DriveTicks(double seconds) {
        const double until = rig.Seconds() + seconds - 1e-9;
        while (rig.Seconds() < until) {
            if (!rig.sleeper.Run(odd_ ? 3 : 2) || !Tick()) return false;
            odd_ = !odd_;
        }
        return true;
    }

    // A job on the current field whose design is the plane, made the current job. On the façade's data,
    // with the world held.
    void UseDesign(const ApplicationPlane& plane) {
        GPSField* field = rig.Main().Data().CurrentField();
        GPSJob& job = field->Jobs.AddNew();
        job.Map.Type = kMapPlane;
        job.Map.Plane = plane;
        field->Jobs.SetCurrentIndex(field->Jobs.Count() - 1);
    }

    // Where the blade's edge is (grid metres, its receiver's antenna) and its height.
    UVector::Coord2 BladePoint() const { return bladeReceiver.vehicle.Antenna(); }

    static constexpr uint32_t kLevelling = 0x4;

    SteeringRig rig;
    SimulatedSteeringController valve;
    double Edge = 0;                       // m, the cutting edge's height
    double MetresPerPercentSecond = 0.002; // the valve's speed: 0.2 m/s at 100 %

private:
    void Write(const std::string& bytes) {
        uint64_t dropped = 0;
        DescriptorSink(bladeMaster_, &dropped)(bytes);
        rig.Written(kBladePort, bytes.size() - dropped);
    }

    void FollowBlade() {
        const double now = rig.Seconds();
        const double dt = now - lastBladeTime_;
        lastBladeTime_ = now;
        if (valve.Engaged() && valve.LastCommand == SimulatedValveRate) Edge += valve.Rate * MetresPerPercentSecond * dt;
        bladeReceiver.receiver.Altitude = Edge + kMast;
        bladeReceiver.Follow();
    }

    static constexpr uint16_t SimulatedValveRate = 147;

    int bladeMaster_;
    CAN::VirtualBus::Endpoint listener_{rig.bus};
    LevelTarget levelTarget_;
    UArray<ApplicationMap_Point> profile_;
    bool profileFlag_ = false;
    double lastBladeTime_ = 0;
    bool odd_ = false;

public:
    VehicleSimulator bladeReceiver;
};
