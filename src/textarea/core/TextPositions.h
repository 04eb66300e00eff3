#pragma once

#include "textarea/core/Utf16Index.h"

#include <cstdint>
#include <functional>

namespace vell::detail {

// A stretch of the document, counted both ways.
struct TextSpan {
    std::int64_t byte = 0; // where it starts
    std::int64_t bytes = 0;
    std::int64_t unit = 0; // where it starts, in UTF-16 units
    std::int64_t units = 0;
};

// Where every UTF-16 position of the text falls among the document's bytes,
// kept from Scintilla's notifications before each change: a deletion is
// counted out while its bytes are still there, an insertion once it is in
// (at the next notification or question). A change that came without its
// notification shows in the length: the whole text is then counted afresh,
// and that is counted in recounts(), a fault the tests look for and nothing
// the control relies on.
class TextPositions {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The insertion announced last is in, readable.
        virtual void inserted(const TextSpan &span) = 0;
    };

    using Bytes = Utf16Index::Bytes;
    // The document's length in bytes; -1 while there is no document.
    using Length = std::function<std::int64_t()>;

    TextPositions(Bytes bytes, Length length, Listener &listener);

    // `count` bytes at `byte` are about to go, still readable.
    void removing(std::int64_t byte, std::int64_t count);
    // `count` bytes are about to go in at `byte`, which is `unit` in UTF-16
    // units (as unitsAt tells).
    void inserting(std::int64_t byte, std::int64_t count, std::int64_t unit);
    // Takes in the insertion announced last if it came. Every question
    // below settles first.
    void settle() const;
    // The document is now the one `counts` was kept over (a load); the one
    // before was settled before it went.
    void adopt(Utf16Index &counts);
    // The change under way may not be where it was told: the whole text is
    // counted afresh once it is in, and that is counted in recounts().
    void distrust() { distrusted_ = true; }

    // The document may from now on hold display breaks and escaped U+0085,
    // until another is adopted.
    void allowMarks() { index_.allowMarks(); }
    bool marked() const { return index_.marked(); }

    // The document's bytes as counted so far.
    std::int64_t bytes() const { return index_.bytes(); }

    std::int64_t units() const;
    // The units of the bytes before `byte`.
    std::int64_t unitsAt(std::int64_t byte) const;
    // The bytes from `byte` on, both ways.
    TextSpan span(std::int64_t byte, std::int64_t count) const;
    Utf16Index::Locus locate(std::int64_t units) const;
    // The start of the character that holds `units`.
    std::int64_t byteAtOrBefore(std::int64_t units) const { return locate(units).byte; }
    // The same, or the end of a surrogate pair `units` falls inside.
    std::int64_t byteAtOrAfter(std::int64_t units) const;

    std::int64_t recounts() const { return recounts_; }

private:
    mutable Utf16Index index_;
    Length length_;
    Listener &listener_;
    mutable std::int64_t insertAt_ = -1;
    mutable std::int64_t insertCount_ = 0;
    mutable std::int64_t insertUnit_ = 0;
    mutable std::int64_t recounts_ = 0;
    mutable bool distrusted_ = false;
};

} // namespace vell::detail
