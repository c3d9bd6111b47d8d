#include "GuideThread.h"

#include "CurrentSetup.h"
#include "GPSFarm.h"
#include "GuideData.h"
#include "GuideMain.h"
#include "ISODrivers.h"
#include "ModuleFactory.h"
#include "Module_Control.h"
#include "Module_ControlSD.h"
#include "Module_Korvex.h"
#include "OperatorType.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "TiltCoupling.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The record still in the list, or null once it was removed: a copy-back must not land on another one.
template <class T, class List> T* FindRecord(List& list, T* record) {
    if (record == nullptr) return nullptr;
    for (T* const* slot = list.begin(); slot != list.end(); ++slot)
        if (*slot == record) return record;
    return nullptr;
}

// The node's controller when it is the maker's Sauer-Danfoss valve.
CAN::Ordanix::Module_ControlSD* SauerDanfoss(ControlNode& node) {
    ControlModule::Control* control = node.Modules.Control.Get();
    return control != nullptr ? dynamic_cast<CAN::Ordanix::Module_ControlSD*>(control) : nullptr;
}

// Implement "GuideMode" bits: steering, a second steering kind and levelling; width from the sections
// (and its older bit); and the record mode's section bit.
constexpr uint32_t kSteeredModes = 0x7;
constexpr uint32_t kSectionModes = 0x18;
constexpr uint32_t kRecordSections = 0x8;
constexpr uint32_t kImplementSteering = 0x1;

uint64_t PerformanceCounterMicroseconds() {
    const platform::TimeSource& time = platform::Time();
    const uint64_t frequency = time.PerformanceFrequency();
    const uint64_t count = time.PerformanceCount();
    if (frequency == 0) return 0;
    return count / frequency * 1000000u + count % frequency * 1000000u / frequency;
}

} // namespace

struct GuideThread::Operations {
    struct Slot {
        uint32_t serial = 0;
        Outcome outcome = Outcome::None;
    };

    uint32_t Begin(uint32_t slot, bool read) {
        std::lock_guard<std::mutex> guard(lock);
        Slot& entry = slots[slot];
        entry.outcome = Outcome::Running;
        ++entry.serial;
        if (read) readSerial = entry.serial;
        return entry.serial;
    }
    void End(uint32_t slot, uint32_t serial, bool ok, bool read, const GPS::Base* base) {
        {
            std::lock_guard<std::mutex> guard(lock);
            Slot& entry = slots[slot];
            if (entry.serial == serial) entry.outcome = ok ? Outcome::Succeeded : Outcome::Failed;
            if (read) {
                readEnded = serial;
                readOk = ok && base != nullptr;
                if (readOk) found = *base;
            }
        }
        ended.notify_all();
    }

    mutable std::mutex lock;
    std::condition_variable ended;
    std::shared_ptr<GPS::Base> given; // with the last base request
    Slot slots[kBaseSlot + 1];
    uint32_t readSerial = 0; // the read-back the last base read started
    uint32_t readEnded = 0;  // the last read-back that ended
    bool readOk = false;
    GPS::Base found;
};

std::shared_ptr<GuideThread::Operations> GuideThread::NewOperations() {
    return std::make_shared<Operations>();
}

void GuideThread::Update::SetSettingsChanged() {
    std::lock_guard<std::mutex> guard(lock);
    settingsChanged = true;
}

GuideThread::GuideThread(GuideData& data, GuideMain& facade)
    : Cordavik(vehicleNode_, implementNode_), data_(&data),
      facade_(&facade), layoutView_{&layoutState_, &layout_, &facade.Runline},
      implementNode_(layoutView_, &vehicleNode_, Receiver(1)),
      vehicleNode_(layoutView_, &implementNode_, Receiver(0)) {
    // The bus drivers read the thread's own copies of the setups, never the pages' records.
    SetWorkingSetups(&vehicleNode_.Setup(), &implementNode_.Setup());
    CAN::CurrentSetup::InstallImplementRecord(&implementNode_);
    CAN::CurrentSetup::InstallMainReceiver(Receiver(0));
    // The nav units feed the nodes' attitude filters; both read the vehicle's couplings and speed.
    implementNode_.Nav.Bind(&vehicleNode_.Setup(), &vehicleNode_.State());
    CAN::CurrentSetup::InstallNavFilters(&vehicleNode_.Nav, &implementNode_.Nav);
    // Discovered own-bus modules get their drivers.
    CAN::Ordanix::InstallModuleFactory();
    // The ISO steering drivers and the records of foreign ISO nodes.
    CAN::ISO::InstallDrivers();
    ports_.SetCount(2);
    baseReceiver_.SetPort(&ports_.At(0));
    update_.data = &data;
    // The switch box sets the section masks of the thread's implement setup.
    serialBoxLink_.SetSettingsNotice([this] { SettingsChanged(); });
    // The steering auto-calibration's results travel back to the pages' records; the wheel centre and the
    // controller's download run after the node's update (at once when the queue is full).
    vehicleNode_.SetCalibrationNotice([this](bool download) {
        SettingsChanged();
        if (!facade_->SetWheelCentre(0)) SetWheelCentre(0);
        if (download && !commands_.Post(&GuideThread::DownloadVehicleControllerSetup))
            DownloadVehicleControllerSetup();
    });
}

GuideThread::~GuideThread() {
    // The body uses the members: it must end before they go.
    RequestStop();
    Stop(DestructorStopMilliseconds);
    SetWorkingSetups(nullptr, nullptr);
    CAN::CurrentSetup::InstallImplementRecord(nullptr);
    CAN::CurrentSetup::InstallMainReceiver(nullptr);
    CAN::CurrentSetup::InstallNavFilters(nullptr, nullptr);
}

bool GuideThread::Start() {
    if (IsRunning()) return false;
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.accepting = true;
    }
    commands_.SetDraining(true);
    if (UThread::Start()) return true;
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.accepting = false;
    }
    commands_.SetDraining(false);
    return false;
}

bool GuideThread::RequestStop() {
    return UThread::RequestStop();
}

bool GuideThread::OnStop() {
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.accepting = false;
    }
    update_.served.notify_all();
    wake_.Set();
    return true;
}

GPS::OEM* GuideThread::Receiver(uint32_t index) {
    if (index >= std::max<uint32_t>(2, receivers_.Count())) return nullptr;
    GPS::OEM& receiver = receivers_.At(index);
    if (index < 2 && receiver.GetPort() == nullptr) receiver.SetPort(&ports_.At(index));
    return &receiver;
}

bool GuideThread::Run() {
    wake_.Reset();
    // A hold is the page's that asked for it while this thread ran; a new run reads the receivers.
    receiverHold_ = false;
    StartModules();
    while (!IsTerminated()) {
        Cycle();
        platform::CurrentSleeper().WaitFor(
            kCycleMilliseconds, [this](uint32_t limit) { return wake_.Wait(static_cast<int32_t>(limit)); });
    }
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.accepting = false;
        update_.snapshotRequest = update_.fullCopyRequest = update_.copyBackRequest = false;
        update_.layoutRequest = false;
    }
    update_.served.notify_all();
    commands_.SetDraining(false);
    return true;
}

