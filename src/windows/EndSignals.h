#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace vell {

// SIGTERM and SIGHUP, which ask the program to end, turned into one call
// of `ended` on the event thread: the signal handler itself only writes a
// byte into a pipe that the event loop watches. One at a time; once gone,
// the signals end the program at once again.
class EndSignals {
public:
    explicit EndSignals(std::function<void()> ended);
    ~EndSignals();
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

private:
    std::function<void()> ended_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool called_ = false;
};

} // namespace vell
