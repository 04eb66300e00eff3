#pragma once

#include <QString>

namespace vell {

// The main window's caption while the document has no name, and the title
// of every message box but the error box of Open.
inline const QString AppTitle = QStringLiteral("Vell Editor");

// The caption once the document has a name.
inline QString titleFor(const QString &path)
{
    return AppTitle + QStringLiteral(" - ") + path.toUpper();
}

} // namespace vell