void GuideThread::StartModules() {
    UThread::Sleep(kStartPauseMilliseconds);
    serialBoxLink_.Modules.Clear();
    serialBoxLink_.AddModule(new Merivane::Module_Lunvesk);
    serialBoxLink_.AddModule(new Merivane::Module_SwitchBox);
    // The thread starts with the guidance data's settings: GuideMain::Start copied them before the start,
    // and this copies them again at the first hand-over, while the GUI thread waits, so that nothing the
    // pages changed meanwhile is missed and the copy never runs beside them.
    std::lock_guard<std::mutex> guard(update_.lock);
    update_.fullCopyRequest = true;
}

void GuideThread::Cycle() {
    TakeDisengageRequests();
    TakeRunningCopy();

    // Time step.
    const uint32_t now = TickMicroseconds();
    const double dt = firstCycle_ ? 0.0 : static_cast<uint32_t>(now - lastCycleTime_) / 1000000.0;
    lastCycleTime_ = now;
    bool fresh = firstCycle_;

    // Receiver input, after the due steps of the receivers' command sequences.
    ServiceReceiverCommands();
    const uint16_t inputStatus = ReadReceivers();
    if (inputStatus & kFreshInput) fresh = true;

    // Corrections.
    ServeCorrections(fresh);
    // The serial box link and the plot-planting sentence.
    ServeSerialBoxLink();
    // CAN.
    if (ServeCan()) fresh = true;
    // The nodes, vehicle first.
    static_cast<GuideNode&>(vehicleNode_).Update();
    static_cast<GuideNode&>(implementNode_).Update();
    // A new section layout of the sprayer travels back to the pages' records.
    if (vehicleNode_.TakeSetupChanged() || implementNode_.TakeSetupChanged()) SettingsChanged();
    // The sensor log's sample, then the link fault and the operator's switches.
    LogSample();
    HandleLinkAndSwitches();

    // Fresh data for the snapshot.
    if (SimulateMode || CanSimulated) fresh = true;
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.newData = update_.newData || fresh || SimulateMode;
    }
    // The snapshot and settings requests, then the posted commands.
    ServeRequests(false);
    RunCommands(commands_);
    firstCycle_ = false;
    // The applicator: the spray box's flow count, then its own cycle.
    FeedSprayBox();
    implementNode_.Applicator.Cycle(dt, implementNode_.GroundSpeed(), &counters_);
    CountTime(dt);
}

void GuideThread::TakeDisengageRequests() {
    vehicleDisengaged_ = vehicleDisengage_.exchange(false);
    if (vehicleDisengaged_) vehicleNode_.SetEngaged(false);
    implementDisengaged_ = implementDisengage_.exchange(false);
    if (implementDisengaged_) implementNode_.SetEngaged(false);
}

void GuideThread::TakeRunningCopy() {
    // Never waits: a page that holds the lock has its changes taken in the next cycle.
    std::unique_lock<UCriticalSection> lock(static_cast<UCriticalSection&>(*facade_), std::try_to_lock);
    if (lock.owns_lock()) ServeRunningCopy();
}

void GuideThread::ServeRunningCopy() {
    using CAN::Ordanix::Module_Korvex;
    const auto korvex = [](CAN::Module* module) {
        return module != nullptr ? dynamic_cast<Module_Korvex*>(module) : nullptr;
    };
    ControlNode_ModuleList& implement = implementNode_.Modules;
    Module_Korvex* implementBox = korvex(implement.Control.Module());
    Module_Korvex* vehicleBox = korvex(vehicleNode_.Modules.Control.Module());
    RunningCopy::Boxes boxes;
    boxes.Simple = CAN::Ordanix::KorvexService.Get();
    boxes.Step = implementBox != nullptr ? implementBox : vehicleBox;
    // The calibration file's and the tests' box, in this order.
    for (Module_Korvex* box :
         {implementBox, boxes.Simple, vehicleBox,
          implement.KorvexList.Count() > 0 ? korvex(implement.KorvexList.Get(0).Module()) : nullptr,
          korvex(implement.Spray.Module())})
        if (boxes.Service == nullptr) boxes.Service = box;
    boxes.SprayBox = serialBoxLink_.SprayBox();
    RunningCopy::View running{implementNode_.Applicator.Bins,      implementNode_.Setup().Korvex,
                              implementNode_.State().Korvex,       &implementNode_.Applicator.Setup(),
                              &implementNode_.Applicator.State(), nullptr};
    facade_->running_.Serve(running, boxes, setupGeneration_);
}

uint16_t GuideThread::ReadReceivers() {
    uint16_t status = 0;
    // The plot-planting controller takes the receivers' lines too, on the serial box link.
    UComm* echo = implementNode_.Setup().Applicator.Type == 8 ? &serialBoxLink_.Port() : nullptr;
    for (uint32_t i = 0; i < ReceiverCount(); ++i)
        Receiver(i)->SetLineEcho(echo);
    if (!SimulateMode && !receiverHold_) {
        for (uint32_t i = 0; i < ReceiverCount(); ++i) {
            GPS::OEM& receiver = *Receiver(i);
            // Every waiting line in one cycle, so the nodes see the newest fix.
            for (;;) {
                const uint16_t result = receiver.Poll(farmZone_, UString());
                status |= result;
                if (result == 0 || result == GPS::Receiver::PollLimitReached) break;
            }
        }
        return status;
    }
    UFile& file = ReplayFile();
    if (!file.IsOpen() || file.AtEnd()) return status;
    const bool implementReceiver = !vehicleNode_.ReceiverStatus() && implementNode_.ReceiverStatus();
    GPS::OEM& receiver = *Receiver(implementReceiver ? 1 : 0);
    receiver.SetLineEcho(echo);
    return replay_.Step(file, receiver);
}

void GuideThread::ServiceReceiverCommands() {
    // While held, a page talks through the receivers' ports itself.
    if (receiverHold_) return;
    for (uint32_t i = 0; i < ports_.Count(); ++i)
        ports_.At(i).Commands().Service();
}

