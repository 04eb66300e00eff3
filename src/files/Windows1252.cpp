#include "files/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

// The way back for U+0000-U+00FF: the byte, or -1 for the C1 controls
// whose bytes stand for other characters.
constexpr std::array<std::int16_t, 256> makeLatinTable()
{
    std::array<std::int16_t, 256> table{};
    for (int u = 0; u < 256; ++u)
        table[u] = decodeTable[u] == u ? std::int16_t(u) : std::int16_t(-1);
    return table;
}

constexpr std::array<std::int16_t, 256> latinTable = makeLatinTable();

struct Entry {
    char16_t unit;
    unsigned char byte;
};

// The 27 characters above U+00FF that have a byte, in the order of the
// characters.
constexpr std::array<Entry, 27> makeBeyondLatin()
{
    std::array<Entry, 27> table{};
    std::size_t n = 0;
    for (int b = 0x80; b < 0xA0; ++b)
        if (decodeTable[b] > 0xFF)
            table[n++] = {decodeTable[b], static_cast<unsigned char>(b)};
    std::sort(table.begin(), table.end(), [](const Entry &a, const Entry &b) { return a.unit < b.unit; });
    return table;
}

constexpr std::array<Entry, 27> beyondLatin = makeBeyondLatin();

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
    if (unit < 0x100)
        return latinTable[unit];
    const auto it = std::lower_bound(beyondLatin.begin(), beyondLatin.end(), unit,
                                     [](const Entry &e, char16_t u) { return e.unit < u; });
    return it != beyondLatin.end() && it->unit == unit ? it->byte : -1;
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
        const int b = u < 0x100 ? latinTable[u] : isHigh(u) || isLow(u) ? -1 : fromUnicode(u);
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

} // namespace vell::cp1252
