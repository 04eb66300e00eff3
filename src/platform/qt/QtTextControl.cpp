#include "platform/qt/QtTextControl.h"

#include "platform/FileNames.h"
#include "platform/PlatformError.h"
#include "platform/qt/DetachedDocument.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace vell {

namespace {

using Sci = QsciScintillaBase;

// Pieces handed out by readText: small enough to stay in cache, large
// enough that the per-piece cost does not show.
constexpr std::int64_t PieceBytes = 64 * 1024;
// Slices of a QString given to setText, converted one at a time.
constexpr qsizetype SetTextSlice = 1 << 20;
// No style bytes: half the memory for a large text.
constexpr int DocumentOptions = Sci::SC_DOCUMENTOPTION_STYLES_NONE;

[[noreturn]] void refuse()
{
    throw PlatformError(error::InvalidPropertyValue, QStringLiteral("Valeur de propriété non valide"));
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the common prefix of two byte ranges of `count` bytes.
std::int64_t commonPrefix(const char *a, const char *b, std::int64_t count)
{
    constexpr std::int64_t Block = 4096;
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min(Block, count - done);
        if (std::memcmp(a + done, b + done, static_cast<size_t>(n)) != 0)
            return done + (std::mismatch(a + done, a + done + n, b + done).first - (a + done));
        done += n;
    }
    return count;
}

// Bytes at the end of `bytes` that begin a character the end cuts off.
qsizetype cutOffTail(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype k = 1; k <= std::min<qsizetype>(3, n); ++k) {
        const auto lead = static_cast<unsigned char>(bytes[n - k]);
        if ((lead & 0xC0) == 0x80)
            continue;
        const qsizetype width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return width > k ? k : 0;
    }
    return 0;
}

// UTF-16 text as UTF-8 chunks, a surrogate pair split between two chunks
// given whole with the second.
class Utf8FromUtf16 {
public:
    explicit Utf8FromUtf16(std::function<bool(QStringView &chunk)> next) : next_(std::move(next)) {}

    bool operator()(QByteArrayView &chunk)
    {
        QStringView units;
        if (!next_(units)) {
            if (held_.isEmpty())
                return false;
            utf8_ = held_.toUtf8();
            held_.clear();
            chunk = utf8_;
            return true;
        }
        joined_ = held_;
        joined_ += units;
        held_.clear();
        if (!joined_.isEmpty() && joined_.back().isHighSurrogate()) {
            held_ = joined_.back();
            joined_.chop(1);
        }
        utf8_ = joined_.toUtf8();
        chunk = utf8_;
        return true;
    }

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
class WholeCharacters {
public:
    explicit WholeCharacters(const std::function<bool(QByteArray &chunk)> &next) : next_(next) {}

