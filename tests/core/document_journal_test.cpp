// The journal wired into the editor: the start question from the load
// step, and the journal kept or ended by every way the text is saved,
// dropped or left.

#include "CoreFixture.h"

#include "journal/Journal.h"
#include "journal/StartQuestion.h"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

const QString Question = QStringLiteral("Un texte non enregistré a été retrouvé. Le récupérer ?");

class DocumentJournalTest : public CoreFixture {
protected:
    DocumentJournalTest()
    {
        process.env["windir"] = "/win";
        fileSystem.folders.insert("/win");
    }

    // A file the editor can open and the journal can copy.
    void putFile(const QString &path, const QByteArray &bytes)
    {
        fileSystem.put(path, bytes);
        journalDisk.putSource(path, bytes);
    }

    // An editor that ran before on the same disk: `typed` went in at `at`
    // of the text `origin` names, reached the disk, and the editor was
    // killed.
    void leaveJournal(const journal::Origin &origin, const QString &typed, std::int64_t at = 0)
    {
        FakeJournalStorage storage(journalDisk);
        journal::Journal earlier(storage, [] {});
        earlier.begin(origin);
        for (qsizetype k = 0; k < typed.size(); ++k)
            earlier.record(at + k, 0, typed.mid(k, 1));
        ASSERT_TRUE(earlier.diagnostics().flush());
        storage.kill();
    }

    // The unnamed text "Bonjour" of an earlier editor.
    void leaveUnnamedJournal() { leaveJournal(journal::Origin::unnamed(), QStringLiteral("Bonjour")); }

    int journalsOnDisk() { return journalDisk.names().size(); }

    // Journals a start after this editor's end would find: this editor
    // ends first.
    int journalsLeftForTheNextStart()
    {
        text.setEvents(nullptr);
        editor.reset();
        FakeJournalStorage next(journalDisk);
        return int(next.takeAbandoned().size());
    }

    bool asked() const { return messages.messages().contains(Question); }

    // This editor is killed once its journal is on disk.
    void killedOnceSynced()
    {
        ASSERT_TRUE(editor->journal().diagnostics().flush());
        journalStorage.kill();
    }

    // The next start on the same disk, in a process of its own, answering
    // the question with `answer` if it comes.
    struct NextStart {
        NextStart(DocumentJournalTest &t, msgbox::Answer answer) : storage(t.journalDisk)
        {
            t.messages.shown.clear();
            t.messages.answers = {answer};
            editor = std::make_unique<Editeur>(t.platformWith(text, window, {.journalStorage = &storage}));
            text.setEvents(editor.get());
            editor->Form_Load();
            asked = t.asked();
        }
        ~NextStart() { text.setEvents(nullptr); }

        FakeJournalStorage storage;
        FakeTextControl text;
        FakeWindow window;
        std::unique_ptr<Editeur> editor;
        bool asked = false;
    };

    // Between the cases of a table: no editor, no journal, and the next
    // editor made by the case once its disk is laid out.
    void clearEditorAndJournals()
    {
        text.setEvents(nullptr);
        editor.reset();
        journalDisk.locked([](FakeJournalDisk &d) { d.journals.clear(); });
    }

    // Opens the file, types "€" at its start, is killed; the next start
    // gives the text back, and its save writes `saved`.
    void recoverTypedAtTheStart(const QString &path, CharacterSet set, const QByteArray &saved)
    {
        load();
        dialogs.replies = {FakeDialogs::chooseFile(path)};
        editor->M11_Click();
        ASSERT_EQ(state().characterSet, set);
        const QString opened = text.text();
        text.setSelStart(0);
        text.typeText(QStringLiteral("€"));
        killedOnceSynced(); // with the journal's copy of the file's bytes
        journalDisk.removeSource(path);
        fileSystem.files.remove(path);

        NextStart next(*this, msgbox::Yes);
        EXPECT_EQ(next.text.text(), QStringLiteral("€") + opened);
        EXPECT_EQ(next.editor->state().characterSet, set);
        EXPECT_TRUE(next.editor->state().byteOrderMark);
        dialogs.replies = {FakeDialogs::accept()};
        next.editor->M12_Click();
        EXPECT_TRUE(fileSystem.files.value(path) == saved);
    }

    void startEditor()
    {
        editor = std::make_unique<Editeur>(platform());
        text.setEvents(editor.get());
        load();
    }
};

