// FindFrom, the same-length upper case, the matcher over pieces and the
// replace-all plan, checked against the rule itself on random texts.

#include "search/CaseFolding.h"
#include "search/FindFrom.h"
#include "search/Matcher.h"
#include "search/ReplaceAll.h"
#include "search/Utf8Search.h"

#include <gtest/gtest.h>

#include <random>

namespace vell {
namespace {

std::string show(const QString &s)
{
    std::string out;
    for (QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    }
    return "\"" + out + "\"";
}

// Positions count from 1 and 0 means not found, as in FindFrom itself: "ab" sought in "xxxab" from
// 2 is expected at 4. A start beyond the last character gives 0 even for an empty sought text.
struct FindCase {
    const char *name;
    const char *text;
    const char *sought;
    std::int64_t start;
    std::int64_t expected;
};

const FindCase findCases[] = {
    {"[aa]aa from 1", "aaaa", "aa", 1, 1},
    {"a[aa]a from 2, overlapping", "aaaa", "aa", 2, 2},
    {"aa[aa] from 3", "aaaa", "aa", 3, 3},
    {"aaa[a no room from 4", "aaaa", "aa", 4, 0},
    {"empty sought gives the start", "abc", "", 2, 2},
    {"empty sought at the last character", "abc", "", 3, 3},
    {"empty sought past the end", "abc", "", 4, 0},
    {"empty text", "", "", 1, 0},
    {"empty text, non-empty sought", "", "a", 1, 0},
    {"start far past the end", "abc", "c", 10, 0},
    {"codes compared exactly", "abcABC", "ABC", 1, 4},
    {"not found", "abcabc", "abd", 1, 0},
    {"sought longer than the text", "ab", "abc", 1, 0},
    {"found at the very end", "xxxab", "ab", 2, 4},
};

TEST(FindFrom, Table)
{
    for (const FindCase &c : findCases)
        EXPECT_EQ(FindFrom(QString::fromUtf8(c.text), QString::fromUtf8(c.sought), c.start), c.expected) << c.name;
}

// Both texts must have the same number of units, since a position found in the upper-cased text is
// used as it is in the original. That is why ß stays ß here rather than becoming SS.
struct UpperCase {
    const char *name;
    QString text;
    QString upper;
};

TEST(UpperSameLength, FoldsEachCharacterAlone)
{
    const UpperCase cases[] = {
        {"ascii", QStringLiteral("abc XyZ 09"), QStringLiteral("ABC XYZ 09")},
        {"accents", QStringLiteral("éèàçù"), QStringLiteral("ÉÈÀÇÙ")},
        {"ligature", QStringLiteral("œ"), QStringLiteral("Œ")},
        {"y diaeresis", QStringLiteral("ÿ"), QStringLiteral("Ÿ")},
        {"sharp s keeps its length", QStringLiteral("straße"), QStringLiteral("STRAßE")},
        {"dotless i", QStringLiteral("ı"), QStringLiteral("I")},
        {"surrogate pair untouched", QString::fromUtf16(u"a\U0001F600b"), QString::fromUtf16(u"A\U0001F600B")},
        {"lone surrogates untouched", QString::fromUtf16(u"\xD801x\xDC28"), QString::fromUtf16(u"\xD801X\xDC28")},
        {"Windows-1252 unassigned", QString::fromUtf16(u"\x0081\x008D\x008F\x0090\x009D"),
         QString::fromUtf16(u"\x0081\x008D\x008F\x0090\x009D")},
    };
    for (const UpperCase &c : cases) {
        const QString up = upperSameLength(c.text);
        EXPECT_EQ(up, c.upper) << c.name << ": " << show(up);
    }
}

TEST(UpperSameLength, NoUnitEverBecomesASurrogateOrChangesASurrogate)
{
    // The counter is wider than a unit: a char16_t would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (char32_t u = 0; u < 0x10000; ++u) {
        const char16_t up = upperUnit(char16_t(u));
        if (QChar::isSurrogate(u))
            ASSERT_EQ(up, u) << std::hex << unsigned(u);
        else
            ASSERT_FALSE(QChar::isSurrogate(up)) << std::hex << unsigned(u);
    }
}

// Random texts over a small alphabet where case, accents, ß and a
// surrogate pair all meet.
class RandomTexts {
public:
    // A fixed seed makes a run repeatable, so a failing round comes back with the same texts.
    explicit RandomTexts(unsigned seed) : rng_(seed) {}

