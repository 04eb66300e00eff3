#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vell::journal {

// A text after edits, as pieces of the texts it is made of, none of which is
// copied: the starting text (source 0) and the texts that the edits
// inserted. Positions count UTF-16 units. The pieces are kept in runs of a
// few hundred, so that an edit anywhere in a text of millions of pieces
// costs a walk over the runs and a shift inside one.
class PieceTable {
public:
    struct Piece {
        std::uint32_t source = 0;
        std::int64_t start = 0;
        std::int64_t length = 0;
    };

    explicit PieceTable(std::int64_t startLength);

    // `removed` units at `position` give way to `length` units of `source`
    // from its start. The range must lie within the text.
    void replace(std::int64_t position, std::int64_t removed, std::uint32_t source, std::int64_t length);

    std::int64_t length() const { return length_; }

    // Every piece, in the text's order.
    template <typename F> void forEach(F &&f) const
    {
        for (const Run &run : runs_)
            for (const Piece &p : run.pieces)
                f(p);
    }

    // The pieces over [from, to), each with where the range enters it and
    // how much of it lies in the range.
    template <typename F> void forEachIn(std::int64_t from, std::int64_t to, F &&f) const
    {
        std::int64_t at = 0;
        for (const Run &run : runs_) {
            if (at + run.length <= from) {
                at += run.length;
                continue;
            }
            for (const Piece &p : run.pieces) {
                const std::int64_t end = at + p.length;
                if (end > from && at < to) {
                    const std::int64_t first = std::max(from, at);
                    f(p, first - at, std::min(to, end) - first);
                }
                at = end;
                if (at >= to)
                    return;
            }
        }
    }

private:
    struct Run {
        std::vector<Piece> pieces;
        std::int64_t length = 0;
    };
    struct Place {
        std::size_t run;
        std::size_t piece; // may be the run's end
    };

    // Makes a piece boundary at `position` and returns the place of the
    // piece that begins there.
    Place boundary(std::int64_t position);
    void erase(std::int64_t position, std::int64_t removed);
    void insert(std::int64_t position, const Piece &piece);

    std::vector<Run> runs_;
    std::int64_t length_ = 0;
};

} // namespace vell::journal
