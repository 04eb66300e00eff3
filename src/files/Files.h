#pragma once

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

// The largest file worth reading: its bytes, and the text made of them in
// the text control, up to two bytes a character, must fit together.
std::int64_t editableSizeLimit(const FileSystem &fs);

// Makes the file's bytes the whole text, decoded in pieces; each block is
// let go once in the control, so that the file never sits in memory twice
// over. Running short of memory is error 7.
void loadBytes(TextControl &text, FileBytes bytes);

// Writes the whole text as bytes, piece by piece, exactly as it stands, and
// returns how many characters the code page could not hold (written "?").
std::int64_t writeText(const TextControl &text, const ByteWriter &write);

} // namespace files
} // namespace vell
