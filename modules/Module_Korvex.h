#pragma once

// The maker's multi-purpose CAN controller: twelve universal I/O points, four analogue inputs, an
// optional navigation unit and four control loops, programmed by writing 16-bit words into numbered
// registers. The box keeps its application mode (steering valve driver, rate controller, rate and section
// controller, implement valve driver, test set-ups); the driver reads the box's parameters, programs the
// mode's blocks, subscribes the live values it needs, and then drives the box by writing set-points.
//
// Writes of a configuration go through an acknowledged queue: one frame in flight, the next sent when
// the box echoes it, a stale head resent every second. Other writes go out paced, at most one every
// 2 ms, from the CAN service, so nothing ever waits on the guidance thread. The box's configured marker
// (live value 11) supervises it: a box that restarts or falls silent is read and configured again.
//
// Everything runs on the guidance thread, except PostWriteRegister, SimpleTest and TestRecordCopy, which
// the rate page may call from its own thread. The links below (KorvexSteering and the others) are
// guidance-thread state; each empties itself when its box is deleted.

#include "ControlModule.h"
#include "ControlNode.h"
#include "Module_Control.h"
#include "UArray.h"
#include "UString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct ImplementSetup;
struct ImplementState;
struct VehicleSetup;
class ApplicatorType;
class BinType;
struct FanType;
class ImplementType;
class PCManager;

namespace CAN::Ordanix {

class Module_Korvex;
class KorvexFirmware;

// The boxes by their job: the steering box (modes 1 and 7), the implement box (mode 4), the box whose
// navigation unit feeds the vehicle's attitude filter, and the box in no known mode or in the simple
// test. The rate boxes are in the implement role's Korvex list.
extern ControlNode_Link<Module_Korvex> KorvexSteering;
extern ControlNode_Link<Module_Korvex> KorvexImplement;
extern ControlNode_Link<Module_Korvex> KorvexNav;
extern ControlNode_Link<Module_Korvex> KorvexService;

// The vehicle page's steering display of mode 7: the raw angle, the rounded wheel-angle offset and the
// rounded estimate.
struct KorvexSteeringDisplay {
    static std::atomic<int32_t> RawAngle;
    static std::atomic<int32_t> Offset;
    static std::atomic<int32_t> Estimate;
};

class Module_Korvex : public Module_Control, public ControlModule::VRC, public ControlModule::Spray {
public:
    // Result codes of the self-test.
    static constexpr uint32_t kNotTested = 0;
    static constexpr uint32_t kTesting = 1;
    static constexpr uint32_t kPass = 2;
    static constexpr uint32_t kFail = 3;

    // What the rate page and the harness self-test read of the box.
    struct TestRecord {
        bool Started = false;
        uint8_t Step = 0; // the next step, 0..81
        uint32_t StepTime = 0;
        struct Output {
            uint32_t Code = kNotTested;
            double Volts = 0;
        };
        // Codes: read high by an output, read low by an output, option high, option low, reading A and B.
        struct Input {
            uint32_t Codes[6] = {};
            double ReadingA = 0;
            double ReadingB = 0;
            double Volts = 0;
        };
        // Codes: as partner read high, read low, input option high, option low, driven high, driven low,
        // power high side, power low side, load check.
        struct Point {
            uint32_t Codes[9] = {};
            double CurrentSum = 0;
            int16_t Samples = 0; // -1: the next sample is skipped
            double Current = 0;  // amperes
        };
        Output Supply5V;
        Input Inputs[4];
        Point Points[12];
        // The simple test (mode 12): inputs, point states and currents as the box reports them.
        struct Simple {
            float Input0Volts = 0;
            float Input1Volts = 0;
            bool Input2On = false;
            bool Input3On = false;
            bool PointOn[12] = {};
            float CurrentMilliamperes[12] = {};
        };
        Simple SimpleValues;
    };
    // The rate page's simple-test outputs: a point's flag and its duty 0..1.
    struct SimpleTestOutputs {
        std::atomic<uint8_t> Output[12] = {};
        std::atomic<float> Duty[12] = {};
    };

