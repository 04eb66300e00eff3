#pragma once

#include "journal/JournalReader.h"
#include "platform/WorkProgress.h"
#include "shared/CharacterSet.h"

#include <memory>
#include <vector>

namespace vell {
class SourceBytes;
class TextControl;
} // namespace vell

namespace vell::journal {

// The text a journal's records make: the edits laid over the starting text
// in memory (a starting text of the document's own bytes read in the
// document's character set), then handed to the control in one load, made
// as the control takes it, so that the text is never held whole outside
// the control. The edits must fit the text (RecoveredJournal checks them).
class TextRebuild {
public:
    // A starting text left in its file (its layout alone) is read from
    // `source` as needed.
    TextRebuild(StartingText start, CharacterSet document, SourceBytes *source = nullptr);
    ~TextRebuild();
    TextRebuild(const TextRebuild &) = delete;
    TextRebuild &operator=(const TextRebuild &) = delete;

    // Lays the edits from the starting text's first on over it, in order,
    // consuming their texts. Each check placed at or after the starting
    // text is held against the text as it then stands: false at the first
    // that does not hold.
    bool replay(std::vector<Edit> &edits, const std::vector<PlacedCheck> &checks = {});
    // Makes `text` the result, once. With `source`, the file the starting
    // text was read from, the starting text is let go before the control
    // makes room for the text and read again as it is made, checked against
    // `expected`. Throws PlatformError, or std::bad_alloc when memory runs
    // short. `tick` is told the bytes handed to the control, and may stop
    // the load by throwing: the text is then as it was.
    void load(TextControl &text, SourceBytes *source = nullptr, const files::Fingerprint &expected = {},
              const ProgressTick &tick = {});

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// replay() without checks, then load().
void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits,
                 CharacterSet document = CharacterSet::Windows1252);

} // namespace vell::journal
