/*
 * Hands work to the receiver's event loop; post returns before it runs.
 */
#include "windows/QtEventQueue.h"

#include <QMetaObject>

namespace vell {

void QtEventQueue::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(&receiver_, std::move(work), Qt::QueuedConnection);
}

} // namespace vell
