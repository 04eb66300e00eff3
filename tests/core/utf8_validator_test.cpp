// The strict UTF-8 check, against a plain decoder written out from the
// definition.

#include "files/Utf8Validator.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace vell {
namespace {

// Decodes each character and looks at its code point.
bool referenceValid(QByteArrayView bytes)
{
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length. Continuation bytes and leads from F8 get 0 and are
        // refused at once. F5 to F7 pass as four-byte leads here and fall later, because their
        // code points exceed 0x10FFFF.
        const int width = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // The length test must come before the loop below, which reads up to width - 1 bytes past
        // the lead.
        if (width == 0 || i + width > n)
            return false;
        // The mask keeps the lead's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC, the euro sign.
        char32_t cp = c & (0x7F >> width);
        for (int k = 1; k < width; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // Indexed by width; the first two entries only fill places. A value below the limit was
        // written in too many bytes: C1 BF decodes to 0x7F, which is under 0x80.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[width] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += width;
    }
    return true;
}

std::string hex(QByteArrayView bytes)
{
    std::string s;
    for (const char c : bytes) {
        // Two digits, a space and the closing NUL fill the four bytes exactly. This holds only
        // with the cast to unsigned char, since a negative value would print more digits.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(c));
        s += b;
    }
    return s;
}

// The cut must lie between 0 and the size, and either half may be empty. The answer comes from
// complete, not valid, so a text that ends inside a character counts as wrong.
bool fedInTwo(QByteArrayView bytes, qsizetype cut)
{
    utf8::Validator v;
    v.feed(bytes.first(cut));
    v.feed(bytes.sliced(cut));
    return v.complete();
}

struct Sample {
    const char *name;
    QByteArray bytes;
    bool valid;
};

// The NUL sample needs its explicit length, because a QByteArray made from a plain literal ends at
// the first NUL.
const Sample samples[] = {
    {"NUL", QByteArray("\0", 1), true},
    {"U+0080, the first of two bytes", "\xC2\x80", true},
    {"U+07FF, the last of two bytes", "\xDF\xBF", true},
    {"U+0800, the first of three bytes", "\xE0\xA0\x80", true},
    {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", true},
    {"U+E000, just above the surrogates", "\xEE\x80\x80", true},
    {"U+FFFF", "\xEF\xBF\xBF", true},
    {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", true},
    {"U+10FFFF, the last character", "\xF4\x8F\xBF\xBF", true},
    {"byte-order mark", "\xEF\xBB\xBF", true},
    {"overlong slash in two bytes", "\xC0\xAF", false},
    {"overlong U+007F in two bytes", "\xC1\xBF", false},
    {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", false},
    {"overlong NUL in three bytes", "\xE0\x80\x80", false},
    {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", false},
    {"first high surrogate", "\xED\xA0\x80", false},
    {"last low surrogate", "\xED\xBF\xBF", false},
    {"U+110000, above the last", "\xF4\x90\x80\x80", false},
    {"F5 lead", "\xF5\x80\x80\x80", false},
    {"FF", "\xFF", false},
    {"FE FF", "\xFE\xFF", false},
    {"stray continuation byte", "\x80", false},
    {"two-byte lead then ASCII", "\xC3z", false},
    {"three bytes cut after two", "\xE2\x82", false},
    {"four bytes cut after three", "\xF0\x9F\x98", false},
    {"lead alone", "\xC3", false},
    {"five-byte form", "\xF8\x88\x80\x80\x80", false},
    {"continuation too many", "\xC3\xA9\xA9", false},
};

// Each sample alone, amid ASCII at every place of the sixteen-byte windows
// (and past the 64-byte stretches skipped at once), and cut in two
// everywhere; Qt's own check agrees, so it is strict too.
TEST(Utf8Validator, TellsStrictUtf8WhereverItStands)
{
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.name);
        // The reference decoder is held against the table first, since the later tests take its
        // word as the truth.
        ASSERT_EQ(referenceValid(s.bytes), s.valid);
        EXPECT_EQ(utf8::isValid(s.bytes), s.valid);
        EXPECT_EQ(QByteArrayView(s.bytes).isValidUtf8(), s.valid);
        for (int before = 0; before < 90; ++before) {
            // The filler cannot change the verdict: it is ASCII, so it neither completes a cut-off
            // character nor spoils a whole one.
            const QByteArray bytes = QByteArray(before, 'a') + s.bytes + QByteArray(90 - before, 'z');
            ASSERT_EQ(utf8::isValid(bytes), s.valid) << "after " << before << " bytes";
            for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
                ASSERT_EQ(fedInTwo(bytes, cut), s.valid) << "after " << before << " bytes, cut at " << cut;
        }
    }
}

// Every sequence of two and three bytes, at the end of a window and across
// two, and every four-byte lead with every second byte.
TEST(Utf8Validator, AgreesWithTheDecoderOnEveryShortSequence)
{
    QByteArray bytes(100, 'a');
    auto check = [&](QByteArrayView sequence) {
        // At 14 two bytes end exactly with the first sixteen, at 15 they straddle the border, and
        // at 62 three bytes end just before 65, across the 64-byte mark.
        for (const qsizetype at : {14, 15, 62}) {
            QByteArray b = bytes;
            b.replace(at, sequence.size(), sequence.toByteArray());
            // A failed ASSERT leaves only this lambda, so the sequences after it are still tried.
            ASSERT_EQ(utf8::isValid(b), referenceValid(sequence)) << hex(sequence) << "at " << at;
        }
    };
    char s[4];
    for (int a = 0x80; a < 0x100; ++a) {
        s[0] = char(a);
        for (int b = 0; b < 0x100; ++b) {
            s[1] = char(b);
            check(QByteArrayView(s, 2));
            if (a < 0xE0)
                continue; // three bytes need a lead from E0
            for (int c = 0; c < 0x100; ++c) {
                s[2] = char(c);
                check(QByteArrayView(s, 3));
            }
        }
    }
    // Trying all four-byte sequences would take too long, so the last two bytes are limited to
    // both sides of the continuation range 80 to BF and the two extremes. That still makes 16 *
    // 256 * 36 = 147456 sequences.
    for (int a = 0xF0; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b)
            for (const int c : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF})
                for (const int d : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
                    const char four[] = {char(a), char(b), char(c), char(d)};
                    check(QByteArrayView(four, 4));
                }
}

// Texts of valid characters with a stray byte now and then, handed over in
// random pieces.
TEST(Utf8Validator, AgreesWithTheDecoderOnRandomTextsInRandomPieces)
{
    // The fixed seed gives the same texts and cuts on each run, so a failure can be repeated.
    std::mt19937 random(1252);
    const QByteArray pieces[] = {
        "a", "\r\n", "é", "€", "😀", "\xF4\x8F\xBF\xBF", "œuvre ", "\xEF\xBB\xBF", QByteArray(70, 'x')};
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int count = int(random() % 40);
        // About one piece in fifty is a random byte. It may happen to be ASCII, so such a text can
        // still be valid, and the decoder has to settle it.
        for (int k = 0; k < count; ++k)
            text += random() % 50 == 0 ? QByteArray(1, char(random() % 256)) : pieces[random() % std::size(pieces)];
        // A new validator for each text, because an invalid one never recovers.
        utf8::Validator v;
        for (qsizetype at = 0; at < text.size();) {
            // Pieces run from 1 to 80 bytes, capped by what is left, so cuts fall inside
            // characters and some pieces are longer than 64 bytes.
            const qsizetype n = std::min<qsizetype>(text.size() - at, 1 + random() % 80);
            v.feed(QByteArrayView(text).sliced(at, n));
            at += n;
        }
        const bool valid = referenceValid(text);
        ASSERT_EQ(v.complete(), valid) << hex(text);
        ASSERT_EQ(utf8::isValid(text), valid) << hex(text);
        // What beyondAscii says is compared only for valid texts; for the others this test asks
        // nothing of it.
        if (valid) {
            ASSERT_EQ(v.beyondAscii(), std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; }))
                << hex(text);
        }
    }
}

