#pragma once

// Vehicle definitions and what vehicles and implements share: the antenna offset, the guide-node settings,
// the steering-sensor calibration and the run-time frame of a guided point. The guidance data keeps a list
// of VehicleTypeStatic; the guidance thread's vehicle node runs on a copy of the current one.
//
// Each record has one serialiser (write flag set = write). A new record and a read of a node that lacks a
// key do not always agree; the comments give the value taken for a missing key where it differs. Numbers
// that are not finite in a file read as the missing-key value.

#include "ControlSetup.h"
#include "UAngle.h"
#include "UArray.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

class UItem;

struct FrameSetup {
    UVector::Coord3 GPSOffset; // antenna, metres (lateral, forward, up)

    // "GPSOffset" "x", "y", "z". Gives true.
    bool Serialize(UItem& node, uint8_t write);
};

// Three-point calibration of the steering sensor: raw readings against wheel angles in degrees.
struct AngleCalibration {
    struct Point {
        double Value = 0; // sensor reading
        double Angle = 0; // degrees
    };

    // Sub-nodes "Zero", "Left", "Right", each "Angle" and "Value". Gives true.
    bool Serialize(UItem& node, uint8_t write);

    Point Left;
    Point Zero;
    Point Right;
    double Reserved = 2; // not stored
};

// Sensor reading for a wheel angle, on the slope of the angle's side of Zero; within -32766 to 32766.
// A side without a usable point takes the other side's slope, and with neither the slope is 1.
double InterpolateCalibration(const AngleCalibration& calibration, double angle);
// Wheel angle for a sensor reading, the inverse mapping; within -90 to 90 degrees.
double InterpolateCalibrationAngle(const AngleCalibration& calibration, double value);

// Settings of a guide node, shared by vehicles and implements.
struct NodeSetup : FrameSetup {
    struct SpeedSetup {
        double Max = 30; // missing: 25
        double Min = 3;
        double MinTime = 0;
        double Curve = 1; // missing: 20
    };
    struct GainSetup {
        double XTrack = 0;   // missing: 1; read below 0.1 as 1
        double XHeading = 1; // missing: 1.5
        double XHRate = 0;
    };
    struct IntegralSetup {
        bool Enable = true; // missing: false
    };
    struct ReverseSetup {
        double XTrack = 0; // missing: 1; read below 0.1 as 1
        double XHeading = 1;
    };
    struct AccuracySetup {
        double X = 0.04;
        double Y = 0.04;
        double Z = 0.5;
    };
    struct GPSSetup {
        uint8_t Quality = 17;
        AccuracySetup Accuracy;
    };
    struct CouplingSetup {
        double YZ = 0; // read limited to -0.5 to 0.5
        double XZ = 0; // read limited to -0.5 to 0.5
    };
    struct NavSetup {
        bool NoYaw = false;
        bool NoTilt = false;
        double YGain = 1; // "Y" "Gain": the nav unit's yaw-rate scale; read outside 0.5 to 1.5 as 1
        double XZero = 0; // "X" "Zero"
        double YZero = 0; // "Y" "Zero"
        CouplingSetup Coupling;
    };
    struct HitchSetup {
        bool DisengageUp = false;
    };

    // The antenna offset, then "Speed", "Gain", "Reverse", "Integral", "Nav", "GPS", "LookAhead",
    // "Sensor", "Hitch", "ValveTemp". The calibration is written on "Sensor" itself and read from its
    // child "Steering" where an older file has one. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    SpeedSetup Speed; // km/h
    GainSetup Gain;
    IntegralSetup Integral;
    ReverseSetup Reverse;
    GPSSetup GPS;
    double LookAhead = 0;
    AngleCalibration Sensor; // steering sensor
    NavSetup Nav;
    HitchSetup Hitch;
    ControlModule::Control::TempList ValveTemp;
};

struct VehicleSetup : NodeSetup {
    enum : uint8_t { FrontWheelSteer = 0, Tracked = 1, RearWheelSteer = 2, Articulated = 3 };
    enum : uint8_t { Green = 0, Red = 1, Yellow = 2, Blue = 3, Grey = 4, Orange = 5 };

    // The vehicle's view of the hitch; DisengageUp is the node setup's flag, so the two cannot drift.
    struct HitchRecord {
        explicit HitchRecord(bool& disengageUp) : DisengageUp(disengageUp) {}
        HitchRecord(const HitchRecord&) = delete;
        // Only the vehicle's own flag; the node setup's flag is copied with the node setup.
        HitchRecord& operator=(const HitchRecord& other) {
            AssertedDown = other.AssertedDown;
            return *this;
        }

        bool AssertedDown = false;
        bool& DisengageUp;
    };

    // A new vehicle: antenna 0.75 m ahead of the reference point.
    VehicleSetup();
    VehicleSetup(const VehicleSetup& other) : VehicleSetup() { *this = other; }
    VehicleSetup& operator=(const VehicleSetup& other) = default;

    // "Title", "Width", "Length", "HitchLength", the node setup, "Type" (older files: "Tracked"),
    // "SteerType", "DisplayMode", "WhippyLine", "Color" (as a colour name), "Steer" "TurnRate", the
    // steering controller on "Control", "Reverse" "Enable" and "Swap", "Hitch" "AssertedDown". A
    // HitchLength read equal to Length becomes 1. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Along-track position of the hitch from the vehicle reference point, metres (negative = behind).
    double HitchPosition() const;
    // True when the vehicle steers without a wheel-angle sensor.
    bool WithoutWheelAngle() const;

