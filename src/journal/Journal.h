#pragma once

#include "files/Fingerprint.h"
#include "files/WorkerThreads.h"
#include "journal/JournalFormat.h"
#include "platform/PlatformError.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vell {
class JournalStorage;
class TextControl;
} // namespace vell

namespace vell::journal {

class JournalCore;
class RecoveredJournal;

// What a document's text starts from, which the journal must be able to
// give back without the document's file.
struct Origin {
    QString path; // absolute; empty: an unnamed document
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
// file and syncs it at most every `syncEvery` while something is pending.
// When the document starts from a small file, a copier thread of its own
// copies the file's bytes into the journal at the first change, and checks
// them against the fingerprint taken at open or save; a large file is
// known by its fingerprint alone. When the journal needs the text itself (a
// file that changed in between, a text its file does not hold, edits lost
// to a shortage or a long failure), it asks its owner, through `wake`, for
// a copy of the text.
//
// Every call is made on the event thread. `wake` is called on any thread,
// the event thread included (from inside record()); it must only arrange
// for attend() to be called soon on the event thread, never call it itself,
// and it must stay callable for as long as the journal lives.
//
// Without its threads (the system refused them) the journal is off: it
// keeps nothing, and attend() tells so once.
class Journal {
public:
    struct Tuning {
        std::chrono::milliseconds syncEvery{200};
        // After a failure, writing is tried again this often.
        std::chrono::milliseconds retryEvery{1000};
        // How long an end waits for the disk before it lets the journal be.
        std::chrono::milliseconds endWait{3000};
        // Records held while writing fails; past this they give way to a
        // fresh copy of the text, taken once writing works again.
        std::int64_t heldBytes = std::int64_t(32) << 20;
        // A starting file up to this size is copied into the journal; a
        // larger one is known by its fingerprint alone, so that a key in a
        // huge file writes what it changed.
        std::int64_t copiedFileBytes = std::int64_t(4) << 20;
        // A journal past this size, and past three times what it held after
        // its last compaction and three times the text, is written afresh
        // as the text now stands (what the edits left of the starting text,
        // and of their own).
        std::int64_t compactAfterBytes = std::int64_t(8) << 20;
    };

    Journal(JournalStorage &storage, std::function<void()> wake, Tuning tuning,
            const files::ThreadStart &start = files::startThread);
    Journal(JournalStorage &storage, std::function<void()> wake) : Journal(storage, std::move(wake), Tuning{}) {}
    // Writes what is pending and keeps the journal of unsaved text, as
    // endKeepingText would without a text to copy; waits `endWait` at most.
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The text now stands as `origin` says: after the start, an Open, a New.
    // The journal itself is made at the first change, or by start(). A
    // journal still running is deleted: its text was saved or dropped.
    void begin(const Origin &origin);
    // Makes the journal of the text begin() named now, without waiting for a
    // change.
    void start();
    // Goes on with a journal read back at the start, whose text the text
    // control now holds.
    void adopt(RecoveredJournal &&recovered);

    // One change of the text, as it was made: `removed` UTF-16 units at
    // `position` gave way to `inserted`. Changes before begin() or adopt(),
    // and after an end, are ignored: loads and resets are not edits. With
    // the text as the change left it, the journal notes what the text then
    // is around the change, for the rebuild to check its work against.
    void record(std::int64_t position, std::int64_t removed, QStringView inserted, const TextControl *after = nullptr);
    void recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted,
                    const TextControl *after = nullptr);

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
    // The program ends with nothing unsaved: the journal goes. Waits
    // `endWait` at most.
    void endClean();
    // The program ends with the text unsaved (SIGTERM, SIGHUP): the journal
    // is completed, synced and kept for the next start. Waits `endWait` at
    // most; returns the failure if the journal could not be completed.
    std::optional<PlatformError> endKeepingText(const TextControl &text);

    // Whether a journal exists or is due for the current document.
    bool running() const;

    // What tests and benchmarks look at.
    struct Stats {
        std::int64_t syncs = 0;
        std::int64_t bytesWritten = 0;
        std::int64_t compactions = 0;
    };
    class Diagnostics {
    public:
        explicit Diagnostics(Journal &journal) : core_(*journal.core_) {}
        // Waits until everything recorded so far, and the copy of the
        // starting bytes, is on disk; false when a write failed.
        bool flush();
        Stats stats() const;
        // Bytes of records the writer holds that are not yet on disk.
        std::int64_t heldBytes() const;

    private:
        JournalCore &core_;
    };
    Diagnostics diagnostics() { return Diagnostics(*this); }

private:
    std::shared_ptr<JournalCore> core_;
    const Tuning tuning_;
};

} // namespace vell::journal
