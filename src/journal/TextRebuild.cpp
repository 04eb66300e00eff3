#include "journal/TextRebuild.h"

#include "files/Files.h"
#include "files/Windows1252.h"
#include "journal/PieceTable.h"
#include "platform/TextControl.h"

#include <QString>

#include <algorithm>

namespace vell::journal {

namespace {

// The starting text, as bytes of the code page (one a unit) or as UTF-16.
class StartingUnits {
public:
    explicit StartingUnits(StartingText &start)
    {
        if (start.encoding == BaseEncoding::Utf8) {
            // A copy of the text itself: rare, and small beside the rest.
            for (const QByteArray &block : start.blocks)
                utf16_ += QString::fromUtf8(block);
            start.blocks.clear();
            units_ = utf16_.size();
            return;
        }
        std::int64_t at = 0;
        for (QByteArray &block : start.blocks) {
            starts_.push_back(at);
            at += block.size();
            blocks_.push_back(std::move(block));
        }
        units_ = at;
    }

    std::int64_t units() const { return units_; }
    bool isUtf16() const { return !utf16_.isNull(); }
    QStringView utf16(std::int64_t from, std::int64_t length) const { return QStringView(utf16_).mid(from, length); }

    // The bytes from `from` on, in views that end at the blocks' ends.
    // Pieces of the starting text come in its order, since edits only
    // insert and remove: blocks before `from` are let go.
    template <typename F> void bytes(std::int64_t from, std::int64_t length, F &&f)
    {
        auto at = std::upper_bound(starts_.begin(), starts_.end(), from) - 1;
        std::size_t b = std::size_t(at - starts_.begin());
        for (std::size_t k = released_; k < b; ++k)
            blocks_[k] = QByteArray();
        released_ = std::max(released_, b);
        while (length > 0) {
            const std::int64_t offset = from - starts_[b];
            const std::int64_t n = std::min<std::int64_t>(length, blocks_[b].size() - offset);
            f(QByteArrayView(blocks_[b].constData() + offset, qsizetype(n)));
            from += n;
            length -= n;
            ++b;
        }
    }

private:
    std::vector<QByteArray> blocks_;
    std::vector<std::int64_t> starts_;
    std::size_t released_ = 0;
    QString utf16_;
    std::int64_t units_ = 0;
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

void rebuildText(TextControl &text, StartingText start, std::vector<Edit> &edits)
{
    const std::int64_t firstEdit = start.editsBefore;
    StartingUnits base(start);
    PieceTable table(base.units());
    std::vector<QString> inserted;
    bool codePage = !base.isUtf16();
    for (std::size_t i = std::size_t(firstEdit); i < edits.size(); ++i) {
        Edit &e = edits[i];
        QString s = QString::fromUtf8(e.inserted);
        e.inserted = QByteArray();
        codePage = codePage && fitsCodePage(s);
        table.replace(e.position, e.removed, std::uint32_t(inserted.size() + 1), s.size());
        inserted.push_back(std::move(s));
    }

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
        if (p.source != 0) {
            const QStringView s = QStringView(inserted[p.source - 1]).mid(p.start, p.length);
            sliced(s, [&](QStringView slice) {
                if (codePage)
                    out.current() += cp1252::encode(slice);
                else
                    out.current() += slice.toUtf8();
            });
        } else if (base.isUtf16()) {
            sliced(base.utf16(p.start, p.length), [&](QStringView slice) { out.current() += slice.toUtf8(); });
        } else {
            base.bytes(p.start, p.length, [&](QByteArrayView bytes) {
                while (!bytes.isEmpty()) {
                    QByteArray &block = out.current();
                    const qsizetype n = std::min(bytes.size(), FileBytes::BlockBytes - block.size());
                    if (codePage)
                        block.append(bytes.first(n));
                    else
                        cp1252::toUtf8(bytes.first(n), block);
                    bytes = bytes.sliced(n);
                }
            });
        }
    });
    inserted.clear();

    if (codePage) {
        FileBytes bytes;
        bytes.blocks = std::move(out.blocks);
        files::loadBytes(text, std::move(bytes));
        return;
    }
    std::int64_t size = 0;
    for (const QByteArray &b : out.blocks)
        size += b.size();
    std::size_t next = 0;
    text.loadUtf8(
        [&](QByteArray &chunk) {
            if (next == out.blocks.size())
                return false;
            chunk = std::move(out.blocks[next++]);
            return true;
        },
        size);
}

} // namespace vell::journal
