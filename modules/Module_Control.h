#pragma once

// The maker's own steering-valve controller: one or two proportional valve outputs, a wheel-angle input
// and an engage switch (its own or those of separate modules it is told to listen to), and an output
// setup it keeps itself. Guidance drives it through the control role; the bus side is an own-bus module
// whose update is the engage watch: an engage the controller does not confirm within 1 s is switched off
// by the driver itself. The same class is the base of the implement controller, the Sauer-Danfoss valves
// and the Reichhardt controller.
//
// Everything runs on the guidance thread, except SetupCopy, ReplaceSetup and CalibrateAngle, which the
// pages may call.

#include "CANModule.h"
#include "ControlModule.h"
#include "ControlNode.h"
#include "SendSequence.h"
#include "UString.h"

#include <cstdint>
#include <mutex>

class UItem;

namespace CAN::Ordanix {

class Module_Control : public virtual CAN::Module_Ordanix,
                       public ControlModule::Control,
                       public ControlModule::Switch,
                       public ControlModule::Angle_Sensor,
                       public OwnController {
public:
    // Message codes.
    enum : uint16_t {
        kAngleMessage = 16,
        kStatusMessage = 17,
        kReadingMessage = 18,
        kExtendedMessage = 21,
        kInputSetupMessage = 32,
        kLimitMessage = 33,
        kOutputSetupMessage = 34,
        kEngageMessage = 145,
        kTargetMessage = 146,
        kRateMessage = 147,
        kCalibrateMessage = 149,
        kDownloadInputMessage = 160,
        kDownloadLimitMessage = 161,
        kDownloadOutputMessage = 162,
        kTurnMessage = 165,
        kLinkAngleMessage = 176,
        kLinkSwitchMessage = 178,
    };
    // The status word's engaged bits: modes 2 and 3, and mode 1.
    static constexpr uint16_t kEngagedAuto = 0x4000;
    static constexpr uint16_t kEngagedManual = 0x8000;
    static constexpr uint16_t kWatchMask = 0xC000;
    static constexpr uint16_t kFaultBit = 0x0400;
    static constexpr uint16_t kUnavailableBit = 0x8000;
    // An engage command must be confirmed within this.
    static constexpr uint32_t kEngageWatchMicroseconds = 1000000;
    // A status older than this no longer shows the controller engaged: one that stops reporting drops out.
    static constexpr uint32_t kStatusFreshMicroseconds = 1000000;
    // Length that Transmit sends as a remote request.
    static constexpr uint8_t kRemoteLength = 15;

    Module_Control() = default;
    ~Module_Control() override = default;

    bool IsOwnBusModule() override { return true; }
    virtual bool HasBuiltInSwitch() { return false; }
    virtual bool HasBuiltInAngleSensor() { return false; }
    bool IsOutputOn() override { return StatusWord & 0x0001; }
    bool IsOutput1On() override { return StatusWord & 0x0002; }
    bool IsAnyOutputOn() override { return StatusWord & 0x0003; }
    // Engaged in any mode by a status that is still fresh.
    bool IsPowered() override;
    bool IsEngaged(bool automaticOnly) override;
    bool IsFault() override;
    bool IsUnavailable() override;
    // Also false while the linked-module set-up or a download is still going out.
    bool CanEngage() override;
    bool UsesEngageMode2() override { return IsImplementController(); }
    bool IsModeActive() override { return watchMask_ != 0; }
    // Direction below 0, 0 or above 0: code 0, 1 or 2 of message 165.
    void Turn(int direction) override;
    // Mode 0 off, 1 manual (0x8000), any other automatic (0x4000). Gives true.
    bool SetEngage(uint8_t mode) override;
    // Percent, limited to -100..100 and rounded, as one signed byte; nothing with skip set.
    bool SetRate(double percent, bool skip) override;
    // Limited to -32767..32767 and rounded.
    bool SetTarget(double value) override;
    double Reading1() override { return Readings[0]; }
    double Reading2() override { return SecondReading; }
    bool IsEngageSwitchOn() override { return StatusWord & 0x0020; }
    bool IsOverride() override { return StatusWord & 0x0010; }
    int16_t Value() override { return AngleReading; }
    // The input's high end below its low end.
    virtual bool IsInputReversed();
    virtual bool CanReverseInput() { return Version > 6; }
    // Sends the setup to the controller (a sequence with pauses); refused while the controller is on, or
    // an engage of it waits.
    virtual bool DownloadSetup();
    // Asks the controller for its stored setup.
    virtual bool RequestSetup();
    // Point 0 full left, 1 centre, 2 full right. Callable from the GUI thread.
    virtual bool CalibrateAngle(uint8_t point);
    virtual bool IsVersionBelow4() { return Version < 4; }
    // Takes over another controller's link, engage watch, status block and setup.
    virtual void Assign(const Module_Control& other);
    void CopyTo(ControlModule::Base*& target) override;
    uint64_t TypeCode() override { return 48; }
    virtual bool IsImplementController() { return false; }
    // Messages 176 and 178, half a second apart.
    bool SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) override;
    bool Start() override;
    // Always true: every frame of the controller counts as taken.
    bool Receive(const CAN::Frame& frame) override;
    // The engage watch, then the set-up and download steps whose pause has passed.
    bool Update() override;
    // Writing stores "Address" first; then the setup's keys.
    bool Serialize(UItem& node, uint8_t write) override;
    UString StatusText() override;

