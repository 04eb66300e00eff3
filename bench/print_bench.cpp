// Printing speed: the text laid out and written as a PDF file by QtPrinter,
// beside the print system's own text filter on the same text. Prints
// figures, asserts nothing.

#include "windows/QtPrinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The length is counted in QString's UTF-16 units, not in bytes, and is tested only between lines:
// the text always ends with a whole CR LF line and may run past `bytes` by part of one.
QString sampleText(qsizetype bytes)
{
    const QStringList words = {"le",     "la",     "les",        "un",    "une",      "des",  "et",
                               "été",    "à",      "Noël",       "texte", "ligne",    "page", "copie",
                               "police", "taille", "imprimante", "œuvre", "français", "déjà"};
    // A constant seed yields the same sequence of words at every run, so figures from different
    // runs are for the same text.
    QRandomGenerator random(1);
    QString text;
    text.reserve(bytes + 100);
    while (text.size() < bytes) {
        for (int i = 0; i < 10; ++i) {
            if (i)
                text += QLatin1Char(' ');
            text += words[random.bounded(int(words.size()))];
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Asks pdfinfo for the page count and picks the number out of its output; -1 when no such line
// came back, as when the tool cannot be started.
int pages(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-10s %-28s %9s %7s %9s\n", "text", "printer", "seconds", "pages", "MB/s");
    for (qsizetype megabytes : {1, 10}) {
        // For 1 this asks for 1,000,000 characters; the accented letters and œ take two bytes each
        // in UTF-8, so the file comes out somewhat over 1 MB.
        const QString text = sampleText(megabytes * 1000 * 1000);
        const QString source = dir.filePath(QStringLiteral("texte.txt"));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        // Taken from the file once closed, so both printers' speeds are divided from the same
        // count of UTF-8 bytes.
        const double mb = double(QFileInfo(source).size()) / 1e6;

        {
            const QString pdf = dir.filePath(QStringLiteral("qt.pdf"));
            vell::QtPrinter printer;
            printer.device().setOutputFormat(QPrinter::PdfFormat);
            printer.device().setOutputFileName(pdf);
            printer.setFontName(QStringLiteral("DejaVu Sans"));
            printer.setFontSize(10);
            // Started once the printer is set up: its construction and the choice of font stay out
            // of the time.
            QElapsedTimer clock;
            clock.start();
            printer.printLine(text);
            printer.newPage();
            printer.endDoc();
            // Read before pages() runs, so that pdfinfo's own time is not counted.
            const double seconds = clock.nsecsElapsed() / 1e9;
            std::printf("%6.1f MB  %-28s %9.2f %7d %9.2f\n", mb, "QtPrinter (DejaVu Sans 10)", seconds, pages(pdf),
                        mb / seconds);
        }
        {
            // cups-filters' texttopdf, as a print queue would run it.
            const QString pdf = dir.filePath(QStringLiteral("texttopdf.pdf"));
            QProcess filter;
            // The filter writes its PDF to standard output, which goes straight to the file.
            filter.setStandardOutputFile(pdf);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Matches the toUtf8() the source was written with.
            env.insert(QStringLiteral("CHARSET"), QStringLiteral("utf-8"));
            filter.setProcessEnvironment(env);
            QElapsedTimer clock;
            clock.start();
            // A CUPS filter takes its arguments by position: job, user, title, copies, options,
            // file. The clock already runs, so starting the process counts here.
            filter.start(QStringLiteral("/usr/lib/cups/filter/texttopdf"),
                         {QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("bench"), QStringLiteral("1"),
                          QString(), source});
            filter.waitForFinished(600000);
            const double seconds = clock.nsecsElapsed() / 1e9;
            std::printf("%6.1f MB  %-28s %9.2f %7d %9.2f\n", mb, "texttopdf (cups-filters)", seconds, pages(pdf),
                        mb / seconds);
        }
    }
    return 0;
}
