#pragma once

#include "textarea/core/TextPositions.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace vell::detail {

// Turns the changes Scintilla announces into the control's textEdited
// events: each change whole, in order, its position and removed length in
// UTF-16 units over the text just before it, the inserted text as the
// document's own UTF-8 bytes. An insertion where a deletion has just been
// made (a replacement) or where the insertion before it ends (a text put in
// by pieces) joins that change as one event. An event is raised once its
// change is in and before the next one starts: at the next change, or when
// the control calls raise() at the end of an edit.
class EditEvents {
public:
    // `count` bytes of the document from `at`, contiguous.
    using Bytes = std::function<const char *(std::int64_t at, std::int64_t count)>;
    using Raise = std::function<void(std::int64_t position, std::int64_t removed, QByteArrayView inserted)>;

    EditEvents(Bytes bytes, Raise raise) : bytes_(std::move(bytes)), raise_(std::move(raise)) {}

    // Each before the change, the positions settled and not yet told of it.
    void removing(const TextSpan &span);
    // Only the start counts: the units are not known before the insertion.
    void inserting(const TextSpan &span);
    // The insertion announced last is in.
    void inserted(const TextSpan &span);
    // Raises the change still held, if any. An insertion announced that
    // never came is left out.
    void raise();

private:
    Bytes bytes_;
    Raise raise_;
    bool holding_ = false;
    bool awaitingInsertion_ = false;
    std::int64_t unit_ = 0;
    std::int64_t removedUnits_ = 0;
    std::int64_t byte_ = 0;
    std::int64_t insertedBytes_ = 0;
};

} // namespace vell::detail