    static constexpr uint8_t kTerminalAddress = 0x1C;
    static constexpr uint8_t kPduFormat = 0xEF;
    static constexpr uint16_t kLiveCount = 302;
    static constexpr uint16_t kParameterCount = 1278;
    static constexpr uint16_t kMaxSubscriptions = 128;
    static constexpr uint32_t kQueueLimit = 500;
    static constexpr uint32_t kResendMicroseconds = 1000000;
    static constexpr uint32_t kMarkerMicroseconds = 8000000;
    static constexpr uint32_t kConfirmMicroseconds = 30000000;
    static constexpr uint32_t kFreshMicroseconds = 5000000;
    // The pause that follows every write outside the queue.
    static constexpr uint32_t kDirectGapMicroseconds = 2000;
    // At most this many paced frames in one CAN service.
    static constexpr uint32_t kDirectBurst = 16;

    // Register spaces (the top four bits).
    static constexpr uint16_t kLiveIn = 0x0000;      // live values, box to terminal
    static constexpr uint16_t kLiveOut = 0x1000;     // run-time set-points and markers
    static constexpr uint16_t kParameterIn = 0x4000; // parameters, box to terminal
    static constexpr uint16_t kConfigOut = 0x5000;   // parameters and configuration words
    // Commands.
    static constexpr uint16_t kRestoreCommand = 0xFFE0;
    static constexpr uint16_t kOpenCommand = 0xFFD0;
    static constexpr uint16_t kStoreCommand = 0xFFF0;
    static constexpr uint16_t kFirmwareStart = 0xFF80;
    static constexpr uint16_t kFirmwareData = 0xFFA0;
    static constexpr uint16_t kFirmwareEnd = 0xFFC0;
    // Configuration words.
    static constexpr uint16_t kSerialLowWord = 4;
    static constexpr uint16_t kSerialHighWord = 5;
    static constexpr uint16_t kModeWord = 86;
    static constexpr uint16_t kInProgressWord = 102;
    static constexpr uint16_t kDoneWord = 103;
    static constexpr uint16_t kDoneValue = 0x2101;
    static constexpr uint16_t kMarker = 11;

    // One entry of the acknowledged queue: a write (pair) or a read request of the register alone.
    struct FeedbackValue {
        uint16_t Register = 0;
        uint16_t Value = 0;
        uint8_t Pair = 0;
        uint8_t Sent = 0;
    };

    // Why a guarded command did not go out.
    enum class Refusal : uint8_t { None, NoGuard, NoRestore };

    Module_Korvex();
    ~Module_Korvex() override;
    Module_Korvex(const Module_Korvex&) = delete;
    Module_Korvex& operator=(const Module_Korvex&) = delete;

    // Register frames.
    bool SendRead(uint16_t reg);
    bool SendWrite(uint16_t reg, uint16_t value);
    bool SendWritePair(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2);
    // In acknowledged mode queued (the first at once when the queue is empty); else paced.
    void RequestRegister(uint16_t reg);
    void WriteRegister(uint16_t reg, uint16_t value);
    void WriteRegisters(uint16_t reg1, uint16_t value1, uint16_t reg2, uint16_t value2);
    // A write from another thread (the rate page's calibration load): taken over by the next Update, which
    // writes it with WriteRegister. A configuration word written so is also the box's parameter from then
    // on, as the box itself will report it.
    void PostWriteRegister(uint16_t reg, uint16_t value);
    void SendQueueHead(bool force);
    void ResendStaleHead();
    void ClearSubscriptions() { subscriptionCount_ = 0; }
    // Report entry n: the live value every period_ms (0: the entry off), with its flag and kind.
    void Subscribe(uint16_t index, uint16_t periodMs, bool flag, uint8_t kind);

