#pragma once

namespace vell {

// How a document's characters stand in its file. A document keeps the one
// its file was read in until New or the next Open, and Save writes in it.
enum class CharacterSet {
    // One byte, one character: new documents, the settings file, and every
    // file that is not UTF-8 or is ASCII only.
    Windows1252,
    // Files that are valid UTF-8 and hold at least one character of several
    // bytes, or begin with its byte-order mark.
    Utf8,
    // Files that begin with the UTF-16 byte-order mark of their byte order
    // and are UTF-16 to their end. Such a document always keeps its mark.
    Utf16LittleEndian,
    Utf16BigEndian,
};

inline bool isUtf16(CharacterSet set)
{
    return set == CharacterSet::Utf16LittleEndian || set == CharacterSet::Utf16BigEndian;
}

} // namespace vell
