/*
 * Drives ApplicatorType through its public calls and checks what each call leaves in the setup,
 * state, bins, fans and section masks. A shared fixture supplies a clock that moves only when a
 * test advances it, so flush, alarm and section delays can be checked on both sides of a
 * millisecond. Small test doubles hold back work posted to the GUI, note which thread releases the
 * flush button, and provide a job and an implement. Most tests write the setup and state directly,
 * call Cycle or a section method, then read the same objects back. Dispatcher, sink, implement and
 * simulation flag are global, so the fixture resets them around each test.
 */
#include "ApplicatorType.h"

#include "SprayFlush.h"
#include "TimeSource.h"
#include "UGuiDispatcher.h"
#include "UItem.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Keeps what is posted until the test runs it, on a thread of its choosing.
class RecordingDispatcher : public UGuiDispatcher {
public:
    // While refuse is set the work is dropped and false is returned, so the caller has to keep its
    // own note that a release is still due.
    bool Post(std::function<void()> work) override {
        if (refuse) return false;
        queued.push_back(std::move(work));
        return true;
    }
    // Runs the queue on the calling thread, which stands for the GUI thread.
    void RunQueued() {
        // The work must not post to this same dispatcher: growing the vector inside the loop would
        // invalidate the iteration.
        for (auto& work : queued)
            work();
        // Emptied after the run, so a second call repeats nothing and a later check for an empty
        // queue sees new posts only.
        queued.clear();
    }

    bool refuse = false;
    std::vector<std::function<void()>> queued;
};

// Stores one thread id per release, so the size counts the releases and the entries tell where
// they ran. There is no lock: read it only when no other thread can still call it.
class RecordingSink : public USprayFlushSink {
public:
    void FlushLine1Released() override { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

// Hands out references to its own fields, so what the applicator adds can be read straight from
// hours and bins.
class Job : public ApplicatorJob {
public:
    double& AppliedHours() override { return hours; }
    BinList& Bins() override { return bins; }
    double hours = 0;
    BinList bins;
};

// An implement whose guide mode and width are set once by the test, to choose between the two ways
// ActiveWidth finds its result.
class FixedImplement : public UCurrentImplement {
public:
    FixedImplement(uint32_t mode, double width) : mode_(mode), width_(width) {}
    uint32_t GuideMode() override { return mode_; }
    double Width() override { return width_; }

private:
    uint32_t mode_;
    double width_;
};

// The numbers must lie in 0 to 255; the cast to uint16_t would turn a negative one into a large
// index.
Bits256 WithBits(std::initializer_list<int> bits) {
    Bits256 b;
    for (int n : bits)
        b.Set(static_cast<uint16_t>(n), true);
    return b;
}

// Lists the set bits in ascending order, so a mask can be compared directly with a sorted list or
// with Range, and a failed check prints readable numbers.
std::vector<int> SetBits(const Bits256& b) {
    std::vector<int> out;
    for (int n = 0; n < 256; ++n)
        if (b.Test(static_cast<uint16_t>(n))) out.push_back(n);
    return out;
}

// Both ends are included: Range(0, 63) has 64 entries. A last below first gives an empty list.
std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

// Builds a new clock, setup, state and applicator for each test. The members are declared in the
// order they depend on one another, since they are constructed in that order and destroyed in
// reverse.
class ApplicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimulateMode = false;
        previousSink_ = SetSprayFlushSink(&sink_);
    }
    void TearDown() override {
        SimulateMode = false;
        // Must happen before sink_ is destroyed with the fixture, or the global pointer would
        // outlive it.
        SetSprayFlushSink(previousSink_);
        // Dispatchers and implements are locals of the test body and are gone by now, so the
        // globals must be cleared before another test can reach them.
        UGuiDispatcher::Set(nullptr);
        SetCurrentImplement(nullptr);
    }
    // Seconds become whole microseconds by rounding. Plain truncation could lose one when a
    // product such as 2.9 * 1000000 falls just below the whole number, and the checks at exact
    // delay limits would then fail. Negative seconds are not allowed, as the unsigned cast would
    // wrap.
    void Advance(double seconds) { clock_.Advance(static_cast<uint64_t>(std::llround(seconds * 1000000))); }
    void SetWidths(std::initializer_list<double> widths) {
        // Empties the list first, so the widths replace those of an earlier call instead of being
        // appended.
        setup_.Widths.SetCount(0);
        for (double w : widths)
            setup_.Widths.Add(w);
    }

    platform::FakeTimeSource clock_;
    // Declared after clock_, so the scope ends before the clock it refers to is destroyed.
    platform::ScopedTimeSource scope_{clock_};
    RecordingSink sink_;
    USprayFlushSink* previousSink_ = nullptr;
    ApplicatorSetup setup_;
    ApplicatorState state_;
    // Works on setup_ and state_ by reference: they must be declared before it, and what a test
    // writes to them takes effect in the next call.
    ApplicatorType app_{setup_, state_};
};

// Flush

