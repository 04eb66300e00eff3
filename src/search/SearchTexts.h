/*
 * Holds the French messages for a search or replace that has run its course.
 */
#pragma once

#include <QString>

namespace vell::searchtext {

inline const QString NotFound = QStringLiteral("Chaîne introuvable.");
inline const QString SearchFinished = QStringLiteral("Recherche terminée.");
inline const QString ReplaceFinished = QStringLiteral("Fin de recherche.");

} // namespace vell::searchtext
