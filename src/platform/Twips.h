#pragma once

#include <cmath>
#include <cstdint>

namespace vell {

inline constexpr double TwipsPerInch = 1440.0;

// Twips at a logical resolution of `dpi` dots per inch.
inline double twipsToPixels(double twips, double dpi)
{
    return twips * dpi / TwipsPerInch;
}
inline double pixelsToTwips(double pixels, double dpi)
{
    return pixels * TwipsPerInch / dpi;
}

// Rounds to the nearest whole number, a half going to the even neighbour.
// Returns false when the result lies outside -32768..32767.
bool roundToInt16(double value, std::int16_t &result);

} // namespace vell
