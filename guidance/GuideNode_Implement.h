#pragma once

// The guidance node of the towed or mounted implement. Once per guidance cycle, after the vehicle node, it
// takes the section switches into the applicator state, works out the application speed and working
// rate, drives the bin rates of the multi-purpose controllers bound to the implement, runs the levelling
// step when levelling is configured, and, with implement steering, follows the layout path with its own
// tracker and steers the implement's side-shift or steering valve. Its pose (position and heading) comes
// from the vehicle node's pose step.
//
// Guidance thread only; the pages read the applicator and implement state through the snapshot.

#include "GuideNode.h"
#include "ImplementSetup.h"
#include "NavFilter.h"
#include "PathTracker.h"

#include <cmath>
#include <cstdint>

class GuideNode_Vehicle;

class GuideNode_Implement : private detail::ImplementStorage,
                            public ImplementType,
                            public ControlNode_Implement,
                            public GuideNode {
public:
    // "GuideMode" bits: implement steering, levelling, working width from the applicator's sections.
    static constexpr uint32_t kSteering = 0x1;
    static constexpr uint32_t kLevelling = 0x4;
    static constexpr uint32_t kSectionWidth = 0x8;
    // Without a new fix the update still runs this often; in simulate mode at this pace.
    static constexpr uint32_t kIdleUpdateMicroseconds = 250000;
    static constexpr uint32_t kSimulatedUpdateMicroseconds = 200000;
    // At or below this working rate, m² per second, every bin is off.
    static constexpr double kMinimumWorkingRate = 0.25;
    // The centring of the steering lets go after this long, reached or not.
    static constexpr uint32_t kAutoCentreMicroseconds = 5000000;

    // What the snapshot publishes of the node's guidance.
    struct GuideState {
        PathTrackState Tracker;
        double Integral = 0; // degrees, or percent without a wheel-angle sensor
    };

    // The record's setup and state, not the controller's setup record of the control role.
    using ImplementType::Setup;
    using ImplementType::State;

    GuideNode_Implement(const GuideLayoutView& layout, GuideNode_Vehicle* vehicleNode, GPS::OEM* receiver);

    UString StatusText() override;
    // Answers both the readiness and the control role's question.
    bool CanEngage() override;
    bool HasController() override;
    // The engage routine drives a rate-driven implement in engage mode 2.
    bool UsesEngageMode2() override { return RateDriven(); }
    // Levelling, or steering without a wheel-angle sensor.
    bool RateDriven() const;
    // Switching on while the node may not engage beeps and switches off.
    bool SetEngaged(bool on);
    void ResetNavAttitude() override { Nav.Reset(); }

    // The levelling step, run by the update when levelling is configured: follows the targets of the
    // state with the height valve on channel 0 and the tilt valve on channel 1. dt is the cycle's time step,
    // integralTime and decayTime the height integral's time constants (s). Never waits; whenever the node
    // is not engaged (after a disengage of its own too) both channels are driven at 0, and so they are
    // while engaged in an update that has no new fix of the implement's receiver (the height is old).
    bool UpdateLevelling(double dt, double integralTime, double decayTime);
    // The height integral of the levelling step, metres.
    double LevelIntegral() const { return levelIntegral_; }

    // The update's stages.
    void ReadSectionInputs();
    void UpdateNav(double dt);
    void UpdateApplication(double dt);
    void UpdateBinRates();
    void Steer(double dt);
    // The implement steering law: the demand (degrees, or percent without a wheel-angle sensor) for the
    // cross-track distance and heading error; the integral term moves by dt.
    double SteeringDemand(double crossTrack, double headingError, double dt);

    // The implement's nav unit is bound and its filter calibrated.
    bool NavUsable();
    // The smoothed application speed, m/s (signed), and its magnitude, which the applicator runs on.
    double SmoothedSpeed() const { return smoothedSpeed_; }
    double GroundSpeed() const { return std::fabs(smoothedSpeed_); }

    // The current job's application map has layers; the thread takes it from the guidance data in each
    // hand-over.
    bool JobMapLayers = false;

    GuideState Guide;
    NavFilter Nav;
    PathTracker Tracker;

protected:
    bool UpdateNode() override;
    // The vehicle's steering auto-calibration holds the low-speed test off here too.
    bool AutoCalibrating() override;

private:
    void ReadSteerAngle();
    // The steering's output with the node off: the centre target with a wheel-angle sensor, else rate 0.
    void CentreOutput();

    GuideLayoutView layout;
    GuideNode_Vehicle* vehicleNode; // not owned
    double smoothedSpeed_ = 0;
    double levelIntegral_ = 0;
    bool levelHeightStale_ = false; // this update came without a new fix
    double previousHeading_ = 0; // of the nav step's yaw rate
    bool centring_ = false;
    uint32_t centreStart_ = 0; // TickMicroseconds
};
