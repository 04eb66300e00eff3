// Files through the real text control, the real file system and the real
// main window, offscreen.

#include "codecs/FileNames.h"
#include "codecs/Windows1252.h"
#include "editor/Editeur.h"
#include "services/QtCoreFileSystem.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/MainWindow.h"

#include "ByteSamples.h"
#include "RealWindowEditor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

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

// Characters of two, three and four bytes cut by the end of the first
// block the file is read in, after a first block of ASCII or of French.
std::vector<ByteSample> acrossTheBlocks()
{
    std::vector<ByteSample> samples;
    const QByteArray characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const QByteArray &c : characters) {
        for (qsizetype before = 1; before < c.size(); ++before) {
            for (const bool french : {false, true}) {
                QByteArray bytes = french ? French.toUtf8() : QByteArray();
                // Lines of a usual length: a line of a megabyte is slow to lay out.
                bytes += QByteArray("une ligne pour remplir\r\n").repeated(50'000);
                bytes.truncate(FileBytes::BlockBytes - before);
                bytes += c + "\r\nfin";
                samples.push_back(
                    {"a character cut by the reading blocks", bytes, QString::fromUtf8(bytes), CharacterSet::Utf8});
            }
        }
    }
    return samples;
}

// Through the real control, the real file system's blocks of 1 MiB and
// Save.
// Lines of hundreds of kilobytes, shown in short rows, and U+0085: the
// file's bytes come back, also after a key at the end of a long line and
// its undoing.
TEST_F(RealFiles, AFileOfLongLinesComesBackExactly)
{
    QByteArray line;
    for (int k = 0; line.size() < 300000; ++k)
        line += k % 7 == 0 ? "\xC2\x85" : k % 5 == 0 ? "\xF0\x9F\x98\x80" : k % 3 == 0 ? "d\xC3\xA9j\xC3\xA0 " : "mot ";
    const QByteArray bytes = line + "\r\n" + line + "\xE2\x80\xA8" + line + "\n\xC2\x85";
    write(path("long.txt"), bytes);
    openFromMenu(path("long.txt"));
    ASSERT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
    const QString expected = QString::fromUtf8(bytes);
    EXPECT_EQ(text.length(), expected.size());
    EXPECT_TRUE(text.text() == expected);

    saveAs(path("out.txt"));
    EXPECT_TRUE(read(path("out.txt")) == bytes);

    text.setSelStart(QString::fromUtf8(line).size());
    QTest::keyClick(text.widget(), Qt::Key_X);
    QTest::keyClick(text.widget(), Qt::Key_Backspace);
    saveAs(path("again.txt"));
    EXPECT_TRUE(read(path("again.txt")) == bytes);
}

TEST_F(RealFiles, EachFileShowsItsCharactersAndComesBackExactly)
{
    std::vector<ByteSample> samples = byteSamples(2 * FileBytes::BlockBytes + 5);
    for (ByteSample &s : acrossTheBlocks())
        samples.push_back(std::move(s));
    for (const ByteSample &sample : samples) {
        SCOPED_TRACE(sample.name);
        write(path("in.txt"), sample.bytes);
        openFromMenu(path("in.txt"));
        ASSERT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
        EXPECT_TRUE(text.text() == sample.shown);
        EXPECT_EQ(text.length(), sample.shown.size());
        EXPECT_EQ(editor->state().characterSet, sample.set);

        saveAs(path("out.txt"));
        ASSERT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
        EXPECT_TRUE(read(path("out.txt")) == sample.bytes);
    }
}

// The real control on the file system's double, which fails on demand.
class RealControlFailingFiles : public ::testing::Test, protected RealWindowEditor {
protected:
    RealControlFailingFiles()
    {
        process.env["windir"] = "/win";
        process.cwd = "/home/user";
        fileSystem.folders = {"/win", "/home/user"};
        editor->Form_Load();
        window.placeInitially();
        window.show();
    }
};