TEST_F(ApplicatorTest, FlushEndsInTheFirstStepAboveStartSpeed) {
    // StartSpeed is in km/h while Cycle takes m/s: 2 km/h is about 0.556 m/s.
    const double limit = 2 / 3.6;
    struct Case {
        double speed;
        bool ends;
    };
    // Standing exactly at the limit keeps the flush going, as does driving backwards at any speed;
    // only a speed strictly above it ends the flush.
    const Case cases[] = {{0, false}, {limit, false}, {-5, false}, {limit + 0.001, true}, {30, true}};
    for (const Case& c : cases) {
        // A finished flush leaves ApplicationOn at 1, so every case needs a new state.
        state_ = ApplicatorState();
        state_.Flush = 1;
        setup_.StartSpeed = 2;
        EXPECT_TRUE(app_.Cycle(0.05, c.speed, nullptr));
        EXPECT_EQ(state_.Flush, c.ends ? 0 : 1) << c.speed;
        EXPECT_EQ(state_.ApplicationOn, c.ends ? 1 : 0) << c.speed;
        // A flush that goes on has its timing started in this first step; one that ends at once
        // leaves the timing off.
        EXPECT_EQ(state_.FlushTiming, c.ends ? 0 : 1) << c.speed;
    }
}

TEST_F(ApplicatorTest, FlushEndsByTimeOnlyForDurationsAbovePointOne) {
    struct Case {
        double duration;
        double endsAfter; // seconds after the first step; < 0: never
    };
    // The duration must be strictly above 0.1 s to count: 0.101 ends the flush after 101 ms, while
    // 0.1, 0 and negative values leave it running until the machine moves.
    const Case cases[] = {{2, 2}, {0.5, 0.5}, {0.101, 0.101}, {0.1, -1}, {0, -1}, {-3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        state_ = ApplicatorState();
        setup_.Flush.Duration = c.duration;
        state_.Flush = 1;
        app_.Cycle(0.05, 0, nullptr); // starts the timing
        ASSERT_EQ(state_.FlushTiming, 1);
        const uint32_t start = state_.FlushStart;
        if (c.endsAfter < 0) {
            // 100 s of standing still, far longer than any duration in the table.
            for (int i = 0; i < 100; ++i) {
                Advance(1);
                app_.Cycle(1, 0, nullptr);
            }
            EXPECT_EQ(state_.Flush, 1);
            // The start time is taken once per flush; taking it again in each step would keep a
            // timed flush from ever reaching its duration.
            EXPECT_EQ(state_.FlushStart, start);
            continue;
        }
        // One millisecond short of the duration the flush must still run: for 0.101 this step is
        // at 0.100 s and the next one at 0.101 s.
        Advance(c.endsAfter - 0.001);
        app_.Cycle(0.05, 0, nullptr);
        EXPECT_EQ(state_.Flush, 1);
        Advance(0.001);
        app_.Cycle(0.05, 0, nullptr);
        EXPECT_EQ(state_.Flush, 0);
        EXPECT_EQ(state_.ApplicationOn, 1);
    }
}

TEST_F(ApplicatorTest, TimingFlagClearsWhenNotFlushing) {
    state_.FlushTiming = 1;
    // Flush is 0 here, so a single step has to clear the leftover flag.
    app_.Cycle(0.05, 0, nullptr);
    EXPECT_EQ(state_.FlushTiming, 0);
}

TEST_F(ApplicatorTest, FlushReleaseRunsOnTheGuiThreadNotInTheStep) {
    RecordingDispatcher gui;
    UGuiDispatcher::Set(&gui);
    state_.Flush = 1;
    std::thread::id guidance;
    // The worker plays the guidance thread. Joining it before the checks makes its writes to
    // state_ and the queue visible here without a lock.
    std::thread worker([&] {
        guidance = std::this_thread::get_id();
        app_.Cycle(0.05, 10, nullptr);
    });
    worker.join();
    EXPECT_EQ(state_.Flush, 0);
    EXPECT_TRUE(sink_.threads.empty()); // nothing ran on the guidance thread
    // The release has been handed over but has not run, although the flush itself already ended
    // inside the step.
    ASSERT_EQ(gui.queued.size(), 1u);

    gui.RunQueued(); // on this thread, the GUI thread of the test
    const std::thread::id guiThread = std::this_thread::get_id();
    ASSERT_EQ(sink_.threads.size(), 1u);
    EXPECT_EQ(sink_.threads[0], guiThread);
    EXPECT_NE(sink_.threads[0], guidance);

    // Later steps post nothing more.
    app_.Cycle(0.05, 10, nullptr);
    EXPECT_TRUE(gui.queued.empty());
}

TEST_F(ApplicatorTest, FlushReleaseWithoutGuiOrSink) {
    // No dispatcher: the flush still ends, nothing is queued or called.
    state_.Flush = 1;
    app_.Cycle(0.05, 10, nullptr);
    EXPECT_EQ(state_.Flush, 0);
    EXPECT_EQ(state_.ApplicationOn, 1);
    // Without a dispatcher the release is given up rather than kept for a retry, unlike when a
    // dispatcher refuses it.
    EXPECT_FALSE(app_.FlushReleasePending());
    EXPECT_TRUE(sink_.threads.empty());

    // A page gone by the time the work runs is not called.
    RecordingDispatcher gui;
    UGuiDispatcher::Set(&gui);
    state_.Flush = 1;
    app_.Cycle(0.05, 10, nullptr);
    // The sink is removed between posting and running, so the posted work has to look it up when
    // it runs and cope with finding none.
    SetSprayFlushSink(nullptr);
    gui.RunQueued();
    EXPECT_TRUE(sink_.threads.empty());
}

TEST_F(ApplicatorTest, RefusedFlushReleaseIsPostedAgain) {
    RecordingDispatcher gui;
    UGuiDispatcher::Set(&gui);
    gui.refuse = true;
    state_.Flush = 1;
    app_.Cycle(0.05, 10, nullptr);
    EXPECT_EQ(state_.Flush, 0);
    // The flush ends even though the post failed; just the release is kept, to be tried again in
    // the following steps.
    EXPECT_TRUE(app_.FlushReleasePending());
    app_.Cycle(0.05, 10, nullptr);
    EXPECT_TRUE(app_.FlushReleasePending());
    gui.refuse = false;
    app_.Cycle(0.05, 10, nullptr);
    EXPECT_FALSE(app_.FlushReleasePending());
    // Three steps tried to post, yet a single release is queued, so the button is released once.
    EXPECT_EQ(gui.queued.size(), 1u);
    gui.RunQueued();
    EXPECT_EQ(sink_.threads.size(), 1u);

    // A new flush before the retry: its button must stay down.
    gui.refuse = true;
    state_.Flush = 1;
    app_.Cycle(0.05, 10, nullptr);
    ASSERT_TRUE(app_.FlushReleasePending());
    gui.refuse = false;
    state_.Flush = 1;
    // Speed 0 keeps the new flush running. The dispatcher would accept work again, but the old
    // release is dropped instead of posted, since it belongs to the flush before.
    app_.Cycle(0.05, 0, nullptr);
    EXPECT_FALSE(app_.FlushReleasePending());
    EXPECT_TRUE(gui.queued.empty());
}

// Counters and bins

TEST_F(ApplicatorTest, AppliedAmountsGoIntoTheJobsBins) {
    state_.ApplicationOn = 1;
    state_.Width = 10;
    state_.AreaRate = 25; // m² per s
    for (int k = 0; k < 3; ++k) {
        BinType& bin = app_.Bins.At(k);
        bin.Size = 1000;
        bin.Content = 500;
        bin.State().Rate = 100.0 * (k + 1); // per hectare
    }
    Job job;
    // At creates the bin it is asked for. Asking for 0 and 2 gives a list of three with a null
    // slot in the middle.
    job.bins.At(0);
    job.bins.At(2); // slot 1 stays empty, and the job has no bin 3
    job.bins.SetCount(4);
    job.bins.At(3);
    job.bins.SetCount(3);

    // 25 m² per s for 4 s is 100 m², or 0.01 ha; at 100, 200 and 300 per hectare that makes 1, 2
    // and 3 units.
    ASSERT_TRUE(app_.Cycle(4, 3, &job)); // 100 m²: 1, 2 and 3 units
    EXPECT_DOUBLE_EQ(job.hours, 4.0 / 3600);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(app_.Bins.At(k).Applied, k + 1.0) << k;
        // Each bin's content falls by the amount its counter gains: 500 becomes 499, 498 and 497.
        EXPECT_DOUBLE_EQ(app_.Bins.At(k).Content, 500 - (k + 1.0)) << k;
    }
    EXPECT_DOUBLE_EQ(job.bins.At(0).Applied, 1);
    // Read through begin(), because At(1) would create the missing bin. The step must skip the
    // null slot and leave it null.
    EXPECT_EQ(job.bins.begin()[1], nullptr);
    EXPECT_DOUBLE_EQ(job.bins.At(2).Applied, 3);

    // No time is counted without a width or with application off.
    state_.Width = 0;
    app_.Cycle(4, 3, &job);
    state_.Width = 10;
    state_.ApplicationOn = 0;
    app_.Cycle(4, 3, &job);
    EXPECT_DOUBLE_EQ(job.hours, 4.0 / 3600);
}

