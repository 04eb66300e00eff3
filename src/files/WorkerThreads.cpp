/*
 * Starts a group of threads on one body and later joins or detaches them as a whole; a start that
 * fails ends the starting but keeps the threads already running.
 */
#include "files/WorkerThreads.h"

#include <new>
#include <system_error>

namespace vell::files {

std::thread startThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

WorkerThreads::WorkerThreads(unsigned count, const std::function<void()> &body, const ThreadStart &start)
{
    try {
        // Reserved first, so that push_back cannot fail with a thread already started in hand.
        threads_.reserve(count);
        for (unsigned k = 0; k < count; ++k)
            threads_.push_back(start(body));
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
}

WorkerThreads::~WorkerThreads()
{
    join();
}

void WorkerThreads::join()
{
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
}

void WorkerThreads::detach()
{
    for (std::thread &t : threads_)
        if (t.joinable())
            t.detach();
}

} // namespace vell::files
