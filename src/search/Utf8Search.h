#pragma once

#include "search/Matcher.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace vell {

// The first match in UTF-8 handed over in consecutive pieces of whole
// characters, found as PieceSearch finds it in the same text as UTF-16, but
// without turning the text into UTF-16 (which cost nine tenths of a search
// through text that is not all ASCII): the bytes are scanned for the lead
// bytes of the units that fold to the sought text's rarest unit, and only
// there are the characters around decoded and compared. A piece is
// searched where it lies; only the few bytes around its ends are copied.
class Utf8Search {
public:
    // Whether the sought text can be looked for this way: no surrogate in
    // it (a match then holds whole characters of the BMP only), not longer
    // than a few thousand units, and its rarest unit reached by at most
    // four lead bytes.
    static bool handles(const Matcher &matcher);

    // `firstIndex`: the UTF-16 index in the whole text of the first piece's
    // first unit.
    Utf8Search(const Matcher &matcher, std::int64_t firstIndex);

    // True once a match is known; later pieces are ignored.
    bool feed(QByteArrayView piece);
    // After the last piece.
    bool finish();
    // 0-based UTF-16 index in the whole text, -1 while none is known.
    std::int64_t found() const { return found_; }

private:
    // Examines the candidates at [from, to) of `bytes`, whose first byte is
    // UTF-16 index `units`; true on a match.
    bool examine(const char *bytes, qsizetype size, qsizetype from, qsizetype to, std::int64_t units);
    // Where the match that puts the rarest unit at byte `at` starts, -1 if
    // there is none.
    qsizetype matchAround(const char *bytes, qsizetype size, qsizetype at) const;
    // Keeps the last bytes of `bytes`, from a character's start at or
    // before `from`, as the carry; `units` is the index of `bytes`' start.
    // Returns where in `bytes` the carry begins.
    qsizetype carry(const char *bytes, qsizetype size, qsizetype from, std::int64_t units);

    const Matcher &matcher_;
    unsigned char leads_[4] = {};
    int leadCount_ = 0;
    qsizetype before_ = 0; // bytes a match may need before its rarest unit
    qsizetype after_ = 0;  // and from it on
    QByteArray carry_;     // the last bytes seen, from a character's start
    std::int64_t carryUnits_;
    qsizetype carryExamined_ = 0; // candidates of the carry before this are done
    QByteArray joined_;
    std::int64_t found_ = -1;
};

} // namespace vell
