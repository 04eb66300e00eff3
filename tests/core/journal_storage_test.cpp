// The journals on the real disk, in folders of the test's own: their
// folder and modes, their locks, a real sync, a real full disk, and an
// editor killed in a process of its own.

#include "ByteNamedFiles.h"
#include "FakeTextControl.h"
#include "Fakes.h"

#include "journal/Journal.h"
#include "journal/JournalLocation.h"
#include "journal/JournalReader.h"
#include "journal/StartQuestion.h"
#include "platform/JournalStorage.h"
#include "services/PosixJournalStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the storage through journals made on disk, then gives them up by destroying, ending or
// killing their writer, and takes them back with takeAbandoned or through StartQuestion to compare
// what returns. A journal has to be let go before another storage can take it, so the order of
// scopes, resets and kills is part of what is tested. The RealJournals fixture gives each test a
// fresh temporary folder, while the sync counter, the umask and the mounts belong to the whole
// process. Child runs the separate editor, and RealStart plays the next start of the editor over
// the same folder.
extern char **environ;

namespace {
// Syncs of journal files, seen on their way to the system.
std::atomic<int> journalSyncs{0};
} // namespace

// Takes the place of the C library's for this program, so that the test
// sees each sync the storage asks for, then makes it.
extern "C" int fdatasync(int fd)
{
    char link[PATH_MAX] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the length it returns bounds the string below; a
    // failure gives -1 and the sync goes uncounted.
    const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, size_t(n)).find(".journal") != std::string::npos)
        ++journalSyncs;
    // The raw system call is needed here, since calling fdatasync by name would come straight back
    // into this function.
    return int(::syscall(SYS_fdatasync, fd));
}

namespace vell::journal {
namespace {

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. When stat
// fails the test is marked failed but goes on, and the zeroed struct gives mode 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Sets the process's umask for one scope and puts the old one back, even when an ASSERT leaves the
// test early. Without that, later tests would create their files under the wrong mask.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

class RealJournals : public ::testing::Test {
protected:
    // Two levels below the temporary folder, neither of which exists at first, so the storage has
    // to make both.
    QString folder() const { return dir.filePath(QStringLiteral("state/vell-editor")); }

