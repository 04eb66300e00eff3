#pragma once

#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"
#include "shared/CharacterSet.h"

#include <cstdint>

namespace vell {

class TextControl;

namespace files {

// The mark that begins a file of `set` that has one; none in Windows-1252.
QByteArrayView byteOrderMark(CharacterSet set);

// Writes the whole text as bytes of `set`, piece by piece, exactly as it
// stands, after the set's mark if `byteOrderMark` (always in UTF-16), and
// returns how many characters the set could not hold (written "?"; always
// 0 in UTF-8 and UTF-16).
std::int64_t writeText(const TextControl &text, CharacterSet set, bool byteOrderMark, const ByteWriter &write,
                       const ThreadStart &start = startThread);

} // namespace files
} // namespace vell
