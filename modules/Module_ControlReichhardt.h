#pragma once

// The Reichhardt steering controller on the vehicle: eight-byte proprietary J1939 frames, a controller
// that positions the steering itself and reports its position in counts. It is driven like the own
// controller; its position becomes the angle reading, offset by a bias that the driver adapts while the
// guidance feeds it wheel angles derived from the yaw rate. The command frame goes out every 50 ms.

#include "Module_Control.h"

#include <atomic>
#include <cstdint>

namespace CAN::Ordanix {

class Module_ControlReichhardt : public Module_Control {
public:
    static constexpr uint16_t kStandardPart = 827;
    static constexpr uint16_t kCentre = 32128;
    static constexpr uint16_t kMaxPosition = 64255;
    static constexpr uint32_t kCommandMicroseconds = 50000;
    static constexpr uint8_t kLimitParameter = 10;
    static constexpr uint32_t kMaxLimit = 10000;

    // What the vehicle setup page shows: the measured position, the commanded position from the centre,
    // the adapted bias and the measured angle in counts.
    struct Diagnostics {
        std::atomic<int32_t> MeasuredPosition{0};
        std::atomic<int32_t> CommandedPosition{0};
        std::atomic<int32_t> Bias{0};
        std::atomic<int32_t> AngleCounts{0};
    };
    static Diagnostics Display;

    bool HasBuiltInAngleSensor() override { return true; }
    bool IsModeActive() override { return drive_.engageWatch; }
    // Gives IsPowered.
    bool SetEngage(uint8_t mode) override;
    bool SetRate(double percent, bool skip) override;
    bool SetTarget(double value) override;
    bool CanReverseInput() override { return false; }
    bool DownloadSetup() override;
    bool RequestSetup() override;
    bool IsVersionBelow4() override { return false; }
    void CopyTo(ControlModule::Base*& target) override;
    uint64_t TypeCode() override { return 0xEF1C03; }
    bool SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) override;
    bool Start() override;
    // Refuses frames of other PDU formats and frames shorter than 8 bytes.
    bool Receive(const CAN::Frame& frame) override;
    bool Update() override;
    // The setup alone.
    bool Serialize(UItem& node, uint8_t write) override;
    UString StatusText() override;

    // The angle side: the controller converts its counts itself, and the guidance leaves out its
    // integral term.
    bool State() override { return true; }
    void Set(double a, double b) override {
        (void)b;
        SetMeasuredAngle(a);
    }
    void ResetAngleEstimate() override { Recentre(); }
    bool HasOwnConversion() override { return true; }
    // Degrees to counts (40 a degree) with towardsModule set, else counts to degrees.
    double ConvertAngle(double value, bool towardsModule) override;

    // A measured steering angle in degrees, from which the bias adapts.
    void SetMeasuredAngle(double degrees);
    // Sends the command with its flag set, then clears the bias.
    void Recentre();
    void Assign(const Module_Control& other) override;

    uint16_t PositionDemand() const { return drive_.positionDemand; }
    double Bias() const { return drive_.bias; }
    double MeasuredPosition() const { return drive_.measuredPosition; }

protected:
    CAN::ID ControllerId();
    // The eight bytes with byte 0 set to 3.
    bool SendFrame(uint8_t (&bytes)[8]);
    bool SendCommand(bool flag);
    bool WriteParameter(uint8_t index, uint8_t operation, uint32_t value);
    // floor(32128.5 - counts + bias) within 0..64255.
    void SetDemand(double counts);

private:
    // What a copy takes over.
    struct DriveState {
        uint32_t sendTimer = 0;
        bool timerStarted = false;
        bool engageWatch = false;
        uint32_t engageTime = 0;
        uint16_t positionDemand = kCentre;
        bool engaged = false;        // the engage state the driver commands
        double measuredPosition = 0; // counts from the centre
        double bias = 0;
        double lastAngle = 0; // degrees x 10/9
    } drive_;
    // When the last measured angle came; the first one only starts it.
    bool angleClockStarted_ = false;
    uint32_t angleTime_ = 0;
};

} // namespace CAN::Ordanix
