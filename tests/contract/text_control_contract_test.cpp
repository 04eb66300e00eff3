// One contract for every TextControl: the double the core's tests use and
// the real QScintilla control must pass the same tests.

#include "EditReplay.h"
#include "FakeTextControl.h"
#include "LoadText.h"
#include "ValuePrinters.h"
#include "platform/PlatformError.h"
#include "platform/TextControl.h"
#include "textarea/qt/QtTextControl.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vell {
namespace {

// What the control raised, with the text each Change handler saw.
class Recorder : public FollowedEvents {
public:
    using FollowedEvents::FollowedEvents;
    void textKeyPress(char16_t &code) override { keys.push_back(code); }
    void textDragDrop(int, double, double) override {}

    std::vector<char16_t> keys;
};

// A kind is a type parameter of the tests. It gives a display name and a factory, and the fixture
// asks nothing else of it, so a further control needs just such a struct and a place in Kinds.
struct FakeControl {
    static constexpr const char *name = "Fake";
    static std::unique_ptr<TextControl> make() { return std::make_unique<FakeTextControl>(); }
};

struct QtControl {
    static constexpr const char *name = "QScintilla";
    static std::unique_ptr<TextControl> make() { return std::make_unique<QtTextControl>(); }
};

// The test framework calls GetName for the types in the list, so a failure is reported under the
// control's name instead of a bare index.
class KindNames {
public:
    template <typename Kind> static std::string GetName(int) { return Kind::name; }
};

// Gives each test a fresh control with a recorder attached. The tests reach the members through
// this->, because the base class depends on the type parameter and plain names would not be looked
// up in it.
template <typename Kind> class TextControlContract : public ::testing::Test {
protected:
    // The recorder is attached last, when both members exist, so no event can reach it half built.
    TextControlContract() : control(Kind::make()), events(*control) { control->setEvents(&events); }

    // Whatever the test did, the real control's index followed every change
    // from its notifications.
    void TearDown() override
    {
        // The cast gives null for the fake, which leaves the check to the real control.
        if (auto *real = dynamic_cast<QtTextControl *>(control.get())) {
            EXPECT_EQ(real->diagnostics().missedChangeRecounts(), 0);
        }
    }

    // Feeds the text to loadText in pieces of at most chunk UTF-16 units. "abcde" in chunks of 2
    // goes in as "ab", "cd" and "e", and the fourth call returns false to end the load. An empty
    // text ends at the first call, without any piece.
    void load(const QString &text, qsizetype chunk)
    {
        qsizetype at = 0;
        loadText(*control, [&](QString &piece) {
            if (at >= text.size())
                return false;
            piece = text.mid(at, chunk);
            at += chunk;
            return true;
        });
    }

    // Here chunk counts bytes, not UTF-16 units, so a piece may end inside a character. The size
    // of the whole goes along as the last argument; other tests pass 0 there and expect the same
    // exact text, so the result must not depend on it.
    void loadUtf8(const QByteArray &bytes, qsizetype chunk)
    {
        qsizetype at = 0;
        control->loadUtf8(
            [&](QByteArray &piece) {
                if (at >= bytes.size())
                    return false;
                piece = bytes.mid(at, chunk);
                at += chunk;
                return true;
            },
            bytes.size());
    }

    // Joins the pieces and checks them on the way: none may be empty, and each must be valid UTF-8
    // on its own, which a piece cut inside a character is not. The joined bytes alone would not
    // show such a cut.
    QByteArray readUtf8(std::int64_t from, std::int64_t to, int *pieces = nullptr)
    {
        QByteArray result;
        int count = 0;
        control->readUtf8(from, to, [&](QByteArrayView piece) {
            EXPECT_FALSE(piece.isEmpty());
            EXPECT_TRUE(piece.isValidUtf8()) << "piece " << count << " cuts a character";
            result += piece;
            ++count;
        });
        if (pieces)
            *pieces = count;
        return result;
    }

    // The UTF-16 counterpart of readUtf8. It does not check for cut characters, since a range
    // asked of readText may begin or end inside a surrogate pair.
    QString read(std::int64_t from, std::int64_t to, int *pieces = nullptr)
    {
        QString result;
        int count = 0;
        control->readText(from, to, [&](QStringView piece) {
            EXPECT_FALSE(piece.isEmpty());
            result += piece;
            ++count;
        });
        if (pieces)
            *pieces = count;
        return result;
    }

    // The start has to come first: setSelStart leaves nothing selected, so a length set before it
    // would be lost.
    void select(std::int64_t start, std::int64_t length)
    {
        control->setSelStart(start);
        control->setSelLength(length);
    }

    // Passes when the call throws a PlatformError with both the expected number and the exact
    // message. An exception of another type is not caught here and fails the test.
    template <typename Call> void expectRefused(Call &&call)
    {
        try {
            call();
            // Reached when nothing was thrown; the failure is recorded and the test goes on to
            // check the values afterwards.
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.number(), error::InvalidPropertyValue);
            EXPECT_EQ(e.description(), QStringLiteral("Valeur de propriété non valide"));
        }
    }

    // Must stay above events: members are initialised in the order of their declaration, and
    // events is built from *control.
    std::unique_ptr<TextControl> control;
    Recorder events;
};

