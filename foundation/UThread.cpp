/*
 * Provides an event flag for the threads of one process and a restartable thread object. Start
 * creates a Control block shared with the new thread; Procedure runs Init, then Run, and marks the
 * block ended. Stop raises the stop signals, waits on that block, then joins the thread, or
 * detaches it when time runs out. startStop_ keeps Start and Stop apart, and handle_ guards
 * thread_ and control_. Where handle_ and the lock inside Control are both needed, handle_ is
 * taken first.
 */
#include "UThread.h"

#include "Sleeper.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// ---- UEventFlag ----

struct UEventFlag::State {
    explicit State(bool autoReset) : autoReset(autoReset) {}

    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    const bool autoReset;
};

// Names are shared within this process only. The map holds weak pointers, so an event lives as
// long as something else refers to it; each call sweeps out the entries whose event is gone.
std::shared_ptr<UEventFlag::State> UEventFlag::OpenNamed(const char* name, bool autoReset) {
    static std::mutex namesLock;
    static std::map<std::string, std::weak_ptr<State>> names;
    std::lock_guard<std::mutex> guard(namesLock);
    for (auto it = names.begin(); it != names.end();)
        it = it->second.expired() ? names.erase(it) : std::next(it);
    std::weak_ptr<State>& entry = names[name];
    // An existing event keeps its own reset mode.
    std::shared_ptr<State> state = entry.lock();
    if (!state) {
        state = std::make_shared<State>(autoReset);
        entry = state;
    }
    return state;
}

// A null or empty name gives a private event. When memory runs out state_ stays empty: Set and
// Reset then do nothing and Wait returns false at once.
UEventFlag::UEventFlag(const char* name, bool autoReset) {
    try {
        state_ = name && *name ? OpenNamed(name, autoReset) : std::make_shared<State>(autoReset);
    } catch (const std::bad_alloc&) {
        state_.reset();
    }
}

UEventFlag::~UEventFlag() {
    state_.reset();
}

// The signal is remembered when nobody waits, and two calls before a Wait count as one. In
// auto-reset mode waking one waiter is enough, because it takes the signal.
void UEventFlag::Set() {
    if (!state_) return;
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->signalled = true;
    if (state_->autoReset)
        state_->changed.notify_one();
    else
        state_->changed.notify_all();
}

void UEventFlag::Reset() {
    if (!state_) return;
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->signalled = false;
}

bool UEventFlag::Wait(int32_t milliseconds) {
    if (!state_) return false;
    State& state = *state_;
    std::unique_lock<std::mutex> guard(state.lock);
    const auto isSet = [&state] { return state.signalled; };
    // -1 waits without limit; other negative values count as 0 and only test the flag.
    if (milliseconds == -1)
        state.changed.wait(guard, isSet);
    else
        state.changed.wait_for(guard, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), isSet);
    if (!state.signalled) return false;
    if (state.autoReset) state.signalled = false;
    return true;
}

// ---- UThread ----

namespace {

// Nice values for the five priorities; lowering always works, raising needs privileges.
int NiceFor(int8_t priority) {
    switch (priority) {
    case 2:
        return -10;
    case 1:
        return -5;
    case -1:
        return 5;
    case -2:
        return 10;
    default:
        return 0;
    }
}

// On Linux, PRIO_PROCESS with a thread id changes that one thread. Returns false when the system
// refuses.
bool ApplyNice(pid_t tid, int8_t priority) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority)) == 0;
}

} // namespace

// What the thread procedure shares with the object. It outlives the object when a thread is left
// running detached; once abandoned is set the procedure no longer touches the object.
struct UThread::Control {
    explicit Control(UThread* owner) : owner(owner) {}

    bool HasEnded() {
        std::lock_guard<std::mutex> guard(lock);
        return ended;
    }

    bool IsAbandoned() {
        std::lock_guard<std::mutex> guard(lock);
        return abandoned;
    }

    // True when the thread ended in time; otherwise marks it abandoned, atomically with the test.
    bool WaitEnded(int32_t milliseconds) {
        std::unique_lock<std::mutex> guard(lock);
        const auto hasEnded = [this] { return ended; };
        if (milliseconds == -1)
            changed.wait(guard, hasEnded);
        else
            changed.wait_for(guard, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), hasEnded);
        // Procedure tests abandoned and stores its result under this same lock, so that store
        // cannot follow the mark.
        if (!ended) abandoned = true;
        return ended;
    }

    void Abandon() {
        std::lock_guard<std::mutex> guard(lock);
        abandoned = true;
    }

    UThread* const owner;
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    bool abandoned = false;
    pid_t tid = 0; // the system's id of the running thread, for its priority
};

