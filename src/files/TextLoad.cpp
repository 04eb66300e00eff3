#include "files/TextLoad.h"

#include "codecs/Utf16.h"
#include "codecs/Utf8Bytes.h"
#include "codecs/Utf8Validator.h"
#include "codecs/Windows1252.h"
#include "files/Fingerprint.h"
#include "files/Shortages.h"
#include "files/WorkerThreads.h"
#include "platform/FileSystem.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell::files {

namespace {
// The survey's part of a load's progress: one part in this many plus one.
constexpr std::int64_t SurveyShareDivisor = 4;

// Big enough to keep per-call costs out of sight, small beside any file
// that takes time.
constexpr qsizetype PieceBytes = qsizetype(1) << 18;
// The stretches of a converted piece whose UTF-16 units go with it: each
// Windows-1252 byte is one unit, so they cost nothing to tell.
constexpr qsizetype CountedBytes = qsizetype(1) << 14;

// Raised from inside the control's load, which then keeps its old text:
// bytes written meanwhile are no longer in the character set their survey
// found.
struct NotAsSurveyed {};

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF", 3);

utf16::ByteOrder byteOrderOf(CharacterSet set)
{
    return set == CharacterSet::Utf16BigEndian ? utf16::ByteOrder::Big : utf16::ByteOrder::Little;
}

// The UTF-16 set whose mark `head` begins with.
std::optional<CharacterSet> utf16MarkAt(QByteArrayView head)
{
    if (head.startsWith(utf16::markOf(utf16::ByteOrder::Little)))
        return CharacterSet::Utf16LittleEndian;
    if (head.startsWith(utf16::markOf(utf16::ByteOrder::Big)))
        return CharacterSet::Utf16BigEndian;
    return std::nullopt;
}

// A load's bytes in order, piece after piece, on one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next piece in place of `piece`, whose buffer is used again; false
    // at the end.
    virtual bool next(QByteArray &piece) = 0;
    // The bytes given can change between two readings: a file may be
    // written meanwhile.
    virtual bool mayChange() const = 0;
};

// An open file read from its start to its end, which may have moved since
// it was surveyed.
class FileSource : public ByteSource {
public:
    explicit FileSource(const FileReader &reader) : reader_(reader) {}

    bool next(QByteArray &piece) override
    {
        if (ended_)
            return false;
        piece.resize(PieceBytes);
        const qsizetype n = reader_.readAt(at_, piece.data(), PieceBytes);
        piece.truncate(n);
        at_ += n;
        ended_ = n < PieceBytes;
        return n > 0;
    }

    bool mayChange() const override { return true; }

private:
    const FileReader &reader_;
    std::int64_t at_ = 0;
    bool ended_ = false;
};

// Bytes already in memory, in blocks. Each block is let go once given, so
// that the bytes never sit in memory twice over.
class BlockSource : public ByteSource {
public:
    explicit BlockSource(FileBytes &bytes) : bytes_(bytes) {}

    bool next(QByteArray &piece) override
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
        piece = offset_ == 0 && n == block.size() ? block : block.mid(offset_, n);
        offset_ += n;
        return true;
    }

    bool mayChange() const override { return false; }

private:
    FileBytes &bytes_;
    std::size_t block_ = 0;
    qsizetype offset_ = 0;
};

// The survey of one stretch of a file. A stretch that starts inside a
// character leaves the continuation bytes there (at most three) to the one
// before, whose last character they finish.
// Checked as UTF-16 instead, a stretch that starts between the two halves
// of a pair leaves the low half to the one before.
struct StretchSurvey {
    std::int64_t from = 0;
    std::int64_t to = 0; // -1: to the file's end
    std::int64_t bytes = 0;
    std::int64_t windows1252Text = 0;
    utf8::Validator validator;
    std::optional<utf16::Decoder> utf16;
    std::int64_t utf16Text = 0;
    QByteArray leading;
    std::exception_ptr failure;
};

// What the stretches of one survey share: the bytes counted so far, for
// the progress shown, and a stop that any failure (a cancel too) raises so
// that the others end soon.
struct SurveyShared {
    std::atomic<std::int64_t> counted = 0;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0; // stretches, under the mutex

    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
        }
        changed.notify_all();
    }
};

