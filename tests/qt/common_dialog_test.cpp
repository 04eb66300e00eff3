// The open and save flavours of the common dialog on Qt's file dialog.

#include "codecs/FileNames.h"
#include "files/DialogFilter.h"
#include "platform/CommonDialog.h"
#include "platform/PlatformError.h"
#include "windows/QtCommonDialog.h"

#include "ByteNamedFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// Plays the file dialog the next showing opens, from inside its loop.
void whenFileDialogShows(std::function<void(QFileDialog *)> play)
{
    // The zero timer is queued now and fires once an event loop runs, which is the dialog's own
    // when setAction follows directly. It fires only once, so each showing needs a new call. The
    // assertion leaves just this callback, not the test.
    QTimer::singleShot(0, [play] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        play(dialog);
    });
}

// Answers the message box that the dialog shows next, from inside its
// loop, and keeps its text; no box by then leaves the text empty.
class NextMessageBox {
public:
    // Create it right before the accept that may raise the box: the timer fires once, in the next
    // loop to run, and finds nothing if the box is not up by then. The callback holds this, so the
    // object must stay alive and in place until the timer has fired.
    explicit NextMessageBox(QMessageBox::StandardButton answer)
    {
        QTimer::singleShot(0, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            box->button(answer)->click();
        });
    }
    std::optional<QString> text;
};

class FileFlavours : public ::testing::Test {
protected:
    // dial is built on backend and so has to be declared after it.
    FileFlavours() : dial(backend)
    {
        // Opening for writing creates an empty file, which gives the open test something to
        // select. The handle closes at the end of the constructor.
        QFile existing(dir.filePath(QStringLiteral("notes.txt")));
        existing.open(QIODevice::WriteOnly);
        // Makes a cancelled dialog throw, so a test that expects a choice cannot mistake a cancel
        // for one.
        dial.CancelError = true;
        dial.Filter = files::dialogFilter();
        dial.DefaultExt = QStringLiteral("txt");
        dial.InitDir = dir.path();
    }

    void setUpSave(const QString &fileName)
    {
        dial.Flags = cdl::OFNPathMustExist | cdl::OFNHideReadOnly | cdl::OFNOverwritePrompt;
        dial.DialogTitle = QStringLiteral("Enregistrer");
        dial.FileName = fileName;
    }

    // A file named by its bytes, inside the test's folder.
    QString makeFile(const QByteArray &relative) const
    {
        // The path is assembled as bytes and opened with the system call, since Qt cannot be
        // relied on to reach names that are not UTF-8. A folder in relative must already exist, as
        // O_CREAT makes only the file. The result is the decoded form that dial.FileName carries.
        const QByteArray bytes = encodeFileName(dir.path()) + '/' + relative;
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << bytes.toStdString();
        ::close(fd);
        return decodeFileName(bytes);
    }

    // fileNameEdit is the object name inside Qt's own file dialog, so the lookup depends on the
    // native dialog being off.
    static QLineEdit *nameField(QFileDialog *d) { return d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }

    QTemporaryDir dir;
    EmptiedAtTheEnd emptied{dir.path()};
    QtCommonDialog backend;
    CommonDialog dial;
};

TEST(FilterText, SixPairsBecomeQtNameFilters)
{
    EXPECT_EQ(nameFiltersFromFilter(files::dialogFilter()),
              QStringList({"Texte (*.txt)", "Commande (*.bat)", "Copie (*.bak)", "Système (*.sys)",
                           "Initialisation (*.ini)", "Tous fichiers (*.*)"}));
    // The space after the description is trimmed and the semicolon between patterns becomes a
    // space, as Qt's filter syntax wants.
    EXPECT_EQ(nameFiltersFromFilter(QStringLiteral("Images |*.png;*.jpg")), QStringList({"Images (*.png *.jpg)"}));
}

TEST_F(FileFlavours, OpenShowsItsSetUpAndGivesTheChosenPath)
{
    dial.FileName.clear();
    dial.Flags = cdl::OFNFileMustExist | cdl::OFNPathMustExist | cdl::OFNHideReadOnly;
    dial.DialogTitle = QStringLiteral("Ouvrir");
    whenFileDialogShows([&](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Ouvrir");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(d->nameFilters().size(), 6);
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        d->selectFile(QStringLiteral("notes.txt"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // On the same thread that is a direct call, finished before the next statement.
        QMetaObject::invokeMethod(d, "accept");
    });
    dial.setAction(cdl::ActionOpen);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(dial.FileName).canonicalFilePath(), QFileInfo(dir.filePath("notes.txt")).canonicalFilePath());
}

TEST_F(FileFlavours, SaveProposesTheNameAddsTheExtensionAndAsksBeforeReplacing)
{
    dial.Flags = cdl::OFNPathMustExist | cdl::OFNHideReadOnly | cdl::OFNOverwritePrompt;
    dial.DialogTitle = QStringLiteral("Enregistrer");
    dial.FileName = QStringLiteral("texte.txt");
    whenFileDialogShows([&](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Enregistrer");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->defaultSuffix(), "txt");
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "texte.txt");
        // Typed without an extension, so the default suffix has to make it lettre.txt. No such
        // file exists, so no question interrupts the accept.
        name->setText(QStringLiteral("lettre"));
        QMetaObject::invokeMethod(d, "accept");
    });
    dial.setAction(cdl::ActionSaveAs);
    EXPECT_EQ(QFileInfo(dial.FileName).fileName(), "lettre.txt");
}

