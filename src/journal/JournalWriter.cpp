#include "journal/JournalCore.h"

#include "codecs/FileNames.h"
#include "codecs/Utf8Bytes.h"
#include "journal/JournalReader.h"
#include "journal/PieceTable.h"
#include "journal/RecoveredJournal.h"
#include "platform/FileSystem.h"
#include "platform/JournalStorage.h"
#include "platform/TextControl.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <new>

namespace vell::journal {

namespace {

// Bytes kept since the last sync, to write again if a sync fails; past
// this, the writer syncs early.
constexpr std::int64_t SyncAfterBytes = std::int64_t(16) << 20;

} // namespace

// --- The writer thread ------------------------------------------------------

void JournalCore::writeLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const bool dirty = fileSession_ != 0 && (!pending_.empty() || unsynced_ > 0 || broken_ ||
                                                 (lostSession_ == fileSession_ && !freshUnderway_));
        if (stop_ && queue_.empty() && (!dirty || flushesAsked_ <= flushesDone_))
            return;
        if (!dirty) {
            writerIdle_ = true;
            writerWake_.wait(lock, [&] { return stop_ || flushesAsked_ > flushesDone_ || !queue_.empty(); });
            writerIdle_ = false;
        } else {
            // Changes made meanwhile wait for this moment: one sync for all.
            const bool retrying = broken_ || lostSession_ == fileSession_;
            const Clock::time_point due = retrying ? lastAttempt_ + tuning_.retryEvery : lastSync_ + tuning_.syncEvery;
            writerWake_.wait_until(lock, due, [&] { return stop_ || flushesAsked_ > flushesDone_ || urgent_; });
        }
        std::deque<Item> items;
        items.swap(queue_);
        urgent_ = false;
        const std::uint64_t serving = flushesAsked_;
        const bool flushing = serving > flushesDone_;
        lock.unlock();

        cycleOk_ = true;
        cycleSynced_ = false;
        absorb(items);
        items.clear();
        const Clock::time_point now = Clock::now();
        const bool syncDue = flushing || now >= lastSync_ + tuning_.syncEvery || unsynced_ >= SyncAfterBytes;
        if (!broken_ || flushing || now >= lastAttempt_ + tuning_.retryEvery)
            writeOut(syncDue);
        const bool clean = fileSession_ == 0 || (pending_.empty() && unsynced_ == 0 && !broken_);
        bool askOwner = false;

        lock.lock();
        baseInFlight_ -= std::exchange(released_, 0);
        // Written afresh before the cycle settles, so that a flush sees the
        // journal as it stays; typing meanwhile waits in the queue.
        if (clean && cycleOk_ && !copying_ && !copyJob_ && baseInFlight_ == 0 && !snapshotting_ &&
            lostSession_ != fileSession_ && !stop_) {
            lock.unlock();
            compactIfDue();
            lock.lock();
        }
        // Writing works again after records were lost: a fresh copy of the
        // text brings the journal back to the text.
        if (clean && fileSession_ != 0 && lostSession_ == fileSession_ && liveSession_ == fileSession_ &&
            !freshUnderway_ && !stop_ && now >= lastAttempt_ + tuning_.retryEvery) {
            awaitedFresh_ = ++freshAsked_;
            freshUnderway_ = true;
            snapshotWanted_ = fileSession_;
            lastAttempt_ = now;
            askOwner = true;
        }
        if (clean || cycleSynced_ || !cycleOk_)
            lastAttemptOk_ = cycleOk_ && clean && (fileSession_ == 0 || lostSession_ != fileSession_);
        if (cycleOk_ && clean && (lostSession_ != fileSession_ || fileSession_ == 0))
            failing_ = false;
        // A flushing cycle always settles what it took.
        flushesDone_ = serving;
        settled_.notify_all();
        copierWake_.notify_all();
        if (askOwner) {
            lock.unlock();
            wakeOwner();
            lock.lock();
        }
    }
}

void JournalCore::compactIfDue()
{
    if (!file_ || fileSession_ == 0 || pending_.size() > 0 || unsynced_ > 0 || broken_)
        return;
    const std::int64_t due = std::max({tuning_.compactAfterBytes, 3 * compactedSize_, 3 * textUnits_});
    if (syncedSize_ <= due)
        return;
    bool done = false;
    try {
        done = compact();
    } catch (const PlatformError &) {
    } catch (const std::bad_alloc &) {
    }
    // Tried again only once the journal has grown as much again.
    if (!done)
        compactedSize_ = syncedSize_;
}

