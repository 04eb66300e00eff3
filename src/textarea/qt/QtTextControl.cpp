#include "textarea/qt/QtTextControl.h"

#include "platform/PlatformError.h"
#include "textarea/core/DisplayBreaks.h"
#include "textarea/qt/DetachedDocument.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace vell {

namespace {

using Sci = QsciScintillaBase;
using detail::TextSpan;

// Slices of a QString given to setText, converted one at a time.
constexpr qsizetype SetTextSlice = 1 << 20;

[[noreturn]] void refuse()
{
    throw PlatformError(error::InvalidPropertyValue);
}

} // namespace

QtTextControl::QtTextControl(QWidget *parent)
    : view_(makeView(parent)), positions_([this](std::int64_t at, std::int64_t count) { return bytes(at, count); },
                                          [this] { return view_ ? byteLength() : -1; }, *this),
      edits_([this](std::int64_t at, std::int64_t count) { return bytes(at, count); },
             [this](std::int64_t position, std::int64_t removed, QByteArrayView inserted) {
                 if (!events_)
                     return;
                 if (!positions_.marked()) {
                     events_->textEdited(position, removed, inserted);
                     return;
                 }
                 // Breaks put in or taken out alone change no text.
                 QByteArray text;
                 detail::appendText(inserted, text);
                 if (removed > 0 || !text.isEmpty())
                     events_->textEdited(position, removed, text);
             }),
      reader_([this](std::int64_t at, std::int64_t count) { return bytes(at, count); }, positions_),
      accessibility_(view_.data())
{
    detail::TextView *view = view_.data();

    const long document = send(Sci::SCI_CREATEDOCUMENT, 0, documentOptionsFor(0));
    sendPointer(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(document));
    sendPointer(Sci::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void *>(document));
    view->setUtf8(true);
    // Without the after-change notifications QScintilla's accessibility code
    // never runs its count from the start of the text.
    send(Sci::SCI_SETMODEVENTMASK, Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE);
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    view->SendScintilla(Sci::SCI_SETREPRESENTATION, "\xFE", "NEL");
    // Rows of long lines stay laid out while they are on screen.
    send(Sci::SCI_SETLAYOUTCACHE, Sci::SC_CACHE_PAGE);

    for (int margin = 0; margin <= 4; ++margin)
        view->setMarginWidth(margin, 0);
    send(Sci::SCI_SETSCROLLWIDTH, 1);
    send(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    view->setWrapMode(QsciScintilla::WrapNone);
    view->setEolVisibility(false);
    view->setWhitespaceVisibility(QsciScintilla::WsInvisible);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    applyStyle();

    // The signal's positions are ints, widened again by notified_.
    QObject::connect(view, &Sci::SCN_MODIFIED, view,
                     [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                         onModified(position, type, length);
                     });
    QObject::connect(view, &Sci::SCN_UPDATEUI, view, [this](int updated) {
        if (updated & Sci::SC_UPDATE_SELECTION)
            onSelectionMoved();
    });
}

// The factory goes in before the view exists: Qt keeps whatever interface it
// first found for a widget.
detail::TextView *QtTextControl::makeView(QWidget *parent)
{
    installTextAccessibility();
    return new detail::TextView(this, this, parent);
}

QtTextControl::~QtTextControl()
{
    if (view_) {
        view_->detach();
        delete view_.data();
    }
}

QWidget *QtTextControl::widget() const
{
    return view_.data();
}

long QtTextControl::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return view_ ? view_->SendScintilla(message, wParam, lParam) : 0;
}

long QtTextControl::sendPointer(unsigned int message, unsigned long wParam, const void *pointer) const
{
    return view_ ? view_->SendScintilla(message, wParam, const_cast<void *>(pointer)) : 0;
}

// Moves Scintilla's gap only when the range straddles it, by at most the
// range's length.
const char *QtTextControl::bytes(std::int64_t byte, std::int64_t count) const
{
    return reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, byte, count));
}

std::int64_t QtTextControl::byteLength() const
{
    return send(Sci::SCI_GETLENGTH);
}

std::int64_t QtTextControl::caret() const
{
    return positions_.unitsAt(send(Sci::SCI_GETCURRENTPOS));
}

