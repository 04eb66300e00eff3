#pragma once

#include <QString>

namespace vell {

// Trimming removes spaces only, not tabs or line ends.
inline QString trimSpacesRight(const QString &s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' '))
        --end;
    return s.left(end);
}

inline QString trimSpaces(const QString &s)
{
    qsizetype begin = 0;
    while (begin < s.size() && s[begin] == QLatin1Char(' '))
        ++begin;
    return trimSpacesRight(s.mid(begin));
}

} // namespace vell
