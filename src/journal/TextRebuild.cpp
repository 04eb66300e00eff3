#include "journal/TextRebuild.h"

#include "codecs/Utf8Bytes.h"
#include "codecs/Windows1252.h"
#include "files/TextLoad.h"
#include "journal/PieceTable.h"
#include "platform/FileSystem.h"
#include "platform/JournalStorage.h"
#include "platform/PlatformError.h"
#include "platform/TextControl.h"

#include <QString>

#include <algorithm>

namespace vell::journal {

namespace {

// The replacement character, for half a surrogate pair.
constexpr QByteArrayView Replacement("\xEF\xBF\xBD");

// The starting text's bytes: bytes of the code page, one a unit, or UTF-8
// (a UTF-8 document's file, or a copy of the text). Pieces of it are asked
// for in its order, since edits only insert and remove: blocks before the
// one asked for are let go once release() is called, and UTF-8 is walked
// once, start to end, each time. Random reads of units, for the checks, go
// through units(), which lets nothing go.
class StartingUnits {
public:
    StartingUnits(StartingText &start, CharacterSet document, SourceBytes *source)
        : utf8_(start.encoding == BaseEncoding::Utf8 || document == CharacterSet::Utf8),
          blocks_(std::move(start.blocks))
    {
        start.blocks.clear();
        if (start.layout && source) {
            // Left in its file: read as the walks need it.
            const StartingText::Layout &layout = *start.layout;
            std::int64_t offset = 0;
            std::int64_t at = 0;
            for (std::size_t b = 0; b < layout.sizes.size(); ++b) {
                rawOffsets_.push_back(offset);
                rawSizes_.push_back(layout.sizes[b]);
                offset += layout.sizes[b];
                starts_.push_back(at);
                at += layout.units[b];
            }
            skip_ = layout.skips;
            units_ = at;
            blocks_.assign(layout.sizes.size(), QByteArray());
            loaded_.assign(layout.sizes.size(), false);
            source_ = source;
            offset_ = skip_.empty() ? 0 : skip_[0];
            return;
        }
        std::int64_t offset = 0;
        for (const QByteArray &block : blocks_) {
            rawOffsets_.push_back(offset);
            rawSizes_.push_back(block.size());
            offset += block.size();
        }
        skip_.assign(blocks_.size(), 0);
        if (utf8_)
            alignToCharacters();
        std::int64_t at = 0;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            starts_.push_back(at);
            const QByteArrayView block = QByteArrayView(blocks_[b]).sliced(skip_[b]);
            at += utf8_ ? utf8::utf16Length(block) : block.size();
        }
        units_ = at;
        settle();
    }

    std::int64_t units() const { return units_; }
    bool isUtf8() const { return utf8_; }

    // From now on the blocks are read from `source`, the file they came
    // from, as the walk needs them, and let go behind it: the walk reads the
    // whole file in order, and finish() checks it against `expected`.
    void detach(SourceBytes &source, const files::Fingerprint &expected)
    {
        for (QByteArray &block : blocks_)
            block = QByteArray();
        loaded_.assign(blocks_.size(), false);
        source_ = &source;
        expected_ = expected;
        hashed_ = 0;
        hash_ = std::make_unique<files::FingerprintBuilder>();
    }

    // Throws when the file read is not the one the text began from.
    void finish()
    {
        if (!source_ || !hash_)
            return;
        while (hashed_ < blocks_.size())
            readRaw(hashed_, 0);
        if (hash_->result() != expected_)
            throw PlatformError(error::DeviceIO);
    }

    // Back to the start for another walk; blocks walked past are let go
    // from now on when `release`.
    void rewind(bool release)
    {
        release_ = release;
        block_ = 0;
        offset_ = blocks_.empty() ? 0 : skip_[0];
        unit_ = 0;
        settle();
    }