void QtTextControl::lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const
{
    const long line = send(Sci::SCI_LINEFROMPOSITION, positions_.byteAtOrBefore(units));
    start = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, line));
    end = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, line + 1));
}

void QtTextControl::paragraphAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const
{
    start = end = 0;
    if (!view_)
        return;
    long first = 0;
    long last = 0;
    view_->rowsOfLine(positions_.byteAtOrBefore(units), -1, first, last);
    start = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, first));
    end = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, last + 1));
}

QRect QtTextControl::characterRect(std::int64_t units) const
{
    const long byte = positions_.byteAtOrBefore(units);
    const long after = send(Sci::SCI_POSITIONAFTER, byte);
    const int x = send(Sci::SCI_POINTXFROMPOSITION, 0, byte);
    const int y = send(Sci::SCI_POINTYFROMPOSITION, 0, byte);
    const long line = send(Sci::SCI_LINEFROMPOSITION, byte);
    const bool sameLine = send(Sci::SCI_LINEFROMPOSITION, after) == line;
    const int width = sameLine ? int(send(Sci::SCI_POINTXFROMPOSITION, 0, after)) - x : 1;
    return QRect(x, y, std::max(width, 1), int(send(Sci::SCI_TEXTHEIGHT, line)));
}

std::int64_t QtTextControl::positionAt(QPoint point) const
{
    const long byte = send(Sci::SCI_POSITIONFROMPOINTCLOSE, point.x(), point.y());
    return byte < 0 ? -1 : positions_.unitsAt(byte);
}

void QtTextControl::scrollTo(std::int64_t start, std::int64_t end)
{
    send(Sci::SCI_SCROLLRANGE, positions_.byteAtOrAfter(end), positions_.byteAtOrBefore(start));
}

QString QtTextControl::text() const
{
    if (!view_)
        return QString();
    const std::int64_t count = byteLength();
    const auto *shown = reinterpret_cast<const char *>(send(Sci::SCI_GETCHARACTERPOINTER));
    if (!positions_.marked())
        return detail::decodeUtf8(shown, count);
    QByteArray clean;
    clean.reserve(count);
    detail::appendText(QByteArrayView(shown, count), clean);
    return detail::decodeUtf8(clean.constData(), clean.size());
}

std::int64_t QtTextControl::length() const
{
    return view_ ? positions_.units() : 0;
}

void QtTextControl::readText(std::int64_t from, std::int64_t to,
                             const std::function<void(QStringView piece)> &sink) const
{
    if (view_)
        reader_.readText(from, to, sink);
}

void QtTextControl::readUtf8(std::int64_t from, std::int64_t to,
                             const std::function<void(QByteArrayView piece)> &sink) const
{
    if (view_)
        reader_.readUtf8(from, to, sink);
}

