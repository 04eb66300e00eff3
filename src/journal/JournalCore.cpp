/*
 * Turns changes of a text into queued items for a writer thread, and brings in the starting text
 * by a copier thread or by a snapshot taken on the event thread. Each item carries a session
 * number, so that work left from an earlier document can be told apart. The phase goes from
 * Detached to Waiting in begin(), to Active at the first change or start(), and back in
 * endSession(). What the threads share is guarded by mutex_; phase_, origin_, session_ and edits_
 * are used on the event thread alone. Failures and requests for the text reach the owner through
 * wake_, and attend() answers them.
 */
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

// How far a copy of a starting text may run ahead of the disk.
constexpr std::int64_t BaseInFlightBytes = std::int64_t(8) << 20;
// A record this large is built outside the lock and queued on its own.
constexpr qsizetype OwnItemBytes = qsizetype(64) << 10;
// Records of small edits gather in one queued item up to this size.
constexpr qsizetype GatherBytes = qsizetype(1) << 20;

} // namespace

JournalCore::JournalCore(JournalStorage &storage, std::function<void()> wake, Journal::Tuning tuning)
    : storage_(storage), wake_(std::move(wake)), tuning_(tuning)
{
}

JournalCore::~JournalCore() = default;

bool JournalCore::startThreads(const std::shared_ptr<JournalCore> &self, const files::ThreadStart &start)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Counted before either thread exists, because runThread() takes one off when a thread
        // ends, which may be at once.
        threadsRunning_ = 2;
    }
    // Each thread holds the core; a thread that never started gives its
    // count back.
    writer_.emplace(
        1, [self] { self->runThread(&JournalCore::writeLoop); }, start);
    copier_.emplace(
        1, [self] { self->runThread(&JournalCore::copyLoop); }, start);
    const bool started = writer_->size() == 1 && copier_->size() == 1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // If the writer started and the copier did not, 2 - 1 - 0 takes one off and leaves the
        // writer's own count, which it gives back itself.
        threadsRunning_ -= int(2 - writer_->size() - copier_->size());
        // One thread without the other is no use: stop_ ends the one that did start, and the
        // failure waits in unreported_ for attend().
        if (!started) {
            off_ = true;
            stop_ = true;
            failing_ = true;
            unreported_ = PlatformError(error::OutOfMemory);
        }
    }
    if (!started) {
        writerWake_.notify_all();
        copierWake_.notify_all();
        wakeOwner();
    }
    return started;
}

bool JournalCore::stopThreads(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    lock.unlock();
    writerWake_.notify_all();
    copierWake_.notify_all();
    settled_.notify_all();
    lock.lock();
    // The count reaches 0 as the last act of each loop's wrapper, so the joins below are short
    // once this wait succeeds. Past the deadline a join could block without end.
    const bool ended = settled_.wait_until(lock, deadline, [&] { return threadsRunning_ == 0; });
    lock.unlock();
    // A thread stuck in a disk that never answers is let go: it holds the
    // core, and the program's end takes it.
    for (std::optional<files::WorkerThreads> *t : {&writer_, &copier_}) {
        if (!*t)
            continue;
        if (ended)
            (*t)->join();
        else
            (*t)->detach();
    }
    return ended;
}

void JournalCore::runThread(void (JournalCore::*loop)())
{
    // An exception that left a thread's body would end the whole program, so everything is caught
    // here. The inner try keeps even a throwing report from skipping the count below, which
    // stopThreads() waits for.
    try {
        (this->*loop)();
    } catch (...) {
        // Whatever escaped (a shortage where none was foreseen): the journal
        // is off, and the owner hears of it as of any failure.
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            off_ = true;
            stop_ = true;
        }
        try {
            failed(PlatformError(error::OutOfMemory));
        } catch (...) {
        }
        writerWake_.notify_all();
        copierWake_.notify_all();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    --threadsRunning_;
    settled_.notify_all();
}

// --- The event thread -------------------------------------------------------

bool JournalCore::pushLocked(Item item, bool urgent)
{
    // The caller holds mutex_. The result tells it to notify the writer once the lock is released:
    // for an urgent item, or when the writer is idle. Otherwise the item waits for the writer's
    // next round.
    queue_.push_back(std::move(item));
    urgent_ = urgent_ || urgent;
    return urgent || writerIdle_;
}

