/*
 * Compares the incoming chunks with the old document up to the first difference, then deletes the
 * old tail and appends what remains. The lambdas share `same`, the count of old bytes matched so
 * far, and `diverged`, which is set once and ends the comparing. Each change is announced to
 * `notified` just before Scintilla makes it.
 */
#include "textarea/qt/TextReplacement.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdint>

namespace vell {

using Sci = QsciScintillaBase;

void replaceKeepingStart(QsciScintillaBase &view, const detail::Utf8Source &next, detail::NotifiedChanges &notified)
{
    auto send = [&view](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return view.SendScintilla(message, wParam, lParam);
    };
    auto bytes = [&](std::int64_t at, std::int64_t count) {
        return reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, at, count));
    };
    const std::int64_t oldLength = send(Sci::SCI_GETLENGTH);
    std::int64_t same = 0;
    bool diverged = false;

    auto diverge = [&](std::int64_t at) {
        send(Sci::SCI_BEGINUNDOACTION);
        if (at < oldLength) {
            notified.expect(at, oldLength - at);
            send(Sci::SCI_DELETERANGE, at, oldLength - at);
        }
        diverged = true;
    };
    auto feed = [&](QByteArrayView units) {
        const char *data = units.data();
        std::int64_t count = units.size();
        if (!diverged) {
            const std::int64_t common = std::min(count, oldLength - same);
            std::int64_t match = common > 0 ? detail::commonPrefix(data, bytes(same, common), common) : 0;
            if (match == count) {
                same += match;
                return;
            }
            // Backs up to a character's first byte within the chunk: old C3 A9 against new C3 A8
            // matches 1 byte, then falls back to 0.
            while (match > 0 && detail::isContinuation(data[match]))
                --match;
            diverge(same + match);
            data += match;
            count -= match;
        }
        notified.expect(send(Sci::SCI_GETLENGTH), -1, count);
        view.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(count), data);
    };

    QByteArrayView chunk;
    while (next(chunk))
        if (!chunk.isEmpty())
            feed(chunk);
    // The new text is a shorter prefix of the old: "abcd" becoming "ab" leaves `same` at 2 and
    // deletes 2 bytes.
    if (!diverged && same < oldLength)
        diverge(same);
    // Only diverge opens the undo action, so unchanged text has none to close.
    if (diverged)
        send(Sci::SCI_ENDUNDOACTION);
}

} // namespace vell