bool JournalCore::compact()
{
    ReadResult read = readJournal(*file_);
    if (read.outcome != ReadOutcome::Read || read.contents.goodEnd != syncedSize_)
        return false;
    JournalContents &c = read.contents;
    const std::optional<StartingText> &base = c.base;
    const std::size_t first = base ? std::size_t(base->editsBefore) : 0;
    if (!base && c.header.start == StartKind::TextOnly)
        return false; // its copy never came: nothing to lay the edits over
    const bool utf8 =
        (base && base->encoding == BaseEncoding::Utf8) || c.header.charset == charsetName(CharacterSet::Utf8);
    // The starting text's length: counted from its copy, or worked back
    // from the last check when the file's fingerprint alone stands for it.
    // A file's bytes with a mark, or in UTF-16, are not the text's units.
    const bool asText = base && (base->encoding == BaseEncoding::Utf8 ||
                                 (!c.header.byteOrderMark &&
                                  !isUtf16(characterSetNamed(c.header.charset).value_or(CharacterSet::Windows1252))));
    std::int64_t baseUnits = 0;
    if (asText) {
        for (const QByteArray &block : base->blocks)
            baseUnits += utf8 ? utf8::utf16Length(block) : block.size();
    } else if (c.header.start == StartKind::FileBytes) {
        if (c.checks.empty() || c.checks.back().afterEdits < first)
            return false;
        baseUnits = c.checks.back().check.length;
        for (std::size_t i = first; i < c.checks.back().afterEdits; ++i)
            baseUnits -= utf8::utf16Length(c.edits[i].inserted) - c.edits[i].removed;
        if (baseUnits < 0)
            return false;
    }
    PieceTable table(baseUnits);
    std::vector<QString> inserted;
    for (std::size_t i = first; i < c.edits.size(); ++i) {
        Edit &e = c.edits[i];
        if (e.position > table.length() || e.removed > table.length() - e.position)
            return false;
        QString s = QString::fromUtf8(e.inserted);
        e.inserted = QByteArray();
        table.replace(e.position, e.removed, std::uint32_t(inserted.size() + 1), s.size());
        inserted.push_back(std::move(s));
    }

    std::unique_ptr<JournalFile> fresh = storage_.createReplacement();
    try {
        QByteArray out = fileStart();
        appendHeader(out, c.header);
        std::int64_t written = 0;
        const auto spill = [&](bool always) {
            if (always || out.size() >= FileBytes::BlockBytes) {
                fresh->append(out);
                written += out.size();
                out.resize(0);
            }
        };
        if (base) {
            for (const QByteArray &block : base->blocks) {
                appendBaseBytes(out, c.lastGeneration, block);
                spill(false);
            }
            appendBaseDone(out, BaseDone{c.lastGeneration, base->encoding, base->fingerprint, 0});
        }
        // The text as edits over the starting text: what is gone of it, and
        // what the edits put there and is still there.
        std::int64_t at = 0;
        std::int64_t baseAt = 0;
        table.forEach([&](const PieceTable::Piece &p) {
            if (p.source == 0) {
                if (p.start > baseAt)
                    appendEdit(out, at, p.start - baseAt, QByteArrayView());
                baseAt = p.start + p.length;
            } else {
                appendEdit(out, at, 0,
                           QStringView(inserted[p.source - 1]).mid(qsizetype(p.start), qsizetype(p.length)).toUtf8());
            }
            at += p.length;
            spill(false);
        });
        if (baseAt < baseUnits)
            appendEdit(out, at, baseUnits - baseAt, QByteArrayView());
        appendCheck(out, Check{at, 0, 0, CheckHash().result()});
        spill(true);
        fresh->sync();
        fresh->replace(*file_);
        file_ = std::move(fresh);
        syncedSize_ = written;
        compactedSize_ = written;
        const std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.compactions;
        return true;
    } catch (...) {
        try {
            fresh->remove();
        } catch (const PlatformError &) {
            // A later start deletes it.
        }
        throw;
    }
}

void JournalCore::absorb(std::deque<Item> &items)
{
    for (Item &item : items) {
        try {
            absorbOne(item);
        } catch (const std::bad_alloc &) {
            loseHeldRecords(PlatformError(error::OutOfMemory));
        }
    }
    const auto held = [&] {
        std::int64_t n = unsynced_;
        for (const Block &b : pending_)
            n += b.bytes.size();
        return n;
    };
    std::optional<PlatformError> failure;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (writesFailing_)
            failure = lastFailure_.value_or(PlatformError(error::DeviceIO));
    }
    if (failure && held() > tuning_.heldBytes)
        loseHeldRecords(*failure);
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = held();
}

