#include "textarea/core/DisplayRules.h"

#include "textarea/core/Graphemes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell::detail {

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool endsWord(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':' || c == '.' || c == '!' || c == '?' || c == ')' ||
           c == ']' || c == '}' || c == '-' || c == '/';
}

// Where a row is cut, given its first MaxRow bytes and the byte after
// (`row[MaxRow]`); the row starts between two characters.
std::int64_t cutOfFullRow(const char *row)
{
    const QByteArrayView bytes(row, MaxRow + 1);
    // Two ASCII characters are always apart (a row holds no CR LF); the
    // character at a cut is whole among the bytes given.
    auto fits = [&](std::int64_t c) {
        const auto next = static_cast<unsigned char>(row[c]);
        if (next < 0x80 && static_cast<unsigned char>(row[c - 1]) < 0x80)
            return true;
        return (next < 0x80 || c + 4 <= MaxRow + 1) && betweenCharacters(bytes, c);
    };
    for (std::int64_t c = RowBytes; c > RowBytes - LookBack; --c)
        if (endsWord(row[c - 1]) && fits(c))
            return c;
    for (std::int64_t c = RowBytes + 1; c <= MaxRow; ++c)
        if (endsWord(row[c - 1]) && fits(c))
            return c;
    for (std::int64_t c = RowBytes; c > RowBytes - LookBack; --c)
        if (!isContinuationByte(row[c]) && fits(c))
            return c;
    // One character of more than LookBack bytes (a letter under many marks).
    std::int64_t c = RowBytes;
    while (c > 1 && isContinuationByte(row[c]))
        --c;
    return c;
}

// The last CR or LF before `end`, null if none.
const char *lastLineEnd(const char *p, const char *end)
{
    const auto *lf = static_cast<const char *>(memrchr(p, '\n', std::size_t(end - p)));
    const char *after = lf ? lf + 1 : p;
    const auto *cr = static_cast<const char *>(memrchr(after, '\r', std::size_t(end - after)));
    return cr ? cr : lf;
}

// Whether UTF-8 holds a U+0085: its C2 is rare outside Latin-1 text.
bool holdsNel(QByteArrayView text)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, Break[0], std::size_t(end - p)));
        if (!p || p + 1 >= end)
            return false;
        if (p[1] == Break[1])
            return true;
        ++p;
    }
    return false;
}

// The first FE or C2 from `p` on, `end` if none.
const char *nextMark(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i fe = _mm_set1_epi8(EscapedNel);
    const __m128i c2 = _mm_set1_epi8(Break[0]);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, fe), _mm_cmpeq_epi8(v, c2)));
        if (hits)
            return p + __builtin_ctz(unsigned(hits));
        p += 16;
    }
#endif
    while (p < end && *p != EscapedNel && *p != Break[0])
        ++p;
    return p;
}

} // namespace

// One pass for both bytes: two memchr calls read a text without line ends
// twice.
const char *DisplayRules::findLineEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto hits = [&](const char *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    };
    while (end - p >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(p), hits(p + 16)), _mm_or_si128(hits(p + 32), hits(p + 48)));
        if (_mm_movemask_epi8(any))
            break;
        p += 64;
    }
    while (end - p >= 16) {
        if (const int found = _mm_movemask_epi8(hits(p)))
            return p + __builtin_ctz(unsigned(found));
        p += 16;
    }
#endif
    while (p < end && !DisplayRules::isLineEndByte(*p))
        ++p;
    return p;
}

void DisplayRules::strip(QByteArrayView shown, QByteArray &out)
{
    const char *p = shown.data();
    const char *end = p + shown.size();
    out.reserve(out.size() + shown.size());
    while (p < end) {
        const char *mark = nextMark(p, end);
        out.append(p, mark - p);
        if (mark == end)
            return;
        if (*mark == EscapedNel) {
            out.append(Break, 2);
            p = mark + 1;
        } else if (mark + 1 < end && mark[1] == Break[1]) {
            p = mark + 2;
        } else {
            out.append(*mark);
            p = mark + 1;
        }
    }
}

QByteArray DisplayRules::escape(const QByteArray &text)
{
    if (!holdsNel(text))
        return text;
    QByteArray out;
    out.reserve(text.size());
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const auto *lead = static_cast<const char *>(std::memchr(p, Break[0], std::size_t(end - p)));
        if (!lead) {
            out.append(p, end - p);
            break;
        }
        out.append(p, lead - p);
        if (lead + 1 < end && lead[1] == Break[1]) {
            out.append(EscapedNel);
            p = lead + 2;
        } else {
            out.append(*lead);
            p = lead + 1;
        }
    }
    return out;
}

