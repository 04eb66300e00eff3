#include "textarea/qt/TextView.h"

#include "textarea/core/DisplayRules.h"
#include "textarea/core/Graphemes.h"

#include <Qsci/qscicommand.h>

#include <algorithm>

// How the caret and the selection step: over a break as over no
// character, over a character as a reader sees it.
namespace vell::detail {

namespace {

bool isBreak(const char *p)
{
    return DisplayRules::isBreakAt(p);
}

// How many breaks inside one word a word key passes at most.
constexpr int WordBreaksPassed = 64;

} // namespace

// A break ends a row as a line end ends a line, but it is no character of
// the text: a key that moves or deletes by words steps over it first, so
// that it always passes or deletes a word.
void TextView::stepOverBreak(int command)
{
    if (!owner_)
        return;
    const bool deletes = command == QsciCommand::DeleteWordLeft || command == QsciCommand::DeleteWordRight;
    if (deletes && !SendScintilla(SCI_GETSELECTIONEMPTY))
        return;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long anchor = SendScintilla(SCI_GETANCHOR);
    auto breakAt = [&](long at) {
        return at >= 0 && at + 2 <= SendScintilla(SCI_GETLENGTH) &&
               isBreak(reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, at, 2)));
    };
    // The word key moves from the caret, the anchor where it was.
    auto stepTo = [&](long at) { select(deletes ? at : anchor, at); };
    switch (command) {
    case QsciCommand::DeleteWordLeft:
    case QsciCommand::WordLeft:
    case QsciCommand::WordLeftExtend:
        if (breakAt(caret - 2))
            stepTo(caret - 2);
        break;
    case QsciCommand::DeleteWordRight:
    case QsciCommand::WordRight:
    case QsciCommand::WordRightExtend:
        if (breakAt(caret))
            stepTo(caret + 2);
        break;
    default: break;
    }
}

// A run without a separator is cut inside a word, and Scintilla stops there
// as at a line end: the word keys pass such a break as they pass a wrap,
// their move made again from past it.
bool TextView::wordAcrossCut(int command)
{
    const bool right = command == QsciCommand::WordRight || command == QsciCommand::WordRightExtend ||
                       command == QsciCommand::DeleteWordRight;
    const bool left = command == QsciCommand::WordLeft || command == QsciCommand::WordLeftExtend ||
                      command == QsciCommand::DeleteWordLeft;
    const bool deletes = command == QsciCommand::DeleteWordRight || command == QsciCommand::DeleteWordLeft;
    if (!owner_ || (!right && !left) || (deletes && !SendScintilla(SCI_GETSELECTIONEMPTY)))
        return false;
    const long length = SendScintilla(SCI_GETLENGTH);
    // A break between two word characters.
    auto insideWord = [&](long at) {
        return at > 0 && at + 2 < length &&
               isBreak(reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, at, 2))) &&
               SendScintilla(SCI_WORDSTARTPOSITION, at, 1) < at &&
               SendScintilla(SCI_WORDENDPOSITION, at + 2, 1) > at + 2;
    };
    const long anchor = SendScintilla(SCI_GETANCHOR);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long row = SendScintilla(SCI_LINEFROMPOSITION, caret);
    if (!insideWord(right ? SendScintilla(SCI_GETLINEENDPOSITION, row) : SendScintilla(SCI_POSITIONFROMLINE, row) - 2))
        return false;
    select(caret, caret);
    long to = caret;
    // Scintilla stops before such a break, or passes it as a space and stops
    // just after it. A run of megabytes without a separator is passed a few
    // kilobytes a key, so that no key costs more than a few rows.
    for (int passed = 0; passed < WordBreaksPassed; ++passed) {
        SendScintilla(right ? SCI_WORDRIGHT : SCI_WORDLEFT);
        to = SendScintilla(SCI_GETCURRENTPOS);
        if (right && insideWord(to))
            select(to + 2, to + 2);
        else if (insideWord(to - 2))
            select(right ? to : to - 2, right ? to : to - 2);
        else
            break;
    }
    if (deletes) {
        select(caret, to);
        userEdit(0, true, [&] { SendScintilla(SCI_CLEAR); });
        return true;
    }
    const bool extend = command == QsciCommand::WordRightExtend || command == QsciCommand::WordLeftExtend;
    select(extend ? anchor : to, to);
    SendScintilla(SCI_SCROLLCARET);
    SendScintilla(SCI_CHOOSECARETX);
    return true;
}