    QString text(int maxLength)
    {
        // The last two units are the halves of U+10428, a lower-case letter that has an upper case
        // of its own. They are drawn separately, so texts hold them paired, alone and reversed,
        // and the fold must leave them unchanged in each case.
        static const char16_t alphabet[] = u"aAbBéÉßX\xD801\xDC28";
        const int length = std::uniform_int_distribution<int>(0, maxLength)(rng_);
        QString s;
        // The array ends with a NUL that must not be drawn: its size is 11, so the highest index
        // is 11 - 2 = 9, the low surrogate.
        for (int i = 0; i < length; ++i)
            s += QChar(alphabet[std::uniform_int_distribution<int>(0, int(std::size(alphabet)) - 2)(rng_)]);
        return s;
    }
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    std::mt19937 rng_;
};

// FindFrom compares codes exactly, so ignoring case means folding both texts before calling it.
// Exact mode hands the text back unchanged.
QString fold(const QString &s, CaseMode mode)
{
    return mode == CaseMode::IgnoreCase ? upperSameLength(s) : s;
}

// The matcher, whole or fed in pieces, finds what FindFrom finds in the two
// folded texts.
TEST(Matcher, AgreesWithFindFromOnFoldedTexts)
{
    RandomTexts random(1);
    for (int round = 0; round < 20000; ++round) {
        const QString text = random.text(40);
        QString sought = random.text(4);
        // The sought text is kept non-empty here; the replace-all tests below are the ones that
        // search for an empty text.
        if (sought.isEmpty())
            sought = QStringLiteral("a");
        const CaseMode mode = round % 2 ? CaseMode::IgnoreCase : CaseMode::Exact;
        // The range includes one position past the end, where nothing can be found and the
        // piecewise loop below feeds nothing at all, leaving finish() to settle the result alone.
        const std::int64_t start = random.number(1, int(text.size()) + 1);
        const std::int64_t expected = FindFrom(fold(text, mode), fold(sought, mode), start);

        Matcher matcher(sought, mode);
        // Parity picks the case mode and every third round forces the linear way, so six rounds in
        // a row cover both modes with and without it.
        matcher.forceLinear(round % 3 == 0);
        // The matcher counts from 0 and gives -1 for no match, FindFrom counts from 1 and gives 0.
        // Adding 1 maps both the positions and the failure, and start - 1 converts the other way.
        const qsizetype whole = matcher.indexIn(text, start - 1);
        ASSERT_EQ(whole + 1, expected) << show(text) << " " << show(sought) << " from " << start;

        // The sought text has one to four units, so it lies below the first threshold and reaches
        // the second, whatever the round draws.
        for (qsizetype longFrom : {qsizetype(4096), qsizetype(1)}) { // short and long sought texts' ways
            PieceSearch search(matcher, start - 1, longFrom);
            for (qsizetype at = start - 1; at < text.size();) {
                const qsizetype piece = random.number(0, 5); // empty pieces too
                // A true result ends the feeding early. An empty piece leaves the offset where it
                // was, so the same place is fed again with a newly drawn length.
                if (search.feed(QStringView(text).mid(at, piece)))
                    break;
                at += piece;
            }
            // finish() comes before found() on both ways out of the loop. The position found is an
            // offset in the whole text, not one counted from the first piece, because the search
            // was told where it starts.
            search.finish();
            ASSERT_EQ(search.found() + 1, expected) << "in pieces, " << (longFrom == 1 ? "buffered: " : "")
                                                    << show(text) << " " << show(sought) << " from " << start;
        }
    }
}

// Searched in its UTF-8, fed in pieces of whole characters small and large,
// a text gives what FindFrom finds in the two folded texts: the letters
// whose upper case is ASCII (ı, ſ), accents of two bytes, characters of
// three, a pair of four that no match may hold, and line ends.
TEST(Utf8Search, AgreesWithFindFromOnFoldedTexts)
{
    static const char16_t alphabet[] = u"aAsSiIéÉ\u0131\u017F€中\r\n\xD83D\xDE00";
    std::mt19937 rng(3);
    const auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    const auto randomText = [&](int maxCharacters) {
        QString s;
        for (int n = number(0, maxCharacters); n > 0; --n) {
            // The highest index is 17 - 3 = 14, the high surrogate, so the low one is never drawn
            // by itself. It is added right after its high half, and the text always has a valid
            // UTF-8 form.
            const int k = number(0, int(std::size(alphabet)) - 3);
            s += QChar(alphabet[k]);
            if (QChar::isHighSurrogate(alphabet[k]))
                s += QChar(alphabet[k + 1]);
        }
        return s;
    };
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(round % 10 == 0 ? 400 : 60);
        // Often a piece of the text itself, so that there is a match to find.
        QString sought = randomText(4);
        if (number(0, 1) == 0 && text.size() > 4) {
            // Stopping four units before the end keeps a piece of up to four units inside the
            // text. The cut may still fall within a pair, which the next check deals with.
            const qsizetype at = number(0, int(text.size()) - 4);
            sought = text.mid(at, number(1, 4));
        }
        // Half a pair has no UTF-8 form to search for. The sought text is cut from well-formed
        // text, so a stray half can only be at its front or back.
        if (sought.isEmpty() || sought.front().isLowSurrogate() || sought.back().isHighSurrogate())
            continue;
        const CaseMode mode = round % 2 ? CaseMode::IgnoreCase : CaseMode::Exact;
        const Matcher matcher(sought, mode);
        // A refusal is accepted only for a sought text holding the pair; refusing any other one
        // fails the test instead of quietly skipping the round.
        if (!Utf8Search::handles(matcher)) {
            ASSERT_TRUE(sought.contains(QChar(0xD83D))) << show(sought);
            continue;
        }
        qsizetype start = number(0, int(text.size()));
        // Feeding begins at this offset, so it steps back from the low half of a pair to let the
        // first piece hold the whole character.
        if (start > 0 && start < text.size() && text[start].isLowSurrogate())
            --start;
        const std::int64_t expected = FindFrom(fold(text, mode), fold(sought, mode), start + 1);
        found += expected != 0;

        Utf8Search search(matcher, start);
        const int largest = number(0, 1) ? 3 : 120; // the joins' copies, or pieces searched where they lie
        for (qsizetype at = start; at < text.size();) {
            qsizetype end = std::min<qsizetype>(text.size(), at + number(0, largest));
            // A piece that would end between two halves takes in the second one too, since
            // toUtf8() on each part separately would not give the character's four bytes.
            if (end < text.size() && text[end].isLowSurrogate())
                ++end;
            if (search.feed(text.mid(at, end - at).toUtf8()))
                break;
            at = end;
        }
        search.finish();
        // Bytes go in but the position comes out in UTF-16 units: after é, two bytes have been fed
        // and the offset has moved by one.
        ASSERT_EQ(search.found() + 1, expected) << show(text) << " " << show(sought) << " from " << start + 1
                                                << (mode == CaseMode::IgnoreCase ? " ignoring case" : "");
    }
    EXPECT_GT(found, 5000); // the rounds found matches, not only their absence
}

