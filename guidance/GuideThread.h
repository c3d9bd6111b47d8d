#pragma once

// The guidance thread: the one worker that owns every device-facing object of the guidance engine (the
// receivers, the serial box link, the CAN coordinator that it is itself, and the vehicle and implement
// nodes). It runs a guidance cycle, waits up to 20 ms on its wake event, and runs the next, until it is
// told to stop.
//
// Other threads reach it in three ways only: the command queue (posted and sent calls, run near the end
// of a cycle), the hand-over (the GUI thread asks for a snapshot, a settings exchange or a new layout and
// waits while this thread copies at the end of its cycle), and the disengage requests, which no full
// queue can drop and which the next cycle takes before anything else.

#include "CommandQueue.h"
#include "Cordavik.h"
#include "GPSOEM.h"
#include "GPSReceiver.h"
#include "GuideCounters.h"
#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "MapLayout.h"
#include "Merivane.h"
#include "PlotSentence.h"
#include "ReceiverReplay.h"
#include "SensorLog.h"
#include "UArray.h"
#include "UThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

class GuideData;
struct SteeringLive;
class GuideMain;

class GuideThread : public Cordavik, public UThread {
public:
    static constexpr uint32_t kCycleMilliseconds = 20;
    static constexpr uint32_t kStartPauseMilliseconds = 500;
    static constexpr uint32_t kQueueSize = 20;
    // How long the GUI thread waits for a hand-over: far longer than a cycle.
    static constexpr int32_t kHandOverBoundMilliseconds = 2000;
    // Input-status bits of a receiver poll that carry a new position or velocity.
    static constexpr uint16_t kFreshInput = 0x30;
    // How long the GUI thread waits for a base read-back: its pauses and reply window, behind whatever
    // else the port's command sequences still had to do.
    static constexpr uint32_t kBaseReadBoundMilliseconds = 15000;
    // The receiver slots of ReceiverOutcome: 0 vehicle, 1 implement, 2 the base receiver.
    static constexpr uint32_t kBaseSlot = 2;

    using Commands = CommandQueue::Queue<GuideThread, kQueueSize>;

    // Which way a settings exchange copies.
    enum class Direction : uint8_t { IntoThread, BackToData };
    // How the last receiver or base operation started on a receiver has ended. Operations that pause or
    // wait for a reply end cycles after the call that started them.
    enum class Outcome : uint8_t { None, Running, Succeeded, Failed };

    // The hand-over's requests. All of it is guarded by one lock: the GUI thread sets requests and waits;
    // this thread takes them at the end of its cycle, copies while the requester waits, and answers the
    // requests it took. A serve that began before a request was made never answers it.
    class Update {
    public:
        // This thread changed its own copy of the settings; the next request copies them back.
        void SetSettingsChanged();

    private:
        friend class GuideThread;

        std::mutex lock;
        std::condition_variable served; // notified when a serve ends and when the thread stops accepting
        bool settingsChanged = false;
        bool fullCopyRequest = false;
        bool copyBackRequest = false;
        bool newData = false; // fresh live state since the last publish
        bool snapshotRequest = false;
        bool layoutRequest = false;
        GuideLayoutPtr layout;  // the layout the requester hands over
        GuideLayoutPtr retired; // the one it replaced, for the requester to release
        GuideData* data = nullptr;
        // Requests are numbered; a serve answers every number up to the one it saw when it began.
        bool accepting = false; // the thread runs and has not been asked to stop
        bool serving = false;
        uint32_t requested = 0;
        uint32_t answered = 0;
        uint32_t waiters = 0;
    };

    GuideThread(GuideData& data, GuideMain& facade);
    ~GuideThread() override;

    // Starts the thread; false when it already runs.
    bool Start();
    // Wakes the thread and asks it to stop after its current cycle; does not wait.
    bool RequestStop();

    // Receiver 0 (vehicle) or 1 (implement), created when absent; null past the receivers. For this
    // thread (and before it starts): other threads read the states published in the guidance data.
    GPS::OEM* Receiver(uint32_t index);
    uint32_t ReceiverCount() const { return receivers_.Count(); }
    GPS::OEM& BaseReceiver() { return baseReceiver_; }

