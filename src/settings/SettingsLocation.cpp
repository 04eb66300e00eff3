#include "settings/SettingsLocation.h"

#include "platform/Process.h"

namespace vell {

SettingsLocation settingsLocation(const Process &process)
{
    const QString name = QStringLiteral("VellEdit.INI");
    // An empty variable counts as unset: the original platform has no empty
    // environment variables, and the root folder is no place for settings.
    const QString windir = process.environment(QStringLiteral("windir"));
    if (process.hasEnvironment(QStringLiteral("windir")) && !windir.isEmpty())
        return {windir + QLatin1Char('/') + name, false};
    const QString folder = userBaseFolder(process, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
    return {folder + QLatin1Char('/') + name, true};
}

} // namespace vell
