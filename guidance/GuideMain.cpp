/*
 * Passes the GUI's wishes to the guidance thread as queued member calls: a posted call's result
 * only says that the queue took it, while a sent call waits, within a bound, for the thread to run
 * it. Base stations and valve setups are left with the thread first, and the call that uses them
 * is queued after. Layout edits gather in edit_, become an unchangeable GuideLayout in MakeLayout,
 * and go over as a shared pointer. Disengaging has a second way beside the queue, for when the
 * queue refuses the call. Construction installs the object as guidance model and beeper;
 * destruction stops the thread before it puts the previous ones back.
 */
#include "GuideMain.h"

#include "GPSFarm.h"

#include <cmath>
#include <mutex>

std::atomic<uint8_t> TruncateRunlinesAtPerimeter{0};

namespace {

// The façade whose thread sounds the control roles' beeps.
std::atomic<GuideMain*> beepingFacade{nullptr};

// A free function, because the control roles take their beeper as a plain function pointer with no
// object; the façade is therefore found through beepingFacade. Gives false when no façade is
// installed.
bool FacadeBeep(int kind) {
    GuideMain* facade = beepingFacade.load();
    return facade != nullptr && facade->Beep(kind);
}

// Within this of the path, metres, steering may be engaged (or within half the swath).
constexpr double kEngageDistance = 10.0;

} // namespace

GuideMain::GuideMain() : thread_(*this, *this) {
    // Two entries each, index 0 for the vehicle and 1 for the implement, the order that
    // ImplementGuides and the receiver requests count on.
    Ports.SetCount(2);
    Receivers.SetCount(2);
    Ports.At(0);
    Ports.At(1);
    Receivers.At(0);
    Receivers.At(1);
    // The model installed before is kept, as is the beeper below, so that the destructor can put
    // them back.
    previousModel_ = GuideModel::SetInstance(this);
    beepingFacade.store(this);
    previousBeeper_ = ControlNode::SetBeeper(&FacadeBeep);
}

GuideMain::~GuideMain() {
    // The thread reads the runline record, which goes before the thread does: it ends first.
    thread_.RequestStop();
    thread_.Stop(UThread::DestructorStopMilliseconds);
    // Put back only while this object is still the installed model; if another has been installed
    // since, that one stays.
    if (GuideModel::Instance() == this) GuideModel::SetInstance(previousModel_);
    // A local copy, because a failed compare_exchange_strong overwrites its first argument with
    // the value found. The beeper goes back only when the exchange shows that this façade was
    // still the beeping one.
    GuideMain* self = this;
    if (beepingFacade.compare_exchange_strong(self, nullptr)) ControlNode::SetBeeper(previousBeeper_);
}

bool GuideMain::Beep(int kind) {
    return thread_.Beep(kind);
}

// Port 0 counts as no port, and a missing entry is treated the same way. Vehicle port 0 with
// implement port 3 gives true; both set, or neither, gives false.
bool GuideMain::ImplementGuides() {
    GuideData& data = Data();
    const bool vehiclePort = data.Ports.Count() > 0 && data.Ports.Get(0).settings.Port != 0;
    const bool implementPort = data.Ports.Count() > 1 && data.Ports.Get(1).settings.Port != 0;
    return !vehiclePort && implementPort;
}

const MapLayoutPath* GuideMain::SelectedPath() const {
    const MapLayout& layout = Layout();
    if (layout.Count() == 0) return nullptr;
    const int32_t index = LayoutState.PathIndex;
    // With three paths, an index of 2 gives path 2, while -1 and 3 both fall back to path 0. The
    // empty layout has returned above, so path 0 exists here.
    return &layout.Get(index >= 0 && uint32_t(index) < layout.Count() ? uint32_t(index) : 0);
}

// The path is tested before the engaged flags, so even steering that is already engaged gets false
// once the path has no segment. Once engaged, the distance no longer matters.
bool GuideMain::CanEngage() {
    GuideData& data = Data();
    const MapLayoutPath* path = SelectedPath();
    if (path == nullptr || path->Line.VertexCount() < 2) return false;
    if (data.VehicleEngaged || data.ImplementEngaged) return true;
    const double xtrack = std::fabs(ImplementGuides() ? data.CurrentImplement()->State().XTrack
                                                      : data.CurrentVehicle()->State().XTrack);
    // The wider of the two limits decides, on either side of the path. With a 30 m swath, half is
    // 15 m, so 12 m off still passes; with a 12 m swath, half is 6 m and the 10 m limit governs.
    // Exactly at the limit is refused.
    return xtrack < kEngageDistance || xtrack < data.CurrentImplement()->Setup().SwathWidth() / 2;
}

