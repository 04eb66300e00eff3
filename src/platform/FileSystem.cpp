#include "platform/FileSystem.h"

#include "platform/Process.h"

#include <QDir>

#include <cerrno>

namespace vell {

QString errorDescription(int number)
{
    switch (number) {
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
    default: return QStringLiteral("Erreur définie par l'application ou par l'objet");
    }
}

std::int64_t FileBytes::size() const
{
    std::int64_t total = 0;
    for (const QByteArray &b : blocks)
        total += b.size();
    return total;
}

QByteArray FileBytes::joined() const
{
    QByteArray all;
    all.reserve(qsizetype(size()));
    for (const QByteArray &b : blocks)
        all += b;
    return all;
}

PlatformError fileError(int number)
{
    return PlatformError(number, errorDescription(number));
}

PlatformError fileErrorFromErrno(int errnum, bool folderMissing)
{
    switch (errnum) {
    case ENOENT: return fileError(folderMissing ? error::PathNotFound : error::FileNotFound);
    case ENOTDIR:
    case ELOOP: return fileError(error::PathNotFound);
    case ENAMETOOLONG:
    case EINVAL: return fileError(error::BadFileName);
    case EACCES:
    case EPERM:
    case EROFS: return fileError(error::PermissionDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return fileError(error::DiskFull);
    case EIO: return fileError(error::DeviceIO);
    case ENOMEM: return fileError(error::OutOfMemory);
    case EMFILE:
    case ENFILE: return fileError(error::TooManyFiles);
    case ENXIO:
    case ENODEV: return fileError(error::DeviceUnavailable);
    case EXDEV: return fileError(error::RenameAcrossDrives);
    default: return fileError(error::PathFileAccess);
    }
}

SettingsLocation settingsLocation(const Process &process)
{
    const QString name = QStringLiteral("VellEdit.INI");
    // An empty variable counts as unset: the original platform has no empty
    // environment variables, and the root folder is no place for settings.
    const QString windir = process.environment(QStringLiteral("windir"));
    if (process.hasEnvironment(QStringLiteral("windir")) && !windir.isEmpty())
        return {windir + QLatin1Char('/') + name, false};

    QString folder = process.environment(QStringLiteral("XDG_CONFIG_HOME"));
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        QString home = process.environment(QStringLiteral("HOME"));
        if (home.isEmpty())
            home = QDir::homePath();
        folder = home + QStringLiteral("/.config");
    }
    return {folder + QLatin1Char('/') + name, true};
}

} // namespace vell