    // One guidance cycle; the thread body runs them.
    void Cycle();

    // The GUI thread's side of the hand-over. Each returns at once when the thread does not run or has
    // been asked to stop, or when there is nothing to move; otherwise it wakes the thread and waits until
    // a serve has answered it. False when no serve answered within the bound (the request is then
    // withdrawn) or the thread stopped first.
    bool RequestSettingsReload(bool force);
    // Hands the layout over: the thread swaps it in at the end of its cycle and gives back the one it
    // followed, which is released here, on the requester's side.
    bool RequestLayoutReload(GuideLayoutPtr layout);

    // This thread's side, at the end of every cycle: publish, then settings, then layout.
    void ServeRequests(bool force);
    // The three copies. ExchangeSettings into the thread and TakeLayout also run on the GUI thread before
    // the thread starts. TakeLayout copies nothing: it swaps the layout in and gives back the one before.
    void PublishState();
    void ExchangeSettings(Direction direction);
    [[nodiscard]] GuideLayoutPtr TakeLayout(GuideLayoutPtr layout);

    // The façade's running copy (RunningCopy): its edits applied to this thread's implement and bins, its
    // boxes served, its mirror taken anew. Runs with the façade's lock held: between two cycles, when the
    // cycle gets the lock without waiting, and on the GUI thread while this thread does not run.
    void ServeRunningCopy();

    // The command queue and its drain (once per cycle, on this thread).
    Commands& Queue() { return commands_; }
    bool RunCommands(Commands& queue);

    // The console beep of a kind (0 engaged, 1 auto-centre, 2 refused or switched off, 3 failed) through
    // the interface module; a beep still waiting is replaced. Any thread.
    bool Beep(int kind);

    // Disengage requests that no full queue can drop: any thread may set them; the next cycle takes them
    // before anything else, and an engage request that was queued before them does not switch back on.
    void RequestVehicleDisengage() { vehicleDisengage_.store(true); }
    void RequestImplementDisengage() { implementDisengage_.store(true); }

    // Operations posted or sent to this thread; each runs on it and gives its result.
    bool SetVehicleEngaged(bool on);
    bool DriveVehicleAtRate(double rate);
    bool SetImplementAuto(bool on);
    bool DriveImplementAtRate(double rate, bool flag);
    bool DownloadVehicleControllerSetup();
    bool DownloadImplementControllerSetup();
    // The CAN page's valve test ends: both roles switched off. Gives true.
    bool EndValveTest();
    // The CAN page's controller setup given to the role's own controller and downloaded to it; false
    // without a setup given (GiveValveSetup), without an own controller, or while the role steers.
    bool TakeVehicleValveSetup();
    bool TakeImplementValveSetup();
    // The setup the next Take of the side (0 vehicle, 1 implement) hands on; any thread.
    void GiveValveSetup(uint8_t side, const ControlModule::Control::Setup& setup);
    bool SetReceiverHold(bool on);
    bool ZeroOffsets();
    bool ClearOffsets();
    bool ClearVehicleFlags();
    // The zero-XTE shift taken back whole, for a farm that is moved by it: the vehicle receiver's offset
    // kept for TakenZeroXte, then ClearOffsets and ClearVehicleFlags, in one call so that no zeroing can
    // come between the reading and the clearing.
    bool TakeZeroXte();
    // The offset that the last TakeZeroXte cleared (any thread).
    UVector::Coord3 TakenZeroXte() const;
    bool SendInterfaceWindowCommand();
    bool ConfigureBase();
    bool StartBaseAveraging();
    bool ReadAveragedBase();
    bool ReadReferencePosition();
    bool ResetReceiver(uint8_t index);
    bool TuneReceiver(uint8_t index);
    bool VehicleReceiverCommand(int32_t type);
    bool ImplementReceiverCommand(int32_t type);
    bool ReceiverCommand(uint32_t index, int32_t type);
    // Receiver 0 or 1 configured as a rover again, anything above 1 the base receiver as the base given
    // last: what takes a receiver's port out of a radio's pass-through. False while the hold is on.
    bool ReconfigureReceiver(uint8_t index);
    // The port object of receiver 0 or 1 (the base receiver shares port 0's); null past them. For the
    // page that talks through it while the receiver hold is on, when this thread stays away from it.
    GPS::Port* HeldPort(uint32_t index);
    bool SetSections(Bits256 mask);
    bool NudgeSimulatedHeading(double degrees);
    bool NudgeSimulatedSpeed(double speed);
    // The status page's nav test mode on both nodes' nav filters; the page reads it back from NavTestMode.
    bool SetNavTestMode(bool on);
    bool NavTestMode() const { return navTestMode_.load(); }
    // Raises the vehicle node's height by metres (lowers for a negative step) and copies it into the
    // implement node.
    bool NudgeSimulatedHeight(double metres);
    // The implement's run flag (the applicator's master switch).
    bool SetImplementRun(bool on);
    // Hands the sensor log's 100 ms samples to its writer; false when they could not be handed over
    // (how the write ended: Log().Results()).
    bool WriteLogCsv();
    // The vehicle setup page's steering auto-calibration commands (GuideNode_Vehicle::AutoCalCommand).
    bool AutoCalCommand(uint8_t command);
    // The tracked-vehicle calibration of the vehicle's own steering controller (0 full left, 1 centre, 2
    // full right); false without one.
    bool CalibrateTracked(uint8_t position);
    // The tilt pages': the zeros set to the present uncorrected tilt (the vehicle's both axes) in the
    // node's working setup, which travels back to the pages' records; the coupling calibration's start
    // (integrators cleared and running), accept (yaw gain and couplings solved for the page's heading
    // change; false without a nav unit or a heading change) and cancel.
    bool ZeroVehicleTilt();
    bool ZeroImplementTilt();
    bool StartTiltCoupling();
    bool AcceptTiltCoupling(double headingChange);
    bool CancelTiltCoupling();