// The bytes at the start of a stretch that finish a character of the one
// before.
qsizetype leadingBytes(const StretchSurvey &part, QByteArrayView bytes, bool bigEndian)
{
    if (part.utf16) {
        if (bytes.size() < 2)
            return 0;
        const auto unit =
            char16_t(bigEndian ? (uchar(bytes[0]) << 8) | uchar(bytes[1]) : uchar(bytes[0]) | (uchar(bytes[1]) << 8));
        return unit >= 0xDC00 && unit <= 0xDFFF ? 2 : 0;
    }
    qsizetype skip = 0;
    while (skip < std::min<qsizetype>(3, bytes.size()) && utf8::isContinuation(bytes[skip]))
        ++skip;
    return skip;
}

// `report`, on the event thread only, tells the progress of the survey.
void surveyStretch(const FileReader &reader, StretchSurvey &part, std::optional<CharacterSet> utf16,
                   SurveyShared &shared, const std::function<void()> *report)
{
    try {
        QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
        bool first = true;
        for (std::int64_t at = part.from; part.to < 0 || at < part.to;) {
            const qsizetype want =
                part.to < 0 ? buffer.size() : qsizetype(std::min<std::int64_t>(buffer.size(), part.to - at));
            const qsizetype n = reader.readAt(at, buffer.data(), want);
            if (n == 0)
                break;
            at += n;
            part.bytes += n;
            shared.counted.fetch_add(n, std::memory_order_relaxed);
            if (shared.stop.load(std::memory_order_relaxed))
                break;
            if (report)
                (*report)();
            QByteArrayView bytes(buffer.constData(), n);
            part.windows1252Text += cp1252::utf8Size(bytes);
            if (std::exchange(first, false)) {
                const qsizetype skip = part.from > 0 ? leadingBytes(part, bytes, utf16 == CharacterSet::Utf16BigEndian)
                                       : part.utf16  ? std::min<qsizetype>(2, n) // the mark
                                                     : 0;
                if (part.from > 0)
                    part.leading = bytes.first(skip).toByteArray();
                bytes = bytes.sliced(skip);
            }
            if (part.utf16) {
                if (part.utf16->valid())
                    part.utf16->count(bytes, part.utf16Text);
            } else if (part.validator.valid()) {
                part.validator.feed(bytes);
            }
            if (n < want)
                break;
        }
    } catch (...) {
        part.failure = std::current_exception();
        shared.stop = true;
    }
    shared.finish();
}

} // namespace

// A thread reads and counts far faster than the text control takes the
// text in; the bytes read are let go as they are counted.
Survey surveyFile(const FileReader &reader, const ThreadStart &start, std::int64_t stretchBytes,
                  const ProgressTick &tick)
{
    constexpr int MostThreads = 4;
    const std::int64_t size = reader.size();
    char head[3] = {};
    const qsizetype headSize = reader.readAt(0, head, 3);
    const std::optional<CharacterSet> utf16 = utf16MarkAt(QByteArrayView(head, headSize));
    // Four bytes at least, so that no character spans more than two.
    const int count = int(std::clamp<std::int64_t>(size / std::max<std::int64_t>(4, stretchBytes), 1, MostThreads));
    std::vector<StretchSurvey> parts(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Even, so that UTF-16 stretches begin between units.
        StretchSurvey &part = parts[std::size_t(k)];
        part.from = size * k / count / 2 * 2;
        part.to = k + 1 == count ? -1 : size * (k + 1) / count / 2 * 2;
        if (utf16)
            part.utf16.emplace(byteOrderOf(*utf16));
    }
    std::atomic<std::size_t> taken = 0;
    SurveyShared shared;
    const std::function<void()> report = [&] {
        try {
            tell(tick, shared.counted.load(std::memory_order_relaxed), size);
        } catch (...) {
            shared.stop = true;
            throw;
        }
    };
    const auto work = [&](const std::function<void()> *reporting) {
        for (std::size_t k; (k = taken++) < parts.size();)
            surveyStretch(reader, parts[k], utf16, shared, reporting);
    };
    std::exception_ptr stopped;
    {
        WorkerThreads helpers(
            unsigned(count - 1), [&] { work(nullptr); }, start);
        work(tick ? &report : nullptr);
        // The helpers' stretches may take longer: the progress goes on
        // being told meanwhile.
        while (tick && !stopped) {
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                if (shared.changed.wait_for(lock, std::chrono::milliseconds(10),
                                            [&] { return shared.finished == count; }))
                    break;
            }
            try {
                report();
            } catch (...) {
                stopped = std::current_exception();
            }
        }
    }
    if (stopped)
        std::rethrow_exception(stopped);
    Survey survey;
    bool utf16Whole = true;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        StretchSurvey &part = parts[k];
        if (part.failure)
            std::rethrow_exception(part.failure);
        survey.bytes += part.bytes;
        survey.windows1252Text += part.windows1252Text;
        if (part.utf16) {
            if (k + 1 < parts.size())
                part.utf16->count(parts[k + 1].leading, part.utf16Text);
            utf16Whole = utf16Whole && part.utf16->complete();
            survey.utf16Text += part.utf16Text;
        } else {
            if (k + 1 < parts.size())
                part.validator.feed(parts[k + 1].leading);
            survey.utf8 = survey.utf8 && part.validator.complete();
            survey.beyondAscii = survey.beyondAscii || part.validator.beyondAscii();
        }
    }
    if (utf16) {
        // Never UTF-8: its mark's bytes begin no UTF-8 character.
        survey.utf8 = false;
        if (utf16Whole && survey.bytes >= 2)
            survey.utf16 = utf16;
    }
    survey.utf8Mark = survey.utf8 && QByteArrayView(head, headSize).startsWith(Utf8Mark);
    return survey;
}

