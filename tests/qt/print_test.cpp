// The real printer and print dialogs: layout checked on PDF files, the
// copies, the printer choice and failures through a private print server.

#include "editor/Editeur.h"
#include "platform/PlatformError.h"
#include "platform/Screen.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/QtCommonDialog.h"
#include "windows/QtPrinter.h"

#include "Fakes.h"
#include "PrintTools.h"

#include <QApplication>
#include <QPrintDialog>
#include <QTemporaryDir>

#include <cmath>
#include <iostream>

#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace printing;

// A QtPrinter writing a PDF file of its own.
class PdfPrinter : public ::testing::Test {
protected:
    // Output is switched to a PDF file before any line is printed, so these tests need no print
    // queue. The font is fixed too, so that the wrapping does not depend on the machine's default
    // font.
    PdfPrinter()
    {
        printer.device().setOutputFormat(QPrinter::PdfFormat);
        printer.device().setOutputFileName(pdf);
        printer.setFontName(QStringLiteral("DejaVu Sans"));
        printer.setFontSize(10);
    }

    // Reads the finished PDF back page by page, page 1 first, so it is meant to be called after
    // endDoc. The newline between lines keeps the last word of one line apart from the first word
    // of the next when the caller splits on white space.
    QString allText() const
    {
        QStringList lines;
        for (int page = 1; page <= pdfPages(pdf); ++page)
            lines << pdfPageLines(pdf, page);
        return lines.join(QLatin1Char('\n'));
    }

    // The order of these members matters: pdf is built from dir, so dir comes first. They are
    // destroyed in reverse, so the printer is gone before the directory is removed.
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("sortie.pdf"));
    QtPrinter printer;
};