using Kinds = ::testing::Types<FakeControl, QtControl>;
TYPED_TEST_SUITE(TextControlContract, Kinds, KindNames);

// U+0000 to U+001F, then U+007F: 33 characters. LF and CR are both among them but do not touch, so
// they make no CR LF here.
QString controlCharacters()
{
    QString s;
    for (char16_t c = 0; c < 0x20; ++c)
        s += QChar(c);
    s += QChar(0x7F);
    return s;
}

// U+0080 to U+009F, 32 characters that take two bytes each in UTF-8. U+0085 is one of them, which
// Unicode counts as a line end though it is neither CR nor LF.
QString c1Characters()
{
    QString s;
    for (char16_t c = 0x80; c <= 0x9F; ++c)
        s += QChar(c);
    return s;
}

// Made from a QChar, because text taken from a plain char pointer ends at the first NUL and would
// come out empty.
QString nul()
{
    return QString(QChar(0));
}

// A text with the name that SCOPED_TRACE prints, so that a failure inside the loop tells which
// sample it was.
struct Sample {
    const char *name;
    QString text;
};

// One line of `units` UTF-16 units: words, accents, pairs, U+0085 and
// U+2028, no line end.
QString longLine(qsizetype units)
{
    static const char16_t *const pieces[] = {u"mot ", u"été",        u"😀",      u"\u0085",      u"{\"a\":1},",
                                             u"€",    u"abcdefghij", u"\u2028", u"\u0085\u0085"};
    QString line;
    // 7 and 9 have no common factor, so stepping by 7 visits all nine pieces before it repeats: 0,
    // 7, 5, 3, 1, 8, 6, 4, 2.
    for (std::size_t k = 0; line.size() < units; ++k)
        line += QString::fromUtf16(pieces[(k * 7) % std::size(pieces)]);
    line.truncate(units);
    // The truncation counts units and may cut an emoji in two. Its lone first half is dropped, so
    // the line can be one unit shorter than asked. back() needs a character, so units must be
    // above zero.
    if (line.back().isHighSurrogate())
        line.chop(1);
    return line;
}

// The texts for the round trips through setText, loadText and loadUtf8. None holds a lone
// surrogate, which must stay so: UTF-8 has no form for one, and toUtf8() would put another
// character in its place.
std::vector<Sample> samples()
{
    return {
        {"empty", QString()},
        {"plain", QStringLiteral("Bonjour")},
        {"mixed line ends", QStringLiteral("a\r\nb\rc\nd\n\re\r\n")},
        {"line ends only", QStringLiteral("\r\n\r\r\n\n\r")},
        {"NUL and every C0 control", controlCharacters() + u'x' + nul()},
        {"NUL inside CR LF", QStringLiteral("a\r") + nul() + QStringLiteral("\nb")},
        {"C1 controls", c1Characters()},
        {"Windows-1252 letters", QStringLiteral("é œ € ÿ Ÿ ‰ ‘’")},
        {"non-BMP characters", QStringLiteral("a😀b𝄞\r\n😀")},
        {"byte-order marks at the start and further on", QString(QChar(0xFEFF)) + QChar(0xFEFF) + "x" + QChar(0xFEFF)},
        {"a long line", longLine(9000)},
        {"long lines among short ones", "court\r\n" + longLine(5000) + "\r\n\n" + QString(4096, 'x') + "\r" +
                                            QString(4097, 'y') + "\n" + longLine(6000) + "\r"},
        {"a long line without spaces", QString(6000, QChar(0x20AC))},
    };
}

// The length is held against QString::size(), so the control must count UTF-16 units: an emoji
// counts 2, whatever the control stores it as. Reading in pieces is checked apart from text(), as
// the two may take different ways.
TYPED_TEST(TextControlContract, SetTextGivesBackExactlyWhatWentIn)
{
    for (const Sample &s : samples()) {
        SCOPED_TRACE(s.name);
        this->control->setText(s.text);
        EXPECT_EQ(this->control->text(), s.text);
        EXPECT_EQ(this->control->length(), s.text.size());
        EXPECT_EQ(this->read(0, s.text.size()), s.text);
    }
}

// Chunks of one unit split surrogate pairs and CR LF across two chunks.
TYPED_TEST(TextControlContract, LoadTextGivesBackExactlyWhatWentInWhateverTheChunks)
{
    for (const Sample &s : samples()) {
        // The last size is larger than any of the samples, so that turn hands over the whole text
        // in one piece.
        for (const qsizetype chunk : {1, 2, 3, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << s.name << ", chunks of " << chunk);
            // An old text shows that a load replaces instead of adding, and that loading the empty
            // sample really empties the control.
            this->control->setText(QStringLiteral("old text"));
            this->load(s.text, chunk);
            EXPECT_EQ(this->control->text(), s.text);
            EXPECT_EQ(this->control->length(), s.text.size());
        }
    }
}

