#include "search/Utf8Search.h"

#include "codecs/Utf8Bytes.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell {

namespace {

// Longer sought texts are looked for in UTF-16: the bytes kept around the
// pieces' ends grow with the sought text.
constexpr qsizetype LongestSought = 4096;

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

unsigned char leadByteOf(char16_t unit)
{
    return unit < 0x80 ? unit : unit < 0x800 ? 0xC0 | (unit >> 6) : 0xE0 | (unit >> 12);
}

// The UTF-16 units of UTF-8 bytes: one for each byte that is not a
// continuation, two for the lead of four bytes.
std::int64_t unitsOf(const char *bytes, qsizetype n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    std::int64_t units = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i continuationBelow = _mm_set1_epi8(char(0xC0)); // 80-BF are below C0 as signed bytes
    const __m128i fourFrom = _mm_set1_epi8(char(0xEF));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const int continuations = _mm_movemask_epi8(_mm_cmplt_epi8(v, continuationBelow));
        // Above EF as a signed byte and with its top bit set.
        const int fourLeads = _mm_movemask_epi8(_mm_cmpgt_epi8(v, fourFrom)) & _mm_movemask_epi8(v);
        units += 16 - __builtin_popcount(unsigned(continuations)) + __builtin_popcount(unsigned(fourLeads));
    }
#endif
    for (; i < n; ++i)
        units += utf8::utf16Units(p[i]);
    return units;
}

// The character of the BMP that begins at `at` and its bytes; 0 for one of
// four bytes or one the bytes end inside.
int decodeAt(const unsigned char *p, qsizetype size, qsizetype at, char16_t &unit)
{
    const unsigned char c = p[at];
    if (c < 0x80) {
        unit = c;
        return 1;
    }
    if (c < 0xE0) {
        if (at + 1 >= size)
            return 0;
        unit = char16_t(((c & 0x1F) << 6) | (p[at + 1] & 0x3F));
        return 2;
    }
    if (c < 0xF0) {
        if (at + 2 >= size)
            return 0;
        unit = char16_t(((c & 0x0F) << 12) | ((p[at + 1] & 0x3F) << 6) | (p[at + 2] & 0x3F));
        return 3;
    }
    return 0;
}

} // namespace

bool Utf8Search::handles(const Matcher &matcher)
{
    const QStringView folded = matcher.folded();
    if (folded.isEmpty() || folded.size() > LongestSought)
        return false;
    for (const QChar unit : folded)
        if (isSurrogate(unit.unicode()))
            return false;
    unsigned char leads[4];
    int count = 0;
    for (const char16_t unit : matcher.rareVariants()) {
        if (isSurrogate(unit))
            return false;
        const unsigned char lead = leadByteOf(unit);
        if (std::find(leads, leads + count, lead) != leads + count)
            continue;
        if (count == 4)
            return false;
        leads[count++] = lead;
    }
    return count > 0;
}

Utf8Search::Utf8Search(const Matcher &matcher, std::int64_t firstIndex) : matcher_(matcher), carryUnits_(firstIndex)
{
    for (const char16_t unit : matcher.rareVariants()) {
        const unsigned char lead = leadByteOf(unit);
        if (std::find(leads_, leads_ + leadCount_, lead) == leads_ + leadCount_ && leadCount_ < 4)
            leads_[leadCount_++] = lead;
    }
    // At most three bytes a character: the rarest unit's own, those before
    // it, and those after it.
    before_ = 3 * matcher.rarePlace();
    after_ = 3 * (matcher.folded().size() - matcher.rarePlace());
}

qsizetype Utf8Search::matchAround(const char *bytes, qsizetype size, qsizetype at) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype start = at;
    for (qsizetype k = 0; k < matcher_.rarePlace(); ++k) {
        if (start == 0)
            return -1;
        --start;
        while (start > 0 && utf8::isContinuation(p[start]))
            --start;
        if (p[start] >= 0xF0)
            return -1;
    }
    const QStringView want = matcher_.folded();
    qsizetype next = start;
    for (const QChar wanted : want) {
        if (next >= size)
            return -1;
        char16_t unit = 0;
        const int length = decodeAt(p, size, next, unit);
        if (length == 0 || matcher_.fold(unit) != wanted.unicode())
            return -1;
        next += length;
    }
    return start;
}

