#include "journal/TextRebuild.h"

#include "codecs/Utf8Bytes.h"
#include "codecs/Windows1252.h"
#include "files/TextLoad.h"
#include "journal/PieceTable.h"
#include "platform/TextControl.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace vell::journal {

namespace {

// The replacement character, for half a surrogate pair.
constexpr QByteArrayView Replacement("\xEF\xBF\xBD");

// The starting text's bytes: bytes of the code page, one a unit, or UTF-8
// (a UTF-8 document's file, or a copy of the text). Pieces of it are asked
// for in its order, since edits only insert and remove: blocks before the
// one asked for are let go, and UTF-8 is walked once, start to end.
class StartingUnits {
public:
    StartingUnits(StartingText &start, CharacterSet document)
        : utf8_(start.encoding == BaseEncoding::Utf8 || document == CharacterSet::Utf8),
          blocks_(std::move(start.blocks))
    {
        start.blocks.clear();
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
            blocks_[k] = QByteArray();
        block_ = std::max(block_, b);
        while (length > 0) {
            const std::int64_t offset = from - starts_[b];
            const std::int64_t n = std::min<std::int64_t>(length, blocks_[b].size() - offset);
            f(QByteArrayView(blocks_[b].constData() + offset, qsizetype(n)));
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
            const QByteArray &block = blocks_[block_];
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
            blocks_[block_] = QByteArray();
            ++block_;
            unit_ = starts_[block_];
            offset_ = skip_[block_];
        }
        settle();
        while (block_ < blocks_.size() && unit_ + utf8::utf16Units(blocks_[block_][offset_]) <= from)
            step();
    }

    void step()
    {
        const QByteArray &block = blocks_[block_];
        unit_ += utf8::utf16Units(block[offset_]);
        ++offset_;
        while (offset_ < block.size() && utf8::isContinuation(block[offset_]))
            ++offset_;
        settle();
    }

    // Off the end of a block, to the start of the next that holds anything.
    void settle()
    {
        while (block_ < blocks_.size() && offset_ >= blocks_[block_].size()) {
            blocks_[block_] = QByteArray();
            ++block_;
            offset_ = block_ < blocks_.size() ? skip_[block_] : 0;
        }
    }

    const bool utf8_;
    std::vector<QByteArray> blocks_;
    // Bytes at the head of each block that belong to the one before.
    std::vector<qsizetype> skip_;
    std::vector<std::int64_t> starts_;
    std::int64_t units_ = 0;
    // Where the walk stands: blocks before block_ are let go.
    std::size_t block_ = 0;
    qsizetype offset_ = 0;
    std::int64_t unit_ = 0;
};

bool fitsCodePage(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return cp1252::fromUnicode(c.unicode()) >= 0; });
}

// Gathers output into blocks of about the size a file is read in.
class Blocks {
public:
    QByteArray &current()
    {
        if (blocks.empty() || blocks.back().size() >= FileBytes::BlockBytes) {
            blocks.emplace_back();
            blocks.back().reserve(FileBytes::BlockBytes + 64);
        }
        return blocks.back();
    }
    std::vector<QByteArray> blocks;
};

} // namespace

void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits, CharacterSet document,
                 const ProgressTick &tick)
{
    const std::int64_t firstEdit = start.editsBefore;
    StartingUnits base(start, document);
    PieceTable table(base.units());
    std::vector<QString> inserted;
    // A text that the code page holds whole goes as its bytes, which take
    // half the memory of UTF-8 or less.
    bool codePage = !base.isUtf8();
    for (std::size_t i = std::size_t(firstEdit); i < edits.size(); ++i) {
        Edit &e = edits[i];
        QString s = QString::fromUtf8(e.inserted);
        e.inserted = QByteArray();
        codePage = codePage && fitsCodePage(s);
        table.replace(e.position, e.removed, std::uint32_t(inserted.size() + 1), s.size());
        inserted.push_back(std::move(s));
    }

    // Made, then loaded, each half of the progress.
    const std::int64_t units = std::max<std::int64_t>(table.length(), 1);
    std::int64_t made = 0;
    std::int64_t nextTell = 0;
    const auto told = [&](std::int64_t within) {
        if (made + within < nextTell)
            return;
        nextTell = made + within + (std::int64_t(1) << 20);
        tell(tick, made + within, 2 * units);
    };
    Blocks out;
    // Slices of UTF-16 small enough for a block, never through a pair.
    const auto sliced = [](QStringView s, auto &&f) {
        constexpr qsizetype Slice = FileBytes::BlockBytes / 4;
        while (!s.isEmpty()) {
            qsizetype n = std::min(Slice, s.size());
            if (n < s.size() && s[n - 1].isHighSurrogate())
                --n;
            f(s.first(n));
            s = s.sliced(n);
        }
    };
    table.forEach([&](const PieceTable::Piece &p) {
        told(0);
        if (p.source != 0) {
            const QStringView s = QStringView(inserted[p.source - 1]).mid(p.start, p.length);
            sliced(s, [&](QStringView slice) {
                if (codePage)
                    out.current() += cp1252::encode(slice);
                else
                    out.current() += slice.toUtf8();
            });
            made += p.length;
            return;
        }
        std::int64_t seen = 0; // bytes, as near as units are known here
        base.bytes(p.start, p.length, [&](QByteArrayView bytes) {
            told(std::min(seen, p.length));
            seen += bytes.size();
            while (!bytes.isEmpty()) {
                QByteArray &block = out.current();
                const qsizetype n = std::min(bytes.size(), FileBytes::BlockBytes - block.size());
                if (codePage || base.isUtf8())
                    block.append(bytes.first(n));
                else
                    cp1252::toUtf8(bytes.first(n), block);
                bytes = bytes.sliced(n);
            }
        });
        made += p.length;
    });
    inserted.clear();

    const auto loadTick = [&](std::int64_t done, std::int64_t total) {
        tell(tick, units + (total > 0 ? std::min(done, total) * units / total : 0), 2 * units);
    };
    if (codePage) {
        FileBytes bytes;
        bytes.blocks = std::move(out.blocks);
        files::loadBytes(text, std::move(bytes), files::startThread, tick ? loadTick : ProgressTick());
        return;
    }
    std::int64_t size = 0;
    for (const QByteArray &b : out.blocks)
        size += b.size();
    std::size_t next = 0;
    std::int64_t handed = 0;
    text.loadUtf8(
        [&](QByteArray &chunk) {
            loadTick(handed, size);
            if (next == out.blocks.size())
                return false;
            chunk = std::move(out.blocks[next++]);
            handed += chunk.size();
            return true;
        },
        size);
}

} // namespace vell::journal
