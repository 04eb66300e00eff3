// Starts the editor on a file as a user does (the file on the command line)
// and times it from launch until the event loop is idle with the text drawn,
// beside `vim -es -c q FILE` and `cat` in the same run; also the peak
// memory, and inside the editor the time each step took. Prints figures;
// asserts nothing.
//
//   launch_bench [--runs 5] [--dir DIR] [--files short:100,french:1073.741824,c1:100]
//   launch_bench --file FILE [--runs 5]
//   launch_bench --files SHAPE:MB --dir DIR --generate-only 1   (makes the files and stops)
//
// Sizes in MB of 10^6 bytes (1073.741824 is 1 GiB). Shapes: short
// (Windows-1252 lines of 40-100 bytes ended by CR LF, one character in
// twelve above 0x7F), single (one line, no line end), few (four such lines),
// french (ordinary French prose: mostly ASCII, some accents), c1 (lines of
// 70 bytes all in 0x80-0x9F, most of them three bytes each in the control,
// ended by CR LF). The default: the first three of these files, 100 MB of
// short lines, 1 GiB of French and 100 MB of 0x80-0x9F; the 1 GiB one only
// when the machine has the memory for it.
//
// The editor's steps: main (from launch into main), app (QApplication),
// editor (the window and its controls), survey (the first pass over the
// file, from its opening to the second pass's first read), then the
// control's load: making its document, appending the pieces, waiting for
// them, counting, showing the text; show and paint after the load.

#include "app/QtEditor.h"
#include "bench_support.h"
#include "services/QtCoreFileSystem.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::nowSeconds;
using bench::Run;
using bench::statusKb;

// The real file system, noting when a file is opened and when reading
// starts again from its start (the load's second pass).
class TimedFileSystem : public vell::QtCoreFileSystem {
public:
    double opened = 0;
    std::atomic<double> secondPass = 0;

    std::unique_ptr<vell::FileReader> openFile(const QString &path, std::int64_t maxBytes) override
    {
        opened = nowSeconds();
        return std::make_unique<Reader>(QtCoreFileSystem::openFile(path, maxBytes), *this);
    }

private:
    class Reader : public vell::FileReader {
    public:
        Reader(std::unique_ptr<vell::FileReader> real, TimedFileSystem &owner) : real_(std::move(real)), owner_(owner)
        {
        }
        std::int64_t size() const override { return real_->size(); }
        qsizetype readAt(std::int64_t offset, char *into, qsizetype count) const override
        {
            if (offset == 0 && startsSeen_++ == 1)
                owner_.secondPass = nowSeconds();
            return real_->readAt(offset, into, count);
        }

    private:
        std::unique_ptr<vell::FileReader> real_;
        TimedFileSystem &owner_;
        mutable std::atomic<int> startsSeen_ = 0;
    };
};

// The editor as main() starts it, with the file on its command line; quits
// once the loop is idle after the first paint of the text.
int runEditor(int argc, char **argv)
{
    const double start = std::atof(qgetenv("BENCH_START").constData());
    const double inMain = nowSeconds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    const double appMade = nowSeconds();
    TimedFileSystem files;
    vell::PlatformOverrides overrides;
    overrides.fileSystem = &files;
    vell::QtEditor vell(QStringList{QStringLiteral("vell-editor"), QString::fromLocal8Bit(argv[2])}, overrides);
    const double editorMade = nowSeconds();
    const long beforeLoadKb = statusKb("VmHWM:");
    vell.editor().Form_Load();
    const double loaded = nowSeconds();
    vell.window().placeInitially();
    vell.window().show();
    vell.text().setFocus();
    const double shown = nowSeconds();
    double painted = 0;
    struct FirstPaint : QObject {
        double *at;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && *at == 0)
                *at = nowSeconds();
            return false;
        }
    } watcher;
    watcher.at = &painted;
    static_cast<QsciScintilla *>(vell.text().widget())->viewport()->installEventFilter(&watcher);
    std::function<void()> whenIdle = [&] {
        if (painted == 0) {
            QTimer::singleShot(0, whenIdle);
            return;
        }
        const double idle = nowSeconds();
        const vell::LoadSteps steps = vell.text().diagnostics().lastLoad();
        std::printf("main=%.4f app=%.4f editor=%.4f load=%.4f survey=%.4f making=%.4f appending=%.4f waiting=%.4f "
                    "counting=%.4f showing=%.4f show=%.4f paint=%.4f idle=%.4f base_kb=%ld peak_kb=%ld chars=%lld\n",
                    inMain - start, appMade - inMain, editorMade - appMade, loaded - editorMade,
                    files.secondPass - files.opened, steps.making / 1e9, steps.appending / 1e9, steps.waiting / 1e9,
                    steps.counting / 1e9, steps.showing / 1e9, shown - loaded, painted - shown, idle - start,
                    beforeLoadKb, statusKb("VmHWM:"), qlonglong(vell.text().length()));
        std::fflush(stdout);
        ::_exit(0);
    };
    QTimer::singleShot(0, whenIdle);
    return app.exec();
}

