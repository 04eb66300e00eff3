/*
 * Checks a Windows-1252 codec at each level: single characters, whole strings, text fed in pieces,
 * and direct conversion to and from UTF-8. The first tests pin down the byte table, and later ones
 * build on it: toUtf8 must agree with decode followed by Qt's own UTF-8 conversion, and utf8Size
 * with what toUtf8 writes. The piecewise encoders are used in a fixed order: encode for each
 * piece, then finish, and only then unmappable.
 */
#include "codecs/Windows1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vell {
namespace {

// The code page's upper half beside the bytes that stand for themselves.
TEST(Windows1252, EveryByteDecodesToItsCharacter)
{
    struct Row {
        unsigned char byte;
        char16_t unit;
    };
    // 0x80 to 0x9F is listed in full, because byte and character differ there, except for 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D, which give the control of the same value. The other rows are
    // samples.
    const Row rows[] = {
        {0x00, 0x0000}, {0x0A, 0x000A}, {0x0D, 0x000D}, {0x1A, 0x001A}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6},
        {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013},
        {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
        {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Row &r : rows)
        EXPECT_EQ(int(cp1252::toUnicode(r.byte)), int(r.unit)) << "byte 0x" << std::hex << int(r.byte);
    for (int b = 0; b < 256; ++b) {
        // Outside 0x80 to 0x9F the character's number is the byte itself, so no table is needed to
        // check the other 224 bytes.
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(int(cp1252::toUnicode(static_cast<unsigned char>(b))), b) << "byte " << b;
        }
    }
}

// Exactly 256 characters have a byte, each its own: anything else is "?".
TEST(Windows1252, TheWayBackIsExactForAllOfUtf16)
{
    // mapped counts characters and bytesSeen counts distinct bytes: with both at 256, no byte is
    // left out and no two characters share one.
    std::set<int> bytesSeen;
    int mapped = 0;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int u = 0; u <= 0xFFFF; ++u) {
        const int b = cp1252::fromUnicode(char16_t(u));
        if (b < 0)
            continue;
        ++mapped;
        ASSERT_EQ(int(cp1252::toUnicode(static_cast<unsigned char>(b))), u) << "U+" << std::hex << u;
        bytesSeen.insert(b);
    }
    EXPECT_EQ(mapped, 256);
    EXPECT_EQ(bytesSeen.size(), 256u);
    // U+0080 has no byte even though byte 0x80 exists, since that byte is the euro. U+20AD is the
    // euro's neighbour, and 0xD800 and 0xDFFF are the two ends of the surrogates.
    for (int u : {0x80, 0x82, 0x9F, 0x0100, 0x20AD, 0xD800, 0xDFFF, 0xFFFD})
        EXPECT_EQ(cp1252::fromUnicode(char16_t(u)), -1) << "U+" << std::hex << u;
}

TEST(Windows1252, AllBytesRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    all += all; // twice, so that nothing depends on the position
    const QString text = cp1252::decode(all);
    // Each byte gives one UTF-16 unit, so the 512 bytes must make 512 units.
    ASSERT_EQ(text.size(), all.size());
    // Starts at -1 so that a count which was never written can't pass for the expected 0.
    std::int64_t unmappable = -1;
    EXPECT_EQ(cp1252::encode(text, &unmappable), all);
    EXPECT_EQ(unmappable, 0);
}

