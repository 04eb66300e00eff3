#pragma once

#include "codecs/Utf8Bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace vell::detail {

// Pieces of UTF-8 that each end between characters, as the text control
// hands them to Scintilla; each view lasts until the next call, and false
// ends them.
using Utf8Source = std::function<bool(QByteArrayView &piece)>;

using utf8::isContinuation;

// Length of the common prefix of two byte ranges of `count` bytes.
std::int64_t commonPrefix(const char *a, const char *b, std::int64_t count);

using utf8::cutOffTail;

// The bytes of `text` in UTF-8, a lone surrogate counted as U+FFFD.
std::int64_t utf8Length(QStringView text);

// The characters of `count` bytes of UTF-8, a byte-order mark at their start
// included (QString::fromUtf8 drops it; the text keeps every character).
QString decodeUtf8(const char *p, qsizetype count);

// UTF-16 text as UTF-8 pieces, a surrogate pair split between two chunks
// given whole with the second.
class Utf8FromUtf16 {
public:
    explicit Utf8FromUtf16(std::function<bool(QStringView &chunk)> next) : next_(std::move(next)) {}

    bool operator()(QByteArrayView &piece);

private:
    std::function<bool(QStringView &chunk)> next_;
    QString held_;
    QString joined_;
    QByteArray utf8_;
};

// Chunks of UTF-8 that may end inside a character, given back as pieces
// that end between characters: the bytes of a character cut by a chunk's
// end go in with the next chunk, as a piece of their own. Nothing is copied
// but those few bytes, and nothing is checked: the caller vouches for the
// bytes.
//
// `next` is handed the same QByteArray every time, emptied: the pieces of
// the chunk before have all been given out by then, so the caller may write
// into it, assign it or swap a buffer of its own in.
class WholeCharacters {
public:
    explicit WholeCharacters(const std::function<bool(QByteArray &chunk)> &next) : next_(next) {}

    // Each piece lasts until the next call.
    bool operator()(QByteArrayView &piece);

private:
    const std::function<bool(QByteArray &chunk)> &next_;
    QByteArray chunk_;
    QByteArray held_;
    QByteArray completed_;
    QByteArrayView body_;
};

} // namespace vell::detail
