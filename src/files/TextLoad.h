#pragma once

#include "files/Fingerprint.h"
#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"
#include "platform/WorkProgress.h"
#include "shared/CharacterSet.h"

#include <QString>

namespace vell {

class TextControl;

namespace files {

struct LoadedFile {
    CharacterSet characterSet;
    // Of the bytes read, which the text now stands on.
    Fingerprint fingerprint;
};

// What a load holds at its peak besides the new text and the old one: the
// pieces on their way, in both forms, and the room left for the first edits.
constexpr std::int64_t LoadOverheadBytes = std::int64_t(8) << 20;

// What a first pass over a file's bytes finds: the size of the text they
// make in either character set, and whether they are UTF-8.
struct Survey {
    std::int64_t bytes = 0;
    std::int64_t windows1252Text = 0; // the bytes of its UTF-8
    bool utf8 = true;                 // strict, and no character cut off at the end
    bool beyondAscii = false;
};

// The first pass of loadFile: stretches of at least `stretchBytes` (less in
// tests) read and counted on up to four threads at once, a character that
// two stretches share checked across them; the last stretch goes on to the
// file's end, wherever it has moved. Throws the reader's errors. `tick`
// is told the bytes counted, of the file's size, and may stop the survey
// by throwing: the helper threads then end at their next read.
constexpr std::int64_t SurveyStretchBytes = std::int64_t(8) << 20;
Survey surveyFile(const FileReader &reader, const ThreadStart &start = startThread,
                  std::int64_t stretchBytes = SurveyStretchBytes, const ProgressTick &tick = {});

// Reads the file and makes it the whole text, or leaves the text exactly as
// it was, and tells the character set it was read in: UTF-8 when its bytes
// are UTF-8 (strict) and hold a character of several bytes, Windows-1252
// otherwise. The file is read twice, in pieces, never held whole: a first
// pass on a few threads finds its character set and the exact size of its
// text, the second makes the text. A file whose text would not fit in
// memory is refused with error 7 before the text is touched; a read that
// fails half-way is its error, and the text is as it was. `tick` is told
// how far both passes have come, and may stop the load by throwing: the
// text is then as it was too.
LoadedFile loadFile(TextControl &text, FileSystem &fs, const QString &path, const ProgressTick &tick = {});

// Makes bytes in memory the whole text as loadFile does, in the character
// set they prove to be in, and tells it. Each block is let go once in the
// control. Running short of memory is error 7, and the text is as it was.
CharacterSet loadFileBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

// Makes bytes known to be Windows-1252 the whole text, decoded in pieces;
// each block is let go once in the control, so that they never sit in
// memory twice over. Running short of memory is error 7, and the text is
// as it was. `tick` is told the bytes of text handed to the control, and
// may stop the load by throwing: the text is then as it was too.
void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread,
               const ProgressTick &tick = {});

} // namespace files
} // namespace vell
