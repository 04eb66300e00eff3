#pragma once

#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vell {

class TextControl;

namespace files {

// The open and save dialogs' filter, from its six pieces.
QString dialogFilter();

// "Erreur 53 !"
QString errorTitle(int number);

// The largest file worth reading: the text made of it takes at least as
// much again.
std::int64_t editableSizeLimit(const FileSystem &fs);

// Reads the file whole and makes its bytes the whole text, or leaves the
// text exactly as it was. A file whose bytes and text would not fit in
// memory together is refused with error 7 before the text is touched.
void loadFile(TextControl &text, FileSystem &fs, const QString &path);

// Makes the file's bytes the whole text, decoded in pieces; each block is
// let go once in the control, so that the file never sits in memory twice
// over. Running short of memory is error 7, and the text is as it was.
void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start = startThread);

// Writes the whole text as bytes, piece by piece, exactly as it stands, and
// returns how many characters the code page could not hold (written "?").
std::int64_t writeText(const TextControl &text, const ByteWriter &write, const ThreadStart &start = startThread);

} // namespace files
} // namespace vell