TEST_F(ApplicatorTest, EmptyBinListsGetOneBin) {
    Job job;
    // The first step adds a bin to the applicator's list and to the job's, so code that reads bin
    // 0 afterwards finds one.
    app_.Cycle(0.05, 0, &job);
    EXPECT_EQ(app_.Bins.Count(), 1u);
    EXPECT_EQ(job.bins.Count(), 1u);
    // Emptying the list later has the same result, and the repair does not depend on a job being
    // given.
    app_.Bins.SetCount(0);
    app_.Cycle(0.05, 0, nullptr);
    EXPECT_EQ(app_.Bins.Count(), 1u);
}

TEST_F(ApplicatorTest, ContentStopsAtZero) {
    state_.AreaRate = 10;
    BinType& bin = app_.Bins.At(0);
    bin.Content = 1;
    bin.State().Rate = 100;
    // ApplicationOn is still 0: the amounts follow the area rate and the bin's rate, not that
    // flag.
    app_.Cycle(20, 0, nullptr); // 200 m² use 2
    EXPECT_EQ(bin.Content, 0);
    // Content is cut off at zero, but the counter takes the full 2 units although the bin held 1;
    // the next step adds 2 more.
    EXPECT_DOUBLE_EQ(bin.Applied, 2);
    app_.Cycle(20, 0, nullptr);
    EXPECT_EQ(bin.Content, 0);
    EXPECT_DOUBLE_EQ(bin.Applied, 4);
}

