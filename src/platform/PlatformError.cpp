/*
 * Turns error numbers into the French text of an error box and builds the exception that carries
 * both. The public constructor looks the number up, adds any detail and hands the finished text to
 * the private one, which keeps it as UTF-8 for what() and as a QString for description().
 */
#include "platform/PlatformError.h"

namespace vell {

QString errorDescription(int number)
{
    switch (number) {
    case error::InvalidCall: return QStringLiteral("Argument ou appel de procédure incorrect");
    case error::Overflow: return QStringLiteral("Dépassement de capacité");
    case error::OutOfMemory: return QStringLiteral("Mémoire insuffisante");
    case error::FileNotFound: return QStringLiteral("Fichier introuvable");
    case error::DeviceIO: return QStringLiteral("Erreur d'entrée/sortie de périphérique");
    case error::DiskFull: return QStringLiteral("Disque plein");
    case error::BadFileName: return QStringLiteral("Nom de fichier incorrect");
    case error::TooManyFiles: return QStringLiteral("Trop de fichiers");
    case error::DeviceUnavailable: return QStringLiteral("Périphérique non disponible");
    case error::PermissionDenied: return QStringLiteral("Permission refusée");
    case error::RenameAcrossDrives: return QStringLiteral("Impossible de renommer avec un lecteur différent");
    case error::PathFileAccess: return QStringLiteral("Erreur d'accès au chemin ou au fichier");
    case error::PathNotFound: return QStringLiteral("Chemin d'accès introuvable");
    case error::InvalidPropertyValue: return QStringLiteral("Valeur de propriété non valide");
    case error::ApplicationDefined: return QStringLiteral("Erreur définie par l'application ou par l'objet");
    case error::PrinterError: return QStringLiteral("Erreur d'imprimante");
    case error::Cancelled: return QStringLiteral("Annulation");
    // An unlisted number, say 999, reads like ApplicationDefined, while errorTitle() still shows
    // 999.
    default: return QStringLiteral("Erreur définie par l'application ou par l'objet");
    }
}

QString errorTitle(int number)
{
    return QStringLiteral("Erreur ") + QString::number(number) + QStringLiteral(" !");
}

namespace {
// With 53 and "a.txt" this gives "Fichier introuvable : a.txt"; an empty detail adds no separator.
QString described(int number, const QString &detail)
{
    const QString description = errorDescription(number);
    return detail.isEmpty() ? description : description + QStringLiteral(" : ") + detail;
}
} // namespace

PlatformError::PlatformError(int number, const QString &detail) : PlatformError(number, described(number, detail), 0) {}

// The unnamed int only tells this overload from the public one, which passes 0. The base class is
// initialised first, so it copies the description before the move empties it.
PlatformError::PlatformError(int number, QString description, int)
    : std::runtime_error(description.toStdString()), number_(number), description_(std::move(description))
{
}

} // namespace vell
