// Files that another program changes while they are open: the question
// before a save would overwrite that change, and the offer to read the file
// again when the window becomes active.

#include "ByteSamples.h"
#include "CoreFixture.h"

#include "codecs/Windows1252.h"
#include "files/FileCommands.h"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

const QString Path = QStringLiteral("/home/user/notes.txt");
const QString SaveQuestion =
    QStringLiteral("Le fichier « notes.txt » a été modifié par un autre programme depuis son ouverture. "
                   "L'enregistrer quand même et perdre ces modifications ?");
const QString ReloadQuestion =
    QStringLiteral("Le fichier « notes.txt » a été modifié par un autre programme. Le recharger ?");
const QString SaveNow = QStringLiteral("Enregistrer maintenant ?");

const QByteArray Original = "ligne 1\r\n";
const QByteArray Appended = "ligne 1\r\najout\r\n";

class FileChanges : public CoreFixture {
protected:
    FileChanges()
    {
        process.env["windir"] = "/win";
        process.cwd = "/home/user";
        fileSystem.folders.insert("/win");
        load();
        fileSystem.put(Path, Original);
        open();
    }

    void open()
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(Path));
        editor->click(MenuItem::M11);
        ASSERT_EQ(text.text(), QString::fromLatin1(Original));
    }

    // Save, the dialog's name accepted.
    void save(const QString &path = Path)
    {
        messages.shown.clear();
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M12);
    }

    void typeAtEnd(const QString &s)
    {
        text.setSelStart(text.length());
        text.typeText(s);
    }

    bool asked(const QString &question) const { return messages.messages().contains(question); }
};

struct DiskChangeRow {
    const char *name;
    std::function<void(FakeFileSystem &)> change;
    bool asks;
};

const DiskChangeRow DiskChanges[] = {
    {"appended to", [](FakeFileSystem &fs) { fs.put(Path, Appended); }, true},
    {"replaced by another file by a rename", [](FakeFileSystem &fs) { fs.replaceBehind(Path, "autre\r\n"); }, true},
    {"replaced by a rename with the same size", [](FakeFileSystem &fs) { fs.replaceBehind(Path, "LIGNE 1\r\n"); },
     true},
    {"changed and changed back to the same bytes",
     [](FakeFileSystem &fs) {
         fs.put(Path, Appended);
         fs.put(Path, Original);
     },
     false},
    {"touched", [](FakeFileSystem &fs) { fs.touch(Path); }, false},
    {"deleted", [](FakeFileSystem &fs) { fs.remove(Path); }, false},
    {"left alone", [](FakeFileSystem &) {}, false},
};

// Non writes nothing and keeps the text unsaved; Oui, and any case that
// does not ask, writes the text.
TEST_F(FileChanges, TheSaveAsksOnlyWhenAnotherProgramsChangeWouldBeLost)
{
    for (const DiskChangeRow &row : DiskChanges) {
        for (const msgbox::Answer answer : {msgbox::Yes, msgbox::No}) {
            SCOPED_TRACE(testing::Message() << row.name << ", answered " << int(answer));
            fileSystem.put(Path, Original);
            open();
            typeAtEnd(QStringLiteral("é"));
            row.change(fileSystem);
            const QByteArray onDisk = fileSystem.files.value(Path);
            messages.answers = {answer};
            save();

            EXPECT_EQ(asked(SaveQuestion), row.asks);
            if (row.asks) {
                ASSERT_EQ(messages.shown.size(), 1u);
                EXPECT_EQ(messages.shown[0].style, 36);
                EXPECT_EQ(messages.shown[0].title, "Vell Editor");
            } else {
                EXPECT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
            }
            const bool written = !row.asks || answer == msgbox::Yes;
            EXPECT_EQ(fileSystem.files.value(Path), written ? Original + "\xE9" : onDisk);
            EXPECT_EQ(state().Modified, written ? 0 : 1);
            EXPECT_EQ(state().SaveAbandoned, written ? 0 : 1);
            state().Modified = 0; // the next open asks nothing
        }
    }
}

// The file as this editor wrote it is what the next save compares with;
// another name is another file, and nothing is asked for it.
TEST_F(FileChanges, TheFileAsSavedIsTheOneComparedWithAndOtherNamesAreNotAsked)
{
    typeAtEnd(QStringLiteral("a"));
    save();
    typeAtEnd(QStringLiteral("b"));
    save();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileSystem.files.value(Path), Original + "ab");

    fileSystem.put(Path, Appended);
    typeAtEnd(QStringLiteral("c"));
    save(QStringLiteral("/home/user/copie.txt"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileSystem.files.value(Path), Appended);

    // Now the document's file is the copy; the other program's file is
    // left alone.
    fileSystem.put(QStringLiteral("/home/user/copie.txt"), "x");
    save(QStringLiteral("/home/user/copie.txt"));
    EXPECT_EQ(messages.messages(),
              QStringList{QStringLiteral("Le fichier « copie.txt » a été modifié par un autre programme depuis son "
                                         "ouverture. L'enregistrer quand même et perdre ces modifications ?")});
}