bool GuideMain::Start() {
    // Copying into a running thread would write beside its cycle.
    if (thread_.IsRunning()) return false;
    thread_.ExchangeSettings(GuideThread::Direction::IntoThread);
    // Edits not yet handed over are built in first, so the thread starts on the paths that Layout
    // shows.
    if (edited_) MakeLayout();
    // Holding the returned pointer until the function ends keeps its release on the calling
    // thread, outside the cycle.
    const GuideLayoutPtr before = thread_.TakeLayout(layout_);
    return thread_.Start();
}

void GuideMain::Stop() {
    thread_.RequestStop();
    if (!Runline.Recording && !Runline.Wanted) return;
    // A runline still being recorded is finished (its stop saves the field), so it is not lost.
    if (Runline.Finish(*this)) return;
    // Reached when a recording was under way or wanted but Finish gave false; the field is then
    // saved directly, if there is one.
    if (GPSField* field = CurrentField()) field->Save();
}

// Queued calls run before the recording's step, so the step already sees what they changed in the
// same tick.
bool GuideMain::Process() {
    RunCommands(commands_, *this);
    UpdateRunlineRecord();
    return true;
}

bool GuideMain::RequestSettingsReload(bool force) {
    return thread_.RequestSettingsReload(force);
}

bool GuideMain::RebuildLayout() {
    // Cleared first, because a flag still set from an earlier cancellation would end the new build
    // too.
    LayoutFlag = false;
    // Without a current field NewLayout is not called, so the present paths, pending edits
    // included, are handed over instead of an empty layout.
    if (GPSField* field = CurrentField())
        field->MakeMapLayout(NewLayout(), &LayoutFlag, TruncateRunlinesAtPerimeter != 0);
    RequestLayoutReload();
    return true;
}

// Only the first call copies the active paths; later calls return the same working copy, so
// several edits add up until the hand-over. MakeLayout empties that copy, so a reference kept
// across a hand-over no longer shows the active paths: call again for the next edit.
MapLayout& GuideMain::EditLayout() {
    if (!edited_) {
        edit_ = layout_->Paths();
        edited_ = true;
    }
    return edit_;
}

// Drops pending edits as well. Setting edited_ makes Layout show the empty set at once, and makes
// the next hand-over replace the active paths even if nothing was filled in.
MapLayout& GuideMain::NewLayout() {
    edit_.DeleteAll();
    edited_ = true;
    return edit_;
}

// Call only while edited_ is set. Otherwise edit_ is empty, and the active layout would be
// replaced by one without paths. The old layout lives on for as long as another holder, such as
// the thread, still shares it.
void GuideMain::MakeLayout() {
    layout_ = std::make_shared<const GuideLayout>(std::move(edit_));
    edit_.DeleteAll();
    edited_ = false;
}

// When the request fails, layout_ already holds the new layout and edited_ is clear, so a repeated
// call hands over the same layout without indexing the paths again.
bool GuideMain::RequestLayoutReload() {
    if (edited_) MakeLayout();
    return thread_.RequestLayoutReload(layout_);
}

bool GuideMain::SetVehicleAuto(bool on) {
    // An engage request without permission turns into a disengage request. The result can then be
    // true although nothing was engaged: it tells that a request went through, not which one.
    if (on && !CanEngage()) on = false;
    if (thread_.Queue().Post(&GuideThread::SetVehicleEngaged, on)) return true;
    if (on) return false;
    thread_.RequestVehicleDisengage();
    return true;
}

// Falls back like SetVehicleAuto when the queue is full, but does not ask CanEngage first.
bool GuideMain::SetImplementAuto(bool on) {
    if (thread_.Queue().Post(&GuideThread::SetImplementAuto, on)) return true;
    if (on) return false;
    thread_.RequestImplementDisengage();
    return true;
}

// The CAN page.

bool GuideMain::DriveVehicleAtRate(double rate) {
    return thread_.Queue().Post(&GuideThread::DriveVehicleAtRate, rate);
}

bool GuideMain::DriveImplementAtRate(double rate, uint8_t index) {
    if (index != 0) return false;
    return thread_.Queue().Post(&GuideThread::DriveImplementAtRate, rate, false);
}

bool GuideMain::EndValveTest(CommandQueue::SendStatus* status) {
    // Short: the page's tick sends again.
    constexpr int32_t kBoundMilliseconds = 500;
    if (thread_.Queue().Send(&GuideThread::EndValveTest, status, kBoundMilliseconds)) return true;
    // Both sides are asked, whichever one was under test. A false result therefore means that the
    // end was not confirmed, not that nothing was requested.
    thread_.RequestVehicleDisengage();
    thread_.RequestImplementDisengage();
    return false;
}

bool GuideMain::ResetCanModules() {
    return thread_.Queue().Post(&GuideThread::ResetModules);
}

