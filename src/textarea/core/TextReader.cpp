/*
 * Turns a range of UTF-16 positions into bytes and hands them to a sink piece by piece.
 * readBytes() finds the bounds through positions_ and cuts between characters; readText() and
 * readUtf8() wrap it, taking display marks out when the document is marked. decode() goes by bytes
 * instead and reads them in one go.
 */
#include "textarea/core/TextReader.h"

#include "textarea/core/DisplayRules.h"
#include "textarea/core/Utf8Pieces.h"

#include <algorithm>
#include <utility>

namespace vell::detail {

namespace {
constexpr std::int64_t PieceBytes = 64 * 1024;
} // namespace

// Calls sink(bytes, count, dropFirst, dropLast) for pieces of whole
// characters; the flags tell that the piece begins or ends with a surrogate
// pair of which the range holds only half.
template <typename Sink> void TextReader::readBytes(std::int64_t from, std::int64_t to, Sink &&sink) const
{
    const std::int64_t total = positions_.units();
    from = std::clamp<std::int64_t>(from, 0, total);
    to = std::clamp<std::int64_t>(to, 0, total);
    if (from >= to)
        return;
    const Utf16Index::Locus first = positions_.locate(from);
    const Utf16Index::Locus last = positions_.locate(to);
    const std::int64_t end = last.insidePair ? last.byte + last.charBytes : last.byte;
    std::int64_t byte = first.byte;
    bool dropFirst = first.insidePair;
    while (byte < end) {
        std::int64_t count = std::min(PieceBytes, end - byte);
        // Asks for up to four bytes past the piece, so that p[count] can be looked at below.
        const char *p = bytes_(byte, std::min(count + 4, end - byte));
        if (byte + count < end) {
            // If byte 65536 continues a three-byte character begun at 65535, the piece ends at
            // 65535 and the next one starts with that character. Stopping at 1 keeps the loop
            // moving forward.
            while (count > 1 && isContinuation(p[count]))
                --count;
        }
        byte += count;
        sink(p, count, std::exchange(dropFirst, false), byte >= end && last.insidePair);
    }
}

void TextReader::readText(std::int64_t from, std::int64_t to, const std::function<void(QStringView piece)> &sink) const
{
    QByteArray clean;
    readBytes(from, to, [&](const char *p, std::int64_t count, bool dropFirst, bool dropLast) {
        if (positions_.marked()) {
            clean.clear();
            DisplayRules::strip(QByteArrayView(p, count), clean);
            p = clean.constData();
            count = clean.size();
        }
        QString piece = decodeUtf8(p, count);
        // Half a pair is one unit: a range starting inside a pair loses the high surrogate here
        // and keeps the low one.
        if (dropFirst)
            piece.remove(0, 1);
        if (dropLast)
            piece.chop(1);
        if (!piece.isEmpty())
            sink(piece);
    });
}

void TextReader::readUtf8(std::int64_t from, std::int64_t to,
                          const std::function<void(QByteArrayView piece)> &sink) const
{
    if (!positions_.marked()) {
        readBytes(from, to, [&](const char *p, std::int64_t count, bool, bool) { sink(QByteArrayView(p, count)); });
        return;
    }
    QByteArray clean;
    readBytes(from, to, [&](const char *p, std::int64_t count, bool, bool) {
        clean.clear();
        DisplayRules::strip(QByteArrayView(p, count), clean);
        // The view is into `clean`, which the next piece overwrites, so a sink must copy what it
        // keeps. A piece of nothing but breaks is not passed on.
        if (!clean.isEmpty())
            sink(clean);
    });
}

QString TextReader::decode(std::int64_t byte, std::int64_t count) const
{
    const char *p = count > 0 ? bytes_(byte, count) : nullptr;
    if (!p)
        return QString();
    if (!positions_.marked())
        return decodeUtf8(p, count);
    QByteArray clean;
    DisplayRules::strip(QByteArrayView(p, count), clean);
    return decodeUtf8(clean.constData(), clean.size());
}

} // namespace vell::detail