void GuideThread::ServeCorrections(bool fresh) {
    NTRIP::Client& client = data_->Ntrip;
    // The cycle never waits on a page that holds the client (its settings, its state, a source-table
    // request of its own): the client is served again in the next cycle.
    std::unique_lock<UCriticalSection> lock(client, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (fresh && client.state.ConnectionState == 2) {
        const bool implement =
            !vehicleNode_.ReceiverStatus() && implementNode_.ReceiverStatus() && ReceiverCount() >= 2;
        const GPS::OEM& receiver = *Receiver(implement ? 1 : 0);
        const UVector::Coord3& position = receiver.geodetic.position;
        // Near 0, 0 the receiver has no fix.
        if (std::fabs(position.y) > 0.1 || std::fabs(position.x) > 0.1)
            client.SetPositionSentence(GPS::OEM::FormatNmeaOutput(receiver));
    }
    client.Service();
}

void GuideThread::ServeSerialBoxLink() {
    ApplicatorState& applicator = implementNode_.State().Applicator;
    if (CanSimulated) {
        // Without the boxes the sections do at once what they are told.
        applicator.SectionDemand = applicator.SectionRequest;
        applicator.SectionFeedback = applicator.SectionDemand;
        return;
    }
    const uint8_t type = implementNode_.Setup().Applicator.Type;
    if (type == 8) {
        plotSentence_.Serve(serialBoxLink_.Port(), serialBoxLink_.PortSetting->Port,
                            vehicleNode_.State().Velocity.y);
    } else if (type == 4) {
        if (Merivane::Module_Lunvesk* box = serialBoxLink_.SprayBox()) box->SendSections(serialBoxLink_);
    } else {
        PollBoxes(type);
    }
}

void GuideThread::PollBoxes(uint8_t type) {
    Merivane::Manager& link = serialBoxLink_;
    link.Poll();
    if (link.Modules.Count() > 0) {
        // The two boxes take turns, so that each is heard when both are in use.
        const auto asked = [this, &link]() -> Merivane::Module& {
            return link.Modules.At(boxSelector_ && link.Modules.Count() > 1 ? 1 : 0);
        };
        if (boxRequest_ && (!asked().IsAwaiting(false) || asked().CheckTimeout())) {
            boxRequest_ = false;
            boxSelector_ = !boxSelector_;
        }
        if (!boxRequest_) {
            asked().Poll();
            boxRequest_ = true;
        }
    }
    ImplementType& implement = implementNode_;
    if (type == 2 && (implement.Setup().GuideMode & GuideNode_Implement::kSectionWidth) &&
        implement.Applicator.Bins.Count() > 0)
        implement.Applicator.Bins.At(0).State().Rate = implement.State().Applicator.RateNow;
}

bool GuideThread::ServeCan() {
    linkOk_ = true;
    if (InterfaceOnly) {
        ServiceInterface();
        return false;
    }
    if (CanSimulated) return false;
    const bool fresh = Cordavik::Service();
    if (!HasAdapterTransport()) linkOk_ = IsInterfacePortOpen();
    const uint8_t steerType = vehicleNode_.Setup().SteerType;
    if (steerType != lastSteerType_) {
        lastSteerType_ = steerType;
        ResetModules();
    }
    return fresh;
}

void GuideThread::HandleLinkAndSwitches() {
    HandleLinkFault();
    HandleVehicleInputs();
    HandleImplementInputs();
    HandleHitch();
}

void GuideThread::HandleLinkFault() {
    if (!CanSimulated) {
        // Without an adapter the frames go through the interface module: its link must be up.
        const bool adapter = HasAdapterTransport();
        if (!linkOk_ || (!adapter && !PCManager::State->Reported)) {
            // No beep: it would go out through the link that is lost.
            vehicleNode_.SetEngaged(false);
            implementNode_.SetEngaged(false);
            // Also as disengage requests: an engage still queued for this cycle must not switch back on.
            RequestVehicleDisengage();
            RequestImplementDisengage();
            vehicleNode_.State().DisengageState |= VehicleState::kLinkLost;
        }
    }
    // A Sauer-Danfoss valve that stopped answering.
    if (CAN::Ordanix::Module_ControlSD* valve = SauerDanfoss(vehicleNode_);
        valve != nullptr && vehicleNode_.IsEngaged(false) && valve->IsTimedOut()) {
        vehicleNode_.SetEngaged(false);
        ControlNode::Beep(ControlNode::kFailureBeep);
    }
    if (CAN::Ordanix::Module_ControlSD* valve = SauerDanfoss(implementNode_);
        valve != nullptr && implementNode_.IsEngaged(false) && valve->IsTimedOut()) {
        implementNode_.SetEngaged(false);
        ControlNode::Beep(ControlNode::kFailureBeep);
    }
}

void GuideThread::HandleVehicleInputs() {
    GuideNode_Vehicle& vehicle = vehicleNode_;
    if (vehicle.IsEngageSwitchOn()) {
        // Level-triggered: it acts in every cycle while steering is engaged.
        if (vehicle.IsEngaged(false)) {
            vehicle.SetEngaged(false);
            ControlNode::Beep(2);
        }
        return;
    }
    if (!vehicle.IsOverride()) {
        vehicleButtonHeld_ = false;
        return;
    }
    if (CAN::Ordanix::Module_ControlSD* valve = SauerDanfoss(vehicle)) valve->WriteStartWord();
    if (!vehicleButtonHeld_) {
        if (vehicle.IsEngaged(false)) {
            vehicle.SetEngaged(false);
            ControlNode::Beep(2);
        } else if (!vehicle.CanEngage()) {
            ControlNode::Beep(2);
        } else {
            vehicle.SetEngaged(true);
            ControlNode::Beep(0);
        }
    }
    vehicleButtonHeld_ = true;
}

void GuideThread::HandleImplementInputs() {
    GuideNode_Implement& implement = implementNode_;
    const ImplementSetup& setup = implement.Setup();
    ApplicatorState& applicator = implement.State().Applicator;

    const bool toggleInput = implement.RunHoldState(true);
    bool off = implement.RunHoldState(false);
    if (!runHoldRead_) {
        // An input already on at start is no toggle.
        runHoldRead_ = true;
        runHoldSeen_ = toggleInput;
    }
    bool toggle = toggleInput && !runHoldSeen_;
    runHoldSeen_ = toggleInput;

    const bool sectionsOnly =
        (setup.GuideMode & kSteeredModes) == 0 &&
        ((setup.GuideMode & kSectionModes) != 0 || (setup.RecordMode & kRecordSections) != 0);
    if (implement.IsEngageSwitchOn()) {
        if (sectionsOnly)
            off = true;
        else
            implement.SetEngaged(false);
    } else if (implement.IsOverride()) {
        if (CAN::Ordanix::Module_ControlSD* valve = SauerDanfoss(implement)) valve->WriteStartWord();
        if (!implementButtonHeld_) {
            if (sectionsOnly) {
                toggle = true;
            } else if (implement.IsEngaged(false)) {
                if (!StartImplementAutoCentre()) {
                    implement.SetEngaged(false);
                    ControlNode::Beep(2);
                }
            } else if (static_cast<GuideNode&>(implement).CanEngage()) {
                implement.SetEngaged(true);
                ControlNode::Beep(0);
            } else {
                ControlNode::Beep(2);
            }
        }
        implementButtonHeld_ = true;
    } else {
        implementButtonHeld_ = false;
    }

    if (off || toggle) {
        applicator.ApplicationOn = off ? 0 : (applicator.ApplicationOn ? 0 : 1);
        if (setup.StaticStart) applicator.ApplicationOn2 = applicator.ApplicationOn;
    }
}

bool GuideThread::StartImplementAutoCentre() {
    GuideNode_Implement& implement = implementNode_;
    const ImplementSetup& setup = implement.Setup();
    ImplementState& state = implement.State();
    if (state.AutoCentre != 0 || (setup.GuideMode & kImplementSteering) == 0 ||
        !setup.ImplementSteer.UseWAS || !setup.ImplementSteer.AutoCentre || state.SteerAngle == 0 ||
        !static_cast<GuideNode&>(implement).CanEngage())
        return false;
    state.AutoCentre = state.SteerAngle < 0 ? -1 : 1;
    ControlNode::Beep(1);
    return true;
}

void GuideThread::HandleHitch() {
    const bool hitch = vehicleNode_.SwitchState();
    if (hitch && !hitchSeen_) {
        bool acted = false;
        if (vehicleNode_.Setup().Hitch.DisengageUp && vehicleNode_.IsEngaged(false)) {
            vehicleNode_.SetEngaged(false);
            acted = true;
        }
        if (implementNode_.Setup().Hitch.DisengageUp) {
            if (implementNode_.IsEngaged(false)) {
                implementNode_.SetEngaged(false);
                acted = true;
            }
            ApplicatorState& applicator = implementNode_.State().Applicator;
            if (applicator.ApplicationOn) {
                applicator.ApplicationOn = 0;
                acted = true;
            }
        }
        if (acted) ControlNode::Beep(2);
    }
    hitchSeen_ = hitch;
}

bool GuideThread::Beep(int kind) {
    const char* text = "BEEP:25";
    switch (kind) {
    case 1:
        text = "BEEP:50";
        break;
    case 2:
        text = "BEEP:100";
        break;
    case 3:
        text = "BEEP:1f4";
        break;
    default:
        break;
    }
    return QueueCommand(UString(text));
}

void GuideThread::FeedSprayBox() {
    if (CanSimulated || !serialBoxLink_.Port().IsOpen()) return;
    Merivane::Module_Lunvesk* box = serialBoxLink_.SprayBox();
    if (box == nullptr) return;
    ApplicatorType& applicator = implementNode_.Applicator;
    const double perLitre = applicator.Setup().PulsesPerLitre;
    // Without a usable meter constant the pulses wait in the box: divided by 0 they would spoil the total.
    if (!(perLitre > 0) || !std::isfinite(perLitre)) return;
    const double pulses = box->TakeFeedPulses();
    applicator.State().FlowPulses += pulses;
    applicator.State().TotalQuantity += pulses / perLitre;
}

void GuideThread::CountTime(double dt) {
    const double hours = dt / 3600.0;
    counters_.JobElapsed += hours;
    counters_.OperatorTotal += hours;
    if (vehicleNode_.IsEngaged(false) || implementNode_.IsEngaged(false)) {
        counters_.JobEngaged += hours;
        counters_.OperatorEngaged += hours;
    }
    const ApplicatorState& applicator = implementNode_.State().Applicator;
    if (applicator.ApplicationOn || (applicator.ApplicationOn2 && applicator.SectionDemand.Any()))
        counters_.OperatorApplication += hours;
}

// ---- hand-over ----

bool GuideThread::RequestSettingsReload(bool force) {
    return Request(force, false);
}

bool GuideThread::RequestLayoutReload(GuideLayoutPtr layout) {
    return Request(false, true, std::move(layout));
}

bool GuideThread::Request(bool force, bool layout, GuideLayoutPtr given) {
    // Released after the lock: the layout the thread gave back, and one it never took.
    GuideLayoutPtr retired;
    std::unique_lock<std::mutex> lock(update_.lock);
    if (!update_.accepting) return true;
    if (layout) {
        update_.layoutRequest = true;
        retired = std::exchange(update_.layout, std::move(given));
    } else {
        if (!update_.newData && !update_.settingsChanged && !force) return true;
        if (update_.newData) update_.snapshotRequest = true;
        if (force)
            update_.fullCopyRequest = true;
        else if (update_.settingsChanged)
            update_.copyBackRequest = true;
    }
    const uint32_t ticket = ++update_.requested;
    ++update_.waiters;
    wake_.Set();
    const bool answered = WaitForServe(lock, ticket);
    --update_.waiters;
    if (update_.retired) retired = std::move(update_.retired);
    return answered;
}

bool GuideThread::WaitForServe(std::unique_lock<std::mutex>& lock, uint32_t ticket) {
    Update& u = update_;
    const auto settled = [&u, ticket] {
        return static_cast<int32_t>(u.answered - ticket) >= 0 || (!u.accepting && !u.serving);
    };
    platform::CurrentSleeper().WaitFor(kHandOverBoundMilliseconds, [&](uint32_t limit) {
        return u.served.wait_for(lock, std::chrono::milliseconds(limit), settled);
    });
    // A serve under way copies into the data this thread owns: it must end first. It only copies.
    while (u.serving)
        u.served.wait_for(lock, std::chrono::milliseconds(kHandOverBoundMilliseconds));
    if (static_cast<int32_t>(u.answered - ticket) >= 0) return true;
    // Not answered: withdraw the request, unless another requester still waits for it.
    if (u.waiters == 1) {
        u.snapshotRequest = u.fullCopyRequest = u.copyBackRequest = false;
        u.layoutRequest = false;
        u.retired = std::move(u.layout);
    }
    return false;
}

void GuideThread::ServeRequests(bool force) {
    bool snapshot, fullCopy, copyBack, layout;
    GuideLayoutPtr given;
    uint32_t ticket;
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        // Only while a requester waits: the copies touch its data.
        if (!update_.accepting || update_.waiters == 0) return;
        snapshot = update_.snapshotRequest;
        fullCopy = update_.fullCopyRequest;
        copyBack = update_.copyBackRequest;
        layout = update_.layoutRequest;
        if (!force && !snapshot && !fullCopy && !copyBack && !layout) return;
        update_.snapshotRequest = update_.fullCopyRequest = update_.copyBackRequest = false;
        update_.layoutRequest = false;
        if (layout) given = std::move(update_.layout);
        if (snapshot) update_.newData = false;
        if (fullCopy || copyBack) update_.settingsChanged = false;
        update_.serving = true;
        ticket = update_.requested;
    }
    if (snapshot) PublishState();
    if (fullCopy)
        ExchangeSettings(Direction::IntoThread);
    else if (copyBack)
        ExchangeSettings(Direction::BackToData);
    if (layout) given = TakeLayout(std::move(given));
    TakeGuideDataValues();
    {
        std::lock_guard<std::mutex> guard(update_.lock);
        update_.serving = false;
        update_.answered = ticket;
        // The requester, still waiting, frees it.
        if (given) update_.retired.swap(given);
    }
    update_.served.notify_all();
}

