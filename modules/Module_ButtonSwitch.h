#pragma once

// The maker's small boxes that claim an address by NAME and speak in register writes and reports over
// proprietary J1939 frames: section switch boxes and button boxes, and the external inputs (run/hold,
// vehicle and implement engage) and the load cell. A driver configures its box, keeps every write of a
// configuration until the box reports it back (resending it meanwhile), and turns reported registers
// into section switches, master and rate-button actions and sensor values.
//
// Frames go out paced, at most one every 5 ms on average, from the CAN service: nothing waits on the
// guidance thread. Everything here runs on the guidance thread.

#include "CANModule.h"
#include "ControlModule.h"
#include "UArray.h"
#include "UString.h"

#include <cstdint>
#include <deque>

class ApplicatorType;
struct ImplementSetup;

namespace CAN::Ordanix {

// The common part of both families: the register tables, the resend list, the paced sends and the
// configuration.
class Module_RegisterBox : public CAN::Module_Ordanix {
public:
    static constexpr uint8_t kOwnAddress = 28;
    static constexpr uint8_t kProprietaryA = 0xEF;
    static constexpr uint32_t kRegisterOnly = 0x10000; // a Write of this or more asks for a report
    static constexpr uint16_t kValueCount = 50;
    static constexpr uint32_t kMaxResend = 500;
    static constexpr uint32_t kResendMicroseconds = 2500000;
    static constexpr uint32_t kFreshMicroseconds = 5000000;
    static constexpr uint32_t kIndicatorMicroseconds = 200000;
    static constexpr uint32_t kFrameGapMicroseconds = 5000;
    static constexpr uint16_t kConfigureStart = 0xFFD0;
    static constexpr uint16_t kCommit = 0xFFF0;
    static constexpr uint16_t kIndicatorRegister = 0x1012;

    // Why the last configuration did not run.
    enum class ConfigureResult : uint8_t { None, Started, NoGuard };

    // One unconfirmed write.
    struct FeedbackValue {
        uint16_t Register = 0;
        uint16_t Value = 0;
        uint32_t Time = 0;   // tick of the last send (or of the queueing, while it waits to go)
        uint32_t Serial = 0; // which queued frame sends it
        bool Queued = false;
    };

    Module_RegisterBox(uint64_t name, uint16_t parameterCount, uint16_t entryLimit);
    ~Module_RegisterBox() override;
    Module_RegisterBox(const Module_RegisterBox&) = delete;
    Module_RegisterBox& operator=(const Module_RegisterBox&) = delete;

    bool IsOwnBusModule() override { return false; }
    bool IsIsoModule() override { return true; }
    bool AcceptsId(CAN::ID identifier) override { return identifier.SourceAddress() == Node; }
    // Register reports (PF 0xEF, at least 2 bytes): confirmations, values and parameters.
    bool Receive(const CAN::Frame& frame) override;
    // Resends, the commit once the list drains, the indicator word every 200 ms; then the paced sends.
    bool Update() override;
    // Configures a box that counts as timed out.
    bool Start() override;
    void OnDiscovered() override { Configure(); }
    uint64_t TypeCode() override { return name_; }
    UString StatusText() override;

    double ReportedValue0();
    bool IsValue0Fresh();
    double ReportedValue2();
    bool IsValue2Fresh();

    // The configuration; refused, with nothing sent, while the guard value is not set.
    virtual bool Configure();

    // One register write; a value of 0x10000 or more sends the register alone (a report request).
    bool Write(uint32_t reg, uint32_t value);
    // Two writes in one frame.
    bool WritePair(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2);

    ConfigureResult LastConfigure() const { return configureResult_; }
    bool IsConfigured() const { return configured_; }
    bool IsCommitPending() const { return commitPending_; }
    const UArray<FeedbackValue>& ResendList() const { return resend_; }
    uint16_t Value(uint16_t index) const { return index < kValueCount ? values_[index] : 0; }
    uint16_t Parameter(uint16_t index) const;
    bool IsParameterSeen(uint16_t index) const;
    uint32_t QueuedFrames() const { return uint32_t(outbox_.size()); }

protected:
    // The family's table entries (and register block) of a configuration.
    virtual void ConfigureEntries() = 0;
    // A reported value of register 0x0000-0x0031.
    virtual void RegisterAction(uint16_t index, uint16_t value) = 0;
    // The indicator word, when the family has one.
    virtual bool IndicatorWord(uint16_t& word) {
        (void)word;
        return false;
    }
    virtual const char* StatusPrefix() = 0;

    // Table entry (register, rate, flag) at the entry count.
    void AddEntry(uint16_t reg, uint16_t value, bool flag);

    // The guidance engine's running applicator and implement setup; null without them.
    static ApplicatorType* Applicator();
    static ImplementSetup* Implement();
    // The coordinator takes the working copies back to the pages' records.
    void SettingsChanged();
    // The spray page's line-1 flush button, pressed or released on the GUI thread.
    void PostFlush(bool press);

    int16_t rateButton_ = 0;
    bool flags_[4] = {};

private:
    struct Outgoing {
        CAN::Frame frame;
        uint32_t serial1 = 0; // resend entries this frame sends, 0 for none
        uint32_t serial2 = 0;
        bool indicator = false;
    };

    bool Guard(uint16_t& value);
    CAN::ID BoxId() const;
    void Queue(const CAN::Frame& frame, uint32_t serial1 = 0, uint32_t serial2 = 0, bool indicator = false);
    uint32_t Remember(uint16_t reg, uint16_t value);
    void DropOldest();
    void Confirm(uint16_t reg, uint16_t value);
    void LowerPending();
    void SendPaced(uint32_t now);
    void Sent(uint32_t serial, uint32_t now);
    void RetryFlush();

