// The journal of unsaved changes on the in-memory storage: what it writes,
// what a crash, a kill or a power cut leaves, and what the next start gives
// back.

#include "FakeJournalStorage.h"
#include "FakeTextControl.h"
#include "Fakes.h"

#include "codecs/Windows1252.h"
#include "files/TextLoad.h"
#include "journal/Journal.h"
#include "journal/JournalReader.h"
#include "journal/StartQuestion.h"
#include "journal/TextRebuild.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace vell::journal {
namespace {

using namespace std::chrono_literals;

// Never on its own during a test: only flush() syncs after the first write.
const Journal::Tuning SyncOnFlushOnly{std::chrono::hours(1), std::chrono::hours(1)};

// The owner's side of `wake`: counts the calls.
class Owner {
public:
    std::function<void()> wake()
    {
        return [this] {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++calls_;
            }
            changed_.notify_all();
        };
    }
    bool waitForCalls(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool met = changed_.wait_for(lock, 30s, [&] { return calls_ >= n; });
        EXPECT_TRUE(met) << "the journal never woke its owner";
        return met;
    }
    int calls()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
};

FileBytes blocksOf(const QByteArray &bytes, qsizetype block = 7)
{
    FileBytes b;
    for (qsizetype at = 0; at < bytes.size(); at += block)
        b.blocks.push_back(bytes.mid(at, block));
    return b;
}

// One running editor on the shared disk: its text, and a journal fed with
// every change as the text control will report it.
class Editor {
public:
    explicit Editor(FakeJournalDisk &disk, Journal::Tuning tuning = {})
        : storage(disk), journal(storage, owner.wake(), tuning)
    {
    }

    void startUnnamed() { journal.begin(Origin::unnamed()); }

    // As the Open command leaves it.
    void open(FakeJournalDisk &disk, const QString &path, const QByteArray &bytes)
    {
        disk.putSource(path, bytes);
        files::loadBytes(text, blocksOf(bytes));
        journal.begin(Origin::file(path, files::fingerprintOf(bytes)));
    }

    // A UTF-8 file, as the Open command leaves it.
    void openUtf8(FakeJournalDisk &disk, const QString &path, const QByteArray &bytes)
    {
        disk.putSource(path, bytes);
        ASSERT_EQ(files::loadFileBytes(text, blocksOf(bytes)).characterSet, CharacterSet::Utf8);
        journal.begin(Origin::file(path, files::fingerprintOf(bytes), CharacterSet::Utf8));
    }

    void edit(std::int64_t position, std::int64_t removed, const QString &inserted)
    {
        text.setSelStart(position);
        text.setSelLength(removed);
        text.setSelText(inserted);
        journal.record(position, removed, inserted, checked ? &text : nullptr);
    }
    void type(const QString &s)
    {
        for (const QChar c : s)
            edit(text.selStart(), 0, QString(c));
    }

    FakeJournalStorage storage;
    Owner owner;
    FakeTextControl text;
    Journal journal;
    // Whether the journal is shown the text after each change, for its checks.
    bool checked = true;
};

// The next start of the editor on the same disk, answering the question.
class NextStart {
public:
    NextStart(FakeJournalDisk &disk, int answer) : storage(disk)
    {
        messages.answers = {answer};
        StartQuestion question(storage, messages);
        outcome = question.ask(text);
    }

    bool asked() const { return !messages.shown.empty(); }

    FakeJournalStorage storage;
    FakeMessageBox messages;
    FakeTextControl text;
    StartQuestion::Outcome outcome;
};

// An editor that typed `typed` into a new document, saw it synced, and was
// killed.
void leaveTypedJournal(FakeJournalDisk &disk, const QString &typed)
{
    Editor e(disk);
    e.startUnnamed();
    e.type(typed);
    ASSERT_TRUE(e.journal.diagnostics().flush());
    e.storage.kill();
}

QString everyCodePageCharacter()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return cp1252::decode(bytes);
}

QByteArray cp(const QString &s)
{
    return cp1252::encode(s);
}

// Bytes read as a journal file, to look at what a disk holds.
class BytesFile : public JournalFile {
public:
    explicit BytesFile(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QString name() const override { return QStringLiteral("bytes"); }
    std::int64_t size() const override { return bytes_.size(); }
    QByteArray read(std::int64_t offset, std::int64_t length) const override
    {
        return bytes_.mid(qsizetype(offset), qsizetype(length));
    }
    void append(QByteArrayView) override {}
    void sync() override {}
    void truncate(std::int64_t) override {}
    void remove() override {}
    void setAside() override {}
    void replace(JournalFile &) override {}
    bool cloneSource(const QString &) override { return false; }
    void readClone(const std::function<void(QByteArray)> &) const override {}
    std::unique_ptr<SourceBytes> openClone() const override { throw PlatformError(error::FileNotFound); }

private:
    QByteArray bytes_;
};

// Edits of the one journal on the disk that have reached it; under its lock.
std::size_t syncedEdits(FakeJournalDisk &d)
{
    if (d.journals.size() != 1)
        return 0;
    const FakeJournalDisk::Journal &j = d.journals.begin()->second;
    return readJournal(BytesFile(j.bytes.left(j.synced))).contents.edits.size();
}

// --- Giving the text back ---------------------------------------------------

TEST(JournalTest, TheTextComesBackExactlyAfterAKill)
{
    FakeJournalDisk disk;
    const QByteArray file = cp(QStringLiteral("ligne 1\r\nligne 2\rligne 3\nfin") + everyCodePageCharacter());
    const QString path = QStringLiteral("/home/user/Lettre à Zoé.txt");
    QString expected;
    {
        Editor e(disk);
        e.open(disk, path, file);
        e.type(QStringLiteral("é€œ\r\n"));
        e.edit(3, 2, QStringLiteral("\r\n\r"));               // a line end replaces two characters
        e.edit(8, 9, QString());                              // a deletion across "\r\n"
        e.edit(0, 0, QString::fromUtf8("\xF0\x9F\x98\x80 ")); // a surrogate pair
        e.edit(e.text.length(), 0, QStringView(u"\0\x01 dernier", 10).toString());
        expected = e.text.text();
        ASSERT_TRUE(e.journal.diagnostics().flush());
        e.storage.kill();
        disk.removeSource(path); // gone since: the journal's copy stands in
    }

    NextStart start(disk, msgbox::Yes);
    ASSERT_EQ(start.messages.shown.size(), 1u);
    EXPECT_EQ(start.messages.shown[0].message,
              QStringLiteral("Un texte non enregistré a été retrouvé. Le récupérer ?"));
    EXPECT_EQ(start.messages.shown[0].style, 35);
    EXPECT_EQ(start.messages.shown[0].title, QStringLiteral("Vell Editor"));
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.text.text(), expected);
    EXPECT_EQ(start.outcome.recovered->path(), path);
    EXPECT_EQ(start.outcome.recovered->charset(), QByteArray("windows-1252"));
    // Kept, and now held by this start.
    EXPECT_EQ(disk.names().size(), 1);
    NextStart another(disk, msgbox::Yes);
    EXPECT_FALSE(another.asked());
}

