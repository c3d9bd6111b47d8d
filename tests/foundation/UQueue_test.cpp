/*
 * Exercises UQueue, a fixed-capacity queue whose third template argument decides what happens when
 * it is full: 1 overwrites the oldest items, 0 refuses new ones. Single and block pushes, peeks,
 * pops and discards are checked by worked cases and then by random operations compared with a
 * deque. Wait(0) is used to see whether the queue's event agrees with its being empty or not. The
 * last test passes items between two threads.
 */
#include "UQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

// Stand-ins for the records the queues carry.
struct Frame {
    uint32_t id;
    uint8_t data[8];
    uint8_t length;
};

struct Sample {
    uint32_t sequence;
    double value;
};

// Lists the items oldest first without removing them; Peek returning false past the last item ends
// the loop.
template <class Q, class T> std::vector<T> Contents(Q& queue) {
    std::vector<T> items;
    T item{};
    for (uint32_t i = 0; queue.Peek(i, item); ++i)
        items.push_back(item);
    return items;
}

TEST(UQueue, OverwritingQueueKeepsTheNewest) {
    UQueue<Frame, 128, 1> queue;
    // 130 pushes into 128 places lose items 1 and 2, so popping starts at 3. Push still reports
    // true when it overwrites.
    for (uint32_t id = 1; id <= 130; ++id)
        EXPECT_TRUE(queue.Push(Frame{id, {uint8_t(id)}, 8}));
    EXPECT_EQ(queue.Count(), 128u);
    EXPECT_EQ(queue.FreeCount(), 0u);
    for (uint32_t id = 3; id <= 130; ++id) {
        const Frame f = queue.Pop();
        ASSERT_EQ(f.id, id);
        ASSERT_EQ(f.data[0], uint8_t(id));
    }
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(UQueue, RefusingQueueLeavesAFullQueueAlone) {
    auto queue = std::make_unique<UQueue<unsigned char, 32768, 0>>();
    for (uint32_t i = 0; i < 32768; ++i)
        ASSERT_TRUE(queue->Push(static_cast<unsigned char>(i)));
    // The stored bytes repeat every 256, so the last one is 32767 mod 256 = 0xFF. Had the refused
    // 0xEE been written, one of the two ends checked below could show it.
    EXPECT_FALSE(queue->Push(0xEE));
    EXPECT_EQ(queue->Count(), 32768u);
    unsigned char first = 0, last = 0;
    ASSERT_TRUE(queue->Peek(0, first));
    ASSERT_TRUE(queue->Peek(32767, last));
    EXPECT_EQ(first, 0x00);
    EXPECT_EQ(last, 0xFF);
}

// Block pushes into a queue of 8 whose contents start wrapped round the end of the storage.
TEST(UQueue, BlockPushTable) {
    struct Case {
        int mode;
        uint32_t held;
        uint32_t pushed;
        // In mode 0 this is false when part of the block was left out, even though the part that
        // fitted was stored. An empty block gives false in both modes.
        bool result;
        std::vector<int> after; // oldest first
    };
    // With 2 held and 11 pushed in mode 1, only the newest 8 of 13 survive, 104 to 111. With 6
    // held and 4 pushed in mode 0, there is room for 101 and 102 and the result is false.
    const Case cases[] = {
        {1, 0, 0, false, {}},
        {1, 3, 4, true, {1, 2, 3, 101, 102, 103, 104}},
        {1, 6, 4, true, {3, 4, 5, 6, 101, 102, 103, 104}},
        {1, 2, 11, true, {104, 105, 106, 107, 108, 109, 110, 111}},
        {0, 3, 0, false, {1, 2, 3}},
        {0, 3, 4, true, {1, 2, 3, 101, 102, 103, 104}},
        {0, 3, 5, true, {1, 2, 3, 101, 102, 103, 104, 105}},
        {0, 6, 4, false, {1, 2, 3, 4, 5, 6, 101, 102}},
        {0, 8, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " held " << c.held << " pushed " << c.pushed);
        std::vector<int> block;
        for (uint32_t i = 1; i <= c.pushed; ++i)
            block.push_back(100 + int(i));
        // Generic because the mode is a template argument, which makes the two queues different
        // types.
        auto run = [&](auto& queue) {
            // Move the indexes on to place 5 first, so pushes cross the end of the storage.
            for (int i = 0; i < 5; ++i)
                queue.Push(0);
            queue.Discard(5);
            for (uint32_t i = 1; i <= c.held; ++i)
                queue.Push(int(i));
            EXPECT_EQ(queue.PushBlock(block.data(), c.pushed), c.result);
            EXPECT_EQ((Contents<decltype(queue), int>(queue)), c.after);
            // The event follows the contents and not the push result: a refused block still leaves
            // it set if anything is held.
            EXPECT_EQ(queue.Wait(0), !c.after.empty());
        };
        if (c.mode == 1) {
            UQueue<int, 8, 1> queue;
            run(queue);
        } else {
            UQueue<int, 8, 0> queue;
            run(queue);
        }
    }
}

TEST(UQueue, BlockPushAtFullSizes) {
    auto bytes = std::make_unique<UQueue<unsigned char, 32768, 0>>();
    // Leaves 8 places free, so of the ten bytes pushed next 1 to 8 go in and the last one stored
    // is 8.
    std::vector<unsigned char> fill(32760, 0x11);
    ASSERT_TRUE(bytes->PushBlock(fill.data(), uint32_t(fill.size())));
    const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(bytes->PushBlock(ten, 10));
    EXPECT_EQ(bytes->Count(), 32768u);
    unsigned char last = 0;
    ASSERT_TRUE(bytes->Peek(32767, last));
    EXPECT_EQ(last, 8);
    EXPECT_FALSE(bytes->PushBlock(nullptr, 1));

    auto samples = std::make_unique<UQueue<Sample, 3000, 1>>();
    std::vector<Sample> block(3100);
    // Sequences run from 1 to 3100; with 3000 places the first 100 are dropped and 101 becomes the
    // oldest.
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = Sample{i + 1, i * 0.5};
    EXPECT_TRUE(samples->PushBlock(block.data(), uint32_t(block.size())));
    EXPECT_EQ(samples->Count(), 3000u);
    for (uint32_t sequence = 101; sequence <= 3100; ++sequence)
        ASSERT_EQ(samples->Pop().sequence, sequence);
}

TEST(UQueue, PeekPopDiscardAndTheEvent) {
    UQueue<Sample, 4, 1> queue;
    EXPECT_FALSE(queue.Wait(0));
    for (uint32_t s = 1; s <= 3; ++s)
        queue.Push(Sample{s, 1.5});
    EXPECT_TRUE(queue.Wait(0));

    Sample item{};
    ASSERT_TRUE(queue.Peek(0, item));
    EXPECT_EQ(item.sequence, 1u);
    ASSERT_TRUE(queue.Peek(2, item));
    EXPECT_EQ(item.sequence, 3u);
    EXPECT_FALSE(queue.Peek(3, item));
    EXPECT_EQ(queue.Count(), 3u);

    // Asking for more than the 3 items held empties the queue, and that has to clear the event as
    // well.
    queue.Discard(5);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.Wait(0));
    EXPECT_FALSE(queue.Peek(0, item));
    // Popping an empty queue yields a zeroed item, so a caller that must tell it from real data
    // has to check Count() first.
    const Sample empty = queue.Pop();
    EXPECT_EQ(empty.sequence, 0u);
    EXPECT_EQ(empty.value, 0.0);

    // Draining by Pop clears the event too, so a waiting consumer sleeps until the next push.
    queue.Push(Sample{9, 0});
    EXPECT_TRUE(queue.Wait(0));
    EXPECT_EQ(queue.Pop().sequence, 9u);
    EXPECT_FALSE(queue.Wait(0));
}

