/*
 * Converts between byte offsets and UTF-16 positions by keeping byte and unit counts for blocks of
 * the text. A conversion finds the block by binary search over running starts, then counts inside
 * that one block. Edits adjust the counts of the blocks they touch, and settleStarts() brings the
 * starts up to date when next asked for. Bytes are read through bytes_, so removing() must run
 * before the bytes go and inserted() after they are in. In a marked text, breaks weigh nothing and
 * an escaped U+0085 weighs one unit.
 */
#include "textarea/core/Utf16Index.h"

#include "textarea/core/DisplayRules.h"

#include "codecs/Utf8Bytes.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell {

using detail::Break;
using detail::DisplayRules;
using detail::EscapedNel;

namespace {

// The marks' bytes, as the display rules have them.
constexpr unsigned char Escape = static_cast<unsigned char>(EscapedNel);
// C2 85 is the UTF-8 of U+0085 itself; taken for breaks, it leaves a real U+0085 to be held as FE,
// a byte UTF-8 does not use.
constexpr unsigned char BreakLead = static_cast<unsigned char>(Break[0]);
constexpr unsigned char BreakTail = static_cast<unsigned char>(Break[1]);

} // namespace

Utf16Index::Utf16Index(Bytes bytes, std::int64_t blockBytes) : bytes_(std::move(bytes)), blockBytes_(blockBytes) {}

// For one ASCII letter, one two-byte character and one four-byte one: 7 bytes, less 4 continuation
// bytes, plus 1 four-byte lead, give 4 units.
std::int64_t Utf16Index::count(const char *text, std::int64_t n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::int64_t continuations = 0;
    std::int64_t fourByteLeads = 0;
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i belowC0 = _mm_set1_epi8(char(0xC0)); // signed: 0x80-0xBF are below
    const __m128i topBits = _mm_set1_epi8(char(0xF0));
    while (n - i >= 16) {
        // Lanes count to 255 at most before they are summed.
        __m128i cont = zero;
        __m128i four = zero;
        for (int k = 0; k < 255 && n - i >= 16; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            // A matching lane compares to -1, so subtracting the result adds one to it.
            cont = _mm_sub_epi8(cont, _mm_cmplt_epi8(v, belowC0));
            // FE has its top four bits set too and counts as a four-byte lead, which countMarked()
            // makes up for.
            four = _mm_sub_epi8(four, _mm_cmpeq_epi8(_mm_and_si128(v, topBits), topBits));
        }
        // Sums the lanes into one total per 64-bit half, hence the two reads below.
        const __m128i c = _mm_sad_epu8(cont, zero);
        const __m128i f = _mm_sad_epu8(four, zero);
        continuations += _mm_cvtsi128_si32(c) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(c, c));
        fourByteLeads += _mm_cvtsi128_si32(f) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(f, f));
    }
#endif
    // The bytes taken sixteen at a time count 1 each, less the continuation
    // bytes, plus 1 more for each four-byte lead.
    std::int64_t units = i - continuations + fourByteLeads;
    for (; i < n; ++i)
        units += utf8::utf16Units(p[i]);
    return units;
}

// `before` is the byte in front of `text`, needed because a leading 85 is a break's tail only
// after C2. For 61 C2 85 FE, count() gives 4 and two marks are taken off, leaving 2 units.
std::int64_t Utf16Index::countMarked(const char *text, std::int64_t n, char before)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::int64_t less = 0;
    unsigned char previous = static_cast<unsigned char>(before);
    std::int64_t i = 0;
#if defined(__SSE2__)
    if (n >= 17) {
        // The first byte against `before`, the rest against the byte
        // before them in the text.
        less += (p[0] == Escape) | ((p[0] == BreakTail) & (previous == BreakLead));
        i = 1;
        const __m128i zero = _mm_setzero_si128();
        const __m128i fe = _mm_set1_epi8(EscapedNel);
        const __m128i c2 = _mm_set1_epi8(Break[0]);
        const __m128i x85 = _mm_set1_epi8(Break[1]);
        while (n - i >= 16) {
            __m128i marks = zero;
            for (int k = 0; k < 255 && n - i >= 16; ++k, i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
                // The same sixteen places shifted back by one, so that a lane of w holds the byte
                // before that lane of v. Starting at i = 1 keeps this load within the text.
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1));
                const __m128i mark =
                    _mm_or_si128(_mm_cmpeq_epi8(v, fe), _mm_and_si128(_mm_cmpeq_epi8(v, x85), _mm_cmpeq_epi8(w, c2)));
                marks = _mm_sub_epi8(marks, mark);
            }
            const __m128i m = _mm_sad_epu8(marks, zero);
            less += _mm_cvtsi128_si32(m) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(m, m));
        }
        previous = p[i - 1];
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        // FE counts 2 as a lead byte, a break's 85 0: both one less.
        less += (c == Escape) | ((c == BreakTail) & (previous == BreakLead));
        previous = c;
    }
    return count(text, n) - less;
}