// A UTF-8 document comes back in UTF-8, from the journal's copy of its
// file or, when that copy was cut short, from the unchanged file itself:
// its bytes are read as UTF-8, not as the code page.
TEST(JournalTest, AUtf8DocumentComesBackInUtf8)
{
    const QByteArray file = QByteArray("Ligne \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\r\n\xF0\x9F\x98\x80 fin\n").repeated(700);
    for (const bool copyCut : {false, true}) {
        FakeJournalDisk disk;
        const QString path = QStringLiteral("/d/unicode.txt");
        QString expected;
        {
            Editor e(disk);
            if (copyCut)
                disk.setSourceFailure(error::DeviceIO);
            e.openUtf8(disk, path, file);
            e.edit(7, 2, QStringLiteral("œ€"));
            e.edit(e.text.length() - 4, 1, QString::fromUtf8("\xF0\x9F\x98\x81"));
            e.edit(10000, 3, QStringLiteral("中"));
            expected = e.text.text();
            if (copyCut)
                e.owner.waitForCalls(1); // asks for the text, which it never gets
            ASSERT_TRUE(e.journal.diagnostics().flush());
            e.storage.kill();
        }
        disk.setSourceFailure(0);
        if (!copyCut)
            disk.removeSource(path);
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered) << copyCut;
        EXPECT_EQ(start.text.text(), expected) << copyCut;
        EXPECT_EQ(start.outcome.recovered->charset(), QByteArray("utf-8"));
        EXPECT_EQ(start.outcome.recovered->characterSet(), CharacterSet::Utf8);
        EXPECT_EQ(start.outcome.recovered->holdsStartingText(), !copyCut);
    }
}

TEST(JournalTest, AnUnnamedDocumentComesBackWithoutAPath)
{
    FakeJournalDisk disk;
    {
        Editor e(disk);
        e.startUnnamed();
        e.type(QStringLiteral("Bonjour\r\n"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        disk.powerCut();
    }
    NextStart start(disk, msgbox::Yes);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.text.text(), QStringLiteral("Bonjour\r\n"));
    EXPECT_TRUE(start.outcome.recovered->path().isEmpty());
}

// A power cut in the middle of the last write: however much of its record
// reached the disk, the edits before it come back, and it comes back only
// whole.
TEST(JournalTest, EveryCutOfTheLastWriteDropsOnlyThatEntry)
{
    const QString last = QStringLiteral("€ et la fin");
    const qsizetype record = RecordHeadBytes + 16 + last.toUtf8().size() + RecordTailBytes;
    for (qsizetype kept = 0; kept <= record; ++kept) {
        FakeJournalDisk disk;
        {
            Editor e(disk, SyncOnFlushOnly);
            e.checked = false; // one record a change
            e.startUnnamed();
            e.type(QStringLiteral("avant"));
            ASSERT_TRUE(e.journal.diagnostics().flush());
            const QString name = disk.onlyName();
            const qsizetype synced = disk.bytesOf(name).size();
            e.edit(5, 0, last); // written, and not yet synced
            disk.waitUntil([&](FakeJournalDisk &d) { return d.journals[name].bytes.size() == synced + record; });
            ASSERT_EQ(disk.locked([&](FakeJournalDisk &d) { return d.journals[name].synced; }), synced);
            disk.powerCut(kept);
        }
        const bool whole = kept == record;
        const QString before = whole ? QStringLiteral("avant") + last : QStringLiteral("avant");
        {
            NextStart start(disk, msgbox::Yes);
            ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered) << kept;
            EXPECT_EQ(start.text.text(), before) << kept;
            EXPECT_EQ(start.outcome.recovered->hadTornTail(), kept > 0 && !whole) << kept;
            // Taken over, the journal drops its torn tail before it goes on.
            Editor e(disk);
            e.checked = false;
            e.text.setText(start.text.text());
            e.journal.adopt(std::move(*start.outcome.recovered));
            e.edit(0, 0, QStringLiteral("après "));
            ASSERT_TRUE(e.journal.diagnostics().flush());
            disk.powerCut();
        }
        NextStart again(disk, msgbox::Yes);
        EXPECT_EQ(again.text.text(), QStringLiteral("après ") + before) << kept;
        EXPECT_FALSE(again.outcome.recovered->hadTornTail()) << kept;
    }
}