// Chunks of one byte cut every character of more than one byte.
TYPED_TEST(TextControlContract, LoadUtf8GivesBackExactlyWhatWentInWhateverTheChunks)
{
    for (const Sample &s : samples()) {
        // Two and three bytes cut the three-byte € and the four-byte emoji at different places,
        // depending on where they fall in the text.
        for (const qsizetype chunk : {1, 2, 3, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << s.name << ", chunks of " << chunk);
            this->control->setText(QStringLiteral("old text"));
            this->loadUtf8(s.text.toUtf8(), chunk);
            EXPECT_EQ(this->control->text(), s.text);
            EXPECT_EQ(this->control->length(), s.text.size());
            EXPECT_EQ(this->readUtf8(0, s.text.size()), s.text.toUtf8());
        }
    }
}

// Callers hand over strict UTF-8 only (the files side checks what it does
// not make itself): every edge of that form goes in and comes back, the
// first and last character of each width, either side of the surrogates, a
// byte-order mark at the start.
TYPED_TEST(TextControlContract, LoadUtf8TakesEveryEdgeOfStrictUtf8WhateverTheChunks)
{
    // The literal breaks off before the letter a, because a is also a hexadecimal digit: written
    // on, it would be read as part of the escape for the byte before it.
    const QByteArray bytes("\xEF\xBB\xBF"
                           "a\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBF"
                           "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\r\n");
    const QString expected = QChar(0xFEFF) + QString::fromUtf8(bytes); // which drops the mark
    // The mark, the letter and seven more characters take one unit each, the two four-byte
    // characters two each, CR LF two: 9 + 4 + 2 = 15. The check is on the expected text itself,
    // since a wrong one would make the comparisons below worthless.
    ASSERT_EQ(expected.size(), 15);
    for (const qsizetype chunk : {1, 2, 3, 4, 5, 1 << 20}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
        this->loadUtf8(bytes, chunk);
        EXPECT_EQ(this->control->text(), expected);
        EXPECT_EQ(this->control->length(), expected.size());
        EXPECT_EQ(this->readUtf8(0, expected.size()), bytes);
    }
}

// A caller may hand over its own bytes, shared rather than copied, and
// find them as they were afterwards.
TYPED_TEST(TextControlContract, LoadUtf8LeavesTheBytesItIsHandedAlone)
{
    // The cuts fall inside à, after C3, and inside €, after E2 82. The control has to join bytes
    // from two calls, which is where it might be tempted to write into an array it was handed.
    const std::vector<QByteArray> blocks = {QByteArray("d\xC3\xA9j\xC3"), QByteArray("\xA0 vu\xE2\x82"),
                                            QByteArray("\xAC\r\n")};
    // Built from pointer and size to get storage of their own. Plain copies would share it with
    // the blocks, so bytes overwritten in place would change on both sides and the comparison
    // would still hold.
    const std::vector<QByteArray> before = {QByteArray(blocks[0].constData(), blocks[0].size()),
                                            QByteArray(blocks[1].constData(), blocks[1].size()),
                                            QByteArray(blocks[2].constData(), blocks[2].size())};
    std::size_t next = 0;
    this->control->loadUtf8(
        [&](QByteArray &chunk) {
            if (next == blocks.size())
                return false;
            // The assignment shares the block's storage with the control's array; no byte is
            // copied.
            chunk = blocks[next++];
            return true;
        },
        0);
    EXPECT_EQ(this->control->text(), QStringLiteral("déjà vu€\r\n"));
    EXPECT_EQ(blocks, before);
}

// The chunk is the control's array, handed back empty each time: a source
// may fill it in place, as a reading loop reuses its buffer, or swap in its
// own buffer and refill the one it gets back, as the files side does. Either
// way the control must be done with the bytes of the call before.
TYPED_TEST(TextControlContract, LoadUtf8LetsTheSourceRefillOrSwapTheChunk)
{
    const QByteArray bytes = QStringLiteral("déjà vu € 😀\r\n« fin »").toUtf8().repeated(40);
    const QString expected = QString::fromUtf8(bytes);
    for (const bool swapping : {false, true}) {
        for (const qsizetype size : {1, 2, 3, 5, 4096}) {
            SCOPED_TRACE(testing::Message() << (swapping ? "swapped" : "refilled") << ", chunks of " << size);
            this->control->setText(QStringLiteral("old text"));
            qsizetype at = 0;
            int notEmpty = 0;
            QByteArray own;
            this->control->loadUtf8(
                [&](QByteArray &chunk) {
                    // Counted before the test for the end, so the last call, which gives nothing,
                    // must receive an empty chunk too.
                    notEmpty += chunk.isEmpty() ? 0 : 1;
                    if (at >= bytes.size())
                        return false;
                    // When swapping, the source fills its own array and trades it for the
                    // control's. The next call then fills the array it got in return, so two
                    // arrays go back and forth.
                    QByteArray &target = swapping ? own : chunk;
                    // Emptying in this way can keep the memory, and the append then writes over
                    // the old bytes. A control still reading the chunk of the call before would
                    // end up with wrong text.
                    target.resize(0);
                    target.append(bytes.mid(at, size));
                    at += size;
                    if (swapping)
                        chunk.swap(own);
                    return true;
                },
                0);
            EXPECT_EQ(notEmpty, 0);
            EXPECT_EQ(this->control->text(), expected);
        }
    }
}

