#pragma once

#include "journal/JournalReader.h"

#include <vector>

namespace vell {
class TextControl;
}

namespace vell::journal {

// Makes `text` the starting text with `edits` applied, in one load: the
// edits are laid over the starting text in memory, then the result goes to
// the control whole. When every character fits the document's code page,
// it goes as the file's bytes through the Open command's own load.
// Consumes the starting text's blocks and the edits' texts. The edits must
// fit the text (RecoveredJournal checks them). Throws PlatformError.
void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits);

} // namespace vell::journal
