// The real file system, in folders of the test's own.

#include "codecs/FileNames.h"
#include "services/QtCoreFileSystem.h"

#include "ByteNamedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vell {
namespace {

// The cast comes before the shift because 1 << 40 would overflow an int. The result is 1 TiB, far
// above the size of any file made here, so the limit plays no part in the tests that pass it.
constexpr std::int64_t Unlimited = std::int64_t(1) << 40;

// Both ids are unlike root's and unlike SharedGroup, so a file's owner and group show which
// identity it was given.
constexpr uid_t OrdinaryUser = 65534;
constexpr gid_t OrdinaryGroup = 65534;
// A group the ordinary user can be made a member of.
constexpr gid_t SharedGroup = 64000;

// Root reads and writes through any permission; the checks that need a
// refusal run with the identity of an ordinary user, a member of `member`
// when one is given.
class AsOrdinaryUser {
public:
    // The order matters: setgroups and setegid need root's privilege, so the effective user id is
    // given up last. Only effective ids change; the real id stays root's, which lets the
    // destructor return. Without root nothing is switched, and the process goes on as the user it
    // already is.
    explicit AsOrdinaryUser(std::optional<gid_t> member = std::nullopt)
    {
        if (::geteuid() != 0)
            return;
        // Called with a size of 0, getgroups only counts. The second call fills the vector, and
        // the list counts as saved only if both calls agree.
        const int count = ::getgroups(0, nullptr);
        groups_.resize(std::max(count, 0));
        groupsSaved_ = count >= 0 && ::getgroups(count, groups_.data()) == count;
        // A group list that could not be saved could not be put back either, so membership is not
        // taken on and the identity stays as it was.
        if (member && !(groupsSaved_ && ::setgroups(1, &*member) == 0))
            return;
        switched_ = ::setegid(OrdinaryGroup) == 0 && ::seteuid(OrdinaryUser) == 0;
    }
    // Runs the constructor's steps backwards: the user id returns to 0 first, since restoring the
    // group and the group list needs the privilege that comes with it.
    ~AsOrdinaryUser()
    {
        if (switched_) {
            [[maybe_unused]] int a = ::seteuid(0);
            [[maybe_unused]] int b = ::setegid(0);
        }
        if (groupsSaved_) {
            [[maybe_unused]] int c = ::setgroups(groups_.size(), groups_.data());
        }
    }
    // Asks the system instead of reading switched_, so it is also true when the tests were started
    // by an ordinary user and no switch was needed. False means still root; the callers then skip.
    bool refusalsApply() const { return ::geteuid() != 0; }

private:
    bool switched_ = false;
    bool groupsSaved_ = false;
    std::vector<gid_t> groups_;
};

QByteArray native(const QString &path)
{
    return encodeFileName(path);
}

// Uses lstat, so a symbolic link is described itself and not its target. The check is an EXPECT
// because ASSERT returns without a value, which a function with a result cannot do.
struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(native(path).constData(), &st), 0) << path.toStdString();
    return st;
}

ino_t inodeOf(const QString &path)
{
    return statOf(path).st_ino;
}

// What a file is besides its bytes and its name.
struct FileLooks {
    ino_t inode = 0; // not compared: a rename gives another
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    QByteArray acl;
    std::vector<std::pair<QByteArray, QByteArray>> attributes;

    bool operator==(const FileLooks &o) const
    {
        return owner == o.owner && group == o.group && mode == o.mode && links == o.links && acl == o.acl &&
               attributes == o.attributes;
    }
};

void PrintTo(const FileLooks &l, std::ostream *os)
{
    *os << "owner " << l.owner << " group " << l.group << " mode " << std::oct << l.mode << std::dec << " links "
        << l.links << " acl " << l.acl.toStdString();
    for (const auto &[name, value] : l.attributes)
        *os << " " << name.toStdString() << "=" << value.toStdString();
}