double field(const std::string &said, const char *name)
{
    const std::string key = std::string(" ") + name + "=";
    const size_t at = (" " + said).find(key);
    return at == std::string::npos ? -1 : std::atof(said.c_str() + at - 1 + key.size());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long availableKb()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLong();
    return 0;
}

void measure(const char *self, const std::string &file, int runs)
{
    const double fileMb = double(QFile(QString::fromStdString(file)).size()) / 1048576.0;
    std::printf("== %s, %.1f MiB\n", file.c_str(), fileMb);
    bench::runChild({"cat", file}, false);
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    static const char *const steps[] = {"main",    "app",      "editor",  "survey", "making", "appending",
                                        "waiting", "counting", "showing", "show",   "paint"};
    std::printf("%-4s %7s %7s %8s %6s %7s %7s |", "run", "cat s", "vim s", "editor s", "ed/vim", "vim MB", "ed MB");
    for (const char *s : steps)
        std::printf(" %9s", s);
    std::printf("\n");
    std::vector<double> vims, eds, ratios, peaks, vimPeaks;
    std::vector<std::vector<double>> stepTimes(std::size(steps));
    for (int k = 0; k < runs; ++k) {
        const Run cat = bench::runChild({"cat", file}, false);
        const Run vim = haveVim ? bench::runChild({"vim", "-es", "-c", "q", file}, false) : Run{};
        const Run ed = bench::runChild({self, "--editor", file}, true);
        vims.push_back(vim.wall);
        eds.push_back(ed.wall);
        ratios.push_back(vim.wall > 0 ? ed.wall / vim.wall : -1);
        peaks.push_back(ed.peakKb / 1024.0);
        vimPeaks.push_back(vim.peakKb / 1024.0);
        std::printf("%-4d %7.3f %7.3f %8.3f %6.2f %7.0f %7.0f |", k + 1, cat.wall, vim.wall, ed.wall, ratios.back(),
                    vim.peakKb / 1024.0, ed.peakKb / 1024.0);
        for (std::size_t s = 0; s < std::size(steps); ++s) {
            stepTimes[s].push_back(field(ed.said, steps[s]));
            std::printf(" %9.4f", stepTimes[s].back());
        }
        std::printf("\n");
        if (k == 0)
            std::printf("     before the load %.0f MB; characters %.0f\n", field(ed.said, "base_kb") / 1024.0,
                        field(ed.said, "chars"));
        std::fflush(stdout);
    }
    std::printf("median of %d: vim %.3f s, editor %.3f s, editor / vim %.2f; peak: editor %.0f MB (%.3f x the file), "
                "vim %.0f MB (%.3f x)\n  steps:",
                runs, median(vims), median(eds), median(ratios), median(peaks), median(peaks) / fileMb,
                median(vimPeaks), median(vimPeaks) / fileMb);
    for (std::size_t s = 0; s < std::size(steps); ++s)
        std::printf(" %s %.4f", steps[s], median(stepTimes[s]));
    std::printf("\n\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv);
    bench::keepJournalsApart();

    int runs = 5;
    std::string files = "short:100,french:1073.741824,c1:100";
    QString dir, file;
    bool generateOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (a == "--files")
            files = argv[i + 1];
        else if (a == "--dir")
            dir = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--generate-only")
            generateOnly = std::atoi(argv[i + 1]) != 0;
        else if (a == "--file")
            file = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (!file.isEmpty()) {
        measure(argv[0], file.toStdString(), runs);
        return 0;
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vell-launch-XXXXXX"));
    const bool keep = !dir.isEmpty();
    if (dir.isEmpty())
        dir = temporary.path();
    for (const QString &entry : QString::fromStdString(files).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString shape = entry.section(QLatin1Char(':'), 0, 0);
        const double mb = entry.section(QLatin1Char(':'), 1, 1).toDouble();
        // The file, its text and the editor's own memory, with room to spare.
        if (!generateOnly && availableKb() / 1024.0 < mb * 4.5) {
            std::printf("== %s %.0f MB: skipped, too little memory\n\n", qPrintable(shape), mb);
            continue;
        }
        const QString path = dir + QStringLiteral("/launch-%1-%2.txt").arg(shape).arg(mb);
        if (!QFile::exists(path)) {
            const double t = nowSeconds();
            bench::generateFile(path, (long long)(mb * 1e6), shape.toStdString());
            std::printf("generated %s in %.1f s\n", qPrintable(path), nowSeconds() - t);
        }
        if (!generateOnly)
            measure(argv[0], path.toStdString(), runs);
        if (!keep)
            QFile::remove(path);
    }
    return 0;
}