    UString Title = "Default";             // missing: empty
    ControlModule::Control::Setup Control; // steering controller
    HitchRecord Hitch{NodeSetup::Hitch.DisengageUp};
    double Width = 2;       // metres
    double Length = 3;      // metres
    double HitchLength = 1; // metres
    uint8_t Type = FrontWheelSteer;
    uint8_t Color = Green;
    uint8_t SteerType = 1; // steering system, chosen on the vehicle page
    uint8_t DisplayMode = 0;
    bool WhippyLine = false;
    double TurnRate = 15;      // "Steer" "TurnRate"
    bool ReverseEnable = true; // "Reverse" "Enable"
    bool ReverseSwap = false;  // "Reverse" "Swap"
    // What the multi-purpose controller's steering modes read; set by the vehicle page, not stored.
    uint8_t ValveKind = 0;          // kinds 7 and 9 change the controller's set-up
    bool AngleInputReverse = false; // the wheel-angle input reads the other way round
};

// Run-time records. Only what the model itself needs is declared here; the guidance nodes add their own
// members as they come to use them. All zero when new.

// Frame of a guided point: position (the base), velocity, attitude and rates.
struct FrameState : UVector::Coord3 {
    // The frame of the point fixed to the body at offset (lateral, forward, up; metres): the position
    // moves by the offset turned by the attitude, the velocity gains the rotation's share at the offset,
    // the attitude is copied. result may be this frame.
    void AtOffset(FrameState& result, const UVector::Coord3& offset) const;

    // A wheel angle with the sensor reading it came from or goes to.
    struct WheelAngle {
        double Angle = 0.0; // degrees, positive turning right
        int16_t Raw = 0;
    };

    UVector::Coord3 Velocity; // m/s; y is the signed forward speed
    UVector::Coord3 Attitude; // degrees: x pitch, y roll, z a heading (turning clockwise)
    UVector::Coord3 Rate;     // degrees per second of the three attitude angles
    UVector::Coord3 Antenna;  // the antenna point moved onto the centre line, grid metres
    WheelAngle Measured;
    WheelAngle Demanded;
};

// Where a guided point is against its path.
struct TrackState {
    UDegree HeadingError;
    UDegree HeadingDifference; // of the point's heading from the path's
    double XTrack = 0.0;       // metres, positive to the right of the path
    double DistanceDone = 0.0; // metres along the path to the foot point
    double DistanceToGo = 0.0; // metres from the foot point to the path's end
    UVector::Coord2 Offset;    // from the foot point to the point
};

struct NodeState : FrameState, TrackState {
    enum : uint32_t { LowSpeedIdle = 0, LowSpeedTiming = 1, LowSpeedElapsed = 2 };

    uint32_t LowSpeedState = LowSpeedIdle;
    uint32_t LowSpeedStart = 0; // TickMicroseconds
    uint8_t PositionAdequate = 0;
    uint8_t AccuracyAdequate = 0;
};

struct VehicleState : NodeState {
    // Bit 15 of the disengage-reason word: the link to the interface module was lost.
    static constexpr uint16_t kLinkLost = 0x8000;

    bool Reverse = false;
    bool DirectionEstablished = false;
    bool HeadingInitialised = false;
    double ReferenceHeading = 0.0; // degrees
    bool TimerRunning = false;
    uint32_t TimerStart = 0; // TickMicroseconds
    bool Standstill = false;
    bool StandstillTimedOut = false;
    uint8_t StatusFlags = 0; // five latched status flags, bits 0 to 4
    // Why steering was disengaged; the sensor log samples and clears them.
    uint16_t DisengageState = 0;
    uint16_t DisengageModuleState = 0;
    uint32_t DisengageControl = 0;
};

// Follows the vehicle frame for the vehicle node.
struct FrameObserver : FrameState {
    // A value taken at a tick.
    struct DelayValue {
        double Value = 0.0;
        uint32_t Time = 0; // TickMicroseconds
    };
    // Values that count only once they are a delay time old, oldest first.
    struct Delay : UArray<DelayValue> {
        Delay() = default;
        explicit Delay(float delayTime) : DelayTime(delayTime) {}
        uint32_t Start = 0;
        uint32_t Last = 0;
        float DelayTime = 0.0f; // seconds
    };
    // The steered wheel as observed; the length and turn rate start as a new vehicle's.
    struct Wheel {
        double Angle = 0.0; // degrees
        Delay AngleDelay{0.2f};
        double Length = 3.0;    // metres
        double TurnRate = 15.0; // degrees per second
    };

    Wheel Steer;
    Delay Delays[2];
};

class VehicleType {
public:
    VehicleType(VehicleSetup& setup, VehicleState& state) : setup_(&setup), state_(&state) {}
    // A vehicle type belongs to the setup and state it was built over.
    VehicleType(const VehicleType&) = delete;
    VehicleType& operator=(const VehicleType&) = delete;
    virtual ~VehicleType() = default;

    // 0 for every vehicle type.
    virtual int Kind() const { return 0; }

    VehicleSetup& Setup() { return *setup_; }
    const VehicleSetup& Setup() const { return *setup_; }
    VehicleState& State() { return *state_; }
    const VehicleState& State() const { return *state_; }

    FrameObserver Observer;

private:
    VehicleSetup* setup_;
    VehicleState* state_;
};

namespace detail {
// Built before the VehicleType base that points into it.
struct VehicleStorage {
    VehicleSetup OwnSetup;
    VehicleState OwnState;
};
} // namespace detail

// A vehicle with its own setup and state: the element of the vehicle list.
class VehicleTypeStatic : private detail::VehicleStorage, public VehicleType {
public:
    VehicleTypeStatic() : VehicleType(OwnSetup, OwnState) {}
    VehicleTypeStatic(const VehicleTypeStatic& other) : VehicleTypeStatic() { *this = other; }
    // Copies setup, state and observer; this vehicle stays bound to its own.
    VehicleTypeStatic& operator=(const VehicleTypeStatic& other);
};
