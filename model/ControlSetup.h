#pragma once

// The CAN bus stack records that the setup records store: module identifiers, the controller function
// interface with its output setup and the valve temperature table, and the sprayer section record, plus
// the two role bindings the setups ask about. They live here because the setups are read before the CAN
// stack is built; the stack's other function interfaces derive from ControlModule::Base.

#include "UArray.h"

#include <atomic>
#include <cstdint>

class UItem;

namespace CAN {

class Module;

// A 29-bit extended identifier. The own bus splits it into a standard part (the top 11 bits, the message
// code) and an extension (the low 18 bits, the node number). J1939 and ISO 11783 read the same value by
// bytes: source address, PDU specific (destination or group extension), PDU format, then priority and
// data page.
struct ID {
    static constexpr uint32_t kExtensionMask = 0x3FFFF;
    static constexpr uint8_t kGlobalAddress = 0xFF;

    constexpr ID() = default;
    constexpr explicit ID(uint32_t raw) : value(raw) {}
    constexpr ID(uint16_t standard, uint32_t extension) : value((uint32_t(standard) << 18) | extension) {}

    ID& Set(uint32_t raw) {
        value = raw;
        return *this;
    }
    constexpr uint32_t Value() const { return value; }
    constexpr uint16_t Standard() const { return uint16_t(value >> 18); }
    constexpr uint32_t Extension() const { return value & kExtensionMask; }
    friend constexpr bool operator==(ID a, ID b) { return a.value == b.value; }

    constexpr uint8_t SourceAddress() const { return uint8_t(value); }
    constexpr uint8_t PduSpecific() const { return uint8_t(value >> 8); }
    constexpr uint8_t PduFormat() const { return uint8_t(value >> 16); }
    constexpr uint8_t DataPage() const { return uint8_t((value >> 24) & 1); }
    constexpr uint8_t Priority() const { return uint8_t((value >> 26) & 7); }

    // "sID" (the standard part) and "eID" (the extension); missing keys read as 0. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    uint32_t value = 0;
};

} // namespace CAN

namespace ControlModule {

// Root of the function interfaces through which guidance, the control roles and the pages use a CAN
// device. A driver derives from its bus-side module class and from the interfaces it offers; what an
// interface answers here is what a driver that does not override it answers.
class Base {
public:
    virtual ~Base() = default;
    // Copies the driver's settings into a driver of the same class, creating it when target is empty.
    virtual void CopyTo(Base*& target) { (void)target; }
    // Starts the driver once it is bound to a role.
    virtual bool Start() { return false; }
    // The driver's settings under the role's "Control" node.
    virtual bool Serialize(UItem& node, uint8_t write) {
        (void)node;
        (void)write;
        return false;
    }
};

// A steering or valve controller.
class Control : public Base {
public:
    // One controller output, in the controller's raw 16-bit units.
    struct OutputSetup {
        uint16_t ErrorSpan = 1280;
        uint16_t Min = 0;
        uint16_t Max = 0xFFFF;
        int16_t Offset = 0;
        uint16_t Threshold = 0;
        bool Reverse = false;
    };

    // A controller's setup record: held once by the vehicle setup and four times by the implement setup.
    struct Setup {
        uint16_t Limit = 0; // override limit
        // Set by a driver whose controller reported an empty setup: its next download sends the full output
        // range. Not stored; every read and write clears it.
        uint8_t Blank = 0;
        OutputSetup Output;
        OutputSetup Output1;
        uint16_t Working[3] = {0, 0x8001, 0x7FFF}; // the drivers' own values, not stored
        bool InputReverse = false;
        uint8_t ManualRate = 0;

        void SetDefaults() { *this = Setup(); }
        void Assign(const Setup& other) { *this = other; }

        // "Override" "Limit"; "Output" and "Output1" each "Max", "Min", "Offset", "Threshold", "ErrorSpan",
        // "Reverse"; "Input" "Reverse"; "Manual" "Rate". Missing keys take the defaults above. Gives true.
        bool Serialize(UItem& node, uint8_t write);
    };

    struct TempPoint {
        double Temperature = 0;
        double Percent = 0;

        void Assign(const TempPoint& other) { *this = other; }
    };

    // Valve temperature compensation, in ascending temperature order. A new list holds no storage.
    struct TempList : UArraySmall<TempPoint> {
        // The points as the node's children, each with "Temperature" and "Percent" (default 0). Gives true.
        bool Serialize(UItem& node, uint8_t write);
    };

    virtual bool IsOutputOn() { return false; }
    virtual bool IsOutput1On() { return false; }
    virtual bool IsAnyOutputOn() { return false; }
    virtual bool IsPowered() { return false; }
    virtual bool IsEngaged(bool automaticOnly) {
        (void)automaticOnly;
        return false;
    }
    virtual bool IsFault() { return false; }
    virtual bool IsUnavailable() { return false; }
    virtual bool IsAuxiliaryOn() { return false; }
    virtual bool CanEngage() { return !IsFault() && !IsUnavailable(); }
    virtual bool UsesEngageMode2() { return false; }
    virtual bool IsModeActive() { return false; }
    // direction -1, 0 or +1.
    virtual void Turn(int direction) { (void)direction; }
    virtual bool SetEngage(uint8_t mode) {
        (void)mode;
        return false;
    }
    // With skip set a driver leaves its output as it is.
    virtual bool SetRate(double percent, bool skip) {
        (void)percent;
        (void)skip;
        return false;
    }
    virtual bool SetTarget(double value) {
        (void)value;
        return false;
    }
    virtual double Reading1() { return -1.0; }
    virtual double Reading2() { return -1.0; }

    // The steering output (percent) with the table's offset at the temperature: the output range 0..100
    // is mapped onto f..100, keeping its sign, where f is the percent of the last point at or below the
    // temperature (only 0 < f < 90 counts). Outputs below 1 % pass unchanged; the result lies in -100..100.
    static double ApplyTemperatureOffset(const TempList& table, double output, double temperature);
};

} // namespace ControlModule

// A section as the ISO sprayer driver reports it.
struct JactoSectionType {
    uint8_t NozzleCount = 0;
    double Width = 0; // metres
};

// Role bindings, set by the CAN role binding and cleared when it lets the modules go. Read from the
// guidance thread and the pages, hence atomic.
extern std::atomic<CAN::Module*> KorvexVehicleModule; // the Korvex controller bound to vehicle steering
extern std::atomic<CAN::Module*> ImplementRoleModule; // the module bound to the implement-side role

bool HasKorvexVehicleModule();
bool HasImplementRoleModule();
