#pragma once

// An in-memory file system that fails on demand: a file that cannot be
// read, a disk that fills up, a folder that refuses new files, a rename
// that is refused, too little memory, a pipe or device in a file's place.
// Each file has a stamp: a number of its own, changed when another file
// takes its name, and a time, moved on by every write and touch.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

class FakeFileSystem : public FileSystem {
public:
    FileBytes readFile(const QString &path, std::int64_t maxBytes) override
    {
        const QByteArray &bytes = readable(path, maxBytes);
        FileBytes result;
        for (qsizetype at = 0; at < bytes.size(); at += blockBytes)
            result.blocks.push_back(bytes.mid(at, blockBytes));
        return result;
    }

    std::unique_ptr<FileReader> openFile(const QString &path, std::int64_t maxBytes) override
    {
        const QByteArray &bytes = readable(path, maxBytes);
        const auto half = readFailuresFrom.find(path);
        return std::make_unique<Reader>(bytes, half == readFailuresFrom.end() ? ReadFailure{} : *half, *stampOf(path));
    }

    std::optional<FileStamp> stampOf(const QString &path) override
    {
        stampsTaken.push_back(path);
        if (!files.contains(path))
            return std::nullopt;
        return FileStamp{1, inodes.value(path), files[path].size(), times.value(path)};
    }

    FileStamp replaceFile(const QString &path, const std::function<void(const ByteWriter &)> &produce) override
    {
        replaceAttempts.push_back(path);
        if (auto failure = createFailures.value(path))
            throw PlatformError(failure);
        if (!folders.contains(folderOf(path)))
            throw PlatformError(error::PathNotFound);
        if (nodes.contains(path))
            throw PlatformError(error::PathFileAccess);
        // The temporary file beside the target; the target itself is
        // touched only by the rename at the end.
        QByteArray temporary;
        produce([&](QByteArrayView bytes) {
            if (diskFullAfter && temporary.size() + bytes.size() > *diskFullAfter) {
                temporary.append(bytes.first(std::max<qsizetype>(0, *diskFullAfter - temporary.size())));
                throw PlatformError(error::DiskFull);
            }
            temporary.append(bytes);
            ++writeCalls;
        });
        if (renameFailure)
            throw PlatformError(renameFailure);
        files[path] = temporary;
        inodes[path] = ++lastInode;
        times[path] = ++clock;
        replaced.push_back(path);
        return *stampOf(path);
    }

    std::int64_t availableMemory() const override { return memory; }

    void makePath(const QString &folder) override
    {
        if (makePathFailure)
            throw PlatformError(makePathFailure);
        for (QString f = folder; !f.isEmpty() && f != QLatin1String("/"); f = folderOf(f))
            folders.insert(f);
    }

    // Adds a file, and its folder, or writes over it, as another program
    // would.
    void put(const QString &path, const QByteArray &bytes)
    {
        files[path] = bytes;
        if (!inodes.contains(path))
            inodes[path] = ++lastInode;
        times[path] = ++clock;
        folders.insert(folderOf(path));
    }
    // Another file with these bytes renamed over it.
    void replaceBehind(const QString &path, const QByteArray &bytes)
    {
        put(path, bytes);
        inodes[path] = ++lastInode;
    }
    // Its time moved on, its bytes as they were.
    void touch(const QString &path) { times[path] = ++clock; }
    void remove(const QString &path)
    {
        files.remove(path);
        inodes.remove(path);
        times.remove(path);
    }

    static QString folderOf(const QString &path) { return QFileInfo(path).path(); }

    // A file's bytes, once its read is counted and its failures raised.
    const QByteArray &readable(const QString &path, std::int64_t maxBytes)
    {
        reads.push_back(path);
        if (auto failure = readFailures.value(path))
            throw PlatformError(failure);
        if (nodes.contains(path))
            throw PlatformError(error::PathFileAccess);
        if (!files.contains(path))
            throw PlatformError(folders.contains(folderOf(path)) ? error::FileNotFound : error::PathNotFound);
        const QByteArray &bytes = files[path];
        if (bytes.size() > maxBytes)
            throw PlatformError(error::OutOfMemory);
        return bytes;
    }

    QMap<QString, QByteArray> files;
    QSet<QString> folders;
    // Pipes and devices: neither read nor replaced.
    QSet<QString> nodes;
    // Error numbers; 0: no failure.
    QMap<QString, int> readFailures;
    QMap<QString, int> createFailures;
    // A read that reaches `offset` fails with error `number`, once
    // `spared` such reads have gone well (those of a first pass over the
    // file, say).
    struct ReadFailure {
        qsizetype offset = -1;
        int number = 0;
        int spared = 0;
    };
    QMap<QString, ReadFailure> readFailuresFrom;
    int renameFailure = 0;
    int makePathFailure = 0;
    std::optional<qsizetype> diskFullAfter;
    std::int64_t memory = std::int64_t(1) << 40;
    // Small, odd blocks, so that every piece boundary gets crossed.
    qsizetype blockBytes = 4099;

    std::vector<QString> reads;
    std::vector<QString> stampsTaken;
    QMap<QString, std::uint64_t> inodes;
    QMap<QString, std::int64_t> times;
    std::uint64_t lastInode = 0;
    std::int64_t clock = 0;

    class Reader : public FileReader {
    public:
        Reader(QByteArray bytes, ReadFailure failure, FileStamp stamp = {})
            : bytes_(std::move(bytes)), failure_(failure), stamp_(stamp)
        {
        }
        std::int64_t size() const override { return bytes_.size(); }
        std::optional<FileStamp> stamp() const override { return stamp_; }
        qsizetype readAt(std::int64_t offset, char *into, qsizetype count) const override
        {
            if (failure_.number && failure_.offset >= 0 && offset + count > failure_.offset &&
                reachedFailure_++ >= failure_.spared)
                throw PlatformError(failure_.number);
            const qsizetype n = std::clamp<qsizetype>(bytes_.size() - qsizetype(offset), 0, count);
            std::copy_n(bytes_.constData() + offset, n, into);
            return n;
        }

    private:
        QByteArray bytes_;
        ReadFailure failure_;
        FileStamp stamp_;
        mutable std::atomic<int> reachedFailure_ = 0;
    };
    std::vector<QString> replaceAttempts;
    std::vector<QString> replaced;
    int writeCalls = 0;
};

} // namespace vell
