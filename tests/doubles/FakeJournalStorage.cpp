/*
 * Keeps journals, sources and clones in maps on one shared disk object, which several storages use
 * at once, each under a process number of its own. A storage hands out file handles that hold only
 * a name and a process number and look the journal up again at each call, so a rename, removal or
 * power cut shows through at once. One mutex guards all of the disk's state; methods ending in
 * Locked expect it held, the other disk methods take it themselves. Calls that change a journal
 * first ask whether their process is dead, then count towards a planned power cut, and only then
 * touch the bytes.
 */
#include "FakeJournalStorage.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

namespace vell {

namespace {

// Bytes of the disk's sources or clones as they stand at each read.
class FakeSourceBytes : public SourceBytes {
public:
    // The member pointer chooses which of the disk's maps to read, sources or clones, so one class
    // serves both openSource and openClone. Nothing is looked up here: opening a missing file
    // succeeds and the first read throws.
    FakeSourceBytes(FakeJournalDisk &disk, std::map<QString, QByteArray> FakeJournalDisk::*files, const QString &key)
        : disk_(disk), files_(files), key_(key)
    {
    }

    QByteArray read(std::int64_t offset, std::int64_t length) override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        const auto &files = disk_.*files_;
        auto it = files.find(key_);
        // A set sourceFailure wins over a missing file and applies to clones as well as sources.
        if (it == files.end() || disk_.sourceFailure)
            throw PlatformError(disk_.sourceFailure ? disk_.sourceFailure : int(error::FileNotFound));
        return it->second.mid(qsizetype(offset), qsizetype(length));
    }

private:
    FakeJournalDisk &disk_;
    std::map<QString, QByteArray> FakeJournalDisk::*files_;
    QString key_;
};

// An open journal as one process sees it. It owns no bytes: the entry in the disk's map outlives
// the handle, and destroying the handle only gives up the hold.
class FakeJournalFile : public JournalFile {
public:
    FakeJournalFile(FakeJournalDisk &disk, int process, const QString &name)
        : disk_(disk), process_(process), name_(name)
    {
    }

    ~FakeJournalFile() override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        auto it = disk_.journals.find(name_);
        // The holder is compared because the process may have been killed and the journal taken
        // since by another one, whose hold must stay. The entry may also be gone, after remove or
        // setAside.
        if (it != disk_.journals.end() && it->second.holder == process_)
            it->second.holder = 0;
        disk_.changedLocked();
    }

    QString name() const override { return name_; }
    const QString &key() const { return name_; }