// Oui brings the text back named, modified and with its commands, and the
// command-line file is not opened; Non deletes the journal and Annuler
// keeps it for a later start, and both go on to the command-line file.
TEST_F(DocumentJournalTest, TheStartQuestionsThreeAnswersFromTheLoadStep)
{
    const QString path = QStringLiteral("/home/user/Lettre.txt");
    const QString other = QStringLiteral("/home/user/autre.txt");
    struct Case {
        const char *name;
        msgbox::Answer answer;
        bool recovered;
        int journalsAfter;
    };
    for (const Case c : {Case{"Oui", msgbox::Yes, true, 1}, Case{"Non", msgbox::No, false, 0},
                         Case{"Annuler", msgbox::Cancel, false, 1}}) {
        SCOPED_TRACE(c.name);
        clearEditorAndJournals();
        putFile(path, "Cher ami,\r\n");
        putFile(other, "autre texte");
        leaveJournal(journal::Origin::file(path, files::fingerprintOf(QByteArray("Cher ami,\r\n"))),
                     QStringLiteral("Oh, "));
        text.setText(QString());
        messages.shown.clear();
        messages.answers = {c.answer};
        process.commandLineText = other;
        fileSystem.reads.clear();
        startEditor();

        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].message, Question);
        EXPECT_EQ(messages.shown[0].style, msgbox::YesNoCancelQuestion);
        EXPECT_EQ(messages.shown[0].title, QStringLiteral("Vell Editor"));
        EXPECT_EQ(journalsOnDisk(), c.journalsAfter);
        if (c.recovered) {
            EXPECT_EQ(text.text(), QStringLiteral("Oh, Cher ami,\r\n"));
            EXPECT_EQ(state().CurrentPath, path);
            EXPECT_EQ(window.caption(), QStringLiteral("Vell Editor - /HOME/USER/LETTRE.TXT"));
            for (MenuItem m : DocumentCommands)
                EXPECT_TRUE(window.isMenuEnabled(m)) << int(m);
            EXPECT_EQ(state().Modified, 1);
            EXPECT_EQ(state().characterSet, CharacterSet::Windows1252);
            EXPECT_EQ(std::count(fileSystem.reads.begin(), fileSystem.reads.end(), other), 0);
            EXPECT_TRUE(editor->journal().running());
        } else {
            EXPECT_EQ(text.text(), QStringLiteral("autre texte"));
            EXPECT_EQ(state().CurrentPath, other);
        }
    }
    // Annuler left it for the start after.
    EXPECT_EQ(journalsLeftForTheNextStart(), 1);
}

TEST_F(DocumentJournalTest, NothingLeftAsksNothing)
{
    putFile("/d/a.txt", "abc");
    process.commandLineText = "/d/a.txt";
    load();
    EXPECT_FALSE(asked());
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(journalsOnDisk(), 0);
}

TEST_F(DocumentJournalTest, AnUnnamedTextComesBackUnderTheNameTypingGives)
{
    leaveUnnamedJournal();
    messages.answers = {msgbox::Yes};
    load();
    EXPECT_EQ(text.text(), "Bonjour");
    EXPECT_EQ(state().CurrentPath, "texte.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - TEXTE.TXT");
    EXPECT_EQ(state().Modified, 1);
}

// A UTF-8 document comes back in UTF-8, and is saved in it.
TEST_F(DocumentJournalTest, AUtf8DocumentComesBackAsUtf8)
{
    const QByteArray bytes = "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD";
    putFile("/d/u.txt", bytes);
    leaveJournal(journal::Origin::file("/d/u.txt", files::fingerprintOf(bytes), CharacterSet::Utf8),
                 QStringLiteral("€!"), 2);
    journalDisk.removeSource("/d/u.txt");
    fileSystem.files.remove("/d/u.txt");
    messages.answers = {msgbox::Yes};
    load();
    EXPECT_EQ(text.text(), QString::fromUtf8("\xC3\xA9t€!\xC3\xA9 \xE4\xB8\xAD"));
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    dialogs.replies = {FakeDialogs::accept()};
    editor->M12_Click();
    EXPECT_EQ(fileSystem.files.value("/d/u.txt"), QByteArray("\xC3\xA9t\xE2\x82\xAC!\xC3\xA9 \xE4\xB8\xAD"));
    EXPECT_EQ(messages.shown.size(), 1u); // no question about "?"
}