TEST(Windows1252, CharactersWithoutAByteBecomeOneQuestionMarkEach)
{
    struct Row {
        const char *name;
        std::u16string text;
        QByteArray bytes;
        int unmappable;
    };
    // The count is of characters, not UTF-16 units: "x", a pair and "y" are four units but give
    // three bytes and a count of 1. A surrogate without its partner counts as one too, and the
    // letter after it must survive.
    const Row rows[] = {
        {"plain", u"abc\r\n", "abc\r\n", 0},
        {"euro and oe", u"\u20AC\u0153", "\x80\x9C", 0},
        {"greek", u"a\u03B1b", "a?b", 1},
        {"C1 control with no byte", u"\u0080", "?", 1},
        {"surrogate pair", u"x\U0001F600y", "x?y", 1},
        {"two pairs", u"\U0001F600\U0001F601", "??", 2},
        {"lone high then letter", u"\xD83Dz", "?z", 1},
        {"lone low", u"\xDE00z", "?z", 1},
        {"high at the end", u"z\xD83D", "z?", 1},
    };
    for (const Row &r : rows) {
        const QString text = QString::fromStdU16String(r.text);
        std::int64_t unmappable = -1;
        EXPECT_EQ(cp1252::encode(text, &unmappable), r.bytes) << r.name;
        EXPECT_EQ(unmappable, r.unmappable) << r.name;
    }
}

// The save hands the text over in pieces; a pair cut between two pieces
// is still one character.
TEST(Windows1252, PiecesSplittingASurrogatePairGiveOneQuestionMark)
{
    // Seven units: a cut at 3 falls inside the pair, and the high surrogate at the end has no
    // partner, which is known only when finish is called.
    const QString text = QString::fromStdU16String(u"ab\U0001F600cd\xD83D");
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        cp1252::Encoder encoder;
        QByteArray out;
        encoder.encode(QStringView(text).left(cut), out);
        // At cut 3 this call comes while the pair is half delivered, so an empty piece must not be
        // taken for the end of the text.
        encoder.encode(QStringView(), out); // an empty piece changes nothing
        encoder.encode(QStringView(text).mid(cut), out);
        encoder.finish(out);
        EXPECT_EQ(out, QByteArray("ab?cd?")) << "cut at " << cut;
        EXPECT_EQ(encoder.unmappable(), 2) << "cut at " << cut;
    }
}

QByteArray allBytes()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

// Every length and offset up to a few 16-byte blocks, so that the fast path
// and the bytes after it are both reached wherever the other bytes fall.
TEST(Windows1252, ToUtf8IsTheUtf8OfTheDecodedText)
{
    QByteArray sample = "abc\r\n" + allBytes() + "line of plain text long enough for two blocks\x80\xE9" + allBytes();
    for (qsizetype from = 0; from < 40; ++from) {
        // Lengths go up one at a time to 80, then by 37, which keeps the 40 offsets affordable.
        for (qsizetype length = 0; from + length <= sample.size(); length += length < 80 ? 1 : 37) {
            const QByteArrayView bytes = QByteArrayView(sample).sliced(from, length);
            // The output starts with four bytes so that a conversion that overwrites instead of
            // appending is caught; the size check below takes them off again.
            QByteArray out = "kept";
            cp1252::toUtf8(bytes, out);
            ASSERT_EQ(out, "kept" + cp1252::decode(bytes).toUtf8()) << "from " << from << ", length " << length;
            ASSERT_EQ(cp1252::utf8Size(bytes), out.size() - 4) << "from " << from << ", length " << length;
        }
    }
}

// The exact size over runs long enough for the counts kept sixteen bytes
// at a time to be summed several times over, the five unassigned bytes
// (two bytes each, where their neighbours take three) among them.
TEST(Windows1252, Utf8SizeIsExactOverLongRuns)
{
    // The second row comes to 5 * 2 * 1000 + 1 = 10001 bytes of UTF-8. In the third, 0x80 takes
    // three bytes and the other three take two each, so 3000 repeats make 27000.
    const QByteArray rows[] = {
        allBytes().repeated(40),
        QByteArray("\x81\x8D\x8F\x90\x9D").repeated(1000) + "x",
        QByteArray("\x80\x9F\xA0\xFF").repeated(3000),
        QByteArray(5000, 'a'),
    };
    for (const QByteArray &bytes : rows) {
        QByteArray out;
        cp1252::toUtf8(bytes, out);
        EXPECT_EQ(cp1252::utf8Size(bytes), out.size()) << bytes.left(8).toHex().toStdString();
    }
}

