#pragma once

// The guidance node of the tractor or self-propelled machine. Once per guidance cycle it reads the steering
// controller's wheel angle, takes the newest fix of its receiver, works out the travel direction, heading,
// yaw rate and reference points, follows the current layout path with two trackers (the guidance point
// and the vehicle point), runs the steering law and sends the steering command. In simulate mode it
// dead-reckons a simulated vehicle instead of reading a receiver.
//
// Guidance thread only; engage and drive-at-rate requests arrive through the thread's command queue.

#include "GuideNode.h"
#include "HitchPose.h"
#include "NavFilter.h"
#include "PathTracker.h"
#include "VehicleSetup.h"

#include <cstdint>

class GuideNode_Implement;

class GuideNode_Vehicle : private detail::VehicleStorage,
                          public VehicleType,
                          public ControlNode_Vehicle,
                          public GuideNode {
public:
    // Below this the receiver's speed counts as standing, m/s (0.25 km/h); with a dual-antenna heading
    // the direction is known standing still below 0.2 km/h.
    static constexpr double kStandstillSpeed = 0.0694;
    static constexpr double kDualStandstillSpeed = 0.2 / 3.6;
    static constexpr double kSimulatedStandstillSpeed = 0.28;
    // Below this forward offset the antenna counts as over the steered axle's pivot, metres.
    static constexpr double kShortAntennaOffset = 0.8;
    // How long the course must agree, and how far, before the travel direction is known.
    static constexpr uint32_t kDirectionMicroseconds = 1000000;
    static constexpr double kDirectionAgreement = 30.0;
    static constexpr uint32_t kStandstillMicroseconds = 5000000;
    static constexpr uint32_t kDualStandstillMicroseconds = 10000000;
    static constexpr uint32_t kDualHeadingMicroseconds = 10000000;
    // Without a new fix or nav sample the update still runs this often; in simulate mode at this pace.
    static constexpr uint32_t kIdleUpdateMicroseconds = 250000;
    static constexpr uint32_t kSimulatedUpdateMicroseconds = 50000;
    // A machine direction report counts this long.
    static constexpr uint32_t kMachineDirectionMicroseconds = 5000000;

    // What the snapshot publishes of the node's guidance.
    struct GuideState {
        PathTrackState TrackerA;  // the guidance point
        PathTrackState TrackerB;  // the vehicle point
        double Demand = 0;        // wheel angle in degrees, or turn rate in percent without a sensor
        double Integral = 0;      // same unit
        double CourseHeading = 0; // degrees
    };

    // The steering auto-calibration's state; 0 while it does not run.
    struct AutoCalibration {
        uint32_t State = 0;
    };

    // The demonstration drive's values, shared by the run: its speed and heading, which the nudges
    // change, and the offset it has driven.
    struct Demonstration {
        double Speed = 0;   // m/s
        double Heading = 0; // degrees
        UVector::Coord2 Offset;
    };
    static Demonstration& Demo();

    // The record's setup and state, not the controller's setup record of the control role.
    using ControlNode::DriveAtRate;
    using VehicleType::Setup;
    using VehicleType::State;

    GuideNode_Vehicle(const GuideLayoutView& layout, GuideNode_Implement* implementNode, GPS::OEM* receiver);

    UString StatusText() override;
    // The controller's hitch input, inverted when the hitch is asserted down.
    bool SwitchState();
    // Answers both the readiness and the control role's question.
    bool CanEngage() override;
    bool HasController() override;
    // Switching on while the node may not engage beeps and switches off.
    bool SetEngaged(bool on);
    bool DriveAtRate(bool on, double rate);
    void ResetNavAttitude() override { Nav.Reset(); }

    // The update's stages, in their order.
    bool UpdateMotion(double dt);
    void FeedWheelAngleEstimate();
    void UpdateAntennaPose();
    void UpdatePose(double dt, bool implementReceiver);
    void UpdateNav(double dt);
    void Simulate(double dt);
    // The steering law: the raw demand (degrees, or percent without a sensor) for the cross-track
    // distance and heading error; point and dt take no part.
    double SteeringDemand(const UVector::Coord2& point, double crossTrack, double headingError, double dt,
                          double weight);
    void SteerOutput(double dt);

    // The nav unit's heading and tilt may be used: a Korvex is bound, its filter is calibrated and the
    // setup does not refuse them.
    bool NavHeadingUsable();
    bool NavTiltUsable();
    bool UsesImplementReceiver() const { return implementMode_; }
    double PreviousHeading() const { return previousHeading_; }

    AutoCalibration AutoCal;
    GuideState Guide;
    NavFilter Nav;
    PathTracker TrackerA;
    PathTracker TrackerB;
    FrameState GuidanceFrame;
    FrameState VehicleFrame;

protected:
    bool UpdateNode() override;
    bool AutoCalibrating() override { return AutoCal.State != 0; }
    void SimulatedAngles(double& first, double& second) override;

private:
    void ReadWheelAngle();
    // Standstill, the travel direction and reverse from the receiver's speed and course.
    void Standstill(bool simulated);
    void EstablishDirection(double course, double dt);
    void CourseHeading(double speed, double course, double dt, bool reversing);
    UVector::Coord3 ImplementPointFromReceiver(double heading) const;
    void LocateAndEvaluate();

    GuideLayoutView layout_;
    GuideNode_Implement* implementNode_; // not owned
    HitchPose hitch_;
    bool implementMode_ = false;
    double previousHeading_ = 0;    // of the yaw-rate smoothing
    double navPreviousHeading_ = 0; // of the nav step's yaw rate
    double simulatedWheel_ = 0;
};