TEST_F(ApplicatorTest, SimulatedFlowAndPressure) {
    SimulateMode = true;
    // With simulation on, the pressure is set midway between the two alarm limits: (100 + 500) / 2
    // = 300.
    setup_.Pressure.LowAlarm = 100;
    setup_.Pressure.HighAlarm = 500;
    state_.ApplicationOn = 1;
    state_.AreaRate = 50;
    app_.Bins.At(0).Setup().Rate.Area = 200;
    BinType& mapped = app_.Bins.At(1);
    mapped.Setup().Rate.Area = 80;
    // A valid prescription replaces the rate from the setup, so this bin runs at 60 and not 80.
    mapped.PrescriptionRate = 60;
    mapped.PrescriptionValid = 1;
    BinType& unmapped = app_.Bins.At(2);
    unmapped.Setup().Rate.Area = 80;
    unmapped.PrescriptionRate = 60;
    unmapped.PrescriptionValid = 1;
    // The prescription is valid but switched off for this bin, so the 80 from the setup applies.
    unmapped.PrescriptionEnabled = 0;
    BinType& off = app_.Bins.At(3);
    off.Setup().Rate.Area = 80;
    off.On = 0;

    app_.Cycle(2, 3, nullptr); // 100 m²
    const struct {
        int bin;
        double rate;
    } rates[] = {{0, 200}, {1, 60}, {2, 80}, {3, 0}};
    for (const auto& r : rates) {
        const BinState& s = app_.Bins.At(r.bin).State();
        EXPECT_DOUBLE_EQ(s.Rate, r.rate) << r.bin;
        // Flow is the quantity of the step divided by its time. Bin 0 uses 200 per hectare on 0.01
        // ha, which is 2 units in 2 s, a flow of 1 per second.
        EXPECT_DOUBLE_EQ(s.Flow, r.rate * 100 / 10000 / 2) << r.bin;
        EXPECT_DOUBLE_EQ(s.Applied, r.rate * 100 / 10000) << r.bin;
    }
    // The totals in the state carry the figures of bin 0 rather than a sum over bins: rate 200,
    // and 2 units in 2 s, which is 60 per minute.
    EXPECT_DOUBLE_EQ(state_.RateNow, 200);
    EXPECT_DOUBLE_EQ(state_.FlowPerMinute, 2.0 * 60 / 2);
    EXPECT_DOUBLE_EQ(state_.TotalQuantity, 2);
    EXPECT_EQ(state_.CycleQuantity, 0);
    ASSERT_EQ(app_.Fans.Count(), 1u);
    EXPECT_EQ(app_.Fans.At(0).Pressure, 300);
    // The filter gives 300 after a single step, so it takes over the first value instead of
    // climbing from zero.
    EXPECT_EQ(app_.Fans.At(0).PressureFilter.Value(), 300);
    EXPECT_EQ(state_.Pressure, 300);

    // A step of no time divides by 1 ms instead.
    app_.Cycle(0, 3, nullptr);
    // No time covers no area, so the flow is 0 / 0.001 = 0 and not the NaN that 0 / 0 would give.
    EXPECT_EQ(app_.Bins.At(0).Flow, 0);

    state_.ApplicationOn = 0;
    app_.Cycle(2, 3, nullptr);
    EXPECT_EQ(app_.Bins.At(0).State().Rate, 0);
    EXPECT_EQ(app_.Bins.At(0).Flow, 0);
    EXPECT_EQ(state_.Pressure, 0);
    // Switching off brings the simulated rate, flow and pressure to zero but keeps the total
    // gathered so far.
    EXPECT_DOUBLE_EQ(state_.TotalQuantity, 2);

    // Without simulation the rates are the implement node's.
    SimulateMode = false;
    state_.ApplicationOn = 1;
    app_.Bins.At(0).State().Rate = 17;
    app_.Cycle(2, 3, nullptr);
    // The step must leave a rate that came from outside as it is, or it would overwrite what the
    // node measured.
    EXPECT_EQ(app_.Bins.At(0).State().Rate, 17);
    EXPECT_EQ(state_.Pressure, 0);
}

