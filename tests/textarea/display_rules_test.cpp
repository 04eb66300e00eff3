// The rows long lines are shown in: the cutter that puts the breaks in, and
// the UTF-16 index that counts over them, against the text without them.

#include "textarea/core/DisplayRules.h"
#include "textarea/core/Graphemes.h"
#include "textarea/core/Utf16Index.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vell {
namespace {

using detail::LongLine;
using detail::RowBytes;

// Cuts sample texts into rows and checks that stripping the breaks gives the source back, that the
// rows keep their size limits and that no character is split. The samples pass through a RowCutter
// in pieces of several sizes, and the result is taken apart at line ends or at breaks to look at
// each row. The cuts computed directly for a line are held to the same rules and compared with the
// cutter's. Last, text with breaks in it is edited at random under a Utf16Index, which must count
// as if the breaks were not there.
QByteArray repeated(const char *piece, qsizetype bytes)
{
    QByteArray out;
    while (out.size() < bytes)
        out += piece;
    return out;
}

// Words, accents, pairs, U+0085 and no line end: cut anywhere by the rows.
QByteArray mixedLine(qsizetype bytes, std::uint32_t seed)
{
    static const char *const pieces[] = {"mot ",       "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "\xC2\x85",
                                         "{\"a\":1},", "\xE2\x82\xAC",      "abcdefghij",       "\xE2\x80\xA8"};
    std::mt19937 random(seed);
    QByteArray out;
    // Whole pieces are added, so no character is cut at the end, and the result may pass the size
    // asked for by up to nine bytes. Zero bytes gives an empty array.
    while (out.size() < bytes)
        out += pieces[random() % std::size(pieces)];
    return out;
}

struct Sample {
    const char *name;
    QByteArray text;
};

// The two lines around LongLine use a one-byte piece, because a longer one could overshoot and
// miss the exact limit between a line left whole and one that is cut.
std::vector<Sample> samples()
{
    return {
        {"short lines", "un\r\ndeux\rtrois\nquatre"},
        {"U+0085 in a short line", "a\xC2\x85"
                                   "b\xC2\x85"},
        {"a line of exactly LongLine bytes", repeated("a", LongLine) + "\n" + repeated("b", 10)},
        {"a line one byte longer", repeated("a", LongLine + 1) + "\r\n" + repeated("b", 10)},
        {"words", repeated("mot ", 20000)},
        {"no space, three bytes a character", repeated("\xE2\x82\xAC", 9000)},
        {"no space, four bytes a character", repeated("\xF0\x9F\x98\x80", 7000)},
        {"mixed", mixedLine(30000, 1)},
        {"long lines among short ones",
         "court\r\n" + mixedLine(9000, 2) + "\r\n\n" + repeated("x", 100) + "\r" + mixedLine(5000, 3) + "\n"},
        {"a long line ending the text after CR", "\r" + mixedLine(12000, 4)},
    };
}

// Feeds the text to a new cutter in pieces of about the given size and gathers all it sends out. A
// piece larger than the text makes a single feed.
QByteArray cutWhole(const QByteArray &text, qsizetype piece, bool *cut = nullptr)
{
    detail::RowCutter cutter;
    QByteArray out;
    const detail::RowCutter::Sink sink = [&](QByteArrayView shown) { out.append(shown); };
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(piece, text.size() - at);
        // Lengthens the piece to the next character start, so a feed never ends inside a
        // character: with pieces of 1, a euro sign is still fed as 3 bytes.
        while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
            ++n;
        cutter.feed(QByteArrayView(text.constData() + at, n), sink);
        at += n;
    }
    // Comes after the last feed and before cut() is read, with the same sink, so that whatever the
    // cutter sends at the end is kept and in order.
    cutter.finish(sink);
    if (cut)
        *cut = cutter.cut();
    return out;
}

