/*
 * Adds up and joins a file's blocks, and maps system error codes to the errors shown to the user.
 * Codes with the same meaning for the user share one error, and an unlisted code becomes
 * PathFileAccess.
 */
#include "platform/FileSystem.h"

#include "platform/Process.h"

#include <QDir>

#include <cerrno>

namespace vell {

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
    // Reserving the total first avoids regrowing the array at each block. The blocks stay in
    // place, so the bytes are held twice until the caller drops one copy.
    all.reserve(qsizetype(size()));
    for (const QByteArray &b : blocks)
        all += b;
    return all;
}

PlatformError errorFromErrno(int errnum, bool folderMissing)
{
    switch (errnum) {
    case ENOENT: return PlatformError(folderMissing ? error::PathNotFound : error::FileNotFound);
    case ENOTDIR:
    case ELOOP: return PlatformError(error::PathNotFound);
    case ENAMETOOLONG:
    case EINVAL: return PlatformError(error::BadFileName);
    case EACCES:
    case EPERM:
    case EROFS: return PlatformError(error::PermissionDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return PlatformError(error::DiskFull);
    case EIO: return PlatformError(error::DeviceIO);
    case ENOMEM: return PlatformError(error::OutOfMemory);
    case EMFILE:
    case ENFILE: return PlatformError(error::TooManyFiles);
    case ENXIO:
    case ENODEV: return PlatformError(error::DeviceUnavailable);
    case EXDEV: return PlatformError(error::RenameAcrossDrives);
    default: return PlatformError(error::PathFileAccess);
    }
}

} // namespace vell