void RowCutter::cutInto(const char *p, std::int64_t n)
{
    char row[MaxRow + 1];
    while (n > 0) {
        const std::int64_t pending = out_.size() - rowStart_;
        const std::int64_t room = MaxRow - pending;
        if (n <= room) {
            out_.append(p, n);
            return;
        }
        // The row is full and a character follows: it takes a break, put
        // in as the bytes go out, or, rarely, among those already out.
        std::memcpy(row, out_.constData() + rowStart_, std::size_t(pending));
        std::memcpy(row + pending, p, std::size_t(room + 1));
        const std::int64_t c = cutOfFullRow(row);
        if (c >= pending) {
            out_.append(p, c - pending);
            out_.append(Break, 2);
            p += c - pending;
            n -= c - pending;
            rowStart_ = out_.size();
        } else {
            out_.insert(rowStart_ + c, Break, 2);
            rowStart_ += c + 2;
        }
        cut_ = true;
    }
}

void RowCutter::feed(QByteArrayView text, const Sink &sink)
{
    if (holdsNel(text)) {
        escapedPiece_ = DisplayRules::escape(text.toByteArray());
        text = escapedPiece_;
        escaped_ = true;
    }
    const char *p = text.data();
    const char *const end = p + text.size();
    // Bytes from here to p go out as they are.
    const char *passFrom = p;
    while (p < end) {
        if (!long_) {
            // Only whether a line passes LongLine matters: the last line end
            // within its reach tells, found from the back.
            const char *reach = p + std::min<std::int64_t>(LongLine - line_ + 1, end - p);
            if (const char *last = lastLineEnd(p, reach)) {
                line_ = reach - (last + 1);
                p = reach;
                // The line held back from before has ended.
                if (!held_.isEmpty()) {
                    sink(held_);
                    held_.clear();
                }
                continue;
            }
            if (line_ + (reach - p) <= LongLine) {
                line_ += reach - p;
                p = reach;
                continue;
            }
            // This line is long: it is cut from its start, which may be
            // among the bytes held back.
            const char *lineStart = p - (line_ - held_.size());
            if (!held_.isEmpty()) {
                held_.append(lineStart, p - lineStart);
            } else {
                if (lineStart > passFrom)
                    sink(QByteArrayView(passFrom, lineStart - passFrom));
                held_ = QByteArray(lineStart, p - lineStart);
            }
            long_ = true;
            out_.clear();
            rowStart_ = 0;
            cutInto(held_.constData(), held_.size());
            held_.clear();
            line_ = 0;
        }
        const char *lineEnd = DisplayRules::findLineEnd(p, end);
        cutInto(p, lineEnd - p);
        p = lineEnd;
        if (p < end) {
            // The long line ends here: what follows passes unchanged again.
            out_.append(*p++);
            sink(out_);
            out_.clear();
            rowStart_ = 0;
            long_ = false;
            passFrom = p;
        } else {
            passFrom = end;
        }
    }
    if (long_) {
        // Complete rows go; the last one waits for the bytes that finish it.
        if (rowStart_ > 0) {
            sink(QByteArrayView(out_.constData(), rowStart_));
            out_.remove(0, rowStart_);
            rowStart_ = 0;
        }
        return;
    }
    // A short line not yet ended is held back: it may still become long.
    const std::int64_t fresh = line_ - held_.size();
    const char *lineStart = end - fresh;
    if (lineStart > passFrom)
        sink(QByteArrayView(passFrom, lineStart - passFrom));
    held_.append(lineStart, fresh);
}

void RowCutter::finish(const Sink &sink)
{
    if (long_) {
        if (!out_.isEmpty())
            sink(out_);
    } else if (!held_.isEmpty()) {
        sink(held_);
    }
    out_.clear();
    held_.clear();
    rowStart_ = 0;
    line_ = 0;
    long_ = false;
}

std::vector<std::int64_t> DisplayRules::rowCuts(const char *row, std::int64_t n)
{
    std::vector<std::int64_t> cuts;
    cuts.reserve(std::size_t(n / (RowBytes - LookBack) + 1));
    std::int64_t start = 0;
    while (n - start > MaxRow) {
        start += cutOfFullRow(row + start);
        cuts.push_back(start);
    }
    return cuts;
}