TYPED_TEST(TextControlContract, ReadUtf8HandsOverTheRangeAskedInWholeCharacters)
{
    struct Case {
        const char *name;
        QString text;
        std::int64_t from;
        std::int64_t to;
        QString expected;
    };
    // Positions count UTF-16 units. In "a😀b" the pair lies at 1 and 2, so a start of 2 moves back
    // to 1 and an end of 2 moves on to 3. A range from 2 to 2 is empty and stays empty; it is not
    // widened to the pair.
    const Case cases[] = {
        {"whole text", "a\r\nbé€", 0, 6, "a\r\nbé€"},
        {"middle", "abcdef", 2, 4, "cd"},
        {"bounds clamped", "abc", -3, 99, "abc"},
        {"empty range", "abc", 2, 2, ""},
        {"reversed range gives nothing", "abc", 2, 1, ""},
        {"from inside a pair takes the pair", "a😀b", 2, 4, "😀b"},
        {"to inside a pair takes the pair", "a😀b", 0, 2, "a😀"},
        {"inside one pair", "a😀b", 2, 2, ""},
        {"NULs", nul() + "a" + nul(), 0, 3, nul() + "a" + nul()},
        {"between CR and LF", "x\r\ny", 2, 4, "\ny"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.text);
        EXPECT_EQ(this->readUtf8(c.from, c.to), c.expected.toUtf8());
    }
}

