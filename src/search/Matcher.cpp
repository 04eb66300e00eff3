#include "search/Matcher.h"

#include "platform/TextControl.h"
#include "search/Utf8Search.h"

#include <algorithm>
#include <cstring>

namespace vell {

namespace {

// Units whose fold is a given unit: at most this many are looked for eight
// lanes at a time. Any unit has at most four (S, s and the long s...).
constexpr std::size_t MaxVariants = 4;

// How many units may be compared per unit scanned before the search hands
// over to the automaton.
constexpr qsizetype WorkPerUnit = 4;
constexpr qsizetype WorkAllowance = 4096;

// Eight units at once, in portable vector code the compiler maps onto the
// machine's vector instructions.
typedef unsigned short Lanes __attribute__((vector_size(16)));
constexpr qsizetype LaneCount = qsizetype(sizeof(Lanes) / sizeof(char16_t));

Lanes load(const char16_t *p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The rows of units one place may hold, in registers: each lane of in()
// all ones where the unit is one of them.
struct Rows {
    explicit Rows(const char16_t (&rows)[4][8]) : a(load(rows[0])), b(load(rows[1])), c(load(rows[2])), d(load(rows[3]))
    {
    }
    Lanes in(Lanes v) const { return Lanes((v == a) | (v == b) | (v == c) | (v == d)); }
    Lanes a, b, c, d;
};

bool none(Lanes v)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// How common a folded unit is in running text, roughly; the matcher looks
// for the two rarest units of the sought text first.
int commonness(char16_t unit)
{
    const char16_t folded = upperUnit(unit);
    static const char order[] = " EASITNRULODCMP\nHGVFB,.'QYXJKWZ"; // most common first
    for (int i = 0; order[i]; ++i)
        if (folded == char16_t(order[i]))
            return 100 - i;
    if (folded >= u'0' && folded <= u'9')
        return 60;
    return folded < 0x80 ? 40 : folded == u'\u00C9' ? 70 : 50; // É is a common one
}

std::vector<char16_t> variantsOf(char16_t folded, CaseMode mode)
{
    if (mode == CaseMode::Exact)
        return {folded};
    std::vector<char16_t> units;
    for (QChar u : unitsUpperCasedTo(folded))
        units.push_back(u.unicode());
    return units;
}

} // namespace

Matcher::Matcher(QStringView sought, CaseMode mode)
    : folded_(mode == CaseMode::IgnoreCase ? upperSameLength(sought) : sought.toString())
{
    Q_ASSERT(!folded_.isEmpty());
    const qsizetype m = folded_.size();
    for (qsizetype k = 1; k < m; ++k)
        if (commonness(folded_[k].unicode()) < commonness(folded_[rare_[0]].unicode()))
            rare_[0] = k;
    rare_[1] = rare_[0] == 0 && m > 1 ? 1 : 0;
    for (qsizetype k = 0; k < m; ++k)
        if (k != rare_[0] && commonness(folded_[k].unicode()) < commonness(folded_[rare_[1]].unicode()))
            rare_[1] = k;
    for (int i = 0; i < 2; ++i)
        rareUnits_[i] = variantsOf(folded_[rare_[i]].unicode(), mode);
    lanesUsable_ = rareUnits_[0].size() <= MaxVariants && rareUnits_[1].size() <= MaxVariants;
    if (lanesUsable_)
        for (int i = 0; i < 2; ++i)
            for (std::size_t row = 0; row < MaxVariants; ++row)
                std::fill(std::begin(rareLanes_[i][row]), std::end(rareLanes_[i][row]),
                          rareUnits_[i][std::min(row, rareUnits_[i].size() - 1)]);
    if (mode == CaseMode::IgnoreCase)
        upper_ = upperTableData();
    // Knuth-Morris-Pratt: failure_[q] is the length of the longest proper
    // border of the first q + 1 units.
    failure_.assign(std::size_t(m), 0);
    for (qsizetype q = 1, k = 0; q < m; ++q) {
        while (k > 0 && folded_[q] != folded_[k])
            k = failure_[std::size_t(k - 1)];
        if (folded_[q] == folded_[k])
            ++k;
        failure_[std::size_t(q)] = k;
    }
}

bool Matcher::matchesRestAt(QStringView hay, qsizetype offset) const
{
    if (hay.size() != size() - offset)
        return false;
    for (qsizetype k = 0; k < hay.size(); ++k)
        if (fold(hay[k].unicode()) != folded_[offset + k])
            return false;
    return true;
}

std::vector<qsizetype> Matcher::prefixesEnding(QStringView text) const
{
    const qsizetype m = folded_.size();
    qsizetype q = 0;
    for (QChar unit : text) {
        const QChar c(fold(unit.unicode()));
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
    // Counts the units compared; true on a whole match.
    const auto verify = [&](qsizetype x) {
        for (qsizetype k = 0; k < m; ++k) {
            ++work;
            if (fold(h[x + k]) != want[k])
                return false;
        }
        return true;
    };

    if (m == 1 && rareUnits_[0].size() == 1) {
        const qsizetype x = hay.indexOf(QChar(rareUnits_[0].front()), from);
        return x <= last ? x : -1;
    }
    qsizetype x = from;
    if (lanesUsable_) {
        const Rows one(rareLanes_[0]);
        const Rows other(rareLanes_[1]);
        const char16_t *at0 = h + rare_[0];
        const char16_t *at1 = h + rare_[1];
        for (; x + LaneCount - 1 <= last; x += LaneCount) {
            const Lanes hits = one.in(load(at0 + x)) & other.in(load(at1 + x));
            if (none(hits))
                continue;
            for (qsizetype k = 0; k < LaneCount; ++k) {
                if (!hits[k])
                    continue;
                if (verify(x + k))
                    return x + k;
                if (overBudget(x + k))
                    return linearIndexIn(hay, x + k + 1, last);
            }
        }
    }
    for (; x <= last; ++x) {
        if (fold(h[x]) != want[0])
            continue;
        if (verify(x))
            return x;
        if (overBudget(x))
            return linearIndexIn(hay, x + 1, last);
    }
    return -1;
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
        const char16_t c = fold(h[i]);
        while (q > 0 && want[q] != c)
            q = failure_[std::size_t(q - 1)];
        if (want[q] == c)
            ++q;
        if (q == m)
            return i - m + 1 <= last ? i - m + 1 : -1;
    }
    return -1;
}

PieceSearch::PieceSearch(const Matcher &matcher, std::int64_t firstIndex, qsizetype longFrom)
    : matcher_(matcher), buffered_(matcher.size() >= longFrom), next_(firstIndex)
{
}

bool PieceSearch::searchBuffer(qsizetype lastStart)
{
    const qsizetype at = matcher_.indexIn(tail_, 0, lastStart);
    if (at >= 0)
        found_ = next_ - tail_.size() + at;
    return at >= 0;
}

bool PieceSearch::feed(QStringView piece)
{
    if (found_ >= 0)
        return true;
    const qsizetype keep = matcher_.size() - 1;
    if (buffered_) {
        // Searched once it holds four times the sought text: each unit is
        // then copied about a quarter more than once.
        tail_.append(piece);
        next_ += piece.size();
        if (tail_.size() < 4 * matcher_.size())
            return false;
        if (searchBuffer(tail_.size() - 1))
            return true;
        tail_.remove(0, tail_.size() - keep);
        return false;
    }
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

bool PieceSearch::finish()
{
    if (found_ >= 0)
        return true;
    return buffered_ && searchBuffer(tail_.size() - 1);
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
    if (Utf8Search::handles(matcher)) {
        // The bytes of a first unit inside a surrogate pair begin with the
        // pair, which no match holds.
        std::int64_t first = start - 1;
        QString unit;
        text.readText(first, first + 1, [&](QStringView piece) { unit += piece; });
        if (!unit.isEmpty() && unit.front().isLowSurrogate())
            --first;
        // Read to the end in one go: once found, the pieces left only pass.
        Utf8Search search(matcher, first);
        text.readUtf8(start - 1, length, [&](QByteArrayView piece) { search.feed(piece); });
        search.finish();
        return search.found() < 0 ? 0 : search.found() + 1;
    }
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
    search.finish();
    return search.found() < 0 ? 0 : search.found() + 1;
}

} // namespace vell