void JournalCore::absorbOne(Item &item)
{
    switch (item.kind) {
    case Item::Kind::Open:
        closeFile(false);
        fileSession_ = item.session;
        clonePath_ = item.clone;
        syncedSize_ = 0;
        pending_.push_back({std::move(item.bytes), 0});
        break;
    case Item::Kind::Adopt:
        closeFile(false);
        fileSession_ = item.session;
        file_ = std::move(item.file);
        // Whatever follows the last whole record goes first.
        syncedSize_ = item.keep;
        broken_ = true;
        break;
    case Item::Kind::Records: {
        bool lost = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            lost = lostSession_ == item.session && lostSession_ != 0;
            if (lost && item.fresh != 0 && item.fresh == awaitedFresh_) {
                lost = false;
                if (item.freshDone) {
                    // The copy is whole: what follows applies to it.
                    lostSession_ = 0;
                    freshUnderway_ = false;
                }
            }
        }
        if (item.session == fileSession_ && fileSession_ != 0 && !lost) {
            // Each batch the writer syncs ends with its check.
            if (item.check) {
                appendCheck(item.bytes, *item.check);
                textUnits_ = item.check->length;
            }
            pending_.push_back({std::move(item.bytes), item.baseBytes});
        } else
            released_ += item.baseBytes; // of a journal already ended, or lost
        break;
    }
    case Item::Kind::Close:
        if (item.session != fileSession_)
            break;
        if (!item.deleteFile)
            writeOut(true);
        closeFile(item.deleteFile);
        break;
    }
}

void JournalCore::loseHeldRecords(const PlatformError &why)
{
    for (const Block &b : pending_)
        released_ += b.baseBytes;
    pending_ = {};
    sinceSync_ = {};
    unsynced_ = 0;
    if (fileSession_ == 0)
        return;
    // Back to the last sync, whose records are whole.
    broken_ = true;
    cycleOk_ = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lostSession_ = fileSession_;
        dropSession_ = fileSession_;
        awaitedFresh_ = 0;
        freshUnderway_ = false;
        if (copyJob_ && copyJob_->session == fileSession_)
            copyJob_.reset();
    }
    failed(why);
}

void JournalCore::writeOut(bool syncNow)
{
    if (fileSession_ == 0 || (pending_.empty() && unsynced_ == 0 && !broken_))
        return;
    lastAttempt_ = Clock::now();
    std::int64_t written = 0;
    try {
        if (!file_) {
            file_ = storage_.create();
            syncedSize_ = 0;
            broken_ = false;
            // Checked against the fingerprint only if a start needs it.
            if (!clonePath_.isEmpty())
                file_->cloneSource(std::exchange(clonePath_, QString()));
        }
        if (broken_) {
            // A failed write may have left part of its bytes, and a failed
            // sync leaves the disk unknown: everything since the last sync
            // goes again.
            file_->truncate(syncedSize_);
            for (const QByteArray &bytes : sinceSync_)
                file_->append(bytes);
            broken_ = false;
        }
        while (!pending_.empty()) {
            Block &b = pending_.front();
            file_->append(b.bytes);
            written += b.bytes.size();
            released_ += b.baseBytes;
            unsynced_ += b.bytes.size();
            sinceSync_.push_back(std::move(b.bytes));
            pending_.pop_front();
        }
        writesFail_ = false;
        if (syncNow && unsynced_ > 0) {
            file_->sync();
            syncedSize_ += unsynced_;
            unsynced_ = 0;
            sinceSync_.clear();
            lastSync_ = Clock::now();
            cycleSynced_ = true;
            const std::lock_guard<std::mutex> lock(mutex_);
            ++stats_.syncs;
        }
    } catch (const PlatformError &e) {
        broken_ = true;
        cycleOk_ = false;
        writesFail_ = true;
        failed(e);
    } catch (const std::bad_alloc &) {
        loseHeldRecords(PlatformError(error::OutOfMemory));
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    stats_.bytesWritten += written;
    writesFailing_ = writesFail_;
}

void JournalCore::closeFile(bool deleteFile)
{
    if (deleteFile && file_) {
        try {
            file_->remove();
        } catch (const PlatformError &) {
            // Left for a later start, which offers it; nothing is lost.
        }
    }
    for (const Block &b : pending_)
        released_ += b.baseBytes;
    file_.reset();
    compactedSize_ = 0;
    textUnits_ = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (lostSession_ == fileSession_)
            lostSession_ = 0;
        if (dropSession_ == fileSession_)
            dropSession_ = 0;
    }
    fileSession_ = 0;
    pending_.clear();
    sinceSync_.clear();
    unsynced_ = 0;
    broken_ = false;
}

} // namespace vell::journal