TYPED_TEST(TextControlContract, ReadUtf8HandsALongTextInSeveralPieces)
{
    QString text;
    // Each line carries its own offset, so a piece lost, repeated or out of order changes the
    // joined result.
    while (text.size() < 300'000)
        text += QStringLiteral("Ligne é€😀 ") + QString::number(text.size()) + QStringLiteral("\r\n");
    this->control->setText(text);
    int pieces = 0;
    EXPECT_EQ(this->readUtf8(0, text.size(), &pieces), text.toUtf8());
    // Only a text given in more than one piece puts the check for cut characters in readUtf8 to
    // use.
    EXPECT_GT(pieces, 1);
}

// One call and what it must raise. The Change events and the edits are counted apart, because a
// load raises a Change without telling any edit.
struct ChangeCase {
    const char *name;
    QString initial;
    std::function<void(TextControl &)> act;
    QString expected;
    size_t changes;
    int edits; // textEdited events, which applied to the initial text give the expected one
};

// And each change is told before its Change as edits that, applied to a
// copy of the text before, give the text after; a replacement as one.
TYPED_TEST(TextControlContract, ProgramCallsRaiseOneChangeWhenTheTextChangesAndNoneOtherwise)
{
    // Gives the whole text as one chunk and ends on the next call; an empty text ends at once. The
    // text is captured by value, since the returned function runs after this one has finished.
    auto loadAll = [](const QString &text) {
        return [text](TextControl &c) {
            bool given = false;
            loadText(c, [&](QString &chunk) {
                if (given || text.isEmpty())
                    return false;
                chunk = text;
                given = true;
                return true;
            });
        };
    };
    auto loadUtf8 = [](const QString &text) {
        return [text](TextControl &c) {
            const QByteArray bytes = text.toUtf8();
            qsizetype at = 0;
            c.loadUtf8(
                [&](QByteArray &chunk) {
                    if (at >= bytes.size())
                        return false;
                    // Three bytes at a time split the é of "xyé": the first chunk is x, y and C3,
                    // the second A9 alone.
                    chunk = bytes.mid(at, 3);
                    at += 3;
                    return true;
                },
                bytes.size());
        };
    };
    // Captures by value for the same reason. A length of 0 makes the call an insertion at the
    // caret, any other a replacement.
    auto selectThen = [](std::int64_t start, std::int64_t length, QString insert) {
        return [=](TextControl &c) {
            c.setSelStart(start);
            c.setSelLength(length);
            c.setSelText(insert);
        };
    };
    const auto setText = [](QString text) { return [=](TextControl &c) { c.setText(text); }; };
    // Longer than the slices setText converts at a time, with a surrogate
    // pair across the first cut.
    const QString large = QString((1 << 20) - 1, u'a') + QStringLiteral("😀b") + QString(1 << 20, u'c');
    const QString bom = QString(QChar(0xFEFF));
    const QString mixed = QStringLiteral("abc\r\n😀\rz");
    // The last two numbers are the Change events and the edits. A call that leaves the text as it
    // was raises neither. Some pairs of texts differ inside a character: é and è share their first
    // UTF-8 byte, 😀 and 😁 their first UTF-16 unit, so an edit found by comparing bytes or units
    // has to be widened to whole characters.
    const ChangeCase cases[] = {
        {"setText with another text", "abc", [](TextControl &c) { c.setText("abd"); }, "abd", 1, 1},
        {"setText with the same text", mixed, [&](TextControl &c) { c.setText(mixed); }, mixed, 0, 0},
        {"setText of nothing on nothing", "", [](TextControl &c) { c.setText(""); }, "", 0, 0},
        {"setText of nothing on a text", "abc", [](TextControl &c) { c.setText(""); }, "", 1, 1},
        {"setText that lengthens", "abc", [](TextControl &c) { c.setText("abcdef"); }, "abcdef", 1, 1},
        {"setText that shortens", "abcdef", [](TextControl &c) { c.setText("abc"); }, "abc", 1, 1},
        {"setText changing inside a character", "aé", [](TextControl &c) { c.setText("aè"); }, "aè", 1, 1},
        {"loadText of another text", "abc", loadAll("xyz"), "xyz", 1, 0},
        {"loadText of the same text", mixed, loadAll(mixed), mixed, 0, 0},
        {"loadText of nothing on nothing", "", loadAll(""), "", 0, 0},
        {"loadText of nothing on a text", "abc", loadAll(""), "", 1, 0},
        {"loadUtf8 of another text", "abc", loadUtf8("xyé"), "xyé", 1, 0},
        {"loadUtf8 of the same text", mixed, loadUtf8(mixed), mixed, 0, 0},
        {"loadUtf8 of a longer text", mixed, loadUtf8(mixed + "😀"), mixed + "😀", 1, 0},
        {"loadUtf8 of nothing on nothing", "", loadUtf8(""), "", 0, 0},
        {"loadUtf8 of nothing on a text", "abc", loadUtf8(""), "", 1, 0},
        {"setSelText at the caret", "abc", selectThen(1, 0, "X"), "aXbc", 1, 1},
        {"setSelText of nothing with nothing selected", "abc", selectThen(1, 0, ""), "abc", 0, 0},
        {"setSelText of the selected text", "abc", selectThen(1, 1, "b"), "abc", 0, 0},
        {"setSelText of nothing over a selection", "abc", selectThen(1, 1, ""), "ac", 1, 1},
        {"setSelText over CR LF", "a\r\nb", selectThen(1, 2, "\n"), "a\nb", 1, 1},
        {"properties other than the text", "abc",
         [](TextControl &c) {
             // Selection, colour, font and placement all change here while the text does not, so
             // no Change may come of it.
             c.setSelStart(1);
             c.setSelLength(1);
             c.setBackColor(0x00123456);
             c.setFontName("Courier New");
             c.setFontSize(12);
             c.setFontBold(false);
             c.setFontItalic(true);
             c.refresh();
             c.setTop(10);
             c.setLeft(20);
             c.setWidth(300);
             c.setHeight(400);
         },
         "abc", 0, 0},
        {"setText changing the second half of a pair", "a😀", setText("a😁"), "a😁", 1, 1},
        {"setText with a byte-order mark at the start", "x", setText(bom + "x"), bom + "x", 1, 1},
        {"setText of a text set in several slices", "x", setText(large), large, 1, 1},
        {"setText of a short text over a long one", large, setText("ab"), "ab", 1, 1},
        {"setSelText at the caret after wide characters", "é😀€", selectThen(3, 0, "x"), "é😀x€", 1, 1},
        {"setSelText over a selection", "abcdef", selectThen(1, 3, "Z"), "aZef", 1, 1},
        {"setSelText after a surrogate pair", "😀😀", selectThen(2, 2, "é"), "😀é", 1, 1},
        {"setSelText of NULs and line ends", "ab", selectThen(1, 0, nul() + "\r" + nul() + "\n"),
         "a" + nul() + "\r" + nul() + "\nb", 1, 1},
        {"setSelText of a byte-order mark at the start", "x", selectThen(0, 0, bom), bom + "x", 1, 1},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.initial);
        // Setting the initial text may raise a Change of its own. The record is therefore cleared
        // and the replay started after it, so that they hold just what the call under test raises.
        this->events.textsAtChange.clear();
        EditReplay &replay = this->events.replay;
        replay.start(c.initial);
        c.act(*this->control);
        // A Change must come before the call returns, and never later.
        QCoreApplication::processEvents();
        EXPECT_EQ(this->control->text(), c.expected);
        // A load is told by no edit: the copy stays as it was.
        EXPECT_EQ(replay.copy, c.edits > 0 ? c.expected : c.initial);
        EXPECT_EQ(replay.edits, c.edits);
        // A Change with no edit before it counts as unexplained. For a load that is each of its
        // changes, for the other calls none.
        EXPECT_EQ(replay.unexplainedChanges, c.edits > 0 ? 0 : int(c.changes));
        EXPECT_EQ(replay.faults, std::vector<std::string>());
        // A wrong count ends the test here, with the case named by the trace.
        ASSERT_EQ(this->events.textsAtChange.size(), c.changes);
        for (const QString &seen : this->events.textsAtChange)
            EXPECT_EQ(seen, c.expected) << "the handler saw an unfinished text";
    }
}

