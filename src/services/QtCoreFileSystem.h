#pragma once

#include "platform/FileSystem.h"

namespace vell {

// The real file system. Reads go through the system calls so that every
// failure keeps its exact cause, and so do replacements, written to a
// temporary file that is renamed over the old one, or in place from a copy
// (in the temporary folder, $TMPDIR, when the file's own takes no new
// file). Owner, access lists and extended attributes are carried with
// libacl and libattr. Names go to the system as their own bytes
// (decodeFileName, encodeFileName).
class QtCoreFileSystem : public FileSystem {
public:
    FileBytes readFile(const QString &path, std::int64_t maxBytes) override;
    std::unique_ptr<FileReader> openFile(const QString &path, std::int64_t maxBytes) override;
    FileStamp replaceFile(const QString &path, const std::function<void(const ByteWriter &write)> &produce) override;
    std::optional<FileStamp> stampOf(const QString &path) override;
    std::int64_t availableMemory() const override;
    void makePath(const QString &folder) override;
};

} // namespace vell
