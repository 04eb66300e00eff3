#include "search/FindFrom.h"

namespace vell {

std::int64_t FindFrom(QStringView text, QStringView sought, std::int64_t start)
{
    if (start < 1) // callers start at 1 at least; a lower start must not count from the end
        start = 1;
    if (start > text.size())
        return 0;
    if (sought.isEmpty())
        return start;
    const qsizetype at = text.indexOf(sought, qsizetype(start - 1));
    return at < 0 ? 0 : at + 1;
}

} // namespace vell