void GuideThread::TakeGuideDataValues() {
    GuideData& data = *data_;
    GPSFarm* farm = data.CurrentFarm();
    farmZone_ = farm != nullptr ? farm->Zone : 0;
    FrameList<OperatorType>& operators = OperatorList();
    GPSJob* job = data.CurrentJob();
    counters_.AddTo(job, operators.Count() > 0 ? &operators.Current() : nullptr);
    implementNode_.JobMapLayers = job != nullptr && job->Map.Layers.Count() > 0;
}

void GuideThread::PublishState() {
    GuideData& data = *data_;
    data.SnapshotTime = PerformanceCounterMicroseconds();
    *data.Interface.State = *PCManager::State;

    data.CurrentVehicle()->State() = vehicleNode_.State();
    data.VehicleGuide = vehicleNode_.Guide;
    data.VehicleEngaged = vehicleNode_.IsEngaged(false);
    data.ImplementEngaged = implementNode_.IsEngaged(false);
    data.Can.Vehicle = ViewRole(vehicleNode_);
    data.Can.Implement = ViewRole(implementNode_);
    data.Can.IsoSteering = ViewIsoSteering(vehicleNode_);
    ImplementTypeStatic& implement = *data.CurrentImplement();
    // The level targets are the GUI's, written into the data since the last hand-over.
    implementNode_.State().Level.Targets = implement.State().Level.Targets;
    implement.State() = implementNode_.State();
    data.ImplementGuide = implementNode_.Guide;
    PublishSteering(data.Steering);
    PublishNavStatus(data.NavStatus, vehicleNode_, implementNode_);

    BinList& bins = implementNode_.Applicator.Bins;
    bins.SetCount(implement.Applicator.Bins.Count());
    for (uint32_t i = 0; i < bins.Count(); ++i)
        implement.Applicator.Bins.At(i).State() = bins.At(i).State();
    UArray<FanType>& fans = implementNode_.Applicator.Fans;
    fans.SetCount(implement.Applicator.Fans.Count());
    for (uint32_t i = 0; i < fans.Count(); ++i)
        implement.Applicator.Fans.At(i).CopyState(fans.At(i));

    data.LayoutState = layoutState_;

    data.Receivers.SetCount(ReceiverCount());
    for (uint32_t i = 0; i < ReceiverCount(); ++i)
        static_cast<GPS::_State&>(data.Receivers.At(i)) = *Receiver(i);
    for (uint32_t i = 0; i < 2; ++i)
        data.ReceiverStatusText[i] = i < ReceiverCount() ? Receiver(i)->GetStatusText() : UString();
    // What the runline export falls back on when the farm has no zone.
    const int16_t zone = Receiver(0)->zone;
    data.SetReceiverZone(zone > 0 ? static_cast<uint16_t>(zone) : 0);
}

