/*
 * Exercises the threading primitives with real threads: starting, stopping and restarting a
 * UThread, its priority and sleep, event flags, and the two lock types. A test gives a Worker a
 * Probe and a scripted body through Prepare, calls Start, then waits on the Probe's latches so
 * that both threads are at a known point before anything is checked. The body writes its findings
 * to the shared Probe, not to the Worker, because some tests destroy the Worker before the body
 * has ended. Prepare has to come before Start, since the body reads the plain fields it sets.
 */
#include "Sleeper.h"
#include "UThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Generous bound for anything the other thread is told to do; only a broken build waits this long.
constexpr int32_t kBound = 10000;

// One-way gate between two threads. It stays open once opened, so a wait that begins after Open
// returns at once and the order of the two calls does not matter.
class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock the waiters test it under; otherwise a waiter could check, miss the
        // change and then sleep through the notification.
        open_ = true;
        changed_.notify_all();
    }
    bool WaitOpen(int32_t milliseconds = kBound) {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate absorbs spurious wakeups and is also tested before sleeping, so a timeout
        // of 0 simply reads the current state. False means the time ran out with the latch still
        // closed.
        return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What one run of a body reports. Shared, so a body left running after a failed stop never needs
// its thread object.
struct Probe {
    std::atomic<int> inits{0};
    std::atomic<int> runs{0};
    // Begins as true, the opposite of what the tests expect, so a body that never wrote it cannot
    // pass.
    std::atomic<bool> stopRequestedAtStart{true};
    std::atomic<bool> stopEventSignalled{false};
    std::atomic<pid_t> tid{0};
    std::atomic<int> niceAtStart{0};
    std::atomic<bool> onStopOnCaller{false};
    Latch started;  // the body is running
    Latch release;  // lets a body that ignores the stop end
    Latch finished; // the body is about to return
};

enum class InitMode { Accept, Refuse, Throw };
enum class RunMode { UntilStopped, WaitStopEvent, ReturnTrue, ReturnFalse, Throw, IgnoreStop, DeleteItself };

// Thread whose body follows a script. Stopping in its own destructor ends the body while the
// overrides and members below still exist; passing false leaves that to ~UThread, which runs after
// they are gone.
class Worker : public UThread {
public:
    explicit Worker(bool stopInDestructor = true) : stopInDestructor_(stopInDestructor) {}
    ~Worker() override {
        if (stopInDestructor_) Stop(kBound);
    }

    // Call only while no body is running: these fields have no lock and are read by Init and Run.
    // A fresh probe for each run keeps the counts of separate runs apart.
    void Prepare(std::shared_ptr<Probe> probe, RunMode run, InitMode init = InitMode::Accept) {
        probe_ = std::move(probe);
        run_ = run;
        init_ = init;
    }
    void SetOnStopResult(bool result) { onStopResult_ = result; }
    void ExpectStopFrom(std::thread::id requester) { requester_ = requester; }

protected:
    bool Init() override {
        ++probe_->inits;
        if (init_ == InitMode::Throw) throw std::runtime_error("init");
        return init_ == InitMode::Accept;
    }

    bool Run() override {
        // After a failed stop this body must only use what it holds itself.
        const std::shared_ptr<Probe> probe = probe_;
        const RunMode run = run_;
        ++probe->runs;
        probe->stopRequestedAtStart = IsTerminated();
        probe->tid = gettid();
        // On Linux the nice value belongs to the thread, so the thread id selects this thread and
        // not the whole process.
        probe->niceAtStart = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // Opened only after the values above are stored, so a test that has waited for it reads
        // settled results.
        probe->started.Open();
        bool result = true;
        switch (run) {
        case RunMode::UntilStopped:
            // The flag is tested again after each wait, so a wait that merely times out does not
            // end the body.
            while (!IsTerminated())
                Wait(kBound);
            break;
        case RunMode::WaitStopEvent:
            probe->stopEventSignalled = StopEvent().Wait(kBound);
            break;
        case RunMode::ReturnTrue:
            break;
        case RunMode::ReturnFalse:
            result = false;
            break;
        case RunMode::Throw:
            // Leaves Run without opening finished, so tests using this mode rely on Stop and
            // RunResult instead.
            throw std::runtime_error("run");
        case RunMode::IgnoreStop:
            // Bounded by kBound, so a body left behind ends by itself even if release is never
            // opened.
            probe->release.WaitOpen();
            break;
        case RunMode::DeleteItself:
            delete this; // its destructor stops the thread it runs on
            break;
        }
        // After DeleteItself the object no longer exists, so from here on only the locals may be
        // used.
        probe->finished.Open();
        return result;
    }

    bool OnStop() override {
        // No probe is set until Prepare has been called. The comparison records whether the hook
        // ran on the thread named by ExpectStopFrom; a default id matches no running thread.
        if (probe_) probe_->onStopOnCaller = std::this_thread::get_id() == requester_;
        return onStopResult_;
    }

private:
    const bool stopInDestructor_;
    std::shared_ptr<Probe> probe_;
    RunMode run_ = RunMode::ReturnTrue;
    InitMode init_ = InitMode::Accept;
    bool onStopResult_ = true;
    std::thread::id requester_;
};

TEST(UThread, StartsOnceStopsAndStartsAgain) {
    Worker worker;
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Stop(kBound)); // nothing started: nothing to stop

    auto first = std::make_shared<Probe>();
    worker.Prepare(first, RunMode::UntilStopped);
    worker.ExpectStopFrom(std::this_thread::get_id());
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(first->started.WaitOpen());
    EXPECT_FALSE(worker.Start()); // still running: no second thread
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(first->stopRequestedAtStart);

    EXPECT_TRUE(worker.Stop(kBound));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.IsTerminated());
    EXPECT_TRUE(worker.RunResult());
    EXPECT_TRUE(first->onStopOnCaller);
    EXPECT_EQ(first->runs, 1);

    auto second = std::make_shared<Probe>();
    worker.Prepare(second, RunMode::UntilStopped);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(second->started.WaitOpen());
    // The earlier stop left IsTerminated true, so Start has to clear it before the new body looks.
    EXPECT_FALSE(second->stopRequestedAtStart);
    EXPECT_FALSE(worker.IsTerminated());
    EXPECT_TRUE(worker.Stop(kBound));
    EXPECT_EQ(first->runs + second->runs, 2);
}

