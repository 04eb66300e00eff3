// Opening and saving files, on the doubles.

#include "ByteSamples.h"
#include "CoreFixture.h"

#include "codecs/FileNames.h"
#include "codecs/Utf8Validator.h"
#include "codecs/Windows1252.h"
#include "files/DialogFilter.h"
#include "files/TextLoad.h"
#include "files/TextWrite.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <new>
#include <system_error>
#include <thread>

namespace vell {
namespace {

// Drives opening and saving through the menus, a drop and the command line, against doubles of the
// dialogs, the disk, the message box and the text control. A test queues dialog replies and
// message answers first, because the click uses them up while it runs, then reads what the doubles
// recorded. Each test has its own fixture, but rows of one test share it, so the loops put back
// the state they check. The later tests call the survey, load and write functions directly, with
// tiny stretches, failing writes and refused threads.
const QString Filter =
    QStringLiteral("Texte (*.txt) |*.txt|Commande (*.bat) |*.bat|Copie (*.bak) |*.bak|Système (*.sys) |*.sys"
                   "|Initialisation (*.ini) |*.ini|Tous fichiers (*.*) |*.*");

// Gives the values 0 to 255 in order, NUL, CR and LF among them. As 0x80 follows 0x7F, the result
// is not valid UTF-8, so a file holding it opens as Windows-1252.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// Puts the editor in a known place before each test and wraps the two menu commands that need a
// dialog reply. The checks read the doubles inherited from CoreFixture.
class Files : public CoreFixture {
protected:
    Files()
    {
        // The folders and variables are set before load(), since starting the editor reads its
        // settings from /win. The current folder is also what the dialogs must offer as InitDir.
        process.env["windir"] = "/win";
        process.cwd = "/home/user";
        fileSystem.folders.insert("/win");
        fileSystem.folders.insert("/home/user");
        load();
    }

    // The reply is queued before the click because the dialog is answered inside it. On a modified
    // document the question comes first, so a test must also fill messages.answers, or the reply
    // may stay in the queue.
    void openFromMenu(const QString &path)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M11);
    }

    // The same order as openFromMenu. Saving may ask a question of its own when the text holds
    // characters the file cannot, which then needs an answer in messages.answers.
    void saveAs(const QString &path)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M12);
    }

    // A typed document, named "texte.txt" by its first change.
    void typeText(const QString &s)
    {
        // Sends one UTF-16 unit at a time, so a character outside the BMP would arrive as two
        // halves. The tests that need one paste it or set the text whole.
        for (QChar c : s)
            text.typeChar(c.unicode());
    }

    // What a cancelled or failed command must leave alone. The defaulted comparison covers the
    // five fields; characterSet and SaveAbandoned are not among them, so tests that care check
    // those apart.
    struct Snapshot {
        QString text;
        QString path;
        std::int16_t modified;
        QString caption;
        QMap<MenuItem, bool> menus;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const
    {
        return {text.text(), editor->state().CurrentPath, editor->state().Modified, window.caption(), window.enabled};
    }
};

TEST_F(Files, OpenDialogIsSetUpAsListed)
{
    // Still -1 afterwards would mean the events did not run; 0 would mean they ran before the
    // dialog.
    int shownBeforeEvents = -1;
    process.onDoEvents = [&] { shownBeforeEvents = int(dialogs.shown.size()); };
    // A name left by an earlier use must not be offered again: the dialog has to open with an
    // empty FileName.
    editor->commonDialog().FileName = "left over";
    openFromMenu("/home/user/a.txt");

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &d = dialogs.shown[0];
    EXPECT_EQ(d.action, 1);
    EXPECT_TRUE(d.properties.CancelError);
    EXPECT_EQ(d.properties.FileName, "");
    EXPECT_EQ(d.properties.DefaultExt, "txt");
    EXPECT_EQ(d.properties.Filter, Filter);
    EXPECT_EQ(files::dialogFilter(), Filter);
    EXPECT_EQ(d.properties.InitDir, "/home/user");
    EXPECT_EQ(d.properties.Flags, 0x1804);
    EXPECT_EQ(d.properties.DialogTitle, "Ouvrir");
    EXPECT_EQ(process.doEventsCount, 1);
    EXPECT_EQ(shownBeforeEvents, 1); // pending events run after the dialog
}

