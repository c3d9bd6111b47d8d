#pragma once

// The maker's small own-bus modules that each measure or show one thing: the engage switch, the
// wheel-angle sensor, the temperature sensor, the lightbar, the spray section modules, the external
// (hitch) input and the cane-yield module. Each driver asks its module for one periodic message, keeps
// the last values and shows them through one function interface; the roles reach them only through
// that interface. The link is the own-bus link-state machine of the base.
//
// Everything here runs on the guidance thread.

#include "CANFrame.h"
#include "CANModule.h"
#include "ControlModule.h"
#include "Module_Control.h"
#include "UString.h"

#include <cstdint>

class UItem;

namespace CAN::Ordanix {

// The message code that the lightbar and the spray modules take their commands on.
constexpr uint16_t kSimpleCommandMessage = 144;

// Writing stores "Address" = the node number; nothing is read. Gives true.
bool SerializeAddress(UItem& node, uint8_t write, uint32_t address);

// Data word n (bytes 2n and 2n + 1, little-endian) of a module's message, as the driver reads it.
inline int16_t SignedWord(const CAN::Frame& frame, uint8_t n) {
    return int16_t(CAN::ReadLE16(frame, uint8_t(2 * n)));
}
inline uint16_t UnsignedWord(const CAN::Frame& frame, uint8_t n) {
    return CAN::ReadLE16(frame, uint8_t(2 * n));
}

// What the simple modules share: the start stops the module's periodic messages and asks for the one
// message the driver reads, every frame is taken and only that message is read, the node number is the
// one setting, and a copy is the whole module (link, version value, link state and values) in a module
// of the same class.
template <class Interface, class Self>
class Module_Simple : public virtual CAN::Module_Ordanix, public Interface {
public:
    // The status text's prefix; the message read and the period it is asked for (code 0: none); whether
    // the port's receive filter is registered for it.
    Module_Simple(const char* prefix, uint16_t code, double period, bool filter = false)
        : prefix_(prefix), code_(code), period_(period), filter_(filter) {}

    bool IsOwnBusModule() override { return true; }
    bool Start() override {
        RequestPeriodic(0, 0);
        RemoveFilter(0);
        if (code_ != 0) {
            if (filter_) AddFilter(code_);
            RequestPeriodic(code_, period_);
        }
        return true;
    }
    bool Receive(const CAN::Frame& frame) override {
        // A remote request carries no data.
        if (code_ != 0 && frame.Remote == 0 && frame.Identifier.Standard() == code_) Decode(frame);
        return true;
    }
    bool Serialize(UItem& node, uint8_t write) override { return SerializeAddress(node, write, Node); }
    void CopyTo(ControlModule::Base*& target) override { CopyInto<Self>(target); }
    UString StatusText() override { return OwnBusStatusText(prefix_, *this); }

protected:
    // The driver's message; one too short for its words leaves the values as they are.
    virtual void Decode(const CAN::Frame& frame) { (void)frame; }
    // Into target when it is a T, or into a new T when it is empty; a target of another class is left
    // alone.
    template <class T> void CopyInto(ControlModule::Base*& target) {
        T* copy = target != nullptr ? dynamic_cast<T*>(target) : nullptr;
        if (target == nullptr) {
            copy = new T;
            target = copy;
        }
        if (copy != nullptr && copy != this) *copy = static_cast<const T&>(*this);
    }

private:
    const char* prefix_;
    uint16_t code_;
    double period_;
    bool filter_;
};

// The engage switch box: the engage input and the override input.
class Module_Switch : public Module_Simple<ControlModule::Switch, Module_Switch> {
public:
    static constexpr uint16_t kInputMessage = 17;
    static constexpr uint16_t kEngageBit = 0x20;
    static constexpr uint16_t kOverrideBit = 0x10;

    Module_Switch() : Module_Simple("Switch", kInputMessage, 0.1) {}
    uint64_t TypeCode() override { return 64; }
    bool IsEngageSwitchOn() override { return (Input & kEngageBit) != 0; }
    bool IsOverride() override { return (Input & kOverrideBit) != 0; }

