#pragma once

// The few CAN bus stack records that the setup records store: a controller's output setup, the valve
// temperature table, module identifiers and the sprayer section record, plus the two role bindings the
// setups ask about. They live here because the setups are read before the CAN stack is built; the stack
// adds its own behaviour to them.

#include "UArray.h"

#include <atomic>
#include <cstdint>

class UItem;

namespace CAN {

class Module;

// A 29-bit extended identifier. The own bus splits it into a standard part (the top 11 bits, the message
// code) and an extension (the low 18 bits, the node number).
struct ID {
    static constexpr uint32_t kExtensionMask = 0x3FFFF;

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

    // "sID" (the standard part) and "eID" (the extension); missing keys read as 0. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    uint32_t value = 0;
};

} // namespace CAN

namespace ControlModule {

// The controller function interface. Only its setup records live here, below the CAN stack that
// completes the interface.
class Control {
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
    OutputSetup Output;
    OutputSetup Output1;
    bool InputReverse = false;
    uint8_t ManualRate = 0;

    // "Override" "Limit"; "Output" and "Output1" each "Max", "Min", "Offset", "Threshold", "ErrorSpan",
    // "Reverse"; "Input" "Reverse"; "Manual" "Rate". Missing keys take the defaults above. Gives true.
    bool Serialize(UItem& node, uint8_t write);
};

struct TempPoint {
    double Temperature = 0;
    double Percent = 0;
};

// Valve temperature compensation, in ascending temperature order. A new list holds no storage.
struct TempList : UArraySmall<TempPoint> {
    // The points as the node's children, each with "Temperature" and "Percent" (default 0). Gives true.
    bool Serialize(UItem& node, uint8_t write);
};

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
