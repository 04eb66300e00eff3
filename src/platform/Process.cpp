/*
 * Picks a user's base folder from an environment variable or, failing that, from HOME, with Qt's
 * home folder when HOME is empty.
 */
#include "platform/Process.h"

#include <QDir>

namespace vell {

QString userBaseFolder(const Process &process, const QString &variable, const QString &belowHome)
{
    const QString folder = process.environment(variable);
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        return folder;
    QString home = process.environment(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return home + QLatin1Char('/') + belowHome;
}

} // namespace vell
