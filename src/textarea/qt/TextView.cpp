#include "textarea/qt/TextView.h"

#include "codecs/FileNames.h"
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

#include <new>

namespace vell::detail {

namespace {

// Menu shortcuts that QScintilla would otherwise claim before the menu.
const QKeyCombination menuChords[] = {
    Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C,       Qt::CTRL | Qt::Key_V,       Qt::CTRL | Qt::Key_P,
    Qt::Key_F3,           Qt::SHIFT | Qt::Key_Delete, Qt::SHIFT | Qt::Key_Insert, Qt::CTRL | Qt::Key_Insert,
    Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_D,       Qt::CTRL | Qt::Key_T,       Qt::CTRL | Qt::Key_U,
};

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
    // Clearing the command, not just Scintilla's key, lets the chord reach
    // the menu: SCI_CLEARCMDKEY alone still swallows it.
    for (QsciCommand *command : standardCommands()->commands()) {
        for (const QKeyCombination chord : menuChords) {
            if (command->key() == chord.toCombined())
                command->setKey(0);
            if (command->alternateKey() == chord.toCombined())
                command->setAlternateKey(0);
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
        stepOverBreak(bound->command());
        const bool deletes =
            bound->command() == QsciCommand::Delete || bound->command() == QsciCommand::DeleteWordLeft ||
            bound->command() == QsciCommand::DeleteWordRight || bound->command() == QsciCommand::DeleteWordRightEnd ||
            bound->command() == QsciCommand::DeleteLineLeft || bound->command() == QsciCommand::DeleteLineRight;
        if (deletes)
            userEdit(0, true, [&] { QsciScintilla::keyPressEvent(e); });
        else
            QsciScintilla::keyPressEvent(e);
        return;
    }
    const QString codes = raiseKeyPresses(typed);
    if (!owner_)
        return;
    // Scintilla's Tab indents a selection of several lines; here it types.
    if (codes == typed && typed != QLatin1String("\t")) {
        if (typed == QLatin1String("\r"))
            syncEolMode();
        if (typed == QLatin1String("\b"))
            stepOverBreak(QsciCommand::DeleteBack);
        userEdit(typed.size() * 3, typed == QLatin1String("\b"), [&] { QsciScintilla::keyPressEvent(e); });
        return;
    }
    e->accept();
    userEdit(codes.size() * 3, codes.contains(QChar(8)), [&] { typeCodes(codes); });
}

// A break ends a row as a line end ends a line, but it is no character of
// the text: a key that deletes or moves by characters steps over it first,
// so that it always deletes or passes a character.
void TextView::stepOverBreak(int command)
{
    if (!owner_ || !SendScintilla(SCI_GETSELECTIONEMPTY))
        return;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    auto byteAt = [&](long at) { return static_cast<unsigned char>(SendScintilla(SCI_GETCHARAT, at)); };
    auto breakAt = [&](long at) { return at >= 0 && byteAt(at) == 0xC2 && byteAt(at + 1) == 0x85; };
    switch (command) {
    case QsciCommand::DeleteBack:
    case QsciCommand::DeleteWordLeft:
    case QsciCommand::CharLeft:
    case QsciCommand::WordLeft:
        if (breakAt(caret - 2))
            SendScintilla(SCI_SETEMPTYSELECTION, caret - 2);
        break;
    case QsciCommand::Delete:
    case QsciCommand::DeleteWordRight:
    case QsciCommand::DeleteWordRightEnd:
    case QsciCommand::CharRight:
    case QsciCommand::WordRight:
        if (breakAt(caret))
            SendScintilla(SCI_SETEMPTYSELECTION, caret + 2);
        break;
    default: break;
    }
}

template <typename Edit> void TextView::userEdit(std::int64_t incoming, bool joins, Edit &&edit)
{
    if (!owner_) {
        edit();
        return;
    }
    owner_->userEditBegins(incoming, joins);
    try {
        edit();
    } catch (...) {
        if (owner_)
            owner_->userEditEnded();
        throw;
    }
    if (owner_)
        owner_->userEditEnded();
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
    rest.setCommitString(QString(), e->replacementStart(), e->replacementLength());
    QsciScintilla::inputMethodEvent(&rest);
    e->accept();
    userEdit(codes.size() * 3, codes.contains(QChar(8)), [&] { typeCodes(codes); });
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
            stepOverBreak(QsciCommand::DeleteBack);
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