void JournalCore::begin(const Origin &origin)
{
    endSession(true);
    origin_ = origin;
    // A new number separates this document's items and copy jobs from those of the session just
    // closed, which may still be in the queue.
    ++session_;
    generation_ = 0;
    edits_ = 0;
    phase_ = Phase::Waiting;
}

void JournalCore::start()
{
    if (phase_ == Phase::Waiting)
        startJournal();
}

void JournalCore::adopt(RecoveredJournal &&recovered)
{
    endSession(true);
    const JournalContents &c = recovered.contents();
    origin_.path = recovered.path();
    origin_.characterSet = recovered.characterSet();
    origin_.start = c.header.start;
    origin_.fingerprint = c.header.origin;
    origin_.byteOrderMark = c.header.byteOrderMark;
    ++session_;
    // Numbering goes on from the last generation in the file, so that a new copy of the text is
    // not taken for one already there. The edit count goes on likewise.
    generation_ = c.lastGeneration;
    edits_ = std::int64_t(c.edits.size());
    phase_ = Phase::Active;

    Item item;
    item.kind = Item::Kind::Adopt;
    item.session = session_;
    item.keep = c.goodEnd;
    // The text came from the document's file, which still held the starting
    // bytes: the journal takes its own copy now, when it is small.
    const bool needsCopy = !recovered.holdsStartingText() && origin_.fingerprint.size <= tuning_.copiedFileBytes;
    item.file = recovered.takeFile();
    bool wakeWriter;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (off_)
            return;
        liveSession_ = session_;
        wakeWriter = pushLocked(std::move(item), true);
        if (needsCopy)
            copyJob_ = CopyJob{session_, ++generation_, origin_.path, origin_.fingerprint};
    }
    if (wakeWriter)
        writerWake_.notify_one();
    copierWake_.notify_one();
}

void JournalCore::startJournal()
{
    phase_ = Phase::Active;
    Header h;
    if (!origin_.path.isEmpty())
        h.path = encodeFileName(origin_.path);
    h.charset = charsetName(origin_.characterSet);
    h.start = origin_.start;
    h.origin = origin_.fingerprint;
    h.byteOrderMark = origin_.byteOrderMark;
    h.createdMsecs = QDateTime::currentMSecsSinceEpoch();
    h.pid = QCoreApplication::applicationPid();
    Item open;
    open.kind = Item::Kind::Open;
    open.session = session_;
    open.bytes = fileStart();
    appendHeader(open.bytes, h);

    bool wakeWriter;
    bool askOwner = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (off_)
            return;
        liveSession_ = session_;
        wakeWriter = pushLocked(std::move(open), false);
        // With the default copiedFileBytes of 4 << 20, a file of 4194304 bytes is still copied,
        // and one byte more leaves it to its fingerprint. An empty start needs neither branch, as
        // there is no text to bring in.
        if (origin_.start == StartKind::FileBytes) {
            // A small file is copied, so that its text comes back even once
            // the file has changed; a large one is known by its fingerprint
            // alone, and a change writes what it changed.
            if (origin_.fingerprint.size <= tuning_.copiedFileBytes)
                copyJob_ = CopyJob{session_, ++generation_, origin_.path, origin_.fingerprint};
            else
                queue_.back().clone = origin_.path; // where a clone costs nothing
        } else if (origin_.start == StartKind::TextOnly) {
            snapshotWanted_ = session_;
            askOwner = true;
        }
    }
    if (wakeWriter)
        writerWake_.notify_one();
    copierWake_.notify_one();
    if (askOwner)
        wakeOwner();
}

void JournalCore::endSession(bool deleteFile)
{
    // In the other phases no journal file was asked for, so there is nothing to close.
    if (phase_ == Phase::Active) {
        Item close;
        close.kind = Item::Kind::Close;
        close.session = session_;
        close.deleteFile = deleteFile;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The copier compares its job's session with this before it queues a block and again
            // when the copy ends, so a copy under way can add nothing more after the Close item.
            liveSession_ = 0;
            if (copyJob_ && copyJob_->session == session_)
                copyJob_.reset();
            if (snapshotWanted_ == session_)
                snapshotWanted_ = 0;
            pushLocked(std::move(close), true);
        }
        writerWake_.notify_one();
        copierWake_.notify_all(); // a copy under way gives up
    }
    phase_ = Phase::Detached;
    edits_ = 0;
}

