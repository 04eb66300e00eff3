#pragma once

#include "platform/EventQueue.h"

#include <QObject>

namespace vell {

// Work queued to the thread this is made on, through the Qt event loop.
// Work still waiting when this is destroyed never runs.
class QtEventQueue : public EventQueue {
public:
    void post(std::function<void()> work) override;

private:
    QObject receiver_;
};

} // namespace vell