std::int64_t Utf16Index::countText(std::int64_t at, std::int64_t n) const
{
    if (n <= 0)
        return 0;
    if (!marked_)
        return count(bytes_(at, n), n);
    // There is no byte before the text's start; 0 stands for it and matches no lead.
    if (at == 0)
        return countMarked(bytes_(0, n), n, 0);
    const char *p = bytes_(at - 1, n + 1);
    return countMarked(p + 1, n, p[0]);
}

void Utf16Index::settleStarts() const
{
    const std::size_t n = blocks_.size();
    byteStarts_.resize(n);
    unitStarts_.resize(n);
    // Starts before startsValid_ still hold and are kept; blocks of 10, 20 and 5 bytes get 0, 10
    // and 30.
    for (std::size_t k = std::min(startsValid_, n); k < n; ++k) {
        byteStarts_[k] = k == 0 ? 0 : byteStarts_[k - 1] + blocks_[k - 1].bytes;
        unitStarts_[k] = k == 0 ? 0 : unitStarts_[k - 1] + blocks_[k - 1].units;
    }
    startsValid_ = n;
}

std::size_t Utf16Index::blockAtByte(std::int64_t byte) const
{
    settleStarts();
    // With starts 0, 10 and 30, byte 10 falls in the second block, and a byte at or past the end
    // in the last, which is how an insertion at the end finds its block.
    const auto it = std::upper_bound(byteStarts_.begin(), byteStarts_.end(), byte);
    return it == byteStarts_.begin() ? 0 : std::size_t(it - byteStarts_.begin() - 1);
}

std::size_t Utf16Index::blockAtUnits(std::int64_t units) const
{
    settleStarts();
    const auto it = std::upper_bound(unitStarts_.begin(), unitStarts_.end(), units);
    return it == unitStarts_.begin() ? 0 : std::size_t(it - unitStarts_.begin() - 1);
}

// Cuts `n` readable bytes from `at` into blocks placed before `block` and adds them to the totals,
// so a caller replacing blocks must first take out the old counts.
void Utf16Index::insertBlocks(std::size_t block, std::int64_t at, std::int64_t n)
{
    std::vector<Block> made;
    made.reserve(std::size_t(n / blockBytes_ + 1));
    for (std::int64_t done = 0; done < n;) {
        std::int64_t size = std::min(blockBytes_, n - done);
        // A break's 85 weighs -1: a block never starts with it, so that a
        // block's count ends on the whole break.
        if (marked_ && done + size < n && DisplayRules::isBreakAt(bytes_(at + done + size - 1, 2)))
            ++size;
        const std::int64_t units = countText(at + done, size);
        made.push_back({size, units});
        totalBytes_ += size;
        totalUnits_ += units;
        done += size;
    }
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(block), made.begin(), made.end());
    touched(block);
}

void Utf16Index::rebuild(std::int64_t length, const std::function<void()> &between)
{
    blocks_.clear();
    totalBytes_ = totalUnits_ = 0;
    startsValid_ = 0;
    constexpr std::int64_t Slice = std::int64_t(64) << 20;
    for (std::int64_t at = 0; at < length;) {
        std::int64_t n = std::min(Slice, length - at);
        // As a block, a slice never ends inside a break.
        if (marked_ && at + n < length && DisplayRules::isBreakAt(bytes_(at + n - 1, 2)))
            ++n;
        insertBlocks(blocks_.size(), at, n);
        at += n;
        // Runs after each slice but the last; at that moment the index covers just the text up to
        // `at`.
        if (between && at < length)
            between();
    }
}

void Utf16Index::append(std::int64_t count, std::int64_t units)
{
    if (count <= 0)
        return;
    // Added at the end, a block leaves the earlier starts right, and settleStarts() fills in the
    // new one.
    blocks_.push_back({count, units});
    totalBytes_ += count;
    totalUnits_ += units;
}

void Utf16Index::appendCounting(const char *p, std::int64_t count)
{
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t size = std::min(blockBytes_, count - done);
        // A cut inside a character does no harm: its lead byte carries the units and the rest
        // weigh 0.
        append(size, Utf16Index::count(p + done, size));
        done += size;
    }
}

void Utf16Index::adopt(Utf16Index &other)
{
    blocks_ = std::exchange(other.blocks_, {});
    totalBytes_ = std::exchange(other.totalBytes_, 0);
    totalUnits_ = std::exchange(other.totalUnits_, 0);
    marked_ = std::exchange(other.marked_, false);
    // The starts still describe the blocks given up, so they are worked out again from the first.
    startsValid_ = 0;
    other.startsValid_ = 0;
}

