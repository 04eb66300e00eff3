#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace vell::detail {

// The characters as a reader sees them (Unicode's grapheme clusters: "e"
// and its accent, a flag, a family joined by zero-width joiners) among
// bytes of the document: a break is no character and never splits one, an
// FE is the U+0085 it stands for. Offsets are into the bytes given, which
// start and end between two characters (a line's start, a row cut between
// characters); only those bytes are looked at, so the caller gives a few
// rows around the caret, never a whole line.
class Graphemes {
public:
    explicit Graphemes(QByteArrayView shown);

    struct Span {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };

    // Where Right goes from `at`: past the breaks there and the character
    // after them, before the breaks that follow it. `at` at the end.
    std::int64_t after(std::int64_t at) const;
    // Where Left goes: to the start of the character before `at` (breaks
    // between them passed over). `at` at the start.
    std::int64_t before(std::int64_t at) const;
    // What Delete takes at `at`: the character after it.
    Span deletedForward(std::int64_t at) const;
    // What Backspace takes: the character before `at`, whole, but for a
    // letter with combining marks only its last mark, as desktop text areas
    // do; never part of an emoji, a flag or a joined sequence.
    Span deletedBackward(std::int64_t at) const;
    // Whether `at` lies between two characters (breaks aside).
    bool between(std::int64_t at) const;

    // The text's UTF-16 units among the bytes, for places told in them:
    // how many, the first at or after a byte, and the bytes of the units
    // from `from` to `to` (a pair's halves count as its whole).
    qsizetype units() const { return text_.size(); }
    qsizetype unitAt(std::int64_t at) const { return unitFrom(at); }
    Span bytesOf(qsizetype from, qsizetype to) const;

private:
    // The unit a byte offset falls at: the first whose character starts at
    // or after it, or the one after the last character that ends at or
    // before it.
    qsizetype unitFrom(std::int64_t at) const;
    qsizetype unitUpTo(std::int64_t at) const;
    qsizetype nextBoundary(qsizetype unit) const;
    qsizetype previousBoundary(qsizetype unit) const;

    QString text_;
    // For each unit and the end: the offset where its character starts
    // (after any break before it), and where the character before it ends
    // (before any break after that one).
    std::vector<std::int64_t> startOf_;
    std::vector<std::int64_t> endBefore_;
    std::int64_t size_ = 0;
};

// Whether `shown` may be cut at `at` without splitting a character as a
// reader sees it; `shown` starts between two characters and holds the whole
// character at `at`. Between two ASCII characters or ideographs it is
// known at once; elsewhere the bytes up to `at` are looked at.
bool betweenCharacters(QByteArrayView shown, std::int64_t at);

} // namespace vell::detail