namespace {

// Bytes in memory read as a file, so that they are surveyed as files are.
class BlockReader : public FileReader {
public:
    explicit BlockReader(const FileBytes &bytes) : bytes_(bytes), size_(bytes.size()) {}

    std::int64_t size() const override { return size_; }

    qsizetype readAt(std::int64_t offset, char *into, qsizetype count) const override
    {
        qsizetype got = 0;
        std::int64_t blockStart = 0;
        for (const QByteArray &block : bytes_.blocks) {
            const std::int64_t blockEnd = blockStart + block.size();
            if (offset + got >= blockStart && offset + got < blockEnd && got < count) {
                const qsizetype from = qsizetype(offset + got - blockStart);
                const qsizetype n = std::min(count - got, block.size() - from);
                std::copy_n(block.constData() + from, n, into + got);
                got += n;
            }
            blockStart = blockEnd;
        }
        return got;
    }

private:
    const FileBytes &bytes_;
    std::int64_t size_;
};

// Makes a load's pieces on a thread of its own, a few pieces ahead of the
// text control, which takes them in order: Windows-1252 or UTF-16 turned
// into UTF-8 with the UTF-16 units of each stretch told, or UTF-8 handed
// over as it is (checked again when the bytes may have changed since their
// survey). A byte-order mark, `mark`, is checked and left out. A failure on
// that thread is raised by next(). Without a thread to be had, next() makes
// each piece itself.
class LoadAhead {
public:
    LoadAhead(ByteSource &source, CharacterSet set, QByteArrayView mark, const ThreadStart &start)
        : source_(source), set_(set), check_(set == CharacterSet::Utf8 && source.mayChange()), mark_(mark),
          utf16_(byteOrderOf(set)), worker_(
                                        1, [this] { run(); }, start)
    {
    }

    ~LoadAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    LoadAhead(const LoadAhead &) = delete;
    LoadAhead &operator=(const LoadAhead &) = delete;

