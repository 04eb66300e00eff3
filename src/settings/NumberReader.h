#pragma once

#include <QStringView>

#include <cstdint>

namespace vell {

// Drops every space, tab and line feed, then reads the longest leading
// decimal number (sign, digits with one decimal point, exponent); whatever
// follows is ignored, and a text that does not begin with one reads as 0.
double leadingNumber(QStringView text);

// The leading number rounded to a whole one, a half going to the even
// neighbour; throws PlatformError(6) outside -32768..32767.
std::int16_t readNumber(QStringView text);

} // namespace vell
