#pragma once

// The guidance engine as the rest of the program sees it: one object for the whole run, through which the
// shell and the pages reach the guidance data, start and stop the guidance thread, post requests to it,
// take snapshots and rebuild the active layout. Everything here runs on the GUI thread except what it
// posts.

#include "CommandQueue.h"
#include "GuideData.h"
#include "GuideEvents.h"
#include "GuideLayout.h"
#include "GuideThread.h"
#include "MapLayout.h"
#include "RunlineRecord.h"
#include "RunningCopy.h"
#include "UThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The first base: marks that the façade's construction has begun.
struct RunFirst {
    RunFirst() : Flag(true) {}
    bool Flag;
};

// The mark page's "Truncate runlines at perimeter" option: the rebuilt layout's passes are cut to the
// boundaries while it is not 0.
extern std::atomic<uint8_t> TruncateRunlinesAtPerimeter;

class GuideMain : public RunFirst, public UCriticalClass<GuideData> {
public:
    using Commands = CommandQueue::Queue<GuideMain, GuideThread::kQueueSize>;

    // Installs its guidance data as the model's.
    GuideMain();
    // The shutdown stops the thread; a thread still running is stopped here, before the members it reads go.
    ~GuideMain();
    GuideMain(const GuideMain&) = delete;
    GuideMain& operator=(const GuideMain&) = delete;

    GuideData& Data() { return *this; }
    GuideThread& Thread() { return thread_; }
    Commands& Queue() { return commands_; }

    // Copies the settings and the layout into the thread and starts it; false when it already runs.
    bool Start();
    // Asks the thread to stop and finishes a runline still being recorded, saving the current field; does
    // not wait for the thread.
    void Stop();
    // Every main-timer tick: the façade's queued calls, then the runline recording. True.
    bool Process();
    // The per-tick snapshot, or with force the settings into the thread; false when the thread did not
    // answer within its bound.
    bool RequestSettingsReload(bool force);

    // Builds the active layout's paths of the current field and hands them to the thread.
    bool RebuildLayout();
    // Hands the active layout to the thread; after an edit, the layout is first made of the edited paths
    // (with the nearest-segment indexes the thread searches), here on the GUI thread.
    bool RequestLayoutReload();
    // The active layout's paths as the pages see them.
    const MapLayout& Layout() const { return edited_ ? edit_ : layout_->Paths(); }
    // The paths to change (a copy of the active ones at the first edit since the last hand-over); the next
    // RequestLayoutReload hands them to the thread.
    MapLayout& EditLayout();
    // No paths, to fill in place of the active ones; the next RequestLayoutReload hands them over.
    MapLayout& NewLayout();

    // Requests to the guidance thread. An engage request that the full queue refused gives false (the
    // operator can press again); a disengage request always takes effect, in the next cycle at the latest.
    bool SetVehicleAuto(bool on);
    bool SetImplementAuto(bool on);
    bool ResetZeroXte();
    // The keyboard's drive of the simulated vehicle: heading in degrees, speed in its step, height in
    // metres (the implement node takes the vehicle's). Posted; false when the queue refused them.
    bool NudgeHeading(double degrees);
    bool NudgeSpeed(double step);
    bool NudgeHeight(double metres);
    // The sections that section control asks for, driven by the thread's next cycle (inverted there when
    // the applicator says so); posted every tick, false when the queue refused it.
    bool SetSectionMask(const Bits256& mask);
    // The implement's run flag; posted, false when the queue refused it.
    bool SetImplementRun(bool on);
    // Posted: the receivers' positions shifted so that the present cross-track errors read zero.
    bool ZeroXte();
    // Posted: every receiver's zero-XTE offset cleared.
    bool UndoZeroXte();
    // Posted: the guidance log file written.
    bool PostWriteLogCsv();
    // Posted: the nav test mode of both nodes; NavTestMode gives what the thread last set.
    bool SetNavTestMode(bool on);
    bool NavTestMode() const { return thread_.NavTestMode(); }
    // Sent, for moving a farm by the zero-XTE shift: the shift taken back whole and the zero-XTE flags
    // cleared (GuideThread::TakeZeroXte). True once the thread has done it, taken then holding the vehicle
    // receiver's offset that it cleared; false when the thread refused the call or did not answer in time
    // (status says which), and the call did not run.
    bool TakeBackZeroXte(UVector::Coord3& taken, CommandQueue::SendStatus* status = nullptr);
    // Sent: the thread has stored the hold when it gives true.
    bool SetReceiverHold(bool on, CommandQueue::SendStatus* status = nullptr);
    bool SetWheelCentre(uint8_t code);

