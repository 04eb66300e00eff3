/*
 * Joins pairs of label and pattern into one bar-separated string.
 */
#include "files/DialogFilter.h"

namespace vell::files {

QString dialogFilter()
{
    // Each later piece brings its own leading bar, so labels and patterns keep alternating.
    return QStringLiteral("Texte (*.txt) |*.txt") + QStringLiteral("|Commande (*.bat) |*.bat") +
           QStringLiteral("|Copie (*.bak) |*.bak") + QStringLiteral("|Système (*.sys) |*.sys") +
           QStringLiteral("|Initialisation (*.ini) |*.ini") + QStringLiteral("|Tous fichiers (*.*) |*.*");
}

} // namespace vell::files
