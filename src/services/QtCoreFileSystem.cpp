#include "services/QtCoreFileSystem.h"

#include "codecs/FileNames.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The bytes the system is given for a path. An empty name, or one with a
// NUL (which the system would cut short), names no file.
QByteArray nativeName(const QString &path)
{
    const QByteArray native = encodeFileName(path);
    if (native.isEmpty() || native.contains('\0'))
        throw PlatformError(error::BadFileName);
    return native;
}

// The folder part of a native path, as the system resolves it.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool folderOfPathMissing(const QByteArray &path)
{
    struct stat st {};
    return ::stat(folderOf(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// The file a path finally names, its symbolic links followed, so that the
// link stays and what it points to is replaced. Nothing is opened.
QByteArray finalTarget(QByteArray path)
{
    constexpr int MaxLinks = 40;
    for (int depth = 0; depth < MaxLinks; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        ssize_t n;
        while ((n = ::readlink(path.constData(), target.data(), size_t(target.size()))) >= target.size())
            target.resize(target.size() * 2);
        if (n < 0)
            throw errorFromErrno(errno);
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    throw errorFromErrno(ELOOP);
}

// Only a regular file, or nothing yet, may be replaced: a pipe or a device
// would block or be destroyed, a folder cannot be. Returns whether a file
// is there.
bool replaceableFileAt(const QByteArray &target, struct stat &old)
{
    if (::lstat(target.constData(), &old) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false; // the folder is looked at next
        throw errorFromErrno(errno);
    }
    if (!S_ISREG(old.st_mode))
        throw PlatformError(error::PathFileAccess);
    return true;
}

// A new file beside the one it will replace, removed unless it takes that
// file's place.
class TemporaryFile {
public:
    TemporaryFile(const QByteArray &target, mode_t mode)
    {
        static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        constexpr int Attempts = 100;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            QByteArray name = target + '.';
            for (int i = 0; i < 6; ++i)
                name.append(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
            fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                name_ = name;
                return;
            }
            if (errno != EEXIST)
                throw errorFromErrno(errno);
        }
        throw errorFromErrno(EEXIST);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return fd_; }

    void commit(const QByteArray &target)
    {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
            throw errorFromErrno(errno);
        if (::rename(name_.constData(), target.constData()) != 0)
            throw errorFromErrno(errno);
        name_.clear();
    }

private:
    int fd_ = -1;
    QByteArray name_;
};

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

// Creates a folder and its missing parents; an existing one is fine.
void makeFolders(const QByteArray &folder)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw PlatformError(error::PathNotFound);
        return;
    }
    const QByteArray parent = folderOf(folder);
    if (parent != folder)
        makeFolders(parent);
    // A new configuration folder is the user's alone.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        throw errorFromErrno(errno);
}

FileStamp stampFrom(const struct stat &st)
{
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

} // namespace

namespace {

// A regular file of at most `maxBytes`, open for reading, and its status.
int openRegularFile(const QString &path, std::int64_t maxBytes, struct stat &st)
{
    if (path.isEmpty())
        throw PlatformError(error::FileNotFound);
    const QByteArray native = nativeName(path);
    // Non-blocking so that a pipe named by mistake cannot hang the editor.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int e = errno;
        throw errorFromErrno(e, e == ENOENT && folderOfPathMissing(native));
    }
    if (::fstat(fd.get(), &st) != 0)
        throw errorFromErrno(errno);
    // A folder, a pipe or a device is not a text file: reading one would
    // fail, block or never end.
    if (!S_ISREG(st.st_mode))
        throw PlatformError(error::PathFileAccess);
    if (st.st_size > maxBytes)
        throw PlatformError(error::OutOfMemory);
    return fd.release();
}

class PosixFileReader : public FileReader {
public:
    PosixFileReader(int fd, const struct stat &st) : fd_(fd), size_(std::int64_t(st.st_size)), stamp_(stampFrom(st)) {}

    std::int64_t size() const override { return size_; }
    std::optional<FileStamp> stamp() const override { return stamp_; }

    qsizetype readAt(std::int64_t offset, char *into, qsizetype count) const override
    {
        qsizetype got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_.get(), into + got, size_t(count - got), off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw errorFromErrno(errno);
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }

private:
    Descriptor fd_;
    std::int64_t size_;
    FileStamp stamp_;
};

} // namespace

std::unique_ptr<FileReader> QtCoreFileSystem::openFile(const QString &path, std::int64_t maxBytes)
{
    struct stat st {};
    const int fd = openRegularFile(path, maxBytes, st);
    try {
        return std::make_unique<PosixFileReader>(fd, st);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        throw PlatformError(error::OutOfMemory);
    }
}

FileBytes QtCoreFileSystem::readFile(const QString &path, std::int64_t maxBytes)
{
    struct stat st {};
    const int fd = openRegularFile(path, maxBytes, st);
    const PosixFileReader reader(fd, st);

    FileBytes bytes;
    std::int64_t total = 0;
    try {
        // Until the end of the file, not its size: files of /proc report 0,
        // and a file may grow while it is read.
        for (;;) {
            const std::int64_t expected = reader.size() - total;
            const qsizetype want = expected >= FileBytes::BlockBytes ? FileBytes::BlockBytes
                                   : expected > 0                    ? qsizetype(expected)
                                                                     : qsizetype(65536);
            QByteArray block(want, Qt::Uninitialized);
            const qsizetype got = reader.readAt(total, block.data(), want);
            total += got;
            if (total > maxBytes)
                throw PlatformError(error::OutOfMemory);
            block.truncate(got);
            if (got > 0)
                bytes.blocks.push_back(std::move(block));
            if (got < want)
                return bytes;
        }
    } catch (const std::bad_alloc &) {
        throw PlatformError(error::OutOfMemory);
    }
}

FileStamp QtCoreFileSystem::replaceFile(const QString &path,
                                        const std::function<void(const ByteWriter &write)> &produce)
{
    const QByteArray target = finalTarget(nativeName(path));
    struct stat old {};
    const bool existed = replaceableFileAt(target, old);
    const QByteArray folder = folderOf(target);
    if (folderOfPathMissing(target))
        throw PlatformError(error::PathNotFound);
    // The temporary file needs a writable folder; writing in place instead
    // would lose the old text on a failure.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        throw errorFromErrno(errno);
    // Renaming over a file needs only the folder's permission; a file its
    // owner made read-only stays refused, as writing it in place would be.
    if (existed && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw errorFromErrno(errno);

    // Private until it has the old file's permissions; a new file gets the
    // usual ones, as the umask leaves them.
    TemporaryFile file(target, existed ? 0600 : 0666);
    const int fd = file.fd();
    if (existed) {
        // Owner and group where the system lets us; a group member saving
        // someone else's file cannot give it back, but keeps its group, so
        // that the group can still write it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
        }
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
                throw errorFromErrno(errno);
            }
            data += n;
            left -= n;
        }
    };
    produce(write); // a throw leaves the temporary file to be removed

    if (::fsync(fd) != 0)
        throw errorFromErrno(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        throw errorFromErrno(errno);
    // Whatever took the file's place meanwhile is looked at again: a pipe or
    // a device put there is not replaced either.
    struct stat now {};
    replaceableFileAt(target, now);
    file.commit(target);
    // Makes the new name itself durable; the data already is.
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return stampFrom(written);
}

std::optional<FileStamp> QtCoreFileSystem::stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(nativeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw errorFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return stampFrom(st);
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
    makeFolders(nativeName(folder));
}

} // namespace vell