    // Reads through a descriptor of its own, so bytes still waiting in a writer's memory would be
    // missing from the result.
    static QByteArray readByItself(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    QStringList entries() const
    {
        // Hidden entries are listed too, so that a leftover whose name starts with a dot would
        // also upset the counts.
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The test framework builds a new fixture for each test, so no journal passes from one test to
    // the next; the folder is deleted with the fixture.
    QTemporaryDir dir;
};

TEST(JournalFolderTest, TheUsersStateFolder)
{
    struct Case {
        const char *what;
        QMap<QString, QString> env;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", {{"XDG_STATE_HOME", "/s/state"}, {"HOME", "/h"}}, "/s/state/vell-editor"},
        {"trailing slash", {{"XDG_STATE_HOME", "/s/state/"}, {"HOME", "/h"}}, "/s/state/vell-editor"},
        {"unset", {{"HOME", "/h"}}, "/h/.local/state/vell-editor"},
        {"empty", {{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/vell-editor"},
        {"relative, to be ignored", {{"XDG_STATE_HOME", "state"}, {"HOME", "/h"}}, "/h/.local/state/vell-editor"},
    };
    for (const Case &c : cases) {
        FakeProcess process;
        process.env = c.env;
        EXPECT_EQ(journalFolder(process), c.expected) << c.what;
    }
}

TEST_F(RealJournals, TheFolderAndTheJournalsAreTheUsersAlone)
{
    // With no bits masked, the 0700 and 0600 below can only come from the modes the storage itself
    // asks for. A strict umask such as 077 would hide a mode that is too open.
    const UmaskGuard openUmask(0);
    PosixJournalStorage storage(folder());
    std::unique_ptr<JournalFile> file = storage.create();
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    ASSERT_EQ(entries().size(), 1) << entries().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(entries()[0], file->name());
    EXPECT_TRUE(file->name().endsWith(QStringLiteral(".journal")));
    EXPECT_EQ(modeOf(folder() + QLatin1Char('/') + file->name()), 0600u);
}

// After the flush the bytes are in the file for anyone who opens it, and
// the storage did ask the system to sync them.
TEST_F(RealJournals, AFlushedJournalIsSyncedAndReadableFromAnotherDescriptor)
{
    PosixJournalStorage storage(folder());
    Journal journal(storage, [] {});
    journal.begin(Origin::unnamed());
    // The counter runs for the whole program and other tests may already have raised it, so only
    // the difference from here is compared.
    const int syncsBefore = journalSyncs;
    const QString typed = QStringLiteral("« Écrit » €");
    for (int i = 0; i < typed.size(); ++i)
        journal.record(i, 0, QStringView(typed).mid(i, 1));
    ASSERT_TRUE(journal.diagnostics().flush());
    EXPECT_GT(journalSyncs - syncsBefore, 0);
    // Sets the journal's own count against the calls that reached fdatasync: a sync counted but
    // not made, or made but not counted, breaks the equality.
    EXPECT_EQ(journalSyncs - syncsBefore, journal.diagnostics().stats().syncs);

    ASSERT_EQ(entries().size(), 1);
    const QByteArray bytes = readByItself(folder() + QLatin1Char('/') + entries()[0]);
    // The journal above is still alive and holds its file, so takeAbandoned would pass over it. A
    // copy in another folder has the same bytes but no holder.
    QTemporaryDir copyDir;
    {
        QFile copy(copyDir.filePath(QStringLiteral("copy.journal")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
    }
    PosixJournalStorage reader(copyDir.path());
    std::vector<std::unique_ptr<JournalFile>> files = reader.takeAbandoned();
    ASSERT_EQ(files.size(), 1u);
    const ReadResult read = readJournal(*files[0]);
    ASSERT_EQ(read.outcome, ReadOutcome::Read);
    // One edit comes back for each UTF-16 unit recorded: the typed string has 11 units, so 11
    // edits are expected.
    EXPECT_EQ(read.contents.edits.size(), std::size_t(typed.size()));
    EXPECT_FALSE(read.contents.tornTail);
    // The last good record has to end exactly at the file's size, leaving no unread bytes behind
    // it.
    EXPECT_EQ(read.contents.goodEnd, bytes.size());
}

TEST_F(RealJournals, AHeldJournalIsNotTakenOneLetGoIs)
{
    PosixJournalStorage storage(folder());
    std::unique_ptr<JournalFile> held = storage.create();
    held->append("held");
    // Another open of the same file, as another process would make.
    PosixJournalStorage other(folder());
    EXPECT_TRUE(other.takeAbandoned().empty());
    // Destroying the JournalFile is what lets the journal go; the same call that found nothing
    // just above now finds it.
    held.reset();
    std::vector<std::unique_ptr<JournalFile>> taken = other.takeAbandoned();
    ASSERT_EQ(taken.size(), 1u);
    // Asking for 100 bytes of a 4-byte file gives the 4 that are there, not an error.
    EXPECT_EQ(taken[0]->read(0, 100), QByteArray("held"));
    // Now this one holds it.
    EXPECT_TRUE(storage.takeAbandoned().empty());
}

TEST_F(RealJournals, TheJournalChangedLastComesFirst)
{
    PosixJournalStorage storage(folder());
    // Neither rising nor falling, so the expected order 3000, 2000, 1000 cannot come from the
    // order of creation or its reverse.
    const long seconds[] = {2000, 3000, 1000};
    QStringList names;
    for (const long s : seconds) {
        std::unique_ptr<JournalFile> f = storage.create();
        f->append(QByteArray::number(qint64(s)));
        names << f->name();
        // The times are set after the append, since a write would move the modification time to
        // now. The journal is let go at the end of each turn, which lets takeAbandoned have it
        // later.
        const timespec times[2] = {{s, 0}, {s, 0}};
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(folder() + QLatin1Char('/') + f->name()).constData(), times, 0), 0);
    }
    // Files that are not journals are left alone.
    QFile other(folder() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    std::vector<std::unique_ptr<JournalFile>> taken = storage.takeAbandoned();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0]->name(), names[1]);
    EXPECT_EQ(taken[1]->name(), names[0]);
    EXPECT_EQ(taken[2]->name(), names[2]);
}

TEST_F(RealJournals, WritingGoesOnAtTheEndAfterACut)
{
    PosixJournalStorage storage(folder());
    std::unique_ptr<JournalFile> f = storage.create();
    f->append("0123456789");
    // The cut leaves "0123", and the next append has to land at offset 4, giving 6 bytes. A writer
    // still placed at offset 10 would leave a gap of zeros between 4 and 10.
    f->truncate(4);
    f->append("ab");
    f->sync();
    EXPECT_EQ(f->size(), 6);
    EXPECT_EQ(f->read(0, 100), QByteArray("0123ab"));
    EXPECT_EQ(f->read(2, 3), QByteArray("23a"));
}

TEST_F(RealJournals, SetAsideKeepsTheBytesRemoveDeletes)
{
    PosixJournalStorage storage(folder());
    std::unique_ptr<JournalFile> a = storage.create();
    a->append("illisible");
    // Drops only the last suffix, ".journal", to which the storage then adds its own.
    const QString stem = QFileInfo(a->name()).completeBaseName();
    // A journal set aside before under the same name stays too.
    QFile earlier(folder() + QLatin1Char('/') + stem + QStringLiteral(".unreadable"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("plus ancien");
    earlier.close();
    // The name ending in ".unreadable" is taken by the older file, so this journal has to go to
    // ".unreadable.1" rather than overwrite it.
    a->setAside();
    EXPECT_EQ(readByItself(folder() + QLatin1Char('/') + stem + QStringLiteral(".unreadable")),
              QByteArray("plus ancien"));
    EXPECT_EQ(readByItself(folder() + QLatin1Char('/') + stem + QStringLiteral(".unreadable.1")),
              QByteArray("illisible"));
    // Let go first, so that the empty answer comes from the file's new name and not from a lock
    // still held.
    a.reset();
    EXPECT_TRUE(storage.takeAbandoned().empty());

    std::unique_ptr<JournalFile> b = storage.create();
    const QString name = b->name();
    b->remove();
    EXPECT_FALSE(QFileInfo::exists(folder() + QLatin1Char('/') + name));
}

TEST_F(RealJournals, TheDocumentsFileIsReadInBlocks)
{
    PosixJournalStorage storage(folder());
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    // Two full blocks and 3 bytes make three blocks, the last of size 3. The 'y' is the first byte
    // of the second block, so a boundary off by one would show.
    QByteArray bytes(FileBytes::BlockBytes * 2 + 3, 'x');
    bytes[FileBytes::BlockBytes] = 'y';
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::vector<QByteArray> blocks;
    storage.readSource(path, [&](QByteArray b) { blocks.push_back(std::move(b)); });
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1][0], 'y');
    EXPECT_EQ(blocks[2].size(), 3);

    // Gives the number of the error thrown, or 0 when the read succeeds, which none of the cases
    // below expects.
    const auto errorOf = [&](const QString &p) {
        try {
            storage.readSource(p, [](QByteArray) {});
        } catch (const PlatformError &e) {
            return e.number();
        }
        return 0;
    };
    // Three failures are told apart: a file missing from a folder that exists gives 53, a missing
    // folder gives 76, and a folder in place of the file gives 75.
    EXPECT_EQ(errorOf(dir.filePath(QStringLiteral("missing.txt"))), 53);
    EXPECT_EQ(errorOf(dir.filePath(QStringLiteral("nofolder/missing.txt"))), 76);
    EXPECT_EQ(errorOf(dir.path()), 75);
}

// A small file system of its own, filled up for real.
TEST_F(RealJournals, ARealFullDiskIsToldOnceAndEditingGoesOn)
{
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_EQ(::mkdir(QFile::encodeName(mountPoint).constData(), 0755), 0);
    // A mount namespace of its own, made private all the way down, keeps the new mount from
    // spreading to the rest of the system. This takes privileges, so the test is skipped where
    // they are lacking.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vell-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    {
        // This scope ends before the unmount, because a journal file still open would keep the
        // file system busy and make umount fail.
        PosixJournalStorage storage(mountPoint + QStringLiteral("/vell-editor"));
        std::atomic<int> wakes{0};
        Journal journal(storage, [&] { ++wakes; });
        journal.begin(Origin::unnamed());
        FakeTextControl text;
        journal.record(0, 0, QStringLiteral("petit"));
        ASSERT_TRUE(journal.diagnostics().flush());
        // 300 × 1024 characters exceed the 256k file system even at one byte each, so this write
        // cannot fit. It goes in at 5, just after "petit".
        journal.record(5, 0, QString(300 * 1024, u'x'));
        EXPECT_FALSE(journal.diagnostics().flush());
        // The first attend hands over the error; after one more edit the second has nothing to
        // tell, and the wake callback has run once in all.
        const std::optional<PlatformError> told = journal.attend(text);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->number(), 61);
        EXPECT_EQ(told->description(), QStringLiteral("Disque plein"));
        journal.record(0, 0, QStringLiteral("encore"));
        EXPECT_FALSE(journal.attend(text).has_value());
        EXPECT_EQ(wakes, 1);
        journal.endClean();
    }
    ::umount(QFile::encodeName(mountPoint).constData());
}

// --- Two processes ----------------------------------------------------------

// The child's stdin stays open until the test ends it; it says "ready"
// once its changes are on disk.
class Child {
public:
    // Starts the child with a pipe on its stdin and another on its stdout. The pipes are
    // close-on-exec, but the copies dup2 makes are not, so the child keeps only those two. If it
    // also held the write end of its own stdin, it would never see the end of input there.
    explicit Child(const QStringList &args)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Owns the characters argv points to, so it has to be filled before the pointers are taken
        // and stay alive until the spawn returns. It is not const because argv needs writable
        // pointers.
        std::vector<QByteArray> bytes{QByteArray(VELL_JOURNAL_CHILD)};
        for (const QString &a : args)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, VELL_JOURNAL_CHILD, &actions, nullptr, argv.data(), environ), 0);
        // The child's ends are closed here in the parent as well; otherwise ready() would wait
        // forever on a child that ended without a word.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child()
    {
        kill();
        ::close(stdin_);
        ::close(stdout_);
    }