bool GuideMain::DownloadValveSetup(uint8_t side, const ControlModule::Control::Setup& setup) {
    thread_.GiveValveSetup(side, setup);
    // Side 0 is the vehicle; every other value goes to the implement.
    return side == 0 ? thread_.Queue().Post(&GuideThread::TakeVehicleValveSetup)
                     : thread_.Queue().Post(&GuideThread::TakeImplementValveSetup);
}

bool GuideMain::ResetZeroXte() {
    return thread_.Queue().Post(&GuideThread::ClearVehicleFlags);
}

bool GuideMain::NudgeHeading(double degrees) {
    return thread_.Queue().Post(&GuideThread::NudgeSimulatedHeading, degrees);
}

bool GuideMain::NudgeSpeed(double step) {
    return thread_.Queue().Post(&GuideThread::NudgeSimulatedSpeed, step);
}

bool GuideMain::NudgeHeight(double metres) {
    return thread_.Queue().Post(&GuideThread::NudgeSimulatedHeight, metres);
}

bool GuideMain::SetSectionMask(const Bits256& mask) {
    return thread_.Queue().Post(&GuideThread::SetSections, mask);
}

bool GuideMain::SetImplementRun(bool on) {
    return thread_.Queue().Post(&GuideThread::SetImplementRun, on);
}

bool GuideMain::ZeroXte() {
    return thread_.Queue().Post(&GuideThread::ZeroOffsets);
}

bool GuideMain::UndoZeroXte() {
    return thread_.Queue().Post(&GuideThread::ClearOffsets);
}

bool GuideMain::PostWriteLogCsv() {
    return thread_.Queue().Post(&GuideThread::WriteLogCsv);
}

bool GuideMain::SetNavTestMode(bool on) {
    return thread_.Queue().Post(&GuideThread::SetNavTestMode, on);
}

// The stored shift is read only after the send has succeeded, when the thread has finished writing
// it; on false, taken keeps the caller's value.
bool GuideMain::TakeBackZeroXte(UVector::Coord3& taken, CommandQueue::SendStatus* status) {
    if (!thread_.Queue().Send(&GuideThread::TakeZeroXte, status)) return false;
    taken = thread_.TakenZeroXte();
    return true;
}

bool GuideMain::SetReceiverHold(bool on, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::SetReceiverHold, on, status);
}

bool GuideMain::SetWheelCentre(uint8_t code) {
    return thread_.Queue().Post(&Cordavik::SetWheelCentre, code);
}

// The steering setup pages' requests.
bool GuideMain::AutoCalCommand(uint8_t command, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::AutoCalCommand, command, status);
}

bool GuideMain::CalibrateTracked(uint8_t position, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::CalibrateTracked, position, status);
}

bool GuideMain::SetVehicleTiltZero(double zero, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&Cordavik::SetVehicleNavZero, zero, status);
}

bool GuideMain::SetImplementTiltZero(double zero, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&Cordavik::SetImplementNavZero, zero, status);
}

bool GuideMain::ZeroTilt(uint8_t side, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(side == 0 ? &GuideThread::ZeroVehicleTilt : &GuideThread::ZeroImplementTilt,
                                status);
}

bool GuideMain::StartTiltCoupling(CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::StartTiltCoupling, status);
}

bool GuideMain::AcceptTiltCoupling(double headingChange, CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::AcceptTiltCoupling, headingChange, status);
}

bool GuideMain::CancelTiltCoupling(CommandQueue::SendStatus* status) {
    return thread_.Queue().Send(&GuideThread::CancelTiltCoupling, status);
}

bool GuideMain::RunCommands(Commands& queue, GuideMain& owner) {
    queue.Drain(owner);
    return true;
}

// The base is handed over before the post, because the thread may run the operation as soon as it
// is queued and must find the current base there.
bool GuideMain::PostWithBase(bool (GuideThread::*operation)()) {
    thread_.GiveBase(BaseStations.CurrentBase());
    return thread_.Queue().Post(operation);
}

bool GuideMain::ConfigureBase() {
    return PostWithBase(&GuideThread::ConfigureBase);
}

bool GuideMain::StartBaseAveraging() {
    return thread_.Queue().Post(&GuideThread::StartBaseAveraging);
}

bool GuideMain::ResetReceiver(uint8_t index) {
    return thread_.Queue().Post(&GuideThread::ResetReceiver, index);
}

bool GuideMain::TuneReceiver(uint8_t index) {
    // The base receiver's tuning configures the base again.
    if (index >= 2) thread_.GiveBase(BaseStations.CurrentBase());
    return thread_.Queue().Post(&GuideThread::TuneReceiver, index);
}

bool GuideMain::ReceiverCommand(uint8_t index, int32_t type) {
    if (index == 0) return thread_.Queue().Post(&GuideThread::VehicleReceiverCommand, type);
    if (index == 1) return thread_.Queue().Post(&GuideThread::ImplementReceiverCommand, type);
    return false;
}