TEST(Matcher, RepetitiveTextsHandOverToTheAutomatonAndStillFindTheMatch)
{
    // Each start before the match agrees on 300 letters and fails only on the b, so comparing
    // afresh at every start would take about 200000 * 300 = 60 million steps.
    const QString sought = QString(300, QLatin1Char('a')) + QLatin1Char('b');
    const QString text = QString(200000, QLatin1Char('a')) + sought + QStringLiteral("xyz");
    for (CaseMode mode : {CaseMode::Exact, CaseMode::IgnoreCase}) {
        Matcher matcher(sought, mode);
        EXPECT_EQ(matcher.indexIn(text), 200000);
        // The last argument bounds the search. With 199999 the match at 200000 is out of reach,
        // and the matcher must report none rather than run on to it.
        EXPECT_EQ(matcher.indexIn(text, 0, 199999), -1);
    }
}

// The replace loop, literally, one pass over the whole text after the
// other, with the ending rule: where it would never end, each pass after a
// replacement starts after the inserted text (one further for an empty
// match). Capped so that a fault cannot hang the test.
struct Passes {
    QString text;
    std::int64_t replacements = 0;
    std::int64_t caret = -1; // -1: no replacement, the selection untouched
    bool capped = false;
};

Passes passByPass(QString text, const QString &sought, const QString &replacement, CaseMode mode, std::int64_t matchPos)
{
    // A pass resumes one character after the match's start, so only a sought text at position 2 or
    // later of the replacement is met again: "ba" for "a" repeats for ever, "ab" does not. For an
    // empty sought text, any insertion lengthens the text at least as fast as the start advances.
    const bool endless =
        sought.isEmpty() ? !replacement.isEmpty() : FindFrom(fold(replacement, mode), fold(sought, mode), 2) != 0;
    Passes out;
    std::int64_t start = matchPos + 1;
    for (int pass = 0; pass < 100000; ++pass) {
        // Both texts are folded again in each pass because the text has changed. The replacement
        // is then made in the unfolded text at the same position, so the rest keeps its case.
        const std::int64_t p = FindFrom(fold(text, mode), fold(sought, mode), start);
        if (p == 0) {
            out.text = text;
            return out;
        }
        text = text.left(p - 1) + replacement + text.mid(p - 1 + sought.size());
        ++out.replacements;
        out.caret = p - 1 + replacement.size();
        // With "abb", "ab" by "xa", the first pass gives "xab" and resumes at 2, where a new "ab"
        // gives "xxa". With "abc", empty by "x", the starts are 1, 3 and 5, each skipping the
        // inserted x and one character, and 7 lies past the end of "xaxbxc".
        start = endless ? p + replacement.size() + (sought.isEmpty() ? 1 : 0) : p + 1;
    }
    out.capped = true;
    return out;
}

