#pragma once

#include "textarea/core/NotifiedChanges.h"
#include "textarea/core/Utf8Pieces.h"

class QsciScintillaBase;

namespace vell {

// Replaces the whole document of `view` by the document bytes `next` hands
// over, in one undo step, keeping the bytes the new text shares with the
// old at its start and rewriting only the rest: giving back the same text
// changes nothing. `notified` is told what each change will be.
void replaceKeepingStart(QsciScintillaBase &view, const detail::Utf8Source &next, detail::NotifiedChanges &notified);

} // namespace vell
