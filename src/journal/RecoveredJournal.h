#pragma once

#include "journal/JournalReader.h"
#include "platform/WorkProgress.h"

#include <QString>

#include <memory>

namespace vell {
class SourceBytes;
class JournalFile;
class JournalStorage;
class TextControl;
} // namespace vell

namespace vell::journal {

// A journal left by an editor that is no longer running, read back and held
// by this process.
class TextRebuild;

class RecoveredJournal {
public:
    enum class Verdict {
        Offer,
        NothingToGive, // no edit reached the disk
        CannotBeGiven, // unreadable, or its starting text is lost
        NotOurs,       // a later editor's, which may read it
        // Known by its file's fingerprint alone, and that file has changed
        // or is gone: the text cannot be rebuilt.
        FileChanged,
        FileGone,
        // The text its records make is not the one they say it is.
        Untrusted,
    };

    // Reads the journal whole. When its copy of the starting bytes is not
    // complete, the document's own file stands in, if it still holds
    // exactly those bytes.
    static RecoveredJournal examine(std::unique_ptr<JournalFile> file, JournalStorage &storage);

    Verdict verdict() const { return verdict_; }
    // Empty for an unnamed document.
    QString path() const;
    QByteArray charset() const { return contents_.header.charset; }
    // The character set the text is in: one this editor knows, for an Offer.
    CharacterSet characterSet() const;
    bool byteOrderMark() const { return contents_.header.byteOrderMark; }
    bool hadTornTail() const { return contents_.tornTail; }

    // Makes `text` stand exactly as it stood at the journal's last sync.
    // Only for an Offer, and once. Throws PlatformError (error 7 when memory
    // runs short). `tick` as rebuildText's: a stop leaves the text and the
    // journal as they were.
    void rebuild(TextControl &text, const ProgressTick &tick = {});

    JournalFile &file() { return *file_; }
    std::unique_ptr<JournalFile> takeFile() { return std::move(file_); }
    const JournalContents &contents() const { return contents_; }
    // Whether the journal holds its starting text itself, or leans on the
    // document's file.
    bool holdsStartingText() const { return contents_.base.has_value() || contents_.header.start == StartKind::Empty; }

    ~RecoveredJournal();
    RecoveredJournal(RecoveredJournal &&) noexcept;
    RecoveredJournal &operator=(RecoveredJournal &&) noexcept;

private:
    RecoveredJournal();
    bool editsFit(std::int64_t baseUnits) const;

    std::unique_ptr<JournalFile> file_;
    JournalContents contents_;
    // The starting text the edits apply to, from the journal or the file.
    StartingText start_;
    // The edits laid over it, checked, for an Offer.
    std::unique_ptr<TextRebuild> rebuild_;
    // Where the starting text is read, when it is left in its file: the
    // document's file, or its clone beside the journal.
    enum class BaseFrom { Journal, File, Clone } baseFrom_ = BaseFrom::Journal;
    std::unique_ptr<SourceBytes> source_;
    Verdict verdict_ = Verdict::CannotBeGiven;
};

} // namespace vell::journal
