// The real file system, in folders of the test's own.

#include "platform/QtCoreFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

constexpr std::int64_t Unlimited = std::int64_t(1) << 40;

// Root reads and writes through any permission; the checks that need a
// refusal run with the identity of an ordinary user.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() == 0) {
            switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        }
    }
    ~AsOrdinaryUser()
    {
        if (switched_) {
            [[maybe_unused]] int a = ::seteuid(0);
            [[maybe_unused]] int b = ::setegid(0);
        }
    }
    bool refusalsApply() const { return ::geteuid() != 0; }

private:
    bool switched_ = false;
};

class RealFileSystem : public ::testing::Test {
protected:
    RealFileSystem()
    {
        // Open to the ordinary user that some checks run as.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static void write(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    static QByteArray read(const QString &p)
    {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p.toStdString();
        return f.readAll();
    }

    int errorOfRead(const QString &p, std::int64_t maxBytes = Unlimited)
    {
        try {
            fs.readFile(p, maxBytes);
        } catch (const PlatformError &e) {
            return e.number();
        }
        return 0;
    }

    int errorOfReplace(const QString &p, const QByteArray &bytes)
    {
        try {
            fs.replaceFile(p, [&](const ByteWriter &w) { w(bytes); });
        } catch (const PlatformError &e) {
            return e.number();
        }
        return 0;
    }

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QtCoreFileSystem fs;
};

TEST_F(RealFileSystem, ReadsEveryByte)
{
    QByteArray bytes;
    for (int i = 0; i < 3 * 65536 + 7; ++i)
        bytes.append(char(i * 7));
    write(path("a.txt"), bytes);
    EXPECT_EQ(fs.readFile(path("a.txt"), Unlimited).joined(), bytes);
    write(path("empty.txt"), {});
    EXPECT_TRUE(fs.readFile(path("empty.txt"), Unlimited).blocks.empty());
}

// Blocks of a fixed size, so that the reader can let go of each in turn.
TEST_F(RealFileSystem, ReadsInBlocks)
{
    const qsizetype block = FileBytes::BlockBytes;
    QByteArray bytes(2 * block + 5, 'x');
    bytes[block] = 'y';
    write(path("big.txt"), bytes);
    const FileBytes read = fs.readFile(path("big.txt"), Unlimited);
    ASSERT_EQ(read.blocks.size(), 3u);
    EXPECT_EQ(read.blocks[0].size(), block);
    EXPECT_EQ(read.blocks[1].size(), block);
    EXPECT_EQ(read.blocks[2].size(), 5);
    EXPECT_EQ(read.blocks[1][0], 'y');
    EXPECT_EQ(read.size(), bytes.size());
    write(path("exact.txt"), QByteArray(block, 'z'));
    EXPECT_EQ(fs.readFile(path("exact.txt"), Unlimited).blocks.size(), 1u);
    EXPECT_EQ(errorOfRead(path("big.txt"), 2 * block + 4), 7);
}

// Files of /proc report a size of 0 and hold text all the same.
TEST_F(RealFileSystem, ReadsAFileThatReportsNoSize)
{
    const QByteArray status = fs.readFile(QStringLiteral("/proc/self/status"), Unlimited).joined();
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
}

TEST_F(RealFileSystem, ReadFailuresCarryTheirNumbers)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("folder")).constData(), 0755), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);
    write(path("plain"), "x");
    write(path("big"), QByteArray(1000, 'b'));
    struct Row {
        const char *name;
        QString path;
        std::int64_t maxBytes;
        int number;
    };
    const Row rows[] = {
        {"missing file", path("none.txt"), Unlimited, 53},
        {"missing folder", path("nofolder/none.txt"), Unlimited, 76},
        {"a file as a folder", path("plain/x.txt"), Unlimited, 76},
        {"a folder", path("folder"), Unlimited, 75},
        {"a pipe does not block", path("pipe"), Unlimited, 75},
        {"larger than allowed", path("big"), 999, 7},
        {"exactly as large as allowed", path("big"), 1000, 0},
        {"empty name", QString(), Unlimited, 53},
    };
    for (const Row &r : rows)
        EXPECT_EQ(errorOfRead(r.path, r.maxBytes), r.number) << r.name;
}

TEST_F(RealFileSystem, AnUnreadableFileIsPermissionDenied)
{
    write(path("secret"), "x");
    ::chmod(QFile::encodeName(path("secret")).constData(), 0);
    AsOrdinaryUser user;
    if (!user.refusalsApply())
        GTEST_SKIP() << "cannot take an ordinary user's identity";
    EXPECT_EQ(errorOfRead(path("secret")), 70);
}

TEST_F(RealFileSystem, ReplacingCreatesAndReplacesWholeFiles)
{
    EXPECT_EQ(errorOfReplace(path("new.txt"), "abc"), 0);
    EXPECT_EQ(read(path("new.txt")), QByteArray("abc"));
    EXPECT_EQ(errorOfReplace(path("new.txt"), "x"), 0);
    EXPECT_EQ(read(path("new.txt")), QByteArray("x"));
    EXPECT_EQ(errorOfReplace(path("new.txt"), {}), 0);
    EXPECT_EQ(QFileInfo(path("new.txt")).size(), 0);
    EXPECT_EQ(entries(), QStringList{"new.txt"}); // no temporary file left behind
}