    // The Module_Control side.
    bool IsOwnBusModule() override { return false; }
    bool HasBuiltInSwitch() override { return IsSteeringMode(); }
    bool HasBuiltInAngleSensor() override { return IsSteeringMode(); }
    // The on states come from a loop-0 status under 1 s old, as for the own controller: a box that stops
    // reporting drops out.
    bool IsOutputOn() override { return (FreshLoopStatus(0) & 0x8004) == 0x8004; }
    bool IsOutput1On() override { return (FreshLoopStatus(0) & 0x8002) == 0x8002; }
    bool IsPowered() override { return (FreshLoopStatus(0) & 0x8000) != 0; }
    bool IsEngaged(bool autoOnly) override;
    bool IsFault() override { return (LoopStatus(0) & 0x0200) != 0; }
    bool IsUnavailable() override { return false; }
    bool CanEngage() override { return !IsFault() && !IsUnavailable() && !IsTimedOut(); }
    bool UsesEngageMode2() override { return IsImplementController(); }
    // An engage waits for the box's confirmation for at most a second, as the own controller's does.
    bool IsModeActive() override;
    // Mode 0 off, 1 target mode, 2 or more rate mode. Gives IsPowered.
    bool SetEngage(uint8_t mode) override;
    // The rate of channel 0 (second false) or 1, percent.
    bool SetRate(double percent, bool second) override;
    bool SetTarget(double value) override;
    bool IsEngageSwitchOn() override { return false; }
    bool IsOverride() override;
    int16_t Value() override;
    bool IsInputReversed() override;
    bool CanReverseInput() override { return true; }
    // Sends the mode's block writes again and stores them once the box has echoed them all.
    bool DownloadSetup() override;
    bool RequestSetup() override { return true; }
    bool IsVersionBelow4() override { return false; }
    void CopyTo(ControlModule::Base*& target) override;
    uint64_t TypeCode() override { return CAN::Names::Korvex; }
    bool IsImplementController() override;
    bool SetLinkedModules(CAN::Module*, CAN::Module*) override { return false; }
    bool Start() override { return true; }
    bool Receive(const CAN::Frame& frame) override;
    bool Update() override;
    bool Serialize(UItem& node, uint8_t write) override;
    UString StatusText() override;
    bool IsIsoModule() override { return true; }
    bool AcceptsId(CAN::ID identifier) override { return identifier.SourceAddress() == (Node & 0xFF); }
    bool TracksLastSeen() override { return true; }
    void OnDiscovered() override { Reinitialise(); }

    // The navigation side.
    bool HasNavUnit();
    bool IsVersion4To7() { return false; }
    // The nav unit's reports: accelerations (live 290 to 292), rates (293 to 295) and the angle counters
    // (296 to 298), x, y, z each; scaled to g, degrees a second and thousandths.
    static constexpr uint16_t kNavFirstLive = 290;
    static constexpr double kNavAccelerationScale = 2.0 / 32768.0;
    static constexpr double kNavRateScale = 0.008;
    static constexpr double kNavAngleScale = 0.001;
    struct NavReadings {
        double Acceleration[3] = {};
        double Rate[3] = {};
        double Angle[3] = {};
    };
    // The last reports, scaled; 0 for an axis not reported yet.
    NavReadings NavUnitReadings() const;

    // The angle sensor side.
    bool State() override { return applicationMode_ == 7; }
    void Set(double rate, double unused) override {
        (void)unused;
        FeedYawRate(rate);
    }
    void FeedYawRate(double rate);
    void ResetAngleEstimate() override;
    bool HasOwnConversion() override { return applicationMode_ == 7; }
    double ConvertAngle(double x, bool towardsModule) override {
        return towardsModule ? x * 800.0 / 20.0 : x * 20.0 / 800.0;
    }
    bool IsAuxiliaryOn() override { return Live(214) != 0; }

    // The rate controller and section sides.
    double Value1() override { return Live(0) / 1000.0; }
    bool IsActive1() override { return IsLiveFresh(0); }
    double Value2() override { return Live(2) / 10.0; }
    bool IsActive2() override { return IsLiveFresh(2); }
    void SetSections(uint32_t) override {}
    uint32_t Sections() override { return 0; }
    uint16_t SectionCount() override { return sectionCount_ != 0 ? uint16_t(sectionCount_) : 10; }
    uint32_t ChannelCount() const { return channelCount_; }
    // The implement node's output of a bin: on or off with four values (the target in module units, the
    // conversion factor, two spare); false for a bin the implement does not have.
    bool SetBinOutputState(uint32_t bin, bool on, float a, float b, float c, float d);

    // Supervision and service.
    void Reinitialise();
    void ConfigureMode();
    void ApplyServiceSettings();
    bool IsConfigurationSettled();
    void CopyState(Module_Korvex& target);

