#include "platform/Twips.h"

#include <cfenv>

namespace vell {

bool roundToInt16(double value, std::int16_t &result)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = std::nearbyint(value); // the default mode rounds ties to even
    if (rounded < -32768.0 || rounded > 32767.0)
        return false;
    result = static_cast<std::int16_t>(rounded);
    return true;
}

} // namespace vell
