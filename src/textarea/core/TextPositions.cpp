/*
 * Keeps a Utf16Index in step with a document that changes under it. Deletions are counted out at
 * once, while an insertion waits in the insert fields until settle() finds the document longer by
 * its size. The questions settle first, which is why they are const over mutable state.
 */
#include "textarea/core/TextPositions.h"

#include <utility>

namespace vell::detail {

TextPositions::TextPositions(Bytes bytes, Length length, Listener &listener)
    : index_(std::move(bytes)), length_(std::move(length)), listener_(listener)
{
}

void TextPositions::removing(std::int64_t byte, std::int64_t count)
{
    // Counts a waiting insertion first, since `byte` refers to the text with it in.
    settle();
    index_.removing(byte, count);
}

void TextPositions::inserting(std::int64_t byte, std::int64_t count, std::int64_t unit)
{
    settle();
    insertAt_ = byte;
    insertCount_ = count;
    insertUnit_ = unit;
}

void TextPositions::settle() const
{
    const std::int64_t length = length_();
    if (length < 0)
        return;
    if (insertAt_ >= 0) {
        // Cleared before the listener is called, so that a question asked from there does not
        // count the insertion again.
        const std::int64_t at = std::exchange(insertAt_, -1);
        if (index_.bytes() + insertCount_ == length) {
            const std::int64_t before = index_.units();
            index_.inserted(at, insertCount_);
            listener_.inserted({at, insertCount_, insertUnit_, index_.units() - before});
        }
    }
    // Every change comes through a notification; one that did not, or an
    // insertion that came short, shows in the length.
    if (index_.bytes() != length || std::exchange(distrusted_, false)) {
        index_.rebuild(length);
        ++recounts_;
    }
}

void TextPositions::adopt(Utf16Index &counts)
{
    // A waiting insertion or distrust belonged to the document before.
    insertAt_ = -1;
    distrusted_ = false;
    index_.adopt(counts);
}

std::int64_t TextPositions::units() const
{
    settle();
    return index_.units();
}

std::int64_t TextPositions::unitsAt(std::int64_t byte) const
{
    settle();
    return index_.unitsAt(byte);
}

TextSpan TextPositions::span(std::int64_t byte, std::int64_t count) const
{
    settle();
    const std::int64_t unit = index_.unitsAt(byte);
    return {byte, count, unit, index_.unitsAt(byte + count) - unit};
}

Utf16Index::Locus TextPositions::locate(std::int64_t units) const
{
    settle();
    return index_.locate(units);
}

std::int64_t TextPositions::byteAtOrAfter(std::int64_t units) const
{
    const Utf16Index::Locus at = locate(units);
    // For a four-byte character at byte 10, a position between its halves gives 14.
    return at.insidePair ? at.byte + at.charBytes : at.byte;
}

} // namespace vell::detail