TEST(Utf8Validator, OnceInvalidStaysInvalid)
{
    utf8::Validator v;
    // An unfinished character is not yet an error: feed and valid stay true, and only complete
    // tells that bytes are still owed.
    EXPECT_TRUE(v.feed("caf\xC3"));
    EXPECT_TRUE(v.valid());
    EXPECT_FALSE(v.complete()); // a character cut off so far
    EXPECT_TRUE(v.feed("\xA9 "));
    EXPECT_TRUE(v.complete());
    EXPECT_TRUE(v.beyondAscii());
    EXPECT_FALSE(v.feed("\xFF"));
    // Good bytes after a bad one change nothing, so a caller may stop at the first false.
    EXPECT_FALSE(v.feed("plain"));
    EXPECT_FALSE(v.valid());
    EXPECT_FALSE(v.complete());
}

TEST(Utf8Validator, AsciiIsValidAndStaysWithinAscii)
{
    utf8::Validator v;
    // The explicit length keeps the NUL in the text; 0x7F is the highest ASCII value.
    EXPECT_TRUE(v.feed(QByteArray(1000, 'a') + "\r\n\t" + QByteArray("\0\x7F", 2)));
    EXPECT_TRUE(v.complete());
    EXPECT_FALSE(v.beyondAscii());
    EXPECT_TRUE(utf8::isValid(""));
}

} // namespace
} // namespace vell
