#include "textarea/qt/TextView.h"

#include "codecs/FileNames.h"
#include "textarea/core/DisplayRules.h"
#include "textarea/core/Graphemes.h"
#include "textarea/core/TextKeys.h"
#include "textarea/core/Utf8Pieces.h"
#include "textarea/qt/DetachedDocument.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>
#include <new>

namespace vell::detail {

namespace {

using detail::TextKey;

// The table's numbers are QScintilla's.
#define VELL_SAME_COMMAND(ours, theirs)                                                                                \
    static_assert(int(TextKey::ours) == int(QsciCommand::theirs), #ours " is QScintilla's " #theirs);
VELL_SAME_COMMAND(LineDown, LineDown)
VELL_SAME_COMMAND(LineDownExtend, LineDownExtend)
VELL_SAME_COMMAND(LineUp, LineUp)
VELL_SAME_COMMAND(LineUpExtend, LineUpExtend)
VELL_SAME_COMMAND(CharLeft, CharLeft)
VELL_SAME_COMMAND(CharLeftExtend, CharLeftExtend)
VELL_SAME_COMMAND(CharRight, CharRight)
VELL_SAME_COMMAND(CharRightExtend, CharRightExtend)
VELL_SAME_COMMAND(WordLeft, WordLeft)
VELL_SAME_COMMAND(WordLeftExtend, WordLeftExtend)
VELL_SAME_COMMAND(WordRight, WordRight)
VELL_SAME_COMMAND(WordRightExtend, WordRightExtend)
VELL_SAME_COMMAND(Home, Home)
VELL_SAME_COMMAND(HomeExtend, HomeExtend)
VELL_SAME_COMMAND(LineEnd, LineEnd)
VELL_SAME_COMMAND(LineEndExtend, LineEndExtend)
VELL_SAME_COMMAND(DocumentStart, DocumentStart)
VELL_SAME_COMMAND(DocumentStartExtend, DocumentStartExtend)
VELL_SAME_COMMAND(DocumentEnd, DocumentEnd)
VELL_SAME_COMMAND(DocumentEndExtend, DocumentEndExtend)
VELL_SAME_COMMAND(PageUp, PageUp)
VELL_SAME_COMMAND(PageUpExtend, PageUpExtend)
VELL_SAME_COMMAND(PageDown, PageDown)
VELL_SAME_COMMAND(PageDownExtend, PageDownExtend)
VELL_SAME_COMMAND(SelectAll, SelectAll)
VELL_SAME_COMMAND(Delete, Delete)
VELL_SAME_COMMAND(DeleteBack, DeleteBack)
VELL_SAME_COMMAND(DeleteWordLeft, DeleteWordLeft)
VELL_SAME_COMMAND(DeleteWordRight, DeleteWordRight)
VELL_SAME_COMMAND(Undo, Undo)
VELL_SAME_COMMAND(Redo, Redo)
VELL_SAME_COMMAND(Cut, SelectionCut)
VELL_SAME_COMMAND(Copy, SelectionCopy)
VELL_SAME_COMMAND(Paste, Paste)
VELL_SAME_COMMAND(ToggleOvertype, EditToggleOvertype)
VELL_SAME_COMMAND(Newline, Newline)
VELL_SAME_COMMAND(Tab, Tab)
#undef VELL_SAME_COMMAND

bool isBreak(const char *p)
{
    return detail::DisplayRules::isBreakAt(p);
}

QStringList droppedFiles(const QMimeData &data)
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

// What QScintilla makes of a pasted or dropped text before it goes in:
// every line end the document's own, and nothing from a NUL on. Its
// length, and the text itself into `out` if given.
qsizetype withLineEnds(const QByteArray &text, int eolMode, QByteArray *out)
{
    const QByteArray eol = eolMode == QsciScintillaBase::SC_EOL_CRLF ? QByteArrayLiteral("\r\n")
                           : eolMode == QsciScintillaBase::SC_EOL_CR ? QByteArrayLiteral("\r")
                                                                     : QByteArrayLiteral("\n");
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const bool lineEnd = text[i] == '\r' || text[i] == '\n';
        if (lineEnd && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        length += lineEnd ? eol.size() : 1;
        if (out && lineEnd)
            *out += eol;
        else if (out)
            *out += text[i];
    }
    return length;
}

// More than any row holds: a drop's rows are checked whatever its size.
constexpr std::int64_t DroppedBytes = std::int64_t(1) << 40;

} // namespace

TextView::TextView(TextViewOwner *owner, AccessibleTextSource *accessible, QWidget *parent)
    : QsciScintilla(parent), owner_(owner), accessible_(accessible)
{
    // Every command keeps the keys the table gives it, none for the others.
    // Clearing the command, not just Scintilla's key, lets the chord reach
    // the menu or the window: SCI_CLEARCMDKEY alone still swallows it.
    // All are cleared first: clearing a command's key unbinds that key
    // from whichever command holds it by then.
    const QList<QsciCommand *> commands = standardCommands()->commands();
    for (QsciCommand *command : commands) {
        command->setKey(0);
        command->setAlternateKey(0);
    }
    for (const detail::TextKeyBinding &kept : detail::textKeys()) {
        for (QsciCommand *command : commands) {
            if (int(command->command()) != int(kept.command))
                continue;
            command->setKey(kept.key.toCombined());
            if (kept.alternate != detail::NoKey)
                command->setAlternateKey(kept.alternate.toCombined());
        }
    }
}

void TextView::detach()
{
    owner_ = nullptr;
    accessible_ = nullptr;
}

bool TextView::event(QEvent *e)
{
    return handleUserEvent([&] { return QsciScintilla::event(e); });
}

bool TextView::viewportEvent(QEvent *e)
{
    return handleUserEvent([&] { return QsciScintilla::viewportEvent(e); });
}

void TextView::keyPressEvent(QKeyEvent *e)
{
    // QScintilla would type the text of a Ctrl chord no command claims
    // (Ctrl+1 types "1"); here it types nothing and goes to the window.
    QsciCommand *bound = owner_ ? command(*e) : nullptr;
    if (owner_ && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !bound) {
        e->ignore();
        return;
    }
    const QString typed = owner_ ? typedBy(*e) : QString();
    if (typed.isEmpty()) {
        if (!bound) {
            QsciScintilla::keyPressEvent(e);
            return;
        }
        const int command = bound->command();
        if (moveByCharacter(command)) {
            e->accept();
            return;
        }
        stepOverBreak(command);
        if (wordAcrossCut(command)) {
            e->accept();
            return;
        }
        if (command == QsciCommand::Delete)
            selectDeleted(Direction::Forward);
        if (command == QsciCommand::Paste)
            userEdit(DroppedBytes, false, [&] { QsciScintilla::keyPressEvent(e); });
        else if (command == QsciCommand::Delete || command == QsciCommand::DeleteWordLeft ||
                 command == QsciCommand::DeleteWordRight || command == QsciCommand::SelectionCut)
            userEdit(0, true, [&] { QsciScintilla::keyPressEvent(e); });
        else
            QsciScintilla::keyPressEvent(e);
        const bool vertical = command == QsciCommand::LineUp || command == QsciCommand::LineUpExtend ||
                              command == QsciCommand::LineDown || command == QsciCommand::LineDownExtend ||
                              command == QsciCommand::PageUp || command == QsciCommand::PageUpExtend ||
                              command == QsciCommand::PageDown || command == QsciCommand::PageDownExtend;
        if (vertical)
            keepSelectionBetweenCharacters();
        return;
    }
    const QString codes = raiseKeyPresses(typed);
    if (!owner_)
        return;
    // Typing over the text replaces a whole character, past a break.
    if (codes == typed && SendScintilla(SCI_GETOVERTYPE) && typed != QLatin1String("\r") &&
        typed != QLatin1String("\b"))
        selectDeleted(Direction::Forward, Overtyping::Yes);
    // Scintilla's Tab indents a selection of several lines; here it types.
    if (codes == typed && typed != QLatin1String("\t")) {
        if (typed == QLatin1String("\r"))
            syncEolMode();
        if (typed == QLatin1String("\b"))
            selectDeleted(Direction::Backward);
        userEdit(typed.size() * 3, typed == QLatin1String("\b"), [&] { QsciScintilla::keyPressEvent(e); });
        return;
    }
    e->accept();
    userEdit(codes.size() * 3, codes.contains(QChar(8)), [&] { typeCodes(codes); });
}

// Files dragged from a file manager are for the editor to open, not their
// names for the text; the drop is taken as a copy, so that no file manager
// deletes the file it sees moved. Anything else, text from another program
// included, goes to QScintilla as before.
void TextView::dragEnterEvent(QDragEnterEvent *e)
{
    if (!takeFiles(*e))
        QsciScintilla::dragEnterEvent(e);
}

void TextView::dragMoveEvent(QDragMoveEvent *e)
{
    if (!takeFiles(*e))
        QsciScintilla::dragMoveEvent(e);
}

void TextView::dropEvent(QDropEvent *e)
{
    if (!takeFiles(*e)) {
        if (!owner_) {
            QsciScintilla::dropEvent(e);
            return;
        }
        owner_->dropBegins(e->position().toPoint());
        try {
            userEdit(DroppedBytes, false, [&] { QsciScintilla::dropEvent(e); });
        } catch (...) {
            if (owner_)
                owner_->dropEnded();
            throw;
        }
        if (owner_)
            owner_->dropEnded();
        return;
    }
    owner_->filesDropped(droppedFiles(*e->mimeData()));
}

void TextView::inputMethodEvent(QInputMethodEvent *e)
{
    const QString commit = e->commitString();
    if (owner_ && selectReplaced(*e) && commit.isEmpty()) {
        userEdit(0, true, [&] { SendScintilla(SCI_CLEAR); });
        QInputMethodEvent rest(e->preeditString(), e->attributes());
        QsciScintilla::inputMethodEvent(&rest);
        e->accept();
        return;
    }
    if (!owner_ || commit.isEmpty()) {
        QsciScintilla::inputMethodEvent(e);
        return;
    }
    const QString codes = raiseKeyPresses(commit);
    // A U+0085 goes in escaped, as typed codes do.
    if (!owner_ || (codes == commit && !commit.contains(QChar(0x85)))) {
        userEdit(commit.size() * 3, false, [&] { QsciScintilla::inputMethodEvent(e); });
        return;
    }
    QInputMethodEvent rest(e->preeditString(), e->attributes());
    QsciScintilla::inputMethodEvent(&rest);
    e->accept();
    userEdit(codes.size() * 3, codes.contains(QChar(8)), [&] { typeCodes(codes); });
}

// The input method may replace text around the caret, its places counted
// in the text it was told of; QScintilla ignores them. The text replaced is
// selected, for the commit to replace or for the event to delete.
bool TextView::selectReplaced(const QInputMethodEvent &e)
{
    if (e.replacementLength() <= 0 || !SendScintilla(SCI_GETSELECTIONEMPTY))
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    long first = 0;
    long last = 0;
    rowsOfLine(caret, 1, first, last);
    const long from = SendScintilla(SCI_POSITIONFROMLINE, first);
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, last);
    const auto *shown = reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, from, to - from));
    const detail::Graphemes around(QByteArrayView(shown, to - from));
    const qsizetype start = around.unitAt(caret - from) + e.replacementStart();
    const detail::Graphemes::Span replaced = around.bytesOf(start, start + e.replacementLength());
    if (replaced.to <= replaced.from)
        return false;
    select(from + long(replaced.from), from + long(replaced.to));
    return true;
}