TEST_F(ApplicatorTest, AlarmsGoActiveAfterThreeSeconds) {
    struct Case {
        const char* name;
        std::function<void(ApplicatorType&, ApplicatorSetup&, ApplicatorState&)> arrange;
        // The lambdas for this name their return type as a reference. Without it they would return
        // a copy, and the reference handed out here would point at a destroyed object.
        std::function<const AlarmState&(ApplicatorType&)> alarm;
        // The rate alarms need a moving machine, so those cases drive at 1 m/s; the content and
        // pressure alarms come up while standing.
        double speed;
    };
    // The explicit reference matters: a lambda without it returns a copy, and the arrange steps
    // would then change a bin nobody looks at.
    const auto bin0 = [](ApplicatorType& a) -> BinType& { return a.Bins.At(0); };
    const Case cases[] = {
        {"low content",
         [&](ApplicatorType& a, ApplicatorSetup&, ApplicatorState&) {
             bin0(a).Size = 100;
             bin0(a).Content = 24;
         },
         [&](ApplicatorType& a) -> const AlarmState& { return bin0(a).LowAlarm; }, 0},
        {"external low input",
         [&](ApplicatorType& a, ApplicatorSetup&, ApplicatorState&) {
             bin0(a).Size = 100;
             // The bin is full, so the content cannot be what raises this alarm; the external
             // input alone must do it.
             bin0(a).Content = 100;
             bin0(a).Setup().Alarm.External = true;
             bin0(a).SetStateFlag(true);
         },
         [&](ApplicatorType& a) -> const AlarmState& { return bin0(a).LowAlarm; }, 0},
        {"rate off target",
         [&](ApplicatorType& a, ApplicatorSetup&, ApplicatorState& s) {
             s.ApplicationOn = 1;
             bin0(a).Setup().Rate.Area = 100;
             bin0(a).Setup().Rate.Alarm = 5;
             // 94 misses the target of 100 by 6, just beyond the allowed 5.
             bin0(a).State().Rate = 94;
         },
         [&](ApplicatorType& a) -> const AlarmState& { return bin0(a).RateAlarm; }, 1},
        {"rate off the prescription",
         [&](ApplicatorType& a, ApplicatorSetup&, ApplicatorState& s) {
             s.ApplicationOn = 1;
             // The setup rate equals the measured 94, so a comparison with it would find no error.
             // The alarm comes up only if the prescription of 100 is the target.
             bin0(a).Setup().Rate.Area = 94;
             bin0(a).PrescriptionRate = 100;
             bin0(a).PrescriptionValid = 1;
             bin0(a).Setup().Rate.Alarm = 5;
             bin0(a).State().Rate = 94;
         },
         [&](ApplicatorType& a) -> const AlarmState& { return bin0(a).RateAlarm; }, 1},
        {"controller input alarm",
         [&](ApplicatorType& a, ApplicatorSetup&, ApplicatorState& s) {
             s.ApplicationOn = 1;
             bin0(a).Setup().Input.Alarm = true;
             bin0(a).SetInputAlarm(true);
         },
         [&](ApplicatorType& a) -> const AlarmState& { return bin0(a).RateAlarm; }, 1},
        {"fan pressure low",
         [&](ApplicatorType& a, ApplicatorSetup& setup, ApplicatorState& s) {
             s.ApplicationOn = 1;
             setup.Pressure.Enable = true;
             a.Fans.At(0).SetPressure(50);
         },
         [&](ApplicatorType& a) -> const AlarmState& { return a.Fans.At(0).PressureAlarm; }, 0},
        {"fan pressure high",
         [&](ApplicatorType& a, ApplicatorSetup& setup, ApplicatorState& s) {
             s.ApplicationOn = 1;
             setup.Pressure.Enable = true;
             a.Fans.At(0).SetPressure(501);
         },
         [&](ApplicatorType& a) -> const AlarmState& { return a.Fans.At(0).PressureAlarm; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New objects per case, so no alarm carries over. Setup and state come before the
        // applicator because it refers to both.
        ApplicatorSetup setup;
        ApplicatorState state;
        ApplicatorType app(setup, state);
        c.arrange(app, setup, state);
        // This step finds the cause and starts the waiting time; the alarm is pending but not yet
        // active.
        app.Cycle(0.1, c.speed, nullptr);
        EXPECT_EQ(c.alarm(app).Pending, 1);
        // The three steps add up to only 0.3 s of step time, so the wait is measured on the clock:
        // still inactive at 2.9 s, active at 3.0 s.
        Advance(2.9);
        app.Cycle(0.1, c.speed, nullptr);
        EXPECT_EQ(c.alarm(app).Active, 0);
        Advance(0.1);
        app.Cycle(0.1, c.speed, nullptr);
        EXPECT_EQ(c.alarm(app).Active, 1);
        EXPECT_EQ(c.alarm(app).Raised, 1);
    }
}

TEST_F(ApplicatorTest, NoRateOrPressureAlarmWhileStandingOrOff) {
    struct Case {
        const char* name;
        double speed;
        uint8_t applicationOn, binOn;
        bool pressureEnable;
    };
    const Case cases[] = {
        {"below 0.1 m/s, pressure sensor disabled", 0.099, 1, 1, false},
        {"application off", 5, 0, 1, true},
        {"bin off, pressure sensor disabled", 5, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicatorSetup setup;
        ApplicatorState state;
        ApplicatorType app(setup, state);
        state.ApplicationOn = c.applicationOn;
        setup.Pressure.Enable = c.pressureEnable;
        BinType& bin = app.Bins.At(0);
        bin.On = c.binOn;
        // A target of 100 with no measured rate would be off target, and the pressure of 0 set
        // below would be too low, so it is the case's condition that has to hold the alarms back.
        bin.Setup().Rate.Area = 100;
        app.Fans.At(0).SetPressure(0);
        // Five steps one second apart go past the three seconds an alarm needs, so one that was
        // merely delayed would show up.
        for (int i = 0; i < 5; ++i) {
            app.Cycle(1, c.speed, nullptr);
            Advance(1);
        }
        EXPECT_EQ(bin.RateAlarm.Active + bin.RateAlarm.Pending, 0);
        EXPECT_EQ(app.Fans.At(0).PressureAlarm.Active + app.Fans.At(0).PressureAlarm.Pending, 0);
    }
}

TEST_F(ApplicatorTest, BadInputsNeverReachTheCounters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SimulateMode = true;
    state_.ApplicationOn = 1;
    state_.Width = 6;
    Job job;
    BinType& bin = app_.Bins.At(0);
    // The fill ratio relates content to size, so a size of zero must not lead to a division by
    // zero.
    bin.Size = 0; // a bin of no size
    bin.Content = 10;
    bin.Setup().Rate.Area = 100;
    BinType& mapped = app_.Bins.At(1);
    // The prescription is marked valid but infinite, so the flag alone must not let it through to
    // the rate.
    mapped.PrescriptionRate = inf;
    mapped.PrescriptionValid = 1;

    const struct {
        // Bad step times come first, then a bad speed and two bad area rates. A good step closes
        // the list, to show that nothing bad stayed behind in the filters or totals.
        double dt, speed, areaRate;
    } steps[] = {{nan, 1, 10},  {inf, 1, 10},  {-1, 1, 10}, {0.1, nan, 10},
                 {0.1, 1, inf}, {0.1, 1, nan}, {0.1, 1, 10}};
    for (const auto& s : steps) {
        state_.AreaRate = s.areaRate;
        EXPECT_TRUE(app_.Cycle(s.dt, s.speed, &job));
        for (uint32_t k = 0; k < app_.Bins.Count(); ++k) {
            const BinState& b = app_.Bins.At(k).State();
            for (double v :
                 {b.Content, b.Applied, b.Rate, b.Flow, b.RateFilter.Value(), b.FlowFilter.Value()})
                EXPECT_TRUE(std::isfinite(v)) << s.dt << " " << s.areaRate << " bin " << k;
            EXPECT_TRUE(std::isfinite(app_.Bins.At(k).FillRatio()));
        }
        for (double v :
             {job.hours, job.bins.At(0).Applied, state_.TotalQuantity, state_.FlowPerMinute, state_.RateNow})
            EXPECT_TRUE(std::isfinite(v)) << s.dt << " " << s.areaRate;
    }
    // A bad step time counts as no time. A bad speed or area rate does not stop the hours, so
    // every step with 0.1 s adds to them.
    EXPECT_DOUBLE_EQ(job.hours, 0.4 / 3600); // the four steps of 0.1 s
    // A bad area rate counts as no area, while a bad speed leaves the area standing. Each of the
    // two good area steps covers 10 * 0.1 = 1 m², which is 0.0001 ha and 0.01 units.
    EXPECT_DOUBLE_EQ(bin.Applied, 0.02);     // the two of them that covered 1 m² at 100 per hectare
}

// Sections

TEST_F(ApplicatorTest, SectionDelaysOnAndOff) {
    SetWidths({3, 3, 6});
    setup_.OnTime = 1.2;
    setup_.OffTime = 0.6;
    state_.SectionDemand = WithBits({0, 1, 5}); // section 5 does not exist
    // The first call after a change notes it and starts the delay; bits beyond the three widths
    // are ignored.
    app_.ApplySectionDelays();
    EXPECT_EQ(SetBits(state_.PendingMask), (std::vector<int>{0, 1}));
    EXPECT_FALSE(state_.SectionOutput.Any());

    Advance(0.6);
    state_.SectionDemand.Set(1, false); // switched back before its delay: nothing pending for it
    app_.ApplySectionDelays();
    EXPECT_EQ(SetBits(state_.PendingMask), (std::vector<int>{0}));

    // 1.199 s after the change, one millisecond before the on delay of 1.2 s is over.
    Advance(0.599);
    app_.ApplySectionDelays();
    EXPECT_FALSE(state_.SectionOutput.Any());
    Advance(0.001); // 1.2 s since the change
    app_.ApplySectionDelays();
    EXPECT_EQ(SetBits(state_.SectionOutput), (std::vector<int>{0}));
    EXPECT_EQ(SetBits(state_.PendingMask), std::vector<int>{});

    state_.SectionDemand.Set(0, false);
    // This call has to come before the clock moves, since it is what notices the change and starts
    // the off delay of 0.6 s.
    app_.ApplySectionDelays();
    Advance(0.599);
    app_.ApplySectionDelays();
    EXPECT_TRUE(state_.SectionOutput.Test(0));
    Advance(0.001);
    app_.ApplySectionDelays();
    EXPECT_FALSE(state_.SectionOutput.Any());
    EXPECT_FALSE(state_.PendingMask.Any());
}

TEST_F(ApplicatorTest, SectionDelaysOfZeroOrOutOfRange) {
    SetWidths({2, 2});
    const struct {
        double onTime;
        int callsToSwitch;
    } cases[] = {{0, 2}, {-1, 2}, {std::nan(""), 2}, {1e12, -1}};
    // The clock stands still here. With no delay the first call notes the change and the second
    // one switches, and negative and NaN delays behave like zero. The huge delay must stay long
    // rather than overflow into a short one, so it never switches within the three calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onTime);
        state_ = ApplicatorState();
        setup_.OnTime = c.onTime;
        state_.SectionDemand = WithBits({1});
        int calls = 0;
        for (int i = 1; i <= 3 && !state_.SectionOutput.Test(1); ++i) {
            app_.ApplySectionDelays();
            calls = i;
        }
        EXPECT_EQ(state_.SectionOutput.Test(1) ? calls : -1, c.callsToSwitch);
    }
}

TEST_F(ApplicatorTest, SectionBoundaries) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> widths;
        uint16_t cells;
        // Section k covers the cells from bounds[k] up to, but not including, bounds[k + 1].
        std::vector<uint16_t> bounds;
    };
    // Each boundary is the running width over the total, times the cells, rounded: 3 of 12 gives
    // 64 of 256, and thirds of 10 cells give 3 and 7. Negative and NaN widths count as zero. The
    // last boundary is always the cell count, so 0.01 of 0.1 gives 25.6, rounded to 26, and the
    // last section takes all the rest.
    const Case cases[] = {
        {{3, 3, 6}, 256, {0, 64, 128, 256}},
        {{}, 256, {0, 256}},
        {{0, 0}, 256, {0, 0, 256}},
        {{1, -1, 1}, 256, {0, 128, 128, 256}},
        {{1, nan, 1}, 256, {0, 128, 128, 256}},
        {{1, 1, 1}, 10, {0, 3, 7, 10}},
        {{0.01, 0.01}, 256, {0, 26, 256}}, // a total below 0.1 counts as 0.1
    };
    for (const Case& c : cases) {
        setup_.Widths.SetCount(0);
        for (double w : c.widths)
            setup_.Widths.Add(w);
        UArraySmall<uint16_t> bounds;
        const uint32_t n = app_.SectionBoundaries(bounds, c.cells);
        // The result is the number of sections, one less than the boundaries; with no widths at
        // all it is one section over all cells.
        EXPECT_EQ(n, c.bounds.size() - 1);
        EXPECT_EQ(std::vector<uint16_t>(bounds.begin(), bounds.end()), c.bounds) << c.widths.size();
    }
}