TEST_F(DocumentJournalTest, TypedTextComesBackAtTheNextStart)
{
    load();
    text.typeText(QStringLiteral("Cher ami,\rà bientôt €"));
    const QString typed = text.text();
    killedOnceSynced();

    NextStart next(*this, msgbox::Yes);
    ASSERT_TRUE(next.asked);
    EXPECT_EQ(next.text.text(), typed);
    EXPECT_EQ(next.editor->state().CurrentPath, "texte.txt");
    EXPECT_EQ(next.editor->state().Modified, 1);
}

// The text that came back, and the changes made to it since, come back
// again after another kill: the rebuild's own change is not recorded.
TEST_F(DocumentJournalTest, ATextThatCameBackGoesOnBeingKept)
{
    leaveUnnamedJournal();
    messages.answers = {msgbox::Yes};
    load();
    text.setSelStart(text.length());
    text.typeText(QStringLiteral(", Zoé"));
    killedOnceSynced();

    NextStart next(*this, msgbox::Yes);
    EXPECT_EQ(next.text.text(), QStringLiteral("Bonjour, Zoé"));
}

// A file named on the command line counts as modified, but until a real
// change there is nothing to keep.
TEST_F(DocumentJournalTest, ACommandLineFileLeavesNoJournalUntilAChange)
{
    putFile("/d/a.txt", "abc");
    process.commandLineText = "/d/a.txt";
    load();
    EXPECT_EQ(state().Modified, 1);
    ASSERT_TRUE(editor->journal().diagnostics().flush());
    EXPECT_EQ(journalsOnDisk(), 0);
    text.typeChar(u'x');
    killedOnceSynced();

    NextStart next(*this, msgbox::Yes);
    EXPECT_EQ(next.text.text(), "xabc");
    EXPECT_EQ(next.editor->state().CurrentPath, "/d/a.txt");
    EXPECT_EQ(next.window.caption(), "Vell Editor - /D/A.TXT");
}

// `cd a; vell-editor notes.txt`, a key, killed; then `cd b; vell-editor`,
// Oui: the text is named by the file it came from, and Save writes that
// file, not b's notes.txt.
TEST_F(DocumentJournalTest, ARelativeNameComesBackAsTheFileItNamedWhereverTheNextStartRuns)
{
    fileSystem.folders.insert("/a");
    fileSystem.folders.insert("/b");
    process.cwd = "/a";
    putFile("notes.txt", "notes"); // as the folder "a" names it
    journalDisk.putSource("/a/notes.txt", "notes");
    fileSystem.put("/b/notes.txt", "autre");
    process.commandLineText = "notes.txt";
    load();
    text.typeChar(u'!');
    killedOnceSynced();

    process.cwd = "/b";
    NextStart next(*this, msgbox::Yes);
    ASSERT_TRUE(next.asked);
    EXPECT_EQ(next.text.text(), "!notes");
    EXPECT_EQ(next.editor->state().CurrentPath, "/a/notes.txt");
    EXPECT_EQ(next.window.caption(), "Vell Editor - /A/NOTES.TXT");
    messages.answers = {msgbox::Yes}; // replace the file that is there
    dialogs.replies = {FakeDialogs::accept()};
    next.editor->M12_Click();
    EXPECT_EQ(fileSystem.files.value("/a/notes.txt"), "!notes");
    EXPECT_EQ(fileSystem.files.value("/b/notes.txt"), "autre");
}

// The file changed between the open and the first change: its bytes are
// not the text's any more, and the journal takes a copy of the text itself,
// asked for through the event queue.
TEST_F(DocumentJournalTest, AFileChangedSinceItsOpenIsNotUsed)
{
    putFile("/d/a.txt", "le texte ouvert");
    load();
    dialogs.replies = {FakeDialogs::chooseFile("/d/a.txt")};
    editor->M11_Click();
    journalDisk.putSource("/d/a.txt", "changé ailleurs");
    text.setSelStart(text.length());
    text.typeChar(u'!');
    ASSERT_TRUE(events.waitForWork());
    events.runPosted();
    const QString expected = text.text();
    killedOnceSynced();
    journalDisk.removeSource("/d/a.txt");

    NextStart next(*this, msgbox::Yes);
    EXPECT_EQ(next.text.text(), expected);
    EXPECT_EQ(next.editor->state().CurrentPath, "/d/a.txt");
}