    // Blocks until the child says it is ready, or ends.
    bool ready()
    {
        QByteArray said;
        char c;
        // Stops at the newline, which is not kept, or at the end of the pipe. A child that exits
        // early leaves an empty string, and so false.
        while (::read(stdout_, &c, 1) == 1 && c != '\n')
            said.append(c);
        return said == "ready";
    }

    // kill -9, and waits for the end.
    void kill()
    {
        // Makes a second call harmless, as when the destructor follows an explicit kill. A pid of
        // 0 passed on to the system would kill the test's own process group.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        // Waiting matters beyond collecting the status: once it returns, the child's descriptors
        // are closed and its locks gone, so the next start can take its journal.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    int stdout_ = -1;
};

// One start of the editor over the folder, with the question asked in the constructor and Yes as
// the answer ready for it. Members are destroyed in reverse order, so what outcome recovered goes
// before the storage.
struct RealStart {
    explicit RealStart(const QString &folder) : storage(folder)
    {
        messages.answers = {msgbox::Yes};
        outcome = StartQuestion(storage, messages).ask(text);
    }
    PosixJournalStorage storage;
    FakeMessageBox messages;
    FakeTextControl text;
    StartQuestion::Outcome outcome;
};

TEST_F(RealJournals, AKilledEditorsTextComesBackAndARunningOnesIsNotOffered)
{
    Child child({folder()});
    ASSERT_TRUE(child.ready());
    {
        // While the child runs, its journal is held, so no question is shown and the prepared Yes
        // goes unused.
        RealStart start(folder());
        EXPECT_TRUE(start.messages.shown.empty());
        EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound);
    }
    child.kill();
    RealStart start(folder());
    ASSERT_EQ(start.messages.shown.size(), 1u);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    // The child records this text one UTF-16 unit at a time and never ends its journal, so the
    // whole of it has to come from those records.
    EXPECT_EQ(start.text.text(), QStringLiteral("Tapé\r\navant le kill"));
}

// An editor of this user typed "à garder" and ended, keeping it.
void leaveTypedText(const QString &folder)
{
    PosixJournalStorage storage(folder);
    Journal journal(storage, [] {});
    journal.begin(Origin::unnamed());
    const QString typed = QStringLiteral("à garder");
    for (int i = 0; i < typed.size(); ++i)
        journal.record(i, 0, QStringView(typed).mid(i, 1));
    FakeTextControl text;
    // No value means no error. A failed ASSERT leaves only this helper, not the test that called
    // it; the journal and storage are let go on return.
    ASSERT_FALSE(journal.endKeepingText(text).has_value());
}

// Whatever lies in a folder that is another's may have been put there for
// this user to take as their text: such a folder is neither written nor
// read. The user's own folder opened to others is made private first.
TEST_F(RealJournals, OnlyAFolderOfTheUsersOwnIsUsedAndItIsMadePrivate)
{
    leaveTypedText(folder());
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    {
        // Passing another user id as the owner makes the folder look like someone else's, which
        // tests the refusal without root.
        PosixJournalStorage another(folder(), ::geteuid() + 1);
        try {
            another.create();
            ADD_FAILURE() << "a journal made in another's folder";
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.number(), 70);
        }
        EXPECT_TRUE(another.takeAbandoned().empty());
        EXPECT_EQ(modeOf(folder()), 0777u); // not the user's to change
    }
    RealStart start(folder());
    // The mode goes from 0777 to 0700 during the start, and the text left in the folder is still
    // recovered.
    EXPECT_EQ(modeOf(folder()), 0700u);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.text.text(), QStringLiteral("à garder"));
}