// The plan is one edit: the units from plan.from up to but not including plan.to give way to
// plan.span. With no replacement it must rebuild the text unchanged, and its caret is not read.
Passes planned(const QString &text, const QString &sought, const QString &replacement, CaseMode mode,
               std::int64_t matchPos)
{
    const ReplaceAllPlan plan = planReplaceAll(text, sought, replacement, mode, matchPos);
    Passes out;
    out.text = text.left(plan.from) + plan.span + text.mid(plan.to);
    out.replacements = plan.replacements;
    out.caret = plan.replacements ? plan.caret : -1;
    return out;
}

struct ReplaceCase {
    const char *name;
    QString text, sought, replacement;
    CaseMode mode;
    QString result;
    std::int64_t replacements;
    std::int64_t caret;
};

const CaseMode Ignore = CaseMode::IgnoreCase;
const CaseMode Exact = CaseMode::Exact;

TEST(ReplaceAllPlan, Table)
{
    const ReplaceCase cases[] = {
        {"abc by xyz ignoring case", "abc ABC", "abc", "xyz", Ignore, "xyz xyz", 2, 7},
        {"abc by xyz, case ticked", "abc ABC", "abc", "xyz", Exact, "xyz ABC", 1, 3},
        {"a by ab in aXa: the inserted a is not searched again", "aXa", "a", "ab", Ignore, "abXab", 2, 5},
        {"ab by nothing in aabb: the joined ab lies before the start", "aabb", "ab", "", Ignore, "ab", 1, 1},
        {"empty by empty selects each position", "abc", "", "", Ignore, "abc", 3, 2},
        {"nothing found", "abc", "z", "y", Ignore, "abc", 0, -1},
        {"aa in aaaa: overlapping after the replacement", "aaaa", "aa", "b", Ignore, "bb", 2, 2},
        {"a match formed across the replacement's end", "abb", "ab", "xa", Ignore, "xxa", 2, 3},
        {"a by ba would not end: each a once", "aXa", "a", "ba", Ignore, "baXba", 2, 5},
        {"a by BA would not end ignoring case", "aXa", "a", "BA", Ignore, "BAXBA", 2, 5},
        {"a by BA ends by itself matching case", "aXa", "a", "BA", Exact, "BAXBA", 2, 5},
        {"ab by abab would not end", "abb", "ab", "abab", Ignore, "ababb", 1, 4},
        {"empty by x would not end: before each character", "abc", "", "x", Ignore, "xaxbxc", 3, 5},
        {"e by E, every e once", "thee", "e", "E", Ignore, "thEE", 2, 4},
    };
    for (const ReplaceCase &c : cases) {
        // The loop is checked against the written result as well, so that a mistake in the
        // reference cannot pass for one in the plan.
        const Passes reference = passByPass(c.text, c.sought, c.replacement, c.mode, 0);
        ASSERT_FALSE(reference.capped) << c.name;
        EXPECT_EQ(reference.text, c.result) << c.name << " (reference): " << show(reference.text);
        const Passes fast = planned(c.text, c.sought, c.replacement, c.mode, 0);
        EXPECT_EQ(fast.text, c.result) << c.name << ": " << show(fast.text);
        EXPECT_EQ(fast.replacements, c.replacements) << c.name;
        EXPECT_EQ(fast.caret, c.caret) << c.name;
    }
}

