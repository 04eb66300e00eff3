/*
 * Carries SIGTERM and SIGHUP through a pipe to a socket notifier, which empties the pipe and runs
 * the callback on the first wake only.
 */
#include "windows/EndSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vell {

namespace {

int pipeEnds[2] = {-1, -1};

void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // The pipe does not block: if it is full the write fails, which loses nothing, as unread bytes
    // already wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void handleEndSignals(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(std::function<void()> ended) : ended_(std::move(ended))
{
    // Without a pipe the signals keep ending the program at once.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        if (!std::exchange(called_, true))
            ended_();
    });
    handleEndSignals(onEndSignal);
}

EndSignals::~EndSignals()
{
    if (!notifier_)
        return;
    // The default action comes back before the pipe is closed, so that no later signal makes the
    // handler write to a closed descriptor.
    handleEndSignals(SIG_DFL);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace vell
