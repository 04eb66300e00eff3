/*
 * Compares, measures and decodes UTF-8, and turns chunked text into pieces that end between
 * characters. Both converters pull chunks from a callback, hold back a character cut by a chunk's
 * end and join it to what comes next. The views they give point into their own buffers, which the
 * next call reuses.
 */
#include "textarea/core/Utf8Pieces.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vell::detail {

std::int64_t commonPrefix(const char *a, const char *b, std::int64_t count)
{
    constexpr std::int64_t Block = 4096;
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min(Block, count - done);
        // Equal blocks cost one memcmp; only the first block that differs is scanned again, for
        // the exact byte.
        if (std::memcmp(a + done, b + done, static_cast<size_t>(n)) != 0)
            return done + (std::mismatch(a + done, a + done + n, b + done).first - (a + done));
        done += n;
    }
    return count;
}

std::int64_t utf8Length(QStringView text)
{
    std::int64_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A pair is two units but four bytes, hence the extra step: D83D DE00 counts 4, a lone
            // D83D falls through to 3.
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

QString decodeUtf8(const char *p, qsizetype count)
{
    QString text = QString::fromUtf8(p, count);
    if (count >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        text.prepend(QChar(0xFEFF));
    return text;
}

bool Utf8FromUtf16::operator()(QByteArrayView &piece)
{
    QStringView units;
    if (!next_(units)) {
        if (held_.isEmpty())
            return false;
        utf8_ = held_.toUtf8();
        held_.clear();
        piece = utf8_;
        return true;
    }
    joined_ = held_;
    joined_ += units;
    held_.clear();
    // A chunk that is just a high surrogate gives an empty piece and true, so an empty piece does
    // not mean the end.
    if (!joined_.isEmpty() && joined_.back().isHighSurrogate()) {
        held_ = joined_.back();
        joined_.chop(1);
    }
    utf8_ = joined_.toUtf8();
    piece = utf8_;
    return true;
}

bool WholeCharacters::operator()(QByteArrayView &piece)
{
    completed_.clear();
    for (;;) {
        // The body follows the completed character and views chunk_, so it must go out before
        // chunk_ is refilled.
        if (!body_.isEmpty()) {
            piece = std::exchange(body_, QByteArrayView());
            return true;
        }
        // Keeps the buffer unless the caller shares it: then its bytes are
        // left alone.
        chunk_.resize(0);
        if (!next_(chunk_))
            return false; // a character still held would be a broken promise
        QByteArrayView rest = chunk_;
        if (!held_.isEmpty()) {
            const qsizetype width = utf8::sequenceLength(static_cast<unsigned char>(held_.front()));
            // With E2 82 held, width is 3 and one byte is taken; a chunk too short for that is
            // used up whole and another is asked for.
            const qsizetype taken = std::min(width - held_.size(), rest.size());
            held_.append(rest.first(taken));
            rest = rest.sliced(taken);
            if (held_.size() < width)
                continue;
            completed_ = std::exchange(held_, QByteArray());
        }
        const qsizetype cut = cutOffTail(rest);
        held_ = rest.last(cut).toByteArray();
        body_ = rest.chopped(cut);
        if (!completed_.isEmpty()) {
            piece = completed_;
            return true;
        }
    }
}

} // namespace vell::detail
