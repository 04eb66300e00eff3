#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vell::detail {

// QScintilla hands Scintilla's change notifications on with int positions
// and lengths, cut to their low 32 bits: past 2^31 bytes they arrive
// negative, past 4 GiB they no longer say where a change is. This gives each
// change its whole position and length back. Below 4 GiB of text the low
// bits alone are exact. Above, several positions 4 GiB apart fit them, and
// the change is the one its origin points to: the adapter's own call says
// where it works; an undo or a redo replays a change recorded here when it
// was made (one record per change Scintilla records for undo, 16 bytes);
// any other change of the user's falls at the selection or at a drop's
// point, and is taken nearest to them. Only that last rule can guess, and
// only for a change more than 2 GiB from both: guesses() counts them.
class NotifiedChanges {
public:
    enum class Origin { Program, User, Undo, Redo };

    struct Change {
        std::int64_t at = 0;
        std::int64_t length = 0;
        bool operator==(const Change &) const = default;
    };

    // What a change of the user's is taken to be near: the selection before
    // it and, during a drop, the byte under the drop's point (-1 if none);
    // and the bytes a paste or a drop puts in (-1 if not known).
    struct Near {
        std::int64_t selectionStart = 0;
        std::int64_t selectionEnd = 0;
        std::int64_t point = -1;
        std::int64_t inserting = -1;
    };

    // `bits`: how many low bits of each value arrive; 32 from QScintilla,
    // fewer in tests, which cut them further to reach every rule with small
    // texts.
    explicit NotifiedChanges(int bits = 32);

    // The adapter's own changes from here on fall at or nearest `at`; a
    // deletion among them takes `removed` bytes, an insertion puts in
    // `inserted`, if that fits (-1: the shortest that fits).
    void expect(std::int64_t at, std::int64_t removed = -1, std::int64_t inserted = -1);

    // One change, told before it is made. `total`: the text's bytes before
    // it. `recorded`: whether the document records it for undo. `near` is
    // asked only when the low bits leave a choice.
    Change widen(Origin origin, bool deleting, std::uint64_t at, std::uint64_t length, std::int64_t total,
                 bool recorded, const std::function<Near()> &near);

    // The document's undo history is gone: emptied, or another document.
    void historyCleared();

    // Changes whose place was a guess among several, and undo or redo steps
    // that did not match the record (both 0 unless something escaped).
    std::int64_t guesses() const { return guesses_; }
    std::int64_t historyFaults() const { return historyFaults_; }

private:
    struct Recorded {
        bool deleting;
        Change change;
    };

    std::uint64_t low(std::int64_t value) const { return std::uint64_t(value) & mask_; }
    bool fits(const Change &c, bool deleting, std::uint64_t at, std::uint64_t length, std::int64_t total) const;
    std::int64_t shortest(std::uint64_t length) const { return length == 0 ? wrap_ : std::int64_t(length); }
    std::int64_t nearest(bool deleting, std::uint64_t at, std::uint64_t length, std::int64_t total,
                         const std::vector<std::int64_t> &points);
    std::int64_t lengthAt(std::int64_t start, bool deleting, std::uint64_t length, std::int64_t total,
                          std::int64_t expected) const;
    void record(bool deleting, const Change &change);

    std::uint64_t mask_;
    std::int64_t wrap_;
    std::int64_t expectedAt_ = 0;
    std::int64_t expectedRemoved_ = -1;
    std::int64_t expectedInserted_ = -1;
    std::vector<Recorded> history_;
    std::size_t done_ = 0; // records before this one are in the text
    std::int64_t guesses_ = 0;
    std::int64_t historyFaults_ = 0;
};

} // namespace vell::detail
