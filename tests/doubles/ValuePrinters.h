#pragma once

// How failing comparisons show Qt's values. GoogleTest finds these by the
// argument's namespace: QString's is the global one.

#include <QChar>
#include <QString>

#include <ostream>

// Texts as texts: what can be read shows as it is, and whatever the eye
// cannot tell apart (control characters, spaces other than the plain one,
// lone surrogates, the quote and the backslash) as \uXXXX.
inline void PrintTo(const QString &text, std::ostream *os)
{
    const auto escape = [os](char16_t unit) {
        *os << "\\u" << std::hex << std::uppercase << int(unit) << std::dec << std::nouppercase;
    };
    *os << '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        char32_t code = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text[i + 1]);
            units = 2;
        }
        const bool plain = code == u' ' || (QChar::isPrint(code) && !QChar::isSpace(code) && code != u'"' &&
                                            code != u'\\' && !QChar::isSurrogate(code));
        if (plain)
            *os << QStringView(text).mid(i, units).toUtf8().toStdString();
        else
            for (qsizetype k = 0; k < units; ++k)
                escape(text[i + k].unicode());
        i += units - 1;
    }
    *os << '"';
}