void TextView::rowsOfLine(long at, long reach, long &first, long &last) const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    auto endsInBreak = [&](long row) {
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, row);
        return end + 2 <= length && isBreak(reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, end, 2)));
    };
    first = last = SendScintilla(SCI_LINEFROMPOSITION, at);
    for (long k = 0; first > 0 && k != reach && endsInBreak(first - 1); ++k)
        --first;
    for (long k = 0; k != reach && endsInBreak(last); ++k)
        ++last;
}

// The input method is told the text, not the document: the caret's row and
// the rows of the same line beside it, without breaks and with its U+0085,
// and places counted in UTF-16 units of that text. QScintilla's own answer
// is a paragraph of the document with its places in bytes.
QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: break;
    default: return QsciScintilla::inputMethodQuery(query);
    }
    if (!owner_)
        return QsciScintilla::inputMethodQuery(query);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    long first = 0;
    long last = 0;
    rowsOfLine(caret, 1, first, last);
    const long from = SendScintilla(SCI_POSITIONFROMLINE, first);
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, last);
    const long anchor = std::clamp<long>(SendScintilla(SCI_GETANCHOR), from, to);
    auto text = [&](long start, long end) {
        const auto *shown = reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, start, end - start));
        const QByteArray utf8 = owner_->toText(QByteArray(shown, end - start));
        return detail::decodeUtf8(utf8.constData(), utf8.size());
    };
    switch (query) {
    case Qt::ImSurroundingText: return text(from, to);
    case Qt::ImCursorPosition: return int(text(from, caret).size());
    case Qt::ImAnchorPosition: return int(text(from, anchor).size());
    case Qt::ImCurrentSelection: return text(std::min(caret, anchor), std::max(caret, anchor));
    case Qt::ImTextBeforeCursor: return text(from, caret);
    default: return text(caret, to);
    }
}

