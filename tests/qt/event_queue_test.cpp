// The real event queue: work handed in from other threads runs on the
// event thread, in order, once the event loop turns, never inside post().

#include "windows/QtEventQueue.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vell {
namespace {

TEST(QtEventQueueTest, WorkFromOtherThreadsRunsOnTheEventThreadInOrder)
{
    QtEventQueue queue;
    std::vector<int> ran;
    std::atomic<bool> onEventThread{true};
    QThread *const eventThread = QThread::currentThread();
    std::thread poster([&] {
        for (int k = 0; k < 100; ++k)
            queue.post([&, k] {
                onEventThread = onEventThread && QThread::currentThread() == eventThread;
                ran.push_back(k);
            });
    });
    poster.join();
    EXPECT_TRUE(ran.empty()); // nothing runs before the loop turns
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), std::size_t(100), 30000);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(ran[std::size_t(k)], k);
    EXPECT_TRUE(onEventThread);
}

TEST(QtEventQueueTest, WorkPostedOnTheEventThreadRunsAfterTheCallThatPostedIt)
{
    QtEventQueue queue;
    bool ran = false;
    queue.post([&] { ran = true; });
    EXPECT_FALSE(ran);
    QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
}

TEST(QtEventQueueTest, WorkStillWaitingWhenTheQueueGoesNeverRuns)
{
    bool ran = false;
    bool later = false;
    {
        QtEventQueue queue;
        queue.post([&] { ran = true; });
    }
    QtEventQueue other;
    other.post([&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 30000); // the loop turned past the first
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vell