// Every operation against a plain deque, through many wraps of both modes.
template <int M> void CompareWithModel(uint32_t seed) {
    // Small enough that random blocks of up to 9 items can exceed the whole capacity, and that
    // 4000 steps wrap many times.
    constexpr uint32_t kSize = 7;
    UQueue<int, kSize, M> queue;
    std::deque<int> model;
    // A fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(seed);
    int next = 1;
    for (int step = 0; step < 4000; ++step) {
        switch (random() % 4) {
        case 0: {
            const bool fits = model.size() < kSize;
            EXPECT_EQ(queue.Push(next), fits || M == 1);
            if (fits || M == 1) model.push_back(next);
            if (model.size() > kSize) model.pop_front();
            // Advances even after a refused push, so each value is unique and a misplaced item
            // cannot pass for another.
            ++next;
            break;
        }
        case 1: {
            std::vector<int> block(random() % 10);
            for (int& v : block)
                v = next++;
            // Taken before the loop because the model grows inside it. With 5 held and a block of
            // 4 in mode 0, room is 2: two items go in and the result is false.
            const uint32_t room = kSize - uint32_t(model.size());
            bool all = !block.empty();
            for (size_t i = 0; i < block.size(); ++i) {
                if (M == 0 && i >= room) {
                    all = false;
                    break;
                }
                model.push_back(block[i]);
                if (model.size() > kSize) model.pop_front();
            }
            EXPECT_EQ(queue.PushBlock(block.data(), uint32_t(block.size())), all);
            break;
        }
        case 2: {
            // An empty queue is expected to pop 0, which no pushed value equals since they start
            // at 1.
            const int expected = model.empty() ? 0 : model.front();
            if (!model.empty()) model.pop_front();
            EXPECT_EQ(queue.Pop(), expected);
            break;
        }
        case 3: {
            const uint32_t n = random() % 4;
            for (uint32_t i = 0; i < n && !model.empty(); ++i)
                model.pop_front();
            queue.Discard(n);
            break;
        }
        }
        // Comparing the full contents after each step stops at the first operation that diverges,
        // before later ones can hide it.
        ASSERT_EQ((Contents<decltype(queue), int>(queue)), std::vector<int>(model.begin(), model.end()))
            << "step " << step;
        ASSERT_EQ(queue.FreeCount(), kSize - model.size());
    }
}