// A call of the program's that may change the text: whatever it changed is
// told, edits first and then one Change, before it returns, and also when
// it throws.
template <typename Edit> void QtTextControl::programEdit(Edit &&edit)
{
    if (!view_)
        return;
    ++programDepth_;
    const bool outer = std::exchange(programChanged_, false);
    auto finish = [&] {
        --programDepth_;
        positions_.settle();
        edits_.raise();
        if (std::exchange(programChanged_, outer)) {
            if (view_)
                view_->syncEolMode();
            flushAccessibility();
            raiseChange();
        }
    };
    try {
        edit();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Keeps the bytes the new text shares with the old at its start and rewrites
// only the rest, so that giving back the same text changes nothing. One undo
// step.
void QtTextControl::replaceWhole(const detail::Utf8Source &next)
{
    const std::int64_t oldLength = byteLength();
    std::int64_t same = 0;
    bool diverged = false;

    auto diverge = [&](std::int64_t at) {
        send(Sci::SCI_BEGINUNDOACTION);
        if (at < oldLength) {
            notified_.expect(at, oldLength - at);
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
            while (match > 0 && detail::isContinuation(data[match]))
                --match;
            diverge(same + match);
            data += match;
            count -= match;
        }
        notified_.expect(byteLength(), -1, count);
        sendPointer(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(count), data);
    };

    QByteArrayView chunk;
    while (next(chunk))
        if (!chunk.isEmpty())
            feed(chunk);
    if (!diverged && same < oldLength)
        diverge(same);
    if (diverged)
        send(Sci::SCI_ENDUNDOACTION);
}

void QtTextControl::setText(const QString &text)
{
    // Rows cut by edits may lie elsewhere than a fresh cut would put them:
    // the same text is looked for in the text, not in the bytes.
    if (positions_.marked() && holds(text)) {
        programEdit([&] { send(Sci::SCI_GOTOPOS, 0); });
        return;
    }
    // At most three bytes a unit: only a text that may pass a small
    // document's room is measured.
    if (!largeDocument_ && std::int64_t(text.size()) * 3 > smallLimit_)
        ensureRoomFor(detail::utf8Length(text));
    programEdit([&] {
        qsizetype offset = 0;
        detail::Utf8FromUtf16 utf8([&](QStringView &chunk) {
            if (offset >= text.size())
                return false;
            chunk = QStringView(text).mid(offset, SetTextSlice);
            offset += chunk.size();
            return true;
        });
        detail::RowCutter cutter;
        QByteArray shown;
        const detail::RowCutter::Sink collect = [&](QByteArrayView piece) { shown.append(piece); };
        bool spent = false;
        replaceWhole([&](QByteArrayView &piece) {
            while (!spent) {
                shown.clear();
                QByteArrayView next;
                if (utf8(next)) {
                    cutter.feed(next, collect);
                } else {
                    cutter.finish(collect);
                    spent = true;
                }
                if (cutter.escaped() || cutter.cut())
                    allowMarks();
                if (cutter.cut())
                    allowRows();
                if (!shown.isEmpty()) {
                    piece = shown;
                    return true;
                }
            }
            return false;
        });
        send(Sci::SCI_GOTOPOS, 0);
    });
}

// The load's one path. The caller's chunks (strict UTF-8, cut anywhere, in a
// buffer the caller may refill or swap) become pieces of whole characters
// (WholeCharacters copies only the bytes of a character a chunk cuts), which
// go into a document built aside, with room for the size
// told made at once. Only once the source is spent is that document shown
// and its counts adopted. A failure anywhere (the source, Scintilla short of
// memory) leaves the text, the caret, the selection and the history exactly
// as they were, and raises nothing. A load raises no textEdited: the text
// starts afresh from it.
void QtTextControl::load(const LoadSource &next, std::int64_t sizeHint)
{
    if (!view_)
        return;
    LoadSteps steps;
    QElapsedTimer clock;
    clock.start();
    // Made once the cutter has seen the text's start, with room for the
    // breaks (two bytes for each row of at least RowBytes - LookBack) when
    // it cuts there already: the ordinary text needs none, and room made
    // later costs a copy of what is in.
    const std::int64_t breaksRoom = sizeHint / ((detail::RowBytes - detail::LookBack) / 2);
    std::optional<DetachedDocument> document;
    bool roomForBreaks = false;
    const auto make = [&](bool withBreaks) {
        const qint64 before = clock.nsecsElapsed();
        const std::int64_t room = withBreaks ? sizeHint + breaksRoom : sizeHint;
        document.emplace(documentOptionsFor(room), room, smallLimit_);
        roomForBreaks = withBreaks;
        steps.making += clock.nsecsElapsed() - before;
    };
    Utf16Index counts([&document](std::int64_t at, std::int64_t count) { return document->bytes(at, count); });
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
        steps.waiting += clock.nsecsElapsed() - asked;
        chunkSize = chunk.size();
        return more;
    };
    detail::WholeCharacters pieces(chunks);
    detail::RowCutter cutter;
    const detail::RowCutter::Sink append = [&](QByteArrayView shown) {
        if (!document)
            make(cutter.cut());
        if (cutter.cut())
            document->allowRows(roomForBreaks ? 0 : breaksRoom);
        const qint64 before = clock.nsecsElapsed();
        document->append(shown);
        steps.appending += clock.nsecsElapsed() - before;
    };
    QByteArrayView piece;
    // Every piece of every load, whole characters, goes through the row
    // cutter into the document here and only here.
    while (pieces(piece)) {
        // A chunk told with its counts comes whole, as one piece.
        if (!stretches.empty() && piece.size() == chunkSize) {
            for (const CountedBytes &stretch : stretches)
                counts.append(stretch.bytes, stretch.units);
        } else {
            counts.appendCounting(piece.data(), piece.size());
        }
        cutter.feed(piece, append);
    }
    cutter.finish(append);
    if (!document)
        make(false);
    DetachedDocument &loaded = *document;
    if (cutter.cut() || cutter.escaped()) {
        counts.allowMarks();
        counts.rebuild(loaded.length());
    }

    const qint64 filled = clock.nsecsElapsed();
    steps.counting = filled - steps.making - steps.waiting - steps.appending;

    // Whatever came before is told before the text goes.
    positions_.settle();
    edits_.raise();
    const std::int64_t length = loaded.length();
    const bool same =
        length == byteLength() &&
        (length == 0 || detail::commonPrefix(bytes(0, length), loaded.bytes(0, length), length) == length);
    programEdit([&] {
        if (!same) {
            const bool told = accessibility_.wanted();
            if (told)
                tellAccessibility(QAccessible::TextRemoved, 0, byteLength());
            loaded.showIn(*view_);
            firstLineEnd_ = -2;
            firstLineEndFrom_ = 0;
            largeDocument_ = loaded.large();
            positions_.adopt(counts);
            programChanged_ = true;
            if (told)
                tellAccessibility(QAccessible::TextInserted, 0, length);
        }
        // Nothing to undo into: the loaded text is where history starts.
        send(Sci::SCI_EMPTYUNDOBUFFER);
        notified_.historyCleared();
        send(Sci::SCI_GOTOPOS, 0);
    });
    steps.showing = clock.nsecsElapsed() - filled;
    lastLoad_ = steps;
}

QString QtTextControl::selText() const
{
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    return reader_.decode(start, send(Sci::SCI_GETSELECTIONEND) - start);
}

void QtTextControl::setSelText(const QString &text)
{
    if (!view_)
        return;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    const QByteArray wanted = text.toUtf8();
    bool same = false;
    if (!positions_.marked()) {
        same = end - start == wanted.size() &&
               (wanted.isEmpty() || std::memcmp(bytes(start, end - start), wanted.constData(), wanted.size()) == 0);
    } else if (end - start >= wanted.size()) {
        // The text is compared, not where its rows are cut.
        QByteArray selected;
        detail::appendText(QByteArrayView(bytes(start, end - start), end - start), selected);
        same = selected == wanted;
    }
    const QByteArray utf8 = same ? QByteArray() : cutForDocument(wanted);
    if (!same)
        ensureRoomFor(byteLength() - (end - start) + utf8.size());
    programEdit([&] {
        std::int64_t caret = same ? end : start + utf8.size();
        if (!same) {
            send(Sci::SCI_BEGINUNDOACTION);
            send(Sci::SCI_SETTARGETRANGE, start, end);
            notified_.expect(start, end - start, utf8.size());
            sendPointer(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
            caret = cutLongRows(start, caret, RowsCut::AtTheEnds);
            send(Sci::SCI_ENDUNDOACTION);
        }
        send(Sci::SCI_GOTOPOS, caret);
        send(Sci::SCI_CHOOSECARETX);
    });
}

std::int64_t QtTextControl::selStart() const
{
    return view_ ? positions_.unitsAt(send(Sci::SCI_GETSELECTIONSTART)) : 0;
}

std::int64_t QtTextControl::selLength() const
{
    if (!view_)
        return 0;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    return start == end ? 0 : positions_.unitsAt(end) - positions_.unitsAt(start);
}

void QtTextControl::setSelStart(std::int64_t start)
{
    if (!view_)
        return;
    send(Sci::SCI_GOTOPOS, positions_.byteAtOrBefore(start));
    send(Sci::SCI_CHOOSECARETX);
}

void QtTextControl::setSelLength(std::int64_t length)
{
    if (!view_)
        return;
    const std::int64_t start = selStart();
    length = std::clamp<std::int64_t>(length, 0, this->length() - start);
    selectBytes(positions_.byteAtOrBefore(start), positions_.byteAtOrAfter(start + length));
}

void QtTextControl::selectBytes(std::int64_t anchor, std::int64_t caret)
{
    send(Sci::SCI_SETSEL, anchor, caret);
    send(Sci::SCI_CHOOSECARETX);
}

void QtTextControl::applyStyle()
{
    send(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, backColor_ & 0x00FFFFFF);
    send(Sci::SCI_STYLESETFORE, Sci::STYLE_DEFAULT, 0);
    sendPointer(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, fontName_.toUtf8().constData());
    send(Sci::SCI_STYLESETSIZEFRACTIONAL, Sci::STYLE_DEFAULT, std::lround(fontSize_ * 100));
    send(Sci::SCI_STYLESETBOLD, Sci::STYLE_DEFAULT, fontBold_);
    send(Sci::SCI_STYLESETITALIC, Sci::STYLE_DEFAULT, fontItalic_);
    send(Sci::SCI_STYLECLEARALL);
}

void QtTextControl::setBackColor(std::uint32_t color)
{
    backColor_ = color;
    applyStyle();
}

void QtTextControl::setFontName(const QString &name)
{
    if (name.isEmpty())
        refuse();
    fontName_ = name;
    applyStyle();
}

void QtTextControl::setFontSize(double points)
{
    if (!std::isfinite(points) || points <= 0 || points > 2048)
        refuse();
    fontSize_ = points;
    applyStyle();
}

void QtTextControl::setFontBold(bool bold)
{
    fontBold_ = bold;
    applyStyle();
}

void QtTextControl::setFontItalic(bool italic)
{
    fontItalic_ = italic;
    applyStyle();
}

void QtTextControl::refresh()
{
    if (view_)
        view_->viewport()->repaint();
}

void QtTextControl::setTop(double twips)
{
    if (!std::isfinite(twips))
        refuse();
    top_ = twips;
}

void QtTextControl::setLeft(double twips)
{
    if (!std::isfinite(twips))
        refuse();
    left_ = twips;
}

void QtTextControl::setWidth(double twips)
{
    if (!std::isfinite(twips) || twips < 0)
        refuse();
    width_ = twips;
}

void QtTextControl::setHeight(double twips)
{
    if (!std::isfinite(twips) || twips < 0)
        refuse();
    height_ = twips;
}

void QtTextControl::setFocus()
{
    if (view_)
        view_->setFocus(Qt::OtherFocusReason);
}

void QtTextControl::raiseChange()
{
    if (events_)
        events_->textChange();
}

void QtTextControl::userEventEnded(bool shortOfMemory)
{
    if (--eventDepth_ == 0)
        mimeBytes_ = -1;
    afterUserEvent();
    if (shortOfMemory && events_)
        events_->textShortOfMemory();
}

// After the drop has ended, from an event of its own: the editor may ask
// and show its error box, modal both, and the drag's source waits for the
// drop to end.
void QtTextControl::filesDropped(const QStringList &paths)
{
    if (!view_)
        return;
    QMetaObject::invokeMethod(
        view_.data(),
        [this, paths] {
            if (events_)
                events_->textFilesDropped(paths);
        },
        Qt::QueuedConnection);
}

void QtTextControl::keyPress(char16_t &code)
{
    if (events_)
        events_->textKeyPress(code);
}

// Every change of the text, by whoever, is announced here before it is
// made. What the positions, the edit events and the accessibility events
// are told, in this order, keeps each of them right at every step: the
// change before is in by now, this one not yet.
void QtTextControl::onModified(int rawPosition, int type, int rawLength)
{
    const bool deleting = type & Sci::SC_MOD_BEFOREDELETE;
    if (!deleting && !(type & Sci::SC_MOD_BEFOREINSERT))
        return;
    positions_.settle();
    using Origin = detail::NotifiedChanges::Origin;
    const Origin origin = type & Sci::SC_PERFORMED_UNDO   ? Origin::Undo
                          : type & Sci::SC_PERFORMED_REDO ? Origin::Redo
                          : programDepth_ > 0             ? Origin::Program
                                                          : Origin::User;
    const std::int64_t guessed = guessedChanges();
    const detail::NotifiedChanges::Change change =
        notified_.widen(origin, deleting, std::uint32_t(rawPosition), std::uint32_t(rawLength), positions_.bytes(),
                        send(Sci::SCI_GETUNDOCOLLECTION) != 0, [this] { return changeNear(); });
    const std::int64_t position = change.at;
    const std::int64_t length = change.length;
    touched(deleting, position, length);
    if (programDepth_ > 0) {
        programChanged_ = true;
    } else {
        userChanged_ = true;
        // A change outside any event of the widget still gets its one Change.
        if (eventDepth_ == 0 && !flushQueued_ && view_) {
            flushQueued_ = true;
            QMetaObject::invokeMethod(
                view_.data(),
                [this] {
                    flushQueued_ = false;
                    afterUserEvent();
                },
                Qt::QueuedConnection);
        }
    }
    if (deleting) {
        const TextSpan span = positions_.span(position, length);
        edits_.removing(span);
        if (accessibility_.wanted())
            accessibility_.removed(span.unit, reader_.decode(position, length));
        positions_.removing(position, length);
    } else {
        const std::int64_t unit = positions_.unitsAt(position);
        edits_.inserting({position, length, unit, 0});
        positions_.inserting(position, length, unit);
    }
    if (guessedChanges() != guessed)
        positions_.distrust();
}

detail::NotifiedChanges::Near QtTextControl::changeNear() const
{
    return {send(Sci::SCI_GETSELECTIONSTART), send(Sci::SCI_GETSELECTIONEND), dropPoint_, mimeBytes_};
}

// Before the paste or drop goes in, the document makes room for it.
void QtTextControl::insertingFromMime(std::int64_t bytes)
{
    mimeBytes_ = bytes;
    ensureRoomFor(byteLength() + bytes);
}

void QtTextControl::dropBegins(QPoint point)
{
    dropPoint_ = send(Sci::SCI_POSITIONFROMPOINT, point.x(), point.y());
}

// Scintilla's line starts in a small document are 32-bit: before a change
// would take its text past what that holds, the text moves, unchanged, into
// a large document. Its undo history stays behind.
void QtTextControl::ensureRoomFor(std::int64_t bytes)
{
    if (!largeDocument_ && bytes > smallLimit_ && view_)
        moveToLargeDocument(bytes);
}

void QtTextControl::moveToLargeDocument(std::int64_t room)
{
    positions_.settle();
    edits_.raise();
    const std::int64_t length = byteLength();
    DetachedDocument large(documentOptionsFor(LargeTextBytes + 1), room);
    if (rows())
        large.allowRows();
    large.append(QByteArrayView(bytes(0, length), length));
    const long anchor = send(Sci::SCI_GETANCHOR);
    const long caret = send(Sci::SCI_GETCURRENTPOS);
    const long firstLine = send(Sci::SCI_GETFIRSTVISIBLELINE);
    // A watched edit's undo step goes on in the new document.
    if (watching_)
        send(Sci::SCI_ENDUNDOACTION);
    large.showIn(*view_);
    if (watching_)
        send(Sci::SCI_BEGINUNDOACTION);
    largeDocument_ = true;
    notified_.historyCleared();
    view_->syncEolMode();
    send(Sci::SCI_SETSEL, anchor, caret);
    send(Sci::SCI_SETFIRSTVISIBLELINE, firstLine);
}

// An insertion is read once it is in: at the next notification or at the
// end of the edit, whichever comes first.
void QtTextControl::inserted(const TextSpan &span)
{
    insertionIn(span);
    edits_.inserted(span);
    if (accessibility_.wanted())
        accessibility_.inserted(span.unit, reader_.decode(span.byte, span.bytes));
}

void QtTextControl::afterUserEvent()
{
    positions_.settle();
    edits_.raise();
    if (!userChanged_)
        return;
    userChanged_ = false;
    if (view_)
        view_->syncEolMode();
    flushAccessibility();
    raiseChange();
}

// The whole text of a load, told as one removal and one insertion. The text
// they carry is a courtesy: a shortage of memory drops the event, not the load.
void QtTextControl::tellAccessibility(QAccessible::Event type, std::int64_t byte, std::int64_t count)
{
    if (count <= 0)
        return;
    try {
        const QString text = reader_.decode(byte, count);
        const std::int64_t units = positions_.unitsAt(byte);
        if (type == QAccessible::TextInserted)
            accessibility_.inserted(units, text);
        else
            accessibility_.removed(units, text);
    } catch (const std::bad_alloc &) {
    }
}

void QtTextControl::flushAccessibility()
{
    if (!view_)
        return;
    accessibility_.deliverQueued();
    onSelectionMoved();
}

void QtTextControl::onSelectionMoved()
{
    if (!accessibility_.wanted())
        return;
    const std::int64_t start = selStart();
    accessibility_.selectionIs(caret(), start, start + selLength());
}

bool QtTextControl::holds(const QString &text) const
{
    if (length() != text.size())
        return false;
    qsizetype at = 0;
    bool same = true;
    readText(0, text.size(), [&](QStringView piece) {
        same = same && QStringView(text).mid(at, piece.size()) == piece;
        at += piece.size();
    });
    return same;
}

// What goes into the document for `utf8` of the text: its U+0085 escaped
// and its long lines cut, the document made ready for both.
QByteArray QtTextControl::cutForDocument(QByteArrayView utf8)
{
    if (utf8.size() <= detail::LongLine && !utf8.contains(QByteArrayView(detail::Break, 2)))
        return utf8.toByteArray();
    detail::RowCutter cutter;
    QByteArray shown;
    shown.reserve(utf8.size() + utf8.size() / (detail::RowBytes / 2));
    const detail::RowCutter::Sink collect = [&](QByteArrayView piece) { shown.append(piece); };
    cutter.feed(utf8, collect);
    cutter.finish(collect);
    if (cutter.escaped() || cutter.cut())
        allowMarks();
    if (cutter.cut())
        allowRows();
    return shown;
}

QByteArray QtTextControl::toDocument(const QByteArray &utf8, bool cutRows)
{
    if (cutRows)
        return cutForDocument(utf8);
    QByteArray shown = detail::escapedNel(utf8);
    if (shown.size() != utf8.size())
        allowMarks();
    return shown;
}

QByteArray QtTextControl::toText(const QByteArray &shown) const
{
    if (!positions_.marked())
        return shown;
    QByteArray text;
    detail::appendText(shown, text);
    return text;
}

// Before the first mark goes in: what the index has counted holds none.
void QtTextControl::allowMarks()
{
    if (positions_.marked())
        return;
    positions_.settle();
    positions_.allowMarks();
}

void QtTextControl::allowRows()
{
    if (view_ && !rows())
        allowUnicodeLineEnds(*view_);
}

bool QtTextControl::rows() const
{
    return view_ && unicodeLineEnds(*view_);
}

// Cuts the rows that hold bytes from `from` to `to` and are longer than
// LongLine, in the undo step under way: all of them, or the two that hold
// the ends when what went in between was cut already. Returns where `to`
// is then.
std::int64_t QtTextControl::cutLongRows(std::int64_t from, std::int64_t to, RowsCut which)
{
    if (!view_)
        return to;
    long firstLine = 0;
    long lastLine = 0;
    auto findLines = [&] {
        firstLine = send(Sci::SCI_LINEFROMPOSITION, from);
        lastLine = send(Sci::SCI_LINEFROMPOSITION, to);
    };
    auto next = [&](long line) { return which == RowsCut::All || line == lastLine ? line + 1 : lastLine; };
    auto longRow = [&](long line, std::int64_t &start) {
        start = send(Sci::SCI_POSITIONFROMLINE, line);
        return send(Sci::SCI_GETLINEENDPOSITION, line) - start > detail::LongLine;
    };
    findLines();
    std::int64_t start = 0;
    bool any = false;
    for (long line = firstLine; line <= lastLine && !any; line = next(line))
        any = longRow(line, start);
    if (!any)
        return to;
    // Unicode line ends first: a U+2028 of the text then ends a row too.
    allowMarks();
    allowRows();
    findLines();
    std::vector<long> lines;
    for (long line = firstLine; line <= lastLine; line = next(line))
        lines.push_back(line);
    ++programDepth_;
    std::int64_t end = to;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!longRow(*line, start))
            continue;
        const std::int64_t length = send(Sci::SCI_GETLINEENDPOSITION, *line) - start;
        const std::vector<std::int64_t> cuts = detail::rowCuts(bytes(start, length), length);
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            const std::int64_t at = start + *cut;
            notified_.expect(at, -1, 2);
            sendPointer(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), detail::Break);
            if (at < to)
                end += 2;
        }
    }
    --programDepth_;
    return end;
}

