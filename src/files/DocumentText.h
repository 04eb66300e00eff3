#pragma once

#include "shared/CharacterSet.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace vell::files {

// The text a document's file bytes make, in UTF-8, as an open makes it: the
// mark left out, UTF-16 and Windows-1252 decoded. Each block is let go once
// converted. None when the bytes are not of that form after all (a mark
// missing, UTF-16 cut or unpaired).
std::optional<std::vector<QByteArray>> documentText(std::vector<QByteArray> blocks, CharacterSet set,
                                                    bool byteOrderMark);

} // namespace vell::files
