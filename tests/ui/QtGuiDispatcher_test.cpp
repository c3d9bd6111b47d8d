/*
 * Checks that work posted to the dispatcher waits for the GUI thread's event loop and runs there
 * in posting order. The tests run on the GUI thread and call processEvents themselves, so they
 * decide when queued work runs and can look at the state before and after. The last test drains
 * the same queue through the installed message pump.
 */
#include "QtGuiDispatcher.h"
#include "QtMessagePump.h"
#include "UPlatform.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(QtGuiDispatcher, RunsWorkFromOtherThreadsOnTheGuiThreadInOrder) {
    QtGuiDispatcher dispatcher;
    std::vector<int> order;
    std::atomic<int> offThread{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(dispatcher.Post([&, i] {
                if (QThread::currentThread() != qApp->thread()) ++offThread;
                order.push_back(i);
            }));
    });
    // The join without event processing shows that Post does not wait for its work. It also lets
    // order be a plain vector, since the worker has finished before the GUI thread touches it.
    worker.join();
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(offThread, 0);
}

TEST(QtGuiDispatcher, NeverRunsWorkOnTheCallingThreadEvenOnTheGuiThread) {
    QtGuiDispatcher dispatcher;
    int runs = 0;
    ASSERT_TRUE(dispatcher.Post([&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dispatcher.Post(nullptr));
}

TEST(QtGuiDispatcher, AFailingWorkDoesNotStopTheOthers) {
    QtGuiDispatcher dispatcher;
    int runs = 0;
    dispatcher.Post([] { throw std::runtime_error("no spray page"); });
    dispatcher.Post([&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// The pump is a local, so the previous one is put back before it goes out of scope.
TEST(QtMessagePump, ProcessMessagesHandlesTheGuiThreadsPendingEventsOnlyThere) {
    QtGuiDispatcher dispatcher;
    QtMessagePump pump;
    platform::MessagePump* previous = platform::SetMessagePump(&pump);
    SetGuiThread();
    int runs = 0;
    dispatcher.Post([&] { ++runs; });
    std::thread([] { ProcessMessages(); }).join();
    std::thread([&] { pump.ProcessPending(); }).join();
    EXPECT_EQ(runs, 0);
    ProcessMessages();
    EXPECT_EQ(runs, 1);
    ClearGuiThread();
    platform::SetMessagePump(previous);
}

} // namespace
