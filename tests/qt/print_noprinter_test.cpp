// With no printer at all: the print dialog still leads somewhere, to a PDF
// file. Runs with a HOME and a print server address of its own, set before
// anything asks for printers.

#include "windows/QtCommonDialog.h"
#include "windows/QtPrinter.h"

#include "PrintTools.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace printing;

// Runs the print dialog and the printer setup where no printer can be found, and checks that both
// offer a PDF file instead. main() prepares that environment before the application exists. Each
// test describes the user's part in a PrintDialogPlay, arms it, opens the dialog, then reads back
// what was seen.
QString home()
{
    return qEnvironmentVariable("HOME");
}

class NoPrinter : public ::testing::Test {
protected:
    // The dialogs work on the printer's own device, so what is chosen there decides where
    // printLine() writes.
    NoPrinter() { dialogs.setPrinter(&printer.device()); }

    // Declared before dialogs, so destroyed after it: the pointer handed over stays valid.
    QtPrinter printer;
    QtCommonDialog dialogs;
};

TEST_F(NoPrinter, ThePrintDialogOffersAFileAndTheCopiesGoThere)
{
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty()) << "a printer is reachable";
    PrintDialogPlay play;
    play.copies = 2;
    play.fileName = home() + QStringLiteral("/copie.pdf");
    CommonDialogProperties p;
    p.Flags = 0x140004;
    p.DialogTitle = QStringLiteral("Imprimer");
    // Armed before show(), as the play has to act while the dialog is open.
    playPrintDialog(play);
    ASSERT_TRUE(dialogs.show(cdl::ActionPrint, p));
    ASSERT_TRUE(play.played);
    EXPECT_EQ(play.printers, QStringList{QPrintDialog::tr("Print to File (PDF)")});
    EXPECT_TRUE(play.fileNameShown);
    ASSERT_EQ(p.Copies, 2);

    // The caller prints the copies itself, one page each. The newPage() after the second adds no
    // third page, as the count below shows.
    for (int i = 0; i < p.Copies; ++i) {
        printer.printLine(QStringLiteral("Sans imprimante"));
        printer.newPage();
    }
    printer.endDoc();
    ASSERT_EQ(pdfPages(play.fileName), 2);
    EXPECT_EQ(pdfPageLines(play.fileName, 2), QStringList{"Sans imprimante"});
}

TEST_F(NoPrinter, ThePrinterSetupOffersTheFileAsWell)
{
    // Noted beforehand, since a cancelled dialog must leave both unchanged.
    const QPrinter::OutputFormat format = printer.device().outputFormat();
    const QString file = printer.device().outputFileName();
    PrintDialogPlay play;
    play.accept = false;
    CommonDialogProperties p;
    p.Flags = 0x40;
    p.DialogTitle = QStringLiteral("Imprimer");
    playPrintDialog(play);
    EXPECT_FALSE(dialogs.show(cdl::ActionPrint, p));
    ASSERT_TRUE(play.played);
    EXPECT_EQ(play.printers, QStringList{QPrintDialog::tr("Print to File (PDF)")});
    EXPECT_EQ(printer.device().outputFormat(), format);
    EXPECT_EQ(printer.device().outputFileName(), file);
}

} // namespace
} // namespace vell

int main(int argc, char **argv)
{
    // Before the first question about printers: the answers are kept.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // A socket path inside the new, empty folder: no server answers there, even on a machine that
    // has printers.
    qputenv("CUPS_SERVER", (home.path() + QStringLiteral("/no-server.sock")).toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The folder outlives the tests and is deleted on return, with the PDF written into it.
    return RUN_ALL_TESTS();
}
