#pragma once

#include <QStringView>

#include <cstdint>

namespace vell {

// The search rule of find, find next and replace: the 1-based position of
// the first occurrence of `sought` in `text` beginning at `start` (1-based,
// at least 1) or later, character codes compared exactly; an empty `sought`
// is found at `start`; 0 when there is none or `start` lies past the end.
std::int64_t FindFrom(QStringView text, QStringView sought, std::int64_t start);

} // namespace vell