void GuideThread::ExchangeSettings(Direction direction) {
    GuideData& data = *data_;
    ++setupGeneration_;
    if (direction == Direction::BackToData) {
        *data.Interface.Setup = *PCManager::Setup;
        // Back to the records the settings came from, even when the operator has chosen others meanwhile.
        if (VehicleTypeStatic* vehicle = FindRecord(data.Vehicles, vehicleSource_))
            vehicle->Setup() = vehicleNode_.Setup();
        if (ImplementTypeStatic* implement = FindRecord(data.Implements, implementSource_)) {
            implement->Setup() = implementNode_.Setup();
            // The rate buttons of the switch boxes set the bins' target rates.
            BinList& bins = implementNode_.Applicator.Bins;
            for (uint32_t i = 0; i < bins.Count() && i < implement->Applicator.Bins.Count(); ++i)
                implement->Applicator.Bins.At(i).Setup() = bins.At(i).Setup();
        }
        return;
    }

    ApplySetup(*data.Interface.Setup);

    VehicleTypeStatic* vehicle = data.CurrentVehicle();
    vehicleNode_.Setup() = vehicle->Setup();
    vehicleSource_ = vehicle;
    ImplementTypeStatic* implement = data.CurrentImplement();
    implementNode_.Setup() = implement->Setup();
    implementSource_ = implement;

    BinList& bins = implementNode_.Applicator.Bins;
    bins.SetCount(implement->Applicator.Bins.Count());
    for (uint32_t i = 0; i < bins.Count(); ++i)
        bins.At(i).Setup() = implement->Applicator.Bins.At(i).Setup();
    UArray<FanType>& fans = implementNode_.Applicator.Fans;
    fans.SetCount(implement->Applicator.Fans.Count());
    for (uint32_t i = 0; i < fans.Count(); ++i)
        fans.At(i).CopySetup(implement->Applicator.Fans.At(i));

    ports_.SetCount(2);
    for (uint32_t i = 0; i < 2 && i < data.Ports.Count(); ++i)
        ports_.At(i).settings = data.Ports.At(i).settings;

    // Never fewer than two: the nodes hold receivers 0 and 1.
    receivers_.SetCount(std::max<uint32_t>(2, data.Receivers.Count()));
    for (uint32_t i = 0; i < data.Receivers.Count(); ++i)
        static_cast<GPS::_Setup&>(*Receiver(i)) = data.Receivers.At(i);
    // The base flag marks this receiver object (its memory reset sets it), not a setting: a settings
    // copy never clears it.
    const bool isBase = baseReceiver_.IsBase;
    static_cast<GPS::_Setup&>(baseReceiver_) = data.BaseReceiver;
    baseReceiver_.IsBase = baseReceiver_.IsBase || isBase;

    *serialBoxLink_.PortSetting = data.MerivanePort;
    if (Merivane::Module_Lunvesk* box = serialBoxLink_.SprayBox())
        box->TakeApplicatorSetup(implementNode_.Applicator);
}

GuideLayoutPtr GuideThread::TakeLayout(GuideLayoutPtr layout) {
    GuideLayoutPtr before = layout_.Take(std::move(layout));
    // The trackers load their segments afresh, and the nearest path is chosen again.
    ++layoutState_.Serial;
    layoutState_.Locked = false;
    return before;
}

// ---- queued operations ----

bool GuideThread::RunCommands(Commands& queue) {
    queue.Drain(*this);
    return true;
}

bool GuideThread::SetVehicleEngaged(bool on) {
    // An engage request queued before a disengage request must not switch back on.
    if (on && (vehicleDisengaged_ || vehicleDisengage_.exchange(false))) {
        vehicleDisengaged_ = true;
        vehicleNode_.SetEngaged(false);
        return false;
    }
    return vehicleNode_.SetEngaged(on);
}

bool GuideThread::DriveVehicleAtRate(double rate) {
    return vehicleNode_.DriveAtRate(true, rate);
}

bool GuideThread::CalibrateTracked(uint8_t position) {
    CAN::Ordanix::Module_Control* own = vehicleNode_.OwnModule();
    return position <= 2 && own != nullptr && own->CalibrateAngle(position);
}

