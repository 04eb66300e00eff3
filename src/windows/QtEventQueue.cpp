#include "windows/QtEventQueue.h"

#include <QMetaObject>

#include <utility>

namespace vell {

void QtEventQueue::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        &receiver_, [this, work = std::move(work)]() mutable { run(work); }, Qt::QueuedConnection);
}

void QtEventQueue::run(std::function<void()> &work)
{
    // Behind the work still waiting, so that the order stays.
    if (held_ || !waiting_.empty())
        waiting_.push_back(std::move(work));
    else
        work();
}

void QtEventQueue::setHeld(bool held)
{
    held_ = held;
    if (held || waiting_.empty())
        return;
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
            while (!held_ && !waiting_.empty()) {
                std::function<void()> work = std::move(waiting_.front());
                waiting_.erase(waiting_.begin());
                work();
            }
        },
        Qt::QueuedConnection);
}

} // namespace vell