bool GuideMain::SendReceiverReconfiguration(uint8_t index, CommandQueue::SendStatus* status) {
    if (index >= 2) thread_.GiveBase(BaseStations.CurrentBase());
    return thread_.Queue().Send(&GuideThread::ReconfigureReceiver, index, status);
}

// False means that no read-back was started, so there is nothing to wait for.
bool GuideMain::StartBaseRead(bool (GuideThread::*operation)()) {
    thread_.GiveBase(BaseStations.CurrentBase());
    return thread_.Queue().Send(operation);
}

// Only the position is copied, so the station's other settings survive the read-back. The façade's
// lock covers the write to the shared guidance data.
void GuideMain::KeepBaseRead(const GPS::Base& read) {
    std::lock_guard<UCriticalSection> guard(*this);
    BaseStations.CurrentBase().Position = read.Position;
}

// Blocks the caller until the position arrives or the bound runs out. Failing to start and failing
// to finish both leave the current base's position as it was.
bool GuideMain::ReadBase(bool (GuideThread::*operation)()) {
    if (!StartBaseRead(operation)) return false;
    GPS::Base read;
    if (!thread_.AwaitBaseRead(read, GuideThread::kBaseReadBoundMilliseconds)) return false;
    KeepBaseRead(read);
    return true;
}

bool GuideMain::ReadAveragedBase() {
    return ReadBase(&GuideThread::ReadAveragedBase);
}

bool GuideMain::ReadReferencePosition() {
    return ReadBase(&GuideThread::ReadReferencePosition);
}

bool GuideMain::SendBaseAveraging() {
    return thread_.Queue().Send(&GuideThread::StartBaseAveraging);
}

bool GuideMain::SendReceiverReset(uint8_t index) {
    return thread_.Queue().Send(&GuideThread::ResetReceiver, index);
}

bool GuideMain::SendReceiverTuning(uint8_t index) {
    if (index >= 2) thread_.GiveBase(BaseStations.CurrentBase());
    return thread_.Queue().Send(&GuideThread::TuneReceiver, index);
}

bool GuideMain::SendBaseRead(bool averaged) {
    return StartBaseRead(averaged ? &GuideThread::ReadAveragedBase : &GuideThread::ReadReferencePosition);
}

GuideThread::Outcome GuideMain::BaseReadOutcome() {
    // The slot's outcome and the read-back's end are set together: once the slot is no longer running,
    // the read-back that the send started has ended.
    const GuideThread::Outcome outcome = thread_.ReceiverOutcome(GuideThread::kBaseSlot);
    if (outcome == GuideThread::Outcome::Running) return outcome;
    GPS::Base read;
    // A bound of 0 asks without waiting, so a page can call this at every tick. An ended slot
    // without a position to read counts as failed, whatever outcome it reported.
    if (!thread_.AwaitBaseRead(read, 0)) return GuideThread::Outcome::Failed;
    KeepBaseRead(read);
    return GuideThread::Outcome::Succeeded;
}

bool GuideMain::RequestStreamList() {
    // Takes the client's own lock, not the façade's, since the guidance cycle works with the same
    // request flag.
    std::lock_guard<UCriticalSection> guard(Ntrip);
    Ntrip.setup.StreamListRequest = true;
    return true;
}

// The running copy.

GuideMain::RunningAccess::RunningAccess(GuideMain& main)
    : main_(&main), lock_(static_cast<UCriticalSection&>(main)) {
    // The lock is already held here, as the initialisers run before the body. It stays held for
    // the life of the access, so keep that short.
    ServeIfIdle();
}

void GuideMain::RunningAccess::ServeIfIdle() {
    // Only the GUI thread starts the thread, so a thread seen idle here stays so until the access ends.
    if (!main_->thread_.IsRunning()) main_->thread_.ServeRunningCopy();
}

// A refused edit returns before anything is served. An accepted one is applied before the return
// if the thread is idle; otherwise it waits for the running thread to serve it.
bool GuideMain::RunningAccess::Change(RunningCopy::Edit edit) {
    if (!main_->running_.Change(std::move(edit))) return false;
    ServeIfIdle();
    return true;
}

bool GuideMain::RunningAccess::WriteRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& writes) {
    if (!main_->running_.WriteRegisters(writes)) return false;
    ServeIfIdle();
    return true;
}

void GuideMain::RunningAccess::SetSimpleOutput(uint32_t point, bool on, float duty) {
    main_->running_.SetSimpleOutput(point, on, duty);
    ServeIfIdle();
}

bool GuideMain::ReconnectNtrip() {
    // Closing the socket and handing the output port's close to its work queue never waits on the network.
    Ntrip.Disconnect();
    return true;
}