void Utf16Index::inserted(std::int64_t at, std::int64_t count)
{
    if (count <= 0)
        return;
    if (blocks_.empty()) {
        insertBlocks(0, at, count);
        return;
    }
    const std::size_t k = blockAtByte(at);
    Block &b = blocks_[k];
    // Blocks may grow to twice their size before they are cut: with 10-byte blocks, 12 + 8 stays
    // whole, while 12 + 9 becomes 10, 10 and 1.
    if (b.bytes + count <= 2 * blockBytes_) {
        const std::int64_t units = countText(at, count);
        b.bytes += count;
        b.units += units;
        totalBytes_ += count;
        totalUnits_ += units;
        touched(k);
        return;
    }
    // Too large for one block: the block and what came into it, cut anew.
    const std::int64_t start = byteStarts_[k];
    const std::int64_t size = b.bytes + count;
    totalBytes_ -= b.bytes;
    totalUnits_ -= b.units;
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(k));
    insertBlocks(k, start, size);
}

void Utf16Index::removing(std::int64_t at, std::int64_t count)
{
    count = std::min(count, totalBytes_ - at);
    if (count <= 0 || at < 0)
        return;
    if (at == 0 && count == totalBytes_) {
        rebuild(0);
        return;
    }
    const std::size_t first = blockAtByte(at);
    const std::int64_t end = at + count;
    std::int64_t start = byteStarts_[first];
    std::size_t k = first;
    while (k < blocks_.size() && start < end) {
        Block &b = blocks_[k];
        const std::int64_t blockEnd = start + b.bytes;
        const std::int64_t from = std::max(at, start);
        const std::int64_t to = std::min(end, blockEnd);
        // A block that goes whole needs no reading.
        const std::int64_t units = from == start && to == blockEnd ? b.units : countText(from, to - from);
        // Removing bytes 5 to 25 of three 10-byte blocks leaves 5, 0 and 5; the empty one is
        // erased after the loop. `start` moves on by the old block ends, since the bytes are still
        // in the document.
        b.bytes -= to - from;
        b.units -= units;
        totalBytes_ -= to - from;
        totalUnits_ -= units;
        start = blockEnd;
        ++k;
    }
    blocks_.erase(std::remove_if(blocks_.begin() + std::ptrdiff_t(first), blocks_.begin() + std::ptrdiff_t(k),
                                 [](const Block &b) { return b.bytes == 0; }),
                  blocks_.begin() + std::ptrdiff_t(k));
    touched(first);
}

std::int64_t Utf16Index::unitsAt(std::int64_t byte) const
{
    if (byte <= 0)
        return 0;
    if (byte >= totalBytes_)
        return totalUnits_;
    const std::size_t k = blockAtByte(byte);
    const std::int64_t start = byteStarts_[k];
    const std::int64_t end = start + blocks_[k].bytes;
    // From the nearer end of the block: an edit at the end of the text
    // then counts only the bytes after it.
    if (byte - start <= end - byte)
        return unitStarts_[k] + countText(start, byte - start);
    return unitStarts_[k] + blocks_[k].units - countText(byte, end - byte);
}

Utf16Index::Locus Utf16Index::locate(std::int64_t units) const
{
    if (units <= 0)
        return {0};
    if (units >= totalUnits_)
        return {totalBytes_};
    const std::size_t k = blockAtUnits(units);
    const std::int64_t start = byteStarts_[k];
    std::int64_t remaining = units - unitStarts_[k];
    // Three bytes past the block finish a character it cuts.
    const std::int64_t size = std::min(blocks_[k].bytes + 3, totalBytes_ - start);
    const char *text = bytes_(start, size);
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::int64_t i = 0;
    // Whole runs of sixteen bytes that end before the position; breaks and
    // escaped U+0085 are looked at one by one.
    while (!marked_ && size - i >= 16) {
        const std::int64_t run = count(text + i, 16);
        // With 40 units to go in ASCII text, two runs are passed and the last 8 units are walked
        // byte by byte.
        if (run >= remaining)
            break;
        remaining -= run;
        i += 16;
    }
    for (; i < size; ++i) {
        // A break is skipped whole: the position is the row's start after
        // it, not between its bytes.
        if (marked_ && p[i] == BreakLead && i + 1 < size && p[i + 1] == BreakTail) {
            ++i;
            continue;
        }
        const int w = marked_ && p[i] == Escape ? 1 : utf8::utf16Units(p[i]);
        // Skipping continuation bytes before testing `remaining` makes a result fall on a
        // character's first byte.
        if (w == 0)
            continue;
        if (remaining == 0)
            return {start + i};
        // Position 2 in a letter followed by a four-byte character: 1 unit remains and the pair
        // weighs 2, so the result is byte 1, inside a pair of 4 bytes.
        if (w > remaining)
            return {start + i, true, int(std::min<std::int64_t>(4, size - i))};
        remaining -= w;
    }
    return {start + i};
}

} // namespace vell