    uint64_t name_;
    uint16_t parameterCount_;
    uint16_t entryLimit_;
    uint16_t values_[kValueCount] = {};
    uint32_t valueTimes_[kValueCount] = {};
    UArraySmall<uint16_t> parameters_;
    UArraySmall<int16_t> parameterSeen_;
    uint16_t entryCount_ = 0;
    UArray<FeedbackValue> resend_;
    bool acknowledged_ = false;
    bool commitPending_ = false;
    bool configured_ = false;

    ConfigureResult configureResult_ = ConfigureResult::None;
    std::deque<Outgoing> outbox_;
    uint32_t nextSerial_ = 1;
    bool paceStarted_ = false;
    uint32_t paceTime_ = 0;
    bool indicatorStarted_ = false;
    uint32_t indicatorTime_ = 0;
    // A press (1) or release (2) of the flush button that the GUI queue refused, posted again.
    uint8_t flushRetry_ = 0;
};

// Section switch boxes and button boxes.
class Module_ButtonSwitch : public Module_RegisterBox {
public:
    static constexpr uint16_t kParameterCount = 570;
    static constexpr uint16_t kEntryLimit = 128;

    explicit Module_ButtonSwitch(uint64_t name) : Module_RegisterBox(name, kParameterCount, kEntryLimit) {}

    virtual bool IsSectionSwitchBox() { return false; }
    virtual bool IsButtonBox() { return false; }
    virtual bool IsSimpleButtonBox() { return false; }

protected:
    void ConfigureEntries() override;
    void RegisterAction(uint16_t index, uint16_t value) override;
    bool IndicatorWord(uint16_t& word) override;
    const char* StatusPrefix() override { return "Button"; }

private:
    void SectionSwitches(uint16_t word);
    void ButtonBox(uint16_t word);
};

class Module_SwitchB : public Module_ButtonSwitch {
public:
    Module_SwitchB() : Module_ButtonSwitch(CAN::Names::SwitchB) {}
    bool IsSectionSwitchBox() override { return true; }

protected:
    const char* StatusPrefix() override { return "SwitchB"; }
};

class Module_SwitchB_Simple : public Module_ButtonSwitch {
public:
    Module_SwitchB_Simple() : Module_ButtonSwitch(CAN::Names::SwitchB_Simple) {}
    bool IsSectionSwitchBox() override { return true; }

protected:
    const char* StatusPrefix() override { return "SwitchB"; }
};

class Module_Button : public Module_ButtonSwitch, public ControlModule::Switch {
public:
    Module_Button() : Module_ButtonSwitch(CAN::Names::Button) {}
    bool IsButtonBox() override { return true; }
    bool IsOverride() override { return flags_[0]; }
    bool IsInput3On() override { return flags_[3]; }
    bool IsInput4On() override { return flags_[2]; }
};

class Module_Button_Simple : public Module_ButtonSwitch, public ControlModule::Switch {
public:
    Module_Button_Simple() : Module_ButtonSwitch(CAN::Names::Button_Simple) {}
    bool IsSimpleButtonBox() override { return true; }
    bool IsEngageSwitchOn() override { return flags_[1]; }
    bool IsOverride() override { return flags_[0]; }
};

// The external inputs and the load cell.
class Module_Ext_LoadCell : public Module_RegisterBox {
public:
    static constexpr uint16_t kParameterCount = 130;
    static constexpr uint16_t kEntryLimit = 16;

    explicit Module_Ext_LoadCell(uint64_t name) : Module_RegisterBox(name, kParameterCount, kEntryLimit) {}

    virtual bool IsLoadCell() { return false; }
    virtual bool IsRunHold() { return false; }
    virtual bool IsVehicleEngageInput() { return false; }
    virtual bool IsImplementEngageInput() { return false; }

    bool InputBit0() const { return input0_; }
    bool InputBit1() const { return input1_; }
    float AnalogueInput() const { return analogue_; } // volts

protected:
    void ConfigureEntries() override;
    void RegisterAction(uint16_t index, uint16_t value) override;
    const char* StatusPrefix() override { return "ExtInput"; }

    bool input0_ = false;
    bool input1_ = false;
    float analogue_ = 0;
};

class Module_Ext_RunHold : public Module_Ext_LoadCell, public ControlModule::Switch {
public:
    Module_Ext_RunHold() : Module_Ext_RunHold(CAN::Names::Ext_RunHold) {}
    bool IsRunHold() override { return true; }
    bool IsEngageSwitchOn() override { return input1_; }
    bool IsOverride() override { return input0_; }

protected:
    explicit Module_Ext_RunHold(uint64_t name) : Module_Ext_LoadCell(name) {}
};

class Module_Ext_Engage_Vehicle : public Module_Ext_RunHold {
public:
    Module_Ext_Engage_Vehicle() : Module_Ext_RunHold(CAN::Names::Ext_Engage_Vehicle) {}
    bool IsRunHold() override { return false; }
    bool IsVehicleEngageInput() override { return true; }
};

class Module_Ext_Engage_Implement : public Module_Ext_RunHold {
public:
    Module_Ext_Engage_Implement() : Module_Ext_RunHold(CAN::Names::Ext_Engage_Implement) {}
    bool IsRunHold() override { return false; }
    bool IsImplementEngageInput() override { return true; }
};

class Module_LoadCell : public Module_Ext_LoadCell, public ControlModule::YieldCane {
public:
    Module_LoadCell() : Module_Ext_LoadCell(CAN::Names::LoadCell) {}
    bool IsLoadCell() override { return true; }

protected:
    const char* StatusPrefix() override { return "LoadCell"; }
};

// The family factory: a new driver of the class whose NAME matches (masked test), or null.
CAN::Module_Ordanix* CreateButtonSwitch(uint64_t name);

} // namespace CAN::Ordanix
