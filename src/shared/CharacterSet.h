#pragma once

namespace vell {

// How a document's characters stand in its file. A document keeps the one
// its file was read in until New or the next Open, and Save writes in it.
enum class CharacterSet {
    // One byte, one character: new documents, the settings file, and every
    // file that is not UTF-8 or is ASCII only.
    Windows1252,
    // Files that are valid UTF-8 and hold at least one character of several
    // bytes.
    Utf8,
};

} // namespace vell