namespace {

// Hashes the text around `end`, up to CheckReach units to each side, cut to the text's bounds.
// Were the reach 4, an end of 10 in a text of 12 units would give the range 6 to 12.
Check checkOf(const TextControl &text, std::int64_t end)
{
    Check check;
    check.length = text.length();
    check.from = std::clamp<std::int64_t>(end - CheckReach, 0, check.length);
    const std::int64_t to = std::clamp<std::int64_t>(end + CheckReach, check.from, check.length);
    CheckHash hash;
    text.readText(check.from, to, [&](QStringView units) {
        hash.add(units);
        check.units += units.size();
    });
    check.hash = hash.result();
    return check;
}

} // namespace

void JournalCore::recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted,
                             const TextControl *after)
{
    if (phase_ == Phase::Detached)
        return;
    // The Open item must be in the queue before the first edit's record.
    if (phase_ == Phase::Waiting)
        startJournal();
    ++edits_;
    std::optional<Check> check;
    // The end of the inserted text, counted in UTF-16 units like the position. An "é" inserted at
    // 5 is two bytes of UTF-8 but one unit, so the end is 6, not 7.
    if (after)
        check = checkOf(*after, position + utf8::utf16Length(inserted));
    bool wakeWriter;
    if (inserted.size() >= OwnItemBytes) {
        {
            // Not copied when it would only be dropped.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (off_ || dropSession_ == session_ || overBoundLocked(inserted.size()))
                return;
        }
        Item item;
        item.session = session_;
        appendEdit(item.bytes, position, removed, inserted);
        item.check = check;
        const std::lock_guard<std::mutex> lock(mutex_);
        wakeWriter = pushLocked(std::move(item), false);
    } else {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The order of the tests matters: overBoundLocked() does not only ask, it empties the
        // session's records from the queue when the bound is passed.
        if (off_ || dropSession_ == session_ || overBoundLocked(inserted.size()))
            return;
        // A keystroke: its record joins the ones still waiting, if any.
        if (!queue_.empty()) {
            Item &last = queue_.back();
            // Only the last item may take the record, or edits would change their order. Pieces of
            // a text copy are left alone, since their sizes are counted in baseInFlight_. The size
            // is tested before the append, so an item can pass GatherBytes by one record.
            if (last.kind == Item::Kind::Records && last.session == session_ && last.baseBytes == 0 &&
                last.fresh == 0 && last.bytes.size() < GatherBytes) {
                appendEdit(last.bytes, position, removed, inserted);
                // Replaces the check of the edit before: a check describes the text after the last
                // edit in its item.
                last.check = check;
                return;
            }
        }
        Item item;
        item.session = session_;
        appendEdit(item.bytes, position, removed, inserted);
        item.check = check;
        wakeWriter = pushLocked(std::move(item), false);
    }
    if (wakeWriter)
        writerWake_.notify_one();
}

// Copies the whole text into the queue as UTF-8 blocks under a new generation, then a closing
// record with their fingerprint. A `fresh` other than 0 marks a copy that stands in for records
// that were lost. It runs on the event thread, so no edit can come between the blocks.
void JournalCore::takeSnapshot(const TextControl &text, std::uint64_t fresh)
{
    const std::uint32_t generation = ++generation_;
    files::FingerprintBuilder fingerprint;
    QByteArray gathered;
    bool gaveUp = false;
    std::uint64_t failures;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Remembered so that any failure from here on shows as a changed number, even if writing
        // has recovered by the time queue() looks.
        failures = failures_;
        snapshotting_ = true;
    }
    // Clears the flag on every way out, a bad_alloc included.
    struct Done {
        JournalCore &core;
        ~Done()
        {
            const std::lock_guard<std::mutex> lock(core.mutex_);
            core.snapshotting_ = false;
        }
    } done{*this};
    const auto queue = [&](Item item, std::int64_t inFlight) {
        item.session = session_;
        item.fresh = fresh;
        item.baseBytes = inFlight;
        std::unique_lock<std::mutex> lock(mutex_);
        // Written as it is read, never far ahead of the disk: a writer that
        // fails meanwhile ends the copy, asked for again later.
        settled_.wait(lock, [&] { return baseInFlight_ < BaseInFlightBytes || failures_ != failures || stop_; });
        if (failures_ != failures || stop_ || off_) {
            gaveUp = true;
            return;
        }
        baseInFlight_ += inFlight;
        const bool whole = item.freshDone;
        pushLocked(std::move(item), true);
        // The edits dropped until now are in the copy; from the closing record on, recordUtf8()
        // queues edits again.
        if (fresh != 0 && whole)
            dropSession_ = 0; // what follows applies to the copy
        lock.unlock();
        writerWake_.notify_one();
    };
    const auto queueGathered = [&] {
        Item item;
        appendBaseBytes(item.bytes, generation, gathered);
        gathered.resize(0);
        const std::int64_t size = item.bytes.size();
        queue(std::move(item), size);
    };
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
        if (gaveUp)
            return;
        // Taken over the plain text, not over the records wrapped around it, so it can be compared
        // with the text put together again.
        fingerprint.add(piece);
        gathered.append(piece);
        if (gathered.size() >= FileBytes::BlockBytes)
            queueGathered();
    });
    // The last block is usually shorter than BlockBytes. An empty text queues no block at all,
    // only the closing record.
    if (!gathered.isEmpty() && !gaveUp)
        queueGathered();
    if (gaveUp) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            freshUnderway_ = false; // asked again once writing works
        }
        writerWake_.notify_one();
        return;
    }
    Item last;
    last.freshDone = true;
    // edits_ tells how many edits the copied text already holds: after 12 edits it is 12, and only
    // later ones apply on top. The copier's record has 0, since the file's bytes come before every
    // edit.
    appendBaseDone(last.bytes, BaseDone{generation, BaseEncoding::Utf8, fingerprint.result(), edits_});
    queue(std::move(last), 0);
}

