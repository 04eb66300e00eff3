#include "search/Matcher.h"

#include "platform/TextControl.h"

#include <algorithm>

namespace vell {

namespace {

// More first-unit candidates than this are looked for in one pass over the
// units rather than one vector scan each.
constexpr std::size_t MaxScannedUnits = 4;

// How many units may be compared per unit scanned before the search hands
// over to the automaton.
constexpr qsizetype WorkPerUnit = 4;
constexpr qsizetype WorkAllowance = 4096;

} // namespace

Matcher::Matcher(QStringView sought, CaseMode mode)
    : folded_(mode == CaseMode::IgnoreCase ? upperSameLength(sought) : sought.toString()), mode_(mode)
{
    Q_ASSERT(!folded_.isEmpty());
    const char16_t first = folded_.front().unicode();
    if (mode == CaseMode::Exact) {
        firstUnits_.push_back(first);
    } else {
        for (QChar u : unitsUpperCasedTo(first))
            firstUnits_.push_back(u.unicode());
    }
    // Knuth-Morris-Pratt: failure_[q] is the length of the longest proper
    // border of the first q + 1 units.
    const qsizetype m = folded_.size();
    failure_.assign(std::size_t(m), 0);
    for (qsizetype q = 1, k = 0; q < m; ++q) {
        while (k > 0 && folded_[q] != folded_[k])
            k = failure_[std::size_t(k - 1)];
        if (folded_[q] == folded_[k])
            ++k;
        failure_[std::size_t(q)] = k;
    }
}

bool Matcher::restMatches(const char16_t *at) const
{
    const qsizetype m = folded_.size();
    const char16_t *want = reinterpret_cast<const char16_t *>(folded_.utf16());
    for (qsizetype k = 1; k < m; ++k)
        if (foldUnit(at[k], mode_) != want[k])
            return false;
    return true;
}

bool Matcher::matchesAt(QStringView hay, qsizetype at) const
{
    if (at < 0 || at + size() > hay.size())
        return false;
    const char16_t *h = hay.utf16() + at;
    return foldUnit(h[0], mode_) == folded_.front().unicode() && restMatches(h);
}

bool Matcher::matchesRestAt(QStringView hay, qsizetype offset) const
{
    if (hay.size() != size() - offset)
        return false;
    for (qsizetype k = 0; k < hay.size(); ++k)
        if (foldUnit(hay[k].unicode(), mode_) != folded_[offset + k])
            return false;
    return true;
}

std::vector<qsizetype> Matcher::prefixesEnding(QStringView text) const
{
    const qsizetype m = folded_.size();
    qsizetype q = 0;
    for (QChar unit : text) {
        const QChar c(foldUnit(unit.unicode(), mode_));
        while (q > 0 && folded_[q] != c)
            q = failure_[std::size_t(q - 1)];
        if (folded_[q] == c)
            ++q;
        if (q == m)
            q = failure_[std::size_t(m - 1)];
    }
    std::vector<qsizetype> lengths;
    for (; q > 0; q = failure_[std::size_t(q - 1)])
        lengths.push_back(q);
    return lengths;
}

qsizetype Matcher::indexIn(QStringView hay, qsizetype from, qsizetype lastStart) const
{
    const qsizetype m = folded_.size();
    const qsizetype last = std::min(lastStart, hay.size() - m);
    from = std::max<qsizetype>(from, 0);
    if (from > last)
        return -1;
    if (forceLinear_)
        return linearIndexIn(hay, from, last);

    const char16_t *h = hay.utf16();
    const char16_t *want = reinterpret_cast<const char16_t *>(folded_.utf16());
    qsizetype work = 0;
    const auto overBudget = [&](qsizetype x) { return work > WorkPerUnit * (x - from) + WorkAllowance; };
    // Counts the units compared past the first; true on a whole match.
    const auto verify = [&](qsizetype x) {
        for (qsizetype k = 1; k < m; ++k) {
            ++work;
            if (foldUnit(h[x + k], mode_) != want[k])
                return false;
        }
        return true;
    };

    if (firstUnits_.size() > MaxScannedUnits) {
        for (qsizetype x = from; x <= last; ++x) {
            if (foldUnit(h[x], mode_) != want[0])
                continue;
            if (verify(x))
                return x;
            if (overBudget(x))
                return linearIndexIn(hay, x + 1, last);
        }
        return -1;
    }

    // The next place of each candidate first unit; -1 once it has none left.
    qsizetype next[MaxScannedUnits];
    const std::size_t count = firstUnits_.size();
    for (std::size_t k = 0; k < count; ++k)
        next[k] = hay.indexOf(QChar(firstUnits_[k]), from);
    for (;;) {
        qsizetype x = -1;
        for (std::size_t k = 0; k < count; ++k)
            if (next[k] >= 0 && (x < 0 || next[k] < x))
                x = next[k];
        if (x < 0 || x > last)
            return -1;
        if (verify(x))
            return x;
        if (overBudget(x))
            return linearIndexIn(hay, x + 1, last);
        for (std::size_t k = 0; k < count; ++k)
            if (next[k] == x)
                next[k] = hay.indexOf(QChar(firstUnits_[k]), x + 1);
    }
}

qsizetype Matcher::linearIndexIn(QStringView hay, qsizetype from, qsizetype last) const
{
    const qsizetype m = folded_.size();
    const char16_t *h = hay.utf16();
    const char16_t *want = reinterpret_cast<const char16_t *>(folded_.utf16());
    qsizetype q = 0; // units of the sought text matched so far
    for (qsizetype i = from; i < hay.size(); ++i) {
        if (i - q > last)
            return -1;
        const char16_t c = foldUnit(h[i], mode_);
        while (q > 0 && want[q] != c)
            q = failure_[std::size_t(q - 1)];
        if (want[q] == c)
            ++q;
        if (q == m)
            return i - m + 1 <= last ? i - m + 1 : -1;
    }
    return -1;
}

PieceSearch::PieceSearch(const Matcher &matcher, std::int64_t firstIndex) : matcher_(matcher), next_(firstIndex) {}

bool PieceSearch::feed(QStringView piece)
{
    if (found_ >= 0)
        return true;
    const qsizetype keep = matcher_.size() - 1;
    // Matches beginning in the kept tail, ending in this piece or later.
    if (!tail_.isEmpty()) {
        QString window = tail_;
        window.append(piece.left(keep));
        const qsizetype at = matcher_.indexIn(window, 0, tail_.size() - 1);
        if (at >= 0) {
            found_ = next_ - tail_.size() + at;
            return true;
        }
    }
    const qsizetype at = matcher_.indexIn(piece);
    if (at >= 0) {
        found_ = next_ + at;
        return true;
    }
    if (piece.size() >= keep)
        tail_ = piece.right(keep).toString();
    else
        tail_ = tail_.append(piece).right(keep);
    next_ += piece.size();
    return false;
}

std::int64_t findInText(const TextControl &text, QStringView sought, std::int64_t start, CaseMode mode)
{
    const std::int64_t length = text.length();
    start = std::max<std::int64_t>(start, 1);
    if (start > length)
        return 0;
    if (sought.isEmpty())
        return start;
    const Matcher matcher(sought, mode);
    PieceSearch search(matcher, start - 1);
    // The first window is small so that a near match costs little; each one
    // after doubles, up to a size that keeps the copies in the cache.
    std::int64_t window = std::int64_t(1) << 16;
    constexpr std::int64_t MaxWindow = std::int64_t(1) << 22;
    for (std::int64_t from = start - 1; from < length && search.found() < 0;) {
        const std::int64_t to = std::min(length, from + window);
        text.readText(from, to, [&](QStringView piece) { search.feed(piece); });
        from = to;
        window = std::min(window * 2, MaxWindow);
    }
    return search.found() < 0 ? 0 : search.found() + 1;
}

} // namespace vell