TEST_F(PdfPrinter, LongLinesWrapWithinThePageAndLongTextsGoOnToTheNext)
{
    // The numbers are padded to two digits, mot01 to mot80, so each word is unique and a lost,
    // repeated or misplaced one shows in the comparison.
    QStringList words;
    for (int i = 1; i <= 80; ++i)
        words << QStringLiteral("mot%1").arg(i, 2, 10, QLatin1Char('0'));
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("ligne %1").arg(i, 3, 10, QLatin1Char('0'));
    // A single call carries all 151 lines: the long one, then "ligne 001" to "ligne 150". The
    // wrapping and the page breaks must therefore both come from inside printLine.
    printer.printLine(words.join(QLatin1Char(' ')) + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")));
    printer.endDoc();

    ASSERT_GE(pdfPages(pdf), 2);
    // Nothing lost, nothing twice, in order.
    QStringList seen = allText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Compared word by word, because wrapping changes where lines end but not the words: 80 from
    // the long line and two from each short one, 380 in all.
    QStringList expected = words;
    for (const QString &line : lines)
        expected << line.split(QLatin1Char(' '));
    EXPECT_EQ(seen, expected);
    // The long line took several printed lines, and everything stands on the paper.
    const QList<Page> pages = pdfWords(pdf);
    ASSERT_FALSE(pages.isEmpty());
    // The page starts with mot01, and y grows down the page. If mot80 is not found on page 1,
    // lastWordY stays 0 and the comparison below fails.
    double firstY = pages[0].words.constFirst().yMin;
    double lastWordY = 0;
    for (const Word &w : pages[0].words)
        if (w.text == words.constLast())
            lastWordY = w.yMin;
    EXPECT_GT(lastWordY, firstY) << "the long line did not wrap";
    // The index p counts from 0, while the messages and the PDF helpers count pages from 1.
    for (int p = 0; p < pages.size(); ++p)
        for (const Word &w : pages[p].words) {
            EXPECT_LE(w.xMax, pages[p].width) << w.text.toStdString() << " on page " << p + 1;
            EXPECT_LE(w.yMax, pages[p].height) << w.text.toStdString() << " on page " << p + 1;
        }
    EXPECT_EQ(pdfPageLines(pdf, pdfPages(pdf)).constLast(), "ligne 150");
}

TEST_F(PdfPrinter, AWordWiderThanThePageIsCutIntoLines)
{
    // With no space in its 400 letters the word offers no normal place to break, so it has to be
    // cut between letters.
    const QString word(400, QLatin1Char('m'));
    printer.printLine(word);
    printer.endDoc();
    const QStringList lines = pdfPageLines(pdf, 1);
    EXPECT_GT(lines.size(), 1);
    // Joined with nothing between the pieces, the lines must give back the same 400 letters: none
    // dropped at a cut, and no hyphen added.
    EXPECT_EQ(lines.join(QString()), word);
}

TEST_F(PdfPrinter, EveryKindOfLineEndStartsALine)
{
    // The pair \r\n counts as one line end, so no empty line follows "un", while \n\n is two line
    // ends and leaves one empty line before "cinq". That makes six lines.
    printer.printLine(QStringLiteral("un\r\ndeux\rtrois\nquatre\n\ncinq"));
    printer.endDoc();
    EXPECT_EQ(pdfPageLines(pdf, 1), QStringList({"un", "deux", "trois", "quatre", "", "cinq"}));
}

// One sequence of printer calls and the page count it must give. The play function leaves out
// endDoc, which the test calls itself, and the name becomes the last part of the test's name, so
// it must be unique and made of letters and digits.
struct PageRow {
    const char *name;
    std::function<void(Printer &)> play;
    int pages;
};

class PdfPages : public PdfPrinter, public ::testing::WithParamInterface<PageRow> {};

TEST_P(PdfPages, NoEmptyPageComesOut)
{
    GetParam().play(printer);
    printer.endDoc();
    EXPECT_EQ(pdfPages(pdf), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PdfPages,
                         ::testing::Values(PageRow{"PrintNewPageEnd",
                                                   [](Printer &p) {
                                                       p.printLine("A");
                                                       // A page break with nothing printed after it must
                                                       // add no page, so the count stays at 1.
                                                       p.newPage();
                                                   },
                                                   1},
                                           PageRow{"TwoCopies",
                                                   [](Printer &p) {
                                                       p.printLine("A");
                                                       p.newPage();
                                                       p.printLine("A");
                                                       // Two copies, each followed by a break, give two
                                                       // pages and not three: the first break is used by
                                                       // the second copy, the last by nothing.
                                                       p.newPage();
                                                   },
                                                   2},
                                           PageRow{"NewPageFirst",
                                                   [](Printer &p) {
                                                       // A break before the first line must not leave a
                                                       // blank page in front of it.
                                                       p.newPage();
                                                       p.printLine("A");
                                                   },
                                                   1},
                                           PageRow{"NewPageTwice",
                                                   [](Printer &p) {
                                                       p.printLine("A");
                                                       p.newPage();
                                                       // Two breaks in a row count as one: A and B land on
                                                       // pages 1 and 2 with no blank page between them.
                                                       p.newPage();
                                                       p.printLine("B");
                                                   },
                                                   2},
                                           PageRow{"ThreeEmptyCopies",
                                                   [](Printer &p) {
                                                       for (int i = 0; i < 3; ++i) {
                                                           // An empty line still counts as something printed,
                                                           // unlike a bare newPage. Printing an empty text
                                                           // three times therefore gives three blank pages.
                                                           p.printLine("");
                                                           p.newPage();
                                                       }
                                                   },
                                                   3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PdfPrinter, EachCopyStartsOnAPageOfItsOwn)
{
    // The same pattern of calls as printCopies below: text, then newPage, with one endDoc after
    // the last copy.
    for (const char *copy : {"premier", "second"}) {
        printer.printLine(QString::fromUtf8(copy));
        printer.newPage();
    }
    printer.endDoc();
    ASSERT_EQ(pdfPages(pdf), 2);
    EXPECT_EQ(pdfPageLines(pdf, 1), QStringList{"premier"});
    EXPECT_EQ(pdfPageLines(pdf, 2), QStringList{"second"});
}

TEST_F(PdfPrinter, FontNameStylesAndFractionalSizeReachThePaper)
{
    printer.setFontName(QStringLiteral("DejaVu Serif"));
    printer.setFontBold(true);
    // 21 is exactly twice the 10.5 set further down, which is what makes the expected ratio 0.5.
    printer.setFontSize(21);
    printer.printLine(QStringLiteral("Grand"));
    // The font changes between lines of one document, so each printLine has to use the settings in
    // force when it is called.
    printer.setFontSize(10.5);
    printer.printLine(QStringLiteral("Petit"));
    printer.setFontBold(false);
    printer.setFontItalic(true);
    printer.printLine(QStringLiteral("Penché"));
    printer.endDoc();

    const QStringList fonts = pdfFonts(pdf);
    EXPECT_TRUE(fonts.contains("DejaVuSerif-Bold")) << fonts.join(' ').toStdString();
    EXPECT_TRUE(fonts.contains("DejaVuSerif-Italic")) << fonts.join(' ').toStdString();
    const QList<Page> pages = pdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    // One word per printed line, so indexes 0, 1 and 2 are the 21 point, the 10.5 point and the
    // italic word. The asserts on the sizes protect the indexing below.
    ASSERT_EQ(pages[0].words.size(), 3);
    EXPECT_EQ(pages[0].words[2].text, "Penché");
    // Same face, so the boxes' heights go as the sizes: 10.5 is neither 10 nor 11.
    const double ratio =
        (pages[0].words[1].yMax - pages[0].words[1].yMin) / (pages[0].words[0].yMax - pages[0].words[0].yMin);
    // The tolerance is tight enough to catch rounding of the size: 10 / 21 is about 0.476 and 11 /
    // 21 about 0.524, both well outside 0.495 to 0.505.
    EXPECT_NEAR(ratio, 0.5, 0.005);
}

TEST_F(PdfPrinter, EndingWithNothingPrintedSendsNothing)
{
    printer.newPage();
    printer.endDoc();
    // No output at all is expected, not a PDF with a blank page, so the check is on the file's
    // existence.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PdfPrinter, APrinterThatCannotStartFailsAndTheNextDocumentStartsAfresh)
{
    // The directory "absent" is never created, so the PDF cannot be opened. The document starts
    // with its first line, so the error must come out of printLine and not wait for endDoc.
    printer.device().setOutputFileName(dir.filePath(QStringLiteral("absent/sortie.pdf")));
    try {
        printer.printLine(QStringLiteral("perdu"));
        FAIL() << "printing went on";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.number(), error::PrinterError);
    }
    // The same printer object is used again after the failure. Page 1 must hold "retrouvé" alone:
    // neither the failed state nor the text "perdu" may carry over.
    printer.device().setOutputFileName(pdf);
    printer.printLine(QStringLiteral("retrouvé"));
    printer.endDoc();
    EXPECT_EQ(pdfPageLines(pdf, 1), QStringList{"retrouvé"});
}

TEST_F(PdfPrinter, RefusesSizesNoFontCanHave)
{
    // NaN is tried as well because it compares false with every number, so a test such as size <=
    // 0 would let it through.
    for (double size : {0.0, -3.0, std::nan("")}) {
        try {
            printer.setFontSize(size);
            // A non-fatal failure, so that the remaining sizes are still tried.
            ADD_FAILURE() << "size " << size << " taken";
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.number(), error::InvalidPropertyValue) << size;
        }
    }
}

// Through the private print server: the print and printer setup dialogs on
// the one QPrinter the program keeps.
class PrintServer : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing server is reported once
    // with its reason. Handing the dialogs the printer's own device is what lets a choice made in
    // a dialog reach the next print.
    void SetUp() override
    {
        if (const QString why = PrintQueue::unavailable(); !why.isEmpty())
            FAIL() << why.toStdString();
        dialogs.setPrinter(&printer.device());
    }

    // The caller owns the queue and must keep it while it reads the output. The check is a
    // non-fatal EXPECT because fatal assertions cannot be used in a function that returns a value.
    std::unique_ptr<PrintQueue> queue(const char *name)
    {
        auto q = std::make_unique<PrintQueue>(QString::fromUtf8(name));
        EXPECT_TRUE(q->created) << q->error.toStdString();
        return q;
    }

    // The print dialog as the Print command sets it up.
    bool showPrint(PrintDialogPlay &play, CommonDialogProperties &p)
    {
        p.Flags = 0x140004;
        p.DialogTitle = QStringLiteral("Imprimer");
        // The play is set up before show, because show returns only once the dialog has been
        // closed. The play object must outlive that call; the tests read its results afterwards.
        playPrintDialog(play);
        return dialogs.show(cdl::ActionPrint, p);
    }

    // Uses the same action as showPrint; the Flags value tells the two apart. The properties are
    // local and dropped on return, so a choice made here can only survive in the shared printer.
    bool showSetup(PrintDialogPlay &play)
    {
        CommonDialogProperties p;
        p.Flags = 0x40;
        p.DialogTitle = QStringLiteral("Imprimer");
        playPrintDialog(play);
        return dialogs.show(cdl::ActionPrint, p);
    }

    // Copies are made by repeating the text, not by a copy count on the device. The single endDoc
    // keeps them in one job, and the newPage after the last copy adds no page.
    void printCopies(const QString &text, int copies)
    {
        for (int i = 0; i < copies; ++i) {
            printer.printLine(text);
            printer.newPage();
        }
        printer.endDoc();
    }

    QtPrinter printer;
    QtCommonDialog dialogs;
};

// printCopies already repeats the text three times. If the dialog's count also stayed on the
// device, each of those pages would come out three times, giving nine.
TEST_F(PrintServer, ThreeCopiesChosenGiveThreePagesNotNine)
{
    auto q = queue("copies");
    PrintDialogPlay play;
    play.printer = q->name;
    play.copies = 3;
    CommonDialogProperties p;
    ASSERT_TRUE(showPrint(play, p));
    ASSERT_TRUE(play.played);
    EXPECT_EQ(play.title, "Imprimer");
    EXPECT_FALSE(play.fileNameShown);
    // The entry's text is looked up through Qt's own translation, so the check holds whatever
    // language the dialog is shown in.
    EXPECT_FALSE(play.printers.contains(QPrintDialog::tr("Print to File (PDF)")));
    // Fatal, because p.Copies drives the printing loop below.
    ASSERT_EQ(p.Copies, 3);

    printer.setFontName(QStringLiteral("DejaVu Serif"));
    printer.setFontBold(true);
    printer.setFontSize(10.5);
    printCopies(QStringLiteral("Été à Noël\r\nDeuxième ligne"), p.Copies);
    // The print server handles the job in its own time, so the output is read only after this
    // wait.
    ASSERT_TRUE(q->waitForOutput());
    ASSERT_EQ(pdfPages(q->output), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(pdfPageLines(q->output, page), QStringList({"Été à Noël", "Deuxième ligne"})) << "page " << page;
    EXPECT_TRUE(pdfFonts(q->output).contains("DejaVuSerif-Bold")) << pdfFonts(q->output).join(' ').toStdString();
    // Three copies must arrive as one job, not as one job each.
    EXPECT_EQ(q->jobsEver(), 1);
}

TEST_F(PrintServer, ACancelledPrintDialogChangesNothing)
{
    auto q = queue("cancelled");
    const QString before = printer.device().printerName();
    // Makes sure the queue is not already the current printer; otherwise an unchanged name would
    // prove nothing.
    ASSERT_NE(before, q->name);
    PrintDialogPlay play;
    play.printer = q->name;
    play.copies = 2;
    play.accept = false;
    CommonDialogProperties p;
    // Starts at 1 while the play enters 2, so a value copied back in spite of the cancel would
    // show.
    p.Copies = 1;
    EXPECT_FALSE(showPrint(play, p));
    ASSERT_TRUE(play.played);
    EXPECT_EQ(p.Copies, 1);
    EXPECT_EQ(printer.device().printerName(), before);
    EXPECT_EQ(printer.device().copyCount(), 1);
    EXPECT_EQ(q->jobsEver(), 0);
}

TEST_F(PrintServer, ThePrinterChosenInSetupIsTheOneTheNextPrintUses)
{
    // One queue is accepted in setup, the other is picked and then cancelled, so the two outcomes
    // can be told apart by where the job arrives.
    auto chosen = queue("setup-chosen");
    auto dropped = queue("setup-dropped");

    PrintDialogPlay choose;
    choose.printer = chosen->name;
    ASSERT_TRUE(showSetup(choose));
    ASSERT_TRUE(choose.played);
    EXPECT_EQ(choose.title, "Imprimer");

    PrintDialogPlay cancel;
    cancel.printer = dropped->name;
    cancel.accept = false;
    EXPECT_FALSE(showSetup(cancel));
    // The play picks the other queue, so shownPrinter can only match the first if the dialog
    // opened on the earlier choice.
    EXPECT_EQ(cancel.shownPrinter, chosen->name);

    // No printer is named in this play: the job must reach the chosen queue through the shared
    // device alone.
    PrintDialogPlay print;
    CommonDialogProperties p;
    ASSERT_TRUE(showPrint(print, p));
    EXPECT_EQ(print.shownPrinter, chosen->name);
    printCopies(QStringLiteral("choisie"), p.Copies);
    ASSERT_TRUE(chosen->waitForOutput());
    EXPECT_EQ(pdfPageLines(chosen->output, 1), QStringList{"choisie"});
    EXPECT_EQ(dropped->jobsEver(), 0);
}

// The Print command on the real text area, dialogs and printer.
class PrintCommand : public PrintServer, protected FakeServices {
protected:
    // Runs before SetUp, so the dialogs have no printer yet. That is enough here, since the editor
    // is only handed pointers and no dialog opens until a test clicks.
    PrintCommand()
    {
        editor = std::make_unique<Editeur>(platformWith(text, window, {.dialogs = &dialogs, .printer = &printer}));
        text.setEvents(editor.get());
    }

    // Height of the first box of `word` on the first page.
    static double heightOf(const QString &pdf, const char *word)
    {
        // When the PDF has no pages, value(0) gives an empty Page and the loop finds nothing. The
        // result is then 0, which callers have to rule out before dividing.
        for (const Word &w : pdfWords(pdf).value(0).words)
            if (w.text == QLatin1String(word))
                return w.yMax - w.yMin;
        return 0;
    }

    // The real ones.
    using PrintServer::dialogs;
    using PrintServer::printer;

    // The editor is declared last and so destroyed first, while the text area and the window it
    // works on still exist.
    QtTextControl text;
    FakeWindow window;
    std::unique_ptr<Editeur> editor;
};

TEST_F(PrintCommand, CopiesComeInTheTextAreasFontFractionalSizeIncluded)
{
    auto q = queue("command");
    text.setText(QStringLiteral("Première ligne\r\nSeconde"));
    // The font is set on the text area and never on the printer, so it can reach the paper only if
    // the command carries it over.
    text.setFontName(QStringLiteral("DejaVu Serif"));
    text.setFontBold(false);
    text.setFontItalic(true);
    text.setFontSize(10.5);
    PrintDialogPlay play;
    play.printer = q->name;
    play.copies = 3;
    // Set up before the click, because the click opens the dialog and comes back after the
    // printing.
    playPrintDialog(play);
    editor->M14_Click();

    ASSERT_TRUE(play.played);
    ASSERT_TRUE(q->waitForOutput());
    ASSERT_EQ(pdfPages(q->output), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(pdfPageLines(q->output, page), QStringList({"Première ligne", "Seconde"})) << "page " << page;
    EXPECT_EQ(pdfFonts(q->output), QStringList{"DejaVuSerif-Italic"});
    // The pointer changes exactly twice for the whole command, to the hourglass and back, however
    // many copies are made.
    EXPECT_EQ(screen.history, (std::vector<int>{pointer::Hourglass, pointer::Default}));
    EXPECT_EQ(process.doEventsCount, 1);
    // Measured now, because clearOutput below makes way for the second job.
    const double small = heightOf(q->output, "Seconde");

    // The same words at twice the size, to measure the first against.
    q->clearOutput();
    text.setFontSize(21);
    // No printer is named, so the second job must go to the queue chosen the first time; waiting
    // on q shows that it does.
    PrintDialogPlay again;
    again.copies = 1;
    playPrintDialog(again);
    editor->M14_Click();
    ASSERT_TRUE(q->waitForOutput());
    // A height of 0 would mean that the word was not found in the first output.
    ASSERT_GT(small, 0);
    EXPECT_NEAR(small / heightOf(q->output, "Seconde"), 0.5, 0.005);
}

TEST_F(PrintCommand, ACancelledPrintDialogPrintsNothing)
{
    auto q = queue("command-cancelled");
    text.setText(QStringLiteral("rien"));
    PrintDialogPlay play;
    play.printer = q->name;
    play.accept = false;
    playPrintDialog(play);
    editor->M14_Click();

    ASSERT_TRUE(play.played);
    EXPECT_EQ(q->jobsEver(), 0);
    // A cancel is not an error: the pointer ends as the default one and no message is shown.
    EXPECT_EQ(screen.pointer, pointer::Default);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace vell

// Google Test reads its own options first and removes them from argv, so QApplication does not see
// them.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // scripts/test starts one print server for the whole run; alone, the
    // test starts its own.
    std::unique_ptr<vell::printing::PrivatePrintServer> server;
    // A non-empty answer is the reason why no server can be used. If starting one fails too, the
    // error is printed and the run goes on: the PDF tests need no server, and the others report
    // the reason in SetUp.
    if (!vell::printing::PrintQueue::unavailable().isEmpty()) {
        server = std::make_unique<vell::printing::PrivatePrintServer>();
        if (!server->error.isEmpty())
            std::cerr << server->error.toStdString();
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
