// Threads, events and locks.
//
// UThread runs a body on its own std::thread with a lock, a wake-up event and a stop request that
// the body polls. There is no safe way to kill a thread here, so a body that ignores the stop
// request past the stop time-out is left running detached and the stop reports failure. The
// thread's own bookkeeping never touches the object after that, but the body itself still may:
// bodies that can run long keep what they use after a stop in shared state of their own, and
// subclasses stop the thread in their own destructor, before their members go.
#pragma once

#include "UPtr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A re-entrant lock: the thread that holds it may enter again.
class UCriticalSection {
public:
    UCriticalSection() = default;
    UCriticalSection(const UCriticalSection&) = delete;
    UCriticalSection& operator=(const UCriticalSection&) = delete;

    void Enter() const { mutex_.lock(); }
    void Leave() const { mutex_.unlock(); }
    void Lock() const { Enter(); }
    void Unlock() const { Leave(); }
    // So that std::lock_guard and std::scoped_lock can hold it.
    void lock() const { Enter(); }
    void unlock() const { Leave(); }
    // Takes the lock only when it is free at once, for a caller that must never wait on it.
    bool try_lock() const { return mutex_.try_lock(); }

private:
    mutable std::recursive_mutex mutex_;
};

// A value with its own lock; users lock the whole value around every access.
template <class T> class UCriticalClass : public T, public UCriticalSection {
public:
    UCriticalClass() = default;
    using T::T;
};

// An event that threads wait on: manual-reset (stays set until Reset) or auto-reset (one waiter
// takes the signal). Events with the same name share one state within the process; the name does
// not reach other processes.
class UEventFlag : public UPtrObject {
public:
    explicit UEventFlag(const char* name = nullptr, bool autoReset = false);
    ~UEventFlag() override;
    UEventFlag(const UEventFlag&) = delete;
    UEventFlag& operator=(const UEventFlag&) = delete;

    void Set();
    void Reset();
    // True when the event was set, false when the time-out ran out first. -1 waits without limit;
    // any other negative time-out is taken as 0, so a deadline that has already passed never hangs.
    bool Wait(int32_t milliseconds);

private:
    struct State;
    static std::shared_ptr<State> OpenNamed(const char* name, bool autoReset);

    std::shared_ptr<State> state_; // null when it could not be created
};

// Lets a long operation ask whether it should give up.
class UThreadAbort {
public:
    virtual bool IsAbortRequested() const { return false; }

protected:
    ~UThreadAbort() = default;
};

class UThread : public UCriticalSection, public UEventFlag, public UThreadAbort {
public:
    // How long the destructor gives a body that is still running.
    static constexpr int32_t DestructorStopMilliseconds = 10000;

    UThread();
    ~UThread() override;

    // False when the thread still runs or no thread could be created.
    bool Start();
    // Requests the stop and waits up to milliseconds (-1: no limit) for the body to end. True when
    // it ended (or no thread was started); false when it did not, in which case it is left running
    // detached and can no longer be waited for.
    bool Stop(int32_t milliseconds);
    // Sets the stop request and wakes the body; does not wait. Returns OnStop's result.
    bool RequestStop();
    bool IsRunning() const;
    // Threads never start suspended here: nothing to resume.
    void Resume() {}

    // -2 lowest, -1 below normal, 0 normal, 1 above normal, 2 time-critical; any other value normal.
    // Stored for the next start and applied to a running thread. False when the system refused it
    // (raising a thread's priority needs privileges).
    bool SetPriority(int8_t priority);
    int8_t Priority() const { return priority_.load(); }
    bool ApplyPriority();

    // What the body of the latest run returned; cleared at each start, so false when Init refused,
    // or the body threw or is still running.
    bool RunResult() const { return runResult_.load(); }

    // Pauses the calling thread through the program's sleeper.
    static void Sleep(uint32_t milliseconds);

protected:
    // Runs first on the new thread; false (or an exception) ends it without running the body.
    virtual bool Init() { return true; }
    virtual bool Run() { return true; }
    // Runs on the thread that asks for the stop, after the request was signalled.
    virtual bool OnStop() { return true; }

public:
    virtual bool IsTerminated() const { return stopRequested_.load(); }
    bool IsAbortRequested() const override { return IsTerminated(); }

protected:
    // Auto-reset event signalled by every stop request, for bodies that wait on it.
    UEventFlag& StopEvent() { return stopEvent_; }

    // Released only after the destructor has stopped the thread, so the body may use it to its end.
    std::shared_ptr<void> ownedBlock_;

private:
    struct Control;
    static void Procedure(std::shared_ptr<Control> control);

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> runResult_{false};
    std::atomic<int8_t> priority_{0};
    UEventFlag stopEvent_{nullptr, true};

    std::recursive_mutex startStop_; // one Start or Stop at a time
    mutable std::mutex handle_;      // guards thread_ and control_, never held while waiting
    std::thread thread_;
    std::shared_ptr<Control> control_;
};
