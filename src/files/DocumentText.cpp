/*
 * Converts a document's file bytes to UTF-8 block by block, carrying the mark's position and the
 * UTF-16 decoder from one block to the next.
 */
#include "files/DocumentText.h"

#include "codecs/Utf16.h"
#include "codecs/Windows1252.h"
#include "files/TextWrite.h"

namespace vell::files {

std::optional<std::vector<QByteArray>> documentText(std::vector<QByteArray> blocks, CharacterSet set,
                                                    bool byteOrderMark)
{
    // UTF-16 must have its mark even when byteOrderMark is false.
    const QByteArrayView mark = byteOrderMark || isUtf16(set) ? files::byteOrderMark(set) : QByteArrayView();
    qsizetype markAt = 0;
    utf16::Decoder utf16(set == CharacterSet::Utf16BigEndian ? utf16::ByteOrder::Big : utf16::ByteOrder::Little);
    std::vector<QByteArray> text;
    for (QByteArray &block : blocks) {
        QByteArrayView bytes = block;
        // The mark may be split: with three bytes over blocks of 1 and 4, markAt goes to 1, then
        // 3, and two bytes of text remain.
        for (; markAt < mark.size() && !bytes.isEmpty(); ++markAt, bytes = bytes.sliced(1))
            if (bytes.front() != mark[markAt])
                return std::nullopt;
        QByteArray converted;
        if (isUtf16(set)) {
            std::int64_t units = 0;
            if (!utf16.decode(bytes, converted, units))
                return std::nullopt;
        } else if (set == CharacterSet::Windows1252) {
            cp1252::toUtf8(bytes, converted);
        } else {
            // With no mark bytes removed, the block is shared and not copied.
            converted = bytes.size() == block.size() ? block : bytes.toByteArray();
        }
        block = QByteArray();
        if (!converted.isEmpty())
            text.push_back(std::move(converted));
    }
    // Empty input fails here if a mark is required.
    if (markAt < mark.size() || (isUtf16(set) && !utf16.complete()))
        return std::nullopt;
    return text;
}

} // namespace vell::files
