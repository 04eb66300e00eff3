#include "search/CaseFolding.h"

#include <QChar>

#include <array>

namespace vell {

namespace {

// One table for the whole process: upper-casing a unit is then one load,
// which matters when every unit of a large text is looked at.
const std::array<char16_t, 0x10000> &upperTable()
{
    static const auto table = [] {
        std::array<char16_t, 0x10000> t{};
        for (char32_t u = 0; u < 0x10000; ++u) {
            const char32_t up = QChar::toUpper(u);
            const bool oneUnit = up < 0x10000 && !QChar::isSurrogate(up);
            t[u] = char16_t(oneUnit && !QChar::isSurrogate(u) ? up : u);
        }
        return t;
    }();
    return table;
}

// Every unit, ordered by its upper case, and where each upper case's run
// of units begins.
struct Inverse {
    QString units;
    std::array<std::uint32_t, 0x10001> begin{};
};

const Inverse &inverseTable()
{
    static const Inverse inverse = [] {
        const auto &table = upperTable();
        Inverse inv;
        for (char32_t u = 0; u < 0x10000; ++u)
            ++inv.begin[table[u] + 1];
        for (std::size_t i = 1; i < inv.begin.size(); ++i)
            inv.begin[i] += inv.begin[i - 1];
        inv.units.resize(0x10000);
        auto next = inv.begin;
        for (char32_t u = 0; u < 0x10000; ++u)
            inv.units[next[table[u]]++] = QChar(char16_t(u));
        return inv;
    }();
    return inverse;
}

} // namespace

QStringView unitsUpperCasedTo(char16_t upper)
{
    const Inverse &inv = inverseTable();
    return QStringView(inv.units).mid(inv.begin[upper], inv.begin[upper + 1] - inv.begin[upper]);
}

char16_t upperUnit(char16_t unit)
{
    return upperTable()[unit];
}

const char16_t *upperTableData()
{
    return upperTable().data();
}

QString upperSameLength(QStringView text)
{
    const auto &table = upperTable();
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const char16_t *in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = table[in[i]];
    return result;
}

} // namespace vell
