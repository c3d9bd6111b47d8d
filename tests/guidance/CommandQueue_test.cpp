/*
 * Checks a ring of at most 20 calls to an owner's methods, which one thread posts and another may
 * carry out. Post only queues a call; Drain makes the queued calls in order on the thread that
 * runs it and returns how many it made. Send also waits for the call's own result, and its status
 * tells that result apart from a refusal or a timeout. It is accepted only after
 * SetDraining(true), so a draining thread announces itself first and withdraws that after its last
 * drain. The owner logs each call, and the tests compare the log with what was queued.
 */
#include "CommandQueue.h"

#include "Bits256.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The owner of the queue: every call leaves a line in its log.
class Owner {
public:
    using Queue = CommandQueue::Queue<Owner, 20>;

    // The methods from here to Mask differ in their arguments, one for each combination the queue
    // has to carry.
    bool None() { return Note("none"); }
    bool Flag(bool on) { return Note("bool " + std::to_string(on)); }
    bool Byte(uint8_t b) { return Note("byte " + std::to_string(b)); }
    bool Long(int32_t v) { return Note("int32 " + std::to_string(v)); }
    // std::to_string writes six decimals, so -12.5 is logged as -12.500000.
    bool Real(double v) { return Note("double " + std::to_string(v)); }
    bool Word(uint32_t v) { return Note("uint32 " + std::to_string(v)); }
    bool Text(const UString& t) { return Note(std::string("text ") + t.NarrowText()); }
    bool Bytes(uint8_t a, uint8_t b) { return Note("bytes " + std::to_string(a) + "," + std::to_string(b)); }
    bool RealFlag(double v, bool f) {
        return Note("double,bool " + std::to_string(v) + "," + std::to_string(f));
    }
    // Samples five bits, among them 31 and 32 on either side of a 32-bit boundary and 255 at the
    // very end. SomeBits sets 0, 32 and 255, which gives 10101.
    bool Mask(Bits256 m) {
        std::string bits;
        for (uint16_t n : {0, 31, 32, 200, 255})
            bits += m.Test(n) ? '1' : '0';
        return Note("bits " + bits);
    }
    bool Numbered(int32_t n) { return Note(std::to_string(n)); }
    // Logs like the others but returns false, so a sender can tell an answer of no from a call
    // that was not made.
    bool Refuse() {
        Note("refuse");
        return false;
    }
    // Needs the queue pointer, which a test must set before draining.
    bool PostsAnother() {
        queue->Post(&Owner::Numbered, int32_t{99});
        return Note("posts");
    }
    bool PostsItself() {
        queue->Post(&Owner::PostsItself);
        return Note("again");
    }

    std::vector<std::string> log;
    Queue* queue = nullptr;

private:
    // Returns true so that the methods can pass it on as their own result. The log has no lock, so
    // calls must not come from two threads at once.
    bool Note(const std::string& line) {
        log.push_back(line);
        return true;
    }
};

Bits256 SomeBits() {
    Bits256 m;
    m.Set(0, true);
    m.Set(32, true);
    m.Set(255, true);
    return m;
}