// A file that cannot be read to its end, a conversion short of memory: the
// load is all or nothing.
TYPED_TEST(TextControlContract, ALoadWhoseSourceFailsHalfWayKeepsTheOldTextAndRaisesNoChange)
{
    // A type of its own, so that EXPECT_THROW is met by just this exception: the load must let it
    // through as it is, neither swallowed nor turned into another.
    struct Failure {};
    const QString old = QStringLiteral("gardé é\r\n😀");
    const std::function<void(TextControl &)> loads[] = {
        [](TextControl &c) {
            int pieces = 0;
            c.loadUtf8(
                [&](QByteArray &chunk) {
                    // Two pieces have gone in by then, 140 000 bytes in all, so the control holds
                    // part of a new text that it must throw away.
                    if (++pieces == 3)
                        throw Failure();
                    chunk = QByteArray(70'000, 'x');
                    return true;
                },
                1 << 20);
        },
        [](TextControl &c) {
            int pieces = 0;
            loadText(c, [&](QString &chunk) {
                if (++pieces == 3)
                    throw Failure();
                chunk = QStringLiteral("nouveau ");
                return true;
            });
        },
    };
    for (const auto &load : loads) {
        this->control->setText(old);
        // Selects "dé", away from the start. A load that succeeds puts the caret at 0, so finding
        // 3 and 2 afterwards shows that the selection was left alone.
        this->select(3, 2);
        this->events.textsAtChange.clear();
        this->events.replay.start(old);
        EXPECT_THROW(load(*this->control), Failure);
        // Lets posted events run first, so that a Change raised late would be seen by the checks
        // below.
        QCoreApplication::processEvents();
        EXPECT_EQ(this->control->text(), old);
        EXPECT_EQ(this->control->length(), old.size());
        EXPECT_EQ(this->control->selStart(), 3);
        EXPECT_EQ(this->control->selLength(), 2);
        EXPECT_TRUE(this->events.textsAtChange.empty());
        EXPECT_EQ(this->events.replay.edits, 0);
    }
}

TYPED_TEST(TextControlContract, SetTextAndLoadTextPutTheCaretAtTheStart)
{
    const std::function<void()> calls[] = {
        [&] { this->control->setText("0123456789"); },
        [&] { this->control->setText("abcdef"); }, // the same text
        [&] { this->load("x\r\nyz", 2); },
        [&] { this->loadUtf8("x\r\nyzé", 2); },
    };
    this->control->setText("abcdef");
    for (const auto &call : calls) {
        // Selects something away from the start, so that both zeros below are the call's doing. In
        // the five units of "x\r\nyz" the length is cut to 1, which is still enough to show it.
        this->select(4, 2);
        call();
        EXPECT_EQ(this->control->selStart(), 0);
        EXPECT_EQ(this->control->selLength(), 0);
    }
}

TYPED_TEST(TextControlContract, SetSelStartPlacesTheCaretWithNothingSelected)
{
    struct Case {
        const char *name;
        QString text;
        std::int64_t start;
        std::int64_t expected;
    };
    // A surrogate pair cannot be entered: in "a😀b" position 2 goes back to 1. CR LF is no such
    // unit, so the place between the two stays as asked. Positions out of range are moved to the
    // nearer end, with no error.
    const Case cases[] = {
        {"negative clamps to the start", "abc", -5, 0},
        {"start", "abc", 0, 0},
        {"middle", "abc", 2, 2},
        {"end", "abc", 3, 3},
        {"past the end clamps to the end", "abc", 99, 3},
        {"between CR and LF stays there", "a\r\nb", 2, 2},
        {"after CR LF counts both", "a\r\nb", 3, 3},
        {"inside a surrogate pair moves to its start", "a😀b", 2, 1},
        {"after a surrogate pair counts both halves", "a😀b", 3, 3},
        {"after NULs", nul() + nul() + "x", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.text);
        // Without a selection beforehand, the check that none is left would pass for a control
        // that does nothing about it.
        this->select(0, 1);
        this->control->setSelStart(c.start);
        EXPECT_EQ(this->control->selStart(), c.expected);
        EXPECT_EQ(this->control->selLength(), 0);
        EXPECT_EQ(this->control->selText(), "");
    }
}

TYPED_TEST(TextControlContract, SetSelLengthSelectsFromTheStart)
{
    struct Case {
        const char *name;
        QString text;
        std::int64_t start;
        std::int64_t length;
        std::int64_t expectedLength;
        QString expectedText;
    };
    const QString nuls = "a" + nul() + "b" + nul();
    // The end is worked out from start and length, then put in range: 4 + 10 is held at 6, which
    // leaves a length of 2. An end inside a pair moves outwards, so a length of 2 from the start
    // of "a😀b" reads back as 3.
    const Case cases[] = {
        {"within the text", "abcdef", 1, 3, 3, "bcd"},
        {"past the end clamps", "abcdef", 4, 10, 2, "ef"},
        {"negative selects nothing", "abcdef", 2, -1, 0, ""},
        {"at the end selects nothing", "abc", 3, 2, 0, ""},
        {"CR LF counts two", "a\r\nb", 0, 3, 3, "a\r\n"},
        {"from between CR and LF", "a\r\nb", 2, 2, 2, "\nb"},
        {"ending inside a surrogate pair takes the pair", "a😀b", 0, 2, 3, "a😀"},
        {"NULs are kept", nuls, 0, 4, 4, nuls},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.text);
        this->select(c.start, c.length);
        // The start must be unmoved by setting the length, even where the length is negative or
        // cut.
        EXPECT_EQ(this->control->selStart(), c.start);
        EXPECT_EQ(this->control->selLength(), c.expectedLength);
        EXPECT_EQ(this->control->selText(), c.expectedText);
    }
}