FileLooks looksOf(const QString &path)
{
    const QByteArray name = native(path);
    const struct stat st = statOf(path);
    FileLooks looks{st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, {}, {}};
    if (acl_t acl = ::acl_get_file(name.constData(), ACL_TYPE_ACCESS)) {
        char *text = ::acl_to_text(acl, nullptr);
        looks.acl = text;
        ::acl_free(text);
        ::acl_free(acl);
    }
    QByteArray names(4096, '\0');
    const ssize_t n = ::llistxattr(name.constData(), names.data(), size_t(names.size()));
    for (const QByteArray &attribute : names.left(n > 0 ? n : 0).split('\0')) {
        if (attribute.isEmpty() || attribute.startsWith("system.posix_acl"))
            continue;
        QByteArray value(4096, '\0');
        const ssize_t v = ::lgetxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        looks.attributes.emplace_back(attribute, value.left(v > 0 ? v : 0));
    }
    std::sort(looks.attributes.begin(), looks.attributes.end());
    return looks;
}

// Gives each test a fresh temporary folder and the file system under test. Files are prepared and
// checked through QFile or raw system calls, so a mistake in the tested code cannot hide itself;
// the errorOf helpers turn a thrown PlatformError into its number, so that cases can be compared
// in tables.
class RealFileSystem : public ::testing::Test {
protected:
    RealFileSystem()
    {
        // Open to the ordinary user that some checks run as.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A failed ASSERT leaves only this helper, not the test that called it. The file is flushed
    // and closed when f goes out of scope.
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

    // Returns 0 when nothing is thrown, so a table row can expect success with 0. An exception of
    // another type is not caught here and fails the test.
    int errorOfRead(const QString &p, std::int64_t maxBytes = Unlimited)
    {
        try {
            fs.readFile(p, maxBytes);
        } catch (const PlatformError &e) {
            return e.number();
        }
        return 0;
    }

    // The producer hands over all the bytes in one call. Tests that need to act half-way through a
    // save call replaceFile themselves with their own producer.
    int errorOfReplace(const QString &p, const QByteArray &bytes)
    {
        try {
            fs.replaceFile(p, [&](const ByteWriter &w) { w(bytes); });
        } catch (const PlatformError &e) {
            return e.number();
        }
        return 0;
    }

    // Hidden names are included so that a temporary file beginning with a dot would show up as
    // well.
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared first because emptied is initialised from its path. Members are destroyed in
    // reverse order, so emptied goes while the folder object still exists.
    QTemporaryDir dir;
    EmptiedAtTheEnd emptied{dir.path()};
    QtCoreFileSystem fs;
};

TEST_F(RealFileSystem, ReadsEveryByte)
{
    QByteArray bytes;
    // 196615 bytes, which is no multiple of 65536. Since 7 and 256 share no factor, i * 7 runs
    // through all 256 byte values, zero and line ends included, so nothing may be translated or
    // cut short.
    for (int i = 0; i < 3 * 65536 + 7; ++i)
        bytes.append(char(i * 7));
    write(path("a.txt"), bytes);
    EXPECT_EQ(fs.readFile(path("a.txt"), Unlimited).joined(), bytes);
    write(path("empty.txt"), {});
    // An empty file gives no block at all, not one block of length 0.
    EXPECT_TRUE(fs.readFile(path("empty.txt"), Unlimited).blocks.empty());
}

// Blocks of a fixed size, so that the reader can let go of each in turn.
TEST_F(RealFileSystem, ReadsInBlocks)
{
    const qsizetype block = FileBytes::BlockBytes;
    QByteArray bytes(2 * block + 5, 'x');
    // Index block is the first byte after the first block, so the mark must turn up as byte 0 of
    // the second. A byte lost or doubled at the boundary would move it.
    bytes[block] = 'y';
    write(path("big.txt"), bytes);
    const FileBytes read = fs.readFile(path("big.txt"), Unlimited);
    ASSERT_EQ(read.blocks.size(), 3u);
    EXPECT_EQ(read.blocks[0].size(), block);
    EXPECT_EQ(read.blocks[1].size(), block);
    EXPECT_EQ(read.blocks[2].size(), 5);
    EXPECT_EQ(read.blocks[1][0], 'y');
    EXPECT_EQ(read.size(), bytes.size());
    // A file that ends exactly on a block boundary must not gain an empty block at the end.
    write(path("exact.txt"), QByteArray(block, 'z'));
    EXPECT_EQ(fs.readFile(path("exact.txt"), Unlimited).blocks.size(), 1u);
    // The file holds 2 * block + 5 bytes, one more than allowed here.
    EXPECT_EQ(errorOfRead(path("big.txt"), 2 * block + 4), 7);
}

// Files of /proc report a size of 0 and hold text all the same.
TEST_F(RealFileSystem, ReadsAFileThatReportsNoSize)
{
    // A reader that trusted the reported size would stop after 0 bytes; this one has to read on
    // until the end.
    const QByteArray status = fs.readFile(QStringLiteral("/proc/self/status"), Unlimited).joined();
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
}

TEST_F(RealFileSystem, ReadFailuresCarryTheirNumbers)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("folder")).constData(), 0755), 0);
    // Opening a pipe for reading normally waits for a writer, and none ever comes here: a blocking
    // open would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);
    write(path("plain"), "x");
    write(path("big"), QByteArray(1000, 'b'));
    struct Row {
        const char *name;
        QString path;
        std::int64_t maxBytes;
        int number;
    };
    // 53 and 76 tell a missing last name from a folder on the way that is missing or is no folder.
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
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
    // Taken on only after the file is prepared. It lasts to the end of the test body, also when
    // the test is skipped, so the fixture is torn down with the first identity again. Mode 0
    // refuses the owner too, so the check holds when no switch was needed.
    AsOrdinaryUser user;
    if (!user.refusalsApply())
        GTEST_SKIP() << "cannot take an ordinary user's identity";
    EXPECT_EQ(errorOfRead(path("secret")), 70);
}