// A damaged byte makes its record fail its check: the journal ends before
// it, and what follows, which applies to it, is dropped too.
TEST(JournalTest, ADamagedEntryEndsTheJournalThere)
{
    FakeJournalDisk disk;
    QByteArray bytes;
    {
        Editor e(disk);
        e.checked = false; // one record a change
        e.startUnnamed();
        e.type(QStringLiteral("abc"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        bytes = disk.bytesOf(disk.onlyName());
    }
    // The three edit records are the last three, of equal size.
    const qsizetype record = RecordHeadBytes + 16 + 1 + RecordTailBytes;
    const qsizetype firstEdit = bytes.size() - 3 * record;
    struct Case {
        const char *what;
        qsizetype at;
        QString expected;
    };
    const Case cases[] = {
        {"length of the last", firstEdit + 2 * record, QStringLiteral("ab")},
        {"type of the last", firstEdit + 2 * record + 8, QStringLiteral("ab")},
        {"text of the last", firstEdit + 2 * record + RecordHeadBytes + 16, QStringLiteral("ab")},
        {"hash of the last", bytes.size() - 1, QStringLiteral("ab")},
        {"position of the second", firstEdit + record + RecordHeadBytes, QStringLiteral("a")},
        {"text of the first", firstEdit + RecordHeadBytes + 16, QString()},
    };
    for (const Case &c : cases) {
        QByteArray damaged = bytes;
        damaged[c.at] = char(damaged[c.at] ^ 0x20);
        FakeJournalDisk after;
        after.putJournal(QStringLiteral("j.journal"), damaged);
        NextStart start(after, msgbox::Yes);
        if (c.expected.isEmpty()) {
            // Nothing left to give: the journal goes, unasked.
            EXPECT_FALSE(start.asked()) << c.what;
            EXPECT_TRUE(after.names().isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered) << c.what;
        EXPECT_EQ(start.text.text(), c.expected) << c.what;
        EXPECT_TRUE(start.outcome.recovered->hadTornTail()) << c.what;
    }
}

// Each synced batch ends with a check of what the text then is. A record
// that does not say what was done (a fault of the code that wrote it, a
// position guessed wrong) makes a text that fails them: it is never
// offered, the user is told, and the journal is kept aside.
TEST(JournalTest, ARecordThatDoesNotMakeTheTextTheChecksSayIsRefused)
{
    struct Case {
        const char *what;
        std::int64_t position, removed;
        QString inserted;
    };
    // What was done: "X" in place of the "j" of "Bonjour le monde".
    const Case cases[] = {
        {"one place off", 4, 1, QStringLiteral("X")},
        {"one removed too many", 3, 2, QStringLiteral("X")},
        {"one removed too few", 3, 0, QStringLiteral("X")},
        {"another text", 3, 1, QStringLiteral("Y")},
    };
    for (const Case &c : cases) {
        FakeJournalDisk disk;
        {
            Editor e(disk);
            e.startUnnamed();
            e.type(QStringLiteral("Bonjour le monde"));
            ASSERT_TRUE(e.journal.diagnostics().flush());
            e.text.setSelStart(3);
            e.text.setSelLength(1);
            e.text.setSelText(QStringLiteral("X"));
            e.journal.record(c.position, c.removed, c.inserted, &e.text);
            e.type(QStringLiteral("!"));
            ASSERT_TRUE(e.journal.diagnostics().flush());
            e.storage.kill();
        }
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(start.messages.shown[0].message, StartQuestion::Untrusted) << c.what;
        EXPECT_EQ(start.messages.shown[0].style, msgbox::OkExclamation) << c.what;
        EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound) << c.what;
        EXPECT_TRUE(disk.names().isEmpty()) << c.what;
        EXPECT_EQ(disk.setAside().size(), 1u) << c.what;
    }
}

TEST(JournalTest, AJournalThatCannotBeReadIsSetAsideAndNotOffered)
{
    FakeJournalDisk source;
    QByteArray good;
    {
        Editor e(source);
        e.startUnnamed();
        e.type(QStringLiteral("x"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        good = source.bytesOf(source.onlyName());
    }
    QByteArray badMagic = good;
    badMagic[1] = 'W';
    QByteArray oldVersion = good;
    oldVersion[8] = 0;
    QByteArray badHeader = good;
    badHeader[StartBytes + RecordHeadBytes + 3] ^= 1;
    QByteArray editFirst = fileStart();
    appendEdit(editFirst, 0, 0, "x");
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},   {"cut inside the magic", good.left(5)}, {"another file's magic", badMagic},
        {"version 0", oldVersion}, {"damaged header", badHeader},          {"no header", editFirst},
    };
    for (const Case &c : cases) {
        FakeJournalDisk disk;
        disk.putJournal(QStringLiteral("j.journal"), c.bytes);
        NextStart start(disk, msgbox::Yes);
        EXPECT_FALSE(start.asked()) << c.what;
        EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound) << c.what;
        EXPECT_TRUE(disk.names().isEmpty()) << c.what;
        const auto aside = disk.setAside();
        ASSERT_EQ(aside.size(), 1u) << c.what;
        EXPECT_EQ(aside.begin()->second, c.bytes) << c.what; // renamed, never deleted
    }
}

// A later editor's journal: neither offered nor touched, for it to read.
TEST(JournalTest, ANewerVersionIsLeftAlone)
{
    QByteArray newer = fileStart();
    newer[8] = char(FormatVersion + 1);
    FakeJournalDisk disk;
    disk.putJournal(QStringLiteral("j.journal"), newer);
    NextStart start(disk, msgbox::Yes);
    EXPECT_FALSE(start.asked());
    EXPECT_EQ(disk.bytesOf(QStringLiteral("j.journal")), newer);
    EXPECT_TRUE(disk.setAside().empty());
}

// --- The start question -----------------------------------------------------

TEST(JournalTest, TheThreeAnswers)
{
    struct Case {
        int answer;
        StartQuestion::Answer outcome;
        bool journalStays;
        bool textBack;
    };
    const Case cases[] = {
        {msgbox::Yes, StartQuestion::Answer::Recovered, true, true},
        {msgbox::No, StartQuestion::Answer::Deleted, false, false},
        {msgbox::Cancel, StartQuestion::Answer::Kept, true, false},
        {0, StartQuestion::Answer::Kept, true, false}, // the box closed
    };
    for (const Case &c : cases) {
        FakeJournalDisk disk;
        leaveTypedJournal(disk, QStringLiteral("texte"));
        {
            NextStart start(disk, c.answer);
            EXPECT_TRUE(start.asked()) << c.answer;
            EXPECT_EQ(start.outcome.answer, c.outcome) << c.answer;
            EXPECT_EQ(start.text.text(), c.textBack ? QStringLiteral("texte") : QString()) << c.answer;
            EXPECT_EQ(disk.names().size(), c.journalStays ? 1 : 0) << c.answer;
        }
        // Annuler: the next start asks again. Oui: the start that took it
        // over has ended here without a word, as a crash would.
        NextStart later(disk, msgbox::Cancel);
        EXPECT_EQ(later.asked(), c.journalStays) << c.answer;
    }
}

// The hourglass while journals are read and while the text is rebuilt;
// the default pointer for the question.
TEST(JournalTest, TheHourglassShowsWhileTheJournalIsReadAndRebuilt)
{
    FakeJournalDisk disk;
    leaveTypedJournal(disk, QStringLiteral("texte"));
    FakeJournalStorage storage(disk);
    FakeMessageBox messages;
    FakeScreen screen;
    std::vector<int> pointerAtQuestion;
    messages.onShow = [&] { pointerAtQuestion.push_back(screen.pointer); };
    messages.answers = {msgbox::Yes};
    FakeTextControl text;
    const StartQuestion::Outcome outcome = StartQuestion(storage, messages, &screen).ask(text);
    EXPECT_EQ(outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(screen.history, (std::vector<int>{11, 0, 11, 0}));
    EXPECT_EQ(pointerAtQuestion, std::vector<int>{0});
}

// A text too large for the memory left: the journal stays for a later
// start, and the caller learns why.
TEST(JournalTest, ATextThatCannotBeRebuiltKeepsItsJournal)
{
    class ShortOfMemory : public FakeTextControl {
    public:
        void load(const LoadSource &, std::int64_t, const LoadWaiting &) override
        {
            throw PlatformError(error::OutOfMemory);
        }
    };
    FakeJournalDisk disk;
    leaveTypedJournal(disk, QStringLiteral("texte"));
    {
        FakeJournalStorage storage(disk);
        FakeMessageBox messages;
        messages.answers = {msgbox::Yes};
        ShortOfMemory text;
        const StartQuestion::Outcome outcome = StartQuestion(storage, messages).ask(text);
        EXPECT_EQ(outcome.answer, StartQuestion::Answer::Kept);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->number(), 7);
    }
    NextStart later(disk, msgbox::Yes);
    EXPECT_EQ(later.text.text(), QStringLiteral("texte"));
}

TEST(JournalTest, TheJournalChangedLastIsOfferedTheOthersWait)
{
    FakeJournalDisk disk;
    Editor first(disk), second(disk), third(disk);
    for (Editor *e : {&first, &second, &third})
        e->startUnnamed();
    first.type(QStringLiteral("premier"));
    ASSERT_TRUE(first.journal.diagnostics().flush());
    third.type(QStringLiteral("troisième"));
    ASSERT_TRUE(third.journal.diagnostics().flush());
    second.type(QStringLiteral("deuxième"));
    ASSERT_TRUE(second.journal.diagnostics().flush());
    for (Editor *e : {&first, &second, &third})
        e->storage.kill();

    NextStart a(disk, msgbox::Yes);
    EXPECT_EQ(a.text.text(), QStringLiteral("deuxième"));
    NextStart b(disk, msgbox::No);
    EXPECT_EQ(b.messages.shown.size(), 1u);
    NextStart c(disk, msgbox::Yes);
    EXPECT_EQ(c.text.text(), QStringLiteral("premier"));
    NextStart d(disk, msgbox::Yes);
    EXPECT_FALSE(d.asked()); // a, c hold theirs; b deleted the third
    EXPECT_EQ(disk.names().size(), 2);
}

TEST(JournalTest, ARunningEditorsJournalIsNeverOffered)
{
    FakeJournalDisk disk;
    Editor running(disk);
    running.startUnnamed();
    running.type(QStringLiteral("en cours"));
    ASSERT_TRUE(running.journal.diagnostics().flush());
    {
        NextStart start(disk, msgbox::Yes);
        EXPECT_FALSE(start.asked());
        EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound);
    }
    running.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("en cours"));
}

