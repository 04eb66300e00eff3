#pragma once

#include "shared/CharacterSet.h"

#include <QString>

#include <cstdint>

namespace vell {

// The one record of shared variables; dialogs and commands talk only
// through it. Positions in the text are 64-bit so nothing breaks past
// character 32767.
struct EditorState {
    std::int16_t Modified = 0;
    std::int16_t SaveAbandoned = 0;
    QString CurrentPath;
    QString SearchText;
    std::int64_t MatchPos = 0;
    std::int16_t DialogAccepted = 0;
    std::int16_t ReplaceAccepted = 0;
    QString ReplaceText;
    std::int16_t CaseSensitive = 0;
    std::int16_t PrefRed = 0;
    std::int16_t PrefGreen = 0;
    std::int16_t PrefBlue = 0;
    QString PrefFontName;
    std::int16_t PrefFontSize = 0;
    QString PrefBold;
    QString PrefItalic;
    QString PrefPattern;
    QString PrefDirectory;
    // Ours: the character set the document was read in, and is saved in,
    // and whether its file began with the set's byte-order mark, which the
    // text never holds and Save writes first.
    CharacterSet characterSet = CharacterSet::Windows1252;
    bool byteOrderMark = false;
};

// The main window's own variables. Only the replace engine uses them; they
// stand beside the record so that the engine reaches them as it reaches the
// record, and so that whatever restores the record restores them too.
struct MainWindowFields {
    // Shown when a pass finds no further match.
    QString EndMessage;
    // Where the pointer grabbed the confirmation panel, in twips inside the
    // pressed control.
    float DragX = 0;
    float DragY = 0;
};

} // namespace vell
