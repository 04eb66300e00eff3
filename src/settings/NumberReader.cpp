#include "settings/NumberReader.h"

#include "platform/PlatformError.h"
#include "platform/Twips.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace vell {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The program runs under the user's locale, whose decimal point may be a
// comma; numbers in the file always use a full stop.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

double leadingNumber(QStringView text)
{
    std::string s;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == ' ' || u == '\t' || u == '\n')
            continue;
        if (u >= 0x80)
            break; // no number goes on past this
        s.push_back(char(u));
    }

    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    s.resize(i);
    // Overflow gives an infinity, which the range check refuses; underflow
    // gives a value that rounds to 0.
    return strtod_l(s.c_str(), nullptr, cLocale());
}

std::int16_t readNumber(QStringView text)
{
    std::int16_t value = 0;
    if (!roundToInt16(leadingNumber(text), value))
        throw PlatformError(error::Overflow);
    return value;
}

} // namespace vell
