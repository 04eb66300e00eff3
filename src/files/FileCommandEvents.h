#pragma once

#include "files/Fingerprint.h"
#include "shared/CharacterSet.h"

#include <QString>

namespace vell {

// What Open and Save tell of the text they leave: the bytes it now stands
// on, for whoever keeps unsaved text safe.
class FileCommandEvents {
public:
    virtual ~FileCommandEvents() = default;
    // The text is now exactly the bytes read from `path`, in `set`, after
    // the set's mark if `byteOrderMark`.
    virtual void textOpened(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                            bool byteOrderMark) = 0;
    // The text was written to `path` in `set`, and the file put in place.
    // `holdsText`: false when characters the set lacks were written as "?",
    // so that the file is not the text.
    virtual void textSaved(const QString &path, const files::Fingerprint &bytes, CharacterSet set, bool byteOrderMark,
                           bool holdsText) = 0;
};

} // namespace vell