TYPED_TEST(TextControlContract, SetSelTextReplacesTheSelectionAndLeavesTheCaretAfterIt)
{
    struct Case {
        const char *name;
        QString text;
        std::int64_t start;
        std::int64_t length;
        QString insert;
        QString expected;
        std::int64_t caret;
    };
    // The caret ends at the start plus the UTF-16 length of the insert: 1 for the start and 1 for
    // "Z" give 2, and an emoji put in at 1 leaves it at 3. A deletion leaves it at the start.
    const Case cases[] = {
        {"inserts at the caret", "abc", 1, 0, "XY", "aXYbc", 3},
        {"replaces the selection", "abcdef", 1, 3, "Z", "aZef", 2},
        {"appends at the end", "abc", 3, 0, "\r\n", "abc\r\n", 5},
        {"keeps NULs and line ends", "ab", 1, 0, nul() + "\r" + nul() + "\n", "a" + nul() + "\r" + nul() + "\nb", 5},
        {"counts a surrogate pair as two", "ab", 1, 0, "😀", "a😀b", 3},
        {"empty deletes the selection", "abcdef", 2, 2, "", "abef", 2},
        {"into an empty text", "", 0, 0, "é€", "é€", 2},
        {"an LF after a lone CR makes CR LF", "a\rb", 2, 0, "\nc", "a\r\ncb", 4},
        {"deleting between CR and LF joins them", "a\rXY\nb", 2, 2, "", "a\r\nb", 2},
        {"splitting CR LF", "a\r\nb", 2, 0, "😀", "a\r😀\nb", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.text);
        this->select(c.start, c.length);
        this->events.textsAtChange.clear();
        this->control->setSelText(c.insert);
        EXPECT_EQ(this->control->text(), c.expected);
        EXPECT_EQ(this->control->length(), c.expected.size());
        EXPECT_EQ(this->control->selStart(), c.caret);
        EXPECT_EQ(this->control->selLength(), 0);
        // All of these cases change the text, and a replacement must count as one Change although
        // it both removes and inserts.
        EXPECT_EQ(this->events.textsAtChange.size(), 1u);
    }
}

// Every position must still count exactly after edits that split, join or
// cut through line ends (QScintilla's own index gets these wrong).
TYPED_TEST(TextControlContract, PositionsStayExactAfterEditsAroundLineEnds)
{
    struct Edit {
        const char *name;
        std::int64_t start;
        std::int64_t length;
        QString insert;
    };
    // The edits build on one another, so a position holds for the text the edits before it left,
    // and the order cannot be changed freely. The second puts three units between a CR and an LF,
    // and the third takes the same three out again.
    const Edit edits[] = {
        {"LF after a lone CR", 4, 0, "\n"},
        {"text between CR and LF", 2, 0, "é😀"},
        {"deleting what lies between CR and LF", 2, 3, ""},
        {"deleting the LF of CR LF", 2, 1, ""},
        {"deleting the CR of CR LF", 4, 1, ""},
        {"CR before an LF", 4, 0, "\r"},
        {"replacing across line ends", 1, 4, "x\r\ny\r"},
        {"CR LF between CR and LF", 2, 0, "\r\n"},
    };
    TextControl &c = *this->control;
    c.setText("a\r\nb\rc\nd\r\n😀\r");
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        this->select(e.start, e.length);
        c.setSelText(e.insert);
        const QString text = c.text();
        // Stops at the first wrong length, as the positions checked below would then all be in
        // doubt.
        ASSERT_EQ(c.length(), text.size());
        // The end of the text is a valid position too, hence the <=. There the selection and the
        // expected text are both empty.
        for (std::int64_t k = 0; k <= text.size(); ++k) {
            SCOPED_TRACE(k);
            // The bounds are tested first, since at k == text.size() there is no character to
            // read.
            const bool insidePair = k > 0 && k < text.size() && text[k].isLowSurrogate();
            c.setSelStart(k);
            // Setting the start to the second half of a pair puts it one back, at the first half;
            // that place was checked in full on the turn before.
            ASSERT_EQ(c.selStart(), insidePair ? k - 1 : k);
            if (insidePair)
                continue;
            c.setSelLength(1);
            // Selecting one unit at the first half of a pair takes both halves, so two units are
            // expected there.
            const bool pair = k + 1 < text.size() && text[k].isHighSurrogate();
            EXPECT_EQ(c.selText(), text.mid(k, pair ? 2 : 1));
        }
    }
}

