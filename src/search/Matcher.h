#pragma once

#include "search/CaseFolding.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <vector>

namespace vell {

class TextControl;

// Finds a non-empty sought text in a text as FindFrom finds it in the two
// texts folded by `mode`, without folding the text: eight places at a time
// are tested for the sought text's two rarest units (any unit that folds
// to them), and only where both are found is the rest compared. Should the
// comparisons grow far beyond the text scanned (a repetitive text and
// sought text), the search goes on with a linear automaton instead.
class Matcher {
public:
    Matcher(QStringView sought, CaseMode mode);

    qsizetype size() const { return folded_.size(); }

    // The first x with from <= x <= lastStart where `hay` holds a match; -1
    // when there is none.
    qsizetype indexIn(QStringView hay, qsizetype from = 0,
                      qsizetype lastStart = std::numeric_limits<qsizetype>::max()) const;
    // True when `hay`, folded, equals the sought text's units [offset, end).
    bool matchesRestAt(QStringView hay, qsizetype offset) const;
    // The lengths of the proper prefixes of the sought text that end `text`
    // once folded, longest first.
    std::vector<qsizetype> prefixesEnding(QStringView text) const;

    // For tests: search with the automaton from the first unit.
    void forceLinear(bool on) { forceLinear_ = on; }

    // The sought text folded, a unit of the text folded, and the place of
    // the sought text's rarest unit with the units that fold to it: what a
    // search over other forms of the text needs to keep the same rule.
    QStringView folded() const { return folded_; }
    char16_t fold(char16_t unit) const { return upper_ ? upper_[unit] : unit; }
    qsizetype rarePlace() const { return rare_[0]; }
    const std::vector<char16_t> &rareVariants() const { return rareUnits_[0]; }

private:
    qsizetype linearIndexIn(QStringView hay, qsizetype from, qsizetype lastStart) const;

    QString folded_;
    // Two places in the sought text, of its rarest units, and the units
    // whose fold is the unit sought there.
    qsizetype rare_[2] = {0, 0};
    std::vector<char16_t> rareUnits_[2];
    // The same, eight of each in a row for the vector comparisons, repeated
    // to fill four rows; unused where a unit has more than four.
    alignas(16) char16_t rareLanes_[2][4][8] = {};
    bool lanesUsable_ = false;
    const char16_t *upper_ = nullptr; // the upper-case table, or none when matching case
    std::vector<qsizetype> failure_;  // the automaton's fallback table
    bool forceLinear_ = false;
};

// The first match in a text handed over in consecutive pieces, matches
// across piece boundaries included. A short sought text is looked for in
// each piece where it lies, the boundaries through small copies; a long
// one in a buffer of several pieces, so that no unit is copied more than a
// few times however long the sought text.
class PieceSearch {
public:
    // `firstIndex`: where the first piece begins in the whole text.
    // `longFrom`: from this length on the sought text counts as long.
    PieceSearch(const Matcher &matcher, std::int64_t firstIndex, qsizetype longFrom = 4096);
    // True once a match is known; later pieces are ignored.
    bool feed(QStringView piece);
    // After the last piece.
    bool finish();
    // 0-based index in the whole text, -1 while none is known.
    std::int64_t found() const { return found_; }

private:
    bool searchBuffer(qsizetype lastStart);

    const Matcher &matcher_;
    const bool buffered_;
    std::int64_t next_; // index of the next piece's first unit
    QString tail_;      // short: the last size()-1 units fed; long: the units not yet searched through
    std::int64_t found_ = -1;
};

// FindFrom over the text control's text folded by `mode`, reading from
// `start` on in growing windows and stopping at the first match, so that a
// match near the caret costs little whatever the text's length. 1-based
// result, 0 for none.
std::int64_t findInText(const TextControl &text, QStringView sought, std::int64_t start, CaseMode mode);

} // namespace vell