    // One sensor-log sample from the live objects; takes the vehicle state's disengage reasons.
    void FillSample(DataItem& sample);
    SensorLog& Log() { return log_; }

    // The base station the base operations work on: the façade gives the guidance data's current one
    // with every request (any thread); CurrentBase is a copy of the one given last.
    void GiveBase(const GPS::Base& base);
    GPS::Base CurrentBase() const;
    // The outcome of the last operation on receiver slot 0, 1 or kBaseSlot (any thread).
    Outcome ReceiverOutcome(uint32_t slot) const;
    // Waits, at most bound, for the end of the base read-back that the last ReadAveragedBase or
    // ReadReferencePosition started: true with the position read in base; false when it failed, or
    // did not end in time.
    bool AwaitBaseRead(GPS::Base& base, uint32_t boundMilliseconds);

    GuideNode_Vehicle& VehicleNode() { return vehicleNode_; }
    GuideNode_Implement& ImplementNode() { return implementNode_; }
    Merivane::Manager& SerialBoxLink() { return serialBoxLink_; }
    // The plot-planting sentence; the run screen's guidance events give it their plot values (any
    // thread).
    PlotSentence& PlotPlanting() { return plotSentence_; }
    const MapLayout& Layout() const { return layout_.Paths(); }
    Update& Updates() { return update_; }
    bool ReceiverHold() const { return receiverHold_; }
    const GuideCounters& Counters() const { return counters_; }

protected:
    bool Run() override;
    bool OnStop() override;
    // A bus operation changed the thread's setups: the next hand-over copies them back.
    void SettingsChanged() override {
        ++setupGeneration_;
        update_.SetSettingsChanged();
    }

private:
    void StartModules();
    void PublishSteering(SteeringLive& live);
    // The steps of a cycle, in order.
    void TakeDisengageRequests();
    void TakeRunningCopy();
    void ServiceReceiverCommands();
    uint16_t ReadReceivers();
    void ServeCorrections(bool fresh);
    void ServeSerialBoxLink();
    // The spray controller box and the switch box asked in turn, each until it answers or its reply
    // time has passed.
    void PollBoxes(uint8_t type);
    // The switched outputs of a two-line sprayer (applicator "Type" 5) for the section command.
    void SetSwitchedOutputs();
    bool ServeCan();
    void LogSample();
    void HandleLinkAndSwitches();
    void HandleLinkFault();
    void HandleVehicleInputs();
    void HandleImplementInputs();
    // Starts the centring of an engaged implement's steering where its settings and angle allow; true
    // when it started (with its beep).
    bool StartImplementAutoCentre();
    void HandleHitch();
    void FeedSprayBox();
    void CountTime(double dt);