    // What the box reported.
    uint16_t Live(uint16_t index) const { return index < kLiveCount ? live_[index] : 0; }
    uint32_t LiveTime(uint16_t index) const { return index < kLiveCount ? liveTime_[index] : 0; }
    uint16_t Parameter(uint16_t index) const { return index < kParameterCount ? parameters_[index] : 0; }
    bool IsParameterValid(uint16_t index) const {
        return index < kParameterCount && parameterValid_[index] != 0;
    }
    uint32_t ApplicationMode() const { return applicationMode_; }
    uint32_t FirmwareWordsLeft() const { return firmwareWordsLeft_; }
    bool HasFirmwareImage() const { return firmware_ != nullptr; }
    uint32_t SerialNumber() const { return serial_; }
    const UArray<FeedbackValue>& WriteQueue() const { return queue_; }
    uint32_t PendingWrites() const { return pendingWrites_; }
    bool IsAcknowledged() const { return acknowledged_; }
    bool IsConfirmWaiting() const { return confirmWait_; }
    bool IsStorePending() const { return storePending_; }
    bool IsMarkerPending() const { return markerPending_; }
    uint16_t SubscriptionCount() const { return subscriptionCount_; }
    uint16_t EngageModeWord() const { return engageMode_; }
    int16_t Target() const { return targetCopy_; }
    int16_t ChannelRate(uint32_t channel) const;
    double WheelAngleOffset() const { return wheelOffset_; }
    // Frames still waiting for their turn on the paced path.
    uint32_t PacedFrames() const { return uint32_t(direct_.size()); }
    Refusal LastRefusal() const { return refusal_; }
    // The loop's status word (live 226 + 4k).
    uint16_t LoopStatus(uint16_t loop) const { return Live(uint16_t(226 + 4 * loop)); }
    // The same while it is under 1 s old, else 0.
    uint16_t FreshLoopStatus(uint16_t loop) const;
    double LoopReading(uint32_t index) const { return index < 6 ? loopReadings_[index] : 0.0; }

    // The mode's steering and implement options (bit 0: mode 4 steers loop 0 like mode 1; bit 1: and at
    // 50 ms after a target change). Set elsewhere; the driver only reads them.
    static std::atomic<uint8_t> ImplementOptions;

    // Set by the rate page from its own thread.
    SimpleTestOutputs SimpleTest;
    // A copy of the test record, for the rate page.
    TestRecord TestRecordCopy() const {
        std::lock_guard<std::mutex> lock(testLock_);
        return test_;
    }

    // The rate channels of one box: bin offset, loop, pulse (else analogue) input and its number, the two
    // output points, the section point (-1 none), whether to subscribe nothing, the master-section flag
    // and the input option flag.
    void ConfigureRateChannel(uint32_t binOffset, uint16_t loop, bool pulse, uint16_t input, uint16_t outputA,
                              uint16_t outputB, int16_t sectionPoint, bool noSubscriptions, bool master,
                              bool inputOption);
    // The first bin and the first section this box serves: the first box's counts when this box is the
    // second of two, else 0.
    uint32_t BinBase();
    uint32_t SectionBase();
    // The set-point encodings: a signed target (t + 0x8000), a rate in percent (rnd(r x 327.67) + 0x8000),
    // and mode 7's target less the wheel-angle offset; each limited to 0..65535.
    static uint16_t TargetSetPoint(int16_t target);
    static uint16_t RateSetPoint(double percent);
    static uint16_t AngleTargetSetPoint(int16_t target, double offset);
    // Enters the box into the implement role's list by serial number; the box it moved to the second
    // place, or null.
    Module_Korvex* InsertBySerial();

protected:
    bool IsSteeringMode() const { return applicationMode_ == 1 || applicationMode_ == 7; }
    bool IsLiveFresh(uint16_t index);
    // The guard and the restore value, or false (with the refusal noted) while they are not set.
    bool Guard(uint16_t& value);
    bool RestoreValue(uint16_t& value);
    // A guarded command, in whichever mode the writes are; false (nothing sent) without the guard.
    bool WriteCommand(uint16_t reg);
    // A configuration word (space 0x5) or a run-time value (space 0x1).
    void WriteWord(uint16_t word, uint16_t value) { WriteRegister(uint16_t(kConfigOut | word), value); }
    void WriteWords(uint16_t word1, uint16_t value1, uint16_t word2, uint16_t value2) {
        WriteRegisters(uint16_t(kConfigOut | word1), value1, uint16_t(kConfigOut | word2), value2);
    }
    void WriteLive(uint16_t index, uint16_t value) { WriteRegister(uint16_t(kLiveOut | index), value); }
    void ReadLive(uint16_t index) { RequestRegister(uint16_t(kLiveIn | index)); }
    // Subscribes the live value and reads it once.
    void SubscribeAndRead(uint16_t index, uint16_t periodMs, bool flag, uint8_t kind) {
        Subscribe(index, periodMs, flag, kind);
        ReadLive(index);
    }
    // The guidance engine's running implement (record, setup, state) and vehicle setup; null without.
    static ImplementType* ImplementRecord();
    static ImplementSetup* WorkingImplement();
    static ImplementState* ImplementStateRecord();
    static VehicleSetup* WorkingVehicle();
    static ApplicatorType* Applicator();
    // The implement role's list of rate boxes; null without a coordinator.
    UArraySmall<ControlNode_Link<CAN::Module>>* RateList();
    // The coordinator takes the working copies back to the pages' records.
    void SettingsChanged();
    PCManager* Manager();
    void NoteConfigured();
    bool NeedsReinitialise();
    void StartConfirmWait();
    bool QueueEmpty() const { return queue_.Count() == 0; }

