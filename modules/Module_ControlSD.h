#pragma once

// The Sauer-Danfoss electro-hydraulic steering valve, on the vehicle or on the implement, spoken to
// through numbered parameters over proprietary J1939 frames. The driver writes the spool demand every
// 50 ms, reads the valve's status with it and its two readings every second, composes the own
// controller's status word from the valve's replies, and watches each engage as the own controller does.
// Its engage writes, start-up and setup download are sequences with pauses that its update advances;
// a switch-off goes out at once and drops any engage writes still waiting.

#include "Module_Control.h"

#include <cstdint>

namespace CAN::Ordanix {

class Module_ControlSD : public Module_Control {
public:
    enum : uint16_t {
        kSpoolDemand = 4096,
        kEngageParameter = 4097,
        kStartParameter = 4098,
        kModeParameter = 1025,
        kReading1Parameter = 2304,
        kReading2Parameter = 2305,
        kStoreParameter = 65535,
    };
    // Identifier standard part of the valve's frames: priority 3, proprietary A.
    static constexpr uint16_t kStandardPart = 827;
    static constexpr uint32_t kFastMicroseconds = 50000;
    static constexpr uint32_t kSlowMicroseconds = 1000000;
    // Status replies without the engaged bit that an engaged valve is allowed.
    static constexpr uint8_t kGraceReplies = 10;
    static constexpr uint8_t kImplementScaleControlType = 2;

    bool HasBuiltInSwitch() override { return true; }
    bool HasBuiltInAngleSensor() override { return true; }
    bool IsOutputOn() override;
    bool IsOutput1On() override;
    bool IsFault() override { return (ErrorWord & kFaultBit) != 0; }
    bool IsUnavailable() override { return (ErrorWord & kUnavailableBit) != 0; }
    bool IsAuxiliaryOn() override { return (StatusWord & 0x0008) != 0; }
    bool UsesEngageMode2() override { return false; }
    bool IsModeActive() override { return valve_.watchMask != 0; }
    // Gives IsPowered.
    bool SetEngage(uint8_t mode) override;
    bool SetRate(double percent, bool skip) override;
    bool SetTarget(double value) override;
    bool IsEngageSwitchOn() override { return (StatusWord & 0x0020) != 0; }
    bool IsOverride() override { return (StatusWord & 0x0010) != 0; }
    bool CanReverseInput() override { return true; }
    bool DownloadSetup() override;
    bool RequestSetup() override;
    bool IsVersionBelow4() override { return false; }
    void Assign(const Module_Control& other) override;
    // A copy is a vehicle valve driver, of either class.
    void CopyTo(ControlModule::Base*& target) override;
    uint64_t TypeCode() override { return 0xEF011D; }
    bool IsImplementController() override { return false; }
    bool SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) override;
    bool Start() override;
    // Refuses frames of other PDU formats and frames shorter than 4 bytes.
    bool Receive(const CAN::Frame& frame) override;
    bool Update() override;
    // The setup alone.
    bool Serialize(UItem& node, uint8_t write) override;
    UString StatusText() override;

    // The start word alone, written while the engage button is held.
    bool WriteStartWord();
    bool ReadParameter(uint16_t parameter);
    bool WriteParameter(uint16_t parameter, uint16_t value);

    // The voltage scale of the download and the read-back: centre and span.
    int32_t ScaleCentre();
    int32_t ScaleSpan();

protected:
    CAN::Frame ReadFrame(uint16_t parameter);
    CAN::Frame WriteFrame(uint16_t parameter, uint16_t value);
    CAN::ID ValveId();
    void ComposeStatus(uint16_t value);
    void ReadBack(uint16_t parameter, uint16_t value);

    // What a copy takes over.
    struct ValveState {
        bool engaged = false; // the engage state the driver commands
        uint8_t grace = 0;    // status replies without the engaged bit while engaged
        uint32_t fastTimer = 0;
        uint32_t slowTimer = 0;
        bool timersStarted = false;
        uint16_t watchMask = 0;
        uint16_t watchExpected = 0;
        uint32_t watchTime = 0;
        int16_t spoolDemand = 0;
    } valve_;
    // Replies 311 and 312 of a read-back, kept for the 313 that follows.
    int32_t scratch1_ = 0;
    int32_t scratch2_ = 0;
    // Engage writes; a switch-off drops what is left of them.
    SendSequence engageSteps_;
};

class Module_ControlSD_Implement : public Module_ControlSD {
public:
    uint64_t TypeCode() override { return 0xEF011E; }
    bool IsImplementController() override { return true; }
};

} // namespace CAN::Ordanix
