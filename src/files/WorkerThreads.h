#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace vell::files {

// How a thread is started; tests make starts fail on demand.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;
std::thread startThread(std::function<void()> body);

// Up to `count` threads running `body`: as many as the system lets start,
// none at worst, so that a shortage of threads slows work down instead of
// ending the program. The owner tells them to stop before this is
// destroyed; the destructor waits for them.
class WorkerThreads {
public:
    WorkerThreads(unsigned count, const std::function<void()> &body, const ThreadStart &start = startThread);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    std::size_t size() const { return threads_.size(); }
    // Waits for the threads, or lets them run on their own (they must then
    // hold whatever they use).
    void join();
    void detach();

private:
    std::vector<std::thread> threads_;
};

} // namespace vell::files
