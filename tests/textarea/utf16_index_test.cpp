// The text control's UTF-16 index against a plain count, over random edits
// of a text held in a string, with blocks small enough to be cut and
// emptied all the time.

#include "textarea/core/Utf16Index.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vell {
namespace {

// The UTF-16 index is run beside a text whose units are counted independently by QString.
// IndexedText holds a short text in a string and checks every character in it; HugeText, further
// down, stands for several GiB and is checked only around chosen places. The index holds no text
// of its own here: it reads bytes through the function given to its constructor. That fixes the
// order of each edit: an insertion is made in the text first and then reported, a removal is
// reported while its bytes are still there.
class IndexedText {
public:
    // The function captures `this` and asks for `text.data()` at each call, so the string may
    // reallocate freely, but a copy of the object would have an index that reads the first one's
    // text.
    explicit IndexedText(std::int64_t blockBytes)
        : index([this](std::int64_t at, std::int64_t) { return text.data() + at; }, blockBytes)
    {
    }

    void insert(std::int64_t at, const std::string &bytes)
    {
        text.insert(std::size_t(at), bytes);
        // The index is told only a place and a count, so the new bytes must already be in `text`
        // for it to count them.
        index.inserted(at, std::int64_t(bytes.size()));
    }

    void remove(std::int64_t at, std::int64_t count)
    {
        // Before the erase, while the function can still show the bytes that are to go.
        index.removing(at, count);
        text.erase(std::size_t(at), std::size_t(count));
    }