TEST(UThread, InitThatFailsSkipsTheBody) {
    for (InitMode init : {InitMode::Refuse, InitMode::Throw}) {
        SCOPED_TRACE(static_cast<int>(init));
        Worker worker;
        auto probe = std::make_shared<Probe>();
        worker.Prepare(probe, RunMode::ReturnTrue, init);
        // Start succeeds even though Init refuses or throws; the failure shows only in RunResult
        // and in the body's run count of 0.
        ASSERT_TRUE(worker.Start());
        EXPECT_TRUE(worker.Stop(kBound));
        EXPECT_EQ(probe->inits, 1);
        EXPECT_EQ(probe->runs, 0);
        EXPECT_FALSE(worker.RunResult());
        EXPECT_FALSE(worker.IsRunning());
    }
}

TEST(UThread, RunResultIsThatOfTheLastRun) {
    struct Case {
        RunMode run;
        bool result;
    };
    const Case cases[] = {
        {RunMode::ReturnTrue, true}, {RunMode::ReturnFalse, false}, {RunMode::Throw, false}};
    Worker worker;
    // The same object throughout: a body that returned true or threw leaves it usable.
    for (RunMode before : {RunMode::ReturnTrue, RunMode::Throw}) {
        for (const Case& c : cases) {
            // Tens digit is the earlier mode, units digit the mode under test: Throw (4) followed
            // by ReturnFalse (3) traces as 43. Run 42 needs true after a failure and run 23 needs
            // false after a success, so a stale result would be caught.
            SCOPED_TRACE(static_cast<int>(before) * 10 + static_cast<int>(c.run));
            auto warmUp = std::make_shared<Probe>();
            worker.Prepare(warmUp, before);
            ASSERT_TRUE(worker.Start());
            ASSERT_TRUE(worker.Stop(kBound));

            auto probe = std::make_shared<Probe>();
            worker.Prepare(probe, c.run);
            ASSERT_TRUE(worker.Start());
            ASSERT_TRUE(worker.Stop(kBound));
            // Nothing waited for started, so this also requires that a stop right after Start does
            // not skip the body.
            EXPECT_EQ(probe->runs, 1);
            EXPECT_EQ(worker.RunResult(), c.result);
        }
    }
}

