#pragma once

#include <functional>

namespace vell {

// Work for the event thread, handed in from any thread: it runs there soon,
// once the event under way is over, never inside post() itself.
class EventQueue {
public:
    virtual ~EventQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

} // namespace vell