    // Every character start, and every UTF-16 position, against QString.
    void check(const std::string &step) const
    {
        // The size is passed explicitly because the texts contain zero bytes, at which a C string
        // would end.
        const QString units = QString::fromUtf8(text.data(), qsizetype(text.size()));
        ASSERT_EQ(index.bytes(), std::int64_t(text.size())) << step;
        ASSERT_EQ(index.units(), units.size()) << step;
        std::int64_t u = 0;
        // Runs up to and including the size: the end of the text is a position too, and must map
        // both ways.
        for (std::size_t byte = 0; byte <= text.size(); ++byte) {
            // Bytes of the form 10xxxxxx continue a character and have no position of their own to
            // check.
            if (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                continue;
            ASSERT_EQ(index.unitsAt(std::int64_t(byte)), u) << step << ": byte " << byte;
            const Utf16Index::Locus at = index.locate(u);
            ASSERT_EQ(at.byte, std::int64_t(byte)) << step << ": units " << u;
            ASSERT_FALSE(at.insidePair) << step << ": units " << u;
            if (byte == text.size())
                break;
            // A lead byte from 0xF0 up begins a four-byte character, which is a surrogate pair in
            // UTF-16. The position between its halves must lead back to the start of the
            // character, with `insidePair` set.
            if (static_cast<unsigned char>(text[byte]) >= 0xF0) {
                const Utf16Index::Locus half = index.locate(u + 1);
                ASSERT_EQ(half.byte, std::int64_t(byte)) << step << ": units " << u + 1;
                ASSERT_TRUE(half.insidePair) << step << ": units " << u + 1;
                ASSERT_EQ(half.charBytes, 4) << step << ": units " << u + 1;
                u += 2;
            } else {
                u += 1;
            }
        }
    }

    // Steps back over continuation bytes, so that random edits never cut a character. In
    // "a\xE2\x82\xAC", byte 3 gives 1. The end of the text is returned as it is.
    std::int64_t charStartAtOrBefore(std::int64_t byte) const
    {
        while (byte > 0 && byte < std::int64_t(text.size()) &&
               (static_cast<unsigned char>(text[std::size_t(byte)]) & 0xC0) == 0x80)
            --byte;
        return byte;
    }

    std::string text;
    Utf16Index index;
};

// Characters of one to four bytes, line ends whole and in halves, and a run of 40 that is longer
// than most of the block sizes tried. The zero byte needs the constructor with a count, as a
// literal would give an empty string.
const std::vector<std::string> pieces = {
    "a",  "Bonjour ", "\xC3\xA9", "\xE2\x82\xAC",       "\xF0\x9F\x98\x80",
    "\r", "\n",       "\r\n",     std::string(1, '\0'), std::string(40, 'x'),
};

// `count` is a number of pieces and not of bytes; zero gives an empty text. The same seed gives
// the same text again.
std::string randomText(std::mt19937 &random, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += pieces[random() % pieces.size()];
    return s;
}

TEST(Utf16Index, StaysExactOverRandomEdits)
{
    // Blocks of 1 and 3 bytes are smaller than a four-byte character, so characters must hold
    // together where the block size would cut them.
    for (const std::int64_t blockBytes : {1, 3, 7, 64}) {
        std::mt19937 random(std::uint32_t(1234 + blockBytes));
        IndexedText t(blockBytes);
        t.check("empty");
        for (int step = 0; step < 400; ++step) {
            const std::string name = "blocks of " + std::to_string(blockBytes) + ", step " + std::to_string(step);
            // Of ten values, 0 to 4 insert and 5 to 8 remove; 9 empties the text one time in four
            // and otherwise replaces it whole.
            const int kind = int(random() % 10);
            const auto size = std::int64_t(t.text.size());
            // An empty text always gets an insertion, which also keeps the remainder by `size`
            // below from dividing by zero.
            if (kind < 5 || size == 0) {
                const std::int64_t at = t.charStartAtOrBefore(std::int64_t(random() % (size + 1)));
                t.insert(at, randomText(random, 1 + int(random() % 6)));
            } else if (kind < 9) {
                std::int64_t from = t.charStartAtOrBefore(std::int64_t(random() % size));
                std::int64_t to = t.charStartAtOrBefore(std::int64_t(random() % (size + 1)));
                if (to < from)
                    std::swap(to, from);
                if (random() % 4 == 0)
                    to = std::min(size, from + 1 + std::int64_t(random() % 3)); // short ones, as Backspace
                // `to` may have landed inside a character and is moved back again. With a
                // four-byte character at `from`, that gives a removal of zero bytes, which the
                // index must take as well.
                t.remove(from, t.charStartAtOrBefore(to) - from);
            } else if (random() % 4 == 0) {
                t.remove(0, size);
            } else {
                t.text = randomText(random, int(random() % 30));
                // The text was replaced without `inserted` or `removing`, so the index has to
                // count it anew.
                t.index.rebuild(std::int64_t(t.text.size()));
            }
            t.check(name);
            // A failed assertion in `check` returns only from `check`; without this, the remaining
            // steps would run on and repeat the failure.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// A large text appended in pieces, as a file is loaded, then cut about.
TEST(Utf16Index, LargeAppendsAndCutsAcrossBlocks)
{
    std::mt19937 random(7);
    IndexedText t(4 * 1024);
    // The pieces average 6.3 bytes, so each chunk is about 12 KB and spans several blocks, and the
    // whole text is about 100 KB.
    for (int chunk = 0; chunk < 8; ++chunk)
        t.insert(std::int64_t(t.text.size()), randomText(random, 2000));
    t.check("appended");
    const std::int64_t from = t.charStartAtOrBefore(10'000);
    // About 50,000 bytes go, some twelve blocks of 4 KiB, with both ends moved to character
    // starts.
    t.remove(from, t.charStartAtOrBefore(60'000) - from);
    t.check("a range over many blocks removed");
    t.insert(5, randomText(random, 8000));
    t.check("a large insertion near the start");
}

// Rebuilt in slices with the caller's function between them, the index of
// a text with marks, a break across the first slice's end, is the index of
// the text counted whole.
TEST(Utf16Index, ARebuildInSlicesCountsAsOneWhole)
{
    const std::int64_t slice = std::int64_t(64) << 20;
    // The 1000 bytes past the slice make a short second one, so there is one gap between slices
    // and the function must run once.
    std::string text(std::size_t(slice + 1000), 'a');
    text[std::size_t(slice - 1)] = '\xC2'; // a break, its 85 past the slice
    text[std::size_t(slice)] = '\x85';
    text.replace(10, 2, "\xC3\xA9");
    text[std::size_t(slice + 10)] = '\xFE'; // an escaped U+0085
    Utf16Index index([&](std::int64_t at, std::int64_t) { return text.data() + at; });
    // Called before the rebuild, so that the bytes are counted with marks from the start, as
    // `countMarked` counts them.
    index.allowMarks();
    int between = 0;
    index.rebuild(std::int64_t(text.size()), [&] { ++between; });
    EXPECT_EQ(between, 1);
    const std::int64_t whole = Utf16Index::countMarked(text.data(), std::int64_t(text.size()), 0);
    ASSERT_EQ(index.units(), whole);
    // Both sides of the break and of the escaped byte. The position `slice` itself is left out, as
    // it falls between the two bytes of the break.
    for (const std::int64_t byte : {slice - 2, slice - 1, slice + 1, slice + 10, slice + 11, std::int64_t(text.size())})
        EXPECT_EQ(index.unitsAt(byte), Utf16Index::countMarked(text.data(), byte, 0)) << "byte " << byte;
    // Characters that have a place of their own, the break not beside them.
    for (const std::int64_t byte : {slice - 2, slice + 2, slice + 12, std::int64_t(text.size())})
        EXPECT_EQ(index.locate(index.unitsAt(byte)).byte, byte) << "byte " << byte;
}

TEST(Utf16Index, CountsEachByteByItsKind)
{
    struct Row {
        const char *name;
        std::string bytes;
        std::int64_t units;
    };
    // Each byte counts by itself: none for a continuation, two from 0xF0 up, one for the others.
    // The 17 letters are one more than a run of sixteen, and with 1, 1 and 2 for the characters
    // after them they make 21.
    const Row rows[] = {
        {"empty", "", 0},
        {"ASCII over several runs of sixteen", std::string(50, 'a'), 50},
        {"two-, three- and four-byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"the same after a run of sixteen", std::string(17, 'a') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 21},
        {"continuation bytes alone", "\x80\xBF", 0},
        {"four-byte leads alone", "\xF0\xF4\xFF", 6},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Utf16Index::count(r.bytes.data(), std::int64_t(r.bytes.size())), r.units) << r.name;
}

// A text of several GiB that is never held: a pattern of whole characters
// repeated, with a few edits kept as pieces. Ranges that cross pieces are
// gathered into a buffer of its own.
class HugeText {
public:
    // The pattern must be whole characters, or the repeats would not add up to `patternUnits_`
    // each. The members are initialised in the order they are declared, and the later ones read
    // `pattern_`.
    HugeText(std::string pattern, std::int64_t repeats)
        : pattern_(std::move(pattern)), doubled_(pattern_ + pattern_),
          patternUnits_(QString::fromUtf8(pattern_.data(), qsizetype(pattern_.size())).size())
    {
        pieces_.push_back({0, std::int64_t(pattern_.size()) * repeats, {}});
    }

    std::int64_t size() const
    {
        std::int64_t n = 0;
        for (const Piece &p : pieces_)
            n += p.length;
        return n;
    }

    // A range within one piece is returned in place, without a copy; one that runs over a piece's
    // end is gathered. The pointer holds only until the next gathered call or the next edit.
    const char *bytes(std::int64_t at, std::int64_t count)
    {
        std::int64_t start = 0;
        for (const Piece &p : pieces_) {
            if (at < start + p.length) {
                if (at + count <= start + p.length)
                    return pieceBytes(p, at - start);
                break;
            }
            start += p.length;
        }
        gathered_.clear();
        // One byte at a time, each looked up from the start of the text, so piece ends need no
        // care. That is slow, but only ranges across an edit come here.
        for (std::int64_t k = 0; k < count;) {
            const std::int64_t n = std::min<std::int64_t>(count - k, 1);
            gathered_.append(locate(at + k), std::size_t(n));
            k += n;
        }
        return gathered_.data();
    }

    void insert(std::int64_t at, const std::string &text)
    {
        // After the split a piece begins exactly at `at`, and the new one goes before it. At the
        // end of the text no piece begins there and the new one is appended.
        split(at);
        std::size_t k = pieceStartingAt(at);
        pieces_.insert(pieces_.begin() + std::ptrdiff_t(k), Piece{0, std::int64_t(text.size()), text});
    }

    void remove(std::int64_t at, std::int64_t count)
    {
        // Both ends are split before either index is taken, so the range is a run of whole pieces.
        // A count of zero gives equal indexes and erases nothing.
        split(at);
        split(at + count);
        const std::size_t from = pieceStartingAt(at);
        const std::size_t to = pieceStartingAt(at + count);
        pieces_.erase(pieces_.begin() + std::ptrdiff_t(from), pieces_.begin() + std::ptrdiff_t(to));
    }

    // The UTF-16 units of the bytes before `byte`, counted by QString.
    std::int64_t unitsBefore(std::int64_t byte) const
    {
        std::int64_t units = 0, start = 0;
        for (const Piece &p : pieces_) {
            // The part of this piece that lies before `byte`, which must be a character start:
            // half a character would be counted as replacement characters.
            const std::int64_t n = std::min(p.length, byte - start);
            if (n <= 0)
                break;
            if (!p.literal.empty()) {
                units += QString::fromUtf8(p.literal.data(), qsizetype(n)).size();
            } else {
                const auto size = std::int64_t(pattern_.size());
                // Whole patterns, then what is left of the piece's first and
                // last ones.
                std::int64_t from = p.offset, left = n;
                // With a pattern of 10 bytes, an offset of 7 and 25 bytes to count, the head is 3,
                // then come two whole patterns, and 2 bytes are left from the pattern's start.
                const std::int64_t head = std::min(left, size - from % size);
                units += QString::fromUtf8(doubled_.data() + from % size, qsizetype(head)).size();
                left -= head;
                // Multiplied instead of converted, which is what makes a count over several GiB
                // affordable.
                units += left / size * patternUnits_;
                units += QString::fromUtf8(pattern_.data(), qsizetype(left % size)).size();
            }
            start += p.length;
        }
        return units;
    }

private:
    // An empty `literal` marks a piece of the pattern. Otherwise its size equals `length`, and
    // `offset` is not read.
    struct Piece {
        std::int64_t offset; // into the repeated pattern, for a piece of it
        std::int64_t length;
        std::string literal; // or the piece's own bytes
    };

    const char *pieceBytes(const Piece &p, std::int64_t at) const
    {
        if (!p.literal.empty())
            return p.literal.data() + at;
        // The offset is taken within one pattern. As `doubled_` holds two in a row, up to one
        // pattern's length can be read from here without a break.
        return doubled_.data() + (p.offset + at) % std::int64_t(pattern_.size());
    }

    const char *locate(std::int64_t at) const
    {
        std::int64_t start = 0;
        for (const Piece &p : pieces_) {
            if (at < start + p.length)
                return pieceBytes(p, at - start);
            start += p.length;
        }
        // Past the end this gives a readable zero byte in place of a null pointer.
        return "";
    }

    // Cuts the piece that `at` falls inside in two. Where a piece already begins or ends there,
    // nothing is done, so no empty pieces arise.
    void split(std::int64_t at)
    {
        std::int64_t start = 0;
        for (std::size_t k = 0; k < pieces_.size(); ++k) {
            Piece &p = pieces_[k];
            if (at > start && at < start + p.length) {
                const std::int64_t head = at - start;
                // The tail is built before `p` is shortened, as it needs the old length and bytes.
                // `p` must not be used after the insertion below, which may move the vector's
                // elements.
                Piece tail{p.offset + head, p.length - head,
                           p.literal.empty() ? std::string() : p.literal.substr(std::size_t(head))};
                p.length = head;
                if (!p.literal.empty())
                    p.literal.resize(std::size_t(head));
                pieces_.insert(pieces_.begin() + std::ptrdiff_t(k) + 1, tail);
                return;
            }
            start += p.length;
        }
    }

    // Expects `at` on a boundary, hence the splits before it; inside a piece it would give the
    // index of the next one. The end of the text gives the number of pieces.
    std::size_t pieceStartingAt(std::int64_t at) const
    {
        std::int64_t start = 0;
        std::size_t k = 0;
        while (k < pieces_.size() && start < at)
            start += pieces_[k++].length;
        return k;
    }

    std::string pattern_;
    std::string doubled_;
    std::int64_t patternUnits_;
    std::vector<Piece> pieces_;
    std::string gathered_;
};

// The index over 5 GiB, with edits past 2^31 and past 2^32: every position
// around them against QString's count.
TEST(Utf16Index, PositionsPast2GiBAndPast4GiBStayExact)
{
    std::mt19937 random(31);
    std::string pattern;
    // Whole pieces are added until the size is reached, so the pattern ends with a complete
    // character.
    while (pattern.size() < 65'000)
        pattern += pieces[random() % pieces.size()];
    constexpr std::int64_t Gi = std::int64_t(1) << 30;
    // The division rounds down, and the one repeat more brings the text past 5 GiB.
    HugeText text(pattern, 5 * Gi / std::int64_t(pattern.size()) + 1);
    Utf16Index index([&](std::int64_t at, std::int64_t count) { return text.bytes(at, count); });
    index.rebuild(text.size());

    // Character starts near `byte`, each checked both ways.
    const auto checkAround = [&](std::int64_t byte, const std::string &step) {
        ASSERT_EQ(index.bytes(), text.size()) << step;
        ASSERT_EQ(index.units(), text.unitsBefore(text.size())) << step;
        // Up to 24 bytes on either side, held within the text; its end is included but has no byte
        // to read, hence the test before `bytes`.
        for (std::int64_t b = std::max<std::int64_t>(0, byte - 24); b <= std::min(text.size(), byte + 24); ++b) {
            if (b < text.size() && (static_cast<unsigned char>(*text.bytes(b, 1)) & 0xC0) == 0x80)
                continue;
            const std::int64_t units = text.unitsBefore(b);
            ASSERT_EQ(index.unitsAt(b), units) << step << ": byte " << b;
            ASSERT_EQ(index.locate(units).byte, b) << step << ": units " << units;
        }
    };
    // The last, the end, however long the text has become.
    const std::int64_t places[] = {(std::int64_t(1) << 31) - 1, std::int64_t(1) << 31, (std::int64_t(1) << 32) + 3,
                                   std::numeric_limits<std::int64_t>::max()};
    // The largest place is brought down to the size here, so it means the end of the text.
    for (const std::int64_t at : places)
        checkAround(std::min(at, text.size()), "loaded, at " + std::to_string(at));

    const auto charStart = [&](std::int64_t byte) {
        // The size is asked for at each call because the edits change it, and the ends computed
        // below may lie past it.
        byte = std::min(byte, text.size());
        while (byte > 0 && byte < text.size() && (static_cast<unsigned char>(*text.bytes(byte, 1)) & 0xC0) == 0x80)
            --byte;
        return byte;
    };
    // Eight bytes that make five units: one, a pair and two line-end characters. Bytes and units
    // after it therefore shift by different amounts.
    const std::string inserted = "\xC3\xA9\xF0\x9F\x98\x80\r\n";
    for (const std::int64_t at : places) {
        const std::int64_t byte = charStart(at);
        // The comma puts the bytes into the text before the index is told of them, and then yields
        // `byte` as the argument.
        index.inserted((text.insert(byte, inserted), byte), std::int64_t(inserted.size()));
        checkAround(byte, "inserted at " + std::to_string(byte));
        // Wide enough to take out the insertion along with the pattern's bytes around it, so the
        // removal crosses pieces and has to be gathered. The index is again told before the text
        // loses the bytes.
        const std::int64_t from = charStart(byte - 40), to = charStart(byte + 100);
        index.removing(from, to - from);
        text.remove(from, to - from);
        checkAround(from, "removed at " + std::to_string(from));
    }
}

} // namespace
} // namespace vell
