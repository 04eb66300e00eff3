#include "files/TextWrite.h"

#include "codecs/Utf16.h"
#include "codecs/Utf8Bytes.h"
#include "codecs/Windows1252.h"
#include "files/Shortages.h"
#include "files/WorkerThreads.h"
#include "platform/PlatformError.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vell::files {

namespace {

// Turns UTF-8 into the file's bytes (Windows-1252 or UTF-16) on a few
// threads, in order: on one, the conversion took most of a save. Pieces are gathered into jobs of
// whole characters, each converted on its own; the caller's thread writes
// the results as they come, so that write failures stay on it. Without a
// thread to be had, the caller's thread converts them too.
class EncodeAhead {
public:
    EncodeAhead(const ByteWriter &write, CharacterSet set, const ThreadStart &start)
        : write_(write), set_(set), workers_(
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
            while (take < piece.size() && take > 0 && utf8::isContinuation(piece[take]))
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

    void encode(Job &job) const
    {
        try {
            if (isUtf16(set_)) {
                utf16::encode(job.utf8,
                              set_ == CharacterSet::Utf16BigEndian ? utf16::ByteOrder::Big : utf16::ByteOrder::Little,
                              job.bytes);
                return;
            }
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
    const CharacterSet set_;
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

QByteArrayView byteOrderMark(CharacterSet set)
{
    switch (set) {
    case CharacterSet::Utf8: return QByteArrayView("\xEF\xBB\xBF", 3);
    case CharacterSet::Utf16LittleEndian: return utf16::markOf(utf16::ByteOrder::Little);
    case CharacterSet::Utf16BigEndian: return utf16::markOf(utf16::ByteOrder::Big);
    case CharacterSet::Windows1252: break;
    }
    return {};
}

std::int64_t writeText(const TextControl &text, CharacterSet set, bool byteOrderMark, const ByteWriter &write,
                       const ThreadStart &start)
{
    return asFileErrors([&]() -> std::int64_t {
        if (byteOrderMark || isUtf16(set))
            write(files::byteOrderMark(set));
        if (set == CharacterSet::Utf8) {
            // The text's own bytes: UTF-8 holds every character.
            eachPiece(text, write);
            return 0;
        }
        EncodeAhead encoder(write, set, start);
        eachPiece(text, [&](QByteArrayView piece) { encoder.add(piece); });
        return encoder.finish();
    });
}

} // namespace vell::files