TEST_F(FileFlavours, CancelIsAFailureOnlyWhenCancelErrorAsksForIt)
{
    dial.FileName = QStringLiteral("avant.txt");
    whenFileDialogShows([](QFileDialog *d) { d->reject(); });
    try {
        dial.setAction(cdl::ActionOpen);
        // Reached only if setAction returned instead of throwing.
        ADD_FAILURE() << "a cancel with CancelError set must fail";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.number(), error::Cancelled);
    }
    EXPECT_EQ(dial.FileName, "avant.txt");

    dial.CancelError = false;
    whenFileDialogShows([](QFileDialog *d) { d->reject(); });
    EXPECT_NO_THROW(dial.setAction(cdl::ActionOpen));
    EXPECT_EQ(dial.FileName, "avant.txt");
}

// "sous/x.txt", as the command line gives it: the dialog starts in sous
// with x.txt, so that accepting it replaces the file that was opened.
TEST_F(FileFlavours, ARelativeNameWithAFolderStartsInThatFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sous")));
    makeFile("sous/x.txt");
    setUpSave(QStringLiteral("sous/x.txt"));
    // Declared outside the callback but filled inside it: the answer must be armed just before
    // accept, yet its text is read after setAction has returned.
    std::optional<NextMessageBox> replace;
    whenFileDialogShows([&](QFileDialog *d) {
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.filePath(QStringLiteral("sous"))).canonicalPath());
        EXPECT_EQ(nameField(d)->text(), "x.txt");
        replace.emplace(QMessageBox::Yes);
        QMetaObject::invokeMethod(d, "accept");
    });
    dial.setAction(cdl::ActionSaveAs);
    // The relative name is resolved against InitDir, as the test never changes the working
    // directory.
    EXPECT_EQ(dial.FileName, dir.filePath(QStringLiteral("sous/x.txt")));
    ASSERT_TRUE(replace && replace->text); // the usual question, the file being there
}

// Names that are not UTF-8 come back from the dialog as they went in,
// also in a folder Qt cannot enter, and their replacing is asked about
// though Qt sees no such file.
TEST_F(FileFlavours, ANameThatIsNotUtf8ComesBackUnchanged)
{
    // This folder has to exist before the rows are built, because the second row creates a file in
    // it. In these literals a hex escape swallows every hex digit that follows, so the character
    // after it must not be one.
    ASSERT_EQ(::mkdir((encodeFileName(dir.path()) + "/\xE0").constData(), 0755), 0);
    struct Row {
        const char *name;
        QString path;
        bool exists;
    };
    const Row rows[] = {
        {"an existing file", makeFile("\xE9t\xE9.txt"), true},
        {"an existing file in such a folder", makeFile("\xE0/x.txt"), true},
        {"a new name", decodeFileName(encodeFileName(dir.path()) + "/nouveau \xE9.txt"), false},
    };
    for (const Row &r : rows) {
        // Guards the premise: if Qt could reach the path, its own question would appear and the
        // row would prove nothing.
        ASSERT_TRUE(qtCannotReach(r.path)) << r.name;
        setUpSave(r.path);
        std::optional<NextMessageBox> replace;
        whenFileDialogShows([&](QFileDialog *d) {
            replace.emplace(QMessageBox::Yes);
            QMetaObject::invokeMethod(d, "accept");
        });
        dial.setAction(cdl::ActionSaveAs);
        // For the new name no box opens, so the timer may still be pending. It has to run before
        // replace is destroyed at the end of this pass.
        QCoreApplication::processEvents(); // a box-less run leaves its answer waiting
        EXPECT_EQ(dial.FileName, r.path) << r.name;
        ASSERT_TRUE(replace) << r.name;
        // Text is present only if a box came up, so this checks both that existing files are asked
        // about and that the new name is not.
        EXPECT_EQ(replace->text.has_value(), r.exists) << r.name;
        if (replace->text) {
            // The question must open with the displayable form of the last path component, so for
            // the second row with x.txt and not with its folder.
            EXPECT_TRUE(replace->text->startsWith(displayFileName(r.path.mid(r.path.lastIndexOf('/') + 1))))
                << r.name << ": " << replace->text->toStdString();
        }
    }
}

// No to the question leaves the dialog open, as Qt's own question does.
TEST_F(FileFlavours, NoToReplacingANameThatIsNotUtf8KeepsTheDialogOpen)
{
    const QString path = makeFile("\xE9t\xE9.txt");
    setUpSave(path);
    bool stillOpen = false;
    std::optional<NextMessageBox> keep;
    whenFileDialogShows([&](QFileDialog *d) {
        keep.emplace(QMessageBox::No);
        QMetaObject::invokeMethod(d, "accept");
        // The box has been answered inside accept().
        stillOpen = d->isVisible();
        // The refusal leaves the dialog running, so it has to be closed here or setAction would
        // never return. With CancelError set, that rejection is the PlatformError expected below.
        d->reject();
    });
    EXPECT_THROW(dial.setAction(cdl::ActionSaveAs), PlatformError);
    ASSERT_TRUE(keep && keep->text);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dial.FileName, path);
}

} // namespace
} // namespace vell
