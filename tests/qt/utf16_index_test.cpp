// The text control's UTF-16 index against a plain count, over random edits
// of a text held in a string, with blocks small enough to be cut and
// emptied all the time.

#include "platform/qt/Utf16Index.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vell {
namespace {

// Applies the same edits to a string and to a Utf16Index over it, then compares the index with a
// QString conversion and a byte-by-byte walk. The index reads the text through a callback into
// that string, so order matters: an insertion changes the string before the index is told, a
// removal tells the index first. Random and large edits go through this pair, with a full check
// after each random step, while the last test gives the static count small byte rows directly.
class IndexedText {
public:
    // The callback captures this and asks the string for its data at every call, so a reallocation
    // of the string does no harm, but a copied or moved object would go on reading the string of
    // the first.
    explicit IndexedText(std::int64_t blockBytes)
        : index([this](std::int64_t at, std::int64_t) { return text.data() + at; }, blockBytes)
    {
    }

    void insert(std::int64_t at, const std::string &bytes)
    {
        // The new bytes must be in place before the index hears of them, since it can read them
        // only through the callback.
        text.insert(std::size_t(at), bytes);
        index.inserted(at, std::int64_t(bytes.size()));
    }

    void remove(std::int64_t at, std::int64_t count)
    {
        // Told first, while the callback can still reach the bytes about to go.
        index.removing(at, count);
        text.erase(std::size_t(at), std::size_t(count));
    }

    // Every character start, and every UTF-16 position, against QString.
    void check(const std::string &step) const
    {
        const QString units = QString::fromUtf8(text.data(), qsizetype(text.size()));
        ASSERT_EQ(index.bytes(), std::int64_t(text.size())) << step;
        ASSERT_EQ(index.units(), units.size()) << step;
        std::int64_t u = 0;
        // The bound includes the size itself, so the end of the text is checked as a position too,
        // even in an empty text.
        for (std::size_t byte = 0; byte <= text.size(); ++byte) {
            if (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                continue;
            ASSERT_EQ(index.unitsAt(std::int64_t(byte)), u) << step << ": byte " << byte;
            const Utf16Index::Locus at = index.locate(u);
            ASSERT_EQ(at.byte, std::int64_t(byte)) << step << ": units " << u;
            ASSERT_FALSE(at.insidePair) << step << ": units " << u;
            if (byte == text.size())
                break;
            // A four-byte character takes two units, and the position between them must give its
            // first byte. In "a" then U+1F600, unit 2 gives byte 1 with insidePair set, and the
            // walk goes on at byte 5, unit 3.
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

    // Steps back over continuation bytes, so an edit never cuts a character and the text stays
    // valid UTF-8. Zero and the text's size come back unchanged.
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

// Characters of one to four bytes, with CR and LF both apart and together. The NUL is built with
// its length because a plain literal would end at it and add nothing.
const std::vector<std::string> pieces = {
    "a",  "Bonjour ", "\xC3\xA9", "\xE2\x82\xAC",       "\xF0\x9F\x98\x80",
    "\r", "\n",       "\r\n",     std::string(1, '\0'), std::string(40, 'x'),
};

// The count is of pieces, not bytes: one piece may add from 1 to 40 bytes.
std::string randomText(std::mt19937 &random, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += pieces[random() % pieces.size()];
    return s;
}

TEST(Utf16Index, StaysExactOverRandomEdits)
{
    // Blocks of 1 and 3 bytes are smaller than a four-byte character. The seed comes from the
    // block size, so a failing step comes back on the next run.
    for (const std::int64_t blockBytes : {1, 3, 7, 64}) {
        std::mt19937 random(std::uint32_t(1234 + blockBytes));
        IndexedText t(blockBytes);
        t.check("empty");
        for (int step = 0; step < 400; ++step) {
            const std::string name = "blocks of " + std::to_string(blockBytes) + ", step " + std::to_string(step);
            const int kind = int(random() % 10);
            const auto size = std::int64_t(t.text.size());
            // An empty text always gets an insertion, which also keeps the removals below from
            // taking a remainder by zero.
            if (kind < 5 || size == 0) {
                const std::int64_t at = t.charStartAtOrBefore(std::int64_t(random() % (size + 1)));
                t.insert(at, randomText(random, 1 + int(random() % 6)));
            } else if (kind < 9) {
                std::int64_t from = t.charStartAtOrBefore(std::int64_t(random() % size));
                std::int64_t to = t.charStartAtOrBefore(std::int64_t(random() % (size + 1)));
                if (to < from)
                    std::swap(to, from);
                // The end may land inside a character and is then taken back to its start. With a
                // four-byte character at from and an end two bytes on, the removal is of zero
                // bytes, which the index must accept too.
                if (random() % 4 == 0)
                    to = std::min(size, from + 1 + std::int64_t(random() % 3)); // short ones, as Backspace
                t.remove(from, t.charStartAtOrBefore(to) - from);
            } else if (random() % 4 == 0) {
                t.remove(0, size);
            } else {
                // The string is replaced without any edit being told, so the index has to count it
                // again from its size alone.
                t.text = randomText(random, int(random() % 30));
                t.index.rebuild(std::int64_t(t.text.size()));
            }
            t.check(name);
            // A failed ASSERT leaves only check, so the loop has to be stopped here.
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
    // A piece averages 6.3 bytes, so a chunk is about 12,600 bytes, or three blocks, and the whole
    // about 100,000. The removal below then spans some twelve blocks.
    for (int chunk = 0; chunk < 8; ++chunk)
        t.insert(std::int64_t(t.text.size()), randomText(random, 2000));
    t.check("appended");
    const std::int64_t from = t.charStartAtOrBefore(10'000);
    t.remove(from, t.charStartAtOrBefore(60'000) - from);
    t.check("a range over many blocks removed");
    t.insert(5, randomText(random, 8000));
    t.check("a large insertion near the start");
}

TEST(Utf16Index, CountsEachByteByItsKind)
{
    struct Row {
        const char *name;
        std::string bytes;
        std::int64_t units;
    };
    // The count goes by each byte's kind, without decoding: none for a continuation byte, two from
    // 0xF0 up, one for the others. The mixed row gives 1 + 1 + 2 = 4, and three lone leads give 6
    // though they are not valid UTF-8.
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

} // namespace
} // namespace vell
