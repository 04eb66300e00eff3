#include "files/TextLoad.h"

#include "codecs/Utf8Validator.h"
#include "codecs/Windows1252.h"
#include "files/Fingerprint.h"
#include "files/Shortages.h"
#include "files/WorkerThreads.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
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

std::int64_t utf8Size(const FileBytes &bytes)
{
    std::int64_t size = 0;
    for (const QByteArray &block : bytes.blocks)
        size += cp1252::utf8SizeBound(block);
    return size;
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

} // namespace

LoadedFile loadFile(TextControl &text, FileSystem &fs, const QString &path)
{
    // Taken before the read. The old text stays in place until the new one
    // is whole, and is already counted out of it.
    const std::int64_t room = fs.availableMemory();
    FileBytes bytes = fs.readFile(path, room / 2);
    const Fingerprint fingerprint = fingerprintOf(bytes);
    return {load(text, std::move(bytes), room, startThread), fingerprint};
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

} // namespace vell::files