TEST_F(RealFileSystem, AnExistingFileKeepsItsPermissions)
{
    write(path("p.txt"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("p.txt")).constData(), 0640), 0);
    ASSERT_EQ(errorOfReplace(path("p.txt"), "new"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("p.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(path("p.txt")), QByteArray("new"));
}

TEST_F(RealFileSystem, ASymbolicLinkStaysAndItsTargetIsReplaced)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("real")).constData(), 0755), 0);
    write(path("real/target.txt"), "old");
    ASSERT_TRUE(QFile::link(QStringLiteral("real/target.txt"), path("link.txt")));
    ASSERT_EQ(errorOfReplace(path("link.txt"), "new"), 0);
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(read(path("real/target.txt")), QByteArray("new"));
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"target.txt"});
}

TEST_F(RealFileSystem, AFailingProducerLeavesTheOldFile)
{
    write(path("keep.txt"), "old");
    EXPECT_THROW(fs.replaceFile(path("keep.txt"),
                                [](const ByteWriter &w) {
                                    w("half of the new");
                                    throw fileError(error::DiskFull);
                                }),
                 PlatformError);
    EXPECT_EQ(read(path("keep.txt")), QByteArray("old"));
    EXPECT_EQ(entries(), QStringList{"keep.txt"});
}

TEST_F(RealFileSystem, ReplaceFailuresCarryTheirNumbers)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("folder")).constData(), 0755), 0);
    write(path("plain"), "x");
    struct Row {
        const char *name;
        QString path;
        int number;
    };
    const Row rows[] = {
        {"a folder", path("folder"), 75},
        {"missing folder", path("nofolder/a.txt"), 76},
        {"a file as a folder", path("plain/a.txt"), 76},
        {"empty name", QString(), 64},
    };
    for (const Row &r : rows)
        EXPECT_EQ(errorOfReplace(r.path, "x"), r.number) << r.name;
    EXPECT_EQ(read(path("plain")), QByteArray("x"));
}

TEST_F(RealFileSystem, AReadOnlyFolderRefusesAndTheOldFileStays)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("ro")).constData(), 0777), 0);
    write(path("ro/a.txt"), "old");
    ::chmod(QFile::encodeName(path("ro/a.txt")).constData(), 0666);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
    int number = 0;
    {
        AsOrdinaryUser user;
        if (!user.refusalsApply())
            GTEST_SKIP() << "cannot take an ordinary user's identity";
        // The file itself is writable: writing it in place would succeed,
        // and lose it on a failure half-way.
        number = errorOfReplace(path("ro/a.txt"), "new");
    }
    EXPECT_EQ(number, 70);
    EXPECT_EQ(read(path("ro/a.txt")), QByteArray("old"));
}

TEST_F(RealFileSystem, AReadOnlyFileIsNotReplaced)
{
    write(path("ro.txt"), "old");
    ::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444);
    if (::geteuid() == 0) { // the ordinary user's own file
        ASSERT_EQ(::chown(QFile::encodeName(path("ro.txt")).constData(), 65534, 65534), 0);
    }
    int number = 0;
    {
        AsOrdinaryUser user;
        if (!user.refusalsApply())
            GTEST_SKIP() << "cannot take an ordinary user's identity";
        number = errorOfReplace(path("ro.txt"), "new");
    }
    EXPECT_EQ(number, 70);
    EXPECT_EQ(read(path("ro.txt")), QByteArray("old"));
}

// A small file system of its own, filled up for real.
TEST_F(RealFileSystem, AFullDiskIsReportedAndTheOldFileStays)
{
    const QString mountPoint = path("small");
    ASSERT_EQ(::mkdir(QFile::encodeName(mountPoint).constData(), 0755), 0);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vell-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    const QString file = mountPoint + QStringLiteral("/a.txt");
    write(file, "old");
    const int number = errorOfReplace(file, QByteArray(1024 * 1024, 'n'));
    EXPECT_EQ(number, 61);
    EXPECT_EQ(read(file), QByteArray("old"));
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    ::umount(QFile::encodeName(mountPoint).constData());
}

TEST_F(RealFileSystem, MakePathCreatesPrivateFolders)
{
    const QString folder = path("home/.config");
    fs.makePath(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs.makePath(folder); // already there
    write(path("file"), "x");
    EXPECT_THROW(fs.makePath(path("file")), PlatformError);
}

// An address-space limit leaves less room than the machine has.
TEST_F(RealFileSystem, AvailableMemoryHeedsAnAddressSpaceLimit)
{
    const std::int64_t free = fs.availableMemory();
    ASSERT_GT(free, 0);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
    const QByteArray status = read(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("VmSize:");
    ASSERT_GE(at, 0);
    const std::int64_t mapped =
        status.mid(at + 7, status.indexOf('\n', at) - at - 7).trimmed().split(' ')[0].toLongLong() * 1024;
    const std::int64_t room = 64 << 20;
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(mapped + room);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    const std::int64_t limited = fs.availableMemory();
    ::setrlimit(RLIMIT_AS, &old);
    EXPECT_LE(limited, room);
    EXPECT_GT(limited, room / 2);
}

} // namespace
} // namespace vell
