/*
 * Carries one exchange with a receiver's radio as a state machine that its owner advances through
 * Step. Holding takes the port from the guidance engine, Contacting waits for the model, and
 * Connected works through the jobs given to Run. Stopping, Releasing and, where the receiver must
 * be set up again, Pausing and Reconfiguring lead to Ended. The hold is given back only after the
 * model's worker has ended, because both sides use the same port. The model is destroyed before
 * the path it was built on. Finish closes a session at once, without further steps.
 */
#include "RadioSession.h"

#include "GuideMain.h"
#include "RadioDev.h"
#include "RadioModel.h"
#include "UClock.h"

namespace {

// The tries of each send when the page goes away and cannot wait for another step.
constexpr int kFinishTries = 3;

} // namespace

// The functions keep a reference to guide, which must outlive their use. MakeModel stays unset, so
// StepHolding builds a RadioModel_PDL.
RadioSession::Engine RadioSession::EngineOf(GuideMain& guide) {
    Engine engine;
    engine.SetHold = [&guide](bool on, CommandQueue::SendStatus* status) {
        return guide.SetReceiverHold(on, status);
    };
    engine.Reconfigure = [&guide](uint8_t receiver, CommandQueue::SendStatus* status) {
        return guide.SendReceiverReconfiguration(receiver, status);
    };
    engine.Port = [&guide](uint8_t receiver) -> UComm* { return guide.Thread().HeldPort(receiver); };
    engine.Running = [&guide] { return guide.Thread().IsRunning(); };
    return engine;
}

// Numbers 0 and 1 count only while the list has them: with one receiver listed, 1 gives the base
// receiver, just as 2 does. The reference points into data.
const GPS::Receiver& RadioSession::ReceiverOf(const GuideData& data, uint8_t receiver) {
    return receiver <= 1 && receiver < data.Receivers.Count() ? data.Receivers.Get(receiver)
                                                              : data.BaseReceiver;
}

RadioSession::RadioSession() = default;

RadioSession::~RadioSession() {
    // The model's own stop is bounded; the engine may be gone by now, so nothing is sent from here.
    model_.reset();
    path_.reset();
}

bool RadioSession::Begin(Engine engine, uint8_t receiver, PathKind kind, uint8_t radioPort,
                         const UString& iniPath, uint32_t now) {
    // A refused call leaves the running session untouched. True does not promise that there is
    // work: receiver 2 without a pass-through path is at Ended already.
    if (Active()) return false;
    engine_ = std::move(engine);
    receiver_ = receiver;
    kind_ = kind;
    radioPort_ = radioPort;
    iniPath_ = iniPath;
    // Start of the time limit for the hold and, for a base receiver on a pass-through path, of the
    // pause.
    since_ = now;
    result_ = Result::None;
    holdAsked_ = false;
    stopAsked_ = false;
    modelStarted_ = false;
    reconfigured_ = false;
    reconfigureFailed_ = false;
    job_ = Job();
    // No exchange is made with the base receiver's radio; a pass-through path still sets it up again.
    if (receiver_ > 1)
        stage_ = PassThrough() ? Stage::Pausing : Stage::Ended;
    else
        stage_ = Stage::Holding;
    return true;
}

RadioSession::Stage RadioSession::Step(uint32_t now) {
    switch (stage_) {
    case Stage::Holding:
        return StepHolding(now);
    case Stage::Contacting:
        if (stopAsked_ || !ProgramRunning()) return Stopping();
        // Readiness is tested before the worker's end, so a model that became ready and then
        // stopped still counts as connected; StepConnected then begins the stop.
        if (model_->IsReady()) {
            result_ = Result::Connected;
            stage_ = Stage::Connected;
            return StepConnected();
        }
        if (!model_->IsRunning()) {
            result_ = Result::NotConnected;
            return Stopping();
        }
        return stage_;
    case Stage::Connected:
        return StepConnected();
    case Stage::Stopping:
        return StepStopping();
    case Stage::Releasing:
        return StepReleasing(now);
    case Stage::Pausing:
        if (IsTimeUp(since_, kPassThroughPauseMicroseconds, now)) stage_ = Stage::Reconfiguring;
        return stage_;
    case Stage::Reconfiguring:
        return StepReconfiguring();
    default:
        return stage_;
    }
}

RadioSession::Stage RadioSession::StepHolding(uint32_t now) {
    if (stopAsked_ || !ProgramRunning()) {
        stage_ = Stage::Releasing;
        return stage_;
    }
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    // A refusal is not final: the request is repeated at each step until the time since Begin runs
    // out.
    if (!engine_.SetHold || !engine_.SetHold(true, &status)) {
        if (IsTimeUp(since_, kHoldBoundMicroseconds, now)) {
            result_ = Result::HoldRefused;
            stage_ = Stage::Releasing;
        }
        return stage_;
    }
    // From here the hold must be given back, so every way out below passes through Releasing.
    holdAsked_ = true;
    UComm* port = engine_.Port ? engine_.Port(receiver_) : nullptr;
    if (port == nullptr) {
        result_ = Result::NoPort;
        stage_ = Stage::Releasing;
        return stage_;
    }
    switch (kind_) {
    case PathKind::Direct:
        path_ = std::make_unique<RadioDev>(port);
        break;
    case PathKind::Topcon:
        path_ = std::make_unique<RadioDev_Topcon>(port);
        break;
    case PathKind::Novatel:
        path_ = std::make_unique<RadioDev_Novatel>(port);
        break;
    }
    path_->SetReceiverPort(radioPort_);
    if (engine_.MakeModel)
        model_ = engine_.MakeModel(path_.get());
    else
        model_ = std::make_unique<RadioModel_PDL>(path_.get());
    model_->Load(iniPath_);
    modelStarted_ = model_->Start();
    if (!modelStarted_) {
        result_ = Result::NotConnected;
        return Stopping();
    }
    stage_ = Stage::Contacting;
    return stage_;
}

