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

#include <atomic>
#include <cstdint>
#include <functional>

class GuideNode_Implement;
namespace CAN::Ordanix {
class Module_Control;
}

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

    // The steering auto-calibration: a guided procedure that learns the wheel-angle sensor's calibration
    // and the valve's least and greatest drive levels, driving the valve directly at rates while the
    // operator drives or stands as each step asks.
    struct AutoCalibration {
        enum : uint8_t {
            Stopped,
            Initialising,
            FindingRange,
            RightToLeft,
            LeftToRight,
            LeftMinimum,
            RightMinimum,
            LeftMaximum,
            RightMaximum,
            Centre,
            Finalised,
        };
        enum : uint8_t { NoReason = 0, TooSlow = 1, TooFast = 2, ManualDisengage = 4 };
        enum : uint8_t { CommandStop = 0, CommandPause = 1, CommandStart = 2 };

        // What the vehicle setup page shows, each value read whole on the GUI thread.
        std::atomic<uint8_t> State{Stopped};
        std::atomic<uint8_t> Reason{NoReason};
        std::atomic<bool> Paused{false};  // waits for the operator's Start
        std::atomic<double> LeftValue{0}; // the calibration being learnt
        std::atomic<double> ZeroValue{0};
        std::atomic<double> RightValue{0};
        std::atomic<float> ValveRightMin{0}; // valve limits, percent
        std::atomic<float> ValveRightMax{0};
        std::atomic<float> ValveLeftMin{0};
        std::atomic<float> ValveLeftMax{0};
        // Counts the runs that ended with their results written: the page saves once for each, even
        // when a run ends between two of its refreshes.
        std::atomic<uint32_t> Completed{0};

        // The step's own (guidance thread only).
        bool NeedsDriving = false; // the state needs the vehicle driving forward
        double Estimated = 0;      // wheel angle from yaw rate and speed, degrees
        double PreviousEstimated = 0;
        double Measured = 0; // raw reading through the calibration being learnt, degrees
        double PreviousMeasured = 0;
        double MeasuredRate = 0; // degrees per second
        double SensorSign = 1;   // -1 when the reading falls as the wheels turn right
        double Raw = 0;          // the reading times the sensor sign
        double PreviousRaw = 0;
        double RawRate = 0; // per second
        double StartRaw = 0;
        double RawMinimum = 0;
        double RawMaximum = 0;
        AngleCalibration Calibration; // Left -20, Zero 0, Right 20 degrees
        AngleCalibration FirstSweep;  // the values the right-to-left sweep found
        double DriveRate = 0;         // percent towards the right, sent times the direction sign
        double DirectionSign = 1;     // -1 when a positive rate turns the wheels left
        double Duty = 0;              // percent, the level under test
        bool Phase = false;
        uint64_t PhaseTime = 0; // µs
        // The step's timing and the supervision.
        bool SpeedStarted = false;
        double Speed = 0;         // smoothed forward speed, m/s
        uint64_t Accumulated = 0; // µs since the last step ran
        uint64_t ManualTime = 0;  // µs not driven by the calibration within one running stretch
    };
    // What the end of the calibration asks of the guidance thread once the results are in the node's own
    // setup: carry them back to the pages' records, set the wheel centre, and with the maker's own
    // controller (download) send the new setup to it.
    using CalibrationNotice = std::function<void(bool download)>;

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
    // What the angle law lacks to hold a bend: the wheel angle of the path's curvature at the foot of
    // reference, less what the law's own terms already steer on the path there (the look-ahead heading term
    // at its gain, the heading-rate damping); degrees. False where the path runs straight from the foot to
    // the look-ahead point, which the law holds without it.
    bool CurveFeedForward(const UVector::Coord2& reference, double lookAhead, double gain, double speed,
                          double& degrees);
    void SteerOutput(double dt);

    // The steering auto-calibration: the state's (the abort reason's) text, translated, into text when
    // given, and the number in any case; the instructions for a state (-1: the current one). GUI thread.
    uint8_t AutoCalStateText(UString* text);
    uint8_t AutoCalAbortText(UString* text);
    void AutoCalInstructionText(UString& text, int state = -1);
    // 0 stop, 1 pause with its sound, 2 start or resume. Gives true.
    bool AutoCalCommand(uint8_t command);
    // The step, after the steering output of each update.
    void AutoCalStep(double dt);
    // A disengage asked of the node (the operator's, a link fault's) ends a calibration that drives the
    // valve, with reason 4: its next step would otherwise take the valve back.
    void AutoCalDisengaged();
    void SetCalibrationNotice(CalibrationNotice notice) { calibrationNotice_ = std::move(notice); }

    // The nav unit's heading and tilt may be used: a Korvex is bound, its filter is calibrated and the
    // setup does not refuse them.
    bool NavHeadingUsable();
    bool NavTiltUsable();
    bool UsesImplementReceiver() const { return implementMode_; }
    // The bound steering controller when it is one of the maker's own; null otherwise.
    CAN::Ordanix::Module_Control* OwnModule();
    double PreviousHeading() const { return previousHeading_; }

    // The tilt-coupling calibration over one circle: while active, the nav rates about X, Y and the
    // heading are integrated (degrees).
    struct TiltCouplingRun {
        bool Active = false;
        double X = 0;
        double Y = 0;
        double Heading = 0;
    };

    AutoCalibration AutoCal;
    TiltCouplingRun Coupling;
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
    CalibrationNotice calibrationNotice_;
};
