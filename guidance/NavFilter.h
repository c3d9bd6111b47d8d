#pragma once

// A guidance node's attitude estimator: three complementary filters, one per axis, fed by the nav unit on
// the CAN bus. Rates are integrated into angles and blended with a reference angle (the accelerometers'
// tilt for pitch and roll, the node's course for yaw); rate biases are learnt while the vehicle stands and
// from slow drift of the reference. Also the time-stamped value queue of the guidance engine.
//
// Guidance thread only: the nav drivers' samples arrive in the cycle's CAN poll, the node's update runs
// after it, and the pages' operations on the filters are posted calls.

#include "ControlModule.h"
#include "UArray.h"

#include <cstdint>

struct NodeSetup;
struct FrameState;

class NavFilter : public ControlModule::NavAttitude {
public:
    // The kinds of a sample, and its two flag bits.
    enum : uint16_t { kAcceleration = 0, kRate = 1, kIncrement = 2 };
    static constexpr uint16_t kFlagA = 0x8000;
    static constexpr uint16_t kNoTiltCorrection = 0x4000;
    // The mounting entry in use: the unit's axes feed pitch, roll and yaw unchanged.
    static constexpr int32_t kMountingRow = 4;
    static constexpr int32_t kMountingColumn = 2;
    static constexpr float kCalibrationSeconds = 10.0f;
    // Seconds of same-sign difference between reference and angle before the bias is nudged, and by how
    // much the bias (degrees per second) and the smoothed difference (degrees) move then.
    static constexpr double kDriftSeconds = 2.0;
    static constexpr double kDriftBiasStep = 0.001;
    static constexpr double kDriftDifferenceStep = 0.005;

    struct Axis {
        double Angle = 0;     // degrees
        double Reference = 0; // degrees
        bool ReferenceValid = false;
        double Zero = 0;      // mounting zero, degrees
        double Increment = 0; // rate increments not yet applied, degrees
        double Smoothed = 0;  // reference - angle, low-passed on pitch and roll
        bool Smoothing = false;
        double Rate = 0;          // output, degrees per second
        double ReferenceRate = 0; // degrees per second
        bool ReferenceRateMode = false;
        double Bias = 0; // degrees per second
        double RawRate = 0;
        bool NewRate = false;
        uint32_t PreviousSample = 0; // tick of the previous rate sample
        bool HavePrevious = false;
        double Scale = 1;
        double RateOffset = 0; // cross-coupling, pitch and roll only
        float RateTotal = 0;   // degrees
        float SamplePeriod = 0.04f;
        bool Active = false;
        bool LearningAllowed = false;
        bool ReferenceTracking = true;
        double DriftCounter = 0; // seconds
        // Averaging while not calibrated: the first value initialises each.
        bool BiasStarted = false;
        bool AngleStarted = false;
        bool SmoothedStarted = false;
        uint32_t PreviousIncrement = 0;
        bool HaveIncrement = false;
    };

    NavFilter();

    // The vehicle's setup (its couplings) and frame (its forward speed), which both nodes' filters read;
    // either may be null.
    void Bind(const NodeSetup* vehicleSetup, const FrameState* vehicleFrame);

    // ControlModule::NavAttitude.
    void AddSample(uint8_t axis, uint16_t kind, double value) override;
    // Clears the flags, the calibration and the counters; zeroes, scale and the page's modes stay.
    void Reset() override;
    void SetSamplePeriod(double seconds) override;
    // The bias learnt on axis 0 (pitch), 1 (roll) or 2 (yaw); 0 past them.
    double RateBias(uint8_t axis) override;
    void AddStatusBits(uint32_t bits) override { StatusWord |= bits; }

    void Update(double dt, bool learnAllowed, bool zeroLearning);
    bool IsCalibrated() const { return calibrated_; }
    // Ticks of the last sample: it changes with every sample.
    uint32_t LastSampleTime() const { return lastSampleTime_; }
    bool NoTiltCorrection() const { return noTiltCorrection_; }
    bool FlagA() const { return flagA_; }
    float CalibrationTimeLeft() const { return timeLeft_; }

    // The nav step's inputs.
    void SetZeroes(double pitch, double roll);
    void SetYawScale(double scale);
    void SetYawReference(double degrees, bool valid);
    // Reference-rate mode with a reference rate on every axis, or off.
    void SetReferenceRateMode(bool on, double rate);

    Axis X; // pitch
    Axis Y; // roll
    Axis Z; // yaw
    uint32_t StatusWord = 0;
    int32_t MountingRow = kMountingRow;
    int32_t MountingColumn = kMountingColumn;
    bool LearnHold = false;
    bool TestMode = false;

private:
    void RateStep(Axis& axis, bool smoothed);
    void IncrementStep(Axis& axis);
    void YawCoupling();
    void Average(Axis& axis, double dt);
    void RestartAveraging();

    const NodeSetup* vehicleSetup_ = nullptr;
    const FrameState* vehicleFrame_ = nullptr;
    bool flagA_ = false;
    bool noTiltCorrection_ = false;
    bool calibrated_ = false;
    float timeLeft_ = kCalibrationSeconds;
    float samplePeriod_ = 0.04f;
    uint32_t lastSampleTime_ = 0;
    bool haveYawAngle_ = false;
    double rememberedYaw_ = 0;
};

// Values each with its time, oldest first; the front is the newest value that is at least the delay old.
class DelayLine {
public:
    struct _Value {
        double Value = 0;
        uint32_t Time = 0; // TickMicroseconds

        void Assign(const _Value& other) { *this = other; }
    };

    explicit DelayLine(float delay = 0.0f) : Delay(delay) {}

    uint32_t Count() const { return values_.Count(); }
    // Entry index, created on first access.
    _Value& At(uint32_t index) { return values_.At(index); }
    // Drops the leading entries while a later one is itself older than the delay; the first value, or 0
    // when empty.
    double Front();

    float Delay; // seconds

private:
    UArraySmall<_Value> values_;
};
