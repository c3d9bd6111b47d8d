#pragma once

// The control roles: where the guidance engine meets the CAN devices. The vehicle and the implement each
// own one role node (their guidance nodes derive from it). A node is a steering or valve controller, a
// switch, an angle sensor and a temperature sensor as far as guidance is concerned, and forwards each
// call to the device bound to the role; its module list says which devices serve the role. The bus
// coordinator (Cordavik.h) fills the lists. In simulate mode a node answers from simulated state and
// never calls a module.
//
// Everything here runs on the guidance thread.

#include "CANModule.h"
#include "ControlModule.h"
#include "UArray.h"
#include "UPtr.h"

#include <cstdint>

namespace CAN::Ordanix {

// What the roles ask of the maker's own steering-valve controller family (Module_Control and its
// variants, built with the module drivers) beyond the function interfaces.
class OwnController {
public:
    virtual ~OwnController() = default;
    // Word 0 of the controller's status message.
    virtual uint16_t ControlStatus() = 0;
    // Tells the controller which switch and angle modules to listen to; either may be null.
    virtual bool SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) = 0;
};

// Type codes the roles tell module classes by.
constexpr uint64_t kAngleCode = 16;
constexpr uint64_t kSwitchCode = 64;
constexpr uint64_t kImplementSwitchCode = 65;
constexpr uint64_t kVostrelCode = 49;

} // namespace CAN::Ordanix