// A save that wrote "?" for characters the code page lacks left a file
// that is not the text: the changes after it apply to a copy of the text.
TEST_F(DocumentJournalTest, AfterASaveThatCouldNotHoldTheTextTheTextItselfIsKept)
{
    fileSystem.folders.insert("/d");
    load();
    text.typeText(QStringLiteral("中文"));
    messages.answers = {msgbox::Yes}; // write them as "?"
    dialogs.replies = {FakeDialogs::chooseFile("/d/c.txt")};
    editor->M12_Click();
    ASSERT_EQ(fileSystem.files.value("/d/c.txt"), "??");
    text.typeChar(u'!');
    ASSERT_TRUE(events.waitForWork());
    events.runPosted();
    killedOnceSynced();

    NextStart next(*this, msgbox::Yes);
    EXPECT_EQ(next.text.text(), QStringLiteral("中文!"));
}

TEST_F(DocumentJournalTest, AUtf8FileAndItsChangesComeBackInUtf8)
{
    putFile("/d/u.txt", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
    load();
    dialogs.replies = {FakeDialogs::chooseFile("/d/u.txt")};
    editor->M11_Click();
    ASSERT_EQ(state().characterSet, CharacterSet::Utf8);
    text.setSelStart(text.length());
    text.typeText(QStringLiteral("€"));
    killedOnceSynced();
    journalDisk.removeSource("/d/u.txt");

    NextStart next(*this, msgbox::Yes);
    EXPECT_EQ(next.text.text(), QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD€"));
    EXPECT_EQ(next.editor->state().characterSet, CharacterSet::Utf8);
}

// A file's byte-order mark and its UTF-16 come back with its text, and the
// save writes them again.
QByteArray utf16le(const QString &text)
{
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

const QString MarkedStart = QStringLiteral("été 😀\r\n");

TEST_F(DocumentJournalTest, AUtf8FileWithAMarkComesBackWithItsMark)
{
    putFile("/d/m.txt", "\xEF\xBB\xBF" + MarkedStart.toUtf8());
    recoverTypedAtTheStart("/d/m.txt", CharacterSet::Utf8, "\xEF\xBB\xBF" + ("€" + MarkedStart).toUtf8());
}

TEST_F(DocumentJournalTest, AUtf16FileComesBackInUtf16)
{
    putFile("/d/m.txt", utf16le(MarkedStart));
    recoverTypedAtTheStart("/d/m.txt", CharacterSet::Utf16LittleEndian, utf16le("€" + MarkedStart));
}

// A text that came back from its file's bytes: a save onto that file asks
// first if another program changed it since, and only then.
TEST_F(DocumentJournalTest, ASaveOfATextThatCameBackAsksIfItsFileChangedSince)
{
    const QString question = QStringLiteral(
        "Le fichier « l.txt » a été modifié par un autre programme depuis son ouverture. L'enregistrer quand même et "
        "perdre ces modifications ?");
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed since" : "as it was");
        clearEditorAndJournals();
        putFile("/d/l.txt", "lettre");
        leaveJournal(journal::Origin::file("/d/l.txt", files::fingerprintOf(QByteArray("lettre"))), QStringLiteral("!"),
                     6);
        if (changed)
            fileSystem.put("/d/l.txt", "lettre et suite");
        messages.answers = {msgbox::Yes, msgbox::No};
        startEditor();
        ASSERT_EQ(text.text(), "lettre!");
        messages.shown.clear();
        dialogs.replies = {FakeDialogs::accept()};
        editor->M12_Click();
        EXPECT_EQ(messages.messages().contains(question), changed);
        EXPECT_EQ(fileSystem.files.value("/d/l.txt"), changed ? "lettre et suite" : "lettre!");
    }
}

// A journal that cannot be written never stops the editing, and its box
// never comes up while the user types, where it would take the keys meant
// for the text: the next command tells it, once, in a style-48 box.
TEST_F(DocumentJournalTest, AJournalThatCannotBeWrittenIsToldOnceAtTheNextCommand)
{
    journalDisk.setCreateFailure(error::DiskFull);
    load();
    text.typeChar(u'a');
    ASSERT_TRUE(events.waitForWork());
    events.runPosted();
    text.typeText(QStringLiteral("bcdefgh"));
    ASSERT_FALSE(editor->journal().diagnostics().flush());
    events.runPosted();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(text.text(), "abcdefgh");

    editor->click(MenuItem::M22);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].message,
              QStringLiteral("Le texte non enregistré ne peut pas être protégé : Disque plein"));
    EXPECT_EQ(messages.shown[0].style, msgbox::OkExclamation);
    EXPECT_EQ(messages.shown[0].title, "Erreur 61 !");
    text.typeChar(u'i');
    EXPECT_FALSE(editor->journal().diagnostics().flush());
    events.runPosted();
    editor->click(MenuItem::M22);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(text.text(), "abcdefghi");
    EXPECT_EQ(state().Modified, 1);
}