// Feeds one encoder the pieces in order and returns everything it wrote. The piece size must be
// above zero, or the loop would not advance; the last piece is cut to what remains.
QByteArray encodeUtf8InPieces(const QByteArray &utf8, qsizetype piece, std::int64_t *unmappable)
{
    cp1252::Utf8Encoder encoder;
    QByteArray out;
    for (qsizetype at = 0; at < utf8.size(); at += piece)
        encoder.encode(QByteArrayView(utf8).sliced(at, std::min(piece, utf8.size() - at)), out);
    // A character cut off by the end of the input can be settled only here, once no more bytes can
    // follow.
    encoder.finish(out);
    *unmappable = encoder.unmappable();
    return out;
}

// Pieces cut anywhere, inside characters too.
TEST(Windows1252, EveryByteComesBackFromUtf8WhateverThePieces)
{
    // The runs of 0, 7, 14, 21 and 28 "x" shift each copy of the bytes, so that they meet the
    // 16-byte blocks at different offsets.
    QByteArray file;
    for (int round = 0; round < 5; ++round)
        file += allBytes() + QByteArray(round * 7, 'x') + "\r\n";
    QByteArray utf8;
    cp1252::toUtf8(file, utf8);
    // The small sizes cut inside two- and three-byte characters, while the last is larger than the
    // whole input and so gives a single piece.
    for (const qsizetype piece : {1, 2, 3, 5, 16, 31, 1000, 1 << 20}) {
        std::int64_t unmappable = -1;
        EXPECT_EQ(encodeUtf8InPieces(utf8, piece, &unmappable), file) << "pieces of " << piece;
        EXPECT_EQ(unmappable, 0) << "pieces of " << piece;
    }
}

TEST(Windows1252, Utf8WithoutAByteBecomesOneQuestionMarkEach)
{
    struct Row {
        const char *name;
        QByteArray utf8;
        QByteArray bytes;
        int unmappable;
    };
    const QByteArray padding(40, 'p'); // puts the case inside a 16-byte block too
    // A well-formed character without a byte counts once, however long it is, while each byte of a
    // malformed sequence counts by itself: F0 9F 98 80 gives one "?", ED A0 80 gives three. The
    // literal in the first row is split because "b" would otherwise be read as another hex digit.
    const Row rows[] = {
        {"greek",
         "a\xCE\xB1"
         "b",
         "a?b", 1},
        {"C1 control with no byte", "\xC2\x80", "?", 1},
        {"C1 control with a byte", "\xC2\x81", "\x81", 0},
        {"euro, oe, trade mark", "\xE2\x82\xAC\xC5\x93\xE2\x84\xA2", "\x80\x9C\x99", 0},
        {"replacement character", "\xEF\xBF\xBD", "?", 1},
        {"four-byte character", "x\xF0\x9F\x98\x80y", "x?y", 1},
        {"stray continuation byte", "a\x80z", "a?z", 1},
        {"byte that begins nothing", "a\xFFz", "a?z", 1},
        {"three-byte start broken by ASCII", "\xE2\x82z", "??z", 2},
        {"encoded surrogate", "\xED\xA0\x80", "???", 3},
        {"overlong slash", "\xC0\xAF", "??", 2},
        {"cut off at the end", "z\xE2\x82", "z??", 2},
    };
    for (const Row &r : rows) {
        // Padding also changes what follows the case: the sequence cut off at the end is then
        // broken by a "p" instead, and must give the same two marks.
        for (const bool padded : {false, true}) {
            const QByteArray utf8 = padded ? padding + r.utf8 + padding : r.utf8;
            const QByteArray bytes = padded ? padding + r.bytes + padding : r.bytes;
            for (const qsizetype piece : {1, 2, 1000}) {
                std::int64_t unmappable = -1;
                EXPECT_EQ(encodeUtf8InPieces(utf8, piece, &unmappable), bytes)
                    << r.name << (padded ? ", padded" : "") << ", pieces of " << piece;
                EXPECT_EQ(unmappable, r.unmappable) << r.name << (padded ? ", padded" : "") << ", pieces of " << piece;
            }
        }
    }
}

} // namespace
} // namespace vell