bool JournalCore::overBoundLocked(std::int64_t adding)
{
    // While writing works the queue may grow without this bound, as the writer empties it.
    if (!writesFailing_)
        return false;
    std::int64_t queued = 0;
    for (const Item &item : queue_)
        queued += item.bytes.size();
    // With the default of 32 MiB, 31 queued and 1 more still fit; 31 and 2 do not, and the
    // session's records go.
    if (queued + adding <= tuning_.heldBytes)
        return false;
    // Writing fails and the edits pile up: they give way, from here on, to
    // a fresh copy of the text once writing works again.
    std::deque<Item> kept;
    for (Item &item : queue_) {
        if (item.kind == Item::Kind::Records && item.session == session_)
            baseInFlight_ -= item.baseBytes;
        else
            kept.push_back(std::move(item));
    }
    queue_.swap(kept);
    lostSession_ = session_;
    dropSession_ = session_;
    // A fresh copy asked for earlier no longer counts, since its pieces may be among those just
    // thrown away.
    awaitedFresh_ = 0;
    freshUnderway_ = false;
    return true;
}

std::optional<PlatformError> JournalCore::attend(const TextControl &text)
{
    bool snapshot = false;
    std::uint64_t fresh = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::Active && snapshotWanted_ == session_ && !off_) {
            // Cleared before the copy is taken, so that a request made during it is not wiped out
            // afterwards.
            snapshotWanted_ = 0;
            snapshot = true;
            fresh = lostSession_ == session_ ? awaitedFresh_ : 0;
        }
    }
    if (snapshot) {
        try {
            takeSnapshot(text, fresh);
        } catch (const std::bad_alloc &) {
            // No memory for the copy: the records give way, as the writer's
            // do, until a copy fits.
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                lostSession_ = session_;
                dropSession_ = session_;
                awaitedFresh_ = 0;
                freshUnderway_ = false;
                ++failures_;
                if (!failing_) {
                    failing_ = true;
                    unreported_ = PlatformError(error::OutOfMemory);
                }
            }
            writerWake_.notify_one();
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Handing the failure out empties it, so the owner hears of each one once.
    return std::exchange(unreported_, std::nullopt);
}

std::optional<PlatformError> JournalCore::endKeepingText(const TextControl &text, Clock::time_point deadline)
{
    if (phase_ != Phase::Active) {
        phase_ = Phase::Detached;
        return std::nullopt;
    }
    flush(deadline); // the copy of the starting bytes ends, or asks for the text
    // The flush comes first because a copier that finds the file changed sets snapshotWanted_,
    // which this call then answers. Its result is not needed: a failure shows in the flush after
    // the close.
    attend(text);
    endSession(false);
    if (flush(deadline))
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(mutex_);
    unreported_.reset();
    // A flush can also fail by running out of time with no error noted; DeviceIO stands for that.
    return lastFailure_ ? lastFailure_ : PlatformError(error::DeviceIO);
}