void GuideThread::PublishSteering(SteeringLive& live) {
    live.OutputOn[0][0] = vehicleNode_.IsOutputOn();
    live.OutputOn[0][1] = vehicleNode_.IsOutput1On();
    live.OutputOn[1][0] = implementNode_.IsOutputOn();
    live.OutputOn[1][1] = implementNode_.IsOutput1On();
    live.AngleSensorOwnZero = vehicleNode_.AngleSensorState();
    const CAN::Ordanix::Module_Control* own = vehicleNode_.OwnModule();
    live.OwnController = own != nullptr;
    for (uint8_t i = 0; i < 3; ++i) {
        live.TrackedIn[i] = own != nullptr ? own->Extended[i] : 0;
        live.TrackedOut[i] = own != nullptr ? own->Extended[i + 3] : 0;
        live.TrackedAngle[i] = 0; // the controller reports no tracked angles to this driver
        live.ControllerWords[i] = own != nullptr ? own->Message16[i] : 0;
    }
    NavFilter* filters[2] = {&vehicleNode_.Nav, &implementNode_.Nav};
    ControlNode* roles[2] = {&vehicleNode_, &implementNode_};
    const NodeSetup* setups[2] = {&vehicleNode_.Setup(), &implementNode_.Setup()};
    for (int i = 0; i < 2; ++i) {
        live.NavModule[i] = roles[i]->Modules.Nav.Get() != nullptr;
        live.TiltZero[i] = setups[i]->Nav.XZero;
        live.TiltUncorrected[i] = filters[i]->X.Angle;
        live.NavRawTilt[i] = filters[i]->X.Reference;
        live.NavTiltRate[i] = filters[i]->X.Rate;
        live.NavTemperature[i] = roles[i]->Temperature();
        live.NavForwardRaw[i] = filters[i]->Y.Reference;
        live.NavTilt[i] = filters[i]->X.Angle - filters[i]->X.Zero;
        live.NavSecondTilt[i] = filters[i]->Y.Angle - filters[i]->Y.Zero;
        live.NavHeadingRate[i] = filters[i]->Z.Rate;
        live.NavCalibrated[i] = filters[i]->IsCalibrated();
        live.AntennaHeight[i] = setups[i]->GPSOffset.z;
    }
    live.NavHeading = vehicleNode_.Nav.Z.Angle - vehicleNode_.Nav.Z.Zero;
    live.NavHeadingZero = vehicleNode_.Nav.Z.Zero;
    live.NavHeadingUsable = vehicleNode_.NavHeadingUsable();
    live.SecondZero = setups[0]->Nav.YZero;
    live.SecondUncorrected = vehicleNode_.Nav.Y.Angle;
    const GuideNode_Vehicle::TiltCouplingRun& run = vehicleNode_.Coupling;
    live.CouplingActive = run.Active;
    live.CouplingX = run.X;
    live.CouplingY = run.Y;
    live.CouplingHeading = run.Heading;
}

bool GuideThread::ZeroVehicleTilt() {
    VehicleSetup& setup = vehicleNode_.Setup();
    setup.Nav.XZero = vehicleNode_.Nav.X.Angle;
    setup.Nav.YZero = vehicleNode_.Nav.Y.Angle;
    SettingsChanged();
    return true;
}

bool GuideThread::ZeroImplementTilt() {
    implementNode_.Setup().Nav.XZero = implementNode_.Nav.X.Angle;
    SettingsChanged();
    return true;
}

bool GuideThread::StartTiltCoupling() {
    vehicleNode_.Coupling = GuideNode_Vehicle::TiltCouplingRun{};
    vehicleNode_.Coupling.Active = true;
    return true;
}

bool GuideThread::CancelTiltCoupling() {
    vehicleNode_.Coupling.Active = false;
    return true;
}

bool GuideThread::AcceptTiltCoupling(double headingChange) {
    GuideNode_Vehicle::TiltCouplingRun& run = vehicleNode_.Coupling;
    if (vehicleNode_.Modules.Nav.Get() == nullptr) return false;
    const TiltCoupling::Result result = TiltCoupling::Solve(headingChange, run.X, run.Y, 0.0);
    if (!result.Valid) return false;
    VehicleSetup& setup = vehicleNode_.Setup();
    setup.Nav.YGain = result.YawGain;
    setup.Nav.Coupling.YZ = result.CouplingYZ;
    setup.Nav.Coupling.XZ = result.CouplingXZ;
    // The filter starts again from its references with the new gain and couplings.
    vehicleNode_.Nav.Reset();
    run = GuideNode_Vehicle::TiltCouplingRun{};
    SettingsChanged();
    return true;
}

bool GuideThread::AutoCalCommand(uint8_t command) {
    return vehicleNode_.AutoCalCommand(command);
}

bool GuideThread::SetImplementAuto(bool on) {
    if (on && (implementDisengaged_ || implementDisengage_.exchange(false))) {
        implementDisengaged_ = true;
        implementNode_.SetEngaged(false);
        return false;
    }
    // Switching off an implement the operator engaged centres its steering first, where it can.
    if (!on && implementNode_.IsEngaged(false) && !implementNode_.IsEngaged(true) &&
        StartImplementAutoCentre())
        return true;
    return implementNode_.SetEngaged(on);
}

bool GuideThread::DriveImplementAtRate(double rate, bool flag) {
    // The CAN page's valve test: the implement's role itself, engaged automatically while it drives.
    return implementNode_.ControlNode::DriveAtRate(true, rate, flag);
}

namespace {

// The role's own-bus controller takes its setup, never while the role steers with it. The download goes
// out step by step in the CAN services that follow; the steering commands go on meanwhile.
bool DownloadControllerSetup(ControlNode& role) {
    if (role.IsEngaged(false)) return false;
    ControlModule::Control* control = role.Modules.Control.Get();
    auto* controller = control != nullptr ? dynamic_cast<CAN::Ordanix::Module_Control*>(control) : nullptr;
    return controller != nullptr && controller->DownloadSetup();
}

} // namespace

bool GuideThread::DownloadVehicleControllerSetup() {
    return DownloadControllerSetup(vehicleNode_);
}

bool GuideThread::DownloadImplementControllerSetup() {
    return DownloadControllerSetup(implementNode_);
}

bool GuideThread::EndValveTest() {
    SetVehicleEngaged(false);
    SetImplementAuto(false);
    return true;
}

void GuideThread::GiveValveSetup(uint8_t side, const ControlModule::Control::Setup& setup) {
    std::lock_guard<std::mutex> guard(valveSetupLock_);
    givenValveSetup_[side != 0] = setup;
    valveSetupGiven_[side != 0] = true;
}

bool GuideThread::TakeValveSetup(uint8_t side) {
    ControlModule::Control::Setup setup;
    {
        std::lock_guard<std::mutex> guard(valveSetupLock_);
        if (!valveSetupGiven_[side]) return false;
        valveSetupGiven_[side] = false;
        setup = givenValveSetup_[side];
    }
    ControlNode& role = side == 0 ? static_cast<ControlNode&>(vehicleNode_) : implementNode_;
    ControlModule::Control* control = role.Modules.Control.Get();
    auto* controller = control != nullptr ? dynamic_cast<CAN::Ordanix::Module_Control*>(control) : nullptr;
    if (controller == nullptr) return false;
    controller->ReplaceSetup(setup);
    SettingsChanged();
    return DownloadControllerSetup(role);
}

bool GuideThread::TakeVehicleValveSetup() {
    return TakeValveSetup(0);
}

bool GuideThread::TakeImplementValveSetup() {
    return TakeValveSetup(1);
}

bool GuideThread::SetReceiverHold(bool on) {
    receiverHold_ = on;
    return true;
}

bool GuideThread::ZeroOffsets() {
    // The vehicle's receiver is moved so that its tracked point lies on the path. The offset already
    // held is kept in the sum, so that zeroing twice does not undo the first.
    const UVector::Coord2& offset = vehicleNode_.Guide.TrackerB.Offset;
    GPS::OEM& receiver = *Receiver(0);
    receiver.offset.x -= offset.x;
    receiver.offset.y -= offset.y;
    if (SimulateMode) {
        vehicleNode_.State().x -= offset.x;
        vehicleNode_.State().y -= offset.y;
    }
    // The implement's receiver likewise, by its own tracker's point.
    const UVector::Coord2& implementOffset = implementNode_.Guide.Tracker.Offset;
    if (ReceiverCount() > 1) {
        GPS::OEM& implementReceiver = *Receiver(1);
        implementReceiver.offset.x -= implementOffset.x;
        implementReceiver.offset.y -= implementOffset.y;
    }
    if (SimulateMode) {
        implementNode_.State().x -= implementOffset.x;
        implementNode_.State().y -= implementOffset.y;
    }
    return true;
}

