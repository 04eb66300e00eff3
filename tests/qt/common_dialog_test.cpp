// The open and save flavours of the common dialog on Qt's file dialog.

#include "files/Files.h"
#include "platform/CommonDialog.h"
#include "platform/PlatformError.h"
#include "platform/qt/QtCommonDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

// Plays the file dialog the next showing opens, from inside its loop.
void whenFileDialogShows(std::function<void(QFileDialog *)> play)
{
    QTimer::singleShot(0, [play] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        play(dialog);
    });
}

class FileFlavours : public ::testing::Test {
protected:
    FileFlavours() : dial(backend)
    {
        QFile existing(dir.filePath(QStringLiteral("notes.txt")));
        existing.open(QIODevice::WriteOnly);
        dial.CancelError = true;
        dial.Filter = files::dialogFilter();
        dial.DefaultExt = QStringLiteral("txt");
        dial.InitDir = dir.path();
    }

    QTemporaryDir dir;
    QtCommonDialog backend;
    CommonDialog dial;
};

TEST(FilterText, SixPairsBecomeQtNameFilters)
{
    EXPECT_EQ(nameFiltersFromFilter(files::dialogFilter()),
              QStringList({"Texte (*.txt)", "Commande (*.bat)", "Copie (*.bak)", "Système (*.sys)",
                           "Initialisation (*.ini)", "Tous fichiers (*.*)"}));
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
        QMetaObject::invokeMethod(d, "accept");
    });
    dial.setAction(cdl::ActionOpen);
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

} // namespace
} // namespace vell
