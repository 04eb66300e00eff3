#include "files/Files.h"

#include "files/Windows1252.h"
#include "files/WorkerThreads.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vell::files {

namespace {
// Big enough to keep per-call costs out of sight, small beside any file
// that takes time.
constexpr qsizetype PieceBytes = qsizetype(1) << 20;

// Turns the file's bytes into UTF-8 on a thread of its own, a few pieces
// ahead of the text control, which takes them in order: the conversion then
// costs no time beside the control's own. Each block is let go once
// converted. A failure on that thread is raised by next(). Without a thread
// to be had, next() converts each piece itself.
class Utf8Ahead {
public:
    Utf8Ahead(FileBytes bytes, const ThreadStart &start)
        : bytes_(std::move(bytes)), worker_(
                                        1, [this] { run(); }, start)
    {
    }

    ~Utf8Ahead()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    Utf8Ahead(const Utf8Ahead &) = delete;
    Utf8Ahead &operator=(const Utf8Ahead &) = delete;

    // The next piece, in place of `chunk`, whose buffer is used again.
    bool next(QByteArray &chunk)
    {
        if (worker_.size() == 0) {
            chunk.resize(0);
            return convertNext(chunk);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            if (failure_)
                std::rethrow_exception(std::exchange(failure_, nullptr));
            return false;
        }
        chunk.swap(ready_.front());
        spare_.push_back(std::move(ready_.front()));
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

private:
    static constexpr std::size_t Ahead = 3;

    // Appends the next piece to `piece`; false at the end. Only one thread
    // converts.
    bool convertNext(QByteArray &piece)
    {
        while (block_ < bytes_.blocks.size() && offset_ >= bytes_.blocks[block_].size()) {
            bytes_.blocks[block_] = QByteArray();
            ++block_;
            offset_ = 0;
        }
        if (block_ >= bytes_.blocks.size())
            return false;
        const QByteArray &block = bytes_.blocks[block_];
        const qsizetype n = std::min(PieceBytes, block.size() - offset_);
        cp1252::toUtf8(QByteArrayView(block.constData() + offset_, n), piece);
        offset_ += n;
        return true;
    }

    void run()
    {
        try {
            for (;;) {
                QByteArray piece;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return ready_.size() < Ahead || stop_; });
                    if (stop_)
                        return;
                    if (!spare_.empty()) {
                        piece = std::move(spare_.back());
                        spare_.pop_back();
                    }
                }
                piece.resize(0);
                if (!convertNext(piece))
                    break;
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    ready_.push_back(std::move(piece));
                }
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    FileBytes bytes_;
    std::size_t block_ = 0;
    qsizetype offset_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> ready_;
    std::vector<QByteArray> spare_;
    std::exception_ptr failure_;
    bool done_ = false;
    bool stop_ = false;
    WorkerThreads worker_; // last: it starts once the rest is there
};

// Turns UTF-8 into the file's bytes on a few threads, in order: on one,
// the conversion took most of a save. Pieces are gathered into jobs of
// whole characters, each converted on its own; the caller's thread writes
// the results as they come, so that write failures stay on it. Without a
// thread to be had, the caller's thread converts them too.
class EncodeAhead {
public:
    EncodeAhead(const ByteWriter &write, const ThreadStart &start)
        : write_(write), workers_(
                             workerCount(), [this] { run(); }, start)
    {
    }

    ~EncodeAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
    }

    EncodeAhead(const EncodeAhead &) = delete;
    EncodeAhead &operator=(const EncodeAhead &) = delete;

    // `piece` holds whole characters.
    void add(QByteArrayView piece)
    {
        while (!piece.isEmpty()) {
            qsizetype take = std::min(piece.size(), JobBytes - gathering_.size());
            // A job ends between two characters.
            while (take < piece.size() && take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80)
                --take;
            if (take == 0 && gathering_.isEmpty())
                take = piece.size(); // one character longer than a job: cannot be
            gathering_.append(piece.first(take));
            piece = piece.sliced(take);
            if (!piece.isEmpty() || gathering_.size() >= JobBytes)
                submit();
        }
    }

    // Writes what is left; returns the characters written as "?".
    std::int64_t finish()
    {
        if (!gathering_.isEmpty())
            submit();
        while (!order_.empty())
            writeOldest();
        return unmappable_;
    }

private:
    static constexpr qsizetype JobBytes = qsizetype(1) << 20;

    struct Job {
        QByteArray utf8;
        QByteArray bytes;
        std::int64_t unmappable = 0;
        std::exception_ptr failure;
        bool done = false;
    };