TEST_F(Files, OpenReadsTheWholeFileAndNamesTheDocument)
{
    // Larger than the old command-line cap, with every byte value.
    QByteArray bytes;
    // Each turn adds 256 + 2 = 258 bytes, so the loop stops after 388 turns with 100,104 bytes.
    while (bytes.size() < 100000)
        bytes += everyByte() + "\r\n";
    fileSystem.put("/home/user/Notes.txt", bytes);
    typeText("x");
    // Typing has marked the document as changed. Without this reset, Open would first ask about
    // saving, and no answer is queued.
    editor->state().Modified = 0; // nothing to ask
    window.menuLog.clear();
    screen.history.clear();

    openFromMenu("/home/user/Notes.txt");

    EXPECT_EQ(text.text(), cp1252::decode(bytes));
    // The path keeps the case it was chosen with; the caption shows it in capitals.
    EXPECT_EQ(state().CurrentPath, "/home/user/Notes.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - /HOME/USER/NOTES.TXT");
    EXPECT_EQ(state().Modified, 0);
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
    // Exactly one change to 11 and one back to 0, so the pointer is neither left changed nor set
    // twice.
    EXPECT_EQ(screen.history, (std::vector<int>{11, 0}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Files, OpeningAnEmptyFileGivesAnEmptyNamedDocument)
{
    fileSystem.put("/home/user/vide.txt", {});
    openFromMenu("/home/user/vide.txt");
    // An empty text is not the same as no document: the file still gives its path and caption and
    // enables the document commands.
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(state().CurrentPath, "/home/user/vide.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - /HOME/USER/VIDE.TXT");
    EXPECT_EQ(state().Modified, 0);
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
}

TEST_F(Files, CancellingTheOpenDialogChangesNothing)
{
    typeText("abc");
    // With no change to save, the Cancel queued below goes to the open dialog and not to the
    // question.
    state().Modified = 0;
    const Snapshot before = snapshot();
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->click(MenuItem::M11);

    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(screen.pointer, 0);
    // Pending events are run only after a file is chosen, so a cancelled dialog must not run them.
    EXPECT_EQ(process.doEventsCount, 0);
    EXPECT_EQ(fileSystem.reads.size(), 1u); // the settings file at start, nothing since
}

// An unreadable file, or one too large, leaves the text and state as they
// were and says why, in the error box's form.
TEST_F(Files, OpenFailuresShowTheErrorBoxAndKeepTheText)
{
    struct Row {
        const char *name;
        // Prepares the disk for one row, after the shared state is reset and before the snapshot
        // is taken.
        std::function<void(FakeFileSystem &)> setUp;
        int number;
        const char *description;
    };
    const Row rows[] = {
        {"missing", [](FakeFileSystem &) {}, 53, "Fichier introuvable"},
        {"missing folder", [](FakeFileSystem &fs) { fs.folders.remove("/home/user"); }, 76,
         "Chemin d'accès introuvable"},
        {"unreadable", [](FakeFileSystem &fs) { fs.readFailures["/home/user/b.txt"] = 70; }, 70, "Permission refusée"},
        {"device error", [](FakeFileSystem &fs) { fs.readFailures["/home/user/b.txt"] = 57; }, 57,
         "Erreur d'entrée/sortie de périphérique"},
        {"too large for memory",
         [](FakeFileSystem &fs) {
             fs.put("/home/user/b.txt", QByteArray(3000, 'x'));
             fs.memory = 2 * 3000 - 1;
         },
         7, "Mémoire insuffisante"},
        // The file is read twice: a failure in either pass, once the text
        // is on its way into the control too.
        {"a read that fails half-way through the first pass",
         [](FakeFileSystem &fs) {
             // 256 x 4000 is 1,024,000 bytes, so a failure from byte 500,000 comes when much of
             // the file has been read. The last number in the braces is how many passes succeed
             // first: 0 fails the first, 1 the second.
             fs.put("/home/user/b.txt", everyByte().repeated(4000));
             fs.readFailuresFrom["/home/user/b.txt"] = {500'000, 57, 0};
         },
         57, "Erreur d'entrée/sortie de périphérique"},
        {"a read that fails half-way through the second pass",
         [](FakeFileSystem &fs) {
             fs.put("/home/user/b.txt", everyByte().repeated(4000));
             fs.readFailuresFrom["/home/user/b.txt"] = {500'000, 57, 1};
         },
         57, "Erreur d'entrée/sortie de périphérique"},
        {"a UTF-8 file whose read fails half-way through the second pass",
         [](FakeFileSystem &fs) {
             // The line takes 20 bytes in UTF-8, so the file has 1,000,000 and breaks off in the
             // middle. By then the first pass has found it to be UTF-8, which takes a different
             // way into the control from the rows above.
             fs.put("/home/user/b.txt", QStringLiteral("déjà vu € 😀\r\n").repeated(50'000).toUtf8());
             fs.readFailuresFrom["/home/user/b.txt"] = {500'000, 57, 1};
         },
         57, "Erreur d'entrée/sortie de périphérique"},
    };
    for (const Row &r : rows) {
        FakeFileSystem fresh;
        fresh.folders = {"/win", "/home/user"};
        // Copied into the fixture's own object, so failures set by the row before are gone while
        // references to the object stay good.
        fileSystem = fresh;
        text.setText("kept");
        state().CurrentPath = "/home/user/a.txt";
        window.setCaption(titleFor(state().CurrentPath));
        // Comes after setText, because a change of the text marks the document as modified.
        state().Modified = 0;
        messages.shown.clear();
        r.setUp(fileSystem);
        const Snapshot before = snapshot();

        openFromMenu("/home/user/b.txt");

        ASSERT_EQ(messages.shown.size(), 1u) << r.name;
        EXPECT_EQ(messages.shown[0].message, QString::fromUtf8(r.description)) << r.name;
        EXPECT_EQ(messages.shown[0].style, 48) << r.name;
        EXPECT_EQ(messages.shown[0].title, QStringLiteral("Erreur %1 !").arg(r.number)) << r.name;
        // For a failure in the second pass this also shows that text already on its way into the
        // control did not replace "kept".
        EXPECT_EQ(snapshot(), before) << r.name;
        EXPECT_EQ(screen.pointer, 0) << r.name;
    }
}

// The text a file makes, at the peak of a load, beside the pieces on their
// way (the file is never held whole): 0x80-0x9F take three bytes in the
// text (the five unassigned two), 0xA0-0xFF two, others one.
TEST_F(Files, OpenRefusesAFileWhoseTextWouldNotFit)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        std::int64_t textBytes;
        std::int64_t characters;
    };
    // 1500 letters of two bytes make 3000 bytes that go into the text unchanged. One 0xE9 added at
    // the end makes the whole file Windows-1252: its 3001 bytes, C3 and A9 included, each become a
    // two-byte character, 6002 in all.
    const QByteArray utf8 = QByteArray("\xC3\xA9").repeated(1500);
    const Row rows[] = {
        {"ASCII", QByteArray(3000, 'x'), 3000, 3000},
        {"accented letters", QByteArray(3000, '\xE9'), 6000, 3000},
        {"0x80-0x9F", QByteArray(3000, '\x80'), 9000, 3000},
        {"the five unassigned bytes", QByteArray("\x81\x8D\x8F\x90\x9D").repeated(600), 6000, 3000},
        {"UTF-8, its bytes as they are", utf8, 3000, 1500},
        // Found out by the first pass: only the Windows-1252 text is made.
        {"UTF-8 but for the last byte", utf8 + "\xE9", 3001 * 2, 3001},
    };
    for (const Row &r : rows) {
        // 0 leaves exactly the room needed, -1 one byte less. Together they pin the limit to the
        // byte, so an estimate that is too high or too low fails.
        for (const std::int64_t spare : {0, -1}) {
            SCOPED_TRACE(testing::Message() << r.name << ", spare " << spare);
            FakeFileSystem fresh;
            fresh.folders = {"/win", "/home/user"};
            fileSystem = fresh;
            fileSystem.put("/home/user/b.txt", r.bytes);
            // The room is the text's own size plus the fixed allowance for pieces in transit. The
            // file's size does not enter: 3000 bytes of 0x80 need 9000 for the text, as each
            // becomes a three-byte euro sign.
            fileSystem.memory = files::LoadOverheadBytes + r.textBytes + spare;
            text.setText("kept");
            state().Modified = 0;
            messages.shown.clear();

            openFromMenu("/home/user/b.txt");

            if (spare == 0) {
                EXPECT_TRUE(messages.shown.empty());
                // Counts characters, not bytes: the 3000 bytes of the UTF-8 row give 1500.
                EXPECT_EQ(text.length(), r.characters);
            } else {
                ASSERT_EQ(messages.shown.size(), 1u);
                EXPECT_EQ(messages.shown[0].title, "Erreur 7 !");
                EXPECT_EQ(text.text(), "kept");
            }
        }
    }
}

// Whatever the blocks the file is read in: of one byte, every character of
// several bytes is split between blocks.
TEST_F(Files, EachFileIsReadInItsCharacterSetAndSavedBackByteForByte)
{
    // 4099 leaves a remainder when divided by 2, 3 or 4, so in a run of equal multi-byte
    // characters the cut moves from one block to the next.
    for (const qsizetype blockBytes : {qsizetype(1), qsizetype(3), qsizetype(4099)}) {
        for (const ByteSample &sample : byteSamples(50'000)) {
            SCOPED_TRACE(testing::Message() << sample.name << ", blocks of " << blockBytes);
            fileSystem.blockBytes = blockBytes;
            fileSystem.put("/home/user/in.txt", sample.bytes);
            // Starts from the other character set, so that the right one after the open must come
            // from the file's bytes and not from what was there before.
            state().characterSet = sample.set == CharacterSet::Utf8 ? CharacterSet::Windows1252 : CharacterSet::Utf8;
            messages.shown.clear();
            const std::size_t reads = fileSystem.reads.size();

            openFromMenu("/home/user/in.txt");
            // Compared inside EXPECT_TRUE, so a mismatch does not print both texts in full.
            EXPECT_TRUE(text.text() == sample.shown);
            EXPECT_EQ(state().characterSet, sample.set);
            EXPECT_EQ(state().Modified, 0);
            EXPECT_EQ(fileSystem.reads.size(), reads + 1); // read once, even when found not UTF-8 late

            saveAs("/home/user/out.txt");
            EXPECT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
            // The document just opened is saved unchanged, so its characters and the character set
            // found by the open are together enough to give back the same bytes.
            EXPECT_TRUE(fileSystem.files["/home/user/out.txt"] == sample.bytes);
        }
    }
}

TEST_F(Files, TypedAndPastedCharactersGoBackInTheDocumentsCharacterSet)
{
    struct Row {
        const char *name;
        QByteArray file;
        QByteArray added;
    };
    // For Windows-1252 the typed é€œ become E9 80 9C. The pasted emoji and alpha are not in the
    // code page and give one "?" each, though the emoji takes two UTF-16 units.
    const Row rows[] = {
        {"UTF-8", French.toUtf8(), QStringLiteral("é€œ😀α").toUtf8()},
        {"Windows-1252", cp1252::encode(French), "\xE9\x80\x9C??"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fileSystem.put("/home/user/in.txt", r.file);
        openFromMenu("/home/user/in.txt");
        // The additions go at the end, so the expected file is simply the old bytes followed by
        // the new ones.
        text.setSelStart(text.length());
        typeText("é€œ");
        clipboard.content = QStringLiteral("😀α");
        editor->click(MenuItem::M23);
        messages.shown.clear();
        // Queued for both rows, but the UTF-8 save asks nothing and leaves it unused. Assigning
        // the list, not adding to it, keeps that answer from piling up.
        messages.answers = {msgbox::Yes};

        saveAs("/home/user/out.txt");
        EXPECT_TRUE(fileSystem.files["/home/user/out.txt"] == r.file + r.added);
        // Only Windows-1252 asks before writing "?".
        EXPECT_EQ(messages.shown.size(), r.file == French.toUtf8() ? 0u : 1u);
        EXPECT_EQ(state().Modified, 0);
    }
}

TEST_F(Files, ADocumentKeepsItsCharacterSetUntilNewOrTheNextOpen)
{
    const QByteArray utf8 = French.toUtf8();
    fileSystem.put("/home/user/utf8.txt", utf8);
    fileSystem.put("/home/user/cp.txt", cp1252::encode(French));
    // Saves under a fixed name and returns what reached the disk, so each step below checks the
    // bytes as well as the field. The save also clears Modified, which lets the next Open or New
    // go ahead without a question.
    auto saved = [&] {
        saveAs("/home/user/out.txt");
        return fileSystem.files["/home/user/out.txt"];
    };

    openFromMenu("/home/user/utf8.txt");
    ASSERT_EQ(state().characterSet, CharacterSet::Utf8);
    openFromMenu("/home/user/missing.txt"); // fails: the document stays
    // A cancelled dialog comes after the failed open: neither may touch the character set of the
    // document that stays.
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->click(MenuItem::M11);
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    EXPECT_TRUE(saved() == utf8);
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8); // Save writes in it, and keeps it

    openFromMenu("/home/user/cp.txt");
    EXPECT_EQ(state().characterSet, CharacterSet::Windows1252);
    EXPECT_TRUE(saved() == cp1252::encode(French));

    openFromMenu("/home/user/utf8.txt");
    // The UTF-8 document was just opened and is unmodified, so New asks nothing. It must go back
    // to Windows-1252, where the é typed next is the single byte E9 and not C3 A9.
    editor->click(MenuItem::M10); // New
    EXPECT_EQ(state().characterSet, CharacterSet::Windows1252);
    typeText("é");
    EXPECT_TRUE(saved() == "\xE9");

    // The command line must set the character set as Open does, and a missing file given there
    // must leave it as it was.
    editor->OpenCommandLineFile(QStringLiteral("\"/home/user/utf8.txt\""));
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    editor->OpenCommandLineFile(QStringLiteral("/home/user/missing.txt"));
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    EXPECT_TRUE(saved() == utf8);
}

// The core's tests rely on the double to catch bytes handed to the control
// that are not UTF-8.
TEST(FakeTextControl, TellsWhenHandedBytesThatAreNotUtf8)
{
    FakeTextControl text;
    // The macro catches the failure reported inside it and passes only if there is exactly one
    // whose message contains the given words. The double's own check is thus tested without
    // failing this test.
    EXPECT_NONFATAL_FAILURE(text.loadUtf8(
                                [given = false](QByteArray &chunk) mutable {
                                    // 0xE9 begins a three-byte sequence in UTF-8, and here nothing
                                    // follows it.
                                    chunk = "caf\xE9";
                                    // True on the first call and false on the second: one piece,
                                    // then the end.
                                    return !std::exchange(given, true);
                                },
                                4),
                            "not UTF-8");
}

TEST_F(Files, ErrorTitleHasTheNumberBetweenSpaces)
{
    EXPECT_EQ(errorTitle(53), "Erreur 53 !");
}

// Open no longer drops unsaved text without asking.
TEST_F(Files, OpenAsksFirstWhenTheDocumentIsModified)
{
    struct Row {
        const char *name;
        int answer;
        std::optional<QString> saveTo; // none: the save dialog is cancelled
        bool opened;
        bool saved;
    };
    const Row rows[] = {
        {"cancel", msgbox::Cancel, {}, false, false},
        {"yes, save cancelled", msgbox::Yes, {}, false, false},
        {"yes, saved", msgbox::Yes, QString("/home/user/brouillon.txt"), true, true},
        {"no", msgbox::No, {}, true, false},
    };
    for (const Row &r : rows) {
        // Rows follow one another in one editor, so each starts from an empty, unnamed document.
        // The typing below makes it modified and names it.
        editor->ResetDocument();
        fileSystem.files.clear();
        fileSystem.put("/home/user/b.txt", "from disk");
        dialogs.shown.clear();
        messages.shown.clear();
        typeText("typed");
        const Snapshot before = snapshot();

        messages.answers = {r.answer};
        // The save dialog comes before the open dialog, so its reply must be queued first. The
        // answers "no" and "cancel" show no save dialog and must not leave a reply for one.
        if (r.answer == msgbox::Yes)
            dialogs.replies.push_back(r.saveTo ? FakeDialogs::chooseFile(*r.saveTo) : FakeDialogs::cancel());
        dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/b.txt"));
        editor->click(MenuItem::M11);
        // After a cancel the reply for the open dialog is still waiting; left there, it would
        // answer a dialog of the next row.
        dialogs.replies.clear();

        ASSERT_GE(messages.shown.size(), 1u) << r.name;
        EXPECT_EQ(messages.shown[0].message, "Enregistrer maintenant ?") << r.name;
        EXPECT_EQ(messages.shown[0].style, 35) << r.name;
        EXPECT_EQ(messages.shown[0].title, "Vell Editor") << r.name;
        // The file may exist only where the save went through. With "no" the document opens and
        // nothing is written.
        EXPECT_EQ(fileSystem.files.contains("/home/user/brouillon.txt"), r.saved) << r.name;
        if (r.saved) {
            EXPECT_EQ(fileSystem.files["/home/user/brouillon.txt"], QByteArray("typed")) << r.name;
        }
        if (r.opened) {
            EXPECT_EQ(text.text(), "from disk") << r.name;
            EXPECT_EQ(state().CurrentPath, "/home/user/b.txt") << r.name;
            EXPECT_EQ(state().Modified, 0) << r.name;
        } else {
            // Text, path, modified flag, caption and menus must all be those of the typed
            // document, also when the user had agreed to save and then cancelled the dialog.
            EXPECT_EQ(snapshot(), before) << r.name;
        }
    }
}

// A file dragged from a file manager onto the text opens as Open opens it,
// without the dialog; of several, the first.
TEST_F(Files, ADroppedFileOpensAsOpenOpensIt)
{
    fileSystem.put("/home/user/a.txt", French.toUtf8());
    fileSystem.put("/home/user/b.txt", "second");
    const std::size_t reads = fileSystem.reads.size();
    screen.history.clear();

    // Goes through the control, as a drop by the user would, and not through a menu. The second
    // file must be ignored: the count of reads below rises by one only.
    text.dropFiles({"/home/user/a.txt", "/home/user/b.txt"});

    EXPECT_EQ(text.text(), French);
    EXPECT_EQ(state().CurrentPath, "/home/user/a.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - /HOME/USER/A.TXT");
    EXPECT_EQ(state().Modified, 0);
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
    EXPECT_EQ(screen.history, (std::vector<int>{11, 0}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(fileSystem.reads.size(), reads + 1);
    EXPECT_EQ(fileSystem.reads.back(), "/home/user/a.txt");
}

// "Enregistrer maintenant ?" first; Cancel, or a save cancelled or failed,
// keeps everything.
TEST_F(Files, ADropOnAModifiedDocumentAsksFirst)
{
    struct Row {
        const char *name;
        int answer;
        std::optional<QString> saveTo; // none: the save dialog is cancelled
        // Makes the disk refuse the new file, so that "yes" and a chosen name still end without a
        // save.
        bool saveFails;
        bool opened;
    };
    const Row rows[] = {
        {"cancel", msgbox::Cancel, {}, false, false},
        {"yes, save cancelled", msgbox::Yes, {}, false, false},
        {"yes, save failed", msgbox::Yes, QString("/home/user/brouillon.txt"), true, false},
        {"yes, saved", msgbox::Yes, QString("/home/user/brouillon.txt"), false, true},
        {"no", msgbox::No, {}, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        editor->ResetDocument();
        fileSystem.files.clear();
        // A refusal set by the "save failed" row would otherwise also stop the "yes, saved" row
        // that follows it.
        fileSystem.createFailures.clear();
        fileSystem.put("/home/user/b.txt", cp1252::encode(French));
        if (r.saveFails)
            fileSystem.createFailures["/home/user/brouillon.txt"] = error::DiskFull;
        messages.shown.clear();
        // The é exists in Windows-1252, so the save does not ask about characters it would have to
        // replace.
        typeText("typed é");
        const Snapshot before = snapshot();

        messages.answers = {r.answer};
        if (r.answer == msgbox::Yes)
            dialogs.replies.push_back(r.saveTo ? FakeDialogs::chooseFile(*r.saveTo) : FakeDialogs::cancel());
        text.dropFiles({"/home/user/b.txt"});
        dialogs.replies.clear();

        ASSERT_GE(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].message, "Enregistrer maintenant ?");
        EXPECT_EQ(messages.shown[0].style, 35);
        // Two boxes, in this order: the question, then the error of the save. The drop must stop
        // there and not open the file over the unsaved text.
        if (r.saveFails) {
            ASSERT_EQ(messages.shown.size(), 2u);
            EXPECT_EQ(messages.shown[1].title, "Erreur 61 !");
        }
        if (r.opened) {
            EXPECT_EQ(text.text(), French);
            EXPECT_EQ(state().CurrentPath, "/home/user/b.txt");
            EXPECT_EQ(state().Modified, 0);
        } else {
            EXPECT_EQ(snapshot(), before);
        }
        // Needs both: "no" opens without a name to save to, and "save failed" has a name but opens
        // nothing.
        EXPECT_EQ(fileSystem.files.contains("/home/user/brouillon.txt"), r.opened && r.saveTo.has_value());
    }
}

TEST_F(Files, ADroppedFileThatCannotBeReadShowsTheOpenErrorBox)
{
    typeText("kept");
    state().Modified = 0;
    const Snapshot before = snapshot();
    fileSystem.folders.insert("/home/user");
    text.dropFiles({"/home/user/missing.txt"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].message, "Fichier introuvable");
    EXPECT_EQ(messages.shown[0].style, 48);
    EXPECT_EQ(messages.shown[0].title, "Erreur 53 !");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen.pointer, 0);

    messages.shown.clear();
    // A drop with no files in it does nothing and shows no error, so the first file must not be
    // taken without looking.
    text.dropFiles({});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Files, OpenOfAnUnmodifiedDocumentDoesNotAsk)
{
    fileSystem.put("/home/user/b.txt", "b");
    openFromMenu("/home/user/b.txt");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(text.text(), "b");
}

TEST_F(Files, CommandLineTakesThePathWithoutQuotesOrOuterSpaces)
{
    struct Row {
        const char *name;
        QString commandLine;
        QString path; // empty: nothing opens
    };
    // The quotes are taken out wherever they stand and only spaces are trimmed at the ends; what
    // is left is one path. So "/home/user/a" "b.txt" becomes /home/user/a b.txt, while two full
    // names join into a path that does not exist and open nothing. A leading tab stays in the name
    // and makes it miss.
    const Row rows[] = {
        {"plain", "/home/user/a.txt", "/home/user/a.txt"},
        {"quoted, spaces inside", "\"/home/user/mon fichier.txt\"", "/home/user/mon fichier.txt"},
        {"outer spaces", "   /home/user/a.txt  ", "/home/user/a.txt"},
        {"quotes anywhere", "/home/\"user\"/a\".txt", "/home/user/a.txt"},
        {"two quoted names make one path", "\"/home/user/a\" \"b.txt\"", "/home/user/a b.txt"},
        {"two names, no such file", "\"/home/user/a.txt\" \"/home/user/b.txt\"", ""},
        {"tab is not trimmed", "\t/home/user/a.txt", ""},
        {"a name that is not UTF-8, quoted", decodeFileName("  \"/home/user/\xE9t\xE9.txt\" "),
         decodeFileName("/home/user/\xE9t\xE9.txt")},
    };
    for (const Row &r : rows) {
        editor->ResetDocument();
        // The same four files are put back for each row, so a path read wrongly would open another
        // one and show its text.
        fileSystem.files.clear();
        fileSystem.put("/home/user/a.txt", "AAA");
        fileSystem.put("/home/user/mon fichier.txt", "MON");
        fileSystem.put("/home/user/a b.txt", "AB");
        fileSystem.put(decodeFileName("/home/user/\xE9t\xE9.txt"), "ETE");
        editor->OpenCommandLineFile(r.commandLine);
        if (r.path.isEmpty()) {
            EXPECT_EQ(text.text(), "") << r.name;
            EXPECT_EQ(state().CurrentPath, "") << r.name;
            EXPECT_EQ(window.caption(), "Vell Editor") << r.name;
        } else {
            EXPECT_EQ(state().CurrentPath, r.path) << r.name;
            // The expected text comes from the bytes stored under the expected path, so it shows
            // that this very file was read.
            EXPECT_EQ(text.text(), cp1252::decode(fileSystem.files[r.path])) << r.name;
            EXPECT_EQ(window.caption(), titleFor(r.path)) << r.name;
        }
        EXPECT_TRUE(messages.shown.empty()) << r.name;
        EXPECT_EQ(screen.pointer, 0) << r.name;
    }
}

// The command line no longer cuts large files at 32767 characters: the
// next save would have cut the file on disk.
TEST_F(Files, CommandLineReadsLargeFilesWhole)
{
    // 70,256 bytes, well over 32,767. The 256 values at the end show that the tail arrives too,
    // and make the file Windows-1252.
    const QByteArray bytes = QByteArray(70000, 'x') + everyByte();
    fileSystem.put("/home/user/Grand.txt", bytes);
    process.commandLineText = "/home/user/Grand.txt";
    editor->ResetDocument();
    // Reads commandLineText itself, as at the start of the program. Unlike an open from the menu,
    // this way leaves Modified at 1.
    editor->Form_Load();

    EXPECT_EQ(text.text(), cp1252::decode(bytes));
    EXPECT_EQ(state().CurrentPath, "/home/user/Grand.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - /HOME/USER/GRAND.TXT");
    // Left as the change handler makes it: the load counts as a change.
    EXPECT_EQ(state().Modified, 1);
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
}

TEST_F(Files, CommandLineFailuresAreSilent)
{
    struct Row {
        const char *name;
        QString commandLine;
        std::function<void(FakeFileSystem &)> setUp;
    };
    // "Only quotes" leaves an empty path once they are taken out. The unreadable and too large
    // files do exist, so these rows fail in the reading and not in the search for the file; they
    // must be just as quiet.
    const Row rows[] = {
        {"missing", "/home/user/none.txt", [](FakeFileSystem &) {}},
        {"only quotes", "\"\"", [](FakeFileSystem &) {}},
        {"unreadable", "/home/user/a.txt",
         [](FakeFileSystem &fs) {
             fs.put("/home/user/a.txt", "a");
             fs.readFailures["/home/user/a.txt"] = 70;
         }},
        {"too large", "/home/user/a.txt",
         [](FakeFileSystem &fs) {
             fs.put("/home/user/a.txt", "abcd");
             fs.memory = 7;
         }},
    };
    for (const Row &r : rows) {
        editor->ResetDocument();
        FakeFileSystem fresh;
        fresh.folders = {"/win", "/home/user"};
        fileSystem = fresh;
        r.setUp(fileSystem);
        editor->OpenCommandLineFile(r.commandLine);
        EXPECT_TRUE(messages.shown.empty()) << r.name;
        EXPECT_EQ(text.text(), "") << r.name;
        EXPECT_EQ(state().CurrentPath, "") << r.name;
        EXPECT_EQ(window.caption(), "Vell Editor") << r.name;
        EXPECT_EQ(state().Modified, 0) << r.name;
        EXPECT_EQ(screen.pointer, 0) << r.name;
    }
}

TEST_F(Files, ACommandLineOfSpacesOpensNothing)
{
    process.commandLineText = "    ";
    // The fixture has already loaded the editor once, which read the settings file; only the reads
    // of the second start may count.
    fileSystem.reads.clear();
    editor->Form_Load();
    // The settings file is the one thing read: a blank command line must not lead to an attempt to
    // open an empty name.
    EXPECT_EQ(fileSystem.reads, (std::vector<QString>{"/win/VellEdit.INI"}));
    EXPECT_EQ(window.caption(), "Vell Editor");
}

TEST_F(Files, SaveDialogIsSetUpAsListed)
{
    // The first change names the document "texte.txt", which the dialog then has to propose.
    typeText("a");
    int shownBeforeEvents = -1;
    process.onDoEvents = [&] { shownBeforeEvents = int(dialogs.shown.size()); };
    saveAs("/home/user/a.txt");

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &d = dialogs.shown[0];
    EXPECT_EQ(d.action, 2);
    EXPECT_TRUE(d.properties.CancelError);
    EXPECT_EQ(d.properties.Flags, 0x806);
    EXPECT_EQ(d.properties.DialogTitle, "Enregistrer");
    EXPECT_EQ(d.properties.FileName, "texte.txt");
    EXPECT_EQ(d.properties.DefaultExt, "txt");
    EXPECT_EQ(d.properties.Filter, Filter);
    EXPECT_EQ(d.properties.InitDir, "/home/user");
    EXPECT_EQ(shownBeforeEvents, 1);
}

TEST_F(Files, SaveWritesExactlyTheText)
{
    struct Row {
        const char *name;
        QByteArray bytes;
    };
    // Holds CR LF, CR alone and LF alone. None may be turned into another, or a file opened and
    // saved would differ from the one on disk.
    QByteArray mixed = "un\r\ndeux\rtrois\nquatre\r\n\r\rfin";
    // Besides the line ends, the rows check that no line end is added or dropped at the end of the
    // file and that a NUL does not cut the text short. The NUL row gives its length, as the
    // literal alone would stop at the NUL.
    const Row rows[] = {
        {"empty", ""},
        {"no line end at the end", "abc"},
        {"one line end at the end", "abc\r\n"},
        {"mixed line ends", mixed},
        {"every byte", everyByte() + everyByte()},
        {"a NUL inside", QByteArray("a\0b", 3)},
    };
    for (const Row &r : rows) {
        // The text is made from the bytes, so the file must give back the very bytes of the row.
        text.setText(cp1252::decode(r.bytes));
        state().Modified = 1;
        saveAs("/home/user/out.txt");
        EXPECT_EQ(fileSystem.files.value("/home/user/out.txt"), r.bytes) << r.name;
        EXPECT_EQ(state().Modified, 0) << r.name;
        EXPECT_EQ(state().SaveAbandoned, 0) << r.name;
    }
}

TEST_F(Files, SaveNamesTheDocumentAndLeavesTheMenus)
{
    typeText("x");
    window.menuLog.clear();
    screen.history.clear();
    // The two spaces at the end stay in the path and are trimmed from the caption only.
    saveAs("/home/user/Lettre.txt  ");

    EXPECT_EQ(state().CurrentPath, "/home/user/Lettre.txt  ");
    EXPECT_EQ(window.caption(), "Vell Editor - /HOME/USER/LETTRE.TXT");
    EXPECT_EQ(state().Modified, 0);
    // Saving changes no menu; opening is what enables the document commands.
    EXPECT_TRUE(window.menuLog.empty());
    EXPECT_EQ(screen.history, (std::vector<int>{11, 0}));
    EXPECT_EQ(text.text(), "x");
}

TEST_F(Files, CancellingTheSaveDialogIsAnAbandonedSave)
{
    typeText("x");
    const Snapshot before = snapshot();
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->click(MenuItem::M12);

    // This flag tells a cancelled save from one that was done, which the commands that save first
    // need in order to stop.
    EXPECT_EQ(state().SaveAbandoned, 1);
    EXPECT_EQ(snapshot(), before);
    // Not even an attempt to replace a file may have been made.
    EXPECT_TRUE(fileSystem.replaceAttempts.empty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(screen.pointer, 0);
}

// A save that cannot write says so, leaves the old file and the state as
// they were, and counts as abandoned.
TEST_F(Files, SaveFailuresAreReportedAndChangeNothing)
{
    struct Row {
        const char *name;
        std::function<void(FakeFileSystem &)> setUp;
        int number;
        const char *description;
    };
    // The failures come at different stages: when the new file is created, after 5 bytes are
    // written, or when it is renamed onto the old one. Whatever the stage, the old file must still
    // be whole.
    const Row rows[] = {
        {"disk full half-way", [](FakeFileSystem &fs) { fs.diskFullAfter = 5; }, 61, "Disque plein"},
        {"folder refuses new files", [](FakeFileSystem &fs) { fs.createFailures["/home/user/old.txt"] = 70; }, 70,
         "Permission refusée"},
        {"rename refused", [](FakeFileSystem &fs) { fs.renameFailure = 75; }, 75,
         "Erreur d'accès au chemin ou au fichier"},
        {"path is a folder", [](FakeFileSystem &fs) { fs.createFailures["/home/user/old.txt"] = 75; }, 75,
         "Erreur d'accès au chemin ou au fichier"},
        {"device error", [](FakeFileSystem &fs) { fs.renameFailure = 57; }, 57,
         "Erreur d'entrée/sortie de périphérique"},
    };
    // Both character sets: UTF-8 writes the text's own bytes, unconverted.
    for (const CharacterSet set : {CharacterSet::Windows1252, CharacterSet::Utf8})
        for (const Row &r : rows) {
            FakeFileSystem fresh;
            fresh.folders = {"/win", "/home/user"};
            fileSystem = fresh;
            fileSystem.put("/home/user/old.txt", "old bytes");
            r.setUp(fileSystem);
            // Longer than the 5 bytes the full disk takes. Both é and € are in Windows-1252, so
            // neither character set brings up the question about replaced characters.
            text.setText("the new text, longer than five bytes: é€");
            state().characterSet = set;
            // Not the name chosen in the dialog, so a path taken over before the write had
            // succeeded would show in the snapshot.
            state().CurrentPath = "/home/user/doc.txt";
            window.setCaption(titleFor(state().CurrentPath));
            state().Modified = 1;
            // Set to 0 so that the 1 checked below comes from this save and not from the row
            // before.
            state().SaveAbandoned = 0;
            messages.shown.clear();
            const Snapshot before = snapshot();

            saveAs("/home/user/old.txt");

            ASSERT_EQ(messages.shown.size(), 1u) << r.name;
            EXPECT_EQ(messages.shown[0].message, QString::fromUtf8(r.description)) << r.name;
            EXPECT_EQ(messages.shown[0].style, 48) << r.name;
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("Erreur %1 !").arg(r.number)) << r.name;
            EXPECT_EQ(snapshot(), before) << r.name;
            EXPECT_EQ(state().SaveAbandoned, 1) << r.name;
            // The new text must not be written straight over this file: with only 5 bytes of room
            // the old contents would be lost.
            EXPECT_EQ(fileSystem.files.value("/home/user/old.txt"), QByteArray("old bytes")) << r.name;
            EXPECT_EQ(screen.pointer, 0) << r.name;
            EXPECT_EQ(state().characterSet, set) << r.name;
        }
}

// A pipe or a device at the chosen name is refused as the open refuses
// it, once the dialog has asked about replacing it: the node stays, the
// document stays unsaved, and Quit stops instead of ending.
TEST_F(Files, SavingOntoAPipeOrDeviceIsRefusedAndChangesNothing)
{
    fileSystem.nodes.insert("/home/user/tube");
    text.setText("the text");
    state().CurrentPath = "/home/user/doc.txt";
    window.setCaption(titleFor(state().CurrentPath));
    state().Modified = 1;
    const Snapshot before = snapshot();

    // The document is modified, so Quit asks first; Yes leads to the save dialog, which gets the
    // reply queued next.
    messages.answers = {msgbox::Yes}; // "Enregistrer maintenant ?"
    dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/tube"));
    editor->click(MenuItem::M13);

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].message, "Erreur d'accès au chemin ou au fichier");
    EXPECT_EQ(messages.shown[1].style, 48);
    EXPECT_EQ(messages.shown[1].title, "Erreur 75 !");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(state().SaveAbandoned, 1);
    // Closing the window here would lose the text, since the save it depended on was refused.
    EXPECT_EQ(window.unloadCount, 0);
    EXPECT_TRUE(fileSystem.nodes.contains("/home/user/tube"));
    EXPECT_FALSE(fileSystem.files.contains("/home/user/tube"));
    EXPECT_EQ(fileSystem.replaced, std::vector<QString>{});
    EXPECT_EQ(screen.pointer, 0);
}

TEST_F(Files, SaveToAMissingFolderIsReported)
{
    typeText("x");
    saveAs("/nowhere/a.txt");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Erreur 76 !");
    EXPECT_EQ(state().SaveAbandoned, 1);
    // The document keeps the name its first change gave it, not the one that could not be written.
    EXPECT_EQ(state().CurrentPath, "texte.txt");
}

// Characters the code page cannot hold are not turned into "?" without
// the user's consent.
TEST_F(Files, SaveAsksBeforeReplacingCharactersTheFileCannotHold)
{
    const QString question = QStringLiteral(
        "Le texte contient des caractères qui ne peuvent pas être enregistrés dans ce fichier ; ils seront "
        "remplacés par « ? ». Enregistrer quand même ?");
    struct Row {
        const char *name;
        int answer;
        bool written;
    };
    // Only Yes writes. Closing the box comes back as Cancel and must count as a refusal, like No.
    const Row rows[] = {{"no", msgbox::No, false}, {"yes", msgbox::Yes, true}, {"closed", msgbox::Cancel, false}};
    for (const Row &r : rows) {
        fileSystem.files.remove("/home/user/grec.txt");
        messages.shown.clear();
        // Two of the characters, the alpha and the emoji, are not in Windows-1252, while the euro
        // sign is there as 0x80.
        text.setText(QString::fromStdU16String(u"a\u03B1\U0001F600\u20ACb"));
        state().CurrentPath = "texte.txt";
        state().Modified = 1;
        state().SaveAbandoned = 0;
        messages.answers = {r.answer};
        saveAs("/home/user/grec.txt");

        ASSERT_EQ(messages.shown.size(), 1u) << r.name;
        EXPECT_EQ(messages.shown[0].message, question) << r.name;
        EXPECT_EQ(messages.shown[0].style, 36) << r.name;
        EXPECT_EQ(messages.shown[0].title, "Vell Editor") << r.name;
        EXPECT_EQ(fileSystem.files.contains("/home/user/grec.txt"), r.written) << r.name;
        if (r.written) {
            // The alpha and the emoji give one "?" each and the euro sign 0x80, five bytes in all.
            // The literal is in two parts because the b would otherwise be read as a digit of the
            // hex escape.
            EXPECT_EQ(fileSystem.files["/home/user/grec.txt"], QByteArray("a??\x80"
                                                                          "b"))
                << r.name;
            EXPECT_EQ(state().Modified, 0) << r.name;
        } else {
            // A refusal counts as an abandoned save: the text stays modified and keeps its old
            // name.
            EXPECT_EQ(state().SaveAbandoned, 1) << r.name;
            EXPECT_EQ(state().Modified, 1) << r.name;
            EXPECT_EQ(state().CurrentPath, "texte.txt") << r.name;
        }
        EXPECT_EQ(screen.pointer, 0) << r.name;
    }
}

TEST_F(Files, TextTheFileCanHoldIsSavedWithoutAQuestion)
{
    // The last five are the characters that the unassigned bytes decode to. They go back to the
    // same bytes, U+0081 to 0x81, so a file that holds them can be saved without a question.
    text.setText(QString::fromStdU16String(u"\u20AC\u0153\u00E9\u0081\u008D\u008F\u0090\u009D"));
    saveAs("/home/user/ok.txt");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileSystem.files.value("/home/user/ok.txt"), QByteArray("\x80\x9C\xE9\x81\x8D\x8F\x90\x9D"));
}

// Every change counts, also one made without typing: after an Open,
// Delete or an undo leaves a document that New must ask about.
TEST_F(Files, DeleteOrUndoAfterOpeningMakesNewAsk)
{
    fileSystem.put("/home/user/a.txt", "abc");
    openFromMenu("/home/user/a.txt");
    ASSERT_EQ(state().Modified, 0);
    // With the cursor at the start, Delete takes the "a" and leaves "bc".
    text.setSelStart(0);
    text.userDelete();
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(state().CurrentPath, "/home/user/a.txt");

    // Cancel keeps the text, so the same document can be saved and then undone below.
    messages.answers = {msgbox::Cancel};
    editor->click(MenuItem::M10);
    EXPECT_EQ(messages.messages(), QStringList{"Enregistrer maintenant ?"});
    EXPECT_EQ(text.text(), "bc");

    // Saved, then undone: changed again.
    saveAs("/home/user/a.txt");
    ASSERT_EQ(state().Modified, 0);
    // The undo steps outlive a save. The text goes back to "abc" while the file holds "bc", so the
    // document must count as modified again.
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(state().Modified, 1);
}

// The bytes go into the control in pieces converted ahead of it; several
// blocks of several pieces each come back in order.
TEST(LoadBytes, ManyBlocksOfManyPiecesComeInOrder)
{
    FileBytes bytes;
    QByteArray all;
    for (int block = 0; block < 3; ++block) {
        QByteArray b;
        // 5 << 18 is 1,310,720 bytes, and adding the block's number varies the limit a little.
        // That number is also written into each run of the block, so blocks that change places
        // give a different text.
        while (b.size() < (5 << 18) + block)
            b += everyByte() + QByteArray::number(block) + "\r\n";
        bytes.blocks.push_back(b);
        all += b;
    }
    FakeTextControl text;
    files::loadBytes(text, bytes);
    EXPECT_TRUE(text.text() == cp1252::decode(all));
}

// The first pass cuts the file into stretches read at once: wherever they
// meet, inside a character of several bytes too, it finds what the whole
// file holds. Stretches of a few bytes put each meeting point at every place
// of each sample in turn.
TEST(SurveyFile, FindsTheCharacterSetAndTheTextsSizeWhereverTheStretchesMeet)
{
    // Sound and broken sequences side by side: a stretch that starts with continuation bytes must
    // not call them wrong before looking at what came before, nor accept one too many, as in C3 A9
    // 80.
    const struct {
        const char *name;
        QByteArray bytes;
    } samples[] = {
        {"a character of four bytes", "\xF0\x9F\x98\x80"},
        {"of two and three bytes", "\xC3\xA9\xE2\x82\xAC"},
        {"a character of four bytes cut short", "\xF0\x9F\x98"},
        {"a Windows-1252 letter", "\xE9t\xE9"},
        {"continuation bytes alone", "\x80\x80"},
        {"one continuation byte too many", "\xC3\xA9\x80"},
        {"four continuation bytes after a lead", "\xF0\x9F\x98\x80\x80"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"the five unassigned bytes", "\x81\x8D\x8F\x90\x9D"},
        {"ASCII only", "abc"},
    };
    for (const auto &sample : samples) {
        for (int before = 0; before <= 16; ++before) {
            // The file keeps its length while the sample moves through it from the front to the
            // end, one byte at a time.
            const QByteArray file = QByteArray(before, 'x') + sample.bytes + QByteArray(16 - before, 'y');
            SCOPED_TRACE(testing::Message() << sample.name << ", " << before << " bytes before");
            FakeFileSystem::Reader reader(file, {});
            const files::Survey survey = files::surveyFile(reader, files::startThread, 1);
            // The expected size comes from converting the whole file in one go, and validity below
            // from one check of the whole, so the survey is held against results that have no
            // meeting points.
            QByteArray text;
            cp1252::toUtf8(file, text);
            EXPECT_EQ(survey.bytes, file.size());
            EXPECT_EQ(survey.windows1252Text, text.size());
            EXPECT_EQ(survey.utf8, utf8::isValid(file));
            // beyondAscii is checked for valid files only. Each valid sample with characters
            // beyond ASCII contains F0 or C3, so looking for these two bytes is enough.
            if (survey.utf8) {
                EXPECT_EQ(survey.beyondAscii, file.contains('\xF0') || file.contains('\xC3'));
            }
        }
    }
}

// A file that tells a size of 0 and holds more (a file of the system's),
// or one that grew after it was opened: read to its end all the same.
TEST(SurveyFile, ReadsOnToTheFilesEnd)
{
    // Reads like its base but claims a size of 0. A survey that trusted size() would stop at once
    // and report an empty file.
    class Growing : public FakeFileSystem::Reader {
    public:
        using Reader::Reader;
        std::int64_t size() const override { return 0; }
    };
    // Seven bytes repeated 300,000 times make 2,100,000, so there is a good deal to read beyond
    // the size that was told.
    const QByteArray file = QByteArray("d\xC3\xA9j\xC3\xA0 ").repeated(300'000);
    const Growing reader(file, {});
    const files::Survey survey = files::surveyFile(reader);
    EXPECT_EQ(survey.bytes, file.size());
    EXPECT_TRUE(survey.utf8);
    EXPECT_TRUE(survey.beyondAscii);
}

// Every load tells the control the exact size of its text, so that the
// control makes its room once.
TEST_F(Files, EachLoadTellsTheExactSizeOfItsText)
{
    // The text's size differs from the file's in most rows. The six bytes of the third row make 5
    // x 2 + 3 = 13 bytes of text, so 600,000 bytes in the file become 1,300,000.
    const QByteArray rows[] = {
        "",
        everyByte().repeated(3000),
        QByteArray("\x81\x8D\x8F\x90\x9D\x80").repeated(100'000),
        QStringLiteral("déjà vu € 😀\r\n").repeated(40'000).toUtf8(),
    };
    for (const QByteArray &bytes : rows) {
        SCOPED_TRACE(bytes.size());
        fileSystem.put("/home/user/b.txt", bytes);
        openFromMenu("/home/user/b.txt");
        ASSERT_TRUE(messages.shown.empty());
        // The size told beforehand against the bytes really handed over; the next check holds the
        // latter against the text itself.
        EXPECT_EQ(text.lastLoadHint, text.lastLoadBytes);
        EXPECT_EQ(text.lastLoadBytes, text.text().toUtf8().size());
    }
}

// Bytes known to be Windows-1252 (a journal's rebuilt text) are decoded as
// such, even when they would pass for UTF-8.
TEST(LoadBytes, BytesKnownToBeWindows1252AreNotTakenForUtf8)
{
    const QByteArray bytes = QStringLiteral("déjà").toUtf8();
    FileBytes blocks;
    blocks.blocks.push_back(bytes);
    FakeTextControl text;
    // loadBytes does no guessing: the six bytes of "déjà" become six characters. loadFileBytes,
    // given the same blocks, finds UTF-8 and makes four.
    files::loadBytes(text, blocks);
    EXPECT_EQ(text.text(), cp1252::decode(bytes));
    EXPECT_EQ(files::loadFileBytes(text, blocks).characterSet, CharacterSet::Utf8);
    EXPECT_EQ(text.text(), "déjà");
}

// A control that runs short of memory after the first piece: the error is
// the user's error 7, and nothing is left waiting for pieces never taken.
class ShortOfMemory : public FakeTextControl {
public:
    void load(const LoadSource &next, std::int64_t, const LoadWaiting &) override
    {
        // Takes one piece and then fails, at a time when further pieces may already be converted
        // and waiting to be taken.
        QByteArray chunk;
        std::vector<CountedBytes> counts;
        next(chunk, counts);
        throw std::bad_alloc();
    }
};

TEST(LoadBytes, RunningShortOfMemoryIsError7)
{
    FileBytes bytes;
    // Four blocks of 8 MiB, so that much is left to convert when the control gives up after one
    // piece.
    for (int block = 0; block < 4; ++block)
        bytes.blocks.push_back(QByteArray(8 << 20, 'a'));
    ShortOfMemory text;
    try {
        files::loadBytes(text, bytes);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError &e) {
        // The std::bad_alloc must have been turned into a PlatformError on its way out; unchanged,
        // it would pass this catch by and fail the test.
        EXPECT_EQ(e.number(), error::OutOfMemory);
    }
}

// A text of many pieces, converted on several threads, comes out in order
// with every character the file cannot hold counted once.
TEST(WriteText, ManyPiecesComeOutInOrderWithTheirQuestionMarksCounted)
{
    QString text;
    std::int64_t expectedUnmappable = 0;
    // The number at the end of each line makes the lines differ, so pieces written in the wrong
    // order cannot give the same bytes.
    for (int line = 0; text.size() < 3'000'000; ++line) {
        text += cp1252::decode(everyByte()) + QString::number(line);
        if (line % 7 == 0) {
            text += QStringLiteral("α😀");
            // Two and not three: the emoji takes two UTF-16 units but is one character and one
            // "?". A piece boundary that split the pair would raise the count.
            expectedUnmappable += 2;
        }
        text += QStringLiteral("\r\n");
    }
    FakeTextControl control;
    control.setText(text);
    QByteArray written;
    int writes = 0;
    const std::int64_t unmappable =
        files::writeText(control, CharacterSet::Windows1252, false, [&](QByteArrayView bytes) {
            written += bytes;
            ++writes;
        });
    EXPECT_TRUE(written == cp1252::encode(text));
    EXPECT_EQ(unmappable, expectedUnmappable);
    // Shows that the text was really written in several pieces; in a single one, their order would
    // not have been tested.
    EXPECT_GT(writes, 2);
}

// However many threads the system lets start, none at worst, a save and a
// load still do their whole work: a thread that cannot start must not end
// the program.
TEST(WorkerThreads, SavesAndLoadsCompleteWithTheThreadsThatCouldStart)
{
    QString text;
    for (int line = 0; text.size() < 3'000'000; ++line)
        text += cp1252::decode(everyByte()) + QString::number(line) + QStringLiteral("\r\n");
    const QByteArray bytes = cp1252::encode(text);
    for (const int startable : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << startable << " threads could start");
        int started = 0;
        int refused = 0;
        // Lets the given number of threads start and refuses the others with the error std::thread
        // itself throws when the system has none left. The counters are captured by reference, so
        // the loads further down can set them back.
        const files::ThreadStart start = [&](std::function<void()> body) {
            if (started == startable) {
                ++refused;
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(body));
        };

        FakeTextControl control;
        control.setText(text);
        QByteArray written;
        EXPECT_EQ(files::writeText(
                      control, CharacterSet::Windows1252, false, [&](QByteArrayView b) { written += b; }, start),
                  0);
        // Order and content must be the same with no helper thread at all, when the calling thread
        // has to do the work itself.
        EXPECT_TRUE(written == bytes);
        // The save asked for more threads than it got, so this row did go through the refusal,
        // even with two allowed.
        EXPECT_GE(refused, 1);

        // Both character sets: a UTF-8 file is checked on a thread of its
        // own while it goes in.
        for (const CharacterSet set : {CharacterSet::Windows1252, CharacterSet::Utf8}) {
            const QByteArray file = set == CharacterSet::Utf8 ? text.toUtf8() : bytes;
            // The threads started by the save no longer count: each load begins with the full
            // allowance.
            started = refused = 0;
            FileBytes blocks;
            // Cut every 1 MiB without regard to characters, so a UTF-8 character may lie across
            // two blocks. The last block is simply shorter.
            for (qsizetype at = 0; at < file.size(); at += 1 << 20)
                blocks.blocks.push_back(file.mid(at, 1 << 20));
            FakeTextControl loaded;
            EXPECT_EQ(files::loadFileBytes(loaded, std::move(blocks), start).characterSet, set);
            EXPECT_TRUE(loaded.text() == text);
            // With none allowed there is one refusal, with one allowed there is none: the load
            // asks for a single thread and goes on without it if it must.
            EXPECT_EQ(refused, startable == 0 ? 1 : 0);
        }
    }
}

// A write that fails while pieces are still being converted: its error,
// and nothing left running.
TEST(WriteText, AFailedWriteStopsTheSaveWithItsError)
{
    FakeTextControl control;
    // Five million bytes in the file, so when the write fails a little after two million, pieces
    // beyond that point are still to come.
    control.setText(QString(5'000'000, QLatin1Char('x')));
    qsizetype written = 0;
    try {
        files::writeText(control, CharacterSet::Windows1252, false, [&](QByteArrayView bytes) {
            // Tested before the bytes are added, so the first writes succeed and the error comes
            // in the middle of the save. It must reach the caller with its own number, after the
            // helper threads are joined: a std::thread destroyed while joinable ends the program.
            if (written > 2'000'000)
                throw PlatformError(error::DiskFull);
            written += bytes.size();
        });
        ADD_FAILURE() << "no error";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.number(), error::DiskFull);
    }
}

} // namespace
} // namespace vell
