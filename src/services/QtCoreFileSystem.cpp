#include "services/QtCoreFileSystem.h"

#include "codecs/FileNames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
            fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
    const QByteArray &name() const { return name_; }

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

// Straight to the descriptor from where it stands, so that a failure keeps
// its cause. The bytes start for the disk as they
// are written, and no more than 256 MiB wait for it: the flush at the end
// then has little left to do, and on a slow disk the save's progress is the
// disk's (the final flush of gigabytes would otherwise take minutes that
// nothing shows and nothing can stop). Where the system cannot do that,
// the final flush does it all, as before.
ByteWriter writerTo(int fd)
{
    constexpr off_t Window = off_t(8) << 20;
    constexpr off_t Far = 32 * Window;
    struct Behind {
        off_t written = 0;
        off_t flushed = 0; // asked to go to the disk up to here
    };
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    auto behind = std::make_shared<Behind>(Behind{start < 0 ? 0 : start, start < 0 ? 0 : start});
    return [fd, behind](QByteArrayView bytes) {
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
            behind->written += n;
        }
        while (behind->written - behind->flushed >= Window) {
            // This window starts for the disk; the one far behind is waited
            // for, which a disk that keeps up has long written.
            ::sync_file_range(fd, behind->flushed, Window, SYNC_FILE_RANGE_WRITE);
            if (behind->flushed >= Far)
                ::sync_file_range(fd, behind->flushed - Far, Window,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            behind->flushed += Window;
        }
    };
}

// Gives the new file at `fd` what the old one had besides its bytes: owner
// and group, permissions and access lists, extended attributes, as `cp -p`
// does. False when any of it cannot be given.
bool carryOver(const QByteArray &oldPath, const struct stat &old, const TemporaryFile &file)
{
    const int fd = file.fd();
    // First: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    Descriptor source(::open(oldPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) {
        // Unreadable: its attributes cannot be read either, unless it has
        // none to give.
        const ssize_t names = ::llistxattr(oldPath.constData(), nullptr, 0);
        return ::fchmod(fd, old.st_mode & 07777) == 0 && (names == 0 || (names < 0 && errno == ENOTSUP));
    }
    struct stat same {};
    if (::fstat(source.get(), &same) != 0 || same.st_dev != old.st_dev || same.st_ino != old.st_ino)
        return false;
    // The mode with the access lists; the other attributes by the rules of
    // /etc/xattr.conf, which leave the lists to the first call.
    return ::perm_copy_fd(oldPath.constData(), source.get(), file.name().constData(), fd, nullptr) == 0 &&
           ::attr_copy_fd(oldPath.constData(), source.get(), file.name().constData(), fd, nullptr, nullptr) == 0;
}

// Writes `produce`'s bytes over the file itself, which stays the same file
// with all it has. The bytes go to a copy first, beside the file or in the
// temporary folder, and reach the disk there before the first byte goes
// into the file: a failure or a refusal in `produce` leaves the file as it
// was; a failure while the file is written is this save's error, with the
// text still in the copy until then, and in the editor.
FileStamp writeInPlace(const QByteArray &target, const struct stat &old,
                       const std::function<void(const ByteWriter &write)> &produce)
{
    std::optional<TemporaryFile> copy;
    try {
        copy.emplace(target, 0600);
    } catch (const PlatformError &) {
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        copy.emplace(QFile::encodeName(QDir::tempPath()) + '/' + name, 0600);
    }
    produce(writerTo(copy->fd()));
    if (::fsync(copy->fd()) != 0)
        throw errorFromErrno(errno);
    const off_t size = ::lseek(copy->fd(), 0, SEEK_CUR);

    Descriptor file(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw errorFromErrno(errno);
    struct stat now {};
    if (::fstat(file.get(), &now) != 0)
        throw errorFromErrno(errno);
    // Another file put in its place meanwhile is not written.
    if (!S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        throw PlatformError(error::PathFileAccess);
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    const ByteWriter write = writerTo(file.get());
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(copy->fd(), buffer.data(), size_t(buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw errorFromErrno(n < 0 ? errno : EIO);
        write(QByteArrayView(buffer.constData(), n));
        at += n;
    }
    if (::ftruncate(file.get(), size) != 0 || ::fsync(file.get()) != 0 || ::fstat(file.get(), &now) != 0)
        throw errorFromErrno(errno);
    return stampFrom(now);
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
    const bool folderTakesFiles = ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    const int folderRefusal = errno;
    // Renaming over a file needs only the folder's permission; a file its
    // owner made read-only stays refused, as writing it in place would be.
    if (existed && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw errorFromErrno(errno);
    if (!existed && !folderTakesFiles)
        throw errorFromErrno(folderRefusal);
    // A new file renamed over this one would not be it: its other names
    // would keep the old text, and no new file can be made beside it.
    if (existed && (old.st_nlink > 1 || !folderTakesFiles))
        return writeInPlace(target, old, produce);

    // Private until it has the old file's permissions; a new file gets the
    // usual ones, as the umask leaves them.
    std::optional<TemporaryFile> file(std::in_place, target, existed ? 0600 : 0666);
    if (existed && !carryOver(target, old, *file)) {
        // Its owner, group, access list or attributes cannot be given back.
        file.reset();
        return writeInPlace(target, old, produce);
    }
    const int fd = file->fd();
    produce(writerTo(fd)); // a throw leaves the temporary file to be removed
    if (::fsync(fd) != 0)
        throw errorFromErrno(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        throw errorFromErrno(errno);
    // Whatever took the file's place meanwhile is looked at again: a pipe or
    // a device put there is not replaced either.
    struct stat now {};
    replaceableFileAt(target, now);
    file->commit(target);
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
