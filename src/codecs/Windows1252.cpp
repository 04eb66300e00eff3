#include "codecs/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell::cp1252 {

namespace {

// 0x80-0x9F; the rest of the bytes stand for the code point of their value.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
    return table;
}

constexpr std::array<char16_t, 256> decodeTable = makeDecodeTable();

// The way back, by table: the characters with a byte all lie in
// U+0000-U+02FF, U+2000-U+20FF and U+2122. -1 where there is none, as for
// the C1 controls whose bytes stand for other characters.
constexpr std::size_t LowEnd = 0x300;
constexpr char16_t PunctuationStart = 0x2000;
constexpr std::size_t PunctuationSize = 0x100;
constexpr char16_t TradeMark = 0x2122;
constexpr int TradeMarkByte = 0x99;
static_assert(decodeTable[TradeMarkByte] == TradeMark);

struct WayBack {
    std::array<std::int16_t, LowEnd> low{};
    std::array<std::int16_t, PunctuationSize> punctuation{};
};

constexpr WayBack makeWayBack()
{
    WayBack t{};
    for (auto &b : t.low)
        b = -1;
    for (auto &b : t.punctuation)
        b = -1;
    for (int b = 0; b < 256; ++b) {
        const char16_t u = decodeTable[b];
        if (u < LowEnd)
            t.low[u] = std::int16_t(b);
        else if (u >= PunctuationStart && u < PunctuationStart + PunctuationSize)
            t.punctuation[u - PunctuationStart] = std::int16_t(b);
    }
    return t;
}

constexpr WayBack wayBack = makeWayBack();

inline int byteFor(char16_t unit)
{
    if (unit < LowEnd)
        return wayBack.low[unit];
    if (unit >= PunctuationStart && unit < PunctuationStart + PunctuationSize)
        return wayBack.punctuation[unit - PunctuationStart];
    return unit == TradeMark ? TradeMarkByte : -1;
}

// Each byte's UTF-8, packed in the order it is written, and its length.
struct Utf8Of {
    std::uint32_t packed;
    unsigned char size;
};

constexpr std::array<Utf8Of, 256> makeUtf8Table()
{
    std::array<Utf8Of, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const std::uint32_t u = decodeTable[b];
        if (u < 0x80)
            table[b] = {u, 1};
        else if (u < 0x800)
            table[b] = {(0xC0 | (u >> 6)) | (0x80 | (u & 0x3F)) << 8, 2};
        else
            table[b] = {(0xE0 | (u >> 12)) | (0x80 | ((u >> 6) & 0x3F)) << 8 | (0x80 | (u & 0x3F)) << 16, 3};
    }
    return table;
}

constexpr std::array<Utf8Of, 256> utf8Table = makeUtf8Table();

// Bits 0-15 tell which of the 16 bytes at `p` are not ASCII.
unsigned highMask16(const unsigned char *p)
{
#if defined(__SSE2__)
    return unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; ++k)
        mask |= unsigned(p[k] >> 7) << k;
    return mask;
#endif
}

void copy16(const unsigned char *src, char *dst)
{
    std::memcpy(dst, src, 16);
}

// The width of the UTF-8 character at `p` (its code point in `cp`), 0 when
// the `available` bytes are the valid start of a longer one, -1 when the
// first byte begins no character.
[[gnu::always_inline]] inline int utf8Char(const unsigned char *p, qsizetype available, char32_t &cp)
{
    const unsigned lead = p[0];
    int width;
    unsigned low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead < 0xC2) {
        return -1;
    } else if (lead < 0xE0) {
        width = 2;
        cp = lead & 0x1F;
    } else if (lead < 0xF0) {
        width = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead < 0xF5) {
        width = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < width; ++k) {
        if (k >= available)
            return 0;
        const unsigned c = p[k];
        if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    return width;
}

constexpr bool isHigh(char16_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}
constexpr bool isLow(char16_t u)
{
    return u >= 0xDC00 && u < 0xE000;
}

} // namespace

char16_t toUnicode(unsigned char byte)
{
    return decodeTable[byte];
}

