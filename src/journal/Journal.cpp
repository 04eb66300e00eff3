#include "journal/Journal.h"

#include "codecs/FileNames.h"
#include "journal/RecoveredJournal.h"
#include "platform/FileSystem.h"
#include "platform/JournalStorage.h"
#include "platform/TextControl.h"

#include <QCoreApplication>
#include <QDateTime>

namespace vell::journal {

namespace {

using Clock = std::chrono::steady_clock;

// How far the copy of the starting bytes may run ahead of the disk.
constexpr std::int64_t BaseInFlightBytes = std::int64_t(8) << 20;
// Bytes kept since the last sync, to write again if a sync fails; past
// this, the writer syncs early.
constexpr std::int64_t SyncAfterBytes = std::int64_t(16) << 20;
// A record this large is built outside the lock and queued on its own.
constexpr qsizetype OwnItemBytes = qsizetype(64) << 10;
// Records of small edits gather in one queued item up to this size.
constexpr qsizetype GatherBytes = qsizetype(1) << 20;

} // namespace

Origin Origin::unnamed()
{
    return {};
}

Origin Origin::file(const QString &path, const files::Fingerprint &bytes, CharacterSet set)
{
    Origin o;
    o.path = path;
    o.characterSet = set;
    o.start = StartKind::FileBytes;
    o.fingerprint = bytes;
    return o;
}

Origin Origin::textOnly(const QString &path, CharacterSet set)
{
    Origin o;
    o.path = path;
    o.characterSet = set;
    o.start = StartKind::TextOnly;
    return o;
}

Journal::Journal(JournalStorage &storage, std::function<void()> wake, Timing timing)
    : storage_(storage), wake_(std::move(wake)), timing_(timing)
{
    writer_ = std::thread([this] { writeLoop(); });
    copier_ = std::thread([this] { copyLoop(); });
}

Journal::~Journal()
{
    if (phase_ == Phase::Active) {
        flush(); // lets the copy of the starting bytes end
        endSession(false);
        flush();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    writerWake_.notify_all();
    copierWake_.notify_all();
    writer_.join();
    copier_.join();
}

// --- The event thread -------------------------------------------------------

bool Journal::pushLocked(Item item, bool urgent)
{
    queue_.push_back(std::move(item));
    urgent_ = urgent_ || urgent;
    return urgent || writerIdle_;
}

void Journal::begin(const Origin &origin)
{
    endSession(true);
    origin_ = origin;
    ++session_;
    generation_ = 0;
    edits_ = 0;
    phase_ = Phase::Waiting;
}

void Journal::adopt(RecoveredJournal &&recovered)
{
    endSession(true);
    const JournalContents &c = recovered.contents();
    origin_.path = recovered.path();
    origin_.characterSet = recovered.characterSet();
    origin_.start = c.header.start;
    origin_.fingerprint = c.header.origin;
    origin_.byteOrderMark = c.header.byteOrderMark;
    ++session_;
    generation_ = c.lastGeneration;
    edits_ = std::int64_t(c.edits.size());
    phase_ = Phase::Active;

    Item item;
    item.kind = Item::Kind::Adopt;
    item.session = session_;
    item.keep = c.goodEnd;
    const bool needsCopy = !recovered.holdsStartingText();
    item.file = recovered.takeFile();
    bool wakeWriter;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        liveSession_ = session_;
        wakeWriter = pushLocked(std::move(item), true);
        // The text came from the document's file, which still held the
        // starting bytes: the journal takes its own copy now.
        if (needsCopy)
            copyJob_ = CopyJob{session_, ++generation_, origin_.path, origin_.fingerprint};
    }
    if (wakeWriter)
        writerWake_.notify_one();
    copierWake_.notify_one();
}

void Journal::startJournal()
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
        liveSession_ = session_;
        wakeWriter = pushLocked(std::move(open), false);
        if (origin_.start == StartKind::FileBytes) {
            copyJob_ = CopyJob{session_, ++generation_, origin_.path, origin_.fingerprint};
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

void Journal::endSession(bool deleteFile)
{
    if (phase_ == Phase::Active) {
        Item close;
        close.kind = Item::Kind::Close;
        close.session = session_;
        close.deleteFile = deleteFile;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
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

void Journal::record(std::int64_t position, std::int64_t removed, QStringView inserted)
{
    if (phase_ != Phase::Detached)
        recordUtf8(position, removed, inserted.toUtf8());
}

void Journal::recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted)
{
    if (phase_ == Phase::Detached)
        return;
    if (phase_ == Phase::Waiting)
        startJournal();
    ++edits_;
    bool wakeWriter;
    if (inserted.size() >= OwnItemBytes) {
        Item item;
        item.session = session_;
        appendEdit(item.bytes, position, removed, inserted);
        const std::lock_guard<std::mutex> lock(mutex_);
        wakeWriter = pushLocked(std::move(item), false);
    } else {
        // A keystroke: its record joins the ones still waiting, if any.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
            Item &last = queue_.back();
            if (last.kind == Item::Kind::Records && last.session == session_ && last.baseBytes == 0 &&
                last.bytes.size() < GatherBytes) {
                appendEdit(last.bytes, position, removed, inserted);
                return;
            }
        }
        Item item;
        item.session = session_;
        appendEdit(item.bytes, position, removed, inserted);
        wakeWriter = pushLocked(std::move(item), false);
    }
    if (wakeWriter)
        writerWake_.notify_one();
}

void Journal::takeSnapshot(const TextControl &text)
{
    const std::uint32_t generation = ++generation_;
    files::FingerprintBuilder fingerprint;
    QByteArray gathered;
    const auto queueGathered = [&] {
        Item item;
        item.session = session_;
        appendBaseBytes(item.bytes, generation, gathered);
        gathered.resize(0);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            pushLocked(std::move(item), true);
        }
        writerWake_.notify_one();
    };
    // Written as it is read: the writer drains while the text is read.
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
        fingerprint.add(piece);
        gathered.append(piece);
        if (gathered.size() >= FileBytes::BlockBytes)
            queueGathered();
    });
    if (!gathered.isEmpty())
        queueGathered();
    Item done;
    done.session = session_;
    appendBaseDone(done.bytes, BaseDone{generation, BaseEncoding::Utf8, fingerprint.result(), edits_});
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pushLocked(std::move(done), true);
    }
    writerWake_.notify_one();
}

