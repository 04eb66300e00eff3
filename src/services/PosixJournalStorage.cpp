/*
 * Stores journals as locked files in one private folder and finds again those whose process has
 * ended. A journal is created under a passing name, locked, then renamed; the object handed out
 * owns the descriptor, and the flock lasts as long as that descriptor stays open. The scan for
 * abandoned journals relies on this: a file it can lock has no running holder. A clone of the
 * document may lie beside a journal, found by adding an ending to the journal's current path.
 * Renames and removals are followed by a sync of the folder, so that the names last as well as the
 * bytes.
 */
#include "services/PosixJournalStorage.h"

#include "codecs/FileNames.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

// The scan tells files apart by these endings alone. "7-ab.journal.fresh" and "7-ab.journal.base"
// do not end in ".journal", so neither is taken for a journal.
const QByteArray Suffix = ".journal";
// A fresh journal being written aside, to replace one.
const QByteArray ReplacementSuffix = ".journal.fresh";
// A journal's clone of its document's file.
const QByteArray CloneSuffix = ".base";

// The error number comes by value, so a caller can read errno before the clean-up calls that may
// change it.
[[noreturn]] void fail(int errnum)
{
    throw errorFromErrno(errnum);
}

// Names are handled as the system's bytes throughout.
QByteArray folderOf(const QByteArray &path)
{
    // "/home/u" gives "/home"; "/home" and "/" both give "/", so a walk upward comes to rest at
    // the root.
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool isFolder(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a rename or removal in the folder last through a power cut. Failures are ignored: the
// change itself has already been made when this runs.
void syncFolder(const QByteArray &folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Up to `length` bytes, fewer only at the end of the file; from `at`, or
// from where the descriptor stands.
QByteArray readUpTo(int fd, qsizetype length, std::int64_t at = -1)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // One read may return less than was asked, so the loop goes on until the buffer is full or the
    // file ends. The buffer starts uninitialized; the final truncate cuts off whatever was not
    // filled.
    qsizetype got = 0;
    while (got < bytes.size()) {
        char *into = bytes.data() + got;
        const size_t want = size_t(bytes.size() - got);
        // pread leaves the descriptor's position alone, while read moves it on, which is what lets
        // readBlocks walk through a file.
        const ssize_t n = at < 0 ? ::read(fd, into, want) : ::pread(fd, into, want, off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// Closes a descriptor when it goes out of scope.
struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

// The whole rest of a file, in blocks of FileBytes::BlockBytes, the last
// one shorter.
void readBlocks(int fd, const std::function<void(QByteArray block)> &sink)
{
    for (;;) {
        QByteArray block = readUpTo(fd, FileBytes::BlockBytes);
        // A short block marks the end. A file of exactly two blocks needs a third, empty read to
        // find it, and that one is not handed to the sink; for an empty file the sink is not
        // called at all.
        const bool last = block.size() < FileBytes::BlockBytes;
        if (!block.isEmpty())
            sink(std::move(block));
        if (last)
            return;
    }
}

// Renames without ever replacing a file that is already there; names are
// taken in `dir`, or as they are with AT_FDCWD.
bool renameKeepingOthers(const QByteArray &from, const QByteArray &to, int dir = AT_FDCWD)
{
    // On a false return errno still tells why; setAside reads it to tell a name already taken
    // (EEXIST) from a real failure.
    if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a link cannot replace either.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) != 0)
        return false;
    ::unlinkat(dir, from.constData(), 0);
    return true;
}

// Owns its descriptor, hence no copies: two owners would close the same number twice. Reads go by
// offset and do not depend on one another.
class PosixSourceBytes : public SourceBytes {
public:
    explicit PosixSourceBytes(int fd) : fd_(fd) {}
    ~PosixSourceBytes() override { ::close(fd_); }
    PosixSourceBytes(const PosixSourceBytes &) = delete;
    PosixSourceBytes &operator=(const PosixSourceBytes &) = delete;

    QByteArray read(std::int64_t offset, std::int64_t length) override
    {
        return readUpTo(fd_, qsizetype(length), offset);
    }

private:
    int fd_;
};

// A regular file opened to read, never blocking on a pipe put in its place.
int openRegular(const QByteArray &native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Kept first, because isFolder calls stat, which may overwrite errno. The second argument
        // tells a missing folder from a missing file in a folder that exists.
        const int e = errno;
        throw errorFromErrno(e, e == ENOENT && !isFolder(folderOf(native)));
    }
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so the file checked is the one
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw PlatformError(error::PathFileAccess);
    }
    return fd;
}

// One journal held by this process. Closing fd_ gives up the lock; after remove() it is -1 and the
// methods that go through open() throw. path_ follows each rename, since the clone's name is built
// from it.
class PosixJournalFile : public JournalFile {
public:
    PosixJournalFile(int fd, const QByteArray &path) : fd_(fd), path_(path) {}
    // Only closes: the file stays on disk, and without the lock a later scan can take it.
    ~PosixJournalFile() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PosixJournalFile(const PosixJournalFile &) = delete;
    PosixJournalFile &operator=(const PosixJournalFile &) = delete;

    QString name() const override { return decodeFileName(baseName(path_)); }

    std::int64_t size() const override
    {
        struct stat st {};
        if (::fstat(open(), &st) != 0)
            fail(errno);
        return st.st_size;
    }

    // The offset must not be negative: readUpTo would take it as "from where the descriptor
    // stands".
    QByteArray read(std::int64_t offset, std::int64_t length) const override
    {
        return readUpTo(open(), qsizetype(length), offset);
    }

    void append(QByteArrayView bytes) override
    {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            // Both places that open a journal use O_APPEND, so each write lands at the current
            // end, also after a truncate. A write may take only part: of 10 bytes it may accept 6,
            // and the next round sends the other 4.
            const ssize_t n = ::write(open(), data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(errno);
            data += n;
            left -= n;
        }
    }

    void sync() override
    {
        if (::fdatasync(open()) != 0)
            fail(errno);
    }

    void truncate(std::int64_t length) override
    {
        if (::ftruncate(open(), off_t(length)) != 0)
            fail(errno);
    }

    // Answers false instead of throwing when no clone can be made, for instance on a file system
    // that cannot share blocks.
    bool cloneSource(const QString &path) override
    {
        const int source = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (source < 0)
            return false;
        struct stat st {};
        const QByteArray clone = path_ + CloneSuffix;
        bool made = false;
        if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode)) {
            // O_TRUNC empties an earlier clone of this journal, so a failed attempt leaves none
            // behind. O_NOFOLLOW refuses a symbolic link lying under the clone's name.
            const int fd = ::open(clone.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                // FICLONE makes the new file share the source's blocks instead of copying them.
                // The clone counts as made only once it has reached the disk.
                made = ::ioctl(fd, FICLONE, source) == 0 && ::fsync(fd) == 0;
                ::close(fd);
                if (!made)
                    ::unlink(clone.constData());
            }
        }
        ::close(source);
        if (made)
            syncFolder(folderOf(path_));
        return made;
    }

    void readClone(const std::function<void(QByteArray block)> &sink) const override
    {
        const int fd = ::open((path_ + CloneSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            fail(errno);
        // Closes the descriptor even when the sink throws.
        const ClosedAtEnd closer{fd};
        readBlocks(fd, sink);
    }

    std::unique_ptr<SourceBytes> openClone() const override
    {
        const int fd = ::open((path_ + CloneSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            fail(errno);
        return std::make_unique<PosixSourceBytes>(fd);
    }

    void remove() override
    {
        // The journal goes before its clone: an end between the two leaves a lone clone, which
        // takeAbandoned deletes. The other order could leave a journal without the clone it refers
        // to. If this unlink fails, the object stays open and usable.
        if (::unlink(path_.constData()) != 0 && errno != ENOENT)
            fail(errno);
        ::unlink((path_ + CloneSuffix).constData());
        ::close(std::exchange(fd_, -1));
        // So that a power cut cannot bring back a journal whose text was
        // saved or dropped.
        syncFolder(folderOf(path_));
    }

    void replace(JournalFile &old) override
    {
        // The reference cast throws if `old` is some other kind of journal.
        auto &other = dynamic_cast<PosixJournalFile &>(old);
        // Called only for its check, so that a journal already removed is not renamed.
        open();
        // A single rename, so the name leads to either the whole old journal or the whole new one.
        // Afterwards `old` still holds its descriptor, but its path_ names this file. A clone
        // beside the old name stays there and goes with this journal from now on.
        if (::rename(path_.constData(), other.path_.constData()) != 0)
            fail(errno);
        path_ = other.path_;
        syncFolder(folderOf(path_));
    }

    void setAside() override
    {
        // "7-ab.journal" becomes "7-ab.unreadable", or "7-ab.unreadable.1" if that is taken, and
        // so on. The new name no longer ends in ".journal", so later scans pass it over, and its
        // clone, renamed along with it, is not swept away either.
        QByteArray stem = path_;
        if (stem.endsWith(Suffix))
            stem.chop(Suffix.size());
        stem += ".unreadable";
        for (int n = 0;; ++n) {
            const QByteArray to = n == 0 ? stem : stem + '.' + QByteArray::number(n);
            if (renameKeepingOthers(path_, to)) {
                ::rename((path_ + CloneSuffix).constData(), (to + CloneSuffix).constData());
                path_ = to;
                syncFolder(folderOf(path_));
                return;
            }
            if (errno != EEXIST)
                fail(errno);
        }
    }

private:
    // Opens nothing: hands out the descriptor, or throws once the journal has been removed.
    int open() const
    {
        if (fd_ < 0)
            throw PlatformError(error::PathFileAccess);
        return fd_;
    }

    int fd_;
    QByteArray path_;
};

} // namespace

// Touches no disk; the folder is made by the first create. native_ is computed from folder_, so
// folder_ must stay declared before it.
PosixJournalStorage::PosixJournalStorage(const QString &folder, uid_t owner)
    : folder_(QDir::cleanPath(folder)), native_(encodeFileName(folder_)), owner_(owner)
{
}

int PosixJournalStorage::openFolder() const
{
    // The caller owns the returned descriptor. Checking and using the same descriptor means that a
    // folder swapped in under the name later is not the one used.
    const int dir = ::open(native_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (errno == ENOENT)
            return -1;
        fail(errno);
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0) {
        const int e = errno;
        ::close(dir);
        fail(e);
    }
    // Another's folder: whatever lies there may have been put there for this
    // user to take as their own text.
    bool mine = st.st_uid == owner_;
    // 077 covers the rights of group and others: 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0 and is not touched.
    if (mine && (st.st_mode & 077) != 0)
        mine = ::fchmod(dir, 0700) == 0;
    if (!mine) {
        ::close(dir);
        throw PlatformError(error::PermissionDenied);
    }
    return dir;
}

void PosixJournalStorage::makeFolder()
{
    // The missing folders, outermost first; each is made for the user alone.
    std::vector<QByteArray> missing;
    for (QByteArray f = native_; !isFolder(f); f = folderOf(f)) {
        struct stat st {};
        // Something exists here but is no folder, so nothing can be made below it. The test for
        // "/" also ends the walk, as folderOf gives the root back for itself.
        if (::stat(f.constData(), &st) == 0 || f == "/")
            fail(ENOTDIR);
        missing.insert(missing.begin(), f);
    }
    for (const QByteArray &f : missing) {
        // EEXIST is accepted because another process may have made the folder since the walk.
        if (::mkdir(f.constData(), 0700) != 0 && errno != EEXIST)
            fail(errno);
        // Whatever the umask took away.
        ::chmod(f.constData(), 0700);
    }
}

std::unique_ptr<JournalFile> PosixJournalStorage::create()
{
    return make(Suffix);
}

std::unique_ptr<JournalFile> PosixJournalStorage::createReplacement()
{
    return make(ReplacementSuffix);
}

std::unique_ptr<JournalFile> PosixJournalStorage::make(const QByteArray &suffix)
{
    makeFolder();
    const int dir = openFolder();
    if (dir < 0)
        fail(ENOENT);
    const ClosedAtEnd closer{dir};
    // The process number in decimal, a dash, then 64 random bits in hexadecimal.
    const QByteArray name = QByteArray::number(::getpid()) + '-' +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16) + suffix;
    // Made and locked under a name that no start looks at, then renamed; in
    // the folder just checked, whatever its name leads to meanwhile.
    const QByteArray making = name + ".new";
    const int fd =
        ::openat(dir, making.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail(errno);
    // Takes the error number as an argument because unlinkat and close may change errno before it
    // is thrown.
    const auto giveUp = [&](int errnum) {
        ::unlinkat(dir, making.constData(), 0);
        ::close(fd);
        fail(errnum);
    };
    // The umask may have taken bits away from the mode given to openat.
    if (::fchmod(fd, 0600) != 0)
        giveUp(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        giveUp(errno);
    if (!renameKeepingOthers(making, name, dir))
        giveUp(errno);
    ::fsync(dir);
    return std::make_unique<PosixJournalFile>(fd, native_ + '/' + name);
}

// Each journal returned is already locked by this process, most recently changed first. Any
// failure to open the folder gives an empty list rather than an error.
std::vector<std::unique_ptr<JournalFile>> PosixJournalStorage::takeAbandoned()
{
    struct Taken {
        timespec changed;
        QByteArray name;
        std::unique_ptr<JournalFile> file;
    };
    std::vector<Taken> taken;
    int folder = -1;
    try {
        folder = openFolder();
    } catch (const PlatformError &) {
        return {}; // another's: nothing in it is the user's text
    }
    if (folder < 0)
        return {};
    // On success the stream takes over the descriptor: closedir closes it, and the loop may use
    // `folder` until then.
    DIR *dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return {};
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(ReplacementSuffix)) {
            // A fresh journal whose writer died before it replaced the old:
            // the old one holds the text.
            const int fd = ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            struct stat st {};
            // Getting the lock shows that the writer is gone; a fresh journal still being filled
            // is left alone.
            if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == owner_ && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(folder, name.constData(), 0);
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        if (name.endsWith(Suffix + CloneSuffix)) {
            // A clone whose journal is gone: its editor ended between the two.
            struct stat st {};
            // "7-ab.journal.base" gives "7-ab.journal". Only ENOENT counts as gone; after any
            // other failure the clone is kept.
            const QByteArray journal = name.chopped(CloneSuffix.size());
            if (::fstatat(folder, journal.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                ::unlinkat(folder, name.constData(), 0);
            continue;
        }
        if (!name.endsWith(Suffix) || name.size() == Suffix.size())
            continue;
        const QByteArray path = native_ + '/' + name;
        // Opened like a new journal, for reading and appending, so that it can be carried on with.
        const int fd = ::openat(folder, name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // The name is looked up again once the lock is held. Between the openat and the lock, a
        // replace() may have put another file under it; the descriptor would then lead to the old
        // one, which shows as a different inode.
        struct stat byName {};
        // Another's: never offered as the user's text. Held: its editor
        // still runs. Gone or renamed since it was listed: its editor just
        // ended it.
        const bool free = ::fstat(fd, &st) == 0 && st.st_uid == owner_ && S_ISREG(st.st_mode) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0 && st.st_nlink > 0 &&
                          ::fstatat(folder, name.constData(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
                          byName.st_ino == st.st_ino && byName.st_dev == st.st_dev;
        if (!free) {
            ::close(fd);
            continue;
        }
        taken.push_back({st.st_mtim, name, std::make_unique<PosixJournalFile>(fd, path)});
    }
    ::closedir(dir);
    std::sort(taken.begin(), taken.end(), [](const Taken &a, const Taken &b) {
        if (a.changed.tv_sec != b.changed.tv_sec)
            return a.changed.tv_sec > b.changed.tv_sec;
        if (a.changed.tv_nsec != b.changed.tv_nsec)
            return a.changed.tv_nsec > b.changed.tv_nsec;
        // Equal times are settled by name, so the order does not depend on how the folder lists
        // its entries.
        return a.name < b.name;
    });
    std::vector<std::unique_ptr<JournalFile>> files;
    for (Taken &t : taken)
        files.push_back(std::move(t.file));
    return files;
}

std::unique_ptr<SourceBytes> PosixJournalStorage::openSource(const QString &path)
{
    if (path.isEmpty())
        throw PlatformError(error::FileNotFound);
    return std::make_unique<PosixSourceBytes>(openRegular(encodeFileName(path)));
}

// Hands the file over block by block and closes it before returning, whereas openSource leaves it
// open in the object it returns.
void PosixJournalStorage::readSource(const QString &path, const std::function<void(QByteArray block)> &sink)
{
    if (path.isEmpty())
        throw PlatformError(error::FileNotFound);
    const QByteArray native = encodeFileName(path);
    // Non-blocking: a pipe put in the file's place must not hang the copy.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        throw errorFromErrno(e, e == ENOENT && !isFolder(folderOf(native)));
    }
    const ClosedAtEnd closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode))
        throw PlatformError(error::PathFileAccess);
    readBlocks(fd, sink);
}

} // namespace vell
