#pragma once

#include "files/Fingerprint.h"
#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"
#include "shared/CharacterSet.h"

#include <QString>

#include <optional>

namespace vell {

class TextControl;

namespace files {

struct LoadedFile {
    CharacterSet characterSet;
    // Of the bytes read, which the text now stands on.
    Fingerprint fingerprint;
    // The file began with its character set's byte-order mark, which the
    // text does not hold.
    bool byteOrderMark = false;
    // Of the file as it was opened, before its bytes were read.
    std::optional<FileStamp> stamp;
};

// What a load holds at its peak besides the new text and the old one: the
// pieces on their way, in both forms, and the room left for the first edits.
constexpr std::int64_t LoadOverheadBytes = std::int64_t(8) << 20;

// What a first pass over a file's bytes finds: the size of the text they
// make in each character set they may be in, and whether they are UTF-8 or
// UTF-16.
struct Survey {
    std::int64_t bytes = 0;
    std::int64_t windows1252Text = 0; // the bytes of its UTF-8
    bool utf8 = true;                 // strict, and no character cut off at the end
    bool beyondAscii = false;
    bool utf8Mark = false; // begins with EF BB BF
    // Begins with FF FE or FE FF and is UTF-16 to its end.
    std::optional<CharacterSet> utf16;
    std::int64_t utf16Text = 0; // the bytes of the UTF-8 of what follows the mark
};

// The first pass of loadFile: stretches of at least `stretchBytes` (less in
// tests) read and counted on up to four threads at once, a character that
// two stretches share checked across them; the last stretch goes on to the
// file's end, wherever it has moved. Bytes that begin with a UTF-16 mark are
// checked as UTF-16 instead of UTF-8, which they cannot be. Throws the
// reader's errors.
constexpr std::int64_t SurveyStretchBytes = std::int64_t(8) << 20;
Survey surveyFile(const FileReader &reader, const ThreadStart &start = startThread,
                  std::int64_t stretchBytes = SurveyStretchBytes);

// Reads the file and makes it the whole text, or leaves the text exactly as
// it was, and tells the character set it was read in: UTF-16 when it begins
// with a UTF-16 mark and is UTF-16 to its end, UTF-8 when its bytes are
// UTF-8 (strict) and hold a character of several bytes or begin with its
// mark, Windows-1252 otherwise. A mark is left out of the text. The file is read twice, in pieces, never held whole: a
// first pass on a few threads finds its character set and the exact size of its text, the second makes the text. A file
// whose text would not fit in memory is refused with error 7 before the text is touched; a read that fails half-way is
// its error, and the text is as it was.
LoadedFile loadFile(TextControl &text, FileSystem &fs, const QString &path);

// Makes bytes in memory the whole text as loadFile does, in the character
// set they prove to be in, and tells it with their mark. Each block is let go once in the
// control. Running short of memory is error 7, and the text is as it was.
LoadedFile loadFileBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

// Makes bytes known to be Windows-1252 the whole text, decoded in pieces;
// each block is let go once in the control, so that they never sit in
// memory twice over. Running short of memory is error 7, and the text is
// as it was.
void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

} // namespace files
} // namespace vell
