/*
 * Builds the journal folder's path from the user's state folder and cleans it, without creating
 * the folder.
 */
#include "journal/JournalLocation.h"

#include "platform/Process.h"

#include <QDir>

namespace vell {

QString journalFolder(const Process &process)
{
    const QString state = userBaseFolder(process, QStringLiteral("XDG_STATE_HOME"), QStringLiteral(".local/state"));
    return QDir::cleanPath(state + QStringLiteral("/vell-editor"));
}

} // namespace vell
