/*
 * Cuts the settings text into lines and builds the text to be saved. Both sides treat CR LF as one
 * line end, so lines() can cut what fileText() wrote.
 */
#include "settings/SettingsFile.h"

namespace vell::settings {

QList<QStringView> lines(QStringView content)
{
    QList<QStringView> result;
    qsizetype start = 0;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (content[i] != QLatin1Char('\r'))
            continue;
        result << content.mid(start, i - start);
        // Steps over the LF of a pair, so that "a\r\nb" gives a and b with no empty line between.
        if (i + 1 < n && content[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts; a text that ends in one gives no extra empty
    // line.
    if (start < n)
        result << content.mid(start);
    return result;
}

QString fileText(const EditorState &s)
{
    const QString crlf = QStringLiteral("\r\n");
    // The heading has no equals sign, so Settings::load() passes over it.
    return QStringLiteral("[CHOIX]") + crlf +                                                     //
           QStringLiteral("Couleur=") + QString::number(s.PrefRed) + QLatin1Char(',') +           //
           QString::number(s.PrefGreen) + QLatin1Char(',') + QString::number(s.PrefBlue) + crlf + //
           QStringLiteral("Police=") + s.PrefFontName + crlf +                                    //
           QStringLiteral("Taille=") + QString::number(s.PrefFontSize) + crlf +                   //
           QStringLiteral("Bold=") + s.PrefBold + crlf +                                          //
           QStringLiteral("Italic=") + s.PrefItalic + crlf +                                      //
           QStringLiteral("Pattern=") + s.PrefPattern + crlf +                                    //
           QStringLiteral("Repertoire=") + s.PrefDirectory + crlf;
}

} // namespace vell::settings