// --- What is written, and when ----------------------------------------------

TEST(JournalTest, NothingIsWrittenWhileTheTextIsUnchanged)
{
    FakeJournalDisk disk;
    Editor e(disk);
    e.open(disk, QStringLiteral("/d/a.txt"), "abc");
    ASSERT_TRUE(e.journal.diagnostics().flush());
    EXPECT_TRUE(disk.names().isEmpty());
    EXPECT_FALSE(e.journal.running());
    // A load or a reset is not an edit: before begin(), changes are ignored.
    e.journal.dropped();
    e.journal.record(0, 3, QString());
    ASSERT_TRUE(e.journal.diagnostics().flush());
    EXPECT_TRUE(disk.names().isEmpty());
}

TEST(JournalTest, ChangesReachTheDiskWithoutAFlush)
{
    FakeJournalDisk disk;
    Editor e(disk);
    e.startUnnamed();
    e.type(QStringLiteral("a"));
    disk.waitUntil([](FakeJournalDisk &d) { return syncedEdits(d) == 1; });
    e.type(QStringLiteral("b"));
    disk.waitUntil([](FakeJournalDisk &d) { return syncedEdits(d) == 2; });
    disk.powerCut();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("ab"));
}

TEST(JournalTest, ChangesAreBatchedIntoFewSyncs)
{
    FakeJournalDisk disk;
    Editor e(disk, SyncOnFlushOnly);
    e.startUnnamed();
    QString typed;
    for (int i = 0; i < 1000; ++i)
        typed += QChar(u'a' + i % 26);
    e.type(typed);
    ASSERT_TRUE(e.journal.diagnostics().flush());
    // The first write of an idle journal syncs at once; the rest wait.
    EXPECT_LE(disk.locked([](FakeJournalDisk &d) { return d.journals.begin()->second.syncs; }), 2);
    EXPECT_EQ(e.journal.diagnostics().stats().syncs,
              disk.locked([](FakeJournalDisk &d) { return d.journals.begin()->second.syncs; }));
    e.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), typed);
}

TEST(JournalTest, AReplaceAllIsOneEntry)
{
    FakeJournalDisk disk;
    const QByteArray file(200000, 'e');
    const QString replaced(200000, u'É');
    {
        Editor e(disk);
        e.open(disk, QStringLiteral("/d/e.txt"), file);
        e.edit(0, file.size(), replaced);
        ASSERT_TRUE(e.journal.diagnostics().flush());
        e.storage.kill();
    }
    NextStart start(disk, msgbox::Yes);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.outcome.recovered->contents().edits.size(), 1u);
    EXPECT_EQ(start.text.text(), replaced);
}

// --- The document's file, changed or gone -----------------------------------

// The file changed or went after the first change: the journal's copy of
// its bytes stands in. Before it: those bytes are not the ones the edits
// apply to, so the journal asks for the text itself.
TEST(JournalTest, TheFileChangedOrDeletedBeforeOrAfterTheCopy)
{
    struct Case {
        const char *what;
        bool beforeTheCopy;
        bool deleted;
    };
    const Case cases[] = {
        {"changed after", false, false},
        {"deleted after", false, true},
        {"changed before", true, false},
        {"deleted before", true, true},
    };
    for (const Case &c : cases) {
        FakeJournalDisk disk;
        const QString path = QStringLiteral("/d/notes.txt");
        QByteArray file;
        for (int i = 0; i < 3000; ++i)
            file += "ligne " + QByteArray::number(i) + "\r\n";
        const auto changeTheFile = [&] {
            if (c.deleted)
                disk.removeSource(path);
            else
                disk.putSource(path, "changé par un autre programme");
        };
        QString expected;
        {
            Editor e(disk);
            e.open(disk, path, file);
            if (c.beforeTheCopy)
                changeTheFile();
            e.type(QStringLiteral("Titre : "));
            if (c.beforeTheCopy) {
                e.owner.waitForCalls(1);
                EXPECT_FALSE(e.journal.attend(e.text).has_value()) << c.what;
            }
            e.edit(14, 1, QStringLiteral("UN"));
            ASSERT_TRUE(e.journal.diagnostics().flush()) << c.what; // the copy included
            EXPECT_EQ(e.owner.calls(), c.beforeTheCopy ? 1 : 0) << c.what;
            expected = e.text.text();
            e.storage.kill();
        }
        if (!c.beforeTheCopy)
            changeTheFile();
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered) << c.what;
        EXPECT_EQ(start.text.text(), expected) << c.what;
        EXPECT_EQ(start.outcome.recovered->path(), path) << c.what;
    }
}

// The copy never finished (the process died first): the document's file
// stands in while it still holds the bytes that were opened.
TEST(JournalTest, AnUnfinishedCopyLeansOnTheUnchangedFileOnly)
{
    for (const bool changed : {false, true}) {
        FakeJournalDisk disk;
        const QString path = QStringLiteral("/d/a.txt");
        QString expected;
        {
            Editor e(disk);
            e.open(disk, path, "abc\r\ndef");
            disk.setSourceFailure(error::DeviceIO); // the copy fails to read
            e.type(QStringLiteral("123"));
            e.owner.waitForCalls(1); // asks for the text, which it never gets
            ASSERT_TRUE(e.journal.diagnostics().flush());
            expected = e.text.text();
            e.storage.kill();
        }
        disk.setSourceFailure(0);
        if (changed)
            disk.putSource(path, "abc\r\ndeF");
        NextStart start(disk, msgbox::Yes);
        if (changed) {
            // The starting text is lost: told, not offered, set aside.
            ASSERT_EQ(start.messages.shown.size(), 1u);
            EXPECT_EQ(start.messages.shown[0].message, StartQuestion::FileChanged.arg(path));
            EXPECT_EQ(disk.setAside().size(), 1u);
            continue;
        }
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
        EXPECT_EQ(start.text.text(), expected);
        EXPECT_FALSE(start.outcome.recovered->holdsStartingText());
    }
}