// What becomes of a text that came back: every way it is saved or let go
// ends its journal; every way it stays keeps it.
TEST_F(DocumentJournalTest, TheJournalEndsWithTheTextAndOnlyWithIt)
{
    struct Case {
        const char *name;
        std::function<void()> act;
        int journalsLeft;
    };
    const auto answer = [&](std::initializer_list<int> answers) {
        messages.answers.assign(answers.begin(), answers.end());
    };
    const Case cases[] = {
        {"saved",
         [&] {
             dialogs.replies = {FakeDialogs::chooseFile("/d/s.txt")};
             editor->M12_Click();
         },
         0},
        {"save cancelled", [&] { editor->M12_Click(); }, 1},
        {"save failed",
         [&] {
             fileSystem.diskFullAfter = 2;
             dialogs.replies = {FakeDialogs::chooseFile("/d/s.txt")};
             editor->M12_Click();
         },
         1},
        {"New answered No",
         [&] {
             answer({msgbox::No});
             editor->M10_Click();
         },
         0},
        {"New answered Yes, saved",
         [&] {
             answer({msgbox::Yes});
             dialogs.replies = {FakeDialogs::chooseFile("/d/s.txt")};
             editor->M10_Click();
         },
         0},
        {"New cancelled",
         [&] {
             answer({msgbox::Cancel});
             editor->M10_Click();
         },
         1},
        {"Quit answered No",
         [&] {
             answer({msgbox::No});
             editor->M13_Click();
         },
         0},
        {"Quit answered Yes, saved",
         [&] {
             answer({msgbox::Yes});
             dialogs.replies = {FakeDialogs::chooseFile("/d/s.txt")};
             editor->M13_Click();
         },
         0},
        {"Quit cancelled",
         [&] {
             answer({msgbox::Cancel});
             editor->M13_Click();
         },
         1},
        {"close answered No",
         [&] {
             answer({msgbox::No});
             if (!editor->closeRequested())
                 editor->unloading();
         },
         0},
        {"close cancelled",
         [&] {
             answer({msgbox::Cancel});
             if (!editor->closeRequested())
                 editor->unloading();
         },
         1},
        {"Open answered No",
         [&] {
             answer({msgbox::No});
             dialogs.replies = {FakeDialogs::chooseFile("/d/o.txt")};
             editor->M11_Click();
         },
         0},
        // The text is still there, unsaved: so is its journal.
        {"Open answered No, then cancelled",
         [&] {
             answer({msgbox::No});
             editor->M11_Click();
         },
         1},
        {"Open answered No, the file unreadable",
         [&] {
             answer({msgbox::No});
             fileSystem.readFailures["/d/o.txt"] = error::DeviceIO;
             dialogs.replies = {FakeDialogs::chooseFile("/d/o.txt")};
             editor->M11_Click();
         },
         1},
        {"a file dropped, answered No",
         [&] {
             answer({msgbox::No});
             text.dropFiles({"/d/o.txt"});
         },
         0},
        // SIGTERM and SIGHUP: nobody to ask.
        {"the end asked for by the system", [&] { editor->endRequested(); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearEditorAndJournals();
        fileSystem.folders.insert("/d");
        fileSystem.files.remove("/d/s.txt");
        fileSystem.diskFullAfter.reset();
        fileSystem.readFailures.clear();
        putFile("/d/o.txt", "ouvert");
        leaveUnnamedJournal();
        text.setText(QString());
        messages.answers = {msgbox::Yes};
        messages.shown.clear();
        dialogs.replies.clear();
        startEditor();
        ASSERT_EQ(text.text(), "Bonjour");
        c.act();
        EXPECT_EQ(journalsLeftForTheNextStart(), c.journalsLeft);
    }
}

// SIGTERM and SIGHUP: no question, and the settings file written as at
// every end; with nothing unsaved, nothing is left.
TEST_F(DocumentJournalTest, TheEndTheSystemAsksForAsksNothingAndWritesTheSettings)
{
    putFile("/d/a.txt", "abc");
    process.commandLineText = "/d/a.txt"; // counts as modified, but holds nothing to keep
    load();
    editor->endRequested();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(fileSystem.files.contains("/win/VellEdit.INI"));
    EXPECT_EQ(journalsLeftForTheNextStart(), 0);
}

} // namespace
} // namespace vell