    mutable std::mutex takenLock_;
    // The CAN page's controller setups on their way to the roles.
    std::mutex valveSetupLock_;
    ControlModule::Control::Setup givenValveSetup_[2];
    bool valveSetupGiven_[2] = {false, false};
    bool TakeValveSetup(uint8_t side);
    UVector::Coord3 takenZeroXte_;

    bool WaitForServe(std::unique_lock<std::mutex>& lock, uint32_t ticket);
    bool Request(bool force, bool layout, GuideLayoutPtr given = nullptr);
    // The hand-over's other copies: what the cycle reads and counts of the GUI thread's data.
    void TakeGuideDataValues();

    // Receiver and base operations: the record their outcomes land in (shared with the sequences still
    // under way, which may end after this thread is gone).
    struct Operations;
    static std::shared_ptr<Operations> NewOperations();
    // Runs the operations, one after the other, as one request on the receiver of slot; its outcome
    // is Succeeded once each has given true and each sequence they started has ended well. base, when
    // given, lives until then; with read, what the sequences read into it is the read-back's result.
    // Gives what the operations gave.
    bool Launch(uint32_t slot, GPS::Receiver& receiver, std::initializer_list<std::function<bool()>> steps,
                std::shared_ptr<GPS::Base> base = nullptr, bool read = false);
    // The given base, or null when none was given.
    std::shared_ptr<GPS::Base> TakeBase() const;
    bool ReadBase(bool (GPS::Receiver::*read)(GPS::Base&));

    UEventFlag wake_{nullptr, true};
    GuideData* data_;
    GuideMain* facade_;
    Commands commands_;
    GuideLayoutHold layout_;
    GuideLayoutState layoutState_;
    GuideLayoutView layoutView_{&layoutState_, &layout_};
    UArray<GPS::Port> ports_;
    UArray<GPS::OEM> receivers_;
    GPS::OEM baseReceiver_;
    Merivane::Manager serialBoxLink_;
    GuideNode_Implement implementNode_;
    GuideNode_Vehicle vehicleNode_;
    Update update_;
    std::atomic<bool> receiverHold_{false}; // read by the pages that follow their hold
    SensorLog log_;
    std::atomic<bool> navTestMode_{false};
    // Counts the changes of the running setups that the running copy did not make: the hand-overs and the
    // drivers' own.
    uint32_t setupGeneration_ = 0;

    // Cycle-private state.
    bool firstCycle_ = true;
    uint32_t lastCycleTime_ = 0;
    ReceiverReplay replay_;
    uint8_t lastSteerType_ = 0;
    bool linkOk_ = true; // the interface module's port is open, or not needed
    // The engage inputs' edge memories.
    bool vehicleButtonHeld_ = false;
    bool implementButtonHeld_ = false;
    bool runHoldSeen_ = false;
    bool runHoldRead_ = false; // the first reading initialises the run/hold memory
    bool hitchSeen_ = false;
    uint16_t farmZone_ = 0; // the current farm's zone, taken in each hand-over
    PlotSentence plotSentence_;
    bool boxSelector_ = false; // the switch box is asked, else the spray controller box
    bool boxRequest_ = false;  // a request to the box asked is outstanding
    GuideCounters counters_;   // added to the job and operator in each hand-over
    std::atomic<bool> vehicleDisengage_{false};
    std::atomic<bool> implementDisengage_{false};
    bool vehicleDisengaged_ = false; // a disengage request was taken in this cycle
    bool implementDisengaged_ = false;
    // The records the thread's settings came from, for the copy-back.
    VehicleTypeStatic* vehicleSource_ = nullptr;
    ImplementTypeStatic* implementSource_ = nullptr;

    std::shared_ptr<Operations> operations_ = NewOperations();
};