// A small file is copied into the journal, a larger one cloned beside it
// where the file system shares blocks, else known by its fingerprint alone.
// After a kill the text comes back whenever the journal can rebuild it; a
// file that changed or went, with no copy kept, is told in words of its
// own, not offered, and its journal kept aside.
TEST(JournalTest, AfterAKillTheFileUnchangedChangedOrGone)
{
    const QByteArray file = "ligne un\r\nligne deux\r\n";
    const QString path = QStringLiteral("/d/a.txt");
    enum class Then { Unchanged, Changed, Deleted };
    enum class Kept { Copy, Clone, Fingerprint };
    for (const Kept kept : {Kept::Copy, Kept::Clone, Kept::Fingerprint}) {
        for (const Then then : {Then::Unchanged, Then::Changed, Then::Deleted}) {
            SCOPED_TRACE(testing::Message() << "kept " << int(kept) << ", then " << int(then));
            FakeJournalDisk disk;
            disk.clonesWork = kept == Kept::Clone;
            Journal::Tuning tuning;
            tuning.copiedFileBytes = kept == Kept::Copy ? file.size() : file.size() - 1;
            QString expected;
            {
                Editor e(disk, tuning);
                e.open(disk, path, file);
                e.type(QStringLiteral("Titre\r\n"));
                ASSERT_TRUE(e.journal.diagnostics().flush());
                expected = e.text.text();
                e.storage.kill();
            }
            if (then == Then::Changed)
                disk.putSource(path, "ligne un\r\nligne 2\r\n");
            else if (then == Then::Deleted)
                disk.removeSource(path);
            NextStart start(disk, msgbox::Yes);
            if (kept != Kept::Fingerprint || then == Then::Unchanged) {
                ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
                EXPECT_EQ(start.text.text(), expected);
                continue;
            }
            ASSERT_EQ(start.messages.shown.size(), 1u);
            EXPECT_EQ(start.messages.shown[0].message,
                      (then == Then::Changed ? StartQuestion::FileChanged : StartQuestion::FileGone).arg(path));
            EXPECT_EQ(start.messages.shown[0].style, msgbox::OkExclamation);
            EXPECT_EQ(start.outcome.answer, StartQuestion::Answer::NothingFound);
            EXPECT_TRUE(disk.names().isEmpty());
            EXPECT_EQ(disk.setAside().size(), 1u); // kept, never deleted
        }
    }
}

// A key in a file too large to copy writes its record and the header, not
// the file.
TEST(JournalTest, AKeyInALargeFileWritesWhatItChanged)
{
    FakeJournalDisk disk;
    const QByteArray file = QByteArray("une ligne de texte\r\n").repeated(300000); // 6 MB
    {
        Editor e(disk);
        disk.putSource(QStringLiteral("/d/grand.txt"), file);
        files::loadBytes(e.text, blocksOf(file, 1 << 16));
        e.journal.begin(Origin::file(QStringLiteral("/d/grand.txt"), files::fingerprintOf(file)));
        e.type(QStringLiteral("x"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        EXPECT_LT(disk.bytesOf(disk.onlyName()).size(), 200);
        EXPECT_LT(e.journal.diagnostics().stats().bytesWritten, 200);
        e.storage.kill();
    }
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("x") + QString::fromLatin1(file));
}

// The text is made from the file as the control takes it: a file changed
// while the question was up is caught at the end of that read, and the text
// stays as it was, its journal kept.
TEST(JournalTest, AFileChangedWhileTheQuestionIsUpIsNotTakenForTheStart)
{
    FakeJournalDisk disk;
    const QString path = QStringLiteral("/d/a.txt");
    const QByteArray file = QByteArray("une ligne\r\n").repeated(2000);
    Journal::Tuning tuning;
    tuning.copiedFileBytes = 0;
    {
        Editor e(disk, tuning);
        e.open(disk, path, file);
        e.type(QStringLiteral("x"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        e.storage.kill();
    }
    {
        FakeJournalStorage storage(disk);
        FakeMessageBox messages;
        messages.answers = {msgbox::Yes};
        QByteArray changed = file;
        changed[15000] = 'X';
        messages.onShow = [&] { disk.putSource(path, changed); };
        FakeTextControl text;
        const StartQuestion::Outcome outcome = StartQuestion(storage, messages).ask(text);
        EXPECT_EQ(outcome.answer, StartQuestion::Answer::Kept);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->number(), 57);
        EXPECT_TRUE(text.text().isEmpty());
        disk.putSource(path, file);
    }
    NextStart later(disk, msgbox::Yes);
    EXPECT_EQ(later.text.text(), QStringLiteral("x") + QString::fromLatin1(file));
}

// A save that wrote "?" for characters the code page lacks left a file that
// is not the text: the journal keeps the text itself.
TEST(JournalTest, AFileThatDoesNotHoldTheTextIsNotUsed)
{
    FakeJournalDisk disk;
    const QString path = QStringLiteral("/d/chinois.txt");
    const QString text = QStringLiteral("中文 et français");
    {
        Editor e(disk);
        e.text.setText(text);
        disk.putSource(path, cp(text));
        e.journal.saved(Origin::textOnly(path));
        e.type(QStringLiteral("!"));
        e.owner.waitForCalls(1);
        e.journal.attend(e.text);
        ASSERT_TRUE(e.journal.diagnostics().flush());
        e.storage.kill();
    }
    NextStart start(disk, msgbox::Yes);
    ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
    EXPECT_EQ(start.text.text(), QStringLiteral("!") + text);
}

// --- Taken over after Oui ---------------------------------------------------

TEST(JournalTest, ATakenOverJournalGoesOnAndEndsWithTheSave)
{
    FakeJournalDisk disk;
    const QString path = QStringLiteral("/d/a.txt");
    {
        Editor e(disk);
        e.open(disk, path, "abc");
        disk.setSourceFailure(error::DeviceIO); // no copy: the file stands in
        e.type(QStringLiteral("1"));
        e.owner.waitForCalls(1);
        ASSERT_TRUE(e.journal.diagnostics().flush());
        e.storage.kill();
        disk.setSourceFailure(0);
    }
    QString expected;
    {
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
        Editor e(disk);
        e.text.setText(start.text.text());
        e.journal.adopt(std::move(*start.outcome.recovered));
        e.edit(4, 0, QStringLiteral("2"));
        ASSERT_TRUE(e.journal.diagnostics().flush()); // with its own copy of the file now
        expected = e.text.text();
        e.storage.kill();
    }
    disk.removeSource(path);
    QString name;
    {
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered);
        EXPECT_EQ(start.text.text(), expected);
        EXPECT_EQ(expected, QStringLiteral("1abc2"));
        // Saved: the journal goes.
        Editor e(disk);
        e.text.setText(start.text.text());
        e.journal.adopt(std::move(*start.outcome.recovered));
        disk.putSource(path, cp(expected));
        e.journal.saved(Origin::file(path, files::fingerprintOf(cp(expected))));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        EXPECT_TRUE(disk.names().isEmpty());
    }
    NextStart last(disk, msgbox::Yes);
    EXPECT_FALSE(last.asked());
}

// --- Ending -----------------------------------------------------------------

TEST(JournalTest, HowTheJournalEnds)
{
    enum class End { Saved, Dropped, Clean, KeepingText };
    for (const End end : {End::Saved, End::Dropped, End::Clean, End::KeepingText}) {
        FakeJournalDisk disk;
        const QString path = QStringLiteral("/d/a.txt");
        {
            Editor e(disk);
            e.open(disk, path, "abc");
            e.type(QStringLiteral("xyz"));
            ASSERT_TRUE(e.journal.diagnostics().flush());
            ASSERT_EQ(disk.names().size(), 1);
            switch (end) {
            case End::Saved: {
                const QByteArray bytes = cp(e.text.text());
                disk.putSource(QStringLiteral("/d/b.txt"), bytes);
                e.journal.saved(Origin::file(QStringLiteral("/d/b.txt"), files::fingerprintOf(bytes)));
                ASSERT_TRUE(e.journal.diagnostics().flush());
                EXPECT_TRUE(disk.names().isEmpty());
                // The next change starts a journal from the saved file.
                e.type(QStringLiteral("!"));
                ASSERT_TRUE(e.journal.diagnostics().flush());
                e.storage.kill();
                break;
            }
            case End::Dropped:
                e.journal.dropped();
                e.text.setText(QString());
                e.journal.record(0, 6, QString()); // ignored until the next begin
                ASSERT_TRUE(e.journal.diagnostics().flush());
                EXPECT_TRUE(disk.names().isEmpty());
                break;
            case End::Clean:
                e.journal.endClean();
                EXPECT_TRUE(disk.names().isEmpty());
                break;
            case End::KeepingText:
                EXPECT_FALSE(e.journal.endKeepingText(e.text).has_value());
                EXPECT_FALSE(e.journal.running());
                break;
            }
        }
        NextStart start(disk, msgbox::Yes);
        if (end == End::Saved) {
            EXPECT_EQ(start.text.text(), QStringLiteral("xyz!abc"));
            EXPECT_EQ(start.outcome.recovered->path(), QStringLiteral("/d/b.txt"));
        } else if (end == End::KeepingText) {
            EXPECT_EQ(start.text.text(), QStringLiteral("xyzabc"));
        } else {
            EXPECT_FALSE(start.asked());
        }
    }
}

// --- Failures ---------------------------------------------------------------

// A full disk never stops the editing; the owner hears of it once, and once
// there is room again the journal catches up with every change.
TEST(JournalTest, AFullDiskIsToldOnceAndTheJournalCatchesUp)
{
    FakeJournalDisk disk;
    Editor e(disk, Journal::Tuning{1ms, 1ms});
    e.startUnnamed();
    e.type(QStringLiteral("abc"));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    disk.setSpaceLeft(40); // part of the next record fits
    e.type(QStringLiteral("def"));
    e.owner.waitForCalls(1);
    const std::optional<PlatformError> told = e.journal.attend(e.text);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->number(), 61);
    EXPECT_EQ(told->description(), QStringLiteral("Disque plein"));
    EXPECT_FALSE(e.journal.diagnostics().flush());
    e.type(QStringLiteral("ghi"));
    EXPECT_FALSE(e.journal.diagnostics().flush());
    EXPECT_FALSE(e.journal.attend(e.text).has_value()); // once
    EXPECT_EQ(e.owner.calls(), 1);

    disk.setSpaceLeft(std::nullopt);
    EXPECT_TRUE(e.journal.diagnostics().flush());
    e.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcdefghi"));
    EXPECT_FALSE(start.outcome.recovered->hadTornTail());
}