    uint16_t Input = 0;

protected:
    void Decode(const CAN::Frame& frame) override;
};

// The same box serving the implement.
class Module_Switch_Implement : public Module_Switch {
public:
    uint64_t TypeCode() override { return 65; }
    void CopyTo(ControlModule::Base*& target) override { CopyInto<Module_Switch_Implement>(target); }
};

// The wheel-angle sensor.
class Module_Angle : public Module_Simple<ControlModule::Angle_Sensor, Module_Angle> {
public:
    static constexpr uint16_t kAngleMessage = 16;

    Module_Angle() : Module_Simple("Sensor", kAngleMessage, 0.02, true) {}
    uint64_t TypeCode() override { return 16; }
    int16_t Value() override { return Reading; }

    int16_t Reading = 0;
    uint16_t Words[2] = {};

protected:
    void Decode(const CAN::Frame& frame) override;
};

// The temperature sensor: hundredths of a degree Celsius.
class Module_Temperature : public Module_Simple<ControlModule::Temperature_Sensor, Module_Temperature> {
public:
    static constexpr uint16_t kTemperatureMessage = 16;

    Module_Temperature() : Module_Simple("Temperature", kTemperatureMessage, 2.0) {}
    uint64_t TypeCode() override { return 18; }
    double Temperature() override { return Celsius; }

    double Celsius = 0.0;

protected:
    void Decode(const CAN::Frame& frame) override;
};

// The lightbar: 32 LEDs, the centre pair at bits 15 and 16. It reports nothing.
class Module_Lightbar : public Module_Simple<ControlModule::Lightbar, Module_Lightbar> {
public:
    Module_Lightbar() : Module_Simple("Lightbar", 0, 0.0) {}
    uint64_t TypeCode() override { return 32; }
    // Bit 0 the first LED; false without a port.
    bool SetLeds(uint32_t mask) override;
    // Every 1/1.5 of the deviation moves the lit pair by one LED, up to 16 each way.
    bool ShowDeviation(double value) override;

    // The pattern of a deviation.
    static uint32_t DeviationPattern(double value);
};

// The spray section module of five sections.
class Module_Mistraven : public Module_Simple<ControlModule::Spray, Module_Mistraven> {
public:
    static constexpr uint16_t kStateMessage = 17;

    Module_Mistraven() : Module_Simple("Spray", kStateMessage, 0.2) {}
    uint64_t TypeCode() override { return 112; }
    // Kept, and sent to the module when it has a port.
    void SetSections(uint32_t mask) override;
    uint32_t Sections() override { return Reported; }
    uint16_t SectionCount() override { return 5; }

    uint32_t Commanded = 0;
    uint32_t Reported = 0;

protected:
    void Decode(const CAN::Frame& frame) override;
};

// The second spray section module.
class Module_Mistraven_1 : public Module_Mistraven {
public:
    uint64_t TypeCode() override { return 113; }
    void CopyTo(ControlModule::Base*& target) override { CopyInto<Module_Mistraven_1>(target); }
};

// The external input, the hitch switch.
class Module_ExtInput : public Module_Simple<ControlModule::ExtInput, Module_ExtInput> {
public:
    static constexpr uint16_t kInputMessage = 17;

    Module_ExtInput() : Module_Simple("HitchSwitch", kInputMessage, 0.2) {}
    uint64_t TypeCode() override { return 66; }
    virtual bool IsInputClear() { return Input == 0; }
    virtual bool IsInputSet() { return Input != 0; }
    virtual bool IsInputOff() { return IsInputClear(); }

    uint16_t Input = 0;

protected:
    void Decode(const CAN::Frame& frame) override;
};

// The cane-yield module: three readings that the concrete class keeps for whoever reads them.
class Module_YieldCane : public Module_Simple<ControlModule::YieldCane, Module_YieldCane> {
public:
    static constexpr uint16_t kReadingMessage = 16;

    Module_YieldCane() : Module_Simple("YieldCane", kReadingMessage, 0.1) {}
    uint64_t TypeCode() override { return 96; }

    double Readings[3] = {};

protected:
    void Decode(const CAN::Frame& frame) override;
};

} // namespace CAN::Ordanix