TEST(CommandQueue, EachArgumentKindCarriesItsValuesIntact) {
    Owner owner;
    Owner::Queue queue;
    // The numbers are picked to show a wrong width or sign: 254 would turn negative in a signed
    // byte, and 4000000000 does not fit in a signed 32-bit integer.
    struct Case {
        std::function<bool()> post;
        const char* logged;
    } cases[] = {
        {[&] { return queue.Post(&Owner::None); }, "none"},
        {[&] { return queue.Post(&Owner::Flag, true); }, "bool 1"},
        {[&] { return queue.Post(&Owner::Byte, uint8_t{254}); }, "byte 254"},
        {[&] { return queue.Post(&Owner::Long, int32_t{-2000000000}); }, "int32 -2000000000"},
        {[&] { return queue.Post(&Owner::Real, -12.5); }, "double -12.500000"},
        {[&] { return queue.Post(&Owner::Word, uint32_t{4000000000u}); }, "uint32 4000000000"},
        {[&] { return queue.Post(&Owner::Text, UString("WIN:1 \xE9")); }, "text WIN:1 \xE9"},
        {[&] { return queue.Post(&Owner::Bytes, uint8_t{7}, uint8_t{200}); }, "bytes 7,200"},
        {[&] { return queue.Post(&Owner::RealFlag, 37.6, true); }, "double,bool 37.600000,1"},
        {[&] { return queue.Post(&Owner::Mask, SomeBits()); }, "bits 10101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        owner.log.clear();
        ASSERT_TRUE(c.post());
        EXPECT_EQ(queue.Drain(owner), 1u);
        ASSERT_EQ(owner.log.size(), 1u);
        EXPECT_EQ(owner.log[0], c.logged);
    }
}

TEST(CommandQueue, TwentyAreQueuedInOrderAndTheTwentyFirstIsRefused) {
    Owner owner;
    Owner::Queue queue;
    // Several rounds, so that the read and write places wrap past the end of the ring.
    int32_t next = 0;
    // Each round passes 27 calls through the queue, first 7 and then 20, so the next round starts
    // at a different place in the ring.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        owner.log.clear();
        const int32_t first = next;
        // A part of a round first, so the rounds do not line up with the ring.
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE(queue.Post(&Owner::Numbered, next++));
        queue.Drain(owner);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(queue.Post(&Owner::Numbered, next++));
        // Neither refused call may leave a trace: the count stays at 20 and the log holds just the
        // 27 accepted numbers.
        EXPECT_FALSE(queue.Post(&Owner::Numbered, int32_t{-1}));
        EXPECT_FALSE(queue.Post(&Owner::Text, UString("dropped")));
        EXPECT_EQ(queue.Count(), 20u);
        EXPECT_EQ(queue.Drain(owner), 20u);
        ASSERT_EQ(owner.log.size(), 27u);
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(owner.log[i], std::to_string(first + i));
        EXPECT_EQ(queue.Count(), 0u);
    }
}

TEST(CommandQueue, ACallPostedFromADrainedCallRunsInTheSameDrain) {
    Owner owner;
    Owner::Queue queue;
    owner.queue = &queue;
    queue.Post(&Owner::PostsAnother);
    queue.Post(&Owner::Numbered, int32_t{1});
    // The call posted during the drain goes behind the one already waiting, hence 99 after 1, and
    // it is included in the count of 3.
    EXPECT_EQ(queue.Drain(owner), 3u);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"posts", "1", "99"}));
}

TEST(CommandQueue, ACallThatKeepsPostingItselfCannotHoldTheDrain) {
    Owner owner;
    Owner::Queue queue;
    owner.queue = &queue;
    queue.Post(&Owner::PostsItself);
    // Each call made posts one more, so the queue never empties and only the limit ends the drain.
    // The last one posted is left over.
    EXPECT_EQ(queue.Drain(owner), Owner::Queue::kDrainLimit);
    EXPECT_EQ(queue.Count(), 1u); // waits for the next drain
}

TEST(CommandQueue, AnEmptyQueueGivesADefaultItemThatIsNotCalled) {
    Owner owner;
    Owner::Queue queue;
    const CommandQueue::Item<Owner> item = queue.Pop();
    EXPECT_EQ(item.Kind, 0u);
    EXPECT_FALSE(item.HasCall);
    EXPECT_TRUE(item.Text.IsEmpty());
    EXPECT_EQ(item.Reply, nullptr);
    EXPECT_FALSE(CommandQueue::CallItem(owner, item));
    // Copied from the empty item, so it has no call either. CallItem has to return false for it
    // and leave the owner alone.
    CommandQueue::Item<Owner> unknown = item;
    unknown.Kind = 10;
    EXPECT_FALSE(CommandQueue::CallItem(owner, unknown));
    EXPECT_TRUE(owner.log.empty());
}