// Non to the question is an abandoned save: New and Quit stop, the text
// stays.
TEST_F(FileChanges, NonStopsNewAndQuit)
{
    typeAtEnd(QStringLiteral("é"));
    fileSystem.put(Path, Appended);
    const QString typed = text.text();
    for (const MenuItem command : {MenuItem::M10, MenuItem::M13}) {
        SCOPED_TRACE(int(command));
        messages.shown.clear();
        messages.answers = {msgbox::Yes, msgbox::No};
        dialogs.replies.push_back(FakeDialogs::chooseFile(Path));
        editor->click(command);
        EXPECT_EQ(messages.messages(), (QStringList{SaveNow, SaveQuestion}));
        EXPECT_EQ(text.text(), typed);
        EXPECT_EQ(state().Modified, 1);
        EXPECT_EQ(state().CurrentPath, Path);
        EXPECT_EQ(window.unloadCount, 0);
        EXPECT_EQ(fileSystem.files.value(Path), Appended);
    }
}

// After New, the old file is no longer the document's.
TEST_F(FileChanges, ANewDocumentHasNoFileToCompareWith)
{
    editor->click(MenuItem::M10);
    fileSystem.put(Path, Appended);
    text.typeText(QStringLiteral("neuf"));
    save();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileSystem.files.value(Path), "neuf");
}

// Oui reads the file again in the character set it now holds; Non keeps the
// text, asks no more for that change, and leaves the save to ask.
TEST_F(FileChanges, TheReloadQuestionOnActivationAndItsTwoAnswers)
{
    const QByteArray utf8 = QStringLiteral("déjà\r\n").toUtf8();
    fileSystem.put(Path, utf8);
    messages.answers = {msgbox::Yes};
    editor->activated();
    EXPECT_EQ(messages.messages(), QStringList{ReloadQuestion});
    EXPECT_EQ(messages.shown[0].style, 36);
    EXPECT_EQ(messages.shown[0].title, "Vell Editor");
    EXPECT_EQ(text.text(), QStringLiteral("déjà\r\n"));
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    EXPECT_EQ(state().Modified, 0);
    messages.shown.clear();
    editor->activated();
    EXPECT_TRUE(messages.shown.empty());

    fileSystem.put(Path, Appended);
    messages.answers = {msgbox::No};
    editor->activated();
    editor->activated();
    EXPECT_EQ(messages.messages(), QStringList{ReloadQuestion});
    EXPECT_EQ(text.text(), QStringLiteral("déjà\r\n"));

    // Changed once more: asked again.
    fileSystem.put(Path, Original);
    messages.answers = {msgbox::No};
    editor->activated();
    EXPECT_EQ(messages.messages(), (QStringList{ReloadQuestion, ReloadQuestion}));

    messages.answers = {msgbox::No};
    save();
    EXPECT_EQ(messages.messages(), QStringList{SaveQuestion});
    EXPECT_EQ(fileSystem.files.value(Path), Original);
}

// With unsaved changes the save asks instead; a file touched, gone or as
// it was asks nothing.
TEST_F(FileChanges, ActivationAsksNothingWithUnsavedTextOrWithoutAChange)
{
    for (const DiskChangeRow &row : DiskChanges) {
        SCOPED_TRACE(row.name);
        fileSystem.put(Path, Original);
        open();
        messages.shown.clear();
        row.change(fileSystem);
        editor->activated();
        EXPECT_EQ(asked(ReloadQuestion), row.asks);
    }

    fileSystem.put(Path, Original);
    open();
    typeAtEnd(QStringLiteral("x"));
    fileSystem.put(Path, Appended);
    messages.shown.clear();
    editor->activated();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(text.text(), QString::fromLatin1(Original) + "x");
}

// Come back to while a handler is under way (one of its dialogs closing),
// the window asks once that handler is done, not inside it.
TEST_F(FileChanges, AnActivationInsideAHandlerAsksOnceTheHandlerIsDone)
{
    fileSystem.put(Path, Appended);
    bool askedInside = true;
    window.onSearchDialog = [&] {
        editor->activated();
        askedInside = !messages.shown.empty();
    };
    messages.answers = {msgbox::Yes};
    editor->click(MenuItem::M24);
    EXPECT_FALSE(askedInside);
    EXPECT_EQ(messages.messages(), QStringList{ReloadQuestion});
    EXPECT_EQ(text.text(), QString::fromLatin1(Appended));
}

// A reload is an Open: a file that can no longer be read is told, and the
// text stays as it was.
TEST_F(FileChanges, AReloadThatFailsKeepsTheText)
{
    fileSystem.put(Path, Appended);
    fileSystem.memory = 10;
    messages.answers = {msgbox::Yes};
    editor->activated();
    EXPECT_EQ(messages.messages(), (QStringList{ReloadQuestion, QStringLiteral("Mémoire insuffisante")}));
    EXPECT_EQ(text.text(), QString::fromLatin1(Original));
    EXPECT_EQ(state().CurrentPath, Path);
}

// The file is looked at on save and on activation only.
TEST_F(FileChanges, TypingLooksAtNoFile)
{
    const std::size_t reads = fileSystem.reads.size();
    fileSystem.stampsTaken.clear();
    for (int k = 0; k < 100; ++k)
        text.typeChar(u'x');
    EXPECT_TRUE(fileSystem.stampsTaken.empty());
    EXPECT_EQ(fileSystem.reads.size(), reads);
}

} // namespace
} // namespace vell
