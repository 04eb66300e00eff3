#pragma once

#include "platform/WorkProgress.h"
#include "search/CaseFolding.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace vell {

// True where replace all, pass after pass, would never reach the end of
// the text: the replacement holds the sought text, folded by `mode`, at an
// offset of one unit or more, so each replacement makes a match that the
// next pass, starting one position after the last match, finds again; or
// the sought text is empty and the replacement is not.
bool replaceAllWouldNotEnd(QStringView sought, QStringView replacement, CaseMode mode);

// What the passes of replace all do to a text, computed over the one text
// in time proportional to its length and the replacements' length.
struct ReplaceAllPlan {
    std::int64_t replacements = 0;
    // The span [from, to) of the text that changes, and what replaces it.
    std::int64_t from = 0;
    std::int64_t to = 0;
    QString span;
    // Where the last replacement leaves the caret, in the new text.
    std::int64_t caret = 0;
};

// The passes, the first searching from 1-based position matchPos + 1. Each
// pass searches from one position after the start of the last match, as
// FindFrom on the texts folded by `mode`, and replaces the match. Where
// the passes would never end, each pass after a replacement resumes after
// the text just inserted instead (and an empty match also steps over the
// character it stood before), so every match of the text as it stood is
// replaced once. `tick` is told how far into the text the passes are, and
// may stop them by throwing.
// Lets go of a text of replace all's on a thread of its own when it is
// large: the system takes a tenth of a second a gigabyte to take its memory
// back, and the user, who stopped the command or waits for its message, is
// answered at once.
void letGoAside(QString &&text);

ReplaceAllPlan planReplaceAll(QStringView text, QStringView sought, QStringView replacement, CaseMode mode,
                              std::int64_t matchPos, const ProgressTick &tick = {});

} // namespace vell