TYPED_TEST(TextControlContract, ReadTextHandsOverTheRangeAsked)
{
    struct Case {
        const char *name;
        QString text;
        std::int64_t from;
        std::int64_t to;
        QString expected;
    };
    // Unlike readUtf8, readText keeps a bound inside a pair as it is. In "a😀b" unit 1 is D83D and
    // unit 2 is DE00, so reading from 2 begins with DE00 alone and reading up to 2 ends with D83D
    // alone.
    const Case cases[] = {
        {"whole text", "a\r\nb", 0, 4, "a\r\nb"},
        {"middle", "abcdef", 2, 4, "cd"},
        {"bounds clamped", "abc", -3, 99, "abc"},
        {"empty range", "abc", 2, 2, ""},
        {"reversed range gives nothing", "abc", 2, 1, ""},
        {"from inside a pair gives its second half", "a😀b", 2, 4, QString(QChar(0xDE00)) + "b"},
        {"to inside a pair gives its first half", "a😀b", 0, 2, "a" + QString(QChar(0xD83D))},
        {"NULs", nul() + "a" + nul(), 0, 3, nul() + "a" + nul()},
        {"between CR and LF", "x\r\ny", 2, 4, "\ny"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->control->setText(c.text);
        EXPECT_EQ(this->read(c.from, c.to), c.expected);
    }
}

TYPED_TEST(TextControlContract, ReadTextHandsALongTextInSeveralPieces)
{
    QString text;
    while (text.size() < 300'000)
        text += QStringLiteral("Ligne é€😀 ") + QString::number(text.size()) + QStringLiteral("\r\n");
    this->control->setText(text);
    int pieces = 0;
    // readText takes an end position but mid() a length, so the end size - 1 matches a length of
    // size - 2. The range leaves out the first letter and the last LF, so that it begins and ends
    // inside the text.
    EXPECT_EQ(this->read(1, text.size() - 1, &pieces), text.mid(1, text.size() - 2));
    EXPECT_GT(pieces, 1);
}

// The values a control must report before any setter has been called, the same for both kinds.
TYPED_TEST(TextControlContract, StartsWithTheDefaultLooks)
{
    EXPECT_EQ(this->control->fontName(), "MS Sans Serif");
    // 8.25 has an exact binary form, so the doubles can be compared for equality.
    EXPECT_EQ(this->control->fontSize(), 8.25);
    EXPECT_TRUE(this->control->fontBold());
    EXPECT_FALSE(this->control->fontItalic());
    EXPECT_EQ(this->control->backColor(), 0x00FFFFFFu);
    EXPECT_EQ(this->control->top(), 0);
    EXPECT_EQ(this->control->left(), 0);
    EXPECT_EQ(this->control->width(), 0);
    EXPECT_EQ(this->control->height(), 0);
    EXPECT_EQ(this->control->text(), "");
}

TYPED_TEST(TextControlContract, FontAndColourReadBackAsSet)
{
    // The name must read back as it was given, even where no such font is installed and another
    // one is drawn in its place.
    for (const char *name : {"Police Inexistante 123", "Courier New", "DejaVu Sans"}) {
        this->control->setFontName(name);
        EXPECT_EQ(this->control->fontName(), name);
    }
    // 2048 is the largest size taken; the next test has 2048.01 refused.
    for (const double size : {0.5, 8.25, 12.0, 2048.0}) {
        this->control->setFontSize(size);
        EXPECT_EQ(this->control->fontSize(), size);
    }
    // Bold starts out true and italic false, so over the two turns both properties change at least
    // once.
    for (const bool on : {false, true}) {
        this->control->setFontBold(on);
        this->control->setFontItalic(on);
        EXPECT_EQ(this->control->fontBold(), on);
        EXPECT_EQ(this->control->fontItalic(), on);
    }
    for (const std::uint32_t colour : {0x00000000u, 0x00C0C0C0u, 0x00123456u, 0x00FFFFFFu}) {
        this->control->setBackColor(colour);
        EXPECT_EQ(this->control->backColor(), colour);
    }
}

TYPED_TEST(TextControlContract, RefusedFontValuesLeaveTheFontAsItWas)
{
    // Neither value is the default, so a refused call that fell back to the default font would be
    // noticed.
    this->control->setFontSize(12);
    this->control->setFontName("Courier New");
    const double inf = std::numeric_limits<double>::infinity();
    // NaN makes every ordered comparison false, so a test for sizes of zero or less, or above the
    // limit, would let it pass; it needs to be ruled out by itself.
    for (const double size : {0.0, -1.0, 2048.01, std::nan(""), inf, -inf}) {
        SCOPED_TRACE(size);
        this->expectRefused([&] { this->control->setFontSize(size); });
        EXPECT_EQ(this->control->fontSize(), 12);
    }
    this->expectRefused([&] { this->control->setFontName(""); });
    EXPECT_EQ(this->control->fontName(), "Courier New");
}

TYPED_TEST(TextControlContract, PlacementReadsBackAndRefusesNegativeSizes)
{
    TextControl &c = *this->control;
    // Places may be negative and may have fractions, while a size may be zero but not less. The
    // fraction must come back unrounded.
    c.setTop(-15);
    c.setLeft(-30.5);
    c.setWidth(7315);
    c.setHeight(0);
    EXPECT_EQ(c.top(), -15);
    EXPECT_EQ(c.left(), -30.5);
    EXPECT_EQ(c.width(), 7315);
    EXPECT_EQ(c.height(), 0);

    this->expectRefused([&] { c.setWidth(-1); });
    // Cut to a whole number, -0.5 would become 0 and be taken, so the sign has to be tested on the
    // value as given.
    this->expectRefused([&] { c.setHeight(-0.5); });
    // A refused size leaves the one set before in force.
    EXPECT_EQ(c.width(), 7315);
    EXPECT_EQ(c.height(), 0);
}

} // namespace
} // namespace vell
