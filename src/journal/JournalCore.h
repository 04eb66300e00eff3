#pragma once

#include "files/WorkerThreads.h"
#include "journal/Journal.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {
class JournalFile;
}

namespace vell::journal {

// The work behind a Journal, shared with its two threads, so that an end
// that cannot wait for a disk that no longer answers can leave the threads
// to it: they hold this until they return.
class JournalCore {
public:
    using Clock = std::chrono::steady_clock;

    JournalCore(JournalStorage &storage, std::function<void()> wake, Journal::Tuning tuning);
    ~JournalCore();
    JournalCore(const JournalCore &) = delete;
    JournalCore &operator=(const JournalCore &) = delete;

    // Starts the writer and the copier, each holding `self`; false when the
    // system refused one, and the journal is off.
    bool startThreads(const std::shared_ptr<JournalCore> &self, const files::ThreadStart &start);
    // Tells the threads to stop and waits until `deadline` for them: true
    // when they ended and were joined, false when they were let go.
    bool stopThreads(Clock::time_point deadline);

    // The event thread's side: see Journal.
    void begin(const Origin &origin);
    void start();
    void adopt(RecoveredJournal &&recovered);
    void recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted, const TextControl *after);
    std::optional<PlatformError> attend(const TextControl &text);
    void endSession(bool deleteFile);
    std::optional<PlatformError> endKeepingText(const TextControl &text, Clock::time_point deadline);
    bool running() const { return phase_ == Phase::Active; }
    bool detached() const { return phase_ == Phase::Detached; }
    // False when a write failed or `deadline` came first.
    bool flush(Clock::time_point deadline = Clock::time_point::max());

    Journal::Stats stats() const;
    std::int64_t heldBytes() const;

private:
    struct Item {
        enum class Kind { Open, Adopt, Records, Close } kind = Kind::Records;
        std::uint64_t session = 0;
        QByteArray bytes;
        std::unique_ptr<JournalFile> file; // Adopt
        std::int64_t keep = 0;             // Adopt: its good part
        bool deleteFile = false;           // Close
        std::int64_t baseBytes = 0;        // Records of a starting text, counted in flight
        // Records of a copy of the text: the answer to the writer's
        // request `fresh` for one, the last piece when `freshDone`.
        std::uint64_t fresh = 0;
        bool freshDone = false;
        // What the text was after the item's last edit.
        std::optional<Check> check;
        // Open: the document's file, to clone beside the journal.
        QString clone;
    };
    struct CopyJob {
        std::uint64_t session = 0;
        std::uint32_t generation = 0;
        QString path;
        files::Fingerprint expected;
    };
    enum class Phase { Detached, Waiting, Active };

    // Event thread.
    void startJournal();
    void takeSnapshot(const TextControl &text, std::uint64_t fresh);
    // Under mutex_; true when the writer must be woken.
    bool pushLocked(Item item, bool urgent);
    // Under mutex_: whether queueing `adding` more bytes while writing fails
    // passes the bound; when it does, the session's queued records go.
    bool overBoundLocked(std::int64_t adding);

    // Writer thread.
    void writeLoop();
    void absorb(std::deque<Item> &items);
    void absorbOne(Item &item);
    void writeOut(bool syncNow);
    void closeFile(bool deleteFile);
    // Writes the journal afresh aside and puts it in the old one's place,
    // when it has grown enough; between cycles, with everything synced.
    void compactIfDue();
    bool compact();
    // The records held for the current journal are dropped (memory ran
    // short, or writing failed for too long): the journal stays as it was at
    // its last sync until a fresh copy of the text comes.
    void loseHeldRecords(const PlatformError &why);

    // Copier thread.
    void copyLoop();
    bool copy(const CopyJob &job);

    // Either thread's body, kept from letting anything out.
    void runThread(void (JournalCore::*loop)());

    void failed(const PlatformError &e);
    void wakeOwner();

    JournalStorage &storage_;
    const std::function<void()> wake_;
    const Journal::Tuning tuning_;

    // The event thread's own.
    Phase phase_ = Phase::Detached;
    Origin origin_;
    std::uint64_t session_ = 0;
    std::int64_t edits_ = 0;
    std::uint32_t generation_ = 0;

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable writerWake_;
    std::condition_variable copierWake_;
    std::condition_variable settled_;
    std::deque<Item> queue_;
    bool lastAttemptOk_ = true;
    std::uint64_t flushesAsked_ = 0;
    std::uint64_t flushesDone_ = 0; // each one a cycle that wrote and synced all it had
    bool urgent_ = false;
    bool writerIdle_ = false;
    bool stop_ = false;
    int threadsRunning_ = 0;
    bool off_ = false; // no threads: nothing is kept
    std::uint64_t liveSession_ = 0;
    std::optional<CopyJob> copyJob_;
    bool copying_ = false;
    std::int64_t baseInFlight_ = 0;
    std::uint64_t snapshotWanted_ = 0;
    // The writer's requests for a fresh copy of the text; the last one.
    std::uint64_t freshAsked_ = 0;
    // The session whose records the writer drops until the copy it awaits
    // comes; whether one is being taken.
    std::uint64_t lostSession_ = 0;
    // The session whose changes the event thread does not queue: lost, and
    // no copy taken since.
    std::uint64_t dropSession_ = 0;
    std::uint64_t awaitedFresh_ = 0;
    bool freshUnderway_ = false;
    bool snapshotting_ = false; // a copy of the text on its way
    std::uint64_t failures_ = 0;
    bool failing_ = false;       // told, until writing works again
    bool writesFailing_ = false; // the writer's last attempt failed
    std::optional<PlatformError> unreported_;
    std::optional<PlatformError> lastFailure_;
    std::int64_t held_ = 0; // bytes in pending_ and sinceSync_
    Journal::Stats stats_;

    // The writer thread's own.
    struct Block {
        QByteArray bytes;
        std::int64_t baseBytes = 0;
    };
    std::unique_ptr<JournalFile> file_;
    std::uint64_t fileSession_ = 0;
    std::deque<Block> pending_;         // not yet appended
    std::vector<QByteArray> sinceSync_; // appended since the last sync
    std::int64_t unsynced_ = 0;         // bytes in sinceSync_
    std::int64_t syncedSize_ = 0;       // the file's size at the last sync
    bool broken_ = false;               // back to syncedSize_ before writing on
    bool writesFail_ = false;
    QString clonePath_;              // the file to clone once the journal is made
    std::int64_t compactedSize_ = 0; // after the last compaction
    std::int64_t textUnits_ = 0;     // as the last check said
    bool cycleOk_ = true;
    bool cycleSynced_ = false;
    std::int64_t released_ = 0; // starting-text bytes no longer held
    Clock::time_point lastSync_{};
    Clock::time_point lastAttempt_{};

    std::optional<files::WorkerThreads> writer_;
    std::optional<files::WorkerThreads> copier_;
};

} // namespace vell::journal