UThread::UThread() : UCriticalSection(), UEventFlag(nullptr, false), UThreadAbort() {}

// Derived members are already destroyed when this runs, so a derived class whose Run uses them has
// to call Stop in its own destructor.
UThread::~UThread() {
    Stop(DestructorStopMilliseconds);
    ownedBlock_.reset();
}

bool UThread::Start() {
    std::lock_guard<std::recursive_mutex> serial(startStop_);
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(handle_);
        if (control_) {
            if (!control_->HasEnded()) return false;
            finished = std::move(thread_);
            control_.reset();
        }
    }
    // It has ended: this only collects it.
    if (finished.joinable()) finished.join();

    // Cleared before the thread exists, so a stop request from the previous run cannot end the new
    // one.
    stopRequested_.store(false);
    runResult_.store(false);
    stopEvent_.Reset();

    // Held until both members are set, so IsRunning and SetPriority see them together. If creation
    // fails, control_ stays empty.
    std::lock_guard<std::mutex> guard(handle_);
    try {
        auto control = std::make_shared<Control>(this);
        thread_ = std::thread(&UThread::Procedure, control);
        control_ = std::move(control);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The shared pointer keeps the block alive after the object lets go of it. A thread abandoned
// before it gets here skips Init and Run. Exceptions from either are caught, since one escaping a
// thread would terminate the process.
void UThread::Procedure(std::shared_ptr<Control> control) {
    UThread* self = nullptr;
    {
        std::lock_guard<std::mutex> guard(control->lock);
        if (!control->abandoned) {
            self = control->owner;
            control->tid = gettid();
            ApplyNice(control->tid, self->priority_.load());
        }
    }
    if (self) {
        bool ready = false;
        try {
            ready = self->Init();
        } catch (...) {
        }
        // A stop request alone does not skip Run, which has to check for it itself.
        if (ready && !control->IsAbandoned()) {
            try {
                const bool result = self->Run();
                std::lock_guard<std::mutex> guard(control->lock);
                if (!control->abandoned) self->runResult_.store(result);
            } catch (...) {
            }
        }
    }
    std::lock_guard<std::mutex> guard(control->lock);
    control->ended = true;
    // The system may reuse the id, so a later SetPriority must not find it.
    control->tid = 0;
    control->changed.notify_all();
}

// Returns true when the thread has ended or there was none, false after a timeout or when the
// thread calls this on itself.
bool UThread::Stop(int32_t milliseconds) {
    std::lock_guard<std::recursive_mutex> serial(startStop_);
    std::shared_ptr<Control> control;
    bool onItself = false;
    {
        std::lock_guard<std::mutex> guard(handle_);
        control = control_;
        onItself = thread_.get_id() == std::this_thread::get_id();
    }
    if (!control) return true;

    RequestStop();
    bool ended = false;
    if (onItself)
        control->Abandon(); // a thread cannot wait for itself to end
    else
        ended = control->WaitEnded(milliseconds);

    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(handle_);
        if (control_ == control) {
            thread = std::move(thread_);
            control_.reset();
        }
    }
    // Destroying a joinable std::thread would terminate the process, so it is either joined or
    // detached.
    if (thread.joinable()) {
        if (ended)
            thread.join();
        else
            thread.detach();
    }
    if (!ended && !onItself)
        std::fprintf(stderr, "UThread: the thread did not stop within %d ms and was left running\n",
                     static_cast<int>(milliseconds));
    return ended;
}

// The flag is set before the events, so a thread woken by them finds it set.
bool UThread::RequestStop() {
    stopRequested_.store(true);
    stopEvent_.Set();
    Set();
    Resume();
    return OnStop();
}

// Also false once Stop has given up on a thread, even while that thread still runs.
bool UThread::IsRunning() const {
    std::lock_guard<std::mutex> guard(handle_);
    return control_ && !control_->HasEnded();
}

bool UThread::SetPriority(int8_t priority) {
    priority_.store(priority);
    return ApplyPriority();
}

// Without a thread this returns true; the stored value is then applied at the next start.
bool UThread::ApplyPriority() {
    std::lock_guard<std::mutex> guard(handle_);
    if (!control_) return true;
    std::lock_guard<std::mutex> running(control_->lock);
    // Before the thread has its id it applies the stored priority itself.
    if (control_->tid == 0) return true;
    return ApplyNice(control_->tid, priority_.load());
}

void UThread::Sleep(uint32_t milliseconds) {
    platform::CurrentSleeper().Sleep(milliseconds);
}
