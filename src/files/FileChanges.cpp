/*
 * Tells whether a known file changed by the cheapest test that settles it: stamp, then size, then
 * a fingerprint of its bytes.
 */
#include "files/FileChanges.h"

#include "files/Shortages.h"

#include <limits>

namespace vell::files {

namespace {

Fingerprint fingerprintOfFile(FileSystem &fs, const QString &path)
{
    const std::unique_ptr<FileReader> reader = fs.openFile(path, std::numeric_limits<std::int64_t>::max());
    FingerprintBuilder fingerprint;
    QByteArray buffer(FileBytes::BlockBytes, Qt::Uninitialized);
    for (std::int64_t at = 0;;) {
        const qsizetype n = reader->readAt(at, buffer.data(), buffer.size());
        fingerprint.add(QByteArrayView(buffer.constData(), n));
        at += n;
        // A short read marks the end, so a file of exactly two blocks takes a third read that
        // returns 0.
        if (n < buffer.size())
            return fingerprint.result();
    }
}

} // namespace

DiskChange changeOnDisk(FileSystem &fs, const KnownFile &known, FileStamp &now)
{
    try {
        const std::optional<FileStamp> stamp = fs.stampOf(known.path);
        if (!stamp)
            return DiskChange::Gone;
        // Set before the comparisons, so the caller gets the new stamp even when the file was only
        // touched; Gone leaves it as it was.
        now = *stamp;
        if (now == known.stamp)
            return DiskChange::None;
        if (now.size != known.fingerprint.size)
            return DiskChange::Changed;
        const Fingerprint bytes = asFileErrors([&] { return fingerprintOfFile(fs, known.path); });
        return bytes == known.fingerprint ? DiskChange::None : DiskChange::Changed;
    } catch (const PlatformError &) {
        return DiskChange::Unreadable;
    }
}

} // namespace vell::files
