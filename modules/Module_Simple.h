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
#include "UString.h"

#include <cstdint>

class UItem;

namespace CAN::Ordanix {

// The message code that the lightbar and the spray modules take their commands on.
constexpr uint16_t kSimpleCommandMessage = 144;

// Writing stores "Address" = the node number; nothing is read. Gives true.
bool SerializeAddress(UItem& node, uint8_t write, uint32_t address);

// CopyTo of the own-bus modules: the target when it is a T, or a new T when it is empty, with the link,
// the version value and the link state of source; null when the target is of another class (or source
// itself), and then nothing is copied.
template <class T> T* CopyModuleInto(const CAN::Module_Ordanix& source, ControlModule::Base*& target) {
    T* copy = target != nullptr ? dynamic_cast<T*>(target) : nullptr;
    if (target == nullptr) {
        copy = new T;
        target = copy;
    }
    if (copy == nullptr || static_cast<const CAN::Module_Ordanix*>(copy) == &source) return nullptr;
    copy->CopyLink(source);
    copy->Version = source.Version;
    copy->LinkState = source.LinkState;
    return copy;
}

// What the simple modules share: the start stops the module's periodic messages and subscribes the
// driver's own, every frame is taken and only the driver's messages are read, and the node number is
// the one setting.
template <class Interface> class Module_Simple : public virtual CAN::Module_Ordanix, public Interface {
public:
    bool IsOwnBusModule() override { return true; }
    bool Start() override {
        RequestPeriodic(0, 0);
        RemoveFilter(0);
        Subscribe();
        return true;
    }
    bool Receive(const CAN::Frame& frame) override {
        // A remote request carries no data.
        if (frame.Remote == 0) Decode(frame.Identifier.Standard(), frame);
        return true;
    }
    bool Serialize(UItem& node, uint8_t write) override { return SerializeAddress(node, write, Node); }

protected:
    // The periodic messages the driver reads.
    virtual void Subscribe() {}
    // One frame of the module; a frame too short for a message leaves the values as they are.
    virtual void Decode(uint16_t code, const CAN::Frame& frame) {
        (void)code;
        (void)frame;
    }
    static int16_t Signed(const CAN::Frame& frame, uint8_t word) {
        return int16_t(CAN::ReadLE16(frame, uint8_t(2 * word)));
    }
    static uint16_t Unsigned(const CAN::Frame& frame, uint8_t word) {
        return CAN::ReadLE16(frame, uint8_t(2 * word));
    }
};

// The engage switch box: the engage input and the override input.
class Module_Switch : public Module_Simple<ControlModule::Switch> {
public:
    static constexpr uint16_t kInputMessage = 17;
    static constexpr uint16_t kEngageBit = 0x20;
    static constexpr uint16_t kOverrideBit = 0x10;

    uint64_t TypeCode() override { return 64; }
    bool IsEngageSwitchOn() override { return (Input & kEngageBit) != 0; }
    bool IsOverride() override { return (Input & kOverrideBit) != 0; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    uint16_t Input = 0;

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

// The same box serving the implement.
class Module_Switch_Implement : public Module_Switch {
public:
    uint64_t TypeCode() override { return 65; }
    void CopyTo(ControlModule::Base*& target) override;
};

// The wheel-angle sensor.
class Module_Angle : public Module_Simple<ControlModule::Angle_Sensor> {
public:
    static constexpr uint16_t kAngleMessage = 16;

    uint64_t TypeCode() override { return 16; }
    int16_t Value() override { return Reading; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    int16_t Reading = 0;
    uint16_t Words[2] = {};

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

// The temperature sensor: hundredths of a degree Celsius.
class Module_Temperature : public Module_Simple<ControlModule::Temperature_Sensor> {
public:
    static constexpr uint16_t kTemperatureMessage = 16;

    uint64_t TypeCode() override { return 18; }
    double Temperature() override { return Celsius; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    double Celsius = 0.0;

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

// The lightbar: 32 LEDs, the centre pair at bits 15 and 16. It reports nothing.
class Module_Lightbar : public Module_Simple<ControlModule::Lightbar> {
public:
    uint64_t TypeCode() override { return 32; }
    // Bit 0 the first LED; false without a port.
    bool SetLeds(uint32_t mask) override;
    // Every 1/1.5 of the deviation moves the lit pair by one LED, up to 16 each way.
    bool ShowDeviation(double value) override;
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    // The pattern of a deviation.
    static uint32_t DeviationPattern(double value);
};

// The spray section module of five sections.
class Module_Mistraven : public Module_Simple<ControlModule::Spray> {
public:
    static constexpr uint16_t kStateMessage = 17;

    uint64_t TypeCode() override { return 112; }
    // Kept, and sent to the module when it has a port.
    void SetSections(uint32_t mask) override;
    uint32_t Sections() override { return Reported; }
    uint16_t SectionCount() override { return 5; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    uint32_t Commanded = 0;
    uint32_t Reported = 0;

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

// The second spray section module.
class Module_Mistraven_1 : public Module_Mistraven {
public:
    uint64_t TypeCode() override { return 113; }
    void CopyTo(ControlModule::Base*& target) override;
};

// The external input, the hitch switch.
class Module_ExtInput : public Module_Simple<ControlModule::ExtInput> {
public:
    static constexpr uint16_t kInputMessage = 17;

    uint64_t TypeCode() override { return 66; }
    virtual bool IsInputClear() { return Input == 0; }
    virtual bool IsInputSet() { return Input != 0; }
    virtual bool IsInputOff() { return IsInputClear(); }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    uint16_t Input = 0;

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

// The cane-yield module: three readings that the concrete class keeps for whoever reads them.
class Module_YieldCane : public Module_Simple<ControlModule::YieldCane> {
public:
    static constexpr uint16_t kReadingMessage = 16;

    uint64_t TypeCode() override { return 96; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;

    double Readings[3] = {};

protected:
    void Subscribe() override;
    void Decode(uint16_t code, const CAN::Frame& frame) override;
};

} // namespace CAN::Ordanix
