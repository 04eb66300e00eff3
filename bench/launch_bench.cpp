// Starts the editor on a file as a user does (the file on the command line)
// and times it from launch until the event loop is idle with the text drawn,
// beside `vim -es -c q FILE` and `cat` in the same run; also the peak
// memory, and inside the editor the time each step took. Prints figures;
// asserts nothing.
//
//   launch_bench [--mb 100] [--shape short|single|few|french|c1] [--runs 3] [--dir DIR]
//   launch_bench --file FILE [--runs 3]
//   launch_bench --mb N --shape S --dir DIR --generate-only 1   (makes the file and stops)
//
// Shapes: short (Windows-1252 lines of 40-100 bytes ended by CR LF, one
// character in twelve above 0x7F), single (one line, no line end), few (four
// such lines), french (ordinary French prose: mostly ASCII, some accents),
// c1 (lines of 70 bytes all in 0x80-0x9F, most of them three bytes each in
// the control, ended by CR LF).

#include "bench_support.h"
#include "app/QtEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::nowSeconds;
using bench::Run;
using bench::statusKb;

// The editor as main() starts it, with the file on its command line; quits
// once the loop is idle after the first paint of the text.
int runEditor(int argc, char **argv)
{
    const double start = std::atof(qgetenv("LAUNCH_BENCH_START").constData());
    const double inMain = nowSeconds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    const double appMade = nowSeconds();
    vell::QtEditor vell(QStringList{QStringLiteral("vell-editor"), QString::fromLocal8Bit(argv[2])});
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
        std::printf("main=%.4f app=%.4f editor=%.4f load=%.4f show=%.4f paint=%.4f idle=%.4f base_kb=%ld "
                    "peak_kb=%ld chars=%lld\n",
                    inMain - start, appMade - inMain, editorMade - appMade, loaded - editorMade, shown - loaded,
                    painted - shown, idle - start, beforeLoadKb, statusKb("VmHWM:"), qlonglong(vell.text().length()));
        std::fflush(stdout);
        ::_exit(0);
    };
    QTimer::singleShot(0, whenIdle);
    return app.exec();
}

double field(const std::string &said, const char *name)
{
    const std::string key = std::string(name) + "=";
    const size_t at = said.find(key);
    return at == std::string::npos ? -1 : std::atof(said.c_str() + at + key.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv);

    double mb = 100;
    int runs = 3;
    std::string shape = "short";
    QString dir, file;
    bool keep = false, generateOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb")
            mb = std::atof(argv[i + 1]);
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (a == "--shape")
            shape = argv[i + 1];
        else if (a == "--dir")
            dir = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--generate-only")
            generateOnly = std::atoi(argv[i + 1]) != 0;
        else if (a == "--keep")
            keep = std::atoi(argv[i + 1]) != 0;
        else if (a == "--file")
            file = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vell-launch-XXXXXX"));
    if (dir.isEmpty())
        dir = temporary.path();
    const bool made = file.isEmpty();
    if (made) {
        file = dir + QStringLiteral("/launch-%1-%2.txt").arg(QString::fromStdString(shape)).arg(mb);
        const double t = nowSeconds();
        bench::generateFile(file, (long long)(mb * 1e6), shape);
        std::printf("generated %s (%.0f MB) in %.1f s\n", qPrintable(file), mb, nowSeconds() - t);
    }
    if (generateOnly)
        return 0;
    const std::string f = file.toStdString();
    const double fileMb = double(QFile(file).size()) / 1048576.0;
    bench::runChild({"cat", f}, false);
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    std::printf("%-6s %8s %8s %9s %9s | %7s %7s %7s %7s %7s %7s %8s %8s\n", "run", "cat s", "vim s", "editor s",
                "ed/vim", "main", "app", "editor", "load", "show", "paint", "vim MB", "ed MB");
    std::vector<double> vims, eds, ratios;
    for (int k = 0; k < runs; ++k) {
        const Run cat = bench::runChild({"cat", f}, false);
        const Run vim = haveVim ? bench::runChild({"vim", "-es", "-c", "q", f}, false) : Run{};
        const Run ed = bench::runChild({argv[0], "--editor", f}, true);
        vims.push_back(vim.wall);
        eds.push_back(ed.wall);
        ratios.push_back(ed.wall / vim.wall);
        std::printf("%-6d %8.3f %8.3f %9.3f %9.2f | %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %8.0f %8.0f\n", k + 1, cat.wall,
                    vim.wall, ed.wall, ed.wall / vim.wall, field(ed.said, "main"), field(ed.said, "app"),
                    field(ed.said, "editor"), field(ed.said, "load"), field(ed.said, "show"), field(ed.said, "paint"),
                    vim.peakKb / 1024.0, ed.peakKb / 1024.0);
        if (k == runs - 1)
            std::printf("file %.1f MiB; editor peak %.2f x the file (vim %.2f x); before the load %.0f MB; "
                        "characters %.0f\n",
                        fileMb, ed.peakKb / 1024.0 / fileMb, vim.peakKb / 1024.0 / fileMb,
                        field(ed.said, "base_kb") / 1024.0, field(ed.said, "chars"));
        std::fflush(stdout);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("median of %d runs: vim %.3f s, editor %.3f s, editor / vim %.2f (smallest: vim %.3f, editor %.3f)\n",
                runs, median(vims), median(eds), median(ratios), *std::min_element(vims.begin(), vims.end()),
                *std::min_element(eds.begin(), eds.end()));
    if (made && !keep)
        QFile::remove(file);
    return 0;
}
