/*
 * Turns positions and lengths of which just the low bits arrived back into whole 64-bit values.
 * widen() takes one change at a time: an undo or redo is looked up in history_, where done_ parts
 * the changes in the text from those undone; other changes are placed at the candidate nearest to
 * a hint, from expect() or from the near callback. What it settles on is recorded if asked, so a
 * later undo gets the same change back. Calls must therefore come in the order the changes are
 * made, with expect() ahead of a program's change.
 */
#include "textarea/core/NotifiedChanges.h"

#include <algorithm>
#include <limits>

namespace vell::detail {

namespace {

std::int64_t distance(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

NotifiedChanges::NotifiedChanges(int bits) : mask_((std::uint64_t(1) << bits) - 1), wrap_(std::int64_t(1) << bits) {}

void NotifiedChanges::expect(std::int64_t at, std::int64_t removed, std::int64_t inserted)
{
    expectedAt_ = at;
    expectedRemoved_ = removed;
    expectedInserted_ = inserted;
}

void NotifiedChanges::historyCleared()
{
    history_.clear();
    done_ = 0;
}

bool NotifiedChanges::fits(const Change &c, bool deleting, std::uint64_t at, std::uint64_t length,
                           std::int64_t total) const
{
    return c.at >= 0 && c.length > 0 && low(c.at) == at && low(c.length) == length &&
           (deleting ? c.at + c.length <= total : c.at <= total);
}

void NotifiedChanges::record(bool deleting, const Change &change)
{
    // A new change drops whatever was undone: Scintilla can no longer redo it.
    history_.resize(done_);
    history_.push_back({deleting, change});
    done_ = history_.size();
}

// The position whose low bits fit nearest the points.
std::int64_t NotifiedChanges::nearest(bool deleting, std::uint64_t at, std::uint64_t length, std::int64_t total,
                                      const std::vector<std::int64_t> &points)
{
    const std::int64_t lastStart = deleting ? total - shortest(length) : total;
    std::int64_t best = std::int64_t(at);
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    int candidates = 0;
    // Candidates are wrap_ apart. With 8 bits, at = 10 and an insertion into 600 bytes they are
    // 10, 266 and 522; a point at 300 picks 266, 34 bytes away.
    for (std::int64_t p = std::int64_t(at); p <= lastStart; p += wrap_) {
        ++candidates;
        for (const std::int64_t point : points) {
            if (distance(p, point) < bestDistance) {
                bestDistance = distance(p, point);
                best = p;
            }
        }
    }
    // For a point between two candidates the nearer is at most wrap_ / 2 away, so a distance that
    // large leaves the choice open. A lone candidate is no guess, however far it is.
    if (candidates > 1 && bestDistance >= wrap_ / 2)
        ++guesses_;
    return best;
}

// The length expected if it fits, else the shortest.
std::int64_t NotifiedChanges::lengthAt(std::int64_t start, bool deleting, std::uint64_t length, std::int64_t total,
                                       std::int64_t expected) const
{
    if (expected > 0 && low(expected) == length && (!deleting || start + expected <= total))
        return expected;
    return shortest(length);
}

NotifiedChanges::Change NotifiedChanges::widen(Origin origin, bool deleting, std::uint64_t rawAt,
                                               std::uint64_t rawLength, std::int64_t total, bool recorded,
                                               const std::function<Near()> &near)
{
    const std::uint64_t at = rawAt & mask_;
    const std::uint64_t length = rawLength & mask_;
    if (origin == Origin::Undo || origin == Origin::Redo) {
        // An undo plays back, inverted, the record before done_; a redo
        // plays the one at done_ again.
        const bool undo = origin == Origin::Undo;
        if (undo ? done_ > 0 : done_ < history_.size()) {
            const Recorded &r = history_[undo ? done_ - 1 : done_];
            // An undone insertion arrives as a deletion and the reverse, so an undo wants the
            // opposite kind and a redo the same.
            if (r.deleting == (undo ? !deleting : deleting) && fits(r.change, deleting, at, length, total)) {
                undo ? --done_ : ++done_;
                return r.change;
            }
        }
        // After a mismatch done_ no longer tells what is in the text: the history goes, and the
        // step is placed like a user's change below, unrecorded.
        ++historyFaults_;
        historyCleared();
    }

    Change change;
    if (origin == Origin::Program) {
        change.at = nearest(deleting, at, length, total, {expectedAt_});
        change.length = lengthAt(change.at, deleting, length, total, deleting ? expectedRemoved_ : expectedInserted_);
    } else if (total < wrap_) {
        change = {std::int64_t(at), shortest(length)};
    } else {
        // A drop puts its text in at its point and takes the text it moves
        // from the selection; everything else works at the selection.
        const Near n = near();
        const bool atPoint = !deleting && n.point >= 0;
        change.at = atPoint ? nearest(deleting, at, length, total, {n.point})
                            : nearest(deleting, at, length, total, {n.selectionStart, n.selectionEnd});
        // The selection's length is expected just for a deletion that starts at the selection's
        // start; -1 makes lengthAt() take the shortest.
        const std::int64_t expected =
            deleting ? (change.at == n.selectionStart ? n.selectionEnd - n.selectionStart : -1) : n.inserting;
        change.length = lengthAt(change.at, deleting, length, total, expected);
    }
    if (recorded && (origin == Origin::Program || origin == Origin::User))
        record(deleting, change);
    return change;
}

} // namespace vell::detail