    std::int64_t size() const override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        return journal().bytes.size();
    }

    QByteArray read(std::int64_t offset, std::int64_t length) const override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        return journal().bytes.mid(qsizetype(offset), qsizetype(length));
    }

    void append(QByteArrayView bytes) override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        // The order matters: a dead process's call returns before it is counted, so it can't use
        // up an operation of a planned power cut.
        if (gone() || disk_.operationLocked())
            return;
        if (disk_.shortOfMemory)
            throw std::bad_alloc();
        FakeJournalDisk::Journal &j = journal();
        qsizetype fits = bytes.size();
        // A write that doesn't fit is torn, not refused: with 10 bytes left, an append of 16
        // stores the first 10, leaves 0 and then throws DiskFull. The caller finds that partial
        // tail in the journal.
        if (disk_.spaceLeft)
            fits = std::min(fits, *disk_.spaceLeft);
        j.bytes.append(bytes.first(fits));
        if (disk_.spaceLeft)
            *disk_.spaceLeft -= fits;
        // The disk's clock gives each append a higher number, by which takeAbandoned orders the
        // journals.
        j.changed = ++disk_.clock;
        disk_.changedLocked();
        disk_.operationDoneLocked();
        if (fits < bytes.size())
            throw PlatformError(error::DiskFull);
    }

    void sync() override
    {
        std::unique_lock<std::mutex> lock(disk_.mutex_);
        if (disk_.syncsHang) {
            ++disk_.syncsWaiting;
            disk_.changedLocked();
            // The wait releases the mutex, so other threads can go on using the disk, and tests
            // can see the hung sync counted, while this one hangs.
            disk_.changed_.wait(lock, [&] { return !disk_.syncsHang; });
            --disk_.syncsWaiting;
        }
        // Checked after the wait, since the process may have been killed or the power cut while
        // the sync hung. The journal is looked up only after this for the same reason.
        if (gone() || disk_.operationLocked())
            return;
        if (disk_.syncFailure)
            throw PlatformError(disk_.syncFailure);
        FakeJournalDisk::Journal &j = journal();
        // Takes in all bytes written so far, those appended during a hang included. A failing sync
        // throws before this line and leaves the synced length as it was.
        j.synced = j.bytes.size();
        ++j.syncs;
        disk_.changedLocked();
        disk_.operationDoneLocked();
    }

    void truncate(std::int64_t length) override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (gone() || disk_.operationLocked())
            return;
        FakeJournalDisk::Journal &j = journal();
        if (length < j.bytes.size()) {
            if (disk_.spaceLeft)
                *disk_.spaceLeft += j.bytes.size() - qsizetype(length);
            j.bytes.truncate(qsizetype(length));
        }
        // Keeps synced within the journal's size: cutting a journal with 60 synced bytes down to
        // 40 leaves 40 synced. A length beyond the end changes nothing.
        j.synced = std::min(j.synced, j.bytes.size());
        disk_.changedLocked();
    }

    void remove() override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (gone() || disk_.operationLocked())
            return;
        disk_.journals.erase(name_);
        disk_.clones.erase(name_);
        disk_.changedLocked();
    }

    void replace(JournalFile &old) override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (gone() || disk_.operationLocked())
            return;
        const QString oldName = dynamic_cast<FakeJournalFile &>(old).key();
        // Copied before the erase below, which destroys the entry. The copy carries its synced
        // length and holder along, so bytes not yet synced can still be lost after the rename.
        FakeJournalDisk::Journal moved = journal();
        // Once under the old name it is an ordinary journal; left fresh, it would be hidden from
        // names() and erased by takeAbandoned after a crash.
        moved.fresh = false;
        disk_.journals.erase(name_);
        disk_.journals[oldName] = moved;
        name_ = oldName;
        ++disk_.replacements;
        disk_.changedLocked();
        disk_.operationDoneLocked();
    }

    bool cloneSource(const QString &path) override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (gone() || !disk_.clonesWork)
            return false;
        auto it = disk_.sources.find(path);
        if (it == disk_.sources.end())
            return false;
        // A copy of the bytes as they are now, so a later putSource to the same path leaves the
        // clone alone.
        disk_.clones[name_] = it->second;
        return true;
    }

    void readClone(const std::function<void(QByteArray block)> &sink) const override
    {
        QByteArray bytes;
        {
            const std::lock_guard<std::mutex> lock(disk_.mutex_);
            auto it = disk_.clones.find(name_);
            if (it == disk_.clones.end())
                throw PlatformError(error::FileNotFound);
            bytes = it->second;
        }
        // Called with the mutex released: it isn't recursive, so a sink that calls back into the
        // disk would otherwise deadlock.
        sink(bytes);
    }

    std::unique_ptr<SourceBytes> openClone() const override
    {
        return std::make_unique<FakeSourceBytes>(disk_, &FakeJournalDisk::clones, name_);
    }

    void setAside() override
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (gone())
            return;
        disk_.asideFiles[name_ + QStringLiteral(".unreadable")] = journal().bytes;
        disk_.journals.erase(name_);
        disk_.changedLocked();
    }

private:
    bool gone() const { return disk_.dead.count(process_) > 0; }

    // Needs the disk's lock held, and the reference is good only while it is. Throws FileNotFound
    // once the journal was removed or set aside.
    FakeJournalDisk::Journal &journal() const
    {
        auto it = disk_.journals.find(name_);
        if (it == disk_.journals.end())
            throw PlatformError(error::FileNotFound);
        return it->second;
    }

    FakeJournalDisk &disk_;
    int process_;
    QString name_;
};

} // namespace

void FakeJournalDisk::powerCut(qsizetype unsyncedKept)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    powerCutLocked(unsyncedKept);
}

void FakeJournalDisk::powerCutAfter(int operations)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    operationsLeft = operations;
}

void FakeJournalDisk::powerCutInCompactionAfter(int operations, bool applied)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    operationsLeft = operations;
    countFromCompaction = true;
    cutOnceApplied = applied;
}