// A clone that shares the file's blocks is made only where the file system
// can; elsewhere nothing is left beside the journal.
TEST_F(RealJournals, AFileIsClonedOnlyWhereTheFileSystemCan)
{
    const QString path = dir.filePath(QStringLiteral("grand.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, 'a'));
    }
    PosixJournalStorage storage(folder());
    std::unique_ptr<JournalFile> file = storage.create();
    const bool cloned = file->cloneSource(path);
    // A clone is a second entry beside the journal; a refused one must leave no empty or partial
    // file, so the count stays at 1.
    EXPECT_EQ(entries().size(), cloned ? 2 : 1) << entries().join(QLatin1Char(' ')).toStdString();
    if (cloned) {
        QByteArray bytes;
        file->readClone([&](QByteArray block) { bytes += block; });
        EXPECT_EQ(bytes, QByteArray(1 << 20, 'a'));
    }
    // Removing the journal has to take its clone along, since the folder is expected to be empty
    // afterwards.
    file->remove();
    EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(RealJournals, AJournalOfAnotherOwnerIsNeverOffered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner takes root";
    leaveTypedText(folder());
    ASSERT_EQ(entries().size(), 1);
    const QByteArray planted = QFile::encodeName(folder() + QLatin1Char('/') + entries()[0]);
    // Root can read the file whatever its owner and mode, so it is the check of the owner, not a
    // refused open, that keeps this journal from being offered.
    ASSERT_EQ(::chown(planted.constData(), 65534, 65534), 0);
    RealStart start(folder());
    EXPECT_TRUE(start.messages.shown.empty());
    EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound);
    EXPECT_EQ(entries().size(), 1); // nor touched
}

TEST_F(RealJournals, AKilledEditorsFileCopyOutlivesTheFile)
{
    const QString path = dir.filePath(QStringLiteral("lettre.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Bonjour\r\nle monde\r\n");
    }
    Child child({folder(), path});
    ASSERT_TRUE(child.ready());
    child.kill();
    // With the original gone, the start can only rebuild the text from the copy kept with the
    // journal.
    ASSERT_TRUE(QFile::remove(path));
    RealStart start(folder());
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    // The child's first edit turns "B" into 11 units, which puts "monde" at 22; its replacement by
    // 12 units moves the end of the text to 36, where the "€" goes.
    EXPECT_EQ(start.text.text(), QStringLiteral("Cher ami, bonjour\r\nle Monde entier\r\n€"));
    EXPECT_EQ(start.outcome.recovered->path(), path);
}

// The document's name and the journals' folder in bytes that are not
// UTF-8: the journal names the very bytes, and copies the file by them.
TEST_F(RealJournals, NamesThatAreNotUtf8ComeBackAsTheirBytes)
{
    const EmptiedAtTheEnd emptied(dir.path());
    // A byte such as 0xE9 followed by a plain letter is not valid UTF-8. The escape takes in any
    // hex digits after it, so a name changed here must not put one right behind it.
    const QByteArray folderBytes = encodeFileName(dir.path()) + "/\xE9tat/vell-editor";
    const QByteArray fileBytes = encodeFileName(dir.path()) + "/lettre-\xE0-Zo\xEB.txt";
    const QString folder = decodeFileName(folderBytes);
    const QString path = decodeFileName(fileBytes);
    {
        // Made with the system's own calls, so the name on disk is these exact bytes whatever a
        // decoding and encoding would do to them.
        const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
    }
    {
        PosixJournalStorage storage(folder);
        Journal journal(storage, [] {});
        // The fingerprint is of the same three bytes as were written above, so it agrees with the
        // file; the insertion at 3 then falls at its end.
        journal.begin(Origin::file(path, files::fingerprintOf(QByteArray("abc"))));
        journal.record(3, 0, QStringLiteral("def"));
        FakeTextControl text;
        EXPECT_FALSE(journal.endKeepingText(text).has_value());
    }
    ASSERT_EQ(::unlink(fileBytes.constData()), 0); // the copy stands in
    RealStart start(folder);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcdef"));
    // Compared as bytes, since the path has to lead back to the very name on disk and not merely
    // to a string that looks the same.
    EXPECT_EQ(encodeFileName(start.outcome.recovered->path()), fileBytes);
}

} // namespace
} // namespace vell::journal