TEST(JournalTest, AFolderThatRefusesTheJournalIsToldOnce)
{
    FakeJournalDisk disk;
    disk.setCreateFailure(error::PermissionDenied);
    Editor e(disk, Journal::Tuning{1ms, 1ms});
    e.startUnnamed();
    e.type(QStringLiteral("abc"));
    e.owner.waitForCalls(1);
    const std::optional<PlatformError> told = e.journal.attend(e.text);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->number(), 70);
    EXPECT_EQ(told->description(), QStringLiteral("Permission refusée"));
    e.type(QStringLiteral("d"));
    EXPECT_FALSE(e.journal.diagnostics().flush());
    EXPECT_FALSE(e.journal.attend(e.text).has_value());
    EXPECT_TRUE(disk.names().isEmpty());

    disk.setCreateFailure(0);
    EXPECT_TRUE(e.journal.diagnostics().flush());
    e.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcd"));
}

// The system refuses the journal's threads, both or only the second: the
// journal is off, says so once, and the editing goes on.
TEST(JournalTest, WithoutItsThreadsTheJournalIsOffAndSaysSoOnce)
{
    for (const int startable : {0, 1}) {
        FakeJournalDisk disk;
        FakeJournalStorage storage(disk);
        Owner owner;
        int started = 0;
        const files::ThreadStart start = [&](std::function<void()> body) {
            if (started == startable)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        FakeTextControl text;
        {
            Journal journal(storage, owner.wake(), Journal::Tuning{}, start);
            owner.waitForCalls(1);
            const std::optional<PlatformError> told = journal.attend(text);
            ASSERT_TRUE(told.has_value()) << startable;
            EXPECT_EQ(told->number(), 7);
            journal.begin(Origin::unnamed());
            journal.record(0, 0, QStringLiteral("abc"));
            EXPECT_FALSE(journal.attend(text).has_value());
            EXPECT_FALSE(journal.diagnostics().flush());
        }
        EXPECT_TRUE(disk.names().isEmpty()) << startable;
    }
}

// Memory runs short in the writer: the records it held give way, the owner
// hears it once as error 7, and the program goes on; once memory is back,
// a fresh copy of the text brings the journal back to the text.
TEST(JournalTest, AShortageInTheWriterIsToldAndAFreshCopyCatchesUp)
{
    FakeJournalDisk disk;
    Editor e(disk, Journal::Tuning{1ms, 1ms});
    e.startUnnamed();
    e.type(QStringLiteral("abc"));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    disk.setShortOfMemory(true);
    e.type(QStringLiteral("def"));
    e.owner.waitForCalls(1);
    const std::optional<PlatformError> told = e.journal.attend(e.text);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->number(), 7);
    e.type(QStringLiteral("ghi"));
    EXPECT_FALSE(e.journal.diagnostics().flush());
    disk.setShortOfMemory(false);
    e.owner.waitForCalls(2); // the text, please
    EXPECT_FALSE(e.journal.attend(e.text).has_value());
    e.type(QStringLiteral("j"));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    e.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcdefghij"));
}

// Writing fails for long: what waits for the disk stays within twice the
// bound (the queue and the writer's own); past it the edits give way to a
// fresh copy of the text once writing works again, still told once.
TEST(JournalTest, WhileWritingFailsTheHeldRecordsStayBounded)
{
    constexpr std::int64_t Bound = 1 << 20;
    FakeJournalDisk disk;
    Editor e(disk, Journal::Tuning{1ms, 1ms, 3000ms, Bound});
    e.startUnnamed();
    e.type(QStringLiteral("début "));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    disk.setSpaceLeft(0);
    const QString line = QString(64 << 10, u'x') + QStringLiteral("\r\n");
    std::int64_t most = 0;
    for (int i = 0; i < 100; ++i) { // 6.5 MB
        e.edit(e.text.length(), 0, line);
        most = std::max(most, e.journal.diagnostics().heldBytes());
    }
    EXPECT_LE(most, 2 * Bound + line.size() + 64);
    e.owner.waitForCalls(1);
    EXPECT_EQ(e.journal.attend(e.text)->number(), 61);
    EXPECT_FALSE(e.journal.attend(e.text).has_value());

    // Writing works: the text is asked for (perhaps already while the disk
    // was full, a copy that failed and is asked for again).
    disk.setSpaceLeft(std::nullopt);
    int calls = e.owner.calls();
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(e.journal.attend(e.text).has_value());
        if (e.journal.diagnostics().flush())
            break;
        e.owner.waitForCalls(++calls);
    }
    e.type(QStringLiteral("fin"));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    e.storage.kill();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), e.text.text());
}

