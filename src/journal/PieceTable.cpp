/*
 * Keeps an edited text as a list of pieces, each naming a span of a source, without touching the
 * characters. Erasing and inserting both rely on boundary() to split the piece under a position,
 * so that they deal in whole pieces. Run lengths have to stay in step with their pieces, since
 * boundary() finds its way by them.
 */
#include "journal/PieceTable.h"

namespace vell::journal {

namespace {
constexpr std::size_t RunPieces = 256;
} // namespace

PieceTable::PieceTable(std::int64_t startLength)
{
    if (startLength > 0) {
        runs_.push_back({{Piece{0, 0, startLength}}, startLength});
        length_ = startLength;
    }
}

PieceTable::Place PieceTable::boundary(std::int64_t position)
{
    std::size_t r = 0;
    // A position at a run's end stays in that run, so the place returned may be one past its last
    // piece: erase() steps over that, insert() appends there.
    while (r < runs_.size() && position > runs_[r].length) {
        position -= runs_[r].length;
        ++r;
    }
    if (r == runs_.size())
        return {r, 0};
    std::vector<Piece> &pieces = runs_[r].pieces;
    std::size_t i = 0;
    while (i < pieces.size() && position >= pieces[i].length) {
        position -= pieces[i].length;
        ++i;
    }
    // Inside a piece: one of 10 units split at 4 becomes 4 and 6, the second starting 4 further on
    // in the same source. The run's length does not change.
    if (position > 0) {
        Piece &p = pieces[i];
        const Piece tail{p.source, p.start + position, p.length - position};
        p.length = position;
        pieces.insert(pieces.begin() + std::ptrdiff_t(i) + 1, tail);
        ++i;
    }
    return {r, i};
}

void PieceTable::erase(std::int64_t position, std::int64_t removed)
{
    // The far end is split first, because a split shifts the pieces after it and would leave `at`
    // stale. Erasing 5 units at 2 from pieces of 4 and 6 makes them 2, 2, 3, 3, and the middle two
    // go.
    boundary(position + removed);
    Place at = boundary(position);
    std::int64_t left = removed;
    while (left > 0 && at.run < runs_.size()) {
        Run &run = runs_[at.run];
        if (at.piece == run.pieces.size()) {
            ++at.run;
            at.piece = 0;
            continue;
        }
        // Pieces wholly inside the range, thanks to the two boundaries.
        std::size_t end = at.piece;
        std::int64_t gone = 0;
        while (end < run.pieces.size() && gone + run.pieces[end].length <= left) {
            gone += run.pieces[end].length;
            ++end;
        }
        run.pieces.erase(run.pieces.begin() + std::ptrdiff_t(at.piece), run.pieces.begin() + std::ptrdiff_t(end));
        run.length -= gone;
        left -= gone;
        if (run.pieces.empty()) {
            // The next run slides into this index, so `at.run` stays.
            runs_.erase(runs_.begin() + std::ptrdiff_t(at.run));
            at.piece = 0;
        } else if (left > 0) {
            ++at.run;
            at.piece = 0;
        }
    }
    length_ -= removed;
}

void PieceTable::insert(std::int64_t position, const Piece &piece)
{
    Place at = boundary(position);
    if (at.run == runs_.size()) {
        if (runs_.empty())
            runs_.push_back({});
        at = {runs_.size() - 1, runs_.back().pieces.size()};
    }
    Run &run = runs_[at.run];
    run.pieces.insert(run.pieces.begin() + std::ptrdiff_t(at.piece), piece);
    run.length += piece.length;
    length_ += piece.length;
    // At 513 pieces the run keeps 256 and a new one after it takes 257.
    if (run.pieces.size() > 2 * RunPieces) {
        Run second;
        second.pieces.assign(run.pieces.begin() + RunPieces, run.pieces.end());
        run.pieces.resize(RunPieces);
        for (const Piece &p : second.pieces)
            second.length += p.length;
        run.length -= second.length;
        runs_.insert(runs_.begin() + std::ptrdiff_t(at.run) + 1, std::move(second));
    }
}

void PieceTable::replace(std::int64_t position, std::int64_t removed, std::uint32_t source, std::int64_t length)
{
    if (removed > 0)
        erase(position, removed);
    if (length > 0)
        insert(position, Piece{source, 0, length});
}

} // namespace vell::journal