DisplayRules::Shown DisplayRules::shown(QByteArrayView utf8, bool cutRows)
{
    Shown out;
    if (!cutRows) {
        out.bytes = escape(utf8.toByteArray());
        out.marks = out.bytes.size() != utf8.size();
        return out;
    }
    if (utf8.size() <= LongLine && !holdsNel(utf8)) {
        out.bytes = utf8.toByteArray();
        return out;
    }
    RowCutter cutter;
    out.bytes.reserve(utf8.size() + utf8.size() / (RowBytes / 2));
    const RowCutter::Sink collect = [&](QByteArrayView piece) { out.bytes.append(piece); };
    cutter.feed(utf8, collect);
    cutter.finish(collect);
    out.marks = cutter.escaped() || cutter.cut();
    out.rows = cutter.cut();
    return out;
}

void DisplayRules::changing(bool deleting, std::int64_t at, std::int64_t length)
{
    if (watching_) {
        if (touched_.empty()) {
            touched_.from = touched_.to = at;
        } else {
            touched_.from = std::min(touched_.from, at);
            if (touched_.to >= at)
                touched_.to = deleting ? std::max(at, touched_.to - length) : touched_.to + length;
        }
        touched_.to = std::max(touched_.to, deleting ? at : at + length);
    }
    // The first line end: kept across the change, or looked for again
    // from where the change is. An insertion is read once it is in.
    if (firstLineEnd_ == -2) {
        firstLineEndFrom_ = std::min(firstLineEndFrom_, at);
    } else if (deleting) {
        if (firstLineEnd_ >= 0 && at + length <= firstLineEnd_) {
            firstLineEnd_ -= length;
        } else if (firstLineEnd_ >= at) {
            firstLineEnd_ = -2;
            firstLineEndFrom_ = at;
        }
    } else if (firstLineEnd_ >= at) {
        firstLineEnd_ += length;
    }
}

void DisplayRules::inserted(std::int64_t at, const char *p, std::int64_t n)
{
    if (firstLineEnd_ == -2 || (firstLineEnd_ >= 0 && firstLineEnd_ <= at) || n <= 0)
        return;
    const char *end = p + n;
    const char *lineEnd = findLineEnd(p, end);
    if (lineEnd != end)
        firstLineEnd_ = at + (lineEnd - p);
}

// The document's two halves around the gap are read as they lie.
std::int64_t DisplayRules::firstLineEnd(std::int64_t length, std::int64_t gap, const Bytes &bytes)
{
    if (firstLineEnd_ != -2)
        return firstLineEnd_;
    gap = std::clamp<std::int64_t>(gap, 0, length);
    const std::int64_t start = std::clamp<std::int64_t>(firstLineEndFrom_, 0, length);
    firstLineEnd_ = -1;
    firstLineEndFrom_ = std::numeric_limits<std::int64_t>::max();
    for (const auto &[from, to] : {std::pair(start, std::max(start, gap)), std::pair(std::max(start, gap), length)}) {
        if (to <= from)
            continue;
        const char *p = bytes(from, to - from);
        const char *found = findLineEnd(p, p + (to - from));
        if (found != p + (to - from)) {
            firstLineEnd_ = from + (found - p);
            break;
        }
    }
    return firstLineEnd_;
}

void DisplayRules::forgetLineEnds()
{
    firstLineEnd_ = -2;
    firstLineEndFrom_ = 0;
}

void DisplayRules::watch()
{
    watching_ = true;
    touched_ = Range();
}

DisplayRules::Range DisplayRules::endWatch()
{
    watching_ = false;
    return std::exchange(touched_, Range());
}

ShownPieces::ShownPieces(const QString &text, qsizetype slice)
    : text_(text), slice_(slice), utf8_([this](QStringView &chunk) {
          if (offset_ >= text_.size())
              return false;
          chunk = QStringView(text_).mid(offset_, slice_);
          offset_ += chunk.size();
          return true;
      })
{
}

bool ShownPieces::operator()(QByteArrayView &piece)
{
    const RowCutter::Sink collect = [this](QByteArrayView shown) { shown_.append(shown); };
    while (!spent_) {
        shown_.clear();
        QByteArrayView next;
        if (utf8_(next)) {
            cutter_.feed(next, collect);
        } else {
            cutter_.finish(collect);
            spent_ = true;
        }
        if (!shown_.isEmpty()) {
            piece = shown_;
            return true;
        }
    }
    return false;
}

} // namespace vell::detail
