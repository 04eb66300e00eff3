#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <vector>

namespace vell::detail {

// Scintilla lays a line out whole to draw any part of it, and again after
// each key: a line of megabytes takes seconds. So a line longer than
// LongLine bytes is shown as rows of about RowBytes, cut by a break that
// Scintilla takes for a line end and the text never sees: U+0085 (C2 85),
// once the document has Unicode line ends. A U+0085 of the text itself is
// kept as the byte FE, which no UTF-8 holds, and shown as "NEL". No row is
// ever longer than LongLine, so no layout costs more than a few
// milliseconds. Positions, reads, edits told and saves see the text
// without the breaks and with its U+0085.
constexpr std::int64_t LongLine = 4096;
constexpr std::int64_t RowBytes = 128;
// A row ends after a space or a punctuation mark among its last LookBack
// bytes when there is one, else after the first it reaches by growing by
// Reach bytes at most: only a run without any is cut inside, between two
// characters as a reader sees them.
constexpr std::int64_t LookBack = 16;
constexpr std::int64_t Reach = 32;
constexpr std::int64_t MaxRow = RowBytes + Reach;
inline constexpr char Break[] = "\xC2\x85";
constexpr char EscapedNel = '\xFE';

inline bool isLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

inline bool isBreakAt(const char *p)
{
    return p[0] == Break[0] && p[1] == Break[1];
}

// The first CR or LF from `p` on, `end` if none.
const char *findLineEnd(const char *p, const char *end);

// The text's bytes of `shown`, bytes of the document, appended to `out`:
// breaks left out, each FE back to U+0085. `shown` holds whole characters.
void appendText(QByteArrayView shown, QByteArray &out);

// `text` with each U+0085 as FE; `text` itself when it holds none.
QByteArray escapedNel(const QByteArray &text);

// The document's bytes of bytes of the text, for Scintilla: each U+0085
// escaped, and the lines longer than LongLine cut into rows. Fed pieces of
// whole characters in turn; `sink` is handed the document's bytes, the
// pieces themselves wherever nothing changes in them. A line is held back
// (a copy of at most LongLine bytes) until its end or its length shows
// whether it is long, so that it is cut from its start; the last row of a
// long line is held back until the row is complete.
class RowCutter {
public:
    using Sink = std::function<void(QByteArrayView shown)>;

    void feed(QByteArrayView text, const Sink &sink);
    // What is held back.
    void finish(const Sink &sink);
    // Whether a break was put in: the document needs Unicode line ends.
    bool cut() const { return cut_; }
    // Whether a U+0085 was escaped.
    bool escaped() const { return escaped_; }

private:
    // Bytes of one long line, no line end among them, onto out_.
    void cutInto(const char *p, std::int64_t n);

    std::int64_t line_ = 0;     // bytes in the current line, while it is short
    std::int64_t rowStart_ = 0; // in out_, while the line is long
    bool long_ = false;
    bool cut_ = false;
    bool escaped_ = false;
    QByteArray held_;
    QByteArray out_;
    QByteArray escapedPiece_;
};

// Where the breaks go that cut `n` bytes of one row, whole characters with
// no line end, into rows of at most MaxRow: offsets, ascending, as the
// cutter cuts a line.
std::vector<std::int64_t> rowCuts(const char *row, std::int64_t n);

} // namespace vell::detail
