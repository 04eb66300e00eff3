#include "files/Files.h"

#include "files/Utf8Validator.h"
#include "files/Windows1252.h"
#include "files/WorkerThreads.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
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

// Hands the file's blocks over as they are, each once checked for UTF-8.
// A thread of its own checks them ahead of the text control, which takes
// far longer over each, so that the check costs no time beside it. The
// first block comes checked already. Without a thread to be had, next()
// checks each block itself.
class CheckedAhead {
public:
    CheckedAhead(const FileBytes &bytes, const utf8::Validator &firstBlock, const ThreadStart &start)
        : bytes_(bytes), validator_(firstBlock), done_(bytes.blocks.size() <= 1), complete_(firstBlock.complete()),
          beyondAscii_(firstBlock.beyondAscii()), worker_(
                                                      done_ ? 0 : 1, [this] { run(); }, start)
    {
    }

    ~CheckedAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    CheckedAhead(const CheckedAhead &) = delete;
    CheckedAhead &operator=(const CheckedAhead &) = delete;

    // The next block, shared, not copied; false at the end, and at the first
    // block that is not UTF-8.
    bool next(QByteArray &chunk)
    {
        const std::size_t k = given_;
        if (worker_.size() == 0)
            while (!isDone() && checkedCount() <= k)
                checkNext();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return checked_ > k || done_; });
        if (k >= bytes_.blocks.size() || failedAt_ <= k)
            return false;
        chunk = bytes_.blocks[k];
        ++given_;
        return true;
    }

    // Once next() has given false: whether the bytes were UTF-8 to their end.
    bool allUtf8() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_ && failedAt_ == NoFailure && complete_;
    }

    bool beyondAscii() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return beyondAscii_;
    }

private:
    static constexpr std::size_t NoFailure = std::size_t(-1);

    bool isDone() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }

    std::size_t checkedCount() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return checked_;
    }

    // Only one thread checks: the validator is its own.
    void checkNext()
    {
        const std::size_t k = checkedCount();
        validator_.feed(bytes_.blocks[k]);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            checked_ = k + 1;
            beyondAscii_ = validator_.beyondAscii();
            if (!validator_.valid()) {
                failedAt_ = k;
                done_ = true;
            } else if (checked_ == bytes_.blocks.size()) {
                complete_ = validator_.complete();
                done_ = true;
            }
        }
        changed_.notify_all();
    }

    void run()
    {
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (stop_ || done_)
                    return;
            }
            checkNext();
        }
    }

    const FileBytes &bytes_;
    utf8::Validator validator_;
    std::size_t given_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t checked_ = 1;
    std::size_t failedAt_ = NoFailure;
    bool done_;
    bool complete_;
    bool beyondAscii_;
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

// Shortages of memory and of threads are the user's error 7.
template <typename Work> auto asFileErrors(Work &&work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw PlatformError(error::OutOfMemory);
    } catch (const std::system_error &) {
        // No thread to be had.
        throw PlatformError(error::OutOfMemory);
    }
}

void loadConverted(TextControl &text, FileBytes bytes, std::int64_t utf8Bytes, const ThreadStart &start)
{
    asFileErrors([&] {
        Utf8Ahead pieces(std::move(bytes), start);
        text.loadUtf8([&](QByteArray &chunk) { return pieces.next(chunk); }, utf8Bytes);
    });
}

// Raised from inside the control's load, which then keeps its old text.
struct NotUtf8 {};

// The bytes as they are, when they prove to be UTF-8 to their end; nothing
// when they do not, and the text is then as it was. ASCII reads the same in
// both character sets, so only a character beyond it makes a UTF-8
// document.
std::optional<CharacterSet> loadAsTheyAre(TextControl &text, const FileBytes &bytes, const utf8::Validator &firstBlock,
                                          const ThreadStart &start)
{
    return asFileErrors([&]() -> std::optional<CharacterSet> {
        try {
            CheckedAhead blocks(bytes, firstBlock, start);
            text.loadUtf8(
                [&](QByteArray &chunk) {
                    if (blocks.next(chunk))
                        return true;
                    if (!blocks.allUtf8())
                        throw NotUtf8();
                    return false;
                },
                bytes.size());
            return blocks.beyondAscii() ? CharacterSet::Utf8 : CharacterSet::Windows1252;
        } catch (const NotUtf8 &) {
            return std::nullopt;
        }
    });
}

// `room`: the memory the load may take, the old text already counted out.
CharacterSet load(TextControl &text, FileBytes bytes, std::int64_t room, const ThreadStart &start)
{
    if (!bytes.blocks.empty()) {
        // The first block settles most files: a Windows-1252 text with a
        // letter beyond ASCII seldom passes for UTF-8 for a whole block.
        utf8::Validator firstBlock;
        if (firstBlock.feed(bytes.blocks.front())) {
            // At its peak the load holds the bytes and the same bytes in the
            // control, which makes room for them at once.
            if (2 * bytes.size() > room)
                throw PlatformError(error::OutOfMemory);
            if (const std::optional<CharacterSet> set = loadAsTheyAre(text, bytes, firstBlock, start))
                return *set;
            // Not UTF-8 after all: the bytes are still here, read once.
        }
    }
    // At its peak the load holds the file's bytes and the whole new text as
    // UTF-8: the control makes room for it at once.
    const std::int64_t utf8Bytes = utf8Size(bytes);
    if (bytes.size() + utf8Bytes > room)
        throw PlatformError(error::OutOfMemory);
    loadConverted(text, std::move(bytes), utf8Bytes, start);
    return CharacterSet::Windows1252;
}

// Hands the whole text to `use` in pieces. The first failure is kept and
// raised once the control has handed over its pieces, so that no exception
// crosses the control's own code.
void eachPiece(const TextControl &text, const std::function<void(QByteArrayView piece)> &use)
{
    std::optional<PlatformError> failure;
    std::exception_ptr other;
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
        if (failure || other)
            return;
        try {
            use(piece);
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
}

} // namespace

CharacterSet loadFile(TextControl &text, FileSystem &fs, const QString &path)
{
    // Taken before the read. The old text stays in place until the new one
    // is whole, and is already counted out of it.
    const std::int64_t room = fs.availableMemory();
    FileBytes bytes = fs.readFile(path, room / 2);
    return load(text, std::move(bytes), room, startThread);
}

CharacterSet loadFileBytes(TextControl &text, FileBytes bytes, const ThreadStart &start)
{
    return load(text, std::move(bytes), std::numeric_limits<std::int64_t>::max(), start);
}

void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start)
{
    const std::int64_t utf8Bytes = utf8Size(bytes);
    loadConverted(text, std::move(bytes), utf8Bytes, start);
}

std::int64_t writeText(const TextControl &text, CharacterSet set, const ByteWriter &write, const ThreadStart &start)
{
    return asFileErrors([&]() -> std::int64_t {
        if (set == CharacterSet::Utf8) {
            // The text's own bytes: UTF-8 holds every character.
            eachPiece(text, write);
            return 0;
        }
        EncodeAhead encoder(write, start);
        eachPiece(text, [&](QByteArrayView piece) { encoder.add(piece); });
        return encoder.finish();
    });
}

} // namespace vell::files
