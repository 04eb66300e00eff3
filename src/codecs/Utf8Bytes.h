#pragma once

#include <QByteArrayView>

#include <cstdint>

// What a byte of UTF-8 says of the character it belongs to, for code that
// cuts, counts or walks UTF-8 without decoding it. The text is taken to be
// valid UTF-8.
namespace vell::utf8 {

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
inline bool isContinuation(char byte)
{
    return isContinuation(static_cast<unsigned char>(byte));
}

// The UTF-16 units the byte adds to a count: a continuation byte none, the
// lead of four bytes two (a surrogate pair), any other one. Any range of
// UTF-8 is counted this way without finding where its characters start.
inline int utf16Units(unsigned char byte)
{
    return isContinuation(byte) ? 0 : byte >= 0xF0 ? 2 : 1;
}
inline int utf16Units(char byte)
{
    return utf16Units(static_cast<unsigned char>(byte));
}

inline std::int64_t utf16Length(QByteArrayView text)
{
    std::int64_t units = 0;
    for (const char c : text)
        units += utf16Units(static_cast<unsigned char>(c));
    return units;
}

// The bytes of the character a lead byte begins.
inline int sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Bytes at the end of `bytes` that begin a character the end cuts off.
inline qsizetype cutOffTail(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype k = 1; k <= (n < 3 ? n : 3); ++k) {
        const auto lead = static_cast<unsigned char>(bytes[n - k]);
        if (isContinuation(lead))
            continue;
        return sequenceLength(lead) > k ? k : 0;
    }
    return 0;
}

} // namespace vell::utf8