// QScintilla pastes the X selection where the middle button is pressed,
// but finds that place in an int: past 2^31 bytes it would paste at the
// start. Here it is found whole, and the paste is the same.
void TextView::mousePressEvent(QMouseEvent *e)
{
    if (owner_ && e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        e->accept();
        pasteSelectionAt(e->position().toPoint());
        return;
    }
    QsciScintilla::mousePressEvent(e);
    keepSelectionBetweenCharacters();
}

void TextView::mouseReleaseEvent(QMouseEvent *e)
{
    QsciScintilla::mouseReleaseEvent(e);
    keepSelectionBetweenCharacters();
}

void TextView::pasteSelectionAt(QPoint point)
{
    SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_POSITIONFROMPOINT, point.x(), point.y()));
    const QMimeData *source = QApplication::clipboard()->mimeData(QClipboard::Selection);
    if (!source || !canInsertFromMimeData(source))
        return;
    bool rectangular = false;
    QByteArray text;
    withLineEnds(fromMimeData(source, rectangular), int(SendScintilla(SCI_GETEOLMODE)), &text);
    if (text.isEmpty())
        return;
    userEdit(text.size(), false, [&] {
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(text.size()), text.constData());
        SendScintilla(SCI_ENDUNDOACTION);
    });
    SendScintilla(SCI_SCROLLCARET);
}

