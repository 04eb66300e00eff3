#include "textarea/qt/LoadedDocument.h"

#include "textarea/core/DisplayRules.h"
#include "textarea/core/Utf8Pieces.h"

#include <QElapsedTimer>

#include <vector>

namespace vell {

using CountedBytes = TextControl::CountedBytes;

LoadedDocument::LoadedDocument(const TextControl::LoadSource &next, std::int64_t sizeHint, std::int64_t smallLimit,
                               std::int64_t asideFrom, const TextControl::LoadWaiting &waiting)
    : counts_([this](std::int64_t at, std::int64_t count) { return document_->bytes(at, count); })
{
    QElapsedTimer clock;
    clock.start();
    // Made once the cutter has seen the text's start, with room for the
    // breaks (two bytes for each row of at least RowBytes - LookBack) when
    // it cuts there already: the ordinary text needs none, and room made
    // later costs a copy of what is in.
    const std::int64_t breaksRoom = sizeHint / ((detail::RowBytes - detail::LookBack) / 2);
    bool roomForBreaks = false;
    const auto make = [&](bool withBreaks) {
        const qint64 before = clock.nsecsElapsed();
        const std::int64_t room = withBreaks ? sizeHint + breaksRoom : sizeHint;
        std::optional<FillThread::Waiting> aside;
        if (sizeHint >= asideFrom)
            aside = waiting;
        document_.emplace(documentOptionsFor(room), room, smallLimit, std::move(aside));
        roomForBreaks = withBreaks;
        steps_.making += clock.nsecsElapsed() - before;
    };
    // Counted from the text as it comes, ahead of the document: the pieces'
    // own bytes, or the counts told with them. The document holds the same
    // bytes unless the row cutter changed some (a long line, a U+0085): it
    // is then counted again, once whole. Reading the document during the
    // load would show it in the hidden editor at each piece.
    std::vector<CountedBytes> stretches;
    qsizetype chunkSize = 0;
    const std::function<bool(QByteArray &)> chunks = [&](QByteArray &chunk) {
        stretches.clear();
        const qint64 asked = clock.nsecsElapsed();
        const bool more = next(chunk, stretches);
        steps_.waiting += clock.nsecsElapsed() - asked;
        chunkSize = chunk.size();
        return more;
    };
    detail::WholeCharacters pieces(chunks);
    detail::RowCutter cutter;
    const detail::RowCutter::Sink append = [&](QByteArrayView shown) {
        if (!document_)
            make(cutter.cut());
        if (cutter.cut())
            document_->allowRows(roomForBreaks ? 0 : breaksRoom);
        const qint64 before = clock.nsecsElapsed();
        document_->append(shown);
        steps_.appending += clock.nsecsElapsed() - before;
    };
    QByteArrayView piece;
    // Every piece of every load, whole characters, goes through the row
    // cutter into the document here and only here.
    while (pieces(piece)) {
        // A chunk told with its counts comes whole, as one piece.
        if (!stretches.empty() && piece.size() == chunkSize) {
            for (const CountedBytes &stretch : stretches)
                counts_.append(stretch.bytes, stretch.units);
        } else {
            counts_.appendCounting(piece.data(), piece.size());
        }
        cutter.feed(piece, append);
    }
    cutter.finish(append);
    if (!document_)
        make(false);
    const qint64 settling = clock.nsecsElapsed();
    document_->settle();
    steps_.settling = clock.nsecsElapsed() - settling;
    marked_ = cutter.cut() || cutter.escaped();
    if (marked_) {
        counts_.allowMarks();
        counts_.rebuild(document_->length(), waiting);
    }
    steps_.counting = clock.nsecsElapsed() - steps_.making - steps_.waiting - steps_.appending - steps_.settling;
}

} // namespace vell