    // Reception.
    void OnLive(uint16_t index, uint16_t value);
    void OnParameter(uint16_t index, uint16_t value);
    // The mode's configuration; false for a mode without one.
    bool ConfigureApplication();
    void OnApplicationLive(uint16_t index, uint16_t value);
    void OnApplicationParameter(uint16_t index, uint16_t value);
    void StepApplication();

    // The rate and section modes and the simple test.
    static uint16_t PointWord(uint16_t point, uint16_t word);
    static uint16_t LoopWord(uint16_t loop, uint16_t word);
    static BinType* Bin(uint32_t index);
    static FanType* Fan(uint32_t index);
    static uint32_t BinCount();
    Module_Korvex* RateBox(uint32_t position);
    bool IsSecondOfTwo();
    bool ConfigureRate();
    void ConfigureSectionOutputs(uint16_t firstPoint, uint16_t count, bool extraWords);
    bool ConfigureSimpleTest();
    // A loop's set-point with its command word, as one two-word write.
    void WriteLoop(uint16_t loop, uint16_t setPoint, uint16_t command);
    // The mode's pace: the first call only stamps.
    bool StepDue(uint32_t periodMs);
    bool TakeReconfigureRequest(uint32_t channels);
    uint32_t SectionMask();
    void StepRate();
    void StepSpinner();
    void StepStoredRate();
    // A bin's calibration run: the external button's run follows input 118, a timed or counted run ends by
    // itself. False when no run is on; ended: it ended just now (and is off).
    bool CalibrationRunning(BinType& bin, uint32_t now, bool& ended);
    void StepSimpleTest();
    void MergeSectionInputs();
    void OnRateLive(uint16_t index, uint16_t value);
    void OnSimpleTestLive(uint16_t index, uint16_t value);

    // The steering and implement modes.
    // A loop's set-point and command, then its hold time.
    void WriteDemand(uint16_t loop, uint16_t setPoint, uint16_t command);
    bool ConfigureSteer();
    bool ConfigureAngleSteer();
    bool ConfigureImplement();
    void ConfigureCoilPair(uint16_t loop, uint16_t pointA, uint16_t pointB);
    void ConfigureProportional(uint16_t loop, uint16_t point);
    void ConfigureLoop(uint16_t loop);
    void ConfigureFollower(uint16_t loop, uint16_t point);
    void ConfigureSwitchedOn(uint16_t point);
    bool SteerDemandDue(uint32_t periodMs, uint32_t changedMs);
    void SendSteerDemand(uint16_t target, uint16_t rate, uint16_t off);
    void StepSteer();
    void StepAngleSteer();
    void StepImplement();
    void OnSteerLive(uint16_t index, uint16_t value);
    void OnAngleSteerLive(uint16_t index, uint16_t value);