// A sync that never returns (a network folder gone): the end gives up
// waiting after its bound, keeping what is on disk, and the stuck writer
// finishes on its own if the disk ever answers.
TEST(JournalTest, AnEndWaitsABoundedTimeForADiskThatNeverAnswers)
{
    FakeJournalDisk disk;
    {
        Editor e(disk, Journal::Tuning{1ms, 1ms, 50ms});
        e.startUnnamed();
        e.type(QStringLiteral("abc"));
        ASSERT_TRUE(e.journal.diagnostics().flush());
        disk.setSyncsHang(true);
        e.type(QStringLiteral("def"));
        disk.waitUntil([](FakeJournalDisk &d) { return d.syncsWaiting == 1; });
        EXPECT_TRUE(e.journal.endKeepingText(e.text).has_value());
        EXPECT_EQ(disk.hungSyncs(), 1); // never waited for
    }
    EXPECT_EQ(disk.hungSyncs(), 1);
    disk.setSyncsHang(false);
    disk.waitUntil([](FakeJournalDisk &d) {
        return std::all_of(d.journals.begin(), d.journals.end(), [](const auto &j) { return j.second.holder == 0; });
    });
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcdef"));
}

// After a failed sync nothing since the last good one can be trusted: it is
// all written again.
TEST(JournalTest, AFailedSyncWritesEverythingSinceTheLastOneAgain)
{
    FakeJournalDisk disk;
    Editor e(disk, Journal::Tuning{1ms, 1ms});
    e.startUnnamed();
    e.type(QStringLiteral("ab"));
    ASSERT_TRUE(e.journal.diagnostics().flush());
    disk.setSyncFailure(error::DeviceIO);
    e.type(QStringLiteral("cd"));
    e.owner.waitForCalls(1);
    EXPECT_EQ(e.journal.attend(e.text)->number(), 57);
    disk.setSyncFailure(0);
    EXPECT_TRUE(e.journal.diagnostics().flush());
    e.type(QStringLiteral("e"));
    EXPECT_TRUE(e.journal.diagnostics().flush());
    EXPECT_EQ(e.owner.calls(), 1);
    // Told again at the next failure, since writing worked in between.
    disk.setSyncFailure(error::DeviceIO);
    e.type(QStringLiteral("f"));
    e.owner.waitForCalls(2);
    EXPECT_EQ(e.journal.attend(e.text)->number(), 57);
    disk.setSyncFailure(0);
    EXPECT_TRUE(e.journal.diagnostics().flush());
    disk.powerCut();
    NextStart start(disk, msgbox::Yes);
    EXPECT_EQ(start.text.text(), QStringLiteral("abcdef"));
    EXPECT_FALSE(start.outcome.recovered->hadTornTail());
}

// A random change of the text, as a user could make it: typing, deleting,
// replacing, now and then a large paste; never inside a surrogate pair.
void randomEdit(Editor &e, QRandomGenerator &random)
{
    static const QStringList alphabet = {"a", "b", " ", "\r", "\n",
                                         "é", "É", "€", "œ",  QString::fromUtf8("\xF0\x9F\x98\x80")};
    const QString &text = e.text.text();
    std::int64_t at = random.bounded(int(text.size()) + 1);
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        --at;
    std::int64_t removed = std::min<std::int64_t>(random.bounded(random.bounded(10) == 0 ? 400 : 4), text.size() - at);
    if (at + removed < text.size() && text[at + removed].isLowSurrogate())
        ++removed;
    QString inserted;
    const int n = random.bounded(10) == 0 ? 300 : int(random.bounded(4));
    for (int k = 0; k < n; ++k)
        inserted += alphabet[int(random.bounded(int(alphabet.size())))];
    e.edit(at, removed, inserted);
}

// Once the journal outgrows the text it is written afresh as the text now
// stands: over a long stream of random edits its size stays within a small
// multiple of the text, and the text comes back.
TEST(JournalTest, TheJournalStaysWithinASmallMultipleOfTheText)
{
    FakeJournalDisk disk;
    Journal::Tuning tuning = SyncOnFlushOnly;
    tuning.compactAfterBytes = 4096;
    QRandomGenerator random(3);
    std::int64_t most = 0;
    {
        Editor e(disk, tuning);
        e.open(disk, QStringLiteral("/d/a.txt"), cp(everyCodePageCharacter()).repeated(20));
        for (int k = 0; k < 6000; ++k) {
            randomEdit(e, random);
            if (k % 25 == 24) {
                ASSERT_TRUE(e.journal.diagnostics().flush());
                const std::int64_t size = disk.bytesOf(disk.onlyName()).size();
                const std::int64_t text = e.text.text().toUtf8().size();
                most = std::max(most, size * 100 / std::max<std::int64_t>(text, tuning.compactAfterBytes));
            }
        }
        EXPECT_GE(e.journal.diagnostics().stats().compactions, 3);
        e.storage.kill();
        disk.removeSource(QStringLiteral("/d/a.txt"));
        NextStart start(disk, msgbox::Yes);
        EXPECT_EQ(start.text.text(), e.text.text());
    }
    EXPECT_LE(most, 1200) << "the journal grew to " << most << "% of the text";
}

// A file whose bytes are not its text's units (a mark, UTF-16) is written
// afresh as well, its length taken from the checks.
TEST(JournalTest, AMarkedFileIsCompactedAndComesBack)
{
    FakeJournalDisk disk;
    Journal::Tuning tuning = SyncOnFlushOnly;
    tuning.compactAfterBytes = 2048;
    const QString start = QStringLiteral("été 😀\r\n");
    const QByteArray file = "\xEF\xBB\xBF" + start.toUtf8();
    QRandomGenerator random(11);
    {
        Editor e(disk, tuning);
        disk.putSource(QStringLiteral("/d/m.txt"), file);
        e.text.setText(start);
        Origin origin = Origin::file(QStringLiteral("/d/m.txt"), files::fingerprintOf(file), CharacterSet::Utf8);
        origin.byteOrderMark = true;
        e.journal.begin(origin);
        for (int k = 0; k < 600; ++k) {
            randomEdit(e, random);
            if (k % 20 == 0) {
                ASSERT_TRUE(e.journal.diagnostics().flush());
            }
        }
        ASSERT_TRUE(e.journal.diagnostics().flush());
        EXPECT_GT(e.journal.diagnostics().stats().compactions, 0);
        e.storage.kill();
        disk.removeSource(QStringLiteral("/d/m.txt")); // the journal's copy stands in
        NextStart next(disk, msgbox::Yes);
        ASSERT_EQ(next.outcome.answer, StartQuestion::Answer::Recovered);
        EXPECT_EQ(next.text.text(), e.text.text());
        EXPECT_TRUE(next.outcome.recovered->byteOrderMark());
    }
}