    // The steering setup pages' requests. Sent: true once the thread has run the call and it succeeded;
    // false when the thread refused it, did not answer in time, or the call failed (status says which of
    // the first two).
    // The steering auto-calibration's command: 0 stop (which also ends its drive), 1 pause, 2 start or
    // resume.
    bool AutoCalCommand(uint8_t command, CommandQueue::SendStatus* status = nullptr);
    // The tracked-vehicle calibration of the vehicle's own steering controller: 0 full left, 1 centre,
    // 2 full right; false without such a controller.
    bool CalibrateTracked(uint8_t position, CommandQueue::SendStatus* status = nullptr);
    // Sent: a tilt zero for the node's working setup, which travels back to the current vehicle's
    // (implement's) record at the next hand-over.
    bool SetVehicleTiltZero(double zero, CommandQueue::SendStatus* status = nullptr);
    bool SetImplementTiltZero(double zero, CommandQueue::SendStatus* status = nullptr);
    // Sent: the side's tilt zeroed at its present reading (0 vehicle, 1 implement).
    bool ZeroTilt(uint8_t side, CommandQueue::SendStatus* status = nullptr);
    // Sent: the tilt-coupling calibration's start, accept with the heading change the page followed,
    // and cancel.
    bool StartTiltCoupling(CommandQueue::SendStatus* status = nullptr);
    bool AcceptTiltCoupling(double headingChange, CommandQueue::SendStatus* status = nullptr);
    bool CancelTiltCoupling(CommandQueue::SendStatus* status = nullptr);

    // The CAN page: valve test, module reset and controller setup.
    // The test's drive is posted and must be posted again within 3 s, or the role's automatic engagement
    // lapses; the implement's role has one controller, so an index past 0 drives nothing and gives false.
    bool DriveVehicleAtRate(double rate);
    bool DriveImplementAtRate(double rate, uint8_t index);
    // The test's end is sent: true once the thread has switched both roles off. Until then the disengage
    // requests that no full queue can drop are raised, and the caller sends again.
    bool EndValveTest(CommandQueue::SendStatus* status = nullptr);
    // Posted: the bus coordinator's module lists and role bindings reset.
    bool ResetCanModules();
    // Posted: the setup handed to the side's own controller (0 vehicle, 1 implement) and downloaded.
    bool DownloadValveSetup(uint8_t side, const ControlModule::Control::Setup& setup);

    // The GPS pages' receiver and base-station requests, run by the guidance thread. Receiver index 0 the
    // vehicle's, 1 the implement's, 2 or more the base receiver. The posts give whether the request was
    // queued; how it ended comes later through ReceiverOutcome. The base operations work on the current
    // base station of the guidance data.
    bool ConfigureBase();
    bool StartBaseAveraging();
    bool ResetReceiver(uint8_t index);
    bool TuneReceiver(uint8_t index);
    // The request types of GuideThread::ReceiverCommand; false for an index past the implement's.
    bool ReceiverCommand(uint8_t index, int32_t type);
    // Sent: the receiver (above 1 the base receiver, with the current base station) configured again,
    // which takes its port out of a radio's pass-through. True once the thread has started it; false
    // when the thread refused it, did not answer in time (status says which), or it could not start.
    bool SendReceiverReconfiguration(uint8_t index, CommandQueue::SendStatus* status = nullptr);
    GuideThread::Outcome ReceiverOutcome(uint32_t index) const { return thread_.ReceiverOutcome(index); }
    // The base read-backs: wait (bounded) until the receiver has answered, while the cycle goes on. True
    // when the position was read: the current base station then holds it.
    bool ReadAveragedBase();
    bool ReadReferencePosition();
    // The same operations sent instead of posted, for a page that follows one to its end without
    // waiting for it: true once the thread has started it (its outcome is then Running, or has ended);
    // false when the thread refused it, did not answer within the send's bound, or the operation could
    // not start.
    bool SendBaseAveraging();
    bool SendReceiverReset(uint8_t index);
    bool SendReceiverTuning(uint8_t index);
    // Starts the read-back of the averaged position, else of the reference position.
    bool SendBaseRead(bool averaged);
    // Where the read-back that SendBaseRead started stands, at once: Running, Failed, or Succeeded, the
    // current base station then holding the position read.
    GuideThread::Outcome BaseReadOutcome();
    // Asks the NTRIP client for the caster's source table, which the guidance cycle then fetches: the
    // stream list is filled once the client's request flag has cleared again.
    bool RequestStreamList();
    // Lets the NTRIP client's connection go now (correction output closed, state and counts cleared), so
    // that the cycle connects anew with the settings as they are then when the client is enabled. True.
    bool ReconnectNtrip();

