#pragma once

#include "textarea/core/TextPositions.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace vell::detail {

// Reads the text back from the document's bytes by UTF-16 positions, in
// pieces of whole characters of at most 64 KiB: small enough to stay in
// cache, large enough that the per-piece cost does not show. Every reading
// of a range of the text goes through here. Bounds are clamped to the text.
class TextReader {
public:
    // `count` bytes of the document from `at`, contiguous; null when there
    // is no document.
    using Bytes = Utf16Index::Bytes;

    TextReader(Bytes bytes, const TextPositions &positions) : bytes_(std::move(bytes)), positions_(positions) {}

    // A bound inside a surrogate pair takes the pair and drops the half
    // outside the range.
    void readText(std::int64_t from, std::int64_t to, const std::function<void(QStringView piece)> &sink) const;
    // A bound inside a surrogate pair takes the whole pair.
    void readUtf8(std::int64_t from, std::int64_t to, const std::function<void(QByteArrayView piece)> &sink) const;
    // The characters of `count` bytes from `byte`, which start and end
    // between characters.
    QString decode(std::int64_t byte, std::int64_t count) const;

private:
    template <typename Sink> void readBytes(std::int64_t from, std::int64_t to, Sink &&sink) const;

    Bytes bytes_;
    const TextPositions &positions_;
};

} // namespace vell::detail
