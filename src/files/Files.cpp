#include "files/Files.h"

#include "files/Windows1252.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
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
// converted. A failure on that thread is raised by next().
class Utf8Ahead {
public:
    explicit Utf8Ahead(FileBytes bytes) : bytes_(std::move(bytes)), worker_([this] { run(); }) {}

    ~Utf8Ahead()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    Utf8Ahead(const Utf8Ahead &) = delete;
    Utf8Ahead &operator=(const Utf8Ahead &) = delete;

    // The next piece, in place of `chunk`, whose buffer is used again.
    bool next(QByteArray &chunk)
    {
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

    void run()
    {
        try {
            for (QByteArray &block : bytes_.blocks) {
                for (qsizetype offset = 0; offset < block.size(); offset += PieceBytes) {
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
                    const qsizetype n = std::min(PieceBytes, block.size() - offset);
                    cp1252::toUtf8(QByteArrayView(block.constData() + offset, n), piece);
                    {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        ready_.push_back(std::move(piece));
                    }
                    changed_.notify_all();
                }
                block = QByteArray();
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> ready_;
    std::vector<QByteArray> spare_;
    std::exception_ptr failure_;
    bool done_ = false;
    bool stop_ = false;
    std::thread worker_; // last: it starts once the rest is there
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
    return fs.availableMemory() / 3;
}

void loadBytes(TextControl &text, FileBytes bytes)
{
    try {
        std::int64_t utf8Bytes = 0;
        for (const QByteArray &block : bytes.blocks)
            utf8Bytes += cp1252::utf8SizeBound(block);
        Utf8Ahead pieces(std::move(bytes));
        text.loadUtf8([&](QByteArray &chunk) { return pieces.next(chunk); }, utf8Bytes);
    } catch (const std::bad_alloc &) {
        throw fileError(error::OutOfMemory);
    } catch (const std::system_error &) {
        // No thread to be had.
        throw fileError(error::OutOfMemory);
    }
}

std::int64_t writeText(const TextControl &text, const ByteWriter &write)
{
    cp1252::Utf8Encoder encoder;
    QByteArray buffer;
    buffer.reserve(PieceBytes + 1);
    // The first failure is kept and raised once the control has handed over
    // its pieces, so that no exception crosses the control's own code.
    std::optional<PlatformError> failure;
    std::exception_ptr other;
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
        if (failure || other)
            return;
        try {
            // Long pieces are split so that the buffer stays small.
            while (!piece.isEmpty()) {
                const QByteArrayView part = piece.first(std::min(PieceBytes, piece.size()));
                piece = piece.sliced(part.size());
                encoder.encode(part, buffer);
                if (buffer.size() >= PieceBytes) {
                    write(buffer);
                    buffer.resize(0);
                }
            }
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
    encoder.finish(buffer);
    if (!buffer.isEmpty())
        write(buffer);
    return encoder.unmappable();
}

} // namespace vell::files
