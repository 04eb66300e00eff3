#pragma once

// What the printing tests share: reading PDF files back with poppler's
// tools, queues of their own on the private print server, and playing a
// modal dialog from inside its own loop.

#include "ValuePrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vell::printing {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run run(const QString &program, const QStringList &args, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, args);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = program + QStringLiteral(" did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// -1 when the file is no readable PDF.
inline int pdfPages(const QString &pdf)
{
    const Run info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info.out);
    return info.exitCode == 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The page's lines, without the trailing empty ones and the form feed.
inline QStringList pdfPageLines(const QString &pdf, int page)
{
    const Run text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QStringList lines = QString(text.out).remove(QLatin1Char('\f')).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Base font names without their subset prefix ("DejaVuSerif-Bold").
inline QStringList pdfFonts(const QString &pdf)
{
    const Run fonts = run(QStringLiteral("pdffonts"), {pdf});
    QStringList names;
    const QStringList lines = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString name = lines[i].section(QLatin1Char(' '), 0, 0);
        names << name.mid(name.indexOf(QLatin1Char('+')) + 1);
    }
    return names;
}

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

struct Page {
    double width = 0;
    double height = 0;
    QList<Word> words;
};

// Every word with its box, in points, page by page.
inline QList<Page> pdfWords(const QString &pdf)
{
    const Run boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<Page> pages;
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString &line : boxes.out.split(QLatin1Char('\n'))) {
        if (auto m = pageTag.match(line); m.hasMatch()) {
            pages.append({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (auto w = wordTag.match(line); w.hasMatch() && !pages.isEmpty()) {
            QString text = w.captured(5);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            pages.last().words.append({text, w.captured(1).toDouble(), w.captured(2).toDouble(),
                                       w.captured(3).toDouble(), w.captured(4).toDouble()});
        }
    }
    return pages;
}

// A queue of its own on the private print server,
// writing VELL_PRINT_OUT/<name>.pdf, so tests running side by side never
// share an output file.
class PrintQueue {
public:
    // Empty when a private print server is there; otherwise why not.
    static QString unavailable()
    {
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || qEnvironmentVariableIsEmpty("VELL_PRINT_OUT"))
            return QStringLiteral("no private print server (CUPS_SERVER, VELL_PRINT_OUT)");
        return {};
    }

    explicit PrintQueue(const QString &name)
        : name(name), output(qEnvironmentVariable("VELL_PRINT_OUT") + QLatin1Char('/') + name + QStringLiteral(".pdf"))
    {
        const Run added = run(QStringLiteral(VELL_PRINT_SERVER), {QStringLiteral("queue"), name});
        created = added.exitCode == 0;
        error = added.err;
        QFile::remove(output);
    }

    // Jobs the server has had for this queue, finished or not.
    int jobsEver() const
    {
        const Run jobs =
            run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), name});
        return int(jobs.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

    // Waits until no job is pending and the output file is a whole PDF.
    bool waitForOutput(int timeoutMs = 20000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const Run pending = run(QStringLiteral("lpstat"), {QStringLiteral("-o"), name});
            if (pending.exitCode == 0 && pending.out.trimmed().isEmpty() && QFile::exists(output) &&
                pdfPages(output) > 0)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void clearOutput() const { QFile::remove(output); }

    QString name;
    QString output;
    bool created = false;
    QString error;
};

// A print server of the test's own, for runs that scripts/test did not
// start: made before anything asks for printers, since libcups keeps the
// first answer about where its server is.
class PrivatePrintServer {
public:
    PrivatePrintServer()
    {
        // The print filters run as another user: they must reach the folder.
        QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFileDevice::ExeOther);
        const Run started = run(QStringLiteral(VELL_PRINT_SERVER), {QStringLiteral("start"), folder()});
        error = started.err;
        static const QRegularExpression assignment(QStringLiteral("(\\w+)=([^;\\s]+)"));
        for (auto it = assignment.globalMatch(started.out); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) != QLatin1String("VELL_CUPSD_PID"))
                qputenv(m.captured(1).toLocal8Bit().constData(), m.captured(2).toLocal8Bit());
        }
        running_ = started.exitCode == 0;
    }

    ~PrivatePrintServer()
    {
        if (running_)
            run(QStringLiteral(VELL_PRINT_SERVER), {QStringLiteral("stop"), folder()});
    }

    QString error;

private:
    QString folder() const { return dir_.filePath(QStringLiteral("cups")); }

    QTemporaryDir dir_;
    bool running_ = false;
};

// Plays the next modal dialog from inside its own loop. The test checks
// afterwards what `play` recorded: nothing is asserted in here, where a
// dialog that never shows would leave the check unrun.
inline void whenModal(std::function<void(QWidget *)> play)
{
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, play, clock] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog && clock->elapsed() < 15000)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            play(dialog);
    });
    timer->start(10);
}

// What a print dialog offered, and what the test chose in it.
struct PrintDialogPlay {
    QString printer;  // to choose; empty keeps the one shown
    int copies = 0;   // to set; 0 keeps the count shown
    QString fileName; // to type when printing to a file
    bool accept = true;

    bool played = false;
    QString title;
    QStringList printers; // the entries of the printer list
    QString shownPrinter;
    bool fileNameShown = false;
};

inline void playPrintDialog(PrintDialogPlay &play)
{
    whenModal([&play](QWidget *dialog) {
        play.played = true;
        play.title = dialog->windowTitle();
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        if (printers) {
            for (int i = 0; i < printers->count(); ++i)
                if (!printers->itemText(i).isEmpty())
                    play.printers << printers->itemText(i);
            play.shownPrinter = printers->currentText();
            if (!play.printer.isEmpty())
                printers->setCurrentIndex(printers->findText(play.printer));
        }
        if (auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies")); copies && play.copies > 0)
            copies->setValue(play.copies);
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        play.fileNameShown = file && file->isVisibleTo(dialog);
        if (file && !play.fileName.isEmpty())
            file->setText(play.fileName);
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
        if (buttons)
            buttons->button(play.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace vell::printing