// A role's borrowed link to one function side of a module. The module belongs to its bus manager; the
// link reads as empty once the module is destroyed, so nothing reaches a deleted module.
template <class T> class ControlNode_Link {
public:
    // The module's T side; empty when the module is null or has no such side.
    void Bind(CAN::Module* module) {
        T* side = module != nullptr ? dynamic_cast<T*>(module) : nullptr;
        holder_.Set(side != nullptr ? module : nullptr);
        side_ = side;
    }
    void Clear() { Bind(nullptr); }

    T* Get() const { return holder_.HasTarget() ? side_ : nullptr; }
    CAN::Module* Module() const { return holder_.Target(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    UPtr<CAN::Module> holder_;
    T* side_ = nullptr;
};

// The devices bound to a role. Every entry is borrowed.
struct ControlNode_ModuleList {
    ControlNode_Link<ControlModule::Control> Control;
    ControlNode_Link<ControlModule::Switch> Switch;
    ControlNode_Link<ControlModule::Angle_Sensor> Angle;
    ControlNode_Link<ControlModule::Base> Nav;
    ControlNode_Link<ControlModule::Temperature_Sensor> Temperature;
    ControlNode_Link<ControlModule::Lightbar> Lightbar;
    ControlNode_Link<ControlModule::Spray> Spray;
    ControlNode_Link<ControlModule::Spray> Spray2;
    ControlNode_Link<ControlModule::ExtInput> ExtInput;
    ControlNode_Link<ControlModule::YieldCane> Yield;
    // The implement's Korvex controllers, at most two: the Korvex driver enters them itself.
    UArraySmall<ControlNode_Link<CAN::Module>> KorvexList;
    // The run/hold input and the button box, through their switch sides.
    ControlNode_Link<ControlModule::Switch> RunHold;
    ControlNode_Link<ControlModule::Switch> Button;

    // Every entry empty.
    void Clear();
};

class ControlNode : public ControlModule::Control,
                    public ControlModule::Switch,
                    public ControlModule::Angle_Sensor,
                    public ControlModule::Temperature_Sensor {
public:
    // Automatic engagement lapses this long after the last DriveAtRate.
    static constexpr uint32_t kAutoEngageMicroseconds = 3000000;
    // The beep of a disengagement because a controller failed.
    static constexpr int kFailureBeep = 3;

    // Sounds a beep of a kind on the display; false when it could not be queued.
    using Beeper = bool (*)(int kind);
    // Installs the beeper (nullptr: none) and returns the one installed before.
    static Beeper SetBeeper(Beeper beeper);
    // A beep through the installed beeper; false without one.
    static bool Beep(int kind);

    ControlNode() = default;
    ControlNode(const ControlNode&) = delete;
    ControlNode& operator=(const ControlNode&) = delete;
    ~ControlNode() override = default;

    void CopyTo(ControlModule::Base*& target) override { (void)target; }
    bool Start() override { return false; }
    // The bound controller's, switch's and angle sensor's settings on the sub-node "Control". Gives true.
    bool Serialize(UItem& section, uint8_t write) override;

    bool IsOutputOn() override;
    bool IsOutput1On() override;
    bool IsAnyOutputOn() override;
    bool IsEngaged(bool autoOnly) override;
    bool IsFault() override;
    bool IsUnavailable() override;
    bool IsAuxiliaryOn() override;
    bool UsesEngageMode2() override;
    // Limited to -100..100 and passed on, unless automatically engaged.
    bool SetRate(double percent, bool flag) override;
    bool SetTarget(double value) override;
    double Reading1() override;
    double Reading2() override;

    // The status word of a bound own controller; 0 for any other device, with none and in simulate mode.
    virtual uint16_t ControlStatus();
    // Once per guidance cycle: drops an engagement whose controller stopped reporting it (with a beep)
    // or whose automatic drive lapsed, and switches off a controller that is still on. Gives true.
    virtual bool Update();
    virtual bool ModuleCanEngage(bool automatic);
    // Engages manually or switches off; false when the controller refused, or none is bound.
    virtual bool Engage(bool on, bool flag);
    // Drives at a rate in percent, engaging automatically for as long as it keeps being called.
    virtual bool DriveAtRate(bool on, double rate, bool flag);
    double Temperature() override;
    bool IsEngageSwitchOn() override;
    bool IsOverride() override;
    virtual bool RunHoldState(bool which);
    virtual int16_t AngleSensorValue();
    virtual bool AngleSensorState();
    virtual void SetAngleSensor(double a, double b);

    // The angle sensor side answers through the node's own operations.
    int16_t Value() override { return AngleSensorValue(); }
    bool State() override { return AngleSensorState(); }
    void Set(double a, double b) override { SetAngleSensor(a, b); }

    // The guidance node that derives from this one resets its nav attitude filter here; the coordinator
    // calls it on every module reset and whenever it binds a nav unit to the role.
    virtual void ResetNavAttitude() {}

    // The bound controller when it is one of the maker's own, else null.
    CAN::Ordanix::OwnController* OwnControl();

    // The last DriveAtRate rate (whole percent, -100..100) and flag; the last simulated target.
    int16_t DriveRate() const { return driveRate_; }
    bool DriveFlag() const { return driveFlag_; }
    int16_t SimulatedOutput() const { return simOutput_; }

    ControlNode_ModuleList Modules;

protected:
    // The first or the second output: in simulate mode by the simulated angles.
    bool OutputOn(bool first);
    // The engage routine.
    bool EngageControl(bool on, bool automatic, bool forceMode2);
    // The two steering angles of the guidance engine's simulation that the simulated outputs compare;
    // the guidance node gives them.
    virtual void SimulatedAngles(double& first, double& second) {
        first = 0.0;
        second = 0.0;
    }

    bool engaged_ = false;
    bool autoEngaged_ = false;
    int16_t driveRate_ = 0;
    bool driveFlag_ = false;
    uint32_t driveTime_ = 0;
    bool simEngaged_ = false;
    bool simAuto_ = false;
    int16_t simOutput_ = 0;
};

class ControlNode_Vehicle : public ControlNode {
public:
    bool Start() override { return StartModules(); }
    // The nav, temperature, lightbar, spray, external-input and yield modules' settings, each on its own
    // sub-node. Gives true.
    bool Serialize(UItem& section, uint8_t write) override;
    // Starts every bound module; true when the controller is one of the maker's own, which is then told
    // the switch and angle modules to listen to.
    bool StartModules();
};

class ControlNode_Implement : public ControlNode {
public:
    bool Start() override { return StartModules(); }
    // Starts the controller, switch, angle and nav modules and the Korvex controllers; true when the
    // controller is the maker's implement steering controller, which is then told its switch and angle
    // modules.
    bool StartModules();
};
