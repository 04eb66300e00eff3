// The characters as a reader sees them, among the document's bytes: what
// Left, Right, Delete and Backspace step over.

#include "textarea/core/Graphemes.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace vell {
namespace {

using detail::Graphemes;

const QByteArray Brk("\xC2\x85");

struct Cluster {
    const char *name;
    QByteArray bytes;
    // What Backspace after it leaves of it.
    qsizetype keptByBackspace;
};

const Cluster clusters[] = {
    {"e and a combining acute", "e\xCC\x81", 1},
    {"a letter under two marks", "a\xCC\x81\xCC\xA3", 3},
    {"thumbs-up with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 0},
    {"a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 0},
    {"a family joined by zero-width joiners",
     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 0},
    {"a heart with its emoji selector", "\xE2\x9D\xA4\xEF\xB8\x8F", 0},
    {"a keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", 0},
    {"CR LF", "\r\n", 0},
    {"an escaped U+0085", "\xFE", 0},
    {"one code point of four bytes", "\xF0\x9F\x98\x80", 0},
};

TEST(Graphemes, StepAndDeleteOverWholeCharacters)
{
    for (const Cluster &c : clusters) {
        SCOPED_TRACE(c.name);
        const qsizetype n = c.bytes.size();
        const Graphemes g(QByteArray("a") + c.bytes + "b");
        EXPECT_EQ(g.after(1), 1 + n);
        EXPECT_EQ(g.after(1 + n), 2 + n);
        EXPECT_EQ(g.before(1 + n), 1);
        EXPECT_EQ(g.before(1), 0);
        EXPECT_EQ(g.deletedForward(1).from, 1);
        EXPECT_EQ(g.deletedForward(1).to, 1 + n);
        const Graphemes::Span back = g.deletedBackward(1 + n);
        EXPECT_EQ(back.to, 1 + n);
        EXPECT_EQ(back.from, 1 + c.keptByBackspace);
        for (qsizetype inside = 2; inside < 1 + n; ++inside)
            EXPECT_FALSE(g.between(inside)) << "byte " << inside;
        EXPECT_TRUE(g.between(1));
        EXPECT_TRUE(g.between(1 + n));
    }
}

// A break is no character: it is passed over, and one put inside a
// character (by an edit after a cut) does not split it.
TEST(Graphemes, BreaksArePassedOver)
{
    for (const Cluster &c : clusters) {
        SCOPED_TRACE(c.name);
        const qsizetype n = c.bytes.size();
        // "a" break cluster break "b"
        const Graphemes g(QByteArray("a") + Brk + c.bytes + Brk + "b");
        EXPECT_EQ(g.after(1), 3 + n) << "Right at a row's end: over the break and the character";
        EXPECT_EQ(g.after(3 + n), 6 + n);
        EXPECT_EQ(g.before(5 + n), 3) << "Left at a row's start";
        EXPECT_EQ(g.before(3), 0);
        EXPECT_EQ(g.deletedForward(1).from, 3);
        EXPECT_EQ(g.deletedForward(1).to, 3 + n);
        EXPECT_EQ(g.deletedBackward(5 + n).from, 3 + c.keptByBackspace);
        EXPECT_EQ(g.deletedBackward(5 + n).to, 3 + n);
        EXPECT_TRUE(g.between(1));
        EXPECT_FALSE(g.between(2)) << "inside the break";
        EXPECT_TRUE(g.between(3 + n));
    }
    const Graphemes split(QByteArray("xe") + Brk + "\xCC\x81y");
    EXPECT_EQ(split.after(1), 6);
    EXPECT_EQ(split.before(6), 1);
    EXPECT_FALSE(split.between(4));
}

// Regional indicators pair from the start of their run, and the stepping
// looks only at the bytes it is given.
TEST(Graphemes, FlagsPairUp)
{
    const QByteArray fr("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    const QByteArray de("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const Graphemes g(fr + de + fr);
    EXPECT_EQ(g.after(0), 8);
    EXPECT_EQ(g.after(8), 16);
    EXPECT_EQ(g.before(24), 16);
    EXPECT_FALSE(g.between(4));
    EXPECT_FALSE(g.between(12));
    EXPECT_TRUE(g.between(16));
    EXPECT_EQ(g.deletedBackward(16).from, 8);
}

TEST(BetweenCharacters, AnswersAtOnceForPlainTextAndLooksElsewhere)
{
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype at;
        bool between;
    } cases[] = {
        {"two letters", "ab", 1, true},
        {"two ideographs", "\xE4\xB8\xAD\xE6\x96\x87", 3, true},
        {"inside an ideograph", "\xE4\xB8\xAD\xE6\x96\x87", 2, false},
        {"before a combining mark", "e\xCC\x81", 1, false},
        {"a space before a combining mark", " \xCC\x81", 1, false},
        {"after a combining mark", "e\xCC\x81z", 3, true},
        {"between a skin tone and its hand", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4, false},
        {"between two flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 8, true},
        {"inside the second flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 12, false},
        {"before a zero-width joiner", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 4, false},
        {"after a zero-width joiner", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 7, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detail::betweenCharacters(c.bytes, c.at), c.between) << c.name;
}

// Places told in UTF-16 units of the text, breaks being none of them.
TEST(Graphemes, UnitsOfTheTextAmongTheBytes)
{
    // "a" break "é" U+1F600 FE "z": units a é (pair) U+0085 z.
    const Graphemes g(QByteArray("a") + Brk + "\xC3\xA9\xF0\x9F\x98\x80\xFEz");
    EXPECT_EQ(g.units(), 6);
    EXPECT_EQ(g.unitAt(0), 0);
    EXPECT_EQ(g.unitAt(1), 1) << "a break weighs nothing";
    EXPECT_EQ(g.unitAt(3), 1);
    EXPECT_EQ(g.unitAt(5), 2);
    EXPECT_EQ(g.unitAt(9), 4);
    EXPECT_EQ(g.unitAt(11), 6);
    const struct {
        qsizetype from, to;
        std::int64_t byteFrom, byteTo;
    } cases[] = {
        {0, 1, 0, 1}, {0, 2, 0, 5},  {1, 2, 3, 5},  {2, 4, 5, 9},    {3, 4, 5, 9},
        {2, 3, 5, 9}, {4, 5, 9, 10}, {0, 6, 0, 11}, {-3, 99, 0, 11}, {2, 2, 5, 5},
    };
    for (const auto &c : cases) {
        const Graphemes::Span span = g.bytesOf(c.from, c.to);
        EXPECT_EQ(span.from, c.byteFrom) << c.from << ".." << c.to;
        EXPECT_EQ(span.to, c.byteTo) << c.from << ".." << c.to;
    }
}

} // namespace
} // namespace vell