    // Each piece lasts until the next call.
    bool operator()(QByteArrayView &piece)
    {
        completed_.clear();
        for (;;) {
            if (!body_.isEmpty()) {
                piece = std::exchange(body_, QByteArrayView());
                return true;
            }
            chunk_.resize(0);
            if (!next_(chunk_))
                return false; // a character still held would be a broken promise
            QByteArrayView rest = chunk_;
            if (!held_.isEmpty()) {
                const qsizetype width = characterWidth(held_.front());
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

private:
    static qsizetype characterWidth(char lead)
    {
        const auto b = static_cast<unsigned char>(lead);
        return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    }

    const std::function<bool(QByteArray &chunk)> &next_;
    QByteArray chunk_;
    QByteArray held_;
    QByteArray completed_;
    QByteArrayView body_;
};

// QString::fromUtf8 drops a byte-order mark at the start of what it is
// given; the text keeps every character it holds.
QString decodeUtf8(const char *p, qsizetype count)
{
    QString text = QString::fromUtf8(p, count);
    if (count >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        text.prepend(QChar(0xFEFF));
    return text;
}

int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

namespace detail {

class TextView : public QsciScintilla {
    Q_OBJECT
public:
    TextView(QtTextControl *owner, QWidget *parent) : QsciScintilla(parent), owner_(owner) {}

    QtTextControl *owner() const { return owner_; }
    void detach() { owner_ = nullptr; }

protected:
    bool event(QEvent *e) override
    {
        return handleUserEvent([&] { return QsciScintilla::event(e); });
    }

    // Mouse, drag and drop events reach the viewport, not event().
    bool viewportEvent(QEvent *e) override
    {
        return handleUserEvent([&] { return QsciScintilla::viewportEvent(e); });
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        // QScintilla would type the text of a Ctrl chord no command claims
        // (Ctrl+1 types "1"); here it types nothing and goes to the window.
        if (owner_ && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !command(*e)) {
            e->ignore();
            return;
        }
        const QString typed = owner_ ? typedBy(*e) : QString();
        if (typed.isEmpty()) {
            QsciScintilla::keyPressEvent(e);
            return;
        }
        const QString codes = raiseKeyPresses(typed);
        if (!owner_)
            return;
        // Scintilla's Tab indents a selection of several lines; here it types.
        if (codes == typed && typed != QLatin1String("\t")) {
            if (typed == QLatin1String("\r"))
                owner_->syncEolMode();
            QsciScintilla::keyPressEvent(e);
            return;
        }
        e->accept();
        owner_->typeCodes(codes);
    }

    // Files dragged from a file manager are for the editor to open, not
    // their names for the text; the drop is taken as a copy, so that no
    // file manager deletes the file it sees moved. Anything else, text from
    // another program included, goes to QScintilla as before.
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (!takeFiles(*e))
            QsciScintilla::dragEnterEvent(e);
    }

    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (!takeFiles(*e))
            QsciScintilla::dragMoveEvent(e);
    }

    void dropEvent(QDropEvent *e) override
    {
        if (!takeFiles(*e)) {
            QsciScintilla::dropEvent(e);
            return;
        }
        owner_->raiseFilesDropped(droppedFiles(*e->mimeData()));
    }

    void inputMethodEvent(QInputMethodEvent *e) override
    {
        const QString commit = e->commitString();
        if (!owner_ || commit.isEmpty()) {
            QsciScintilla::inputMethodEvent(e);
            return;
        }
        const QString codes = raiseKeyPresses(commit);
        if (!owner_ || codes == commit) {
            QsciScintilla::inputMethodEvent(e);
            return;
        }
        QInputMethodEvent rest(e->preeditString(), e->attributes());
        rest.setCommitString(QString(), e->replacementStart(), e->replacementLength());
        QsciScintilla::inputMethodEvent(&rest);
        e->accept();
        owner_->typeCodes(codes);
    }

private:
    static QStringList droppedFiles(const QMimeData &data)
    {
        QStringList paths;
        for (const QUrl &url : data.urls()) {
            // The name's own bytes, as the editor holds names: toLocalFile
            // would replace those that are not UTF-8.
            if (url.isLocalFile())
                paths << decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        }
        return paths;
    }

    bool takeFiles(QDropEvent &e)
    {
        if (!owner_ || droppedFiles(*e.mimeData()).isEmpty())
            return false;
        e.setDropAction(Qt::CopyAction);
        e.accept();
        return true;
    }

    // Scintilla lets a failed allocation out of a key or a drop; through
    // Qt's event loop it would end the program.
    template <typename Handle> bool handleUserEvent(Handle &&handle)
    {
        if (!owner_)
            return handle();
        ++owner_->eventDepth_;
        bool handled = true;
        bool shortage = false;
        try {
            handled = handle();
        } catch (const std::bad_alloc &) {
            shortage = true;
        }
        if (owner_) {
            --owner_->eventDepth_;
            owner_->afterUserEvent();
            if (shortage)
                owner_->raiseShortage();
        }
        return handled;
    }

    // What the key types, as the codes of the KeyPress events: the printable
    // text QScintilla inserts when no command claims the key, and the
    // Newline, DeleteBack and Tab commands as 13, 8 and 9. Nothing otherwise.
    // The command bound to the key, looked up as QScintilla maps keys.
    QsciCommand *command(const QKeyEvent &e) const
    {
        int modifiers = (e.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier)).toInt();
        int key = e.key();
        if (key == Qt::Key_Enter)
            key = Qt::Key_Return;
        if (key == Qt::Key_Backtab) {
            key = Qt::Key_Tab;
            modifiers |= Qt::ShiftModifier;
        }
        return standardCommands()->boundTo(key | modifiers);
    }

    QString typedBy(const QKeyEvent &e) const
    {
        if (QsciCommand *bound = command(e)) {
            switch (bound->command()) {
            case QsciCommand::Newline: return QStringLiteral("\r");
            case QsciCommand::DeleteBack: return QStringLiteral("\b");
            case QsciCommand::Tab: return QStringLiteral("\t");
            default: return QString();
            }
        }
        const QString text = e.text();
        if (!text.isEmpty() && text.front().isPrint())
            return text;
        return QString();
    }

    QString raiseKeyPresses(const QString &typed)
    {
        QString codes = typed;
        for (QChar &c : codes) {
            if (!owner_)
                break;
            char16_t code = c.unicode();
            owner_->raiseKeyPress(code);
            c = QChar(code);
        }
        return codes;
    }

    QtTextControl *owner_;
};

// Answers from the control's UTF-16 index, so that no question costs more
// than the line it is about and a block of the index (except the whole
// text, when asked for it).
class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextAccessible(TextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    using QAccessibleWidget::text;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const QtTextControl *c = control();
        if (!c || index != 0 || c->selLength() == 0)
            return;
        *start = clampToInt(c->selStart());
        *end = clampToInt(c->selStart() + c->selLength());
    }

    int selectionCount() const override
    {
        const QtTextControl *c = control();
        return c && c->selLength() > 0 ? 1 : 0;
    }

    void addSelection(int start, int end) override { setSelection(0, start, end); }

    void removeSelection(int index) override
    {
        if (QtTextControl *c = control(); c && index == 0)
            c->setSelStart(c->caretUnits());
    }

    void setSelection(int index, int start, int end) override
    {
        QtTextControl *c = control();
        if (!c || index != 0)
            return;
        c->setSelStart(std::min(start, end));
        c->setSelLength(std::abs(end - start));
    }

    int cursorPosition() const override
    {
        const QtTextControl *c = control();
        return c ? clampToInt(c->caretUnits()) : 0;
    }

    void setCursorPosition(int position) override
    {
        if (QtTextControl *c = control())
            c->setSelStart(position);
    }

    QString text(int start, int end) const override
    {
        QString result;
        if (const QtTextControl *c = control())
            c->readText(start, end, [&](QStringView piece) { result += piece; });
        return result;
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        if (!boundsAt(normalised(offset), type, start, end))
            return QString();
        return text(*start, *end);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        int s, e;
        if (!boundsAt(normalised(offset), type, &s, &e) || s <= 0)
            return QString();
        if (!boundsAt(s - 1, type, start, end))
            return QString();
        return text(*start, *end);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        int s, e;
        if (!boundsAt(normalised(offset), type, &s, &e) || e >= characterCount())
            return QString();
        if (!boundsAt(e, type, start, end))
            return QString();
        return text(*start, *end);
    }

    int characterCount() const override
    {
        const QtTextControl *c = control();
        return c ? clampToInt(c->length()) : 0;
    }

    QRect characterRect(int offset) const override
    {
        const QtTextControl *c = control();
        if (!c || offset < 0 || offset >= c->length())
            return QRect();
        const long byte = c->byteAtOrBefore(offset);
        const long after = c->send(Sci::SCI_POSITIONAFTER, byte);
        const int x = c->send(Sci::SCI_POINTXFROMPOSITION, 0, byte);
        const int y = c->send(Sci::SCI_POINTYFROMPOSITION, 0, byte);
        const int line = c->send(Sci::SCI_LINEFROMPOSITION, byte);
        const bool sameLine = c->send(Sci::SCI_LINEFROMPOSITION, after) == line;
        const int width = sameLine ? int(c->send(Sci::SCI_POINTXFROMPOSITION, 0, after)) - x : 1;
        QRect rect(x, y, std::max(width, 1), int(c->send(Sci::SCI_TEXTHEIGHT, line)));
        rect.moveTopLeft(view()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QtTextControl *c = control();
        if (!c)
            return -1;
        const QPoint p = view()->viewport()->mapFromGlobal(point);
        const long byte = c->send(Sci::SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        return byte < 0 ? -1 : clampToInt(c->unitsAt(byte));
    }

    void scrollToSubstring(int start, int end) override
    {
        if (const QtTextControl *c = control())
            c->send(Sci::SCI_SCROLLRANGE, c->byteAtOrAfter(end), c->byteAtOrBefore(start));
    }

    QString attributes(int, int *start, int *end) const override
    {
        // One font for the whole text.
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    TextView *view() const { return static_cast<TextView *>(widget()); }
    QtTextControl *control() const { return view() ? view()->owner() : nullptr; }

    int normalised(int offset) const
    {
        if (offset == -2)
            return cursorPosition();
        if (offset == -1)
            return characterCount();
        return offset;
    }

    bool boundsAt(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const QtTextControl *c = control();
        const int count = characterCount();
        if (!c || offset < 0 || offset > count)
            return false;
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = count;
            return true;
        }
        std::int64_t lineStart, lineEnd;
        c->lineAt(offset, lineStart, lineEnd);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            *start = clampToInt(lineStart);
            *end = clampToInt(lineEnd);
            return true;
        }
        if (offset == count)
            return false;
        const QString line = text(int(lineStart), int(lineEnd));
        const int at = offset - int(lineStart);
        if (type == QAccessible::CharBoundary) {
            const bool pair = at + 1 < line.size() && line[at].isHighSurrogate() && line[at + 1].isLowSurrogate();
            *start = offset;
            *end = offset + (pair ? 2 : 1);
            return true;
        }
        const auto finderType =
            type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(finderType, line);
        finder.setPosition(at);
        if (!finder.isAtBoundary())
            finder.toPreviousBoundary();
        const int from = std::max(0, int(finder.position()));
        const qsizetype next = finder.toNextBoundary();
        *start = int(lineStart) + from;
        *end = int(lineStart) + int(next < 0 ? line.size() : next);
        return true;
    }
};

} // namespace detail

namespace {

QAccessibleInterface *textAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(detail::TextView::staticMetaObject.className()))
        if (auto *view = qobject_cast<detail::TextView *>(object))
            return new detail::TextAccessible(view);
    return nullptr;
}

// Menu shortcuts that QScintilla would otherwise claim before the menu.
const QKeyCombination menuChords[] = {
    Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C,       Qt::CTRL | Qt::Key_V,       Qt::CTRL | Qt::Key_P,
    Qt::Key_F3,           Qt::SHIFT | Qt::Key_Delete, Qt::SHIFT | Qt::Key_Insert, Qt::CTRL | Qt::Key_Insert,
    Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_D,       Qt::CTRL | Qt::Key_T,       Qt::CTRL | Qt::Key_U,
};
} // namespace

void installTextAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    QAccessible::installFactory(textAccessibleFactory);
    installed = true;
}

QtTextControl::QtTextControl(QWidget *parent)
{
    installTextAccessibility();
    auto *view = new detail::TextView(this, parent);
    view_ = view;

    const long document = send(Sci::SCI_CREATEDOCUMENT, 0, DocumentOptions);
    sendPointer(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(document));
    sendPointer(Sci::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void *>(document));
    view->setUtf8(true);
    // Without the after-change notifications QScintilla's accessibility code
    // never runs its count from the start of the text.
    send(Sci::SCI_SETMODEVENTMASK, Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE);
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);

    for (int margin = 0; margin <= 4; ++margin)
        view->setMarginWidth(margin, 0);
    send(Sci::SCI_SETSCROLLWIDTH, 1);
    send(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    view->setWrapMode(QsciScintilla::WrapNone);
    view->setEolVisibility(false);
    view->setWhitespaceVisibility(QsciScintilla::WsInvisible);
    view->setContextMenuPolicy(Qt::NoContextMenu);

    // Clearing the command, not just Scintilla's key, lets the chord reach
    // the menu: SCI_CLEARCMDKEY alone still swallows it.
    for (QsciCommand *command : view->standardCommands()->commands()) {
        for (const QKeyCombination chord : menuChords) {
            if (command->key() == chord.toCombined())
                command->setKey(0);
            if (command->alternateKey() == chord.toCombined())
                command->setAlternateKey(0);
        }
    }
    applyStyle();

    QObject::connect(view, &Sci::SCN_MODIFIED, view,
                     [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                         onModified(position, type, length);
                     });
    QObject::connect(view, &Sci::SCN_UPDATEUI, view, [this](int updated) {
        if (updated & Sci::SC_UPDATE_SELECTION)
            onSelectionMoved();
    });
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

void QtTextControl::settleIndex() const
{
    if (!view_)
        return;
    const std::int64_t length = byteLength();
    if (insertAt_ >= 0) {
        const std::int64_t at = std::exchange(insertAt_, -1);
        if (index_.bytes() + insertCount_ == length)
            index_.inserted(at, insertCount_);
    }
    // Every change comes through onModified; one that did not, or an
    // insertion that never came, shows in the length, and the index is then
    // counted afresh.
    if (index_.bytes() != length)
        index_.rebuild(length);
}

std::int64_t QtTextControl::unitsAt(std::int64_t byte) const
{
    settleIndex();
    return index_.unitsAt(byte);
}

QtTextControl::Locus QtTextControl::locate(std::int64_t units) const
{
    settleIndex();
    return index_.locate(units);
}

std::int64_t QtTextControl::byteAtOrBefore(std::int64_t units) const
{
    return locate(units).byte;
}

std::int64_t QtTextControl::byteAtOrAfter(std::int64_t units) const
{
    const Locus at = locate(units);
    return at.insidePair ? at.byte + at.charBytes : at.byte;
}

std::int64_t QtTextControl::caretUnits() const
{
    return unitsAt(send(Sci::SCI_GETCURRENTPOS));
}

void QtTextControl::lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const
{
    const long line = send(Sci::SCI_LINEFROMPOSITION, locate(units).byte);
    start = unitsAt(send(Sci::SCI_POSITIONFROMLINE, line));
    end = unitsAt(send(Sci::SCI_POSITIONFROMLINE, line + 1));
}

QString QtTextControl::decode(std::int64_t byte, std::int64_t count) const
{
    if (count <= 0 || !view_)
        return QString();
    return decodeUtf8(bytes(byte, count), count);
}

QString QtTextControl::text() const
{
    if (!view_)
        return QString();
    const std::int64_t count = byteLength();
    return decodeUtf8(reinterpret_cast<const char *>(send(Sci::SCI_GETCHARACTERPOINTER)), count);
}

std::int64_t QtTextControl::length() const
{
    if (!view_)
        return 0;
    settleIndex();
    return index_.units();
}

// Calls sink(bytes, count, dropFirst, dropLast) for pieces of whole
// characters; the flags tell that the piece begins or ends with a surrogate
// pair of which the range holds only half.
template <typename Sink> void QtTextControl::readBytes(std::int64_t from, std::int64_t to, Sink &&sink) const
{
    const std::int64_t total = length();
    from = std::clamp<std::int64_t>(from, 0, total);
    to = std::clamp<std::int64_t>(to, 0, total);
    if (from >= to)
        return;
    const Locus first = locate(from);
    const Locus last = locate(to);
    const std::int64_t end = last.insidePair ? last.byte + last.charBytes : last.byte;
    std::int64_t byte = first.byte;
    bool dropFirst = first.insidePair;
    while (byte < end) {
        std::int64_t count = std::min(PieceBytes, end - byte);
        const char *p = bytes(byte, std::min(count + 4, end - byte));
        if (byte + count < end) {
            while (count > 1 && isContinuation(p[count]))
                --count;
        }
        byte += count;
        sink(p, count, std::exchange(dropFirst, false), byte >= end && last.insidePair);
    }
}

void QtTextControl::readText(std::int64_t from, std::int64_t to,
                             const std::function<void(QStringView piece)> &sink) const
{
    // A bound inside a surrogate pair takes the pair and drops the half
    // outside the range.
    readBytes(from, to, [&](const char *p, std::int64_t count, bool dropFirst, bool dropLast) {
        QString piece = decodeUtf8(p, count);
        if (dropFirst)
            piece.remove(0, 1);
        if (dropLast)
            piece.chop(1);
        if (!piece.isEmpty())
            sink(piece);
    });
}

void QtTextControl::readUtf8(std::int64_t from, std::int64_t to,
                             const std::function<void(QByteArrayView piece)> &sink) const
{
    readBytes(from, to, [&](const char *p, std::int64_t count, bool, bool) { sink(QByteArrayView(p, count)); });
}

template <typename Edit> void QtTextControl::programEdit(Edit &&edit)
{
    if (!view_)
        return;
    ++programDepth_;
    const bool outer = std::exchange(programChanged_, false);
    auto finish = [&] {
        --programDepth_;
        settleIndex();
        if (std::exchange(programChanged_, outer)) {
            syncEolMode();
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
void QtTextControl::replaceWhole(const Utf8Source &next)
{
    const std::int64_t oldLength = byteLength();
    std::int64_t same = 0;
    bool diverged = false;

    auto diverge = [&](std::int64_t at) {
        send(Sci::SCI_BEGINUNDOACTION);
        if (at < oldLength)
            send(Sci::SCI_DELETERANGE, at, oldLength - at);
        diverged = true;
    };
    auto feed = [&](QByteArrayView units) {
        const char *data = units.data();
        std::int64_t count = units.size();
        if (!diverged) {
            const std::int64_t common = std::min(count, oldLength - same);
            std::int64_t match = common > 0 ? commonPrefix(data, bytes(same, common), common) : 0;
            if (match == count) {
                same += match;
                return;
            }
            while (match > 0 && isContinuation(data[match]))
                --match;
            diverge(same + match);
            data += match;
            count -= match;
        }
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
    programEdit([&] {
        qsizetype offset = 0;
        replaceWhole(Utf8FromUtf16([&](QStringView &chunk) {
            if (offset >= text.size())
                return false;
            chunk = QStringView(text).mid(offset, SetTextSlice);
            offset += chunk.size();
            return true;
        }));
        send(Sci::SCI_GOTOPOS, 0);
    });
}

// The new text is built aside and shown only once whole: a failure anywhere
// (the source, Scintilla short of memory) leaves the text, the caret, the
// selection and the history exactly as they were, and raises no change.
void QtTextControl::loadWithoutUndo(const Utf8Source &next, std::int64_t sizeHint)
{
    if (!view_)
        return;
    DetachedDocument loaded(DocumentOptions, sizeHint);
    Utf16Index counts([&loaded](std::int64_t at, std::int64_t count) { return loaded.bytes(at, count); });
    QByteArrayView chunk;
    while (next(chunk)) {
        const std::int64_t at = loaded.length();
        loaded.append(chunk);
        counts.inserted(at, chunk.size());
    }

    settleIndex();
    const std::int64_t length = loaded.length();
    const bool same = length == byteLength() &&
                      (length == 0 || commonPrefix(bytes(0, length), loaded.bytes(0, length), length) == length);
    programEdit([&] {
        if (!same) {
            const bool told = accessibilityWanted();
            if (told)
                queueAccessibleEdit(QAccessible::TextRemoved, 0, byteLength());
            loaded.showIn(*view_);
            index_.adopt(counts);
            programChanged_ = true;
            if (told)
                queueAccessibleEdit(QAccessible::TextInserted, 0, length);
        }
        // Nothing to undo into: the loaded text is where history starts.
        send(Sci::SCI_EMPTYUNDOBUFFER);
        send(Sci::SCI_GOTOPOS, 0);
    });
}

void QtTextControl::loadText(const std::function<bool(QString &chunk)> &next)
{
    QString buffer;
    loadWithoutUndo(Utf8FromUtf16([&](QStringView &chunk) {
                        buffer.clear();
                        if (!next(buffer))
                            return false;
                        chunk = buffer;
                        return true;
                    }),
                    0);
}

void QtTextControl::loadUtf8(const std::function<bool(QByteArray &chunk)> &next, std::int64_t sizeHint)
{
    WholeCharacters pieces(next);
    loadWithoutUndo([&](QByteArrayView &piece) { return pieces(piece); }, sizeHint);
}

QString QtTextControl::selText() const
{
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    return decode(start, send(Sci::SCI_GETSELECTIONEND) - start);
}

void QtTextControl::setSelText(const QString &text)
{
    if (!view_)
        return;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    const QByteArray utf8 = text.toUtf8();
    const bool same = end - start == utf8.size() &&
                      (utf8.isEmpty() || std::memcmp(bytes(start, end - start), utf8.constData(), utf8.size()) == 0);
    programEdit([&] {
        if (!same) {
            send(Sci::SCI_BEGINUNDOACTION);
            send(Sci::SCI_SETTARGETRANGE, start, end);
            sendPointer(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
            send(Sci::SCI_ENDUNDOACTION);
        }
        send(Sci::SCI_GOTOPOS, start + utf8.size());
        send(Sci::SCI_CHOOSECARETX);
    });
}

std::int64_t QtTextControl::selStart() const
{
    return view_ ? unitsAt(send(Sci::SCI_GETSELECTIONSTART)) : 0;
}

std::int64_t QtTextControl::selLength() const
{
    if (!view_)
        return 0;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    return start == end ? 0 : unitsAt(end) - unitsAt(start);
}

void QtTextControl::setSelStart(std::int64_t start)
{
    if (!view_)
        return;
    send(Sci::SCI_GOTOPOS, byteAtOrBefore(start));
    send(Sci::SCI_CHOOSECARETX);
}

void QtTextControl::setSelLength(std::int64_t length)
{
    if (!view_)
        return;
    const std::int64_t start = selStart();
    length = std::clamp<std::int64_t>(length, 0, this->length() - start);
    selectBytes(byteAtOrBefore(start), byteAtOrAfter(start + length));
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

void QtTextControl::raiseShortage()
{
    if (events_)
        events_->textShortOfMemory();
}

// After the drop has ended, from an event of its own: the editor may ask
// and show its error box, modal both, and the drag's source waits for the
// drop to end.
void QtTextControl::raiseFilesDropped(const QStringList &paths)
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

void QtTextControl::raiseKeyPress(char16_t &code)
{
    if (events_)
        events_->textKeyPress(code);
}

void QtTextControl::onModified(int position, int type, int length)
{
    if (!(type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)))
        return;
    // The previous change is in by now; this one is not yet.
    settleIndex();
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
    if (accessibilityWanted()) {
        takePendingInsert();
        const std::int64_t units = unitsAt(position);
        if (type & Sci::SC_MOD_BEFOREDELETE)
            accessibilityQueue_.push_back(std::make_unique<QAccessibleTextRemoveEvent>(view_.data(), clampToInt(units),
                                                                                       decode(position, length)));
        else
            pendingInsert_ = {position, length, units};
    }
    if (type & Sci::SC_MOD_BEFOREDELETE) {
        index_.removing(position, length);
    } else {
        insertAt_ = position;
        insertCount_ = length;
    }
}

void QtTextControl::afterUserEvent()
{
    settleIndex();
    if (!userChanged_)
        return;
    userChanged_ = false;
    syncEolMode();
    flushAccessibility();
    raiseChange();
}

void QtTextControl::typeCodes(const QString &codes)
{
    QString run;
    auto typeRun = [&] {
        if (run.isEmpty())
            return;
        sendPointer(Sci::SCI_REPLACESEL, 0, run.toUtf8().constData());
        run.clear();
    };
    for (const QChar c : codes) {
        switch (c.unicode()) {
        case 0: // a handler that sets the code to 0 swallows the key
            break;
        case 13:
            typeRun();
            syncEolMode();
            send(Sci::SCI_NEWLINE);
            break;
        case 8:
            typeRun();
            send(Sci::SCI_DELETEBACK);
            break;
        default: run += c;
        }
    }
    typeRun();
}

// Enter types the line end the text already uses: the first one in it.
void QtTextControl::syncEolMode()
{
    int mode = Sci::SC_EOL_LF;
    if (send(Sci::SCI_GETLINECOUNT) > 1) {
        const long end = send(Sci::SCI_GETLINEENDPOSITION, 0);
        if (send(Sci::SCI_GETCHARAT, end) == '\r')
            mode = send(Sci::SCI_GETCHARAT, end + 1) == '\n' ? Sci::SC_EOL_CRLF : Sci::SC_EOL_CR;
    }
    send(Sci::SCI_SETEOLMODE, mode);
}

bool QtTextControl::accessibilityWanted() const
{
    return view_ && (tap_ || QAccessible::isActive());
}

void QtTextControl::deliver(QAccessibleEvent &event)
{
    if (tap_)
        tap_(event);
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

// An insertion's text is read once it is in: at the next notification or at
// the end of the edit, whichever comes first.
void QtTextControl::takePendingInsert()
{
    if (pendingInsert_.byte < 0)
        return;
    const PendingInsert done = std::exchange(pendingInsert_, PendingInsert{});
    accessibilityQueue_.push_back(std::make_unique<QAccessibleTextInsertEvent>(view_.data(), clampToInt(done.units),
                                                                               decode(done.byte, done.count)));
}

// The whole text of a load, told as one removal and one insertion. The text
// they carry is a courtesy: a shortage of memory drops the event, not the load.
void QtTextControl::queueAccessibleEdit(QAccessible::Event type, std::int64_t byte, std::int64_t count)
{
    if (count <= 0)
        return;
    try {
        const QString text = decode(byte, count);
        const int units = clampToInt(unitsAt(byte));
        if (type == QAccessible::TextRemoved)
            accessibilityQueue_.push_back(std::make_unique<QAccessibleTextRemoveEvent>(view_.data(), units, text));
        else
            accessibilityQueue_.push_back(std::make_unique<QAccessibleTextInsertEvent>(view_.data(), units, text));
    } catch (const std::bad_alloc &) {
    }
}

void QtTextControl::flushAccessibility()
{
    if (!view_)
        return;
    takePendingInsert();
    auto queue = std::move(accessibilityQueue_);
    accessibilityQueue_.clear();
    for (const auto &event : queue)
        deliver(*event);
    onSelectionMoved();
}

void QtTextControl::onSelectionMoved()
{
    if (!accessibilityWanted())
        return;
    const std::int64_t caret = caretUnits();
    const std::int64_t start = selStart();
    const std::int64_t end = start + selLength();
    if (start != reportedSelStart_ || end != reportedSelEnd_) {
        reportedSelStart_ = start;
        reportedSelEnd_ = end;
        QAccessibleTextSelectionEvent event(view_.data(), clampToInt(start), clampToInt(end));
        deliver(event);
    }
    if (caret != reportedCaret_) {
        reportedCaret_ = caret;
        QAccessibleTextCursorEvent event(view_.data(), clampToInt(caret));
        deliver(event);
    }
}

} // namespace vell

#include "QtTextControl.moc"