TEST_F(ApplicatorTest, SectionCellMasks) {
    // The sections cover cells 0 to 63, 64 to 127 and 128 to 255.
    SetWidths({3, 3, 6});
    std::vector<int> allButFirst = Range(64, 255);
    struct Case {
        const char* name;
        Bits256 demand, output;
        uint8_t applicationOn;
        // giveMask tells an empty mask from no mask: an empty one selects nothing, while a null
        // pointer falls back to the state's demand or output.
        bool useDemand, innerOnly, giveMask;
        Bits256 given;
        std::vector<int> cells;
    };
    // A given mask works even with application off, whereas the output needs it on. With innerOnly
    // each section loses its first and last cell, so section 0 keeps 1 to 62 and section 2 keeps
    // 129 to 254.
    const Case cases[] = {
        {"inner cells of section 0", {}, {}, 0, false, true, true, WithBits({0}), Range(1, 62)},
        {"inner cells of 0 and 2",
         {},
         {},
         0,
         false,
         true,
         true,
         WithBits({0, 2}),
         [] {
             auto v = Range(1, 62);
             auto w = Range(129, 254);
             v.insert(v.end(), w.begin(), w.end());
             return v;
         }()},
        {"sections 1 and 2 on", {}, {}, 0, false, false, true, WithBits({1, 2}), allButFirst},
        {"given mask empty", {}, {}, 1, false, false, true, Bits256(), {}},
        {"output, application on", {}, WithBits({0}), 1, false, false, false, {}, Range(0, 63)},
        {"output, application off", {}, WithBits({0}), 0, false, false, false, {}, {}},
        {"demand", WithBits({2}), WithBits({0}), 1, true, false, false, {}, Range(128, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.SectionDemand = c.demand;
        state_.SectionOutput = c.output;
        state_.ApplicationOn = c.applicationOn;
        // Starts with a cell already set, so a call that only added cells and did not clear old
        // ones would fail.
        Bits256 cells = WithBits({7});
        app_.SectionCellMask(cells, c.useDemand, c.innerOnly, c.giveMask ? &c.given : nullptr);
        EXPECT_EQ(SetBits(cells), c.cells);
    }

    // A section with no cells leaves nothing set, even inside.
    SetWidths({0, 1});
    Bits256 cells;
    const Bits256 first = WithBits({0});
    app_.SectionCellMask(cells, false, true, &first);
    EXPECT_FALSE(cells.Any());
}

TEST_F(ApplicatorTest, ManualSections) {
    // Sections 0 and 1 are manual and follow the manual demand, so 0 is off and 1 is on. The
    // others follow the automatic mask, which has 2 and 3 on.
    setup_.Manual.Mode = WithBits({0, 1});
    setup_.Manual.Demand = WithBits({1, 3});
    const Bits256 automatic = WithBits({0, 2, 3});
    struct Case {
        uint8_t on, flush;
        std::vector<int> bits;
    };
    // A flush opens every section whatever the automatic mask or application flag says, except
    // section 0, which is manually off.
    std::vector<int> flushed = Range(1, 255);
    const Case cases[] = {{0, 0, {}}, {1, 0, {1, 2, 3}}, {0, 1, flushed}, {1, 1, flushed}};
    for (const Case& c : cases) {
        state_.ApplicationOn = c.on;
        state_.Flush = c.flush;
        EXPECT_EQ(SetBits(app_.EffectiveSectionMask(automatic)), c.bits) << int(c.on) << int(c.flush);
    }
}

TEST_F(ApplicatorTest, ActiveWidth) {
    SetWidths({3, 3, 6, 2});
    // The requested sections add up to 3 + 6 = 9; bit 9 has no width and adds nothing.
    state_.SectionRequest = WithBits({0, 2, 9});
    FixedImplement fixed(0x01, 7.5);
    FixedImplement sections(0x09, 7.5);
    struct Case {
        UCurrentImplement* implement;
        uint8_t on, flush;
        double width;
    };
    // Guide mode 0x01 gives the implement's own width even with everything off. With 0x09 the
    // requested sections are summed, and only while applying or flushing. No implement at all is
    // treated like the second kind.
    const Case cases[] = {{&fixed, 0, 0, 7.5},  {&fixed, 1, 0, 7.5},  {&sections, 0, 0, 0},
                          {&sections, 1, 0, 9}, {&sections, 0, 1, 9}, {nullptr, 1, 0, 9}};
    for (const Case& c : cases) {
        SetCurrentImplement(c.implement);
        state_.ApplicationOn = c.on;
        state_.Flush = c.flush;
        EXPECT_EQ(app_.ActiveWidth(), c.width);
    }
}

TEST_F(ApplicatorTest, ScaledSpeedInput) {
    setup_.Speed.Ratio = 1.25;
    // The raw input is kept as it came and the sensor speed is the input times the ratio, 8 * 1.25
    // = 10.
    app_.SetScaledInput(8);
    EXPECT_EQ(state_.RawSpeed, 8);
    EXPECT_EQ(state_.SensorSpeed, 10);
}

// Storage

TEST_F(ApplicatorTest, StoredBinsAndFansAreCountedLists) {
    ProductList products;
    // The list is a local of this test, so the previous one is put back at the end, before this
    // one is destroyed.
    ProductList* previous = SetSystemProductList(&products);
    UStringValue node;
    UItem& bins = UDBase::OpenKey(node, UString("Bin"));
    // Twelve bins and eleven fans are stored, more than the ten of each that loading accepts. The
    // sizes run from 100 to 111, so bin 9 with 109 shows that the first ten were taken, in order.
    for (uint32_t i = 0; i < 12; ++i) {
        const double size = 100.0 + i;
        UDBase::WriteDouble(bins.ChildAt(i), "Size", &size);
    }
    UItem& fans = UDBase::OpenKey(node, UString("Fan"));
    // Asking for a child creates it, so these fans exist in storage with no values of their own.
    for (uint32_t i = 0; i < 11; ++i)
        fans.ChildAt(i);
    app_.Serialize(node, 0);
    ASSERT_EQ(app_.Bins.Count(), 10u);
    EXPECT_EQ(app_.Fans.Count(), 10u);
    EXPECT_EQ(app_.Bins.At(9).Size, 109);
    EXPECT_EQ(setup_.Widths.Count(), 0u); // read from the same node: no "Widths" children

    app_.Bins.SetCount(2);
    app_.Bins.At(1).Title = UString("Rear");
    app_.Fans.SetCount(1);
    app_.Fans.At(0).Ratio = 3;
    setup_.StartSpeed = 4;
    UStringValue out;
    // The second argument picks the direction: 1 writes to the node, 0 reads from it.
    app_.Serialize(out, 1);
    EXPECT_EQ(out.ChildByPath(UString("Bin")).Count(), 2u);
    EXPECT_EQ(out.ChildByPath(UString("Fan")).Count(), 1u);

    ApplicatorSetup setup;
    ApplicatorState state;
    ApplicatorType back(setup, state);
    // Read into an applicator with its own setup and state, so the values found there can only
    // have come from storage.
    back.Serialize(out, 0);
    EXPECT_EQ(back.Bins.Count(), 2u);
    EXPECT_EQ(back.Bins.At(1).Title, UString("Rear"));
    EXPECT_EQ(back.Fans.At(0).Ratio, 3);
    EXPECT_EQ(setup.StartSpeed, 4);

    // Copying takes bins and fans, never the other applicator's setup or state.
    back.Bins.At(0).Title = UString("Copied");
    app_ = back;
    // Compares addresses, not contents: after the assignment the applicator must still work on the
    // fixture's objects, since those of the other one are destroyed when this test returns.
    EXPECT_EQ(&app_.Setup(), &setup_);
    EXPECT_EQ(&app_.State(), &state_);
    EXPECT_EQ(app_.Bins.At(0).Title, UString("Copied"));
    SetSystemProductList(previous);
}

} // namespace
