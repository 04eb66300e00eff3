#include "textarea/qt/QtTextControl.h"

#include "platform/PlatformError.h"
#include "textarea/core/DisplayRules.h"
#include "textarea/qt/DetachedDocument.h"
#include "textarea/qt/LoadedDocument.h"
#include "textarea/qt/TextReplacement.h"
#include "textarea/qt/ViewSetup.h"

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
                 detail::DisplayRules::strip(inserted, text);
                 if (removed > 0 || !text.isEmpty())
                     events_->textEdited(position, removed, text);
             }),
      reader_([this](std::int64_t at, std::int64_t count) { return bytes(at, count); }, positions_),
      places_(*this, view_, positions_), accessibility_(view_.data()), rows_(view_, rules_, *this)
{
    detail::TextView *view = view_.data();

    setUpView(*view);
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
    return new detail::TextView(this, &places_, parent);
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
    detail::DisplayRules::strip(QByteArrayView(shown, count), clean);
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
        detail::ShownPieces shown(text);
        replaceKeepingStart(
            *view_,
            [&](QByteArrayView &piece) {
                if (!shown(piece))
                    return false;
                if (shown.marks())
                    allowMarks();
                if (shown.rows())
                    allowRows();
                return true;
            },
            notified_);
        send(Sci::SCI_GOTOPOS, 0);
    });
}

// The load's one path: the text is built aside and shown only once whole.
// A failure anywhere (the source, Scintilla short of memory) leaves the
// text, the caret, the selection and the history exactly as they were, and
// raises nothing. A load raises no textEdited: the text starts afresh from
// it.
void QtTextControl::load(const LoadSource &next, std::int64_t sizeHint, const LoadWaiting &waiting)
{
    if (!view_)
        return;
    QElapsedTimer clock;
    clock.start();
    LoadedDocument built(next, sizeHint, smallLimit_, asideFrom_, waiting);
    DetachedDocument &loaded = built.document();
    const qint64 filled = clock.nsecsElapsed();

    // Whatever came before is told before the text goes.
    positions_.settle();
    edits_.raise();
    const std::int64_t length = loaded.length();
    // Compared in slices, the windows answering between them; each slice
    // read afresh, as the events may have moved the gap.
    const auto sameText = [&] {
        if (length != byteLength())
            return false;
        constexpr std::int64_t Slice = std::int64_t(64) << 20;
        for (std::int64_t at = 0; at < length; at += Slice) {
            const std::int64_t n = std::min(Slice, length - at);
            if (detail::commonPrefix(bytes(at, n), loaded.bytes(at, n), n) != n)
                return false;
            if (waiting && at + n < length)
                waiting();
        }
        return true;
    };
    const bool same = sameText();
    programEdit([&] {
        if (!same) {
            const bool told = accessibility_.wanted();
            if (told)
                tellAccessibility(QAccessible::TextRemoved, 0, byteLength());
            // The old document goes once the view has moved on.
            shown_ = loaded.showIn(*view_);
            rules_.forgetLineEnds();
            largeDocument_ = loaded.large();
            positions_.adopt(built.counts());
            programChanged_ = true;
            if (told)
                tellAccessibility(QAccessible::TextInserted, 0, length);
        }
        // Nothing to undo into: the loaded text is where history starts.
        send(Sci::SCI_EMPTYUNDOBUFFER);
        notified_.historyCleared();
        send(Sci::SCI_GOTOPOS, 0);
    });
    lastLoad_ = built.steps();
    lastLoad_.showing = clock.nsecsElapsed() - filled;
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
        detail::DisplayRules::strip(QByteArrayView(bytes(start, end - start), end - start), selected);
        same = selected == wanted;
    }
    const QByteArray utf8 = same ? QByteArray() : shownFor(wanted);
    if (!same)
        ensureRoomFor(byteLength() - (end - start) + utf8.size());
    programEdit([&] {
        std::int64_t caret = same ? end : start + utf8.size();
        if (!same) {
            send(Sci::SCI_BEGINUNDOACTION);
            send(Sci::SCI_SETTARGETRANGE, start, end);
            notified_.expect(start, end - start, utf8.size());
            sendPointer(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
            caret = rows_.cut(start, caret, LongRows::Which::AtTheEnds);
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
    if (view_)
        looks_.applyTo(*view_);
}

void QtTextControl::refresh()
{
    if (view_)
        view_->viewport()->repaint();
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
    rules_.changing(deleting, position, length);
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
    // A watched edit's undo step goes on in the new document.
    shown_ = DetachedDocument::moveToLarge(*view_, room, rules_.watching());
    largeDocument_ = true;
    notified_.historyCleared();
    view_->syncEolMode();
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
    accessibility_.selectionIs(places_.caret(), start, start + selLength());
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

// What goes into the document for `utf8` of the text, the document made
// ready for it.
QByteArray QtTextControl::shownFor(QByteArrayView utf8, bool cutRows)
{
    detail::DisplayRules::Shown shown = detail::DisplayRules::shown(utf8, cutRows);
    if (shown.marks)
        allowMarks();
    if (shown.rows)
        allowRows();
    return std::move(shown.bytes);
}

QByteArray QtTextControl::toDocument(const QByteArray &utf8, bool cutRows)
{
    return shownFor(utf8, cutRows);
}

QByteArray QtTextControl::toText(const QByteArray &shown) const
{
    if (!positions_.marked())
        return shown;
    QByteArray text;
    detail::DisplayRules::strip(shown, text);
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

// An insertion is read once it is in: the first line end may be in it.
void QtTextControl::insertionIn(const TextSpan &span)
{
    if (span.bytes > 0)
        rules_.inserted(span.byte, bytes(span.byte, span.bytes), span.bytes);
}

std::int64_t QtTextControl::firstLineEnd()
{
    positions_.settle();
    if (!view_)
        return -1;
    return rules_.firstLineEnd(byteLength(), send(Sci::SCI_GETGAPPOSITION),
                               [this](std::int64_t at, std::int64_t count) { return bytes(at, count); });
}

void QtTextControl::allowBreaks()
{
    allowMarks();
    allowRows();
}

void QtTextControl::insertBreak(std::int64_t at)
{
    ++programDepth_;
    notified_.expect(at, -1, 2);
    sendPointer(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), detail::Break);
    --programDepth_;
}

} // namespace vell
