#include "settings/ColourSplitter.h"

#include "shared/EditorState.h"

#include <cstdint>

namespace vell {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0;
}

std::int16_t hexPair(QStringView pair)
{
    return std::int16_t(16 * hexDigit(pair[0]) + hexDigit(pair[1]));
}

} // namespace

// Works on the hexadecimal text, not on the bits, so that a system colour
// (more than six digits) is split by the same text rules.
void settings::Epluche(QString &result, EditorState &state)
{
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(result.toLongLong()));
    QString hex = QString::number(value, 16).toUpper();
    if (hex.size() < 6)
        hex = QString(6 - hex.size(), QLatin1Char('0')) + hex;
    result = hex.mid(4, 2) + hex.mid(2, 2) + hex.mid(0, 2);
    state.PrefRed = hexPair(QStringView(result).mid(0, 2));
    state.PrefGreen = hexPair(QStringView(result).mid(2, 2));
    state.PrefBlue = hexPair(QStringView(result).mid(4, 2));
}

} // namespace vell