TEST(ReplaceAllPlan, MatchesThePassesOnRandomTexts)
{
    RandomTexts random(2);
    for (int round = 0; round < 30000; ++round) {
        const QString text = random.text(24);
        const QString sought = random.text(3);
        const QString replacement = random.text(4);
        const CaseMode mode = round % 2 ? CaseMode::IgnoreCase : CaseMode::Exact;
        // Three rounds in four start at the beginning; the others start anywhere up to one past
        // the end, where even an empty sought text finds nothing.
        const std::int64_t matchPos = random.number(0, 3) == 0 ? random.number(0, int(text.size()) + 1) : 0;
        const Passes reference = passByPass(text, sought, replacement, mode, matchPos);
        ASSERT_FALSE(reference.capped);
        const Passes fast = planned(text, sought, replacement, mode, matchPos);
        // The message is built only when an assertion fails, which spares 30000 rounds of
        // formatting.
        const auto context = [&] {
            return show(text) + " " + show(sought) + " by " + show(replacement) + " from " + std::to_string(matchPos) +
                   (mode == CaseMode::IgnoreCase ? " ignoring case" : " exact");
        };
        ASSERT_EQ(show(fast.text), show(reference.text)) << context();
        ASSERT_EQ(fast.replacements, reference.replacements) << context();
        ASSERT_EQ(fast.caret, reference.caret) << context();
    }
}

TEST(ReplaceAllPlan, TheChangedSpanIsNoWiderThanTheMatches)
{
    const QString text = QStringLiteral("0123 abc 4567 abc 89");
    const ReplaceAllPlan plan = planReplaceAll(text, QStringLiteral("abc"), QStringLiteral("Z"), Ignore, 0);
    // The matches cover 5 to 8 and 14 to 17, so the span runs from 5 to 17 and carries the
    // untouched " 4567 " between them, while the text on either side stays out of the plan.
    EXPECT_EQ(plan.from, 5);
    EXPECT_EQ(plan.to, 17);
    EXPECT_EQ(plan.span, "Z 4567 Z");
}

// The sought text comes first, the replacement second. Case decides the answer: "BA" holds an "a"
// past its start only when case is ignored.
TEST(ReplaceAllWouldNotEnd, ComparesAsThePassCompares)
{
    EXPECT_TRUE(replaceAllWouldNotEnd(u"a", u"ba", Ignore));
    EXPECT_TRUE(replaceAllWouldNotEnd(u"a", u"BA", Ignore));
    EXPECT_FALSE(replaceAllWouldNotEnd(u"a", u"BA", Exact));
    EXPECT_FALSE(replaceAllWouldNotEnd(u"a", u"ab", Ignore)); // at offset 0 only
    EXPECT_TRUE(replaceAllWouldNotEnd(u"", u"x", Ignore));
    EXPECT_FALSE(replaceAllWouldNotEnd(u"", u"", Ignore));
    EXPECT_FALSE(replaceAllWouldNotEnd(u"ab", u"", Ignore));
}

} // namespace
} // namespace vell