// What a change touches, for the watched edit and the first line end.
void QtTextControl::touched(bool deleting, std::int64_t at, std::int64_t length)
{
    if (watching_) {
        if (touchedFrom_ < 0) {
            touchedFrom_ = touchedTo_ = at;
        } else {
            touchedFrom_ = std::min(touchedFrom_, at);
            if (touchedTo_ >= at)
                touchedTo_ = deleting ? std::max(at, touchedTo_ - length) : touchedTo_ + length;
        }
        touchedTo_ = std::max(touchedTo_, deleting ? at : at + length);
    }
    // The first line end: kept across the change, or looked for again
    // from where the change is. An insertion is read once it is in.
    if (firstLineEnd_ == -2) {
        firstLineEndFrom_ = std::min(firstLineEndFrom_, at);
    } else if (deleting) {
        if (firstLineEnd_ >= 0 && at + length <= firstLineEnd_) {
            firstLineEnd_ -= length;
        } else if (firstLineEnd_ >= at) {
            firstLineEnd_ = -2;
            firstLineEndFrom_ = at;
        }
    } else if (firstLineEnd_ >= at) {
        firstLineEnd_ += length;
    }
}

void QtTextControl::insertionIn(const TextSpan &span)
{
    if (firstLineEnd_ == -2 || (firstLineEnd_ >= 0 && firstLineEnd_ <= span.byte) || span.bytes <= 0)
        return;
    const char *p = bytes(span.byte, span.bytes);
    const char *end = p + span.bytes;
    const char *lineEnd = detail::findLineEnd(p, end);
    if (lineEnd != end)
        firstLineEnd_ = span.byte + (lineEnd - p);
}

