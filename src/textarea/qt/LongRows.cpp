/*
 * Breaks up rows that have grown too long in the document the view shows. Cutting finds the long
 * rows of a range, asks the display rules where to break them and has the owner insert the breaks.
 * Around a user's edit, a bound on the resulting row length decides beforehand whether to watch
 * the changes and open an undo action; the outermost end then cuts what was touched and closes it.
 */
#include "textarea/qt/LongRows.h"

#include "textarea/qt/TextView.h"

#include <algorithm>
#include <vector>

namespace vell {

using Sci = QsciScintillaBase;
using detail::DisplayRules;

long LongRows::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return view_ ? view_->SendScintilla(message, wParam, lParam) : 0;
}

std::int64_t LongRows::cut(std::int64_t from, std::int64_t to, Which which)
{
    if (!view_)
        return to;
    long firstLine = 0;
    long lastLine = 0;
    auto findLines = [&] {
        firstLine = send(Sci::SCI_LINEFROMPOSITION, from);
        lastLine = send(Sci::SCI_LINEFROMPOSITION, to);
    };
    auto next = [&](long line) { return which == Which::All || line == lastLine ? line + 1 : lastLine; };
    auto longRow = [&](long line, std::int64_t &start) {
        start = send(Sci::SCI_POSITIONFROMLINE, line);
        return DisplayRules::makesLongRow(send(Sci::SCI_GETLINEENDPOSITION, line) - start);
    };
    findLines();
    std::int64_t start = 0;
    bool any = false;
    for (long line = firstLine; line <= lastLine && !any; line = next(line))
        any = longRow(line, start);
    if (!any)
        return to;
    // Unicode line ends first: a U+2028 of the text then ends a row too.
    owner_.allowBreaks();
    findLines();
    std::vector<long> lines;
    for (long line = firstLine; line <= lastLine; line = next(line))
        lines.push_back(line);
    std::int64_t end = to;
    // Last row first, and last cut first within it, so that the positions still to be used do not
    // shift.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!longRow(*line, start))
            continue;
        const std::int64_t length = send(Sci::SCI_GETLINEENDPOSITION, *line) - start;
        const auto *row = reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, start, length));
        const std::vector<std::int64_t> cuts = DisplayRules::rowCuts(row, length);
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            const std::int64_t at = start + *cut;
            owner_.insertBreak(at);
            // `at` still counts as before any insertion, so it compares with the old `to`: cuts at
            // 400 and 1000 with `to` 1000 return 1002.
            if (at < to)
                end += 2;
        }
    }
    return end;
}

void LongRows::editBegins(std::int64_t incoming, bool joins)
{
    if (!view_ || edits_++ > 0)
        return;
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    const long first = send(Sci::SCI_LINEFROMPOSITION, start);
    const long last = send(Sci::SCI_LINEFROMPOSITION, end);
    auto length = [&](long line) -> std::int64_t { return line < 0 ? 0 : send(Sci::SCI_LINELENGTH, line); };
    // An upper bound, as selected bytes about to go are counted too: 10 incoming over rows of 300
    // and 200 give 510.
    std::int64_t grown = incoming + length(first) + (last != first ? length(last) : 0);
    if (joins)
        grown += length(first - 1) + length(last + 1);
    if (!DisplayRules::makesLongRow(grown))
        return;
    rules_.watch();
    send(Sci::SCI_BEGINUNDOACTION);
}

void LongRows::editEnded()
{
    if (--edits_ > 0 || !rules_.watching())
        return;
    const DisplayRules::Range touched = rules_.endWatch();
    if (!touched.empty() && view_)
        cut(touched.from, std::min<std::int64_t>(touched.to, send(Sci::SCI_GETLENGTH)), Which::All);
    send(Sci::SCI_ENDUNDOACTION);
}

} // namespace vell
