// SIGTERM and SIGHUP reach the program as one call on the event thread,
// after the signal, never inside its handler.

#include "windows/EndSignals.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace vell {
namespace {

TEST(EndSignalsTest, EachEndSignalIsOneCallOnTheEventThread)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        int calls = 0;
        bool onEventThread = false;
        QThread *const eventThread = QThread::currentThread();
        {
            const EndSignals ends([&] {
                ++calls;
                onEventThread = QThread::currentThread() == eventThread;
            });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(calls, 0) << signal; // not from the handler
            QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
            EXPECT_TRUE(onEventThread);
        }
    }
}

} // namespace
} // namespace vell