TEST_F(RealFileSystem, ReplacingCreatesAndReplacesWholeFiles)
{
    EXPECT_EQ(errorOfReplace(path("new.txt"), "abc"), 0);
    EXPECT_EQ(read(path("new.txt")), QByteArray("abc"));
    // The mask can only be read by setting another, so it is set to 0 and put straight back. A
    // mask of 022, for example, makes the expected mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(statOf(path("new.txt")).st_mode & 07777, 0666u & ~mask); // the usual permissions
    // Shorter than the "abc" before it: had the old bytes been written over without truncation,
    // "xbc" would remain.
    EXPECT_EQ(errorOfReplace(path("new.txt"), "x"), 0);
    EXPECT_EQ(read(path("new.txt")), QByteArray("x"));
    EXPECT_EQ(errorOfReplace(path("new.txt"), {}), 0);
    EXPECT_EQ(QFileInfo(path("new.txt")).size(), 0);
    EXPECT_EQ(entries(), QStringList{"new.txt"}); // no temporary file left behind
}

TEST_F(RealFileSystem, AnExistingFileKeepsItsPermissions)
{
    write(path("p.txt"), "old");
    // A mode that a new file would not get under the common mask 022, which gives 0644, so
    // permissions that were not carried over would be noticed.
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
    // The target is relative to the link's folder, not to the working directory, so it has to be
    // resolved from there.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/target.txt"), path("link.txt")));
    ASSERT_EQ(errorOfReplace(path("link.txt"), "new"), 0);
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(read(path("real/target.txt")), QByteArray("new"));
    // Looks in the target's folder, hidden names included, for anything left beside the replaced
    // file.
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"target.txt"});
}

