#pragma once

#include "files/Fingerprint.h"
#include "platform/FileSystem.h"

#include <QString>

namespace vell::files {

// What the document's file was when it was read or last written: the text
// stands on those bytes.
struct KnownFile {
    QString path;
    FileStamp stamp;
    Fingerprint fingerprint;
};

enum class DiskChange {
    None,       // the same bytes, the file perhaps only touched
    Changed,    // other bytes, or another file in its place with them
    Gone,       // no file there any more
    Unreadable, // a file there whose bytes cannot be had
};

// Whether the file still holds what `known` says. Costs a look at the file
// when its stamp is as known, a read of it only when the stamp differs but
// not the size; `now` gets the stamp seen.
DiskChange changeOnDisk(FileSystem &fs, const KnownFile &known, FileStamp &now);

} // namespace vell::files