// A thread that drains the queue until told to stop, waking on every push.
class Drainer {
public:
    // Draining is announced before the thread starts, so a Send made right after construction is
    // accepted and waits for the thread.
    Drainer(Owner::Queue& queue, Owner& owner) : queue_(queue), owner_(owner) {
        queue_.SetDraining(true);
        thread_ = std::thread([this] {
            while (!stop_) {
                // The wait is bounded, so the loop looks at stop_ again even when nothing is
                // pushed. The destructor relies on this, as it only sets the flag and joins.
                queue_.Wait(50);
                queue_.Drain(owner_);
            }
        });
    }
    // The thread is joined before draining is withdrawn, so no drain is under way when the queue
    // is told that nobody drains.
    ~Drainer() {
        stop_ = true;
        thread_.join();
        queue_.SetDraining(false);
    }

private:
    Owner::Queue& queue_;
    Owner& owner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(CommandQueue, ASendGivesTheCallsResultOnceTheOwnersThreadHasRunIt) {
    Owner owner;
    Owner::Queue queue;
    // Declared after the owner and the queue and so destroyed before them, which ends the thread
    // while both still exist.
    Drainer drainer(queue, owner);
    CommandQueue::SendStatus status;
    EXPECT_TRUE(queue.Send(&Owner::Flag, true, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Done);
    EXPECT_TRUE(queue.Send(&Owner::Byte, uint8_t{255}, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Done);
    // The false here is the method's own answer, which the status Done confirms.
    EXPECT_FALSE(queue.Send(&Owner::Refuse, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Done);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"bool 1", "byte 255", "refuse"}));
}

// Two senders at once each get their own call's answer.
TEST(CommandQueue, SendersOnSeveralThreadsEachGetTheirOwnResult) {
    Owner owner;
    Owner::Queue queue;
    Drainer drainer(queue, owner);
    std::atomic<int> wrong{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                // Each sender alternates, and neighbouring senders start on opposite values, so a
                // result handed to the wrong thread tends to be counted. With one call outstanding
                // per sender, at most four are queued and the ring cannot fill.
                const bool wantTrue = (i + s) % 2 == 0;
                const bool got = wantTrue ? queue.Send(&Owner::None) : queue.Send(&Owner::Refuse);
                if (got != wantTrue) ++wrong;
            }
        });
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CommandQueue, ASendThatCannotBeAnsweredReturnsAtOnce) {
    Owner owner;
    Owner::Queue queue;
    CommandQueue::SendStatus status;
    // Nobody drains.
    EXPECT_FALSE(queue.Send(&Owner::Flag, true, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Refused);
    EXPECT_EQ(queue.Count(), 0u);
    // The queue is full.
    queue.SetDraining(true);
    for (int i = 0; i < 20; ++i)
        queue.Post(&Owner::Numbered, int32_t{i});
    EXPECT_FALSE(queue.Send(&Owner::None, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Refused);
    EXPECT_EQ(queue.Count(), 20u);
}

// The bound runs out on the fake clock; the call withdrawn then is never made.
TEST(CommandQueue, ASendWhoseBoundRunsOutIsWithdrawn) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    // Given the clock, the sleeper moves it forward by the time asked for, so the bound passes
    // without a real wait. The clock starts at 0 and ends at exactly the bound in microseconds.
    platform::RecordingSleeper sleeper(&clock);
    platform::ScopedSleeper installed(sleeper);
    Owner owner;
    Owner::Queue queue;
    queue.SetDraining(true);
    CommandQueue::SendStatus status;
    EXPECT_FALSE(queue.Send(&Owner::Flag, true, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::TimedOut);
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{CommandQueue::kSendBoundMilliseconds}));
    EXPECT_EQ(clock.MonotonicMicroseconds(), uint64_t{CommandQueue::kSendBoundMilliseconds} * 1000u);
    queue.Post(&Owner::None);
    // The withdrawn call is neither made nor counted, so the drain reports just the one posted
    // after it.
    EXPECT_EQ(queue.Drain(owner), 1u);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"none"}));
}

// A stop answers the senders still waiting at once; posted calls stay queued.
TEST(CommandQueue, StoppingTheDrainAnswersTheWaitingSenders) {
    Owner owner;
    Owner::Queue queue;
    queue.SetDraining(true);
    queue.Post(&Owner::Numbered, int32_t{1});
    std::atomic<bool> answered{false};
    // Starts as Done so that the Refused checked below must have been written by Send. It is read
    // only after the sender has been joined.
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    std::thread sender([&] {
        EXPECT_FALSE(queue.Send(&Owner::None, &status));
        answered = true;
    });
    // The send is queued behind the post before the stop.
    while (queue.Count() < 2)
        std::this_thread::yield();
    queue.SetDraining(false);
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(status, CommandQueue::SendStatus::Refused);
    // The answered send keeps its place in the ring, but the drain passes over it and logs only
    // the posted call.
    EXPECT_EQ(queue.Count(), 2u);
    queue.Drain(owner);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"1"}));
}

} // namespace