TEST(UThread, BodyThatIgnoresTheStopIsReportedAndLeftBehind) {
    auto probe = std::make_shared<Probe>();
    auto worker = std::make_unique<Worker>();
    worker->Prepare(probe, RunMode::IgnoreStop);
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(probe->started.WaitOpen());

    // The body is held on release for far longer than 20 ms, so this stop has to time out.
    EXPECT_FALSE(worker->Stop(20));
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_TRUE(worker->Stop(kBound)); // nothing left to stop

    // The object goes while its old body still runs; under ASan any later touch of it would show.
    worker.reset();
    EXPECT_FALSE(probe->finished.WaitOpen(0));
    // Opened only after the Worker is gone, so the rest of the body runs without its object.
    probe->release.Open();
    EXPECT_TRUE(probe->finished.WaitOpen());
}

TEST(UThread, BodyMayDestroyItsOwnThreadObject) {
    auto probe = std::make_shared<Probe>();
    // Held by a raw pointer because the body deletes it; the test must not touch it once Start has
    // returned.
    Worker* worker = new Worker();
    worker->Prepare(probe, RunMode::DeleteItself);
    ASSERT_TRUE(worker->Start());
    // Waiting for itself would end the program; under ASan a touch of the freed object would show.
    EXPECT_TRUE(probe->finished.WaitOpen());
}

TEST(UThread, StopRequestWakesTheBodyOnTheRequestingThread) {
    Worker worker;
    auto probe = std::make_shared<Probe>();
    worker.Prepare(probe, RunMode::WaitStopEvent);
    worker.ExpectStopFrom(std::this_thread::get_id());
    worker.SetOnStopResult(false);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(probe->started.WaitOpen());

    const UThreadAbort& abort = worker;
    EXPECT_FALSE(abort.IsAbortRequested());
    // The request takes effect even when the hook answers false: the next checks see it raised and
    // the body woken.
    EXPECT_FALSE(worker.RequestStop()); // the stop hook's answer
    EXPECT_TRUE(abort.IsAbortRequested());
    ASSERT_TRUE(probe->finished.WaitOpen());
    EXPECT_TRUE(probe->stopEventSignalled);
    EXPECT_TRUE(probe->onStopOnCaller);
    EXPECT_TRUE(worker.Stop(kBound));
}

TEST(UThread, DestroyingARunningThreadStopsIt) {
    auto probe = std::make_shared<Probe>();
    {
        // Once started is open, this body uses only its locals and the inherited stop event, not
        // the Worker members that are destroyed before the base stops it.
        Worker worker(false); // leaves the stop to the base destructor
        worker.Prepare(probe, RunMode::WaitStopEvent);
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(probe->started.WaitOpen());
    }
    // A zero wait, so the destructor itself must have waited for the body to end.
    EXPECT_TRUE(probe->finished.WaitOpen(0));
    EXPECT_TRUE(probe->stopEventSignalled);
}

TEST(UThread, PriorityIsAppliedAtStartAndWhileRunning) {
    // Raising priority may need privileges. From a nice value above 5, moving to 5 would be a
    // raise, so the test is skipped.
    if (getpriority(PRIO_PROCESS, 0) > 5) GTEST_SKIP() << "already below the priorities under test";
    Worker worker;
    auto probe = std::make_shared<Probe>();
    worker.Prepare(probe, RunMode::UntilStopped);
    EXPECT_TRUE(worker.SetPriority(-1)); // stored for the start
    EXPECT_EQ(worker.Priority(), -1);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(probe->started.WaitOpen());
    EXPECT_EQ(probe->niceAtStart, 5);

    // Lowering needs no privileges, so this one must take.
    EXPECT_TRUE(worker.SetPriority(-2));
    // Priority -1 gave nice 5 and -2 gives 10, read from this thread through the body's thread id.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(probe->tid.load())), 10);
    EXPECT_TRUE(worker.Stop(kBound));
}

