#pragma once

#include "journal/JournalFormat.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace vell::journal {

// A starting text found whole in a journal: its bytes, checked against the
// fingerprint recorded when it was complete.
struct StartingText {
    BaseEncoding encoding = BaseEncoding::DocumentBytes;
    std::vector<QByteArray> blocks;
    files::Fingerprint fingerprint;
    // The edits before this one are already part of it.
    std::int64_t editsBefore = 0;
    // Or, when its blocks stay in their file, to be read again as needed:
    // each block's size, the leading bytes that end the character before it
    // (UTF-8), and the units from there on.
    struct Layout {
        std::vector<qsizetype> sizes;
        std::vector<qsizetype> skips;
        std::vector<std::int64_t> units;
    };
    std::optional<Layout> layout;
};

// A check, and where it stands: after the first `afterEdits` edits.
struct PlacedCheck {
    std::size_t afterEdits = 0;
    Check check;
};

// Everything a journal holds up to its last whole record.
struct JournalContents {
    Header header;
    std::vector<Edit> edits;
    std::vector<PlacedCheck> checks;
    // The last starting text completed, if any.
    std::optional<StartingText> base;
    std::uint32_t lastGeneration = 0;
    std::int64_t goodEnd = 0;
    bool tornTail = false;
};

enum class ReadOutcome {
    Read,
    NotAJournal,  // no magic, no version of ours, or no readable header
    NewerVersion, // written by a later editor, which can read it
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::NotAJournal;
    JournalContents contents;
};

ReadResult readJournal(const JournalFile &file);

} // namespace vell::journal