    // The run screen's engage permission, from the last snapshot: the guidance side's current path has a
    // segment, and steering is engaged already or the guided point is near the path.
    bool CanEngage();
    // The implement's side guides: only its receiver has a port.
    bool ImplementGuides();
    // The layout path the snapshot's selection names (path 0 when it names none); null without paths.
    const MapLayoutPath* SelectedPath() const;
    // The console beep of a kind through the guidance thread; any thread. The façade is also the control
    // roles' beeper while it lives.
    bool Beep(int kind);
    // The run screen's next event ahead, recomputed from the last snapshot at each refresh. True.
    bool UpdateAlert() { return events_.Update(*this); }
    const GuideAlert& Alert() const { return events_.Alert(); }
    // The runline recording's step; whether a sample was taken.
    bool UpdateRunlineRecord() { return Runline.Update(*this); }

    // The drain of the façade's queue.
    bool RunCommands(Commands& queue, GuideMain& owner);

    // The engine's running applicator (RunningCopy) while the façade's lock is held, for the pages that
    // must reach the running machine at once. While the thread does not run, the running objects take
    // the changes over at once and the mirror is taken anew: when the access is made and after each change.
    class RunningAccess {
    public:
        explicit RunningAccess(GuideMain& main);
        RunningCopy::View Mirror() { return main_->running_.Mirror(); }
        const RunningCopy::ServiceBox& Box() const { return main_->running_.Box(); }
        bool Change(RunningCopy::Edit edit);
        bool WriteRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& writes);
        void SetSimpleOutput(uint32_t point, bool on, float duty);
        const RunningCopy& Copy() const { return main_->running_; }

    private:
        void ServeIfIdle();
        GuideMain* main_;
        std::unique_lock<UCriticalSection> lock_;
    };
    RunningAccess Running() { return RunningAccess(*this); }

private:
    friend class GuideThread;

    // Makes the active layout of the edited paths.
    void MakeLayout();
    bool PostWithBase(bool (GuideThread::*operation)());
    bool ReadBase(bool (GuideThread::*operation)());
    bool StartBaseRead(bool (GuideThread::*operation)());
    void KeepBaseRead(const GPS::Base& read);

    // Before the thread, which serves it until it stops.
    RunningCopy running_;
    GuideThread thread_;
    Commands commands_;
    GuideEvents events_;

public:
    RunlineRecord Runline;
    bool Recording = false;              // the coverage recording's flag, kept for the system manager
    double RecordingHeading = 0;         // radians, for the same recording
    std::atomic<bool> LayoutFlag{false}; // ends a layout build in progress when set

private:
    // The active layout as the thread has it, or will have it at the next hand-over; never null. The thread
    // shares it, so it is never changed: edits go to a copy.
    GuideLayoutPtr layout_ = std::make_shared<const GuideLayout>();
    MapLayout edit_;
    bool edited_ = false;

    GuideModel* previousModel_ = nullptr;
    ControlNode::Beeper previousBeeper_ = nullptr;
};