int fromUnicode(char16_t unit)
{
    return byteFor(unit);
}

void decode(QByteArrayView bytes, QString &out)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        dst[i] = decodeTable[src[i]];
}

QString decode(QByteArrayView bytes)
{
    QString out;
    decode(bytes, out);
    return out;
}

void Encoder::encode(QStringView piece, QByteArray &out)
{
    const qsizetype start = out.size();
    // At most one byte per unit, plus the "?" of a waiting high surrogate.
    out.resize(start + piece.size() + 1);
    // Locals only in the loop: stores through a char pointer may alias any
    // member, which would reload them at every character.
    char *const dst = out.data() + start;
    const char16_t *const src = piece.utf16();
    const qsizetype n = piece.size();
    qsizetype i = 0;
    qsizetype j = 0;
    std::int64_t unmappable = 0;
    if (pendingHigh_ && n > 0) {
        pendingHigh_ = false;
        dst[j++] = '?';
        ++unmappable;
        if (isLow(src[0]))
            i = 1;
    }
    for (; i < n; ++i) {
        const char16_t u = src[i];
        const int b = byteFor(u);
        if (b >= 0) {
            dst[j++] = char(b);
            continue;
        }
        if (isHigh(u)) {
            if (i + 1 == n) {
                pendingHigh_ = true;
                break;
            }
            if (isLow(src[i + 1]))
                ++i;
        }
        dst[j++] = '?';
        ++unmappable;
    }
    unmappable_ += unmappable;
    out.truncate(start + j);
}

void Encoder::finish(QByteArray &out)
{
    if (!pendingHigh_)
        return;
    pendingHigh_ = false;
    out.append('?');
    ++unmappable_;
}

QByteArray encode(QStringView text, std::int64_t *unmappable)
{
    Encoder encoder;
    QByteArray out;
    encoder.encode(text, out);
    encoder.finish(out);
    if (unmappable)
        *unmappable = encoder.unmappable();
    return out;
}

void toUtf8(QByteArrayView bytes, QByteArray &out)
{
    const qsizetype start = out.size();
    const qsizetype n = bytes.size();
    // Three bytes at most for each, and room for the last 16-byte store.
    out.resize(start + 3 * n + 16);
    char *dst = out.data() + start;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = src + n;
    // Sixteen bytes at a time: the ASCII between the others copied in one
    // store, the others through the table. Their places come from the mask,
    // so that no step waits for the one before.
    while (end - src >= 32) {
        unsigned mask = highMask16(src);
        int at = 0;
        while (mask) {
            const int k = __builtin_ctz(mask);
            mask &= mask - 1;
            copy16(src + at, dst);
            dst += k - at;
            const Utf8Of &c = utf8Table[src[k]];
            std::memcpy(dst, &c.packed, 4);
            dst += c.size;
            at = k + 1;
        }
        copy16(src + at, dst);
        dst += 16 - at;
        src += 16;
    }
    while (src < end) {
        const Utf8Of &c = utf8Table[*src++];
        std::memcpy(dst, &c.packed, 4);
        dst += c.size;
    }
    out.truncate(dst - out.data());
}

std::int64_t utf8Size(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // Every byte from 0x80 takes one byte more in UTF-8, and those of
    // 0x80-0x9F that stand for a character past U+07FF one more again: few
    // in most texts, so they are looked up one by one.
    std::int64_t extra = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i belowA0 = _mm_set1_epi8(char(0xA0));
    while (n - i >= 16) {
        // Each lane adds at most 1 a turn: summed before it can overflow.
        __m128i lanes = zero;
        for (int k = 0; k < 255 && n - i >= 16; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, zero));
            for (unsigned c1 = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, belowA0))); c1; c1 &= c1 - 1)
                extra += utf8Table[p[i + __builtin_ctz(c1)]].size - 2;
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        extra += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < n; ++i)
        extra += utf8Table[p[i]].size - 1;
    return n + extra;
}