    uint16_t ControlStatus() override { return StatusWord; }

    // A copy of the setup, for the pages on the GUI thread.
    ControlModule::Control::Setup SetupCopy() const;
    // A new setup, such as the CAN page's edit (guidance thread: a queued call).
    void ReplaceSetup(const ControlModule::Control::Setup& setup);
    // Whether the linked-module set-up or a download is still going out.
    bool IsSetupRunning() const { return linkSteps_.IsRunning() || setupSteps_.IsRunning(); }

    // The controller's output setup: loaded with the settings, overwritten by what the controller reports
    // and downloaded to it. The guidance thread changes it only under setupLock_; other threads read it
    // through SetupCopy.
    ControlModule::Control::Setup ValveSetup;

    // The status block.
    uint16_t StatusWord = 0;
    uint16_t ErrorWord = 0;
    int16_t AngleReading = 0;
    int16_t LastTarget = 0;
    uint16_t Message16[3] = {};
    int16_t LastRate = 0;
    uint32_t StatusTime = 0;
    double Readings[3] = {};
    double SecondReading = 0;
    uint16_t Extended[6] = {};

protected:
    // One message of the controller: code and length (kRemoteLength: a remote request without data).
    bool Transmit(uint16_t code, uint8_t length, const uint8_t* data = nullptr);
    bool TransmitWords(uint16_t code, uint8_t length, std::initializer_list<uint16_t> words);
    CAN::Frame WordsFrame(uint16_t code, uint8_t length, std::initializer_list<uint16_t> words) const;
    // The status still tells the controller's state.
    bool StatusFresh();
    // The status block alone.
    void AssignStatus(const Module_Control& other);
    // The setup's keys alone.
    bool SerializeSetup(UItem& node, uint8_t write);
    // A copy of the setup to download; an empty one is first made the full output range.
    ControlModule::Control::Setup SetupForDownload();
    // Frames of set-ups and downloads, advanced by Update. A new linked-module set-up replaces one still
    // going out.
    SendSequence linkSteps_;
    SendSequence setupSteps_;
    // Guards ValveSetup against the pages' copies.
    mutable std::mutex setupLock_;

private:
    uint16_t watchMask_ = 0;
    uint16_t watchExpected_ = 0;
    uint32_t watchTime_ = 0;
};

// The maker's controller fitted for implement steering: the same protocol, engaged in mode 2.
class Module_ControlVostrel : public Module_Control {
public:
    uint64_t TypeCode() override { return kVostrelCode; }
    bool IsImplementController() override { return true; }
    void CopyTo(ControlModule::Base*& target) override;
    UString StatusText() override;
};

// The status text of the own-bus drivers: prefix, node number, seconds since last seen, " Timeout" while
// the link is lost.
UString OwnBusStatusText(const char* prefix, CAN::Module_Ordanix& module);
// The same with the time-out decided by the caller.
UString OwnBusStatusText(const char* prefix, const CAN::Module_Ordanix& module, bool timedOut);

// floor(value + 0.5) within -limit..limit; a value that is not finite counts as 0.
double RoundWithin(double value, double limit);

// A periodic send's stamp: true when the period has passed since it, which moves it on by one period (or
// to now when it is still a period or more behind). A stamp of a first call is set by the caller.
bool PeriodPassed(uint32_t& stamp, uint32_t period, uint32_t now);

// CopyTo of the controller drivers: into the target when it is a T, or into a new T when it is empty.
template <class T> void CopyControllerInto(const Module_Control& source, ControlModule::Base*& target) {
    T* copy = target != nullptr ? dynamic_cast<T*>(target) : nullptr;
    if (target == nullptr) {
        copy = new T;
        target = static_cast<ControlModule::Control*>(copy);
    }
    if (copy != nullptr) copy->Assign(source);
}

} // namespace CAN::Ordanix