bool GuideThread::ClearOffsets() {
    if (SimulateMode) {
        const UVector::Coord3& vehicleOffset = Receiver(0)->offset;
        vehicleNode_.State().x += vehicleOffset.x;
        vehicleNode_.State().y += vehicleOffset.y;
        if (ReceiverCount() > 1) {
            const UVector::Coord3& implementOffset = Receiver(1)->offset;
            implementNode_.State().x += implementOffset.x;
            implementNode_.State().y += implementOffset.y;
        }
    }
    for (uint32_t i = 0; i < ReceiverCount(); ++i)
        Receiver(i)->offset = UVector::Coord3();
    return true;
}

bool GuideThread::ClearVehicleFlags() {
    vehicleNode_.State().StatusFlags = 0;
    return true;
}

bool GuideThread::TakeZeroXte() {
    const UVector::Coord3 offset = Receiver(0)->offset;
    ClearOffsets();
    ClearVehicleFlags();
    std::lock_guard<std::mutex> guard(takenLock_);
    takenZeroXte_ = offset;
    return true;
}

UVector::Coord3 GuideThread::TakenZeroXte() const {
    std::lock_guard<std::mutex> guard(takenLock_);
    return takenZeroXte_;
}

bool GuideThread::SendInterfaceWindowCommand() {
    return SendCommand(UString("WIN:1"));
}

// ---- receiver and base operations ----

void GuideThread::GiveBase(const GPS::Base& base) {
    auto copy = std::make_shared<GPS::Base>(base);
    std::lock_guard<std::mutex> guard(operations_->lock);
    operations_->given = std::move(copy);
}

std::shared_ptr<GPS::Base> GuideThread::TakeBase() const {
    std::lock_guard<std::mutex> guard(operations_->lock);
    return operations_->given ? std::make_shared<GPS::Base>(*operations_->given) : nullptr;
}

GPS::Base GuideThread::CurrentBase() const {
    const std::shared_ptr<GPS::Base> base = TakeBase();
    return base ? *base : GPS::Base();
}

GuideThread::Outcome GuideThread::ReceiverOutcome(uint32_t slot) const {
    std::lock_guard<std::mutex> guard(operations_->lock);
    return operations_->slots[std::min(slot, kBaseSlot)].outcome;
}

bool GuideThread::AwaitBaseRead(GPS::Base& base, uint32_t boundMilliseconds) {
    Operations& operations = *operations_;
    std::unique_lock<std::mutex> lock(operations.lock);
    const uint32_t serial = operations.readSerial;
    const auto ended = [&operations, serial] { return operations.readEnded == serial; };
    platform::CurrentSleeper().WaitFor(boundMilliseconds, [&](uint32_t limit) {
        return operations.ended.wait_for(lock, std::chrono::milliseconds(limit), ended);
    });
    if (serial == 0 || !ended() || !operations.readOk) return false;
    base.Position = operations.found.Position;
    return true;
}

bool GuideThread::Launch(uint32_t slot, GPS::Receiver& receiver,
                         std::initializer_list<std::function<bool()>> steps, std::shared_ptr<GPS::Base> base,
                         bool read) {
    const std::shared_ptr<Operations> operations = operations_;
    const uint32_t serial = operations->Begin(slot, read);
    // Commands written beside a page that talks through the receiver's port would spoil its exchange.
    if (receiverHold_) {
        operations->End(slot, serial, false, read, nullptr);
        return false;
    }
    struct Pending {
        uint32_t parts = 1; // the launch itself, until every step has been started
        bool ok = true;
    };
    const auto pending = std::make_shared<Pending>();
    const auto partEnded = [operations, pending, slot, serial, base, read](bool ok) {
        pending->ok = pending->ok && ok;
        if (--pending->parts != 0) return;
        operations->End(slot, serial, pending->ok, read, base.get());
    };
    bool given = true;
    for (const std::function<bool()>& step : steps) {
        const uint32_t before = receiver.SequencesStarted();
        const bool ok = step();
        given = given && ok;
        if (ok && receiver.SequencesStarted() != before) {
            ++pending->parts;
            receiver.WhenCommandDone(partEnded);
        } else {
            pending->ok = pending->ok && ok;
        }
    }
    partEnded(true);
    return given;
}

bool GuideThread::ConfigureBase() {
    const std::shared_ptr<GPS::Base> base = TakeBase();
    return Launch(kBaseSlot, baseReceiver_, {[&] { return base && baseReceiver_.ConfigureBase(*base); }},
                  base);
}

bool GuideThread::StartBaseAveraging() {
    return Launch(kBaseSlot, baseReceiver_, {[this] { return baseReceiver_.StartBaseAveraging(); }});
}

bool GuideThread::ReadBase(bool (GPS::Receiver::*read)(GPS::Base&)) {
    const std::shared_ptr<GPS::Base> base = TakeBase();
    return Launch(kBaseSlot, baseReceiver_, {[&] { return base && (baseReceiver_.*read)(*base); }}, base,
                  true);
}

bool GuideThread::ReadAveragedBase() {
    return ReadBase(&GPS::Receiver::ReadAveragedBase);
}

bool GuideThread::ReadReferencePosition() {
    return ReadBase(&GPS::Receiver::ReadReferencePosition);
}

bool GuideThread::ResetReceiver(uint8_t index) {
    if (index < 2) {
        GPS::OEM& receiver = *Receiver(index);
        return Launch(index, receiver, {[&receiver] { return receiver.ResetNvram(); }});
    }
    baseReceiver_.IsBase = true;
    return Launch(kBaseSlot, baseReceiver_, {[this] { return baseReceiver_.ResetNvram(); }});
}

bool GuideThread::TuneReceiver(uint8_t index) {
    if (index < 2) {
        GPS::OEM& receiver = *Receiver(index);
        return Launch(index, receiver, {[&receiver] { return receiver.ApplyTuning(); }});
    }
    const std::shared_ptr<GPS::Base> base = TakeBase();
    return Launch(kBaseSlot, baseReceiver_,
                  {[this] { return baseReceiver_.ApplyTuning(); },
                   [&] { return base && baseReceiver_.ConfigureBase(*base); }},
                  base);
}

bool GuideThread::VehicleReceiverCommand(int32_t type) {
    return ReceiverCommand(0, type);
}

bool GuideThread::ImplementReceiverCommand(int32_t type) {
    return ReceiverCommand(1, type);
}

