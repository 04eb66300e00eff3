#pragma once

#include "files/Fingerprint.h"
#include "journal/JournalFormat.h"
#include "platform/PlatformError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vell {
class JournalFile;
class JournalStorage;
class TextControl;
} // namespace vell

namespace vell::journal {

class RecoveredJournal;

// What a document's text starts from, which the journal must be able to
// give back without the document's file.
struct Origin {
    QString path; // empty: an unnamed document
    CharacterSet characterSet = CharacterSet::Windows1252;
    StartKind start = StartKind::Empty;
    files::Fingerprint fingerprint; // of the file's bytes, for FileBytes
    bool byteOrderMark = false;     // the file's, which the text does not hold

    // The empty text of a new document.
    static Origin unnamed();
    // The file's bytes as they were just read or written.
    static Origin file(const QString &path, const files::Fingerprint &bytes,
                       CharacterSet set = CharacterSet::Windows1252);
    // A text that the file does not hold (a save wrote "?" for characters
    // its code page lacks): the journal copies the text itself.
    static Origin textOnly(const QString &path, CharacterSet set = CharacterSet::Windows1252);
};

// Keeps the unsaved changes of the document on disk, so that a crash, a
// kill or a power cut loses none that is older than a second.
//
// The event thread hands each change of the text to record(), which costs
// a copy of the inserted text into memory, never a wait for the disk. A
// writer thread of the journal's own appends the records to the journal
// file and syncs it at most every `syncEvery` while something is pending. When the document
// starts from a file, a copier thread of its own copies the file's bytes
// into the journal at the first change, and checks them against the
// fingerprint taken at open or save. If they differ (the file changed in
// between), the journal asks its owner, through `wake`, for a copy of the
// text instead.
//
// Every call is made on the event thread. `wake` is called on any thread,
// the event thread included (from inside record()); it must only arrange
// for attend() to be called soon on the event thread, never call it itself,
// and it must stay callable for as long as the journal lives.
class Journal {
public:
    struct Timing {
        std::chrono::milliseconds syncEvery{200};
        // After a failure, writing is tried again this often.
        std::chrono::milliseconds retryEvery{1000};
    };

    Journal(JournalStorage &storage, std::function<void()> wake, Timing timing);
    Journal(JournalStorage &storage, std::function<void()> wake) : Journal(storage, std::move(wake), Timing{}) {}
    // Writes what is pending and keeps the journal of unsaved text, as
    // endKeepingText would without a text to copy.
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The text now stands as `origin` says: after the start, an Open, a New.
    // The journal itself is made at the first change. A journal still
    // running is deleted: its text was saved or dropped.
    void begin(const Origin &origin);
    // Goes on with a journal read back at the start, whose text the text
    // control now holds.
    void adopt(RecoveredJournal &&recovered);

    // One change of the text, as it was made: `removed` UTF-16 units at
    // `position` gave way to `inserted`. Changes before begin() or adopt(),
    // and after an end, are ignored: loads and resets are not edits.
    void record(std::int64_t position, std::int64_t removed, QStringView inserted);
    void recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted);

    // What the journal's threads asked for: copies the text when the file's
    // bytes would not do, and returns the first failure to keep the text, once
    // (until writing works again). Never from inside a change notification.
    std::optional<PlatformError> attend(const TextControl &text);

    // The text was written to the file and renamed into place: its journal
    // goes, and the next change starts one from `asSaved`.
    void saved(const Origin &asSaved);
    // The text was let go (New, Open or Quit answered No): its journal goes.
    // Changes are ignored until the next begin().
    void dropped();
    // The program ends with nothing unsaved: the journal goes. Waits.
    void endClean();
    // The program ends with the text unsaved (SIGTERM, SIGHUP): the journal
    // is completed, synced and kept for the next start. Waits; returns the
    // failure if the journal could not be completed.
    std::optional<PlatformError> endKeepingText(const TextControl &text);

    // Waits until everything recorded so far, and the copy of the starting
    // bytes, is on disk; false when a write failed.
    bool flush();

    struct Stats {
        std::int64_t syncs = 0;
        std::int64_t bytesWritten = 0;
    };
    Stats stats() const;
    // Whether a journal exists or is due for the current document.
    bool running() const { return phase_ == Phase::Active; }

private:
    struct Item {
        enum class Kind { Open, Adopt, Records, Close } kind = Kind::Records;
        std::uint64_t session = 0;
        QByteArray bytes;
        std::unique_ptr<JournalFile> file; // Adopt
        std::int64_t keep = 0;             // Adopt: its good part
        bool deleteFile = false;           // Close
        std::int64_t baseBytes = 0;        // Records of the copier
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
    void endSession(bool deleteFile);
    void takeSnapshot(const TextControl &text);
    // Under mutex_; true when the writer must be woken.
    bool pushLocked(Item item, bool urgent);

    // Writer thread.
    void writeLoop();
    void absorb(std::deque<Item> &items);
    void writeOut(bool syncNow);
    void closeFile(bool deleteFile);

    // Copier thread.
    void copyLoop();
    bool copy(const CopyJob &job);

    void failed(const PlatformError &e);
    void wakeOwner();

    JournalStorage &storage_;
    const std::function<void()> wake_;
    const Timing timing_;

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
    std::uint64_t liveSession_ = 0;
    std::optional<CopyJob> copyJob_;
    bool copying_ = false;
    std::int64_t baseInFlight_ = 0;
    std::uint64_t snapshotWanted_ = 0;
    bool failing_ = false;
    std::optional<PlatformError> unreported_;
    std::optional<PlatformError> lastFailure_;
    Stats stats_;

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
    bool cycleOk_ = true;
    bool cycleSynced_ = false;
    std::int64_t released_ = 0; // copier bytes no longer held
    std::chrono::steady_clock::time_point lastSync_{};
    std::chrono::steady_clock::time_point lastAttempt_{};

    std::thread writer_;
    std::thread copier_;
};

} // namespace vell::journal
