// Files through the real text control, the real file system and the real
// main window, offscreen.

#include "editor/Editeur.h"
#include "files/Windows1252.h"
#include "platform/QtCoreFileSystem.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtTextControl.h"

#include "RealWindowEditor.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every byte value, a leading byte-order mark, NULs, and every kind of
// line end, with none at the very end.
QByteArray awkwardBytes()
{
    QByteArray bytes("\xEF\xBB\xBF"
                     "d\xE9"
                     "but\r\n");
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    bytes += "CR LF\r\nCR seul\rLF seul\nCR CR LF\r\r\nLF CR\n\r\r\n\n\n\x81\x8D\x8F\x90\x9D";
    bytes += QByteArray("\0\0", 2);
    bytes += "fin";
    return bytes;
}

// A base of its own, so that the file system is there before the editor
// that is given it.
struct RealFileSystem {
    QtCoreFileSystem realFileSystem;
};

class RealFiles : public ::testing::Test, private RealFileSystem, protected RealWindowEditor {
protected:
    RealFiles() : RealWindowEditor({.fileSystem = &realFileSystem})
    {
        process.env["windir"] = dir.path();
        process.cwd = dir.path();
        editor->Form_Load();
        window.placeInitially();
        window.show();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    void openFromMenu(const QString &file)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(file));
        editor->click(MenuItem::M11);
    }

    void saveAs(const QString &file)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(file));
        editor->click(MenuItem::M12);
    }

    QTemporaryDir dir;
};

TEST_F(RealFiles, EveryByteAndEveryLineEndComeBackExactly)
{
    const QByteArray bytes = awkwardBytes();
    write(path("in.txt"), bytes);
    openFromMenu(path("in.txt"));

    ASSERT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
    EXPECT_EQ(text.length(), bytes.size()); // one character a byte, CR LF counted as two
    EXPECT_EQ(text.text(), cp1252::decode(bytes));
    EXPECT_EQ(editor->state().Modified, 0);

    saveAs(path("out.txt"));
    ASSERT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
    EXPECT_EQ(read(path("out.txt")), bytes);
    EXPECT_EQ(editor->state().CurrentPath, path("out.txt"));
}

// Larger than the pieces the text goes through, so that every boundary
// between pieces falls somewhere inside.
TEST_F(RealFiles, AFileOfManyPiecesComesBackExactly)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i) {
        bytes += awkwardBytes();
        bytes += QByteArray::number(i);
    }
    write(path("big.txt"), bytes);
    editor->OpenCommandLineFile(QStringLiteral("\"%1\"").arg(path("big.txt")));
    EXPECT_EQ(text.length(), bytes.size());
    EXPECT_EQ(editor->state().CurrentPath, path("big.txt"));
    saveAs(path("big-out.txt"));
    EXPECT_TRUE(read(path("big-out.txt")) == bytes);
}

// Every change marks the document modified, also a Delete or an undo.
TEST_F(RealFiles, DeleteAndUndoMarkTheDocumentModified)
{
    write(path("a.txt"), "abc");
    openFromMenu(path("a.txt"));
    ASSERT_EQ(editor->state().Modified, 0);
    text.setFocus();
    text.setSelStart(0);
    QTest::keyClick(text.widget(), Qt::Key_Delete);
    EXPECT_EQ(text.text(), "bc");
    EXPECT_EQ(editor->state().Modified, 1);

    saveAs(path("a.txt"));
    ASSERT_EQ(editor->state().Modified, 0);
    QTest::keyClick(text.widget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(editor->state().Modified, 1);
    EXPECT_EQ(read(path("a.txt")), QByteArray("bc"));
}

int questionsAsked(const FakeMessageBox &messages)
{
    return int(messages.messages().count(QStringLiteral("Enregistrer maintenant ?")));
}

// The close box asks as Quit does; Cancel keeps the window.
TEST_F(RealFiles, TheCloseBoxAsksForAModifiedDocument)
{
    QTest::keyClicks(text.widget(), QStringLiteral("brouillon"));
    messages.answers = {msgbox::Cancel};
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(questionsAsked(messages), 1);
    EXPECT_FALSE(QFile::exists(path("VellEdit.INI")));

    messages.answers = {msgbox::No};
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(questionsAsked(messages), 2);
    EXPECT_TRUE(read(path("VellEdit.INI")).startsWith("[CHOIX]\r\n"));
}

TEST_F(RealFiles, TheCloseBoxAnsweredYesClosesOnlyOnceSaved)
{
    QTest::keyClicks(text.widget(), QStringLiteral("brouillon"));
    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::cancel());
    window.close();
    EXPECT_TRUE(window.isVisible());

    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::chooseFile(path("brouillon.txt")));
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(read(path("brouillon.txt")), QByteArray("brouillon"));
}

// Quit answered No unloads through the window without asking again.
TEST_F(RealFiles, QuitAnsweredNoAsksOnceAndWritesTheSettings)
{
    QTest::keyClicks(text.widget(), QStringLiteral("x"));
    messages.answers = {msgbox::No, msgbox::Cancel};
    editor->click(MenuItem::M13);
    EXPECT_EQ(questionsAsked(messages), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(editor->unloaded());
    EXPECT_TRUE(read(path("VellEdit.INI")).startsWith("[CHOIX]\r\n"));
}

// Quit answered Yes, once saved, unloads too: the colour and the font of
// the run reach the settings file.
TEST_F(RealFiles, QuitAnsweredYesAndSavedKeepsTheRunsSettings)
{
    text.setBackColor(0x00336699);
    editor->state().PrefFontName = QStringLiteral("DejaVu Sans");
    QTest::keyClicks(text.widget(), QStringLiteral("x"));
    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::chooseFile(path("x.txt")));
    editor->click(MenuItem::M13);

    EXPECT_EQ(questionsAsked(messages), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(read(path("x.txt")), QByteArray("x"));
    const QByteArray settings = read(path("VellEdit.INI"));
    EXPECT_TRUE(settings.contains("\r\nCouleur=153,102,51\r\nPolice=DejaVu Sans\r\n")) << settings.toStdString();
}

TEST_F(RealFiles, QuitAnsweredYesWithTheSaveCancelledStaysOpen)
{
    QTest::keyClicks(text.widget(), QStringLiteral("x"));
    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->click(MenuItem::M13);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(editor->unloaded());
    EXPECT_FALSE(QFile::exists(path("VellEdit.INI")));
}

} // namespace
} // namespace vell
