#pragma once

#include <QKeyCombination>

#include <span>

namespace vell::detail {

// What a key of the text area does. The widget under it knows far more
// commands (delete the line, change the case, transpose, zoom...): only
// these keep keys, those of a plain text area, and every other loses its
// own. The values are the widget's own numbers for its commands.
enum class TextKey : int {
    LineDown = 2300,
    LineDownExtend = 2301,
    LineUp = 2302,
    LineUpExtend = 2303,
    CharLeft = 2304,
    CharLeftExtend = 2305,
    CharRight = 2306,
    CharRightExtend = 2307,
    WordLeft = 2308,
    WordLeftExtend = 2309,
    WordRight = 2310,
    WordRightExtend = 2311,
    Home = 2312,
    HomeExtend = 2313,
    LineEnd = 2314,
    LineEndExtend = 2315,
    DocumentStart = 2316,
    DocumentStartExtend = 2317,
    DocumentEnd = 2318,
    DocumentEndExtend = 2319,
    PageUp = 2320,
    PageUpExtend = 2321,
    PageDown = 2322,
    PageDownExtend = 2323,
    SelectAll = 2013,
    Delete = 2180,
    DeleteBack = 2326,
    DeleteWordLeft = 2335,
    DeleteWordRight = 2336,
    Undo = 2176,
    Redo = 2011,
    Cut = 2177,
    Copy = 2178,
    Paste = 2179,
    ToggleOvertype = 2324,
    Newline = 2329,
    Tab = 2327,
};

inline constexpr QKeyCombination NoKey{Qt::Key_unknown};

// A key and the command it runs; `alternate` NoKey when it has one key
// only.
struct TextKeyBinding {
    TextKey command;
    QKeyCombination key;
    QKeyCombination alternate = NoKey;
};

// Every key the text area takes for itself. The menus' chords are not
// among them (Ctrl+X, Ctrl+C, Ctrl+V cut, copy and paste through the menu);
// Home and End keep to the row, Up and Down move by rows, as in a wrapped
// paragraph.
std::span<const TextKeyBinding> textKeys();

// The command bound to a key of the table (modifiers included), null if none.
const TextKeyBinding *textKeyFor(QKeyCombination key);

} // namespace vell::detail
