/*
 * Shows a common dialog through its backend and turns a cancel into an error when the caller asked
 * for that. A separate helper regroups the bar-separated filter text into Qt's name filters.
 */
#include "platform/CommonDialog.h"

#include "platform/PlatformError.h"

#include <QStringList>

namespace vell {

void CommonDialog::setAction(int action)
{
    const bool accepted = backend_.show(action, *this);
    if (!accepted && CancelError)
        throw PlatformError(error::Cancelled);
}

QStringList nameFiltersFromFilter(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts go in pairs, and a last part without a partner is dropped: "Texte
    // (*.txt)|*.txt;*.log|" splits into three parts and yields the single filter "Texte (*.txt
    // *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Descriptions already naming their pattern ("Texte (*.txt)") stay as
        // they are; Qt reads the patterns from the last parentheses.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            filters << description.left(description.lastIndexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") +
                           patterns + QLatin1Char(')');
        else
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

} // namespace vell