// The document's two halves around Scintilla's gap are read as they lie:
// looking does not move the gap.
std::int64_t QtTextControl::firstLineEnd()
{
    positions_.settle();
    if (firstLineEnd_ != -2 || !view_)
        return firstLineEnd_;
    const std::int64_t length = byteLength();
    const std::int64_t gap = std::clamp<std::int64_t>(send(Sci::SCI_GETGAPPOSITION), 0, length);
    const std::int64_t start = std::clamp<std::int64_t>(firstLineEndFrom_, 0, length);
    firstLineEnd_ = -1;
    firstLineEndFrom_ = std::numeric_limits<std::int64_t>::max();
    for (const auto &[from, to] : {std::pair(start, std::max(start, gap)), std::pair(std::max(start, gap), length)}) {
        if (to <= from)
            continue;
        const char *p = bytes(from, to - from);
        const char *found = detail::findLineEnd(p, p + (to - from));
        if (found != p + (to - from)) {
            firstLineEnd_ = from + (found - p);
            break;
        }
    }
    return firstLineEnd_;
}

// An edit of the user's that may take a row past LongLine: one undo step
// with the cuts it needs. Any other edit is left as Scintilla makes it, so
// that typing keeps being undone by words.
void QtTextControl::userEditBegins(std::int64_t incoming, bool joins)
{
    if (!view_ || userEdits_++ > 0)
        return;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    const long first = send(Sci::SCI_LINEFROMPOSITION, start);
    const long last = send(Sci::SCI_LINEFROMPOSITION, end);
    auto length = [&](long line) -> std::int64_t { return line < 0 ? 0 : send(Sci::SCI_LINELENGTH, line); };
    std::int64_t grown = incoming + length(first) + (last != first ? length(last) : 0);
    if (joins)
        grown += length(first - 1) + length(last + 1);
    if (grown <= detail::LongLine)
        return;
    watching_ = true;
    touchedFrom_ = touchedTo_ = -1;
    send(Sci::SCI_BEGINUNDOACTION);
}

void QtTextControl::userEditEnded()
{
    if (--userEdits_ > 0 || !watching_)
        return;
    watching_ = false;
    if (touchedFrom_ >= 0 && view_)
        cutLongRows(touchedFrom_, std::min(touchedTo_, byteLength()), RowsCut::All);
    send(Sci::SCI_ENDUNDOACTION);
}

} // namespace vell