TEST(UQueue, MatchesAPlainQueueThroughManyWraps) {
    CompareWithModel<1>(1);
    CompareWithModel<0>(2);
}

TEST(UQueue, HandsItemsFromOneThreadToAnother) {
    constexpr uint32_t kItems = 20000;
    UQueue<uint32_t, 16, 0> queue;
    // Lets the producer leave its retry loop. If the consumer stopped early while the queue was
    // full, join would otherwise wait for ever.
    std::atomic<bool> giveUp{false};
    std::thread producer([&] {
        for (uint32_t i = 1; i <= kItems && !giveUp; ++i)
            while (!queue.Push(i) && !giveUp)
                std::this_thread::yield(); // full: the consumer is behind
    });

    uint32_t expected = 1;
    bool inOrder = true;
    while (expected <= kItems) {
        if (!queue.Wait(10000)) break; // the producer has stalled
        while (queue.Count() > 0) {
            // This thread alone removes items, and a mode 0 push never overwrites, so an item seen
            // by Count() is still there for Pop.
            const uint32_t item = queue.Pop();
            // Gathered in a flag and not asserted here, because returning before the join would
            // destroy a running thread and terminate the program.
            inOrder = inOrder && item == expected;
            ++expected;
        }
    }
    giveUp = true;
    producer.join();
    EXPECT_TRUE(inOrder);
    // Reached only if the loop took all 20000 items; a stall leaves expected lower.
    EXPECT_EQ(expected, kItems + 1);
    EXPECT_EQ(queue.Count(), 0u);
}

} // namespace
