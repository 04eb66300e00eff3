#pragma once

// The journals' storage in memory, shared by the "processes" of a test: it
// fails on demand (a full disk, a folder that refuses new files, a sync
// that fails, a document file that cannot be read), and a power cut keeps
// of each journal only what was synced, plus as much of the rest as the
// test says: a write torn in the middle.

#include "platform/JournalStorage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace vell {

class FakeJournalDisk {
public:
    struct Journal {
        QByteArray bytes;     // what was written: what a reader sees
        qsizetype synced = 0; // how much of it is safe on the disk
        int holder = 0;       // the process holding it; 0: none
        std::uint64_t changed = 0;
        int syncs = 0;
        bool fresh = false; // written aside to replace another: no start takes it
    };

    // Every process dies; each journal keeps what was synced and the first
    // `unsyncedKept` bytes of the rest.
    void powerCut(qsizetype unsyncedKept = 0);
    // The power goes after `operations` more calls that change the disk
    // (create, append, sync, truncate, remove, replace), inside the last.
    void powerCutAfter(int operations);
    // The same, counted from the making of a fresh journal to replace one
    // (a compaction) on; with `applied`, once the last is done.
    void powerCutInCompactionAfter(int operations, bool applied = false);
    bool poweredOff();
    // Under the lock: counts one such call; true when the power went.
    bool operationLocked();
    // Under the lock, at the end of such a call: the power goes if it was
    // to go once the call was done.
    void operationDoneLocked();
    void powerCutLocked(qsizetype unsyncedKept);

    // Waits (30 s at most, then fails the caller's check) until `ready`
    // holds, looked at under the disk's lock after every change.
    bool waitUntil(const std::function<bool(FakeJournalDisk &)> &ready);

    // Under the disk's lock.
    template <typename F> auto locked(F &&f)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return f(*this);
    }

    QStringList names();
    QByteArray bytesOf(const QString &name);
    // The one journal there is; fails the test otherwise.
    QString onlyName();
    void putSource(const QString &path, const QByteArray &bytes);
    void removeSource(const QString &path);
    void setCreateFailure(int number);
    void setSpaceLeft(std::optional<qsizetype> bytes);
    void setSyncFailure(int number);
    void setSourceFailure(int number);
    // Appends run out of memory, as the writer's own allocations would.
    void setShortOfMemory(bool shortOfMemory);
    // Syncs wait, as on a network folder that no longer answers, until
    // this is set back; how many are waiting.
    void setSyncsHang(bool hang);
    int hungSyncs();
    // Overwrites one journal's bytes, as damage would (kept as synced).
    void putJournal(const QString &name, const QByteArray &bytes);
    std::map<QString, QByteArray> setAside();

    // For the storages and their files, under the lock.
    std::map<QString, Journal> journals;
    std::map<QString, QByteArray> asideFiles;
    std::map<QString, QByteArray> sources;
    int createFailure = 0;
    std::optional<qsizetype> spaceLeft;
    int syncFailure = 0;
    int sourceFailure = 0;
    bool shortOfMemory = false;
    // Whether the file system clones files, and the clones it holds, by
    // their journal's name.
    bool clonesWork = false;
    std::map<QString, QByteArray> clones;
    std::optional<int> operationsLeft;
    bool countFromCompaction = false;
    bool cutByOperations = false;
    bool cutOnceApplied = false;
    bool cutPending = false;
    int replacements = 0;
    bool syncsHang = false;
    int syncsWaiting = 0;
    // Small, odd blocks, so that every piece boundary gets crossed.
    qsizetype sourceBlockBytes = 4099;
    std::uint64_t clock = 0;
    int nextProcess = 1;
    int created = 0;
    std::set<int> dead;

    std::mutex mutex_;
    std::condition_variable changed_;
    void changedLocked() { changed_.notify_all(); }
};

class FakeJournalStorage : public JournalStorage {
public:
    explicit FakeJournalStorage(FakeJournalDisk &disk);
    ~FakeJournalStorage() override;

    std::unique_ptr<JournalFile> create() override;
    std::unique_ptr<JournalFile> createReplacement() override;
    std::vector<std::unique_ptr<JournalFile>> takeAbandoned() override;
    void readSource(const QString &path, const std::function<void(QByteArray block)> &sink) override;
    std::unique_ptr<SourceBytes> openSource(const QString &path) override;

    // The process ends without a word (kill -9): the files stay as they
    // were written and its locks go. Its later calls do nothing.
    void kill();
    int process() const { return process_; }

private:
    std::unique_ptr<JournalFile> make(bool fresh);

    FakeJournalDisk &disk_;
    int process_;
};

} // namespace vell