    int16_t lastSentTarget_ = 0;
    int16_t lastSentRate_ = 0;
    uint16_t lastSentMode_ = 0;
    uint32_t navBiasTime_ = 0;
    bool navPrimed_[3] = {};
    uint16_t navPrevious_[3] = {};
    uint32_t live92Time_ = 0;
    bool live92Filtered_ = false;
    double live92Interval_ = 0;
    double live92Largest_ = 0;

    uint32_t rateSteps_ = 0;
    uint32_t activity_[3] = {};
    uint16_t sectionInputs_[2] = {};
    bool spinnerSeen_ = false;
    uint32_t spinnerCounter_ = 0;
    TestRecord test_;
    mutable std::mutex testLock_;

    // The harness self-test.
    bool PointHigh(uint16_t point) const;
    void WritePointDrive(uint16_t point, uint16_t level, uint16_t mode);
    void StepSelfTest(bool repeat);
    void RunTestStep(bool repeat);
    void RunPowerStepLocked();
    void ResetCurrentSums();
    void AddCurrentSample(uint16_t point);
    void CalibrateCurrent(uint16_t point);
    void OnTestLive(uint16_t index);

    // The firmware download.
    void LoadFirmware();
    void LogFirmware(const UString& status);
    bool StreamFirmware();
    std::unique_ptr<KorvexFirmware> firmware_;
    uint32_t firmwareWordsLeft_ = 0;
    uint32_t firmwareWordIndex_ = 0;

    // The paced path.
    void SendPaced(const CAN::Frame& frame, uint32_t pauseAfterMicroseconds = kDirectGapMicroseconds);
    void PausePaced(uint32_t microseconds);
    void PumpPaced();
    // Nothing waits on the paced path and the pause after its last frame has passed.
    bool PacedIdle() const;
    CAN::Frame RegisterFrame(uint8_t length, std::initializer_list<uint16_t> words) const;
    void Append(const FeedbackValue& entry);
    void TakePageWrites();

    // Engage and demand.
    uint8_t engaged_ = 0;
    uint8_t engagedCopy_ = 0;
    uint16_t engageRequest_ = 0;
    uint16_t engageMode_ = 0;
    uint32_t engageTime_ = 0;
    int16_t targetCopy_ = 0;
    uint8_t secondChannel_ = 0;
    UArraySmall<short> rates_;
    uint32_t sendTimer_ = 0;
    bool started_ = false;

    // Supervision.
    bool reportSeen_ = false;
    uint32_t markerTime_ = 0;
    bool confirmWait_ = false;
    uint32_t confirmStart_ = 0;

    // Wheel-angle auto-zero.
    double yawRate_ = 0;
    double wheelOffset_ = 0;
    double referenceAngle_ = 0;

    uint32_t sectionCount_ = 0;
    uint32_t channelCount_ = 0;
    double loopReadings_[6] = {};

    // The box's images.
    uint16_t live_[kLiveCount] = {};
    uint32_t liveTime_[kLiveCount] = {};
    uint16_t parameters_[kParameterCount] = {};
    uint8_t parameterValid_[kParameterCount] = {};
    uint32_t applicationMode_ = 0;
    uint32_t serial_ = 0;
    uint16_t hardware_[4] = {};
    uint16_t subscriptionCount_ = 0;

    // The acknowledged queue and the store.
    UArray<FeedbackValue> queue_;
    uint32_t lastQueueSend_ = 0;
    bool acknowledged_ = false;
    bool storePending_ = false;
    bool storeRequested_ = false;
    bool markerPending_ = false;
    bool suppressConfiguration_ = false;
    uint32_t pendingWrites_ = 0;
    Refusal refusal_ = Refusal::None;
    // The service settings' store and restart go out on the paced path; the box is read again after.
    bool serviceRestartPending_ = false;

private:
    struct Paced {
        bool hasFrame;
        CAN::Frame frame;
        uint32_t pauseAfter; // microseconds
        bool disengage;      // queued inside a DisengageScope, and sent inside one
    };
    std::deque<Paced> direct_;
    uint32_t directDue_ = 0;
    std::mutex pageLock_;
    std::vector<std::pair<uint16_t, uint16_t>> pageWrites_;
};

} // namespace CAN::Ordanix