RadioSession::Stage RadioSession::StepConnected() {
    if (stopAsked_ || !ProgramRunning() || !model_->IsRunning()) {
        EndJob(false);
        return Stopping();
    }
    // Each operation is handed over once the one before is done; several may end in one step.
    while (job_.active) {
        // Ticket 0 means that no operation is under way. With two operations, the first step
        // requests number 0; once that is done, the same step moves on to number 1 and requests
        // it. When next reaches 2, the job ends.
        if (job_.ticket == 0) {
            const int32_t operation = job_.operations[job_.next];
            if (job_.next == 0 && job_.hasSetup) {
                model_->SetSetup(job_.setup);
                job_.hasSetup = false;
            }
            job_.ticket = model_->RequestOperation(operation);
            break;
        }
        bool ok = false;
        if (!model_->IsDone(job_.ticket, &ok)) break;
        // One failure makes the whole job fail, but the operations after it are still run.
        job_.ok = job_.ok && ok;
        job_.ticket = 0;
        // EndJob clears job_ before it calls back, so the callback may start another job with Run,
        // and this loop then carries on with it.
        if (++job_.next == job_.operations.size()) EndJob(job_.ok);
    }
    return stage_;
}

// Tries the next stage at once, so a worker that has already ended costs no extra step.
RadioSession::Stage RadioSession::Stopping() {
    if (model_) model_->RequestStop();
    stage_ = Stage::Stopping;
    return StepStopping();
}

RadioSession::Stage RadioSession::StepStopping() {
    // The hold stays until the worker has left the radio's command mode and no longer uses the port.
    if (model_ && model_->IsRunning()) return stage_;
    model_.reset();
    path_.reset();
    stage_ = Stage::Releasing;
    return stage_;
}

RadioSession::Stage RadioSession::StepReleasing(uint32_t now) {
    if (holdAsked_) {
        CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
        if (engine_.SetHold(false, &status)) {
            holdAsked_ = false;
        } else if (!ProgramRunning()) {
            // No guidance thread to answer: a thread that starts again begins without the hold.
            holdAsked_ = false;
            stage_ = Stage::Ended;
            return stage_;
        } else {
            return stage_;
        }
    }
    if (NeedsReconfigure()) {
        // The pause is counted from the release of the hold, not from Begin.
        since_ = now;
        stage_ = Stage::Pausing;
    } else {
        stage_ = Stage::Ended;
    }
    return stage_;
}

RadioSession::Stage RadioSession::StepReconfiguring() {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    // A false result is final only if the status is Done, which is also what a missing Reconfigure
    // leaves. With any other status the request is repeated at the next step while the engine
    // runs.
    if (engine_.Reconfigure && engine_.Reconfigure(receiver_, &status)) {
        reconfigured_ = true;
        stage_ = Stage::Ended;
    } else if (status == CommandQueue::SendStatus::Done) {
        // The thread answered that it could not: sending it again changes nothing.
        reconfigureFailed_ = true;
        stage_ = Stage::Ended;
    } else if (!ProgramRunning()) {
        stage_ = Stage::Ended;
    }
    return stage_;
}

void RadioSession::RequestStop() {
    // Takes effect at the next Step. Once the session is releasing or setting the receiver up
    // again, it is not consulted, so that work is completed.
    stopAsked_ = true;
}

void RadioSession::Finish() {
    if (!Active()) return;
    EndJob(false);
    if (model_) model_->RequestStop();
    model_.reset();
    path_.reset();
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    for (int i = 0; holdAsked_ && i < kFinishTries && ProgramRunning(); ++i)
        if (engine_.SetHold(false, &status)) holdAsked_ = false;
    // Nothing is sent while the hold is still out. The pause of the normal path is left out here.
    if (!holdAsked_ && NeedsReconfigure() && engine_.Reconfigure)
        for (int i = 0; !reconfigured_ && i < kFinishTries && ProgramRunning(); ++i) {
            reconfigured_ = engine_.Reconfigure(receiver_, &status);
            if (!reconfigured_ && status == CommandQueue::SendStatus::Done) break;
        }
    stage_ = Stage::Ended;
}

// A refused call never runs done. An accepted one may run it before returning, with false if a
// stop was already asked for. The setup is copied, so the caller's need not live on.
bool RadioSession::Run(const std::vector<int32_t>& operations, const RadioData::Setup* setup, Done done) {
    if (stage_ != Stage::Connected || job_.active || operations.empty()) return false;
    job_ = Job();
    job_.active = true;
    job_.operations = operations;
    job_.hasSetup = setup != nullptr;
    if (setup != nullptr) job_.setup = *setup;
    job_.done = std::move(done);
    StepConnected();
    return true;
}

void RadioSession::EndJob(bool ok) {
    if (!job_.active) return;
    Done done = std::move(job_.done);
    job_ = Job();
    if (done) done(ok);
}
