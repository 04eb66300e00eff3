#pragma once

#include <QString>
#include <QStringView>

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

} // namespace vell