namespace {

// The byte for the character at `p`, of which `available` bytes are there,
// or -1; `width` gets the bytes it takes, 0 when it is cut off.
[[gnu::always_inline]] inline int byteForUtf8(const unsigned char *p, qsizetype available, int &width)
{
    const unsigned lead = p[0];
    // Two-byte characters hold most of the code page's letters.
    if (lead >= 0xC2 && lead < 0xE0 && available >= 2 && (p[1] & 0xC0) == 0x80) {
        width = 2;
        return byteFor(char16_t((lead & 0x1F) << 6 | (p[1] & 0x3F)));
    }
    char32_t cp = 0;
    width = utf8Char(p, available, cp);
    if (width <= 0) {
        width = width < 0 ? 1 : 0;
        return -1;
    }
    return cp < 0x10000 ? byteFor(char16_t(cp)) : -1;
}

struct Converted {
    qsizetype used;     // bytes of UTF-8 taken
    qsizetype produced; // bytes written
    std::int64_t unmappable;
};

// Converts src[0..stop) until a character is cut off by the end of
// src[0..size). Locals only in the loop: stores through a char pointer may
// alias anything whose address is taken.
Converted convertUtf8(const unsigned char *src, qsizetype size, qsizetype stop, char *const dst)
{
    qsizetype i = 0;
    char *d = dst;
    std::int64_t unmappable = 0;
    // As in toUtf8: sixteen bytes at a time, the ASCII in one store.
    while (stop - i >= 32) {
        unsigned mask = highMask16(src + i);
        const qsizetype blockEnd = i + 16;
        qsizetype at = i;
        while (mask) {
            const qsizetype k = i + __builtin_ctz(mask);
            copy16(src + at, d);
            d += k - at;
            int width;
            const int b = byteForUtf8(src + k, size - k, width);
            *d++ = b >= 0 ? char(b) : '?';
            unmappable += b < 0;
            at = k + width;
            const qsizetype skip = at - i;
            mask = skip >= 16 ? 0 : mask & (~0u << skip);
        }
        if (at < blockEnd) {
            copy16(src + at, d);
            d += blockEnd - at;
            at = blockEnd;
        }
        i = at;
    }
    while (i < stop) {
        if (src[i] < 0x80) {
            *d++ = char(src[i++]);
            continue;
        }
        int width;
        const int b = byteForUtf8(src + i, size - i, width);
        if (width == 0)
            break;
        *d++ = b >= 0 ? char(b) : '?';
        unmappable += b < 0;
        i += width;
    }
    return {i, d - dst, unmappable};
}

} // namespace

void Utf8Encoder::encode(QByteArrayView piece, QByteArray &out)
{
    const auto *src = reinterpret_cast<const unsigned char *>(piece.data());
    qsizetype n = piece.size();
    const qsizetype start = out.size();
    // One byte at most for each, and room for the last 16-byte store.
    out.resize(start + n + pendingSize_ + 16);
    char *dst = out.data() + start;
    if (pendingSize_ > 0) {
        // The character begun in the last piece, completed from this one.
        unsigned char joined[8];
        const int held = pendingSize_;
        const qsizetype taken = std::min<qsizetype>(n, 4);
        std::memcpy(joined, pending_, held);
        std::memcpy(joined + held, src, taken);
        const Converted c = convertUtf8(joined, held + taken, held, dst);
        dst += c.produced;
        unmappable_ += c.unmappable;
        if (c.used < held) {
            // Still cut off: the piece was too short to complete it.
            pendingSize_ = int(held + taken - c.used);
            std::memmove(pending_, joined + c.used, pendingSize_);
            out.truncate(dst - out.data());
            return;
        }
        pendingSize_ = 0;
        src += c.used - held;
        n -= c.used - held;
    }
    const Converted c = convertUtf8(src, n, n, dst);
    dst += c.produced;
    unmappable_ += c.unmappable;
    pendingSize_ = int(n - c.used);
    std::memcpy(pending_, src + c.used, pendingSize_);
    out.truncate(dst - out.data());
}

void Utf8Encoder::finish(QByteArray &out)
{
    out.append(pendingSize_, '?');
    unmappable_ += pendingSize_;
    pendingSize_ = 0;
}

} // namespace vell::cp1252
