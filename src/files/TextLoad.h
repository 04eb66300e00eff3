#pragma once

#include "files/Fingerprint.h"
#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"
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

// Reads the file whole and makes it the whole text, or leaves the text
// exactly as it was, and tells the character set it was read in: UTF-8
// when its bytes are UTF-8 (strict) and hold a character of several bytes,
// Windows-1252 otherwise. A file whose bytes and text would not fit in
// memory together is refused with error 7 before the text is touched.
LoadedFile loadFile(TextControl &text, FileSystem &fs, const QString &path);

// Makes a file's bytes the whole text as loadFile does, in the character
// set they prove to be in, and tells it: a UTF-8 file's bytes go in as they
// are, each block once checked, and are held to the end (a file found not
// to be UTF-8 late is decoded from them, read once); any other file's are
// decoded in pieces. Running short of memory is error 7, and the text is as
// it was.
CharacterSet loadFileBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

// Makes bytes known to be Windows-1252 the whole text, decoded in pieces;
// each block is let go once in the control, so that they never sit in
// memory twice over. Running short of memory is error 7, and the text is
// as it was.
void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

} // namespace files
} // namespace vell
