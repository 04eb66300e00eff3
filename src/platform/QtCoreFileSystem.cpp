#include "platform/QtCoreFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool folderOfPathMissing(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return !folder.isDir();
}

// The file a path finally names, following symbolic links as QSaveFile
// does, so that checks look at what will be replaced.
QFileInfo finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

std::int64_t readNumberFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const std::int64_t value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// A "Name:   123 kB" line of a /proc file, or -1.
std::int64_t kilobytesField(const char *path, const char *name)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith(name))
            continue;
        bool ok = false;
        const std::int64_t kb = line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb : -1;
    }
    return -1;
}

std::int64_t statusKilobytes(const char *name)
{
    return std::max<std::int64_t>(0, kilobytesField("/proc/self/status", name));
}

// What a cgroup (v2) limit leaves to this process, or -1 without one.
std::int64_t cgroupRoom()
{
    QFile self(QStringLiteral("/proc/self/cgroup"));
    if (!self.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : self.readAll().split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QByteArray dir = "/sys/fs/cgroup" + line.mid(3);
        const std::int64_t max = readNumberFile((dir + "/memory.max").constData());
        const std::int64_t current = readNumberFile((dir + "/memory.current").constData());
        if (max < 0 || current < 0)
            return -1; // "max": no limit
        return std::max<std::int64_t>(0, max - current);
    }
    return -1;
}

} // namespace

FileBytes QtCoreFileSystem::readFile(const QString &path, std::int64_t maxBytes)
{
    if (path.isEmpty())
        throw fileError(error::FileNotFound);
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking so that a pipe named by mistake cannot hang the editor.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int e = errno;
        throw fileErrorFromErrno(e, e == ENOENT && folderOfPathMissing(path));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw fileErrorFromErrno(errno);
    // A folder, a pipe or a device is not a text file: reading one would
    // fail, block or never end.
    if (!S_ISREG(st.st_mode))
        throw fileError(error::PathFileAccess);
    if (st.st_size > maxBytes)
        throw fileError(error::OutOfMemory);

    FileBytes bytes;
    std::int64_t total = 0;
    try {
        // Until the end of the file, not its size: files of /proc report 0,
        // and a file may grow while it is read.
        for (;;) {
            const std::int64_t expected = std::int64_t(st.st_size) - total;
            const qsizetype want = expected >= FileBytes::BlockBytes ? FileBytes::BlockBytes
                                   : expected > 0                    ? qsizetype(expected)
                                                                     : qsizetype(65536);
            QByteArray block(want, Qt::Uninitialized);
            qsizetype got = 0;
            while (got < want) {
                const ssize_t n = ::read(fd.get(), block.data() + got, size_t(want - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw fileErrorFromErrno(errno);
                if (n == 0)
                    break;
                got += n;
            }
            total += got;
            if (total > maxBytes)
                throw fileError(error::OutOfMemory);
            block.truncate(got);
            if (got > 0)
                bytes.blocks.push_back(std::move(block));
            if (got < want)
                return bytes;
        }
    } catch (const std::bad_alloc &) {
        throw fileError(error::OutOfMemory);
    }
}

void QtCoreFileSystem::replaceFile(const QString &path, const std::function<void(const ByteWriter &write)> &produce)
{
    if (path.isEmpty())
        throw fileError(error::BadFileName);
    const QFileInfo target = finalTarget(path);
    if (target.isDir())
        throw fileError(error::PathFileAccess);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir())
        throw fileError(error::PathNotFound);
    const QByteArray nativeFolder = QFile::encodeName(folder.absoluteFilePath());
    // The temporary file needs a writable folder; writing in place instead
    // would lose the old text on a failure.
    if (::faccessat(AT_FDCWD, nativeFolder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        throw fileErrorFromErrno(errno);
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());
    struct stat old {};
    const bool existed = ::stat(nativeTarget.constData(), &old) == 0;
    // Renaming over a file needs only the folder's permission; a file its
    // owner made read-only stays refused, as writing it in place would be.
    if (existed && ::faccessat(AT_FDCWD, nativeTarget.constData(), W_OK, AT_EACCESS) != 0)
        throw fileErrorFromErrno(errno);

    QSaveFile file(target.absoluteFilePath());
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int e = errno;
        throw fileErrorFromErrno(e ? e : EACCES);
    }
    const int fd = int(file.handle());
    if (existed) {
        // Keeps the owner where the system lets us; the permissions
        // QSaveFile has already copied.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }

    // Straight to the descriptor, so that a failure keeps its cause.
    const ByteWriter write = [fd](QByteArrayView bytes) {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw fileErrorFromErrno(errno);
            }
            data += n;
            left -= n;
        }
    };
    produce(write); // a throw leaves QSaveFile to discard the temporary file

    if (::fsync(fd) != 0)
        throw fileErrorFromErrno(errno);
    errno = 0;
    if (!file.commit()) {
        const int e = errno;
        throw fileErrorFromErrno(e ? e : EIO);
    }
    // Makes the new name itself durable; the data already is.
    Descriptor dir(::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

std::int64_t QtCoreFileSystem::availableMemory() const
{
    std::int64_t room = kilobytesField("/proc/meminfo", "MemAvailable:") * 1024;
    if (room < 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        room = pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t group = cgroupRoom();
    if (group >= 0)
        room = std::min(room, group);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // A limit on the address space counts what is mapped already.
        const std::int64_t mapped = statusKilobytes("VmSize:") * 1024;
        room = std::min<std::int64_t>(room, std::max<std::int64_t>(0, std::int64_t(limit.rlim_cur) - mapped));
    }
    return room;
}

void QtCoreFileSystem::makePath(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QFileInfo info(absolute);
    if (info.isDir())
        return;
    if (info.exists())
        throw fileError(error::PathNotFound);
    makePath(info.absolutePath());
    // A new configuration folder is the user's alone.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        throw fileErrorFromErrno(errno);
}

} // namespace vell
