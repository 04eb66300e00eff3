#pragma once

#include "platform/TextControl.h"
#include "textarea/core/Utf16Index.h"
#include "textarea/qt/DetachedDocument.h"

#include <cstdint>
#include <optional>

namespace vell {

// Where a load's time went on the event thread, in nanoseconds: making its
// document, waiting for the caller's chunks, appending them (waiting for the
// fill thread too), counting what came uncounted, waiting for the fill
// thread's last pieces, and showing the text (the textChange handler's time
// too).
struct LoadSteps {
    std::int64_t making = 0, waiting = 0, appending = 0, counting = 0, settling = 0, showing = 0;
};

// The text of a load, built aside in a document of its own with its UTF-16
// counts, read from the caller's chunks to their end. The caller's chunks
// (strict UTF-8, cut anywhere, in a buffer the caller may refill or swap)
// become pieces of whole characters, which go through the row cutter into
// the document. Whatever the source or Scintilla throws leaves the
// document unshown and the view untouched.
//
// A text of `asideFrom` bytes or more is filled on a thread of its own (see
// FillThread), and `waiting` is called whenever the load waits for it.
class LoadedDocument {
public:
    // `smallLimit`: what a small document may hold (less in tests).
    LoadedDocument(const TextControl::LoadSource &next, std::int64_t sizeHint, std::int64_t smallLimit,
                   std::int64_t asideFrom, const TextControl::LoadWaiting &waiting);
    LoadedDocument(const LoadedDocument &) = delete;
    LoadedDocument &operator=(const LoadedDocument &) = delete;

    DetachedDocument &document() { return *document_; }
    Utf16Index &counts() { return counts_; }
    // Whether the row cutter put breaks or escapes in.
    bool marked() const { return marked_; }
    LoadSteps steps() const { return steps_; }

private:
    std::optional<DetachedDocument> document_;
    Utf16Index counts_;
    bool marked_ = false;
    LoadSteps steps_;
};

} // namespace vell