void FakeJournalDisk::operationDoneLocked()
{
    // The exchange clears the flag, so a pending cut happens once, at the end of the call that ran
    // out the count.
    if (!std::exchange(cutPending, false))
        return;
    cutByOperations = true;
    powerCutLocked(0);
}

bool FakeJournalDisk::poweredOff()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // True only for a cut that came from counted operations; a direct powerCut leaves it false.
    return cutByOperations;
}

bool FakeJournalDisk::operationLocked()
{
    if (!operationsLeft || countFromCompaction)
        return false;
    // With a count of 3, two calls go through and the third brings the cut. True tells the caller
    // to leave its change undone.
    if (--*operationsLeft > 0)
        return false;
    operationsLeft.reset();
    // Here the last call is to take effect first, so it is let through and operationDoneLocked
    // cuts the power after it. A sync cut this way has saved its bytes, while an append still
    // loses the ones it just wrote.
    if (cutOnceApplied) {
        cutPending = true;
        return false;
    }
    cutByOperations = true;
    powerCutLocked(0);
    return true;
}

void FakeJournalDisk::powerCutLocked(qsizetype unsyncedKept)
{
    for (auto &[name, j] : journals) {
        // With 100 bytes written, 60 synced and unsyncedKept 10, 70 remain, and these count as
        // synced from then on.
        j.bytes.truncate(std::min(j.bytes.size(), j.synced + unsyncedKept));
        j.synced = j.bytes.size();
        if (j.holder)
            dead.insert(j.holder);
        j.holder = 0;
    }
    // Processes holding no journal die too. Numbers are never reused, so a storage made after the
    // cut gets a new one and works, as after a restart.
    for (int p = 1; p < nextProcess; ++p)
        dead.insert(p);
    changedLocked();
}

bool FakeJournalDisk::waitUntil(const std::function<bool(FakeJournalDisk &)> &ready)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs with the mutex held, so it must read the disk's fields directly; calling
    // names() or bytesOf() from it would deadlock.
    const bool met = changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ready(*this); });
    EXPECT_TRUE(met) << "the disk never came to the awaited state";
    return met;
}

QStringList FakeJournalDisk::names()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    QStringList list;
    for (const auto &[name, j] : journals)
        if (!j.fresh)
            list << name;
    return list;
}

QByteArray FakeJournalDisk::bytesOf(const QString &name)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    auto it = journals.find(name);
    return it == journals.end() ? QByteArray() : it->second.bytes;
}

QString FakeJournalDisk::onlyName()
{
    const QStringList list = names();
    EXPECT_EQ(list.size(), 1) << list.join(QLatin1Char(' ')).toStdString();
    // With no journal this gives an empty string, so the test goes on to its next check instead of
    // reading past the list.
    return list.value(0);
}

void FakeJournalDisk::putSource(const QString &path, const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sources[path] = bytes;
}

void FakeJournalDisk::removeSource(const QString &path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sources.erase(path);
}

void FakeJournalDisk::setCreateFailure(int number)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    createFailure = number;
}

void FakeJournalDisk::setSpaceLeft(std::optional<qsizetype> bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    spaceLeft = bytes;
}

void FakeJournalDisk::setSyncFailure(int number)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    syncFailure = number;
}

void FakeJournalDisk::setSourceFailure(int number)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sourceFailure = number;
}

void FakeJournalDisk::setShortOfMemory(bool value)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    shortOfMemory = value;
}

void FakeJournalDisk::setSyncsHang(bool hang)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    syncsHang = hang;
    changedLocked();
}

int FakeJournalDisk::hungSyncs()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return syncsWaiting;
}

void FakeJournalDisk::putJournal(const QString &name, const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Creates the journal if there is none by that name, with no holder, so the next takeAbandoned
    // picks it up. An existing one keeps its holder.
    Journal &j = journals[name];
    j.bytes = bytes;
    j.synced = bytes.size();
    j.changed = ++clock;
    changedLocked();
}

std::map<QString, QByteArray> FakeJournalDisk::setAside()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return asideFiles;
}

FakeJournalStorage::FakeJournalStorage(FakeJournalDisk &disk) : disk_(disk)
{
    const std::lock_guard<std::mutex> lock(disk_.mutex_);
    process_ = disk_.nextProcess++;
}