// A power cut anywhere in a compaction (the fresh journal made, written,
// synced, renamed into place) leaves the old journal or the new one, and
// either gives back the text as it was synced.
TEST(JournalTest, APowerCutAnywhereInACompactionLosesNothing)
{
    Journal::Tuning tuning = SyncOnFlushOnly;
    tuning.compactAfterBytes = 2048;
    int oldOnes = 0, newOnes = 0;
    for (quint32 seed = 1; seed <= 80; ++seed) {
        QRandomGenerator random(seed);
        FakeJournalDisk disk;
        // In the making, the write (the journal is small: one), the sync
        // or the rename, or right after the rename.
        const int cutAt = 1 + int(random.bounded(5));
        disk.powerCutInCompactionAfter(std::min(cutAt, 4), cutAt == 5);
        QString expected;
        {
            Editor e(disk, tuning);
            if (seed % 2)
                e.startUnnamed();
            else
                e.open(disk, QStringLiteral("/d/a.txt"), "ligne\r\n");
            for (int k = 0; k < 3000 && !disk.poweredOff(); ++k) {
                randomEdit(e, random);
                // The first at once: the writer's first cycle syncs too.
                if (k % 20 == 0) {
                    const QString now = e.text.text();
                    ASSERT_TRUE(e.journal.diagnostics().flush());
                    expected = now; // synced, then compacted or cut
                }
            }
            ASSERT_TRUE(disk.poweredOff()) << "seed " << seed << ": no compaction came";
        }
        NextStart start(disk, msgbox::Yes);
        ASSERT_EQ(start.outcome.answer, StartQuestion::Answer::Recovered)
            << "seed " << seed << ": " << (start.asked() ? start.messages.shown[0].message.toStdString() : "");
        EXPECT_EQ(start.text.text(), expected) << "seed " << seed << ", cut at " << cutAt;
        EXPECT_TRUE(disk.locked([](FakeJournalDisk &d) {
            return std::none_of(d.journals.begin(), d.journals.end(), [](const auto &j) { return j.second.fresh; });
        })) << "a fresh journal left behind";
        ++(disk.locked([](FakeJournalDisk &d) { return d.replacements; }) ? newOnes : oldOnes);
    }
    EXPECT_GT(oldOnes, 0);
    EXPECT_GT(newOnes, 0);
}

// The text laid together from the starting text and the edits in one load
// is the text the edits make one by one, whichever way it goes to the
// control: as code-page bytes, as UTF-8 with characters the code page
// lacks, over a starting text that is a copy of the text itself, or over a
// UTF-8 document's own bytes, in blocks that end inside characters.
TEST(TextRebuildTest, RandomEditsGiveTheTextThatReplayingThemGives)
{
    const QString alphabet = QStringLiteral("ab \r\n\réÉ€œ\u0081\u009D");
    const QString foreign = QString::fromUtf8("中\xF0\x9F\x98\x80");
    enum Kind { CodePage, Foreign, CopyOfText, Utf8Document, Kinds };
    for (quint32 seed = 1; seed <= 400; ++seed) {
        QRandomGenerator random(seed);
        const auto pick = [&](const QString &from, int n) {
            QString s;
            for (int k = 0; k < n; ++k)
                s += from[int(random.bounded(from.size()))];
            return s;
        };
        const Kind kind = Kind(seed % Kinds);
        const bool utf8 = kind == CopyOfText || kind == Utf8Document;
        QString expected = pick(alphabet, int(random.bounded(600)));
        StartingText start;
        start.encoding = kind == CopyOfText ? BaseEncoding::Utf8 : BaseEncoding::DocumentBytes;
        if (utf8)
            expected += foreign + pick(alphabet, int(random.bounded(5))) + foreign;
        const QByteArray startBytes = utf8 ? expected.toUtf8() : cp(expected);
        for (qsizetype at = 0; at < startBytes.size();) {
            qsizetype n = std::min<qsizetype>(startBytes.size() - at, 1 + random.bounded(200));
            // Pieces of whole characters, as the copy of the text has them;
            // a file's blocks end anywhere.
            while (kind == CopyOfText && at + n < startBytes.size() &&
                   (static_cast<unsigned char>(startBytes[at + n]) & 0xC0) == 0x80)
                ++n;
            start.blocks.push_back(startBytes.mid(at, n));
            at += n;
        }
        std::vector<Edit> edits;
        // The first edits are part of the copy when it is one.
        start.editsBefore = kind == CopyOfText ? 3 : 0;
        for (int k = 0; k < start.editsBefore; ++k)
            edits.push_back(Edit{0, 0, "ignoré"});
        // Now and then thousands of edits, so that the pieces fill many
        // runs, with a few removals across several of them.
        const bool many = seed % 10 == 0;
        const int count = many ? 4000 : int(random.bounded(80));
        for (int k = 0; k < count; ++k) {
            const std::int64_t at = random.bounded(int(expected.size()) + 1);
            // Never inside a surrogate pair, as the control reports none.
            if (at > 0 && at < expected.size() && expected[at].isLowSurrogate())
                continue;
            const int most = !many ? 30 : k % 500 == 499 ? 3000 : 3;
            std::int64_t removed = std::min<std::int64_t>(random.bounded(most), expected.size() - at);
            if (at + removed < expected.size() && expected[at + removed].isLowSurrogate())
                ++removed;
            QString inserted = pick(alphabet, int(random.bounded(12)));
            if (kind != CodePage && random.bounded(4) == 0)
                inserted += foreign;
            expected.replace(at, removed, inserted);
            edits.push_back(Edit{at, removed, inserted.toUtf8()});
        }
        FakeTextControl text;
        rebuildText(text, std::move(start), edits,
                    kind == Utf8Document ? CharacterSet::Utf8 : CharacterSet::Windows1252);
        ASSERT_EQ(text.text(), expected) << "seed " << seed;
    }
}

TEST(JournalTest, FingerprintsOfPiecesAndOfTheWhole)
{
    const QByteArray bytes = cp(everyCodePageCharacter()).repeated(50);
    EXPECT_EQ(files::fingerprintOf(blocksOf(bytes, 1000)), files::fingerprintOf(bytes));
    EXPECT_EQ(files::fingerprintOf(bytes).size, bytes.size());
    EXPECT_NE(files::fingerprintOf(bytes.left(bytes.size() - 1)), files::fingerprintOf(bytes));
    QByteArray written;
    files::FingerprintBuilder builder;
    const ByteWriter write = files::fingerprinting([&](QByteArrayView b) { written.append(b); }, builder);
    write(QByteArrayView(bytes).first(10));
    write(QByteArrayView(bytes).sliced(10));
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(builder.result(), files::fingerprintOf(bytes));
}

} // namespace
} // namespace vell::journal
