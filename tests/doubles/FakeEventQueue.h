#pragma once

#include "platform/EventQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vell {

// Work posted from any thread waits here until the test runs it, on the
// test's own thread, as the event loop would.
class FakeEventQueue : public EventQueue {
public:
    void post(std::function<void()> work) override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            work_.push_back(std::move(work));
        }
        posted_.notify_all();
    }

    // Runs what waits, oldest first, and what that posts; how many ran.
    int runPosted()
    {
        int ran = 0;
        for (;;) {
            std::function<void()> work;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (work_.empty())
                    return ran;
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
            ++ran;
        }
    }

    // Waits (30 s at most, then fails the caller's check) until work waits.
    bool waitForWork()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool posted = posted_.wait_for(lock, std::chrono::seconds(30), [&] { return !work_.empty(); });
        EXPECT_TRUE(posted) << "nothing was posted to the event thread";
        return posted;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

} // namespace vell
