#pragma once

// The self-propelled sprayers of other makers on the ISO bus. The EUSprayer driver steers the machine by
// curvature like the steering drivers, learns the boom's section widths by a chain of requests, and sends
// the sections, the target rate, the master switch and the ground speed. The Jacto driver exchanges the
// section layout, section states, rate, master, time, date and speed with its sprayer. Both write into
// the guidance engine's running implement and report the machine's travel direction.
//
// Everything here runs on the guidance thread inside the bus service.

#include "Bits256.h"
#include "ISOModule.h"
#include "UArray.h"

#include <cstdint>

class ApplicatorType;
class ImplementType;

namespace CAN::ISO {

// What the sprayers report of the machine, for the vehicle guidance node; a direction report older than
// 5 s counts as absent there.
struct MachineReport {
    bool DirectionValid = false;
    uint32_t DirectionTime = 0;
    int8_t Direction = 0; // -1, 0 or +1
    double Angle = 0;     // degrees, from the Jacto sprayer
    // The sprayer's section layout differs from the implement's: the implement wants setting up again.
    bool ImplementChanged = false;
    // The flag the Jacto sprayer is sent with its status (address 88); the display sets it.
    uint8_t DisplayFlag = 0;
};
// The guidance thread's one report.
MachineReport& Machine();

struct EUSprayerSectionType {
    float Width = 0; // m
    float Rate = 0;
};

// The rate as the boom computer takes it: a 16-bit mantissa and a decimal exponent of 0 to -3.
void EncodeRate(double rate, uint16_t& mantissa, int8_t& exponent);

class Module_EUSprayer : public Module_CAN_ISO {
public:
    static constexpr uint64_t kName = 0xFC07950E00170093ull;
    static constexpr uint8_t kOwnAddress = 28;
    static constexpr uint8_t kSteering = 19;
    static constexpr uint8_t kMachine = 96;
    static constexpr uint8_t kBoom = 97;
    static constexpr uint8_t kBoomSource = 98;
    static constexpr uint32_t kCurvatureMicroseconds = 20000;
    static constexpr uint32_t kPeriodMicroseconds = 1000000;

    Module_EUSprayer() { Node = kOwnAddress; }

    uint64_t TypeCode() override { return kName; }
    // The claim handling, then the machine status, guidance status and boom computer; never handled.
    bool Receive(const Frame& frame) override;
    // The claim, then the curvature command, the 1-s speed message and the boom messages.
    bool Tick() override;
    // The exact value kept beside the truncated one. Gives true.
    bool SetTarget(double value) override;
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

    // The switch side: no engage switch or override of its own.
    uint8_t SectionCount() const { return sectionCount_; }
    const UArraySmall<EUSprayerSectionType>& Sections() const { return sections_; }

protected:
    const char* DriverName() override { return "EUSprayer"; }

private:
    void BoomMessage(const uint8_t* data, uint8_t length);
    void Boom(const Frame& frame);
    void SectionSync();

    uint8_t sectionCount_ = 0;
    UArraySmall<EUSprayerSectionType> sections_;
    Bits256 lastMask_;
    bool widthsRequested_ = false;
    bool lastEngaged_ = false;
    bool lastMaster_ = false;
    float lastRate_ = 0;
    uint32_t periodTime_ = 0;
    bool started_ = false;
    bool curvatureSent_ = false;
    uint32_t curvatureTime_ = 0;
    bool speedEngaged_ = false;
};

class Module_Jacto_Spray : public Module_CAN_ISO {
public:
    static constexpr uint8_t kOwnAddress = 16;
    static constexpr uint32_t kPeriodMicroseconds = 500000;
    static constexpr uint32_t kMachineAngleId = 0x1DFFFFFF;

    struct Section {
        uint8_t NozzleCount = 0;
        double Width = 0;
        bool CountValid = false;
        bool WidthValid = false;
    };

    Module_Jacto_Spray() { Node = kOwnAddress; }

    // The NAME of the "ISO" "JactoName" setting; 0 while it is not set.
    uint64_t TypeCode() override;
    // Silent, with a status saying why, while no NAME is set: the sprayer's NAME is the maker's.
    bool Tick() override;
    bool Receive(const Frame& frame) override;
    void CopyTo(ControlModule::Base*& target) override { CopyInto(*this, target); }
    void TransferLink(Module*& target) override { TransferInto(*this, target); }

    const Section& SectionAt(uint8_t index) const { return sections_[index & 7]; }

protected:
    const char* DriverName() override { return "Jacto"; }

private:
    bool Name(uint64_t& name);
    void SectionSync();
    uint16_t NozzleField(const Bits256& mask, uint8_t section) const;
    void SendTo(uint8_t address, const uint8_t (&data)[8]);

    Section sections_[8];
    bool started_ = false;
    Bits256 lastMask_;
    uint32_t periodTime_ = 0;
    bool second_ = false;
    uint8_t counter_ = 0;
};

} // namespace CAN::ISO