// Line ends and breaks are dropped from the parts. CR LF counts as two ends and leaves an empty
// part between them, and an empty text gives one empty part. Without atBreaks, the breaks stay
// inside their line.
std::vector<QByteArray> split(const QByteArray &shown, bool atBreaks)
{
    std::vector<QByteArray> parts(1);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r' || shown[i] == '\n') {
            parts.emplace_back();
        } else if (atBreaks && i + 1 < shown.size() && detail::DisplayRules::isBreakAt(shown.constData() + i)) {
            // A break is two bytes, hence the check above that a second one exists and the extra
            // step over it here.
            parts.emplace_back();
            ++i;
        } else {
            parts.back() += shown[i];
        }
    }
    return parts;
}

TEST(RowCutter, GivesTheTextBackWithLongLinesInShortRowsWhateverThePieces)
{
    for (const Sample &s : samples()) {
        // One byte more than the text, so it goes in as a single feed, the reference for the
        // smaller pieces.
        const QByteArray whole = cutWhole(s.text, s.text.size() + 1);
        for (const qsizetype piece : {1, 3, 7, 128, 4096, 100000}) {
            SCOPED_TRACE(testing::Message() << s.name << ", pieces of " << piece);
            const QByteArray shown = cutWhole(s.text, piece);
            EXPECT_EQ(shown, whole) << "the same rows whatever the pieces";
            // Two breaks side by side would make an empty row. The text's own U+0085 cannot set
            // this off, as the cutter turns it into 0xFE.
            EXPECT_FALSE(shown.contains(QByteArrayView("\xC2\x85"
                                                       "\xC2\x85",
                                                       4)));
            QByteArray back;
            detail::DisplayRules::strip(shown, back);
            ASSERT_EQ(back, s.text);
        }
        SCOPED_TRACE(s.name);
        // Each line of the text: short ones unchanged, long ones in rows.
        const std::vector<QByteArray> lines = split(cutWhole(s.text, s.text.size() + 1), false);
        for (const QByteArray &line : lines) {
            const std::vector<QByteArray> rows = split(line, true);
            QByteArray text;
            detail::DisplayRules::strip(line, text);
            // The length that counts is that of the source line. The shown line differs from it,
            // each break adding two bytes and each escaped U+0085 taking one instead of two.
            if (text.size() <= LongLine) {
                EXPECT_EQ(rows.size(), 1u) << "a line of " << text.size() << " bytes is not cut";
                continue;
            }
            for (const QByteArray &row : rows) {
                EXPECT_LE(row.size(), detail::MaxRow);
                EXPECT_GT(row.size(), 0);
                ASSERT_FALSE((static_cast<unsigned char>(row.front()) & 0xC0) == 0x80) << "cut inside a character";
            }
        }
    }
}

TEST(RowCutter, EscapesU0085AndCutsOnlyLongLines)
{
    // Starts as true, so the first expectation also proves that the cutter's answer was written.
    bool cut = true;
    // 0xFE never occurs in valid UTF-8, so it can stand for the text's own U+0085 and leave the
    // bytes C2 85 to mean a break.
    EXPECT_EQ(cutWhole("a\xC2\x85"
                       "b",
                       10, &cut),
              "a\xFE"
              "b");
    EXPECT_FALSE(cut);
    const QByteArray exact = repeated("a", LongLine);
    EXPECT_EQ(cutWhole(exact, 1000, &cut), exact);
    EXPECT_FALSE(cut);
    // One byte past LongLine is enough: the same line with one more letter must come out changed.
    EXPECT_NE(cutWhole(exact + "a", 1000, &cut), exact + "a");
    EXPECT_TRUE(cut);
}