std::optional<PlatformError> Journal::attend(const TextControl &text)
{
    bool snapshot = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::Active && snapshotWanted_ == session_) {
            snapshotWanted_ = 0;
            snapshot = true;
        }
    }
    if (snapshot)
        takeSnapshot(text);
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(unreported_, std::nullopt);
}

void Journal::saved(const Origin &asSaved)
{
    begin(asSaved);
}

void Journal::dropped()
{
    endSession(true);
}

void Journal::endClean()
{
    endSession(true);
    flush();
}

std::optional<PlatformError> Journal::endKeepingText(const TextControl &text)
{
    if (phase_ != Phase::Active) {
        phase_ = Phase::Detached;
        return std::nullopt;
    }
    flush(); // the copy of the starting bytes ends, or asks for the text
    attend(text);
    endSession(false);
    if (flush())
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(mutex_);
    unreported_.reset();
    return lastFailure_ ? lastFailure_ : PlatformError(error::DeviceIO);
}

bool Journal::flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [&] { return (!copying_ && !copyJob_) || failing_; });
    const std::uint64_t asked = ++flushesAsked_;
    lock.unlock();
    writerWake_.notify_one();
    lock.lock();
    settled_.wait(lock, [&] { return flushesDone_ >= asked; });
    return lastAttemptOk_;
}

Journal::Stats Journal::stats() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void Journal::wakeOwner()
{
    if (wake_)
        wake_();
}

void Journal::failed(const PlatformError &e)
{
    bool tell = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lastFailure_ = e;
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

// --- The writer thread ------------------------------------------------------

void Journal::writeLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const bool dirty = fileSession_ != 0 && (!pending_.empty() || unsynced_ > 0 || broken_);
        if (!dirty) {
            writerIdle_ = true;
            writerWake_.wait(lock, [&] { return stop_ || flushesAsked_ > flushesDone_ || !queue_.empty(); });
            writerIdle_ = false;
        } else {
            // Changes made meanwhile wait for this moment: one sync for all.
            const Clock::time_point due = broken_ ? lastAttempt_ + timing_.retryEvery : lastSync_ + timing_.syncEvery;
            writerWake_.wait_until(lock, due, [&] { return stop_ || flushesAsked_ > flushesDone_ || urgent_; });
        }
        std::deque<Item> items;
        items.swap(queue_);
        urgent_ = false;
        const std::uint64_t serving = flushesAsked_;
        const bool flushing = serving > flushesDone_ || stop_;
        lock.unlock();

        cycleOk_ = true;
        cycleSynced_ = false;
        absorb(items);
        const Clock::time_point now = Clock::now();
        const bool syncDue = flushing || now >= lastSync_ + timing_.syncEvery || unsynced_ >= SyncAfterBytes;
        if (!broken_ || flushing || now >= lastAttempt_ + timing_.retryEvery)
            writeOut(syncDue);
        const bool clean = fileSession_ == 0 || (pending_.empty() && unsynced_ == 0 && !broken_);

        lock.lock();
        baseInFlight_ -= std::exchange(released_, 0);
        if (clean || cycleSynced_ || !cycleOk_)
            lastAttemptOk_ = cycleOk_ && clean;
        if (cycleOk_ && clean)
            failing_ = false;
        // A flushing cycle always settles what it took.
        flushesDone_ = serving;
        settled_.notify_all();
        copierWake_.notify_all();
        if (stop_ && queue_.empty())
            return;
    }
}

void Journal::absorb(std::deque<Item> &items)
{
    for (Item &item : items) {
        switch (item.kind) {
        case Item::Kind::Open:
            closeFile(false);
            fileSession_ = item.session;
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
        case Item::Kind::Records:
            if (item.session == fileSession_ && fileSession_ != 0)
                pending_.push_back({std::move(item.bytes), item.baseBytes});
            else
                released_ += item.baseBytes; // a late piece of a journal already ended
            break;
        case Item::Kind::Close:
            if (item.session != fileSession_)
                break;
            if (!item.deleteFile)
                writeOut(true);
            closeFile(item.deleteFile);
            break;
        }
    }
}

void Journal::writeOut(bool syncNow)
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
        failed(e);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    stats_.bytesWritten += written;
}

void Journal::closeFile(bool deleteFile)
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
    fileSession_ = 0;
    pending_.clear();
    sinceSync_.clear();
    unsynced_ = 0;
    broken_ = false;
}

// --- The copier thread ------------------------------------------------------

void Journal::copyLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        copierWake_.wait(lock, [&] { return stop_ || copyJob_; });
        if (stop_)
            return;
        const CopyJob job = std::move(*copyJob_);
        copyJob_.reset();
        copying_ = true;
        lock.unlock();
        const bool same = copy(job);
        lock.lock();
        bool askOwner = false;
        bool wakeWriter = false;
        if (job.session == liveSession_ && !stop_) {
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

bool Journal::copy(const CopyJob &job)
{
    struct GaveUp {};
    files::FingerprintBuilder fingerprint;
    std::int64_t size = 0;
    try {
        storage_.readSource(job.path, [&](QByteArray block) {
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
            if (stop_ || liveSession_ != job.session)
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
