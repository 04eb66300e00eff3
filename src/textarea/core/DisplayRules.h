#pragma once

#include "textarea/core/Utf8Pieces.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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

// Every rule of what the document shows against what the text is: how the
// text's bytes become the document's (U+0085 escaped, long lines cut) and
// back (breaks stripped), where a long row is cut, and, for the document a
// view shows, where its first line end is and what an edit that may make a
// row long touched. Nothing else knows what a break or an escape is.
class DisplayRules {
public:
    static bool isLineEndByte(char c) { return c == '\r' || c == '\n'; }
    static bool isBreakAt(const char *p) { return p[0] == Break[0] && p[1] == Break[1]; }
    // The first CR or LF from `p` on, `end` if none.
    static const char *findLineEnd(const char *p, const char *end);

    // The text's bytes of `shown`, bytes of the document, appended to `out`:
    // breaks left out, each FE back to U+0085. `shown` holds whole characters.
    static void strip(QByteArrayView shown, QByteArray &out);
    // `text` with each U+0085 as FE; `text` itself when it holds none.
    static QByteArray escape(const QByteArray &text);
    // The document's bytes of UTF-8 of the text, whole characters: escaped,
    // and with `cutRows` its long lines cut. Says what the document must
    // allow before they go in.
    struct Shown {
        QByteArray bytes;
        bool marks = false; // escapes or breaks: positions must see through them
        bool rows = false;  // breaks: the document needs Unicode line ends
    };
    static Shown shown(QByteArrayView utf8, bool cutRows = true);
    // The cut plan of one long row: where the breaks go that cut `n` bytes,
    // whole characters with no line end, into rows of at most MaxRow, as
    // offsets, ascending, as the cutter cuts a line.
    static std::vector<std::int64_t> rowCuts(const char *row, std::int64_t n);
    // Whether an edit that leaves `grown` bytes on its rows must have them
    // cut.
    static bool makesLongRow(std::int64_t grown) { return grown > LongLine; }

    // What the document a view shows is told of each change before it is
    // made: the first line end follows it, and so does the range a watched
    // edit touched.
    void changing(bool deleting, std::int64_t at, std::int64_t length);
    // `n` bytes put in at `at` are in.
    void inserted(std::int64_t at, const char *p, std::int64_t n);

    // Where the first CR or LF of a document of `length` bytes is, -1 for
    // none. `bytes` reads the document; Scintilla's gap at `gap` is not
    // moved by looking.
    using Bytes = std::function<const char *(std::int64_t at, std::int64_t count)>;
    std::int64_t firstLineEnd(std::int64_t length, std::int64_t gap, const Bytes &bytes);
    // A new document: nothing known of its line ends.
    void forgetLineEnds();

    // An edit that may make a row long: what it touches is watched, and
    // its rows are cut at its end.
    void watch();
    bool watching() const { return watching_; }
    // The range the watched edit touched, none if it touched nothing.
    struct Range {
        std::int64_t from = -1, to = -1;
        bool empty() const { return from < 0; }
    };
    Range endWatch();

private:
    bool watching_ = false;
    Range touched_;
    // The first CR or LF, -1 for none, -2 unknown: then there is none
    // before firstLineEndFrom_.
    std::int64_t firstLineEnd_ = -2;
    std::int64_t firstLineEndFrom_ = 0;
};

// The document's bytes of the text as a stream, for Scintilla: each U+0085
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

// The document's bytes of a whole text held as UTF-16, piece by piece: its
// UTF-8 through the row cutter, `slice` units converted at a time. Once a
// piece is handed, marks() and rows() say whether any came in so far, so
// that the document allows them before the piece goes in.
class ShownPieces {
public:
    explicit ShownPieces(const QString &text, qsizetype slice = 1 << 20);

    bool operator()(QByteArrayView &piece);
    bool marks() const { return cutter_.escaped() || cutter_.cut(); }
    bool rows() const { return cutter_.cut(); }

private:
    const QString &text_;
    qsizetype slice_;
    qsizetype offset_ = 0;
    Utf8FromUtf16 utf8_;
    RowCutter cutter_;
    QByteArray shown_;
    bool spent_ = false;
};

} // namespace vell::detail
