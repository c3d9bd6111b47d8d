#pragma once

// The drivers of steering devices of other makers on the ISO bus: the Sauer-Danfoss PVED-CL valve, the
// AGCO MT, Fendt and Lexion steering interfaces, the Topcon steering-wheel motor and the Trimble
// EZ-Steer unit. "Node" is the driver's own address, "device" the address it commands.
//
// Everything here runs on the guidance thread inside the bus service.

#include "ISOModule.h"
#include "UAngle.h"
#include "UArray.h"
#include "UString.h"

#include <cstdint>
#include <vector>

class UItem;

namespace CAN::ISO {

// The curvature code of k 1/km: (k + 8032) x 4 within 0..0xFAFF.
uint16_t CurvatureCode(double k);

// A broadcast announcement of a parameter group: the connection-management frame and the data-transfer
// frames, each of 7 payload bytes, the last padded with 0xFF.
std::vector<Frame> Broadcast(uint8_t priority, uint8_t sourceAddress, uint32_t pgn,
                             const std::vector<uint8_t>& payload);

// A broadcast announcement sent in steps that the driver's tick advances through the time seam: the frames
// not paced go out at once after the one before them, each paced one (the data packets) at least 50 ms
// after it, as the transport protocol asks (50 to 200 ms).
class PacedBroadcast {
public:
    static constexpr uint32_t kPacketMicroseconds = 50000;

    void Add(const Frame& frame, bool paced);
    // Sends what is due through the module; the list empties once the last frame has gone.
    void Step(Module& module);
    bool IsActive() const { return next_ < steps_.size(); }

private:
    struct Entry {
        Frame frame;
        bool paced;
    };
    std::vector<Entry> steps_;
    size_t next_ = 0;
    uint32_t last_ = 0;
};

// Identifies a device to the machine: the group whose broadcast carries the identification.
constexpr uint32_t kIdentificationGroup = 0xFEDA;
// How long a silent machine waits before the identification is repeated.
constexpr uint32_t kIdentifyMicroseconds = 5000000;

class Module_SD_PVED_CL : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0x0102030100860029ull;
    static constexpr uint16_t kParameterReply = 4001;
    static constexpr const char* kLogName = "PVED_CL.csv";
    // The parameter log starts over (the older part kept beside it) past this size.
    static constexpr uintmax_t kLogLimitBytes = 1024 * 1024;

    struct ParameterType {
        uint16_t Number = 0;
        uint32_t Value = 0;
        void Assign(const ParameterType& other) { *this = other; }
    };

    Module_SD_PVED_CL();
    uint64_t TypeCode() override { return kName; }
    bool Receive(const Frame& frame) override;
    void SendCommand() override;
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

    UArraySmall<ParameterType> Parameters;
    uint16_t RequestIndex = 0;

protected:
    // Bits 0-1 of its status confirm the engagement; they count as fault2 but do not block it.
    bool DeviceFault() override { return Fault; }
    const char* DriverName() override { return "PVED-CL"; }

private:
    void LogParameter(uint16_t number, uint32_t value);
};

class Module_AGCO_MT : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0xFC07950E00170090ull;

    Module_AGCO_MT();
    uint64_t TypeCode() override { return kName; }
    bool Receive(const Frame& frame) override;
    void SendCommand() override;
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

protected:
    const char* DriverName() override { return "AGCO MT"; }
};

class Module_AGCO_Fendt : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0x0000A00800170220ull;

    Module_AGCO_Fendt();
    uint64_t TypeCode() override { return kName; }
    bool Receive(const Frame& frame) override;
    // The claim and the commands, then the identification broadcast's next packet when it is due.
    bool Tick() override;
    void SendCommand() override;
    int16_t Value() override { return Reading2; }
    bool SetTarget(double value) override;
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

protected:
    const char* DriverName() override { return "Fendt"; }

private:
    bool identified_ = false;
    uint32_t identifyTime_ = 0;
    PacedBroadcast identification_;
};

class Module_AGCO_Lexion : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0x0000A00800170221ull;
    // The address the Lexion's curvature commands come from, claimed with the second NAME.
    static constexpr uint8_t kCommandAddress = 28;
    static constexpr uint8_t kValveAddress = 19;
    static constexpr uint32_t kCurvatureMicroseconds = 100000;

    Module_AGCO_Lexion();
    uint64_t TypeCode() override { return kName; }
    bool Receive(const Frame& frame) override;
    // The claim and the commands, then the identification broadcast's next packet when it is due.
    bool Tick() override;
    void SendCommand() override;
    int16_t Value() override { return Reading2; }
    bool SetTarget(double value) override;
    // Not without the second NAME: no command could go out.
    bool CanEngage() override;
    // The machine's override answer, which the role asks.
    bool LexionOverride() { return FlagC; }
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

protected:
    const char* DriverName() override { return "Lexion"; }

private:
    bool previousBit2_ = false;
    bool identified_ = false;
    uint32_t identifyTime_ = 0;
    PacedBroadcast identification_;
    bool curvatureStarted_ = false;
    uint32_t curvatureTime_ = 0;
};

// A steering-wheel motor that only reports its turns: the driver keeps an angle estimate that the turns
// move and the reference angle draws back.
class Module_Topcon_MDU : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0x0000A00800170285ull;
    static constexpr uint32_t kTurnId = 0x06006F68;

    Module_Topcon_MDU();
    uint64_t TypeCode() override { return kName; }
    bool Tick() override;
    bool Receive(const Frame& frame) override;
    bool SetTarget(double value) override {
        (void)value;
        return true;
    }

    int16_t Value() override;
    bool State() override { return true; }
    void Set(double a, double b) override;
    void ResetAngleEstimate() override { Estimate = UDegree(0.0); }
    bool HasOwnConversion() override { return true; }
    double ConvertAngle(double value, bool towardsModule) override {
        return towardsModule ? value * 100.0 : value / 100.0;
    }
    bool IsEngageSwitchOn() override { return Fault; }
    bool IsOverride() override { return FlagC; }
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

    UDegree Estimate;
    UDegree ReferenceAngle;

protected:
    const char* DriverName() override { return "Topcon MDU"; }

private:
    bool ticked_ = false;
    uint32_t tickTime_ = 0;
};

class Module_Trimble_EZSteer : public Module_Active, public ControlModule::Control {
public:
    static constexpr uint64_t kName = 0xFC07950E00170092ull;
    static constexpr uint32_t kCommandMicroseconds = 200000;

    Module_Trimble_EZSteer();
    uint64_t TypeCode() override { return kName; }
    bool Tick() override;
    bool Receive(const Frame& frame) override;
    bool Start() override { return true; }
    // Stores the value, as a 16-bit number, times 100. Gives true.
    bool SetRate(double value, bool skip) override;
    uint32_t ZeroQuery() { return 0; }

    uint8_t DeviceAddress = 83;
    uint32_t CommandTime = 0;
    int32_t RateValue = 0;
    // Nothing in the program engages the unit yet; its commands go out only while this is set.
    bool Engaged = false;
    int32_t Reading = 0;
    uint32_t ReadingTime = 0;

private:
    bool commandStarted_ = false;
};

} // namespace CAN::ISO