    // Where the block holding unit `from` ends: a character boundary.
    std::int64_t blockEnd(std::int64_t from) const
    {
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), from);
        return next == starts_.end() ? units_ : *next;
    }

    // The `count` units from `from` on, exactly (half a pair at a bound
    // too), in pieces; lets nothing go.
    template <typename F> void units(std::int64_t from, std::int64_t count, F &&f)
    {
        if (count <= 0)
            return;
        std::size_t b = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin()) - 1;
        // Blocks read for this alone go once read.
        struct Reads {
            StartingUnits &units;
            std::size_t first;
            std::size_t &last;
            ~Reads()
            {
                if (units.source_)
                    for (std::size_t k = first; k <= last && k < units.blocks_.size(); ++k)
                        units.drop(k);
            }
        };
        std::size_t last = b;
        const Reads reads{*this, b, last};
        QString piece;
        if (!utf8_) {
            while (count > 0) {
                last = b;
                const QByteArray &block = blockAt(b);
                const std::int64_t offset = from - starts_[b];
                const std::int64_t n = std::min<std::int64_t>(count, block.size() - offset);
                piece.clear();
                cp1252::decode(QByteArrayView(block).sliced(qsizetype(offset), qsizetype(n)), piece);
                f(QStringView(piece));
                from += n;
                count -= n;
                ++b;
            }
            return;
        }
        std::int64_t unit = starts_[b];
        qsizetype offset = skip_[b];
        while (count > 0 && b < blocks_.size()) {
            last = b;
            const QByteArray &block = blockAt(b);
            if (offset >= block.size()) {
                ++b;
                offset = b < blocks_.size() ? skip_[b] : 0;
                continue;
            }
            const int bytes = std::max(1, utf8::sequenceLength(static_cast<unsigned char>(block[offset])));
            const int n = utf8::utf16Units(block[offset]);
            if (unit + n > from) {
                const QString c = QString::fromUtf8(block.constData() + offset, bytes);
                const std::int64_t skip = from - unit;
                const std::int64_t take = std::min<std::int64_t>(count, c.size() - skip);
                piece = c.mid(qsizetype(skip), qsizetype(take));
                f(QStringView(piece));
                from += take;
                count -= take;
            }
            unit += n;
            offset += bytes;
        }
    }

    // The `length` units from `from` on, in views that end at the blocks'
    // ends: bytes of the code page, or UTF-8.
    template <typename F> void bytes(std::int64_t from, std::int64_t length, F &&f)
    {
        if (length <= 0)
            return;
        if (utf8_)
            utf8Bytes(from, length, f);
        else
            codePageBytes(from, length, f);
    }