// Replaced by a rename or written in place (a second name), alike: the
// new bytes go to a copy first.
TEST_F(RealFileSystem, AFailingProducerLeavesTheOldFile)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by a rename");
        write(path("keep.txt"), "old");
        if (linked) {
            ASSERT_EQ(::link(native(path("keep.txt")).constData(), native(path("link.txt")).constData()), 0);
        }
        EXPECT_THROW(fs.replaceFile(path("keep.txt"),
                                    [](const ByteWriter &w) {
                                        w("half of the new");
                                        throw PlatformError(error::DiskFull);
                                    }),
                     PlatformError);
        EXPECT_EQ(read(path("keep.txt")), QByteArray("old"));
        EXPECT_EQ(entries(), linked ? (QStringList{"keep.txt", "link.txt"}) : QStringList{"keep.txt"});
    }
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
    // An empty name gives 64 here, where reading one gives 53.
    const Row rows[] = {
        {"a folder", path("folder"), 75},
        {"missing folder", path("nofolder/a.txt"), 76},
        {"a file as a folder", path("plain/a.txt"), 76},
        {"empty name", QString(), 64},
    };
    for (const Row &r : rows)
        EXPECT_EQ(errorOfReplace(r.path, "x"), r.number) << r.name;
    // Being named as a folder in one of the rows must not have changed the file.
    EXPECT_EQ(read(path("plain")), QByteArray("x"));
}

// No new file can be made beside it, but the file itself may be written:
// it is, in place, the copy of its new bytes made in the temporary folder.
TEST_F(RealFileSystem, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path("ro")).constData(), 0777), 0);
    write(path("ro/a.txt"), "old");
    ::chmod(QFile::encodeName(path("ro/a.txt")).constData(), 0666);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
    const FileLooks before = looksOf(path("ro/a.txt"));
    int number = 0;
    {
        AsOrdinaryUser user;
        if (!user.refusalsApply())
            GTEST_SKIP() << "cannot take an ordinary user's identity";
        number = errorOfReplace(path("ro/a.txt"), "new");
    }
    EXPECT_EQ(number, 0);
    EXPECT_EQ(read(path("ro/a.txt")), QByteArray("new"));
    EXPECT_EQ(looksOf(path("ro/a.txt")), before);
    EXPECT_EQ(inodeOf(path("ro/a.txt")), before.inode);
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