void TextView::paste()
{
    userEdit(DroppedBytes, false, [&] { QsciScintilla::paste(); });
}

QByteArray TextView::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    if (owner_) {
        text = owner_->toDocument(text, true);
        owner_->insertingFromMime(withLineEnds(text, int(SendScintilla(SCI_GETEOLMODE)), nullptr));
    }
    return text;
}

// Copy, drag and the X selection take the text, not the document's bytes.
QMimeData *TextView::toMimeData(const QByteArray &text, bool rectangular) const
{
    return QsciScintilla::toMimeData(owner_ ? owner_->toText(text) : text, rectangular);
}

bool TextView::takeFiles(QDropEvent &e)
{
    if (!owner_ || droppedFiles(*e.mimeData()).isEmpty())
        return false;
    e.setDropAction(Qt::CopyAction);
    e.accept();
    return true;
}

// Scintilla lets a failed allocation out of a key or a drop; through Qt's
// event loop it would end the program.
template <typename Handle> bool TextView::handleUserEvent(Handle &&handle)
{
    if (!owner_)
        return handle();
    owner_->userEventBegins();
    bool handled = true;
    bool shortage = false;
    try {
        handled = handle();
    } catch (const std::bad_alloc &) {
        shortage = true;
    }
    if (owner_)
        owner_->userEventEnded(shortage);
    return handled;
}

// The command bound to the key, looked up as QScintilla maps keys.
QsciCommand *TextView::command(const QKeyEvent &e) const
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

// What the key types, as the codes of the KeyPress events: the printable
// text QScintilla inserts when no command claims the key, and the Newline,
// DeleteBack and Tab commands as 13, 8 and 9. Nothing otherwise.
QString TextView::typedBy(const QKeyEvent &e) const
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

// A handler may end the owner: what is left of the keys is then not raised.
QString TextView::raiseKeyPresses(const QString &typed)
{
    QString codes = typed;
    for (QChar &c : codes) {
        if (!owner_)
            break;
        char16_t code = c.unicode();
        owner_->keyPress(code);
        c = QChar(code);
    }
    return codes;
}

void TextView::typeCodes(const QString &codes)
{
    QString run;
    auto typeRun = [&] {
        if (run.isEmpty())
            return;
        const QByteArray utf8 = run.toUtf8();
        SendScintilla(SCI_REPLACESEL, 0UL, (owner_ ? owner_->toDocument(utf8, false) : utf8).constData());
        run.clear();
    };
    for (const QChar c : codes) {
        switch (c.unicode()) {
        case 0: // a handler that sets the code to 0 swallows the key
            break;
        case 13:
            typeRun();
            syncEolMode();
            SendScintilla(SCI_NEWLINE);
            break;
        case 8:
            typeRun();
            selectDeleted(Direction::Backward);
            SendScintilla(SCI_DELETEBACK);
            break;
        default: run += c;
        }
    }
    typeRun();
}

void TextView::syncEolMode()
{
    int mode = SC_EOL_LF;
    if (owner_ && vell::unicodeLineEnds(*this)) {
        // Rows end in breaks: the text's first line end is looked for.
        const std::int64_t end = owner_->firstLineEnd();
        if (end >= 0 && SendScintilla(SCI_GETCHARAT, end) == '\r')
            mode = SendScintilla(SCI_GETCHARAT, end + 1) == '\n' ? SC_EOL_CRLF : SC_EOL_CR;
    } else if (SendScintilla(SCI_GETLINECOUNT) > 1) {
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, 0);
        if (SendScintilla(SCI_GETCHARAT, end) == '\r')
            mode = SendScintilla(SCI_GETCHARAT, end + 1) == '\n' ? SC_EOL_CRLF : SC_EOL_CR;
    }
    SendScintilla(SCI_SETEOLMODE, mode);
}

} // namespace vell::detail
