/*
 * Converts UTF-16 bytes to UTF-8 and back, block by block. Decoder's decode and count share walk,
 * which finds the characters, and differ only in writing them or adding up their size. A block may
 * end inside a unit or a pair: the odd byte and the high surrogate wait in members for the next
 * call, so blocks must come in order and each pass needs its own Decoder state. encode keeps
 * nothing between calls, so each call needs whole characters.
 */
#include "codecs/Utf16.h"

#include <cstdint>
#include <cstring>

namespace vell::utf16 {

namespace {

bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

int utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 of `c` at `p`; returns where it ends.
char *putUtf8(char *p, char32_t c)
{
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

char *putUnit(char *p, char16_t unit, ByteOrder order)
{
    if (order == ByteOrder::Little) {
        *p++ = char(unit & 0xFF);
        *p++ = char(unit >> 8);
    } else {
        *p++ = char(unit >> 8);
        *p++ = char(unit & 0xFF);
    }
    return p;
}

} // namespace

// The bytes putUnit writes for U+FEFF in that order.
QByteArrayView markOf(ByteOrder order)
{
    return order == ByteOrder::Little ? QByteArrayView("\xFF\xFE", 2) : QByteArrayView("\xFE\xFF", 2);
}

// Hands each character to `sink` with its units (1 or 2), and runs of four
// ASCII units, most of most files, to `ascii` as the four bytes they make.
template <typename Sink, typename Ascii> bool Decoder::walk(QByteArrayView bytes, Sink &&sink, Ascii &&ascii)
{
    if (!valid_)
        return false;
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = at + bytes.size();
    const bool little = order_ == ByteOrder::Little;
    // The bits that are 0 in four units below 0x80.
    const std::uint64_t beyondAscii = little ? 0xFF80FF80FF80FF80u : 0x80FF80FF80FF80FFu;
    // Where a unit's low byte sits, which for ASCII is the whole character.
    const int low = little ? 0 : 1;
    while (at < end) {
        // The fast run must start between characters: with a byte or a high surrogate held over,
        // the next unit has to go through the checks below.
        if (oddSize_ == 0 && high_ == 0) {
            std::uint64_t four;
            while (end - at >= 8 && (std::memcpy(&four, at, 8), (four & beyondAscii) == 0)) {
                ascii(at[low], at[low + 2], at[low + 4], at[low + 6]);
                at += 8;
            }
            if (at == end)
                break;
        }
        char16_t unit;
        if (oddSize_ == 1) {
            unit = little ? char16_t(odd_ | (*at << 8)) : char16_t((odd_ << 8) | *at);
            oddSize_ = 0;
            ++at;
        } else if (end - at >= 2) {
            unit = little ? char16_t(at[0] | (at[1] << 8)) : char16_t((at[0] << 8) | at[1]);
            at += 2;
        } else {
            // Half a unit is left: it waits for the first byte of the next call.
            odd_ = *at++;
            oddSize_ = 1;
            break;
        }
        if (high_ != 0) {
            // A high surrogate must be followed by a low one. Once valid_ is false, walk refuses
            // further calls.
            if (!isLow(unit))
                return valid_ = false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, U+1F600.
            sink(char32_t(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00)), 2);
            high_ = 0;
        } else if (isHigh(unit)) {
            high_ = unit;
        } else if (isLow(unit)) {
            return valid_ = false;
        } else {
            sink(char32_t(unit), 1);
        }
    }
    return true;
}

bool Decoder::decode(QByteArrayView bytes, QByteArray &out, std::int64_t &units)
{
    // Each unit gives at most three bytes, a pair four.
    const qsizetype before = out.size();
    // Rounding up makes room for a unit completed by a held byte, and the extra four for a pair
    // whose high half came earlier: 5 bytes reserve 13.
    out.resize(before + (bytes.size() + 2) / 2 * 3 + 4);
    char *p = out.data() + before;
    const bool ok = walk(
        bytes,
        [&](char32_t c, int n) {
            p = putUtf8(p, c);
            units += n;
        },
        [&](unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
            p[0] = char(a);
            p[1] = char(b);
            p[2] = char(c);
            p[3] = char(d);
            p += 4;
            units += 4;
        });
    // Also done after a failure, so out keeps what came before the bad unit.
    out.truncate(p - out.constData());
    return ok;
}

// Adds to utf8Size what decode would append for the same bytes, without writing, and moves the
// same state on.
bool Decoder::count(QByteArrayView bytes, std::int64_t &utf8Size)
{
    return walk(
        bytes, [&](char32_t c, int) { utf8Size += utf8Bytes(c); },
        [&](unsigned char, unsigned char, unsigned char, unsigned char) { utf8Size += 4; });
}

// Needs well-formed UTF-8: continuation bytes are masked, not checked.
void encode(QByteArrayView utf8, ByteOrder order, QByteArray &out)
{
    // Each byte gives at most one unit; four bytes two.
    const qsizetype before = out.size();
    out.resize(before + utf8.size() * 2);
    char *p = out.data() + before;
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const unsigned char *const end = at + utf8.size();
    while (at < end) {
        // Eight ASCII bytes at a time, most of most texts.
        std::uint64_t eight;
        while (end - at >= 8 && (std::memcpy(&eight, at, 8), (eight & 0x8080808080808080u) == 0)) {
            for (int k = 0; k < 8; ++k)
                p = putUnit(p, char16_t(at[k]), order);
            at += 8;
        }
        // The fast run may have used up the input, and *at below must not read past it.
        if (at == end)
            break;
        char32_t c;
        const unsigned char lead = *at;
        if (lead < 0x80) {
            c = lead;
            at += 1;
        } else if (lead < 0xE0 && end - at >= 2) {
            c = char32_t((lead & 0x1F) << 6 | (at[1] & 0x3F));
            at += 2;
        } else if (lead < 0xF0 && end - at >= 3) {
            // E2 82 AC gives 0x2000 + 0x80 + 0x2C, U+20AC.
            c = char32_t((lead & 0x0F) << 12 | (at[1] & 0x3F) << 6 | (at[2] & 0x3F));
            at += 3;
        } else if (end - at >= 4) {
            c = char32_t((lead & 0x07) << 18 | (at[1] & 0x3F) << 12 | (at[2] & 0x3F) << 6 | (at[3] & 0x3F));
            at += 4;
        } else {
            break; // cut off: the caller hands whole characters
        }
        // U+10348 less 0x10000 is 0x348: its top ten bits give D800, the low ten DF48.
        if (c >= 0x10000) {
            p = putUnit(p, char16_t(0xD800 + ((c - 0x10000) >> 10)), order);
            p = putUnit(p, char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), order);
        } else {
            p = putUnit(p, char16_t(c), order);
        }
    }
    out.truncate(p - out.constData());
}

} // namespace vell::utf16