TEST_F(RealFileSystem, AReadOnlyFileIsNotReplaced)
{
    // The folder is writable, so a rename over this file would succeed. The refusal therefore has
    // to come from the file's own permissions.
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

// Only a regular file, or a new name, is replaced: a pipe or a device is
// refused as the open refuses it, left as it was, never opened (a pipe
// opened for writing would block the editor, or take the text).
TEST_F(RealFileSystem, OnlyARegularFileOrANewNameIsReplaced)
{
    const QByteArray pipe = native(path("pipe"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    ASSERT_EQ(::mkdir(native(path("folder")).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("pipe"), path("link-to-pipe")));
    ASSERT_TRUE(QFile::link(QStringLiteral("folder"), path("link-to-folder")));
    // Making a device node needs a privilege that may be missing even for root in a container, so
    // a failure is remembered and not asserted. The other kinds are still checked, and the skip is
    // reported at the very end.
    const bool device = ::mknod(native(path("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = native(path("socket"));
    // Strictly shorter, so that at least one zero byte of the cleared address is left to end the
    // copied name.
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    // Binding is what creates the socket's node in the folder; no connection is needed.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // With a reader waiting, a writer would not block: anything written
    // into the pipe would be read here.
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the reading end opens at once, without waiting for a writer.
    ASSERT_GE(reader, 0);
    struct Row {
        const char *name;
        QString path;
        QString node; // what must stay as it was
    };
    std::vector<Row> rows = {
        {"a pipe", path("pipe"), path("pipe")},       {"a link to a pipe", path("link-to-pipe"), path("pipe")},
        {"a folder", path("folder"), path("folder")}, {"a link to a folder", path("link-to-folder"), path("folder")},
        {"a socket", path("socket"), path("socket")},
    };
    if (device)
        rows.push_back({"a device", path("null"), path("null")});
    // Taken once all the nodes exist. The same list afterwards shows that no refused save left a
    // file behind.
    const std::vector<QByteArray> before = rawEntries(dir.path());
    for (const Row &r : rows) {
        // For a link, node is the target and named the link itself, since statOf does not follow
        // links. Both must keep inode and mode: a link replaced by a file, or a target swapped for
        // a new one, would differ.
        const struct stat node = statOf(r.node);
        const struct stat named = statOf(r.path);
        EXPECT_EQ(errorOfReplace(r.path, "the text"), 75) << r.name;
        const struct stat nodeAfter = statOf(r.node);
        const struct stat namedAfter = statOf(r.path);
        EXPECT_EQ(nodeAfter.st_ino, node.st_ino) << r.name;
        EXPECT_EQ(nodeAfter.st_mode, node.st_mode) << r.name;
        EXPECT_EQ(namedAfter.st_ino, named.st_ino) << r.name;
        EXPECT_EQ(namedAfter.st_mode, named.st_mode) << r.name;
    }
    char byte = 0;
    // A pipe with no data and no writer reads as 0, the end of the file. Waiting bytes would give
    // 1, and a writer still open would give -1.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the pipe";
    EXPECT_EQ(rawEntries(dir.path()), before);
    ::close(reader);
    ::close(listener);
    if (!device)
        GTEST_SKIP() << "no device node could be made here: the other kinds passed";
}

// Nothing is opened that is not our own, so a pipe without a reader
// cannot block the save.
TEST_F(RealFileSystem, APipeWithoutAReaderIsRefusedAtOnce)
{
    // If the save opened the pipe for writing, this test would hang, as nothing reads from it.
    ASSERT_EQ(::mkfifo(native(path("pipe")).constData(), 0644), 0);
    EXPECT_EQ(errorOfReplace(path("pipe"), "x"), 75);
    EXPECT_TRUE(S_ISFIFO(statOf(path("pipe")).st_mode));
}

// What is there is looked at again just before the rename: a pipe that
// took the file's place while the text was being written stays.
TEST_F(RealFileSystem, APipePutInTheFilesPlaceDuringTheSaveStays)
{
    write(path("a.txt"), "old");
    int number = 0;
    try {
        // The producer runs inside replaceFile, after the save has begun, which makes it the place
        // to swap the file. An ASSERT that fails in here ends only the lambda.
        fs.replaceFile(path("a.txt"), [&](const ByteWriter &w) {
            w("new");
            ASSERT_EQ(::unlink(native(path("a.txt")).constData()), 0);
            ASSERT_EQ(::mkfifo(native(path("a.txt")).constData(), 0644), 0);
        });
    } catch (const PlatformError &e) {
        number = e.number();
    }
    EXPECT_EQ(number, 75);
    EXPECT_TRUE(S_ISFIFO(statOf(path("a.txt")).st_mode));
    // The new text had already been written when the save was refused, so this also shows that its
    // temporary file was removed.
    EXPECT_EQ(rawEntries(dir.path()), std::vector<QByteArray>{"a.txt"});
}

// Root gives a replaced file back its owner and group.
TEST_F(RealFileSystem, OwnerGroupAndModeAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to someone else";
    write(path("theirs.txt"), "old");
    // Neither id is root's, so a file simply created anew by root would show the wrong owner.
    ASSERT_EQ(::chown(native(path("theirs.txt")).constData(), OrdinaryUser, SharedGroup), 0);
    ASSERT_EQ(::chmod(native(path("theirs.txt")).constData(), 0640), 0);
    ASSERT_EQ(errorOfReplace(path("theirs.txt"), "new"), 0);
    const struct stat st = statOf(path("theirs.txt"));
    EXPECT_EQ(st.st_uid, OrdinaryUser);
    EXPECT_EQ(st.st_gid, SharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(path("theirs.txt")), QByteArray("new"));
}

// A group member editing someone else's group-writable file cannot give a
// new file back to its owner: the file is written in place, and stays its
// owner's.
TEST_F(RealFileSystem, AGroupMembersSaveKeepsTheOwnerAndTheGroup)
{
    write(path("shared.txt"), "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native(path("shared.txt")).constData(), 0, SharedGroup), 0);
    }
    ASSERT_EQ(::chmod(native(path("shared.txt")).constData(), 0664), 0);
    const FileLooks before = looksOf(path("shared.txt"));
    const ino_t inode = inodeOf(path("shared.txt"));
    int number = -1;
    {
        AsOrdinaryUser member(SharedGroup);
        if (!member.refusalsApply())
            GTEST_SKIP() << "cannot take an ordinary user's identity in a group";
        number = errorOfReplace(path("shared.txt"), "new");
    }
    ASSERT_EQ(number, 0);
    const struct stat st = statOf(path("shared.txt"));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, SharedGroup);
    EXPECT_EQ(looksOf(path("shared.txt")), before);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(read(path("shared.txt")), QByteArray("new"));
    EXPECT_EQ(entries(), QStringList{"shared.txt"});
}

// A file with a second name is written in place: both names see the new
// bytes, and the file is the one it was.
TEST_F(RealFileSystem, AHardLinkedFileIsWrittenInPlace)
{
    write(path("a.txt"), "old");
    ASSERT_EQ(::link(native(path("a.txt")).constData(), native(path("b.txt")).constData()), 0);
    const FileLooks before = looksOf(path("a.txt"));
    ASSERT_EQ(errorOfReplace(path("a.txt"), "new text"), 0);
    EXPECT_EQ(read(path("a.txt")), QByteArray("new text"));
    EXPECT_EQ(read(path("b.txt")), QByteArray("new text"));
    EXPECT_EQ(inodeOf(path("a.txt")), before.inode);
    EXPECT_EQ(inodeOf(path("b.txt")), before.inode);
    EXPECT_EQ(looksOf(path("a.txt")), before);
    // Shorter again: the end goes.
    ASSERT_EQ(errorOfReplace(path("b.txt"), "x"), 0);
    EXPECT_EQ(read(path("a.txt")), QByteArray("x"));
    EXPECT_EQ(entries(), (QStringList{"a.txt", "b.txt"}));
}

// Replaced by a rename, the new file carries the old one's access list and
// extended attributes.
TEST_F(RealFileSystem, AnAccessListAndExtendedAttributesAreKept)
{
    write(path("a.txt"), "old");
    ASSERT_EQ(::chmod(native(path("a.txt")).constData(), 0640), 0);
    const bool xattrs = ::setxattr(native(path("a.txt")).constData(), "user.projet", "vell", 4, 0) == 0;
    acl_t acl = ::acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
    ASSERT_NE(acl, nullptr);
    const bool acls = ::acl_set_file(native(path("a.txt")).constData(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    if (!xattrs || !acls)
        GTEST_SKIP() << "this file system keeps no user attribute or no access list";
    const FileLooks before = looksOf(path("a.txt"));
    ASSERT_NE(before.acl.indexOf("user:nobody:rw-"), -1) << before.acl.toStdString();
    ASSERT_EQ(before.attributes, (std::vector<std::pair<QByteArray, QByteArray>>{{"user.projet", "vell"}}));

    ASSERT_EQ(errorOfReplace(path("a.txt"), "new"), 0);
    EXPECT_EQ(read(path("a.txt")), QByteArray("new"));
    EXPECT_EQ(looksOf(path("a.txt")), before);
    EXPECT_NE(inodeOf(path("a.txt")), before.inode); // replaced whole, by the rename
    EXPECT_EQ(entries(), QStringList{"a.txt"});
}

// Names whose bytes are not UTF-8 reach the system as those bytes: the
// file read is the one named, and so is the file replaced.
TEST_F(RealFileSystem, NamesThatAreNotUtf8KeepTheirBytes)
{
    const QByteArray folder = native(dir.path());
    const QByteArray latin1 = "\xE9t\xE9.txt";
    const QByteArray file = folder + '/' + latin1;
    {
        // Created with a raw system call, so the bytes on the disk do not depend on the
        // conversions being tested.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "ancien", 6), 6);
        ::close(fd);
    }
    // The decoded name must carry enough to be turned back into the same bytes: \xE9 followed by t
    // is not valid UTF-8, and a replacement character would lose it.
    const QString name = decodeFileName(file);
    EXPECT_EQ(fs.readFile(name, Unlimited).joined(), QByteArray("ancien"));

    ASSERT_EQ(errorOfReplace(name, "nouveau"), 0);
    EXPECT_EQ(rawEntries(dir.path()), std::vector<QByteArray>{latin1}); // no file beside it
    EXPECT_EQ(fs.readFile(name, Unlimited).joined(), QByteArray("nouveau"));

    // A new name, in a folder whose own name is not UTF-8, and a link to it.
    const QByteArray subfolder = folder + "/dossier \xE0 moi";
    ASSERT_EQ(::mkdir(subfolder.constData(), 0755), 0);
    // The literal is split because a hex escape takes in every hex digit that follows: \xE7a would
    // be read as one character too large for a char.
    const QString inside = decodeFileName(subfolder + "/\xE7"
                                                      "a.txt");
    ASSERT_EQ(errorOfReplace(inside, "dedans"), 0);
    EXPECT_EQ(rawEntries(decodeFileName(subfolder)), std::vector<QByteArray>{"\xE7"
                                                                             "a.txt"});
    ASSERT_EQ(::symlink("dossier \xE0 moi/\xE7"
                        "a.txt",
                        (folder + "/lien").constData()),
              0);
    // The link's own text holds the non-UTF-8 bytes, so following it must keep them as well; the
    // new content is then found under the target's name.
    ASSERT_EQ(errorOfReplace(path("lien"), "par le lien"), 0);
    EXPECT_EQ(fs.readFile(inside, Unlimited).joined(), QByteArray("par le lien"));
    EXPECT_TRUE(S_ISLNK(statOf(path("lien")).st_mode));

    // Two missing levels at once, with bytes that occur nowhere in UTF-8.
    fs.makePath(decodeFileName(folder + "/\xFF/\xFE"));
    EXPECT_TRUE(S_ISDIR(statOf(decodeFileName(folder + "/\xFF/\xFE")).st_mode));

    // Only the case of the ending differs, and that is enough to make it a name that does not
    // exist.
    EXPECT_EQ(errorOfRead(decodeFileName(folder + "/\xE9t\xE9.TXT")), 53);
    EXPECT_EQ(errorOfRead(QString::fromUtf8(folder + "/\xC3\xA9t\xC3\xA9.txt")), 53); // the UTF-8 name is another file
}

TEST_F(RealFileSystem, ANameWithANulIsRefused)
{
    write(path("a"), "x");
    // A system call would stop at the NUL and see only "a", a file that exists. Without the
    // refusal the wrong file would be read, or replaced.
    const QString cut = path("a") + QChar(0) + QStringLiteral("b");
    EXPECT_EQ(errorOfRead(cut), 64);
    EXPECT_EQ(errorOfReplace(cut, "y"), 64);
    EXPECT_EQ(read(path("a")), QByteArray("x"));
}

// A small file system of its own, filled up for real.
TEST_F(RealFileSystem, AFullDiskIsReportedAndTheOldFileStays)
{
    const QString mountPoint = path("small");
    ASSERT_EQ(::mkdir(QFile::encodeName(mountPoint).constData(), 0755), 0);
    // A mount namespace of the process's own comes first, then every mount is made private, and
    // only then is the small one added: otherwise it could appear in the rest of the system. The
    // first step to fail ends the chain and skips the test.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vell-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    const QString file = mountPoint + QStringLiteral("/a.txt");
    write(file, "old");
    // 1 MiB into 256 KiB: the space runs out while the text is being written, long after "old" has
    // been stored.
    const int number = errorOfReplace(file, QByteArray(1024 * 1024, 'n'));
    EXPECT_EQ(number, 61);
    EXPECT_EQ(read(file), QByteArray("old"));
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    ::umount(QFile::encodeName(mountPoint).constData());
}

// A file written in place on a small file system of its own, from a copy
// made elsewhere (its folder takes no new file), fills the disk half-way:
// the save fails with its error, the copy is gone, the file is still the
// same file, and the text can be saved elsewhere whole.
TEST_F(RealFileSystem, ADiskFullHalfWayThroughAnInPlaceWriteIsTheSavesFailure)
{
    const QString mountPoint = path("small");
    ASSERT_EQ(::mkdir(QFile::encodeName(mountPoint).constData(), 0755), 0);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vell-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k,mode=0777") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    const QString folder = mountPoint + QStringLiteral("/ro");
    const QString file = folder + QStringLiteral("/a.txt");
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    write(file, QByteArray(4096, 'o'));
    ::chmod(QFile::encodeName(file).constData(), 0666);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const ino_t inode = inodeOf(file);
    const QByteArray text = QByteArray("début ") + QByteArray(400 * 1024, 'n') + " fin";
    const QByteArray temporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    int number = 0;
    int elsewhere = -1;
    {
        AsOrdinaryUser user;
        if (!user.refusalsApply())
            GTEST_SKIP() << "cannot take an ordinary user's identity";
        number = errorOfReplace(file, text);
        elsewhere = errorOfReplace(path("ailleurs.txt"), text);
    }
    qputenv("TMPDIR", temporary);
    EXPECT_EQ(number, 61);
    const QByteArray half = read(file);
    EXPECT_TRUE(half.startsWith("début ") && half.size() < text.size()) << half.size(); // failed half-way
    EXPECT_EQ(inodeOf(file), inode);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(read(path("ailleurs.txt")) == text);
    EXPECT_EQ(entries(), (QStringList{"ailleurs.txt", "small"}));
    ::umount(QFile::encodeName(mountPoint).constData());
}

TEST_F(RealFileSystem, MakePathCreatesPrivateFolders)
{
    // The parent "home" does not exist either, so both levels have to be made.
    const QString folder = path("home/.config");
    fs.makePath(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs.makePath(folder); // already there
    write(path("file"), "x");
    // A name already taken is fine only if it is a folder; a plain file there is an error.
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
    // Takes the text between "VmSize:", 7 characters long, and the end of its line, then its first
    // word, a number of kB. A line with "123456 kB" gives 123456 * 1024 = 126418944 bytes.
    const std::int64_t mapped =
        status.mid(at + 7, status.indexOf('\n', at) - at - 7).trimmed().split(' ')[0].toLongLong() * 1024;
    const std::int64_t room = 64 << 20;
    // Copied from the old limits so that only the soft one changes; the hard one stays, which
    // allows the soft limit to be raised again.
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(mapped + room);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    // Measured, and the limit lifted again, before anything is checked, so that the checks do not
    // run short of address space.
    const std::int64_t limited = fs.availableMemory();
    ::setrlimit(RLIMIT_AS, &old);
    // At most the 64 MiB left under the limit. The lower bound of 32 MiB allows for memory mapped
    // since VmSize was read, yet still rules out an answer near zero.
    EXPECT_LE(limited, room);
    EXPECT_GT(limited, room / 2);
}

} // namespace
} // namespace vell