private:
    // A file's blocks end anywhere: each takes the rest of the character it
    // ends inside from the next, whose head is then passed over.
    void alignToCharacters()
    {
        for (std::size_t b = 0; b + 1 < blocks_.size(); ++b) {
            const QByteArray &next = blocks_[b + 1];
            qsizetype n = 0;
            while (n < next.size() && n < 3 && utf8::isContinuation(next[n]))
                ++n;
            blocks_[b].append(next.constData(), n);
            skip_[b + 1] = n;
        }
    }

    template <typename F> void codePageBytes(std::int64_t from, std::int64_t length, F &&f)
    {
        const auto at = std::upper_bound(starts_.begin(), starts_.end(), from) - 1;
        std::size_t b = std::size_t(at - starts_.begin());
        for (std::size_t k = block_; k < b; ++k)
            drop(k);
        block_ = std::max(block_, b);
        while (length > 0) {
            const std::int64_t offset = from - starts_[b];
            const QByteArray &block = blockAt(b);
            const std::int64_t n = std::min<std::int64_t>(length, block.size() - offset);
            f(QByteArrayView(block.constData() + offset, qsizetype(n)));
            from += n;
            length -= n;
            ++b;
        }
    }

    // A bound inside a surrogate pair, which the text control never
    // reports, gives U+FFFD for each half kept.
    template <typename F> void utf8Bytes(std::int64_t from, std::int64_t length, F &&f)
    {
        const std::int64_t end = from + length;
        seek(from);
        if (unit_ < from && from < end) {
            // The second half of a pair.
            f(Replacement);
            step();
        }
        while (unit_ < end && block_ < blocks_.size()) {
            const QByteArray &block = blockAt(block_);
            const qsizetype begin = offset_;
            std::int64_t unit = unit_;
            qsizetype offset = offset_;
            while (offset < block.size() && unit + utf8::utf16Units(block[offset]) <= end) {
                unit += utf8::utf16Units(block[offset]);
                ++offset;
                while (offset < block.size() && utf8::isContinuation(block[offset]))
                    ++offset;
            }
            if (offset > begin)
                f(QByteArrayView(block.constData() + begin, offset - begin));
            unit_ = unit;
            offset_ = offset;
            if (unit_ < end && offset_ < block.size()) {
                // The first half of a pair; the walk stays on it.
                f(Replacement);
                return;
            }
            settle();
        }
    }

    // To the character that holds unit `from`.
    void seek(std::int64_t from)
    {
        while (block_ + 1 < blocks_.size() && starts_[block_ + 1] <= from) {
            drop(block_);
            ++block_;
            unit_ = starts_[block_];
            offset_ = skip_[block_];
        }
        settle();
        while (block_ < blocks_.size() && unit_ + utf8::utf16Units(blockAt(block_)[offset_]) <= from)
            step();
    }

    void step()
    {
        const QByteArray &block = blockAt(block_);
        unit_ += utf8::utf16Units(block[offset_]);
        ++offset_;
        while (offset_ < block.size() && utf8::isContinuation(block[offset_]))
            ++offset_;
        settle();
    }

    // Off the end of a block, to the start of the next that holds anything.
    void settle()
    {
        while (block_ < blocks_.size() && offset_ >= blockAt(block_).size()) {
            drop(block_);
            ++block_;
            offset_ = block_ < blocks_.size() ? skip_[block_] : 0;
        }
    }

    void drop(std::size_t b)
    {
        if (release_ || source_) {
            blocks_[b] = QByteArray();
            if (source_)
                loaded_[b] = false;
        }
    }

    // Block `b` as the walk sees it: the file's block, with the head of the
    // next that ends its last character.
    const QByteArray &blockAt(std::size_t b)
    {
        if (source_ && !loaded_[b]) {
            while (hash_ && hashed_ < b)
                readRaw(hashed_, 0);
            const qsizetype head = b + 1 < blocks_.size() ? skip_[b + 1] : 0;
            blocks_[b] = readRaw(b, head);
            loaded_[b] = true;
        }
        return blocks_[b];
    }

    // The file's block `b` and `head` bytes after it, its bytes counted into
    // the fingerprint the first time.
    QByteArray readRaw(std::size_t b, qsizetype head)
    {
        QByteArray bytes = source_->read(rawOffsets_[b], rawSizes_[b] + head);
        if (bytes.size() != rawSizes_[b] + head)
            throw PlatformError(error::DeviceIO); // shorter than it was
        if (hash_ && b == hashed_) {
            hash_->add(QByteArrayView(bytes).first(qsizetype(rawSizes_[b])));
            ++hashed_;
        }
        return bytes;
    }

    const bool utf8_;
    bool release_ = false;
    // Where the blocks were read from, read again once detached.
    std::vector<std::int64_t> rawOffsets_;
    std::vector<qsizetype> rawSizes_;
    SourceBytes *source_ = nullptr;
    std::vector<bool> loaded_;
    std::size_t hashed_ = 0;
    std::unique_ptr<files::FingerprintBuilder> hash_;
    files::Fingerprint expected_;
    std::vector<QByteArray> blocks_;
    // Bytes at the head of each block that belong to the one before.
    std::vector<qsizetype> skip_;
    std::vector<std::int64_t> starts_;
    std::int64_t units_ = 0;
    // Where the walk stands: blocks before block_ are let go, once released.
    std::size_t block_ = 0;
    qsizetype offset_ = 0;
    std::int64_t unit_ = 0;
};

// The text the pieces make, as UTF-8 in stretches of about a file block:
// counted once with nothing let go, for the control to make room once, then
// made while the control takes it.
class Stretches {
public:
    Stretches(StartingUnits &base, const std::vector<QString> &inserted, std::vector<PieceTable::Piece> pieces)
        : base_(base), inserted_(inserted), pieces_(std::move(pieces))
    {
    }

    std::int64_t count()
    {
        std::int64_t size = 0;
        while (step([&](QByteArrayView bytes) { size += bytes.size(); }, true, size)) {
        }
        at_ = 0;
        offset_ = 0;
        return size;
    }