bool GuideThread::ReceiverCommand(uint32_t index, int32_t type) {
    if (index > 1) return false;
    GPS::OEM& r = *Receiver(index);
    if (type != 4) {
        // The parser's own flags: what the reconfigured receiver sends decides them afresh.
        r.sentenceSeen = 0;
        r.grilPosition = 0;
    }
    switch (type) {
    case 1:
        return Launch(index, r, {[&r] { return r.EndSession(); }, [&r] { return r.RequestAccepted(); }});
    case 2:
        return Launch(index, r, {[&r] { return r.ScheduleSleep(); }});
    case 3:
        return Launch(index, r, {[&r] { return r.PassOmnistarCommand(); }});
    case 4:
        return Launch(index, r, {[&r] { return r.RequestAccepted(); }});
    case 5:
        return Launch(index, r, {[&r] { return r.Reset(); }});
    case 6:
        return Launch(index, r, {[&r] { return r.ConfigureRover(true); }});
    default:
        return Launch(index, r, {[&r] { return r.ConfigureRover(false); }});
    }
}

bool GuideThread::ReconfigureReceiver(uint8_t index) {
    return index < 2 ? ReceiverCommand(index, 0) : ConfigureBase();
}

GPS::Port* GuideThread::HeldPort(uint32_t index) {
    if (index > 1) index = 0;
    return index < ports_.Count() ? &ports_.At(index) : nullptr;
}

bool GuideThread::SetSections(Bits256 mask) {
    GuideNode_Implement& implement = implementNode_;
    ApplicatorType& applicator = implement.Applicator;
    const ApplicatorSetup& setup = applicator.Setup();
    ApplicatorState& state = applicator.State();
    state.SectionRequest = mask;

    ControlModule::Spray* first = implement.Modules.Spray.Get();
    if (first != nullptr) {
        const Bits256 sent = setup.Invert ? ~mask : mask;
        first->SetSections(sent.ToULong());
        // The second module's sections follow the first module's.
        if (ControlModule::Spray* second = implement.Modules.Spray2.Get()) {
            const uint16_t count = first->SectionCount();
            second->SetSections(count < Bits256::kBits ? (sent >> uint8_t(count)).ToULong() : 0);
        }
        state.OutputA = state.OutputB = 1;
    }

    if (Merivane::Module_Lunvesk* box = serialBoxLink_.SprayBox()) {
        box->SetSectionCount(uint8_t(std::min<uint32_t>(setup.Widths.Count(), UINT8_MAX)));
        box->SetWidths(setup.TotalWidth(), applicator.ActiveWidth());
        box->SetSectionWord(mask.ToULong());
    }

    if (setup.Type == 5)
        SetSwitchedOutputs();
    else
        state.SprayLineMask = state.SectionRequest;
    if (first == nullptr && setup.Type != 5) state.SectionDemand = state.SectionRequest;
    applicator.ApplySectionDelays();
    return true;
}

void GuideThread::SetSwitchedOutputs() {
    GuideNode_Implement& implement = implementNode_;
    const ApplicatorSetup& setup = implement.Applicator.Setup();
    ApplicatorState& state = implement.Applicator.State();
    const ApplicatorPodSetup::Line2Setup& line2 = setup.Line2;
    const double on = line2.PressureStepOn;
    const double off = line2.PressureStepOff;
    bool a = state.OutputA != 0;
    bool b = state.OutputB != 0;
    // Each source switches with hysteresis: on at or above one threshold, off at or below the other.
    const auto follow = [&a, on, off](double value) {
        if (value >= on)
            a = true;
        else if (value <= off)
            a = false;
    };

    if (line2.Mode == 0) {
        state.SprayLineMask = state.SectionRequest;
        b = true;
        a = false;
    } else if (line2.Mode == 1 || line2.Mode == 2) {
        const double flow =
            implement.Applicator.Bins.Count() > 0 ? implement.Applicator.Bins.Get(0).State().Flow * 60 : 0.0;
        switch (line2.StepMode) {
        case 0: // ground speed, km/h
            b = true;
            follow(implement.State().Velocity.y * 3.6);
            break;
        case 1:
            follow(state.Pressure);
            break;
        case 2: { // staged: off, stage 1 (A), stage 2 (A and B)
            const int stage = !a ? 0 : b ? 2 : 1;
            int next = stage;
            if (state.Pressure >= on)
                next = std::min(stage + 1, 2);
            else if (state.Pressure <= off)
                next = std::max(stage - 1, 0);
            a = next != 0;
            b = next != 1;
            break;
        }
        case 3:
            if (flow < off)
                a = false;
            else if (flow >= on)
                a = true;
            break;
        case 4: { // three steps, each held until the flow falls 5 % below its threshold
            const double k = a && b ? 0.95 : 1.0;
            const double k2 = a ? 0.95 : 1.0;
            if (flow >= k * on) {
                a = b = true;
            } else if (flow >= k2 * off) {
                a = true;
                b = false;
            } else {
                a = false;
                b = true;
            }
            break;
        }
        default:
            break;
        }
        if (!a && !b) b = true;

        const bool second = state.ApplicationOn2 != 0;
        const uint32_t n = std::min<uint32_t>(setup.Widths.Count(), 32);
        const uint32_t m = second ? UINT32_MAX : state.SectionRequest.ToULong();
        const uint32_t s = n >= 32 ? m : m & ((uint32_t(1) << n) - 1);
        uint32_t out = b || second ? s : 0;
        if (a || second) {
            const uint8_t bit = line2.OutputNo;
            if (line2.Mode != 1) {
                // The A bank above the sections, or from the A bit on; what passes bit 31 is lost.
                const uint32_t shift = bit != 0 ? bit - 1u : n;
                if (shift < 32) out |= s << shift;
            } else if (bit == 0 && n < 32) {
                out |= uint32_t(1) << n;
            }
        }
        state.SprayLineMask = Bits256(out);
    }

    // The indicator bits; where both are the same bit, A's is written last.
    const bool master = state.ApplicationOn != 0;
    const bool second = state.ApplicationOn2 != 0;
    if (setup.Line1.OutputNo != 0)
        state.SprayLineMask.Set(uint16_t(setup.Line1.OutputNo - 1), (b && master) || second);
    if (line2.OutputNo != 0) state.SprayLineMask.Set(uint16_t(line2.OutputNo - 1), (a && master) || second);
    state.OutputA = a ? 1 : 0;
    state.OutputB = b ? 1 : 0;
}

bool GuideThread::NudgeSimulatedHeading(double degrees) {
    if (DemonstrationMode) {
        GuideNode_Vehicle::Demonstration& demo = GuideNode_Vehicle::Demo();
        demo.Heading = WrapDegrees(demo.Heading + degrees);
    } else {
        double& heading = vehicleNode_.State().Attitude.z;
        heading = WrapDegrees(heading + degrees);
    }
    return true;
}

bool GuideThread::NudgeSimulatedSpeed(double speed) {
    if (DemonstrationMode) {
        double& demo = GuideNode_Vehicle::Demo().Speed;
        demo += speed;
        // Nudged back to about standing, it stands.
        if (std::fabs(demo) < 0.1) demo = 0;
    } else {
        vehicleNode_.State().Velocity.y += speed;
    }
    return true;
}

bool GuideThread::NudgeSimulatedHeight(double metres) {
    vehicleNode_.State().z += metres;
    implementNode_.State().z = vehicleNode_.State().z;
    return true;
}

bool GuideThread::SetImplementRun(bool on) {
    implementNode_.State().Applicator.ApplicationOn = on ? 1 : 0;
    return true;
}
