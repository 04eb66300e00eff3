// The widening of the positions QScintilla cuts to their low bits, on
// notifications made up here: cut to 8 bits, a text of a few hundred bytes
// holds every case a text past 4 GiB does.

#include "textarea/core/NotifiedChanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace vell::detail {

// The tests tell changes to a NotifiedChanges set to 8 bits and compare what `widen` returns with
// the full position and length. The helper `told` passes on the change, the length of the text
// before it and a function that hands over the hints. Where one object serves a whole test, order
// counts: recorded changes are what a later undo or redo is matched with, so each total must
// follow from the changes before it. The counters of guesses and history faults are checked too,
// since a right answer alone could be luck. This printer lets gtest show a failed comparison as
// numbers.
void PrintTo(const NotifiedChanges::Change &c, std::ostream *os)
{
    *os << c.length << " bytes at " << c.at;
}

namespace {

using Origin = NotifiedChanges::Origin;
using Change = NotifiedChanges::Change;
using Near = NotifiedChanges::Near;

constexpr int Bits = 8;
// Two to the power of Bits, so the two change together. Positions this far apart share their low
// bits: 188, 444 and 700 all look like 188.
constexpr std::int64_t Wrap = 256;

// Tells `widen` the change `real` as QScintilla would: cut.
Change told(NotifiedChanges &n, Origin origin, bool deleting, Change real, std::int64_t total, Near near = {},
            bool recorded = true)
{
    // Counts the calls of the hint function. Below Wrap there must be none, as the low bits are
    // then the whole value; in longer texts the number of calls is left open.
    int asked = 0;
    const Change widened =
        n.widen(origin, deleting, std::uint64_t(real.at), std::uint64_t(real.length), total, recorded, [&] {
            ++asked;
            return near;
        });
    if (total < Wrap) {
        EXPECT_EQ(asked, 0) << "a text shorter than the cut needs no hints";
    }
    return widened;
}

TEST(NotifiedChanges, ChangesOfTheUserFallAtTheSelectionOrAtADropsPoint)
{
    // `total` is the length before the change, for insertions as well: the letter typed at 900 in
    // a text of 900 bytes goes in at the end. `near` holds the selection's two ends, then a drop's
    // point and the size of a paste, with -1 for no drop.
    struct Row {
        const char *name;
        bool deleting;
        Change real;
        std::int64_t total;
        Near near;
    };
    // The drop shows why its point is needed: 800 has the low bits 32, so 32, 288, 544 and 800 all
    // fit, and the selection at 2 would favour 32. Lengths are cut too: the 600 bytes deleted
    // leave 88, and only the selection from 10 to 610 gives back the rest.
    const Row rows[] = {
        {"below the cut the low bits are the change", false, {200, 1}, 250, {0, 0}},
        {"a letter typed past the cut, the caret there", false, {700, 1}, 900, {700, 700}},
        {"a letter typed at the very end", false, {900, 1}, 900, {900, 900}},
        {"a letter typed near the start of a long text", false, {3, 1}, 900, {3, 3}},
        {"Backspace past the cut", true, {699, 1}, 900, {700, 700}},
        {"Delete before the end", true, {899, 1}, 900, {899, 899}},
        {"a selection typed over", true, {300, 40}, 900, {300, 340}},
        {"a selection longer than the cut", true, {10, 600}, 900, {10, 610}},
        {"the whole text selected and deleted", true, {0, 900}, 900, {0, 900}},
        {"a drop far from the selection goes in at its point", false, {800, 5}, 900, {2, 2, 800}},
        {"the text a drop moves leaves from the selection", true, {2, 5}, 900, {2, 7, 800}},
        {"a paste longer than the cut, known", false, {5, 700}, 900, {5, 5, -1, 700}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new object for each row, so that no history or guess count carries over from the row
        // before.
        NotifiedChanges n(Bits);
        EXPECT_EQ(told(n, Origin::User, r.deleting, r.real, r.total, r.near), r.real);
        EXPECT_EQ(n.guesses(), 0);
    }
}

TEST(NotifiedChanges, TheAdaptersOwnChangesFallWhereItSaid)
{
    // Each `expect` comes before the notification it describes. The calls give a position, the
    // length to be deleted and the length to be inserted.
    NotifiedChanges n(Bits);
    n.expect(0, 900);
    EXPECT_EQ(told(n, Origin::Program, true, {0, 900}, 900), (Change{0, 900}));
    n.expect(600, -1, 300);
    EXPECT_EQ(told(n, Origin::Program, false, {600, 300}, 600), (Change{600, 300}));
    // One call announces a replacement that arrives as two notifications, the deletion of 20 bytes
    // and then the insertion of 3. The second is told a total of 880, the 900 less what the first
    // took out.
    n.expect(610, 20, 3);
    EXPECT_EQ(told(n, Origin::Program, true, {610, 20}, 900), (Change{610, 20}));
    EXPECT_EQ(told(n, Origin::Program, false, {610, 3}, 880), (Change{610, 3}));
    EXPECT_EQ(n.guesses(), 0);
}

// Changes made far apart, each near the caret of its time, undone and
// redone with the caret somewhere else entirely.
TEST(NotifiedChanges, UndoAndRedoReplayTheChangesAsRecorded)
{
    NotifiedChanges n(Bits);
    std::int64_t total = 1000;
    // The lengths run 1000, 1002, 1003, 1002, 402 and 1102, so the text stays longer than the cut
    // throughout and the low bits alone never settle a position.
    const struct {
        bool deleting;
        Change change;
    } made[] = {{false, {990, 2}}, {false, {3, 1}}, {true, {700, 1}}, {true, {10, 600}}, {false, {10, 700}}};
    for (const auto &m : made) {
        // A deletion of several bytes is of the selection, an insertion of
        // several a paste of a known size.
        const std::int64_t several = m.change.length > 1 ? m.change.length : 0;
        // A single byte deleted gets an empty selection at its own position, as with Delete. The
        // last field gives an insertion's size only when it is longer than one byte.
        const Near selection{m.change.at, m.change.at + (m.deleting ? several : 0), -1, m.deleting ? -1 : several};
        EXPECT_EQ(told(n, Origin::User, m.deleting, m.change, total, selection), m.change);
        total += m.deleting ? -m.change.length : m.change.length;
    }
    // This caret would mislead if it were used: 990 has the low bits 222, and of the places that
    // fit, 478 is the nearest to 500. The right answer has to come from the record.
    const Near elsewhere{500, 500};
    // The index is signed because the loop ends by going below zero. Undo runs from the newest
    // change to the oldest, and each insertion comes back as a deletion and the reverse.
    for (int k = std::size(made) - 1; k >= 0; --k) {
        SCOPED_TRACE("undo " + std::to_string(k));
        const bool deleting = !made[k].deleting;
        EXPECT_EQ(told(n, Origin::Undo, deleting, made[k].change, total, elsewhere), made[k].change);
        total += deleting ? -made[k].change.length : made[k].change.length;
    }
    // Three of the five are redone, which leaves two for the new change below to drop.
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("redo " + std::to_string(k));
        EXPECT_EQ(told(n, Origin::Redo, made[k].deleting, made[k].change, total, elsewhere), made[k].change);
        total += made[k].deleting ? -made[k].change.length : made[k].change.length;
    }
    // A new change drops what is left to redo.
    told(n, Origin::User, false, {5, 1}, total, {5, 5});
    total += 1;
    EXPECT_EQ(told(n, Origin::Undo, true, {5, 1}, total, elsewhere), (Change{5, 1}));
    // `total` still counts the byte that the undo above took out, hence the 1 subtracted.
    EXPECT_EQ(told(n, Origin::Redo, false, {5, 1}, total - 1, elsewhere), (Change{5, 1}));
    EXPECT_EQ(n.guesses(), 0);
    EXPECT_EQ(n.historyFaults(), 0);
}

TEST(NotifiedChanges, ChangesNotRecordedForUndoAreNotReplayed)
{
    NotifiedChanges n(Bits);
    told(n, Origin::User, false, {900, 1}, 900, {900, 900});
    // The last argument marks the change as not recorded. The undo that follows must skip it and
    // find the insertion at 900; the caret at 0 would point to 132, which has the same low bits.
    told(n, Origin::Program, false, {0, 5}, 901, {}, false);
    EXPECT_EQ(told(n, Origin::Undo, true, {900, 1}, 906, {0, 0}), (Change{900, 1}));
    EXPECT_EQ(n.historyFaults(), 0);
}

TEST(NotifiedChanges, AnEmptiedHistoryOrOneThatDoesNotMatchIsNotReplayed)
{
    NotifiedChanges n(Bits);
    told(n, Origin::User, false, {900, 1}, 900, {900, 900});
    // After this the insertion above can no longer be matched, so the undo is placed by the caret
    // at 901 and counted as a history fault.
    n.historyCleared();
    // Nothing recorded: the change is taken near the selection, as a user's.
    EXPECT_EQ(told(n, Origin::Undo, true, {900, 1}, 901, {901, 901}), (Change{900, 1}));
    EXPECT_EQ(n.historyFaults(), 1);

    told(n, Origin::User, false, {900, 1}, 900, {900, 900});
    // The record says 900 and the notification 901, so their low bits differ, 132 against 133. The
    // caret decides again, and the fault adds to the first.
    EXPECT_EQ(told(n, Origin::Undo, true, {901, 1}, 901 + 1, {901, 901}), (Change{901, 1}));
    EXPECT_EQ(n.historyFaults(), 2);
}

TEST(NotifiedChanges, AChangeFarFromEveryHintIsAGuess)
{
    NotifiedChanges n(Bits);
    // Two places fit, 256 apart, and the caret is half-way between.
    const Change widened = told(n, Origin::User, false, {100, 1}, 600, {228, 228});
    // Either place is accepted, as neither is nearer. The next one, 612, lies past the end of the
    // 600 bytes. What matters is that the doubt is counted.
    EXPECT_TRUE(widened.at == 100 || widened.at == 356) << testing::PrintToString(widened);
    EXPECT_EQ(n.guesses(), 1);
}

TEST(NotifiedChanges, QScintillasIntsArriveNegativePast2GiB)
{
    // Made without a width, so the default one is tested here, with values cut to 32 bits.
    NotifiedChanges n;
    const std::int64_t at = (std::int64_t(1) << 31) + 12345;
    const int cut = static_cast<int>(static_cast<std::uint32_t>(at));
    ASSERT_LT(cut, 0);
    // The int goes through uint32_t before it widens to 64 bits. Converted directly, a negative
    // value would carry its sign into the upper half and no longer be the low bits of the
    // position.
    const Change widened = n.widen(Origin::User, false, std::uint32_t(cut), 1, at + 10, true, [&] {
        return Near{at, at};
    });
    EXPECT_EQ(widened, (Change{at, 1}));
    // Past 4 GiB the cut value is a small positive number, 7 here, which is itself a place in the
    // text. The caret one byte after the deletion tells the two apart.
    const std::int64_t far = (std::int64_t(1) << 32) + 7;
    EXPECT_EQ(n.widen(Origin::User, true, std::uint32_t(far), 1, far + 100, true,
                      [&] {
                          return Near{far + 1, far + 1};
                      }),
              (Change{far, 1}));
    EXPECT_EQ(n.guesses(), 0);
}

} // namespace
} // namespace vell::detail