// A row ends after a separator it can reach by growing a little rather than
// inside a word; only a run without any is cut inside, and never inside a
// character as a reader sees it.
TEST(RowCutter, RowsEndAfterASeparatorWithinReachAndNeverInsideACharacter)
{
    // The flag is set only where each row must end after a space or comma. The space before a
    // combining mark has it unset, since the two make one character and no cut may fall between
    // them.
    const struct {
        const char *name;
        QByteArray line;
        bool separators;
    } cases[] = {
        {"words of 40 letters", repeated("abcdefghijklmnopqrstuvwxyzabcdefghijklmn ", 9000), true},
        {"words of 40 accented letters",
         repeated("\xC3\xA9t\xC3\xA9"
                  "abcdefghijklmnopqrstuvwxyzabcdefghijk,",
                  9000),
         true},
        {"e and a combining acute", repeated("e\xCC\x81", 9000), false},
        {"thumbs-up with a skin tone", repeated("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 9000), false},
        {"flags", repeated("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 9000), false},
        {"families", repeated("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 9000), false},
        {"a space before a combining mark", repeated("abcdefghijklmnopqrstuvwxyz \xCC\x81", 9000), false},
        {"ideographs", repeated("\xE4\xB8\xAD\xE6\x96\x87", 9000), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const detail::Graphemes characters(c.line);
        const std::vector<std::int64_t> cuts = detail::DisplayRules::rowCuts(c.line.constData(), c.line.size());
        // Without this, a line that was hardly cut would pass the loop below with little or
        // nothing checked.
        ASSERT_GT(cuts.size(), 20u);
        std::int64_t from = 0;
        // Each cut is an offset from the line's start, so a row's length is the distance from the
        // previous cut. What remains after the last cut is not measured.
        for (const std::int64_t at : cuts) {
            EXPECT_TRUE(characters.between(at)) << "cut at " << at;
            EXPECT_LE(at - from, detail::MaxRow);
            EXPECT_GT(at - from, RowBytes - detail::LookBack);
            if (c.separators) {
                // A cut falls before the byte at its offset, so the row's last byte is the one
                // just before.
                const char last = c.line.at(qsizetype(at - 1));
                EXPECT_TRUE(last == ' ' || last == ',') << "cut at " << at;
            }
            from = at;
        }
    }
}

TEST(RowCutter, RowsEndAfterASpaceWhenOneIsNearTheirEnd)
{
    const QByteArray shown = cutWhole(repeated("mot ", 20000), 1000);
    const std::vector<QByteArray> rows = split(shown, true);
    ASSERT_GT(rows.size(), 100u);
    // The last row is left out: it ends where the text does, at whatever length remains.
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
        EXPECT_TRUE(rows[k].endsWith(' ')) << "row " << k << ": " << rows[k].toStdString();
        // With a space every four bytes, one is always close to the wanted end, so a row has no
        // reason to be much shorter than RowBytes.
        EXPECT_GT(rows[k].size(), RowBytes - 16);
    }
}

// The cuts made afterwards in a row of the document are those the cutter
// makes in the same line.
TEST(RowCuts, CutARowAsTheCutterCutsTheLine)
{
    for (const Sample &s : samples()) {
        SCOPED_TRACE(s.name);
        // Escaped first, as in the document, where C2 85 would be taken for a break. The cutter is
        // later fed this escaped line and has to let 0xFE through unchanged.
        const QByteArray escaped = detail::DisplayRules::escape(s.text);
        for (const QByteArray &line : split(escaped, false)) {
            if (line.size() <= LongLine)
                continue;
            QByteArray shown;
            qsizetype from = 0;
            // The offsets refer to the line without breaks, so the slices are taken from it and
            // never from the growing result. A break goes after each slice but the last, which is
            // added after the loop.
            for (const std::int64_t at : detail::DisplayRules::rowCuts(line.constData(), line.size())) {
                shown += line.mid(from, at - from) + detail::Break;
                from = at;
            }
            shown += line.mid(from);
            EXPECT_EQ(shown, cutWhole(line, line.size()));
        }
    }
}

// The document as the control holds it, and the index over it.
class MarkedText {
public:
    explicit MarkedText(std::int64_t blockBytes)
        : index([this](std::int64_t at, std::int64_t) { return shown.constData() + at; }, blockBytes)
    {
        // Set before any text goes in, so that the first insertion is already counted with breaks
        // and 0xFE in mind.
        index.allowMarks();
    }

    void insert(std::int64_t at, const QByteArray &bytes)
    {
        // As with any text the index reads through its callback, the bytes go in before it is
        // told, and in remove they go out after.
        shown.insert(at, bytes);
        index.inserted(at, bytes.size());
    }

    void remove(std::int64_t at, std::int64_t count)
    {
        index.removing(at, count);
        shown.remove(at, count);
    }

    // Every place between characters, breaks weighing nothing: the units
    // of the text before it, and back.
    void check(const std::string &step) const
    {
        QByteArray text;
        // The expected total comes from the text without breaks and with U+0085 restored, which is
        // what the units must describe.
        detail::DisplayRules::strip(shown, text);
        ASSERT_EQ(index.units(), QString::fromUtf8(text).size()) << step;
        std::int64_t units = 0;
        for (qsizetype byte = 0; byte <= shown.size();) {
            // Both sides of a break have the same units. In "a", break, "b", bytes 1 and 3 are
            // both at unit 1, while locating unit 1 must give byte 3. That is why the way back is
            // checked only where no break starts.
            ASSERT_EQ(index.unitsAt(byte), units) << step << ": byte " << byte;
            if (byte == shown.size())
                break;
            const auto lead = static_cast<unsigned char>(shown[byte]);
            const bool isBreak = byte + 1 < shown.size() && detail::DisplayRules::isBreakAt(shown.constData() + byte);
            // 0xFE has to be picked out before the tests on the lead byte, which would take it for
            // the start of a four-byte character and step over three bytes of what follows.
            const qsizetype size = isBreak || lead == 0xFE ? (isBreak ? 2 : 1)
                                   : lead < 0x80           ? 1
                                   : lead < 0xE0           ? 2
                                   : lead < 0xF0           ? 3
                                                           : 4;
            if (!isBreak) {
                // A position falls after the breaks before its character.
                ASSERT_EQ(index.locate(units).byte, byte) << step << ": units " << units;
                // An escaped U+0085 weighs one unit in spite of its high byte, as U+0085 does in
                // UTF-16.
                units += lead >= 0xF0 && lead != 0xFE ? 2 : 1;
            }
            byte += size;
        }
    }

    QByteArray shown;
    Utf16Index index;
};

TEST(MarkedIndex, CountsOverBreaksAndEscapedU0085ThroughRandomEdits)
{
    // Blocks of 5 bytes hold one or two characters, so blocks often begin or end beside a break.
    // The block size is also the seed, which makes each run repeatable.
    for (const std::int64_t blockBytes : {5, 16, 300}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << blockBytes);
        MarkedText text(blockBytes);
        text.insert(0, cutWhole(mixedLine(20000, 5), 20000));
        text.check("loaded");
        std::mt19937 random{std::uint32_t(blockBytes)};
        for (int step = 0; step < 60; ++step) {
            // Between two characters, a break counted as one.
            auto boundary = [&] {
                qsizetype at = qsizetype(random() % std::uint32_t(text.shown.size() + 1));
                // The second byte of a break looks like a continuation byte, so stepping back over
                // those also leaves a break whole. The text's end can be drawn and is kept as it
                // is.
                while (at > 0 && at < text.shown.size() &&
                       ((static_cast<unsigned char>(text.shown[at]) & 0xC0) == 0x80))
                    --at;
                return at;
            };
            const qsizetype at = boundary();
            if (random() % 2) {
                // The inserted line is cut and escaped first, as a raw U+0085 would be counted as
                // a break. One time in three a break is added after it, where the cutter put none.
                text.insert(at, cutWhole(mixedLine(qsizetype(random() % 300), std::uint32_t(step)), 50) +
                                    (random() % 3 == 0 ? QByteArray(detail::Break) : QByteArray()));
            } else {
                qsizetype to = boundary();
                // A range drawn backwards is dropped, along with its check since nothing has
                // changed. Equal ends go on and remove zero bytes.
                if (to < at)
                    continue;
                text.remove(at, to - at);
            }
            text.check("step " + std::to_string(step));
        }
    }
}

} // namespace
} // namespace vell