FakeJournalStorage::~FakeJournalStorage() = default;

std::unique_ptr<JournalFile> FakeJournalStorage::create()
{
    return make(false);
}

std::unique_ptr<JournalFile> FakeJournalStorage::createReplacement()
{
    return make(true);
}

std::unique_ptr<JournalFile> FakeJournalStorage::make(bool fresh)
{
    const std::lock_guard<std::mutex> lock(disk_.mutex_);
    // Cleared before operationLocked is asked, so making the fresh journal is itself the first
    // operation counted.
    if (fresh && disk_.countFromCompaction)
        disk_.countFromCompaction = false; // counted from here on
    if (disk_.dead.count(process_) || disk_.operationLocked())
        throw PlatformError(error::DeviceUnavailable);
    if (disk_.createFailure)
        throw PlatformError(disk_.createFailure);
    // The fifth journal made on the disk, by process 2, is "2-5.journal", or "2-5.journal.fresh"
    // when it is to replace another. The counter is shared by all processes, so names don't
    // repeat.
    const QString name =
        QStringLiteral("%1-%2.journal%3").arg(process_).arg(++disk_.created).arg(fresh ? ".fresh" : "");
    FakeJournalDisk::Journal &j = disk_.journals[name];
    j.fresh = fresh;
    j.holder = process_;
    j.changed = ++disk_.clock;
    disk_.changedLocked();
    return std::make_unique<FakeJournalFile>(disk_, process_, name);
}

std::vector<std::unique_ptr<JournalFile>> FakeJournalStorage::takeAbandoned()
{
    const std::lock_guard<std::mutex> lock(disk_.mutex_);
    std::vector<std::pair<std::uint64_t, QString>> free;
    for (auto it = disk_.journals.begin(); it != disk_.journals.end();) {
        // Written aside by an editor that died before the rename: the old
        // journal holds the text.
        if (it->second.fresh && (it->second.holder == 0 || disk_.dead.count(it->second.holder)))
            it = disk_.journals.erase(it);
        else
            ++it;
    }
    for (auto &[name, j] : disk_.journals) {
        if (!j.fresh && (j.holder == 0 || disk_.dead.count(j.holder))) {
            // Claimed under the same lock that found it free, so two storages starting together
            // can't both take one journal.
            j.holder = process_;
            free.emplace_back(j.changed, name);
        }
    }
    // Latest change first: journals changed at 3, 7 and 5 come back as 7, 5, 3.
    std::sort(free.begin(), free.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::unique_ptr<JournalFile>> files;
    for (const auto &[changed, name] : free)
        files.push_back(std::make_unique<FakeJournalFile>(disk_, process_, name));
    return files;
}

void FakeJournalStorage::readSource(const QString &path, const std::function<void(QByteArray block)> &sink)
{
    QByteArray bytes;
    qsizetype block = 0;
    {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        if (disk_.sourceFailure)
            throw PlatformError(disk_.sourceFailure);
        auto it = disk_.sources.find(path);
        if (it == disk_.sources.end())
            throw PlatformError(error::FileNotFound);
        bytes = it->second;
        block = disk_.sourceBlockBytes;
    }
    // In blocks of 4099, a source of 10000 bytes arrives as 4099, 4099 and 1802; an empty one
    // never calls the sink. The block size must be above zero or the loop wouldn't end. The lock
    // is already released, as in readClone.
    for (qsizetype at = 0; at < bytes.size(); at += block)
        sink(bytes.mid(at, block));
}

std::unique_ptr<SourceBytes> FakeJournalStorage::openSource(const QString &path)
{
    return std::make_unique<FakeSourceBytes>(disk_, &FakeJournalDisk::sources, path);
}

void FakeJournalStorage::kill()
{
    const std::lock_guard<std::mutex> lock(disk_.mutex_);
    // Unlike a power cut, this keeps unsynced bytes. The dead mark stops this process's open
    // handles from writing, and clearing the holds lets another storage take the journals.
    disk_.dead.insert(process_);
    for (auto &[name, j] : disk_.journals)
        if (j.holder == process_)
            j.holder = 0;
    disk_.changedLocked();
}

} // namespace vell