    // The next piece, in place of `chunk`, whose buffer is used again.
    bool next(QByteArray &chunk, std::vector<TextControl::CountedBytes> &counts)
    {
        if (worker_.size() == 0) {
            Piece piece{std::move(chunk), {}};
            const bool more = make(piece);
            chunk = std::move(piece.text);
            counts = std::move(piece.counts);
            return more;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            if (failure_)
                std::rethrow_exception(std::exchange(failure_, nullptr));
            return false;
        }
        Piece &piece = ready_.front();
        chunk.swap(piece.text);
        counts.swap(piece.counts);
        spare_.push_back(std::move(piece.text));
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Once next() has given false: whether UTF-8 held a character beyond
    // ASCII, and the fingerprint of the bytes the text was made of.
    bool beyondAscii() const { return validator_.beyondAscii(); }
    Fingerprint fingerprint() const { return fingerprint_.result(); }

private:
    static constexpr std::size_t Ahead = 3;

    struct Piece {
        QByteArray text;
        std::vector<TextControl::CountedBytes> counts;
    };

    // How many of the bytes at the start of `bytes` are the mark, still
    // there as surveyed.
    qsizetype markBytes(QByteArrayView bytes)
    {
        qsizetype n = 0;
        for (; markAt_ < mark_.size() && n < bytes.size(); ++markAt_, ++n)
            if (bytes[n] != mark_[markAt_])
                throw NotAsSurveyed();
        return n;
    }

    // The next piece in `piece`; false at the end. Only one thread makes
    // them.
    bool make(Piece &piece)
    {
        if (set_ == CharacterSet::Utf8) {
            if (!source_.next(piece.text)) {
                if ((check_ && !validator_.complete()) || markAt_ < mark_.size())
                    throw NotAsSurveyed();
                return false;
            }
            if (check_ && !validator_.feed(piece.text))
                throw NotAsSurveyed();
            fingerprint_.add(piece.text);
            if (const qsizetype n = markBytes(piece.text))
                piece.text.remove(0, n);
            return true;
        }
        if (!source_.next(raw_)) {
            if (markAt_ < mark_.size() || (isUtf16(set_) && !utf16_.complete()))
                throw NotAsSurveyed();
            return false;
        }
        fingerprint_.add(raw_);
        piece.text.resize(0);
        piece.counts.clear();
        for (qsizetype at = markBytes(raw_); at < raw_.size(); at += CountedBytes) {
            const qsizetype n = std::min(CountedBytes, raw_.size() - at);
            const qsizetype before = piece.text.size();
            const QByteArrayView bytes(raw_.constData() + at, n);
            if (isUtf16(set_)) {
                std::int64_t units = 0;
                if (!utf16_.decode(bytes, piece.text, units))
                    throw NotAsSurveyed();
                if (units > 0)
                    piece.counts.push_back({piece.text.size() - before, qsizetype(units)});
            } else {
                cp1252::toUtf8(bytes, piece.text);
                piece.counts.push_back({piece.text.size() - before, n});
            }
        }
        return true;
    }

    void run()
    {
        try {
            for (;;) {
                Piece piece;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return ready_.size() < Ahead || stop_; });
                    if (stop_)
                        return;
                    if (!spare_.empty()) {
                        piece.text = std::move(spare_.back());
                        spare_.pop_back();
                    }
                }
                if (!make(piece))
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

    ByteSource &source_;
    const CharacterSet set_;
    const bool check_;
    const QByteArrayView mark_;
    qsizetype markAt_ = 0;
    utf8::Validator validator_;
    utf16::Decoder utf16_;
    FingerprintBuilder fingerprint_;
    QByteArray raw_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::vector<QByteArray> spare_;
    std::exception_ptr failure_;
    bool done_ = false;
    bool stop_ = false;
    WorkerThreads worker_; // last: it starts once the rest is there
};

// At its peak a load holds the new text (the old one, still in place, is
// counted out of `room` already) and the pieces on their way to it.
void checkRoom(std::int64_t textBytes, std::int64_t room)
{
    if (textBytes > room - LoadOverheadBytes)
        throw PlatformError(error::OutOfMemory);
}

// Tells the fingerprint of the bytes the text was made of.
// `tick` is told the bytes handed to the control, of `size`.
Fingerprint loadAs(TextControl &text, ByteSource &source, CharacterSet set, std::int64_t size, const ThreadStart &start,
                   QByteArrayView mark = {}, bool *beyondAscii = nullptr, const ProgressTick &tick = {})
{
    return asFileErrors([&] {
        LoadAhead pieces(source, set, mark, start);
        std::int64_t handed = 0;
        text.load(
            [&](QByteArray &chunk, std::vector<TextControl::CountedBytes> &counts) {
                // Before the next piece: a cancel then leaves the control's
                // text as it was.
                tell(tick, handed, size);
                const bool more = pieces.next(chunk, counts);
                handed += chunk.size();
                return more;
            },
            size, tellingAgain(tick, handed, size));
        if (beyondAscii)
            *beyondAscii = pieces.beyondAscii();
        return pieces.fingerprint();
    });
}

// Loads the bytes in the character set their survey found, and tells it.
// ASCII reads the same in UTF-8 and Windows-1252, so only a character
// beyond it, or the mark, makes a UTF-8 document. Bytes found not to be in
// that set after all (a file written meanwhile) are read again as
// Windows-1252; the text is as it was until then.
LoadedFile load(TextControl &text, const Survey &survey, const std::function<ByteSource &()> &source, std::int64_t room,
                const ThreadStart &start, const ProgressTick &tick = {})
{
    if (survey.utf16) {
        checkRoom(survey.utf16Text, room);
        try {
            const QByteArrayView mark = utf16::markOf(byteOrderOf(*survey.utf16));
            return {*survey.utf16,
                    loadAs(text, source(), *survey.utf16, survey.utf16Text, start, mark, nullptr, tick),
                    true,
                    {}};
        } catch (const NotAsSurveyed &) {
        }
    } else if (survey.utf8) {
        const QByteArrayView mark = survey.utf8Mark ? Utf8Mark : QByteArrayView();
        checkRoom(survey.bytes - mark.size(), room);
        try {
            bool checkedBeyondAscii = false;
            ByteSource &bytes = source();
            const Fingerprint fingerprint = loadAs(text, bytes, CharacterSet::Utf8, survey.bytes - mark.size(), start,
                                                   mark, &checkedBeyondAscii, tick);
            const bool beyond = bytes.mayChange() ? checkedBeyondAscii : survey.beyondAscii;
            const bool utf8 = beyond || survey.utf8Mark;
            return {utf8 ? CharacterSet::Utf8 : CharacterSet::Windows1252, fingerprint, survey.utf8Mark, {}};
        } catch (const NotAsSurveyed &) {
        }
    }
    checkRoom(survey.windows1252Text, room);
    return {CharacterSet::Windows1252,
            loadAs(text, source(), CharacterSet::Windows1252, survey.windows1252Text, start, {}, nullptr, tick),
            false,
            {}};
}

} // namespace

LoadedFile loadFile(TextControl &text, FileSystem &fs, const QString &path, const ProgressTick &tick)
{
    // Taken before the read. The old text stays in place until the new one
    // is whole, and is already counted out of it.
    const std::int64_t room = fs.availableMemory();
    const std::unique_ptr<FileReader> reader = fs.openFile(path, room);
    // The survey, on several threads, takes a small part of the time the
    // load takes: it counts as that part of the progress.
    const std::int64_t surveyShare = std::max<std::int64_t>(reader->size(), 1) / SurveyShareDivisor;
    const auto surveyTick = [&](std::int64_t done, std::int64_t total) {
        tell(tick, total > 0 ? done * surveyShare / total : 0, surveyShare * (SurveyShareDivisor + 1));
    };
    const Survey survey = asFileErrors(
        [&] { return surveyFile(*reader, startThread, SurveyStretchBytes, tick ? surveyTick : ProgressTick()); });
    const auto loadTick = [&](std::int64_t done, std::int64_t total) {
        const std::int64_t loadShare = surveyShare * SurveyShareDivisor;
        tell(tick, surveyShare + (total > 0 ? std::min(done, total) * loadShare / total : 0), loadShare + surveyShare);
    };
    std::optional<FileSource> source;
    LoadedFile loaded = load(
        text, survey, [&]() -> ByteSource & { return source.emplace(*reader); }, room, startThread,
        tick ? loadTick : ProgressTick());
    loaded.stamp = reader->stamp();
    return loaded;
}

LoadedFile loadFileBytes(TextControl &text, FileBytes bytes, const ThreadStart &start)
{
    const Survey survey = surveyFile(BlockReader(bytes), start, std::numeric_limits<std::int64_t>::max());
    std::optional<BlockSource> source;
    return load(
        text, survey, [&]() -> ByteSource & { return source.emplace(bytes); }, std::numeric_limits<std::int64_t>::max(),
        start);
}

void loadBytes(TextControl &text, FileBytes bytes, const ThreadStart &start, const ProgressTick &tick)
{
    std::int64_t size = 0;
    for (const QByteArray &block : bytes.blocks)
        size += cp1252::utf8Size(block);
    BlockSource source(bytes);
    loadAs(text, source, CharacterSet::Windows1252, size, start, {}, nullptr, tick);
}

} // namespace vell::files