// A read that fails once the new text is on its way into the control (the
// file is read twice, the text made in the second pass): the error box,
// and the text, its caret, its history, its name and the control as they
// were.
TEST_F(RealControlFailingFiles, AReadThatFailsHalfWayLeavesTheTextAsItWas)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"Windows-1252", QByteArray("d\xE9j\xE0 \x80\x81\r\n").repeated(200'000)},
        {"UTF-8", QStringLiteral("déjà € 😀\r\n").repeated(200'000).toUtf8()},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        text.setText("gard");
        text.setSelStart(4);
        QTest::keyClicks(text.widget(), "er");
        ASSERT_EQ(text.text(), "garder");
        text.setSelStart(1);
        text.setSelLength(3);
        editor->state().Modified = 0;
        const QString caption = window.caption();
        fileSystem.put("/home/user/b.txt", file.bytes);
        fileSystem.readFailuresFrom["/home/user/b.txt"] = {qsizetype(1) << 20, 57, 1};
        messages.shown.clear();

        dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/b.txt"));
        editor->click(MenuItem::M11);

        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Erreur 57 !");
        EXPECT_EQ(text.text(), "garder");
        EXPECT_EQ(text.selStart(), 1);
        EXPECT_EQ(text.selLength(), 3);
        EXPECT_EQ(window.caption(), caption);
        EXPECT_EQ(editor->state().Modified, 0);
        text.setSelStart(6);
        QTest::keyClick(text.widget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text.text(), "gard");
        QTest::keyClicks(text.widget(), "e");
        EXPECT_EQ(text.text(), "garde");
        EXPECT_EQ(text.length(), 5);
        EXPECT_EQ(text.diagnostics().missedChangeRecounts(), 0);

        // The same file once it reads well: whole.
        fileSystem.readFailuresFrom.clear();
        dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/b.txt"));
        messages.answers = {msgbox::No};
        editor->click(MenuItem::M11);
        EXPECT_EQ(text.length(), file.name[0] == 'U' ? QString::fromUtf8(file.bytes).size() : file.bytes.size());
    }
}

// Typed on the keyboard and pasted, at the end: UTF-8 for a UTF-8 file,
// with no question for what Windows-1252 cannot hold.
TEST_F(RealFiles, TypedAndPastedCharactersGoBackInTheFilesCharacterSet)
{
    struct Row {
        const char *name;
        QByteArray file;
        QString pasted;
        QByteArray added;
    };
    const Row rows[] = {
        {"UTF-8", French.toUtf8(), QStringLiteral("😀α"), QStringLiteral("é€œ😀α").toUtf8()},
        {"Windows-1252", cp1252::encode(French), QStringLiteral("’"), "\xE9\x80\x9C\x92"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        write(path("in.txt"), r.file);
        openFromMenu(path("in.txt"));
        text.setFocus();
        text.setSelStart(text.length());
        for (const QString &typed : {QStringLiteral("é"), QStringLiteral("€"), QStringLiteral("œ")}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(text.widget(), &press);
        }
        clipboard.content = r.pasted;
        editor->click(MenuItem::M23);
        ASSERT_EQ(editor->state().Modified, 1);

        saveAs(path("out.txt"));
        EXPECT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
        EXPECT_TRUE(read(path("out.txt")) == r.file + r.added);
    }
}

// What a file manager's drag hands over, dropped on the text area.
struct Dropped {
    bool accepted;
    Qt::DropAction action;
};

Dropped drop(QWidget *area, QMimeData *data)
{
    QWidget *viewport = static_cast<QAbstractScrollArea *>(area)->viewport();
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(Qt::MoveAction); // as a file manager proposes with Shift held
    QApplication::sendEvent(viewport, &event);
    return {event.isAccepted(), event.dropAction()};
}

QMimeData *files(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls); // text/uri-list
    return data;
}

TEST_F(RealFiles, AFileDroppedOnTheTextAreaOpens)
{
    ASSERT_TRUE(static_cast<QAbstractScrollArea *>(text.widget())->viewport()->acceptDrops());
    write(path("première.txt"), French.toUtf8());
    write(path("seconde.txt"), "seconde");
    const std::unique_ptr<QMimeData> data(files({path("première.txt"), path("seconde.txt")}));
    const Dropped dropped = drop(text.widget(), data.get());
    EXPECT_TRUE(dropped.accepted);
    EXPECT_EQ(dropped.action, Qt::CopyAction); // the file manager keeps its file
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().CurrentPath == path("première.txt"); }));
    EXPECT_EQ(text.text(), French);
    EXPECT_EQ(editor->state().characterSet, CharacterSet::Utf8);
    EXPECT_EQ(editor->state().Modified, 0);
    EXPECT_EQ(window.caption(), titleFor(path("première.txt")));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(QFile::exists(path("première.txt")));
}

// A name whose bytes are not UTF-8 (Latin-1, from an old archive) comes
// percent-encoded in the URI list, and is opened by its own bytes.
TEST_F(RealFiles, AFileDroppedByANameThatIsNotUtf8Opens)
{
    const QByteArray name = encodeFileName(dir.path()) + "/\xE9t\xE9.txt";
    {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "ancien \xE9", 8), 8);
        ::close(fd);
    }
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
    EXPECT_TRUE(drop(text.widget(), &data).accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().CurrentPath == decodeFileName(name); }));
    EXPECT_EQ(text.text(), "ancien é");
    EXPECT_TRUE(messages.shown.empty());
    ::unlink(name.constData());
}

TEST_F(RealFiles, AFileDroppedOnAModifiedTextAsksFirst)
{
    write(path("a.txt"), "from disk");
    QTest::keyClicks(text.widget(), QStringLiteral("brouillon"));
    messages.answers = {msgbox::Cancel};
    const std::unique_ptr<QMimeData> data(files({path("a.txt")}));
    EXPECT_TRUE(drop(text.widget(), data.get()).accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.messages(), QStringList{"Enregistrer maintenant ?"});
    EXPECT_EQ(text.text(), "brouillon");
    EXPECT_EQ(editor->state().CurrentPath, "texte.txt");

    messages.answers = {msgbox::No};
    drop(text.widget(), data.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().CurrentPath == path("a.txt"); }));
    EXPECT_EQ(text.text(), "from disk");
}

// Text dragged from another program still goes into the text; a link that
// names no file opens nothing.
TEST_F(RealFiles, DroppedTextGoesIntoTheText)
{
    QMimeData data;
    data.setText(QStringLiteral("collé "));
    EXPECT_TRUE(drop(text.widget(), &data).accepted);
    EXPECT_EQ(text.text(), "collé ");
    EXPECT_EQ(editor->state().Modified, 1);

    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    drop(text.widget(), &link);
    QApplication::processEvents();
    EXPECT_EQ(text.text(), "collé ");
    EXPECT_EQ(editor->state().CurrentPath, "texte.txt");
    EXPECT_TRUE(messages.shown.empty());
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
