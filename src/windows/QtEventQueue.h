#pragma once

#include "platform/EventQueue.h"

#include <QObject>

#include <vector>

namespace vell {

// Work queued to the thread this is made on, through the Qt event loop.
// Work still waiting when this is destroyed never runs.
class QtEventQueue : public EventQueue {
public:
    void post(std::function<void()> work) override;
    // While held (long work lets the events run from inside a command),
    // queued work waits and runs once released, in its order.
    void setHeld(bool held);

private:
    void run(std::function<void()> &work);

    QObject receiver_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace vell