// The characters as a reader sees them around `at`: its row and the one
// after or before it, which start and end between characters. A row holds
// at most LongLine bytes, so this costs the same in any line.
detail::Graphemes TextView::charactersAround(long at, Direction direction, long &from) const
{
    const long line = SendScintilla(SCI_LINEFROMPOSITION, at);
    const long first = direction == Direction::Forward ? line : std::max(0L, line - 1);
    const long last = direction == Direction::Forward ? line + 1 : line;
    from = SendScintilla(SCI_POSITIONFROMLINE, first);
    const long to = last + 1 < SendScintilla(SCI_GETLINECOUNT) ? SendScintilla(SCI_POSITIONFROMLINE, last + 1)
                                                               : SendScintilla(SCI_GETLENGTH);
    const auto *bytes = reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, from, to - from));
    return detail::Graphemes(QByteArrayView(bytes, to - from));
}

// Left and Right, and their Shift forms, pass a whole character, and a
// break as no character: across a cut as across a wrap.
bool TextView::moveByCharacter(int command)
{
    const bool right = command == QsciCommand::CharRight || command == QsciCommand::CharRightExtend;
    const bool left = command == QsciCommand::CharLeft || command == QsciCommand::CharLeftExtend;
    if (!owner_ || (!right && !left))
        return false;
    const bool extend = command == QsciCommand::CharRightExtend || command == QsciCommand::CharLeftExtend;
    const long anchor = SendScintilla(SCI_GETANCHOR);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    long to = 0;
    if (!extend && anchor != caret) {
        // A selection collapses to its end on that side.
        to = right ? std::max(anchor, caret) : std::min(anchor, caret);
    } else {
        long from = 0;
        const detail::Graphemes around =
            charactersAround(caret, right ? Direction::Forward : Direction::Backward, from);
        to = from + (right ? around.after(caret - from) : around.before(caret - from));
    }
    select(extend ? anchor : to, to);
    SendScintilla(SCI_SCROLLCARET);
    SendScintilla(SCI_CHOOSECARETX);
    return true;
}

// Delete and Backspace take a whole character (Backspace only the last mark
// of a letter with combining marks), never a break, and so does a character
// typed over the text: what they take is selected first when it is not what
// Scintilla takes, and the key then deletes or replaces the selection.
void TextView::selectDeleted(Direction direction, Overtyping overtyping)
{
    if (!owner_ || !SendScintilla(SCI_GETSELECTIONEMPTY))
        return;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    long from = 0;
    const detail::Graphemes around = charactersAround(caret, direction, from);
    const detail::Graphemes::Span span =
        direction == Direction::Forward ? around.deletedForward(caret - from) : around.deletedBackward(caret - from);
    const long start = from + long(span.from);
    const long end = from + long(span.to);
    if (start == end)
        return;
    // Typing over a line end puts the character before it.
    const auto first = static_cast<char>(SendScintilla(SCI_GETCHARAT, start));
    if (overtyping == Overtyping::Yes && (first == '\r' || first == '\n'))
        return;
    const bool asScintilla = direction == Direction::Forward
                                 ? start == caret && end == SendScintilla(SCI_POSITIONAFTER, caret)
                                 : end == caret && start == SendScintilla(SCI_POSITIONBEFORE, caret);
    if (!asScintilla)
        select(end, start);
}

// Scintilla puts the caret by its x between any two code points: Up, Down
// or a click may land inside a character as a reader sees it. Each end of
// the selection goes back to the start of that character then.
void TextView::keepSelectionBetweenCharacters()
{
    if (!owner_)
        return;
    auto between = [&](long at) {
        long from = 0;
        const detail::Graphemes around = charactersAround(at, Direction::Backward, from);
        return around.between(at - from) ? at : from + long(around.before(at - from));
    };
    const long anchor = SendScintilla(SCI_GETANCHOR);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long kept = between(caret);
    const long keptAnchor = anchor == caret ? kept : between(anchor);
    if (kept != caret || keptAnchor != anchor)
        select(keptAnchor, kept);
}

// SCI_SETSEL would repaint the whole view, a millisecond and more.
void TextView::select(long anchor, long caret)
{
    SendScintilla(SCI_SETANCHOR, anchor);
    SendScintilla(SCI_SETCURRENTPOS, caret);
}

} // namespace vell::detail
