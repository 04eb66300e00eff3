/*
 * Turns document bytes into UTF-16 without the row breaks, lets Qt find the grapheme boundaries
 * there, and maps the answers back to byte offsets. Two tables filled once by the constructor
 * carry every mapping: for each unit, where its character starts and where the one before it
 * ended. The two differ only across a break, so the choice of table decides on which side of the
 * break a result falls.
 */
#include "textarea/core/Graphemes.h"

#include "textarea/core/DisplayRules.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vell::detail {

namespace {

// The code point at `p` and its length in bytes; a byte that starts no
// UTF-8 character (the document holds none) stands for itself as U+FFFD.
char32_t decodeAt(const unsigned char *p, std::int64_t left, int &length)
{
    const unsigned lead = p[0];
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // Tested before the lead bytes: FE is above F0 and would pass for the start of a four-byte
    // character.
    if (lead == static_cast<unsigned char>(EscapedNel)) {
        length = 1;
        return 0x85;
    }
    const int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || n > left) {
        length = 1;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
    char32_t c = lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (p[k] & 0x3F);
    }
    length = n;
    return c;
}

bool isVariationSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Unicode classes variation selectors as nonspacing marks too; they are left out here so that
// backspace takes them together with their base.
bool isCombiningMark(char32_t c)
{
    if (isVariationSelector(c))
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// A letter followed by combining marks only: no emoji, no joiner, no flag.
bool isLetterWithMarks(QStringView cluster)
{
    // Code points, not units, so that a letter outside the BMP counts as one.
    const QList<uint> points = cluster.toUcs4();
    if (points.size() < 2 || !QChar::isLetter(points.front()))
        return false;
    return std::all_of(points.begin() + 1, points.end(), [](uint c) { return isCombiningMark(c); });
}

// A character that ends a cluster before it and starts one: no mark, no
// joiner, no Hangul jamo or syllable, no regional indicator, no line end.
bool isPlain(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0x3400 && c <= 0x9FFF);
}

} // namespace

// Cheap answers come first; only a pair of characters not both plain costs a table and a boundary
// finder.
bool betweenCharacters(QByteArrayView shown, std::int64_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(shown.data());
    const std::int64_t size = shown.size();
    if (at <= 0 || at >= size)
        return true;
    if ((p[at] & 0xC0) == 0x80)
        return false;
    // Back over continuation bytes to the lead of the character before, at most four bytes away.
    std::int64_t lead = at - 1;
    while (lead > 0 && at - lead < 4 && (p[lead] & 0xC0) == 0x80)
        --lead;
    int length = 1;
    const char32_t previous = decodeAt(p + lead, at - lead, length);
    const char32_t next = decodeAt(p + at, size - at, length);
    if (isPlain(previous) && isPlain(next))
        return true;
    // Whether a cluster ends here depends on what precedes and on the next character; eight bytes
    // have room for a break and a four-byte character.
    return Graphemes(shown.first(std::min(size, at + 8))).between(at);
}

Graphemes::Graphemes(QByteArrayView shown) : size_(shown.size())
{
    const auto *p = reinterpret_cast<const unsigned char *>(shown.data());
    text_.reserve(shown.size());
    startOf_.reserve(std::size_t(shown.size()) + 1);
    endBefore_.reserve(std::size_t(shown.size()) + 1);
    std::int64_t end = 0;
    for (std::int64_t at = 0; at < size_;) {
        // Skipped before decoding, which would read it as a U+0085 of the text. `end` stays put:
        // for "a", break, "b" the starts are 0, 3, 4 and the ends before are 0, 1, 4.
        if (at + 1 < size_ && DisplayRules::isBreakAt(shown.data() + at)) {
            at += 2;
            continue;
        }
        int length = 1;
        const char32_t c = decodeAt(p + at, size_ - at, length);
        if (QChar::requiresSurrogates(c)) {
            text_.append(QChar(QChar::highSurrogate(c)));
            text_.append(QChar(QChar::lowSurrogate(c)));
            // Both halves of a pair get the same offsets, so neither can map into the middle of
            // the character.
            startOf_.insert(startOf_.end(), 2, at);
            endBefore_.insert(endBefore_.end(), {end, end});
        } else {
            text_.append(QChar(char16_t(c)));
            startOf_.push_back(at);
            endBefore_.push_back(end);
        }
        at += length;
        end = at;
    }
    // The end: past the breaks that close the bytes, and before them.
    startOf_.push_back(size_);
    endBefore_.push_back(end);
}

