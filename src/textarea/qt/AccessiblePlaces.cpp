/*
 * Answers questions about places in the text by turning UTF-16 positions into bytes, asking the
 * Scintilla view, and turning its byte answers back into UTF-16. Messages go through one helper
 * that copes with a view already gone.
 */
#include "textarea/qt/AccessiblePlaces.h"

#include "textarea/qt/TextView.h"

#include <algorithm>

namespace vell {

using Sci = QsciScintillaBase;

long AccessiblePlaces::send(unsigned int message, unsigned long wParam, long lParam) const
{
    // The QPointer turns null when the view is destroyed; each query then reads 0.
    return view_ ? view_->SendScintilla(message, wParam, lParam) : 0;
}

std::int64_t AccessiblePlaces::caret() const
{
    return positions_.unitsAt(send(Sci::SCI_GETCURRENTPOS));
}

void AccessiblePlaces::lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const
{
    const long line = send(Sci::SCI_LINEFROMPOSITION, positions_.byteAtOrBefore(units));
    start = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, line));
    // The end is the next row's start, so a line break belongs to the row it ends.
    end = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, line + 1));
}

void AccessiblePlaces::paragraphAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const
{
    // Set before the check because rowsOfLine is called on the view directly, without the null
    // test in send.
    start = end = 0;
    if (!view_)
        return;
    long first = 0;
    long last = 0;
    view_->rowsOfLine(positions_.byteAtOrBefore(units), -1, first, last);
    start = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, first));
    end = positions_.unitsAt(send(Sci::SCI_POSITIONFROMLINE, last + 1));
}

QRect AccessiblePlaces::characterRect(std::int64_t units) const
{
    const long byte = positions_.byteAtOrBefore(units);
    const long after = send(Sci::SCI_POSITIONAFTER, byte);
    const int x = send(Sci::SCI_POINTXFROMPOSITION, 0, byte);
    const int y = send(Sci::SCI_POINTYFROMPOSITION, 0, byte);
    const long line = send(Sci::SCI_LINEFROMPOSITION, byte);
    const bool sameLine = send(Sci::SCI_LINEFROMPOSITION, after) == line;
    // A next character at x 52 after one at 40 gives 12; on another row its x says nothing about
    // width, so 1 is used.
    const int width = sameLine ? int(send(Sci::SCI_POINTXFROMPOSITION, 0, after)) - x : 1;
    return QRect(x, y, std::max(width, 1), int(send(Sci::SCI_TEXTHEIGHT, line)));
}

std::int64_t AccessiblePlaces::positionAt(QPoint point) const
{
    const long byte = send(Sci::SCI_POSITIONFROMPOINTCLOSE, point.x(), point.y());
    return byte < 0 ? -1 : positions_.unitsAt(byte);
}

void AccessiblePlaces::scrollTo(std::int64_t start, std::int64_t end)
{
    // Rounding outwards keeps characters cut by either end whole; the start goes second, as the
    // position Scintilla favours when the range does not fit.
    send(Sci::SCI_SCROLLRANGE, positions_.byteAtOrAfter(end), positions_.byteAtOrBefore(start));
}

} // namespace vell
