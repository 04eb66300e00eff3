#include "platform/JournalStorage.h"

#include "platform/Process.h"

#include <QDir>

namespace vell {

QString journalFolder(const Process &process)
{
    // A relative value is to be ignored, as the base folders' rules say.
    QString state = process.environment(QStringLiteral("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        QString home = process.environment(QStringLiteral("HOME"));
        if (home.isEmpty())
            home = QDir::homePath();
        state = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state + QStringLiteral("/vell-editor"));
}

} // namespace vell