// The first unit starting at or after `at`. The closing entry is left out of the search, so a
// position past the last start gives text_.size().
qsizetype Graphemes::unitFrom(std::int64_t at) const
{
    return qsizetype(std::lower_bound(startOf_.begin(), startOf_.end() - 1, at) - startOf_.begin());
}

qsizetype Graphemes::unitUpTo(std::int64_t at) const
{
    // endBefore_ ascends; the last unit whose preceding character ends at
    // or before `at`.
    const auto past = std::upper_bound(endBefore_.begin(), endBefore_.end(), at);
    qsizetype unit = qsizetype(past - endBefore_.begin()) - 1;
    // The second unit of a pair shares its offsets with the first.
    while (unit > 0 && unit < text_.size() && text_[unit].isLowSurrogate())
        --unit;
    return std::max<qsizetype>(unit, 0);
}

qsizetype Graphemes::nextBoundary(qsizetype unit) const
{
    if (unit >= text_.size())
        return text_.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(unit);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text_.size() : next;
}

qsizetype Graphemes::previousBoundary(qsizetype unit) const
{
    if (unit <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(unit);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

// Stops before a break: in "a", break, "b", after(0) is 1, the end of the first row. At the end of
// the text `at` comes back unchanged.
std::int64_t Graphemes::after(std::int64_t at) const
{
    const qsizetype unit = unitFrom(at);
    if (unit >= text_.size())
        return at;
    return endBefore_[std::size_t(nextBoundary(unit))];
}

// Stops past a break: in the same bytes before(4) is 3, the start of the second row.
std::int64_t Graphemes::before(std::int64_t at) const
{
    const qsizetype unit = unitUpTo(at);
    if (unit <= 0)
        return at;
    return startOf_[std::size_t(previousBoundary(unit))];
}

// Starts past a break and ends before the next one, so deleting at a row's end takes the character
// after the break and not the break itself.
Graphemes::Span Graphemes::deletedForward(std::int64_t at) const
{
    const qsizetype unit = unitFrom(at);
    if (unit >= text_.size())
        return {at, at};
    return {startOf_[std::size_t(unit)], endBefore_[std::size_t(nextBoundary(unit))]};
}

Graphemes::Span Graphemes::deletedBackward(std::int64_t at) const
{
    const qsizetype unit = unitUpTo(at);
    if (unit <= 0)
        return {at, at};
    qsizetype from = previousBoundary(unit);
    // Only the last mark goes from a letter with marks: "e" with U+0301 is 65 CC 81, and from 3
    // the span is 1 to 3, leaving the "e". Other clusters go whole.
    if (isLetterWithMarks(QStringView(text_).mid(from, unit - from))) {
        from = unit - 1;
        if (from > 0 && text_[from].isLowSurrogate())
            --from;
    }
    return {startOf_[std::size_t(from)], endBefore_[std::size_t(unit)]};
}

Graphemes::Span Graphemes::bytesOf(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, text_.size());
    // `to` is held at or above `from`, so a reversed range cannot yield a negative length.
    to = std::clamp<qsizetype>(to, from, text_.size());
    if (from < text_.size() && text_[from].isLowSurrogate())
        --from;
    if (to < text_.size() && text_[to].isLowSurrogate())
        ++to;
    // One table for both ends: at a break the end before lies ahead of the start, and mixing them
    // would turn the span around.
    if (to == from)
        return {startOf_[std::size_t(from)], startOf_[std::size_t(from)]};
    return {startOf_[std::size_t(from)], endBefore_[std::size_t(to)]};
}

bool Graphemes::between(std::int64_t at) const
{
    // Both sides of a break pass the test below, through one table or the other; the byte inside
    // it matches neither.
    const qsizetype unit = unitFrom(at);
    // Inside the bytes of a character or of a break.
    if (startOf_[std::size_t(unit)] != at && endBefore_[std::size_t(unit)] != at)
        return false;
    if (unit <= 0 || unit >= text_.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(unit);
    return finder.isAtBoundary();
}

} // namespace vell::detail
