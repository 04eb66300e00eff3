/*
 * Holds one change as offsets and lengths and reads its inserted bytes from the document only when
 * raising it. A change that does not extend the held one therefore raises it first, while those
 * bytes still lie at their offsets.
 */
#include "textarea/core/EditEvents.h"

namespace vell::detail {

void EditEvents::removing(const TextSpan &span)
{
    raise();
    holding_ = true;
    unit_ = span.unit;
    removedUnits_ = span.units;
    byte_ = span.byte;
}

void EditEvents::inserting(const TextSpan &span)
{
    // Three bytes put in at 10 are extended by an insertion at 13; one elsewhere starts a new
    // event.
    if (holding_ && !awaitingInsertion_ && span.byte == byte_ + insertedBytes_) {
        awaitingInsertion_ = true;
        return;
    }
    raise();
    holding_ = true;
    awaitingInsertion_ = true;
    unit_ = span.unit;
    byte_ = span.byte;
}

void EditEvents::inserted(const TextSpan &span)
{
    if (!awaitingInsertion_)
        return;
    awaitingInsertion_ = false;
    insertedBytes_ += span.bytes;
}

void EditEvents::raise()
{
    if (!holding_)
        return;
    const std::int64_t unit = unit_;
    const std::int64_t removed = removedUnits_;
    const std::int64_t byte = byte_;
    const std::int64_t inserted = insertedBytes_;
    // Cleared before the handler runs, so that a call back into raise() finds nothing held.
    holding_ = awaitingInsertion_ = false;
    removedUnits_ = insertedBytes_ = 0;
    if (removed == 0 && inserted == 0)
        return;
    raise_(unit, removed, inserted > 0 ? QByteArrayView(bytes_(byte, inserted), inserted) : QByteArrayView());
}

} // namespace vell::detail