    bool next(QByteArray &chunk)
    {
        std::int64_t unused = 0;
        if (step([&](QByteArrayView bytes) { chunk.append(bytes); }, false, unused))
            return true;
        base_.finish();
        return false;
    }

private:
    // Adds about a block; false once there is nothing left. When
    // `counting`, code-page bytes are counted into `counted` unconverted.
    template <typename Sink> bool step(Sink &&sink, bool counting, std::int64_t &counted)
    {
        constexpr std::int64_t Slice = FileBytes::BlockBytes / 4;
        std::int64_t made = 0;
        bool any = false;
        while (made < FileBytes::BlockBytes && at_ < pieces_.size()) {
            const PieceTable::Piece &p = pieces_[at_];
            const std::int64_t left = p.length - offset_;
            std::int64_t n = 0;
            if (p.source != 0) {
                const QStringView s = QStringView(inserted_[p.source - 1]).mid(qsizetype(p.start + offset_));
                n = std::min(left, Slice);
                // Never through a pair.
                if (n < left && s[qsizetype(n - 1)].isHighSurrogate())
                    --n;
                scratch_ = s.first(qsizetype(n)).toUtf8();
                sink(scratch_);
                made += scratch_.size();
            } else {
                const std::int64_t from = p.start + offset_;
                n = std::min(left, base_.blockEnd(from) - from);
                base_.bytes(from, n, [&](QByteArrayView bytes) {
                    if (base_.isUtf8()) {
                        sink(bytes);
                        made += bytes.size();
                    } else if (counting) {
                        const std::int64_t size = cp1252::utf8Size(bytes);
                        counted += size;
                        made += size;
                    } else {
                        scratch_.clear();
                        cp1252::toUtf8(bytes, scratch_);
                        sink(scratch_);
                        made += scratch_.size();
                    }
                });
            }
            any = true;
            offset_ += n;
            if (offset_ == p.length) {
                ++at_;
                offset_ = 0;
            }
        }
        return any;
    }

    StartingUnits &base_;
    const std::vector<QString> &inserted_;
    const std::vector<PieceTable::Piece> pieces_;
    std::size_t at_ = 0;
    std::int64_t offset_ = 0;
    QByteArray scratch_;
};

} // namespace

struct TextRebuild::Parts {
    Parts(StartingText &start, CharacterSet document, SourceBytes *source)
        : firstEdit(std::size_t(start.editsBefore)), base(start, document, source), table(base.units())
    {
    }

    // Whether the text as it now stands is what `check` says.
    bool holds(const Check &check)
    {
        if (table.length() != check.length || check.from + check.units > check.length)
            return false;
        CheckHash hash;
        table.forEachIn(
            check.from, check.from + check.units,
            [&](const PieceTable::Piece &p, std::int64_t offset, std::int64_t count) {
                if (p.source != 0)
                    hash.add(QStringView(inserted[p.source - 1]).mid(qsizetype(p.start + offset), qsizetype(count)));
                else
                    base.units(p.start + offset, count, [&](QStringView units) { hash.add(units); });
            });
        return hash.result() == check.hash;
    }

    const std::size_t firstEdit;
    StartingUnits base;
    PieceTable table;
    std::vector<QString> inserted;
    bool loaded = false;
};

TextRebuild::TextRebuild(StartingText start, CharacterSet document, SourceBytes *source)
    : parts_(std::make_unique<Parts>(start, document, source))
{
}

TextRebuild::~TextRebuild() = default;

bool TextRebuild::replay(std::vector<Edit> &edits, const std::vector<PlacedCheck> &checks)
{
    Parts &p = *parts_;
    auto check = checks.begin();
    while (check != checks.end() && check->afterEdits < p.firstEdit)
        ++check;
    const auto hold = [&](std::size_t done) {
        for (; check != checks.end() && check->afterEdits == done; ++check)
            if (!p.holds(check->check))
                return false;
        return true;
    };
    if (!hold(p.firstEdit))
        return false;
    for (std::size_t i = p.firstEdit; i < edits.size(); ++i) {
        Edit &e = edits[i];
        QString s = QString::fromUtf8(e.inserted);
        e.inserted = QByteArray();
        p.table.replace(e.position, e.removed, std::uint32_t(p.inserted.size() + 1), s.size());
        p.inserted.push_back(std::move(s));
        if (!hold(i + 1))
            return false;
    }
    return true;
}

void TextRebuild::load(TextControl &text, SourceBytes *source, const files::Fingerprint &expected,
                       const ProgressTick &tick)
{
    Parts &p = *parts_;
    std::vector<PieceTable::Piece> pieces;
    p.table.forEach([&](const PieceTable::Piece &piece) { pieces.push_back(piece); });
    Stretches stretches(p.base, p.inserted, std::move(pieces));
    const std::int64_t size = stretches.count();
    // Let go before the control makes room for the text, and read again
    // from its file as the text is made: never held twice.
    if (source)
        p.base.detach(*source, expected);
    p.base.rewind(true);
    std::int64_t handed = 0;
    text.loadUtf8(
        [&](QByteArray &chunk) {
            tell(tick, handed, size);
            const bool more = stretches.next(chunk);
            handed += chunk.size();
            return more;
        },
        size, tellingAgain(tick, handed, size));
}

void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits, CharacterSet document)
{
    TextRebuild rebuild(std::move(start), document);
    rebuild.replay(edits);
    rebuild.load(text);
}

} // namespace vell::journal