    static unsigned workerCount()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        return std::min(4u, cores - 1);
    }

    static void encode(Job &job)
    {
        try {
            cp1252::Utf8Encoder encoder;
            encoder.encode(job.utf8, job.bytes);
            encoder.finish(job.bytes);
            job.unmappable = encoder.unmappable();
        } catch (...) {
            job.failure = std::current_exception();
        }
    }

    void submit()
    {
        auto job = std::make_shared<Job>();
        job->utf8.swap(gathering_);
        if (workers_.size() == 0) {
            encode(*job);
            job->done = true;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                gathering_.swap(spare_.back());
                spare_.pop_back();
                gathering_.resize(0);
            }
            if (!job->done)
                todo_.push_back(job);
        }
        work_.notify_one();
        order_.push_back(std::move(job));
        // A few jobs per thread at most, so that memory stays small.
        while (order_.size() > 2 * std::max<std::size_t>(1, workers_.size()) ||
               (!order_.empty() && isDone(*order_.front())))
            writeOldest();
    }

    bool isDone(const Job &job)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return job.done;
    }

    void writeOldest()
    {
        const std::shared_ptr<Job> job = order_.front();
        order_.pop_front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return job->done; });
        }
        if (job->failure)
            std::rethrow_exception(job->failure);
        write_(job->bytes);
        unmappable_ += job->unmappable;
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(job->utf8));
    }

    void run()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return !todo_.empty() || stop_; });
                if (stop_)
                    return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            encode(*job);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            done_.notify_one(); // only the caller's thread waits for it
        }
    }

    const ByteWriter &write_;
    QByteArray gathering_;
    std::deque<std::shared_ptr<Job>> order_; // the caller's thread only
    std::int64_t unmappable_ = 0;
    std::mutex mutex_;
    std::condition_variable work_; // for the workers
    std::condition_variable done_; // for the caller's thread
    std::deque<std::shared_ptr<Job>> todo_;
    std::vector<QByteArray> spare_;
    bool stop_ = false;
    WorkerThreads workers_; // last: they start once the rest is there
};

} // namespace

QString dialogFilter()
{
    return QStringLiteral("Texte (*.txt) |*.txt") + QStringLiteral("|Commande (*.bat) |*.bat") +
           QStringLiteral("|Copie (*.bak) |*.bak") + QStringLiteral("|Système (*.sys) |*.sys") +
           QStringLiteral("|Initialisation (*.ini) |*.ini") + QStringLiteral("|Tous fichiers (*.*) |*.*");
}

QString errorTitle(int number)
{
    return QStringLiteral("Erreur ") + QString::number(number) + QStringLiteral(" !");
}

std::int64_t editableSizeLimit(const FileSystem &fs)
{
    return fs.availableMemory() / 2;
}

namespace {

std::int64_t utf8Size(const FileBytes &bytes)
{
    std::int64_t size = 0;
    for (const QByteArray &block : bytes.blocks)
        size += cp1252::utf8SizeBound(block);
    return size;
}

void loadConverted(TextControl &text, FileBytes bytes, std::int64_t utf8Bytes, const ThreadStart &start)
{
    try {
        Utf8Ahead pieces(std::move(bytes), start);
        text.loadUtf8([&](QByteArray &chunk) { return pieces.next(chunk); }, utf8Bytes);
    } catch (const std::bad_alloc &) {
        throw fileError(error::OutOfMemory);
    } catch (const std::system_error &) {
        // No thread to be had.
        throw fileError(error::OutOfMemory);
    }
}

} // namespace

void loadFile(TextControl &text, FileSystem &fs, const QString &path)
{
    // Taken before the read. The old text stays in place until the new one
    // is whole, and is already counted out of it.
    const std::int64_t room = fs.availableMemory();
    FileBytes bytes = fs.readFile(path, room / 2);
    // At its peak the load holds the file's bytes and the whole new text as
    // UTF-8: the control makes room for it at once.
    const std::int64_t utf8Bytes = utf8Size(bytes);
    if (bytes.size() + utf8Bytes > room)
        throw fileError(error::OutOfMemory);
    loadConverted(text, std::move(bytes), utf8Bytes, startThread);
}

void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start)
{
    const std::int64_t utf8Bytes = utf8Size(bytes);
    loadConverted(text, std::move(bytes), utf8Bytes, start);
}

std::int64_t writeText(const TextControl &text, const ByteWriter &write, const ThreadStart &start)
{
    try {
        EncodeAhead encoder(write, start);
        // The first failure is kept and raised once the control has handed
        // over its pieces, so that no exception crosses the control's own
        // code.
        std::optional<PlatformError> failure;
        std::exception_ptr other;
        text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
            if (failure || other)
                return;
            try {
                encoder.add(piece);
            } catch (const PlatformError &e) {
                failure = e;
            } catch (...) {
                other = std::current_exception();
            }
        });
        if (failure)
            throw *failure;
        if (other)
            std::rethrow_exception(other);
        return encoder.finish();
    } catch (const std::bad_alloc &) {
        throw fileError(error::OutOfMemory);
    } catch (const std::system_error &) {
        throw fileError(error::OutOfMemory);
    }
}

} // namespace vell::files