TEST(UThread, SleepGoesThroughTheProgramsSleeper) {
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper installed(sleeper);
    UThread::Sleep(250);
    UThread::Sleep(0);
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{250, 0}));
}

TEST(UEventFlag, WaitWithoutBlocking) {
    UEventFlag manual;
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(manual.Wait(-5)); // a passed deadline, not "no limit"
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(-1));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    UEventFlag automatic(nullptr, true);
    automatic.Set();
    // Two sets with no wait between them leave one signal: the first wait takes it and the second
    // finds nothing.
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(UEventFlag, TimesOutWhenNobodySetsIt) {
    UEventFlag event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(30));
    // Only the lower bound is checked, because a busy machine may wake the waiter late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(UEventFlag, ManualSetReleasesEveryWaiterAutoSetOne) {
    for (bool autoReset : {false, true}) {
        SCOPED_TRACE(autoReset);
        UEventFlag event(nullptr, autoReset);
        std::atomic<int> released{0};
        Latch oneReleased;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                if (event.Wait(kBound)) ++released;
                oneReleased.Open();
            });

        event.Set();
        // Needed before the second Set in the automatic case: two sets in a row could merge into
        // one signal and leave a waiter blocked until its timeout.
        ASSERT_TRUE(oneReleased.WaitOpen());
        if (autoReset) {
            // The released waiter took the signal; the other still waits for its own.
            EXPECT_FALSE(event.Wait(0));
            event.Set();
        }
        for (std::thread& t : waiters)
            t.join();
        EXPECT_EQ(released, 2);
        // A manual event is still signalled after both waiters pass; an automatic one has had both
        // signals consumed.
        EXPECT_EQ(event.Wait(0), !autoReset);
    }
}

TEST(UEventFlag, EventsWithOneNameShareTheirState) {
    UEventFlag first("ordanix-test-event", false);
    UEventFlag second("ordanix-test-event", true); // opens the existing manual-reset event
    UEventFlag other("ordanix-other-event", false);
    first.Set();
    EXPECT_TRUE(second.Wait(0));
    // A second success shows that the first creator's manual mode applies, although this handle
    // asked for automatic reset.
    EXPECT_TRUE(second.Wait(0));
    EXPECT_FALSE(other.Wait(0));
    second.Reset();
    EXPECT_FALSE(first.Wait(0));
}

TEST(UCriticalSection, OwnerMayReenterOthersWait) {
    UCriticalSection section;
    section.Enter();
    section.Lock(); // re-entered by its owner
    // Enter and Lock count as two holds, so this leaves one and the Unlock below releases the
    // last.
    section.Leave();

    Latch entered;
    std::thread other([&] {
        section.Enter();
        entered.Open();
        section.Leave();
    });
    EXPECT_FALSE(entered.WaitOpen(50)); // still held once
    section.Unlock();
    EXPECT_TRUE(entered.WaitOpen());
    other.join();
}

TEST(UCriticalClass, LockGuardsTheWholeValue) {
    struct Counters {
        Counters() = default;
        explicit Counters(long start) : a(start), b(start) {}
        long a = 0;
        long b = 0;
    };
    UCriticalClass<Counters> shared(5);
    EXPECT_EQ(shared.a, 5);
    constexpr int kSteps = 20000;
    auto work = [&shared] {
        for (int i = 0; i < kSteps; ++i) {
            shared.Lock();
            ++shared.a;
            // Both fields change under one lock, so no increment is lost: 5 + 2 * 20000 = 40005 in
            // each.
            shared.b = shared.a;
            shared.Unlock();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(shared.a, 5 + 2 * kSteps);
    EXPECT_EQ(shared.b, shared.a);
}

} // namespace
