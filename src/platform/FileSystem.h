#pragma once

#include "platform/PlatformError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

class Process;

// A system error code (errno) as the error the user is shown. An ENOENT
// whose folder is missing too is a missing path, not a missing file.
PlatformError errorFromErrno(int errnum, bool folderMissing = false);

// A file's bytes in blocks, so that whoever uses them can let go of each
// block once done with it instead of holding the whole file to the end.
struct FileBytes {
    static constexpr qsizetype BlockBytes = qsizetype(1) << 20;
    std::vector<QByteArray> blocks;

    std::int64_t size() const;
    QByteArray joined() const;
};

// What tells a file on disk from another one, and from itself once
// written, without reading it: which file it is, its size and the time of
// its last change.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNsecs = 0;

    bool operator==(const FileStamp &) const = default;
};

// A file open for reading in pieces, from several threads at once; closed
// when destroyed.
class FileReader {
public:
    virtual ~FileReader() = default;
    // The file's stamp as it was opened; none when the reader has none to
    // tell (bytes that are no file).
    virtual std::optional<FileStamp> stamp() const { return std::nullopt; }
    // The size the file had when it was opened. It may have grown since, or
    // be a file of the system's that tells 0 and holds more.
    virtual std::int64_t size() const = 0;
    // Up to `count` bytes from `offset` into `into`; fewer only at the end of
    // the file. Throws PlatformError.
    virtual qsizetype readAt(std::int64_t offset, char *into, qsizetype count) const = 0;
};

// Writes bytes to the file being replaced; throws PlatformError.
using ByteWriter = std::function<void(QByteArrayView bytes)>;

// Files are read whole or through a FileReader, and replaced whole; no
// handle outlives a call but a FileReader's.
// Every failure is a PlatformError with a number errorDescription knows.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The whole file, read before anything is done with it. Fails with
    // error 7 when it holds more than `maxBytes` or its bytes cannot be had.
    virtual FileBytes readFile(const QString &path, std::int64_t maxBytes) = 0;

    // The file open for reading, refused as readFile refuses it: missing,
    // not a regular file, more than `maxBytes` (error 7).
    virtual std::unique_ptr<FileReader> openFile(const QString &path, std::int64_t maxBytes) = 0;

    // Replaces the file with what `produce` writes, atomically: the bytes go
    // to a temporary file beside it, reach the disk, and only then take the
    // file's place. Until then the old file is untouched; on any failure,
    // or if `produce` throws, it stays as it was. The new file gets what
    // the old one had: its owner and group, permissions, access lists and
    // extended attributes. Where a new file could not be that same file (it
    // has other names, its owner or group cannot be given back, no new file
    // can be made in its folder), the file is written in place instead,
    // from a copy of the bytes made and synced first: `produce` failing
    // leaves it as it was, a failure while it is written is the error, and
    // the file is then left part written. A symbolic link stays and its
    // target is written. Only a regular file or a new name is replaced: a
    // folder, a pipe or a device there fails with error 75, stays as it was
    // and is never opened. Returns the stamp of the file written.
    virtual FileStamp replaceFile(const QString &path, const std::function<void(const ByteWriter &write)> &produce) = 0;

    // The stamp of the regular file the path names, its symbolic links
    // followed; none when nothing is there. Throws PlatformError when it
    // cannot be told.
    virtual std::optional<FileStamp> stampOf(const QString &path) = 0;

    // Bytes of memory the process can still take without the system running
    // short; a guide for refusing files too large to edit.
    virtual std::int64_t availableMemory() const = 0;

    // Creates the folder and any missing parents; an existing one is fine.
    virtual void makePath(const QString &folder) = 0;
};

// The largest file worth reading: the text made of it takes at least as
// much again.
std::int64_t editableSizeLimit(const FileSystem &fs);

} // namespace vell
