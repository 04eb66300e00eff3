#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace vell {

enum class CaseMode { Exact, IgnoreCase };

// Upper case one UTF-16 unit at a time. Surrogates, and the rare characters
// whose upper case needs another length (ß), stay as they are: the
// converted text is exactly as long as the text, so a position found in it
// is the position in the text.
char16_t upperUnit(char16_t unit);
QString upperSameLength(QStringView text);
// The whole mapping, indexed by unit.
const char16_t *upperTableData();

// The units whose upper case is `upper`, itself included when it is its
// own upper case.
QStringView unitsUpperCasedTo(char16_t upper);

inline char16_t foldUnit(char16_t unit, CaseMode mode)
{
    return mode == CaseMode::IgnoreCase ? upperUnit(unit) : unit;
}

// The search rule of find, find next and replace: the 1-based position of
// the first occurrence of `sought` in `text` beginning at `start` (1-based,
// at least 1) or later, character codes compared exactly; an empty `sought`
// is found at `start`; 0 when there is none or `start` lies past the end.
std::int64_t FindFrom(QStringView text, QStringView sought, std::int64_t start);

} // namespace vell