bool JournalCore::flush(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (off_)
        return false;
    // The copier must be done first, as it still adds items to the queue. A failure ends this wait
    // early, because a copy may be held up by a writer that makes no progress.
    if (!settled_.wait_until(lock, deadline, [&] { return (!copying_ && !copyJob_) || failing_ || off_; }))
        return false;
    // Each flush draws a number and waits until flushesDone_ reaches it; the test is >= because a
    // later flush may be done by then too.
    const std::uint64_t asked = ++flushesAsked_;
    lock.unlock();
    writerWake_.notify_one();
    lock.lock();
    if (!settled_.wait_until(lock, deadline, [&] { return flushesDone_ >= asked || off_; }))
        return false;
    return lastAttemptOk_ && !off_;
}

Journal::Stats JournalCore::stats() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

std::int64_t JournalCore::heldBytes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t queued = 0;
    for (const Item &item : queue_)
        queued += item.bytes.size();
    return held_ + queued;
}

void JournalCore::wakeOwner()
{
    // Called without mutex_ held, so that the owner's function cannot block against it.
    if (wake_)
        wake_();
}

void JournalCore::failed(const PlatformError &e)
{
    bool tell = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lastFailure_ = e;
        // Counts every failure, while only the first since failing_ was last clear is reported.
        // takeSnapshot() watches this count to give up.
        ++failures_;
        if (!failing_) {
            failing_ = true;
            unreported_ = e;
            tell = true;
        }
    }
    settled_.notify_all();
    if (tell)
        wakeOwner();
}

// --- The copier thread ------------------------------------------------------

void JournalCore::copyLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        copierWake_.wait(lock, [&] { return stop_ || copyJob_; });
        if (stop_)
            return;
        const CopyJob job = std::move(*copyJob_);
        copyJob_.reset();
        // Set under the same lock that takes the job, so flush() cannot find both copyJob_ and
        // copying_ clear while a copy is due.
        copying_ = true;
        lock.unlock();
        bool same = false;
        try {
            same = copy(job);
        } catch (const std::bad_alloc &) {
            // The text itself is asked for instead, which may fit.
        }
        lock.lock();
        bool askOwner = false;
        bool wakeWriter = false;
        // The outcome counts only for the session still live. Where records were lost, a fresh
        // copy of the text takes the place of the file's bytes.
        if (job.session == liveSession_ && !stop_ && lostSession_ != job.session) {
            if (same) {
                Item done;
                done.session = job.session;
                appendBaseDone(done.bytes, BaseDone{job.generation, BaseEncoding::DocumentBytes, job.expected, 0});
                wakeWriter = pushLocked(std::move(done), true);
            } else {
                // The file is no longer what was opened or saved.
                snapshotWanted_ = job.session;
                askOwner = true;
            }
        }
        // Cleared under the lock that queued the closing record or asked for the text, so a flush
        // that sees the copier done also sees what it decided.
        copying_ = false;
        settled_.notify_all();
        lock.unlock();
        if (wakeWriter)
            writerWake_.notify_one();
        if (askOwner)
            wakeOwner();
        lock.lock();
    }
}

// Queues the file's bytes block by block before it is known whether they match. Only a true result
// makes copyLoop() add the closing record that completes the copy.
bool JournalCore::copy(const CopyJob &job)
{
    struct GaveUp {};
    files::FingerprintBuilder fingerprint;
    std::int64_t size = 0;
    try {
        storage_.readSource(job.path, [&](QByteArray block) {
            // Stops a file that has grown without reading it all: with 100 bytes expected, a total
            // of 150 ends the copy here, while a file of 80 fails the comparison at the end.
            size += block.size();
            if (size > job.expected.size)
                throw GaveUp{}; // not the bytes that were opened
            fingerprint.add(block);
            Item item;
            item.session = job.session;
            appendBaseBytes(item.bytes, job.generation, block);
            item.baseBytes = item.bytes.size();
            std::unique_lock<std::mutex> lock(mutex_);
            copierWake_.wait(lock,
                             [&] { return stop_ || liveSession_ != job.session || baseInFlight_ < BaseInFlightBytes; });
            // Tested again after the wait, which may have ended for a stop or a closed session.
            // The throw is the way out of readSource() from inside its callback.
            if (stop_ || liveSession_ != job.session || lostSession_ == job.session)
                throw GaveUp{};
            baseInFlight_ += item.baseBytes;
            pushLocked(std::move(item), true);
            lock.unlock();
            writerWake_.notify_one();
        });
    } catch (const PlatformError &) {
        return false;
    } catch (const GaveUp &) {
        return false;
    }
    return fingerprint.result() == job.expected;
}

} // namespace vell::journal
