#pragma once

#include "platform/PlatformError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vell {

// A file's bytes, read where asked: up to `length` from `offset`, fewer at
// its end.
class SourceBytes {
public:
    virtual ~SourceBytes() = default;
    virtual QByteArray read(std::int64_t offset, std::int64_t length) = 0;
};

// One journal, open and locked by this process for as long as the object
// lives: no other process takes it meanwhile, and a process that ends, even
// killed, lets go of it. One thread at a time uses it. Every failure is a
// PlatformError with a number errorDescription knows.
class JournalFile {
public:
    // Closes the file, letting go of the lock; the file stays.
    virtual ~JournalFile() = default;

    virtual QString name() const = 0;
    virtual std::int64_t size() const = 0;
    // Up to `length` bytes from `offset`; fewer at the end of the file.
    virtual QByteArray read(std::int64_t offset, std::int64_t length) const = 0;
    // A failure may leave part of the bytes written.
    virtual void append(QByteArrayView bytes) = 0;
    // Whatever was appended is on the disk when this returns.
    virtual void sync() = 0;
    virtual void truncate(std::int64_t length) = 0;
    // Deletes the file for good. The object then holds nothing.
    virtual void remove() = 0;
    // Renames the file out of the journals' way, so that no start offers it
    // again; its bytes stay for whoever wants to look at them.
    virtual void setAside() = 0;
    // Takes the place of `old`, a journal of the same storage, in one
    // rename: a start finds this one under old's name from then on, and
    // old's bytes are gone once `old` is closed.
    virtual void replace(JournalFile &old) = 0;

    // Makes beside the journal a copy of the document's file at `path` that
    // shares the file's blocks, where the file system can (a clone, which
    // costs no disk); false where it cannot. The clone goes with the
    // journal: deleted, set aside or replaced with it.
    virtual bool cloneSource(const QString &path) = 0;
    // The clone's bytes, handed over in blocks; throws when there is none.
    virtual void readClone(const std::function<void(QByteArray block)> &sink) const = 0;
    // The clone, to read where asked; throws when there is none.
    virtual std::unique_ptr<SourceBytes> openClone() const = 0;
};

class JournalStorage {
public:
    virtual ~JournalStorage() = default;

    // A new, empty journal, which only the user may read or write, in the
    // journals' folder (made, for the user alone, when missing).
    virtual std::unique_ptr<JournalFile> create() = 0;
    // A new, empty journal made as create() makes one, under a name no start
    // takes, to replace() a journal once whole (a fresh journal written
    // aside). One left behind by a crash is deleted by a later
    // takeAbandoned().
    virtual std::unique_ptr<JournalFile> createReplacement() = 0;

    // The journals that no running process holds, each now held by this
    // one, the one changed last first.
    virtual std::vector<std::unique_ptr<JournalFile>> takeAbandoned() = 0;

    // The document's own file as it stands now, handed over in blocks: the
    // journal keeps a copy of the bytes that the edits apply to.
    virtual void readSource(const QString &path, const std::function<void(QByteArray block)> &sink) = 0;
    // The same file, to read where asked.
    virtual std::unique_ptr<SourceBytes> openSource(const QString &path) = 0;
};

} // namespace vell