bool Utf8Search::examine(const char *bytes, qsizetype size, qsizetype from, qsizetype to, std::int64_t units)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto found = [&](qsizetype at) {
        const qsizetype start = matchAround(bytes, size, at);
        if (start < 0)
            return false;
        found_ = units + unitsOf(bytes, start);
        return true;
    };
    qsizetype i = std::max<qsizetype>(from, 0);
    to = std::min(to, size);
#if defined(__SSE2__)
    const __m128i l0 = _mm_set1_epi8(char(leads_[0]));
    const __m128i l1 = _mm_set1_epi8(char(leads_[leadCount_ > 1 ? 1 : 0]));
    const __m128i l2 = _mm_set1_epi8(char(leads_[leadCount_ > 2 ? 2 : 0]));
    const __m128i l3 = _mm_set1_epi8(char(leads_[leadCount_ > 3 ? 3 : 0]));
    for (; i + 16 <= to; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, l0), _mm_cmpeq_epi8(v, l1)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, l2), _mm_cmpeq_epi8(v, l3)));
        for (unsigned bits = unsigned(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1)
            if (found(i + __builtin_ctz(bits)))
                return true;
    }
#endif
    for (; i < to; ++i)
        if (std::find(leads_, leads_ + leadCount_, p[i]) != leads_ + leadCount_ && found(i))
            return true;
    return false;
}

qsizetype Utf8Search::carry(const char *bytes, qsizetype size, qsizetype from, std::int64_t units)
{
    from = std::clamp<qsizetype>(from, 0, size);
    while (from > 0 && utf8::isContinuation(bytes[from]))
        --from;
    carryUnits_ = units + unitsOf(bytes, from);
    QByteArray kept(bytes + from, size - from);
    carry_.swap(kept);
    return from;
}

bool Utf8Search::feed(QByteArrayView piece)
{
    if (found_ >= 0)
        return true;
    if (piece.isEmpty())
        return false;
    const qsizetype span = before_ + after_;
    // A candidate is examined once the bytes it may need after it are in.
    const auto ready = [this](qsizetype size) { return size - after_ + 1; };
    if (piece.size() < 2 * span + 16) {
        // A small piece joins the carry.
        carry_.append(piece.data(), piece.size());
        const qsizetype upTo = ready(carry_.size());
        if (upTo > carryExamined_ && examine(carry_.constData(), carry_.size(), carryExamined_, upTo, carryUnits_))
            return true;
        carryExamined_ = std::max(carryExamined_, upTo);
        const qsizetype dropped = carry(carry_.constData(), carry_.size(), carryExamined_ - before_, carryUnits_);
        carryExamined_ -= dropped;
        return false;
    }
    const std::int64_t pieceUnits = carryUnits_ + unitsOf(carry_.constData(), carry_.size());
    // Around the join, the carry's candidates still waiting and the piece's
    // first ones, whose bytes before lie in the carry: in a small copy.
    if (!carry_.isEmpty()) {
        qsizetype head = span;
        while (head < piece.size() && utf8::isContinuation(piece[head]))
            ++head;
        joined_ = carry_;
        joined_.append(piece.data(), head);
        if (examine(joined_.constData(), joined_.size(), carryExamined_, carry_.size() + before_, carryUnits_))
            return true;
    }
    // The rest where it lies.
    const qsizetype upTo = ready(piece.size());
    if (examine(piece.data(), piece.size(), carry_.isEmpty() ? 0 : before_, upTo, pieceUnits))
        return true;
    const qsizetype kept = carry(piece.data(), piece.size(), upTo - before_, pieceUnits);
    carryExamined_ = upTo - kept;
    return false;
}

bool Utf8Search::finish()
{
    if (found_ >= 0)
        return true;
    return examine(carry_.constData(), carry_.size(), carryExamined_, carry_.size(), carryUnits_);
}

} // namespace vell
