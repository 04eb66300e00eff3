#pragma once

#include "journal/JournalReader.h"
#include "platform/WorkProgress.h"
#include "shared/CharacterSet.h"

#include <vector>

namespace vell {
class TextControl;
}

namespace vell::journal {

// Makes `text` the starting text with `edits` applied, in one load: the
// edits are laid over the starting text in memory, then the result goes to
// the control whole. A starting text of the document's own bytes is read in
// the document's character set. When the document is Windows-1252 and
// every character fits it, the text goes as the file's bytes through the
// Open command's own load. Consumes the starting text's blocks and the
// edits' texts. The edits must fit the text (RecoveredJournal checks them).
// Throws PlatformError. `tick` is told how far it has come, and may stop
// it by throwing: the text is then as it was.
void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits,
                 CharacterSet document = CharacterSet::Windows1252, const ProgressTick &tick = {});

} // namespace vell::journal
