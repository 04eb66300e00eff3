// What telling the progress costs, and how soon « Annuler » is answered.
// Opens files of short lines into the real text control with and without
// the real progress window (shown after half a second, the events let run
// at each of its steps), runs after run, and prints the times and their
// difference. Then, on the largest file, stops a load, a save, a find of an
// absent word and a replace all part-way through the window's « Annuler »
// and prints the time from the click to the event loop's next event. Last,
// it runs each of them whole and prints the longest stretch, once the
// window shows, in which no event ran: the longest a click waits.
// Prints figures; asserts nothing.
//
//   progress_bench [--sizes-mb 100,1024] [--runs 5] [--dir DIR]

#include "bench_support.h"
#include "files/TextLoad.h"
#include "files/TextWrite.h"
#include "platform/WorkProgress.h"
#include "search/Matcher.h"
#include "search/ReplaceAll.h"
#include "services/QtCoreFileSystem.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/QtWorkProgress.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Stop {
    double clicked = -1;  // seconds after the start of the work
    double returned = -1; // from the click to the work's return
    double answered = -1; // from the click to the next event run
    bool stopped = false;
    double whole = -1; // the work's time, when it ended first
};

// Runs `work` under the progress window and clicks « Annuler » once the
// window has shown and `after` seconds have passed.
Stop stopPartWay(vell::QtWorkProgress &progress, const QString &what, double after,
                 const std::function<void(const vell::ProgressTick &)> &work)
{
    Stop stop;
    const double start = bench::nowSeconds();
    double clickAt = -1;
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clickAt >= 0 || !progress.window() || bench::nowSeconds() - start < after)
            return;
        clickAt = bench::nowSeconds();
        progress.window()->findChild<QPushButton *>(QStringLiteral("Annuler"))->click();
    });
    clicker.start();
    try {
        vell::ProgressWhile shown(progress, what);
        work(shown.tick());
    } catch (const vell::WorkCancelled &) {
        stop.stopped = true;
    }
    const double returned = bench::nowSeconds();
    clicker.stop();
    double answered = -1;
    QTimer::singleShot(0, [&] { answered = bench::nowSeconds(); });
    while (answered < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!stop.stopped) {
        stop.whole = returned - start;
        return stop;
    }
    stop.clicked = clickAt - start;
    stop.returned = returned - clickAt;
    stop.answered = answered - clickAt;
    return stop;
}

struct Silence {
    double longest = 0; // seconds without an event run, once the window shows
    double at = 0;      // when that stretch began, from the start of the work
    double whole = 0;
    std::vector<std::pair<double, double>> over100ms; // (from, length) of every stretch past 100 ms
};

// Runs `work` whole under the progress window, with a heartbeat that runs
// whenever the events do, and tells the longest gap between beats (the
// last one to the work's end too).
Silence longestSilence(vell::QtWorkProgress &progress, const QString &what,
                       const std::function<void(const vell::ProgressTick &)> &work)
{
    Silence silence;
    const double start = bench::nowSeconds();
    double last = -1;
    const auto beat = [&] {
        const double now = bench::nowSeconds();
        if (last >= 0 && now - last > silence.longest) {
            silence.longest = now - last;
            silence.at = last - start;
        }
        if (last >= 0 && now - last > 0.1)
            silence.over100ms.emplace_back(last - start, now - last);
        last = progress.window() ? now : -1;
    };
    QTimer heart;
    heart.setInterval(1);
    QObject::connect(&heart, &QTimer::timeout, beat);
    heart.start();
    {
        vell::ProgressWhile shown(progress, what);
        work(shown.tick());
    }
    beat();
    silence.whole = bench::nowSeconds() - start;
    return silence;
}

void printSilence(const char *name, const Silence &s)
{
    std::printf("  %-12s %.2f s in all: longest without events %.1f ms, from %.2f s\n", name, s.whole, s.longest * 1000,
                s.at);
    for (const auto &[from, length] : s.over100ms)
        std::printf("    %.0f ms from %.2f s\n", length * 1000, from);
}

void printStop(const char *name, const Stop &s)
{
    if (s.stopped)
        std::printf("  %-12s clicked at %.2f s: work returned %.1f ms later, next event %.1f ms later\n", name,
                    s.clicked, s.returned * 1000, s.answered * 1000);
    else
        std::printf("  %-12s ended in %.2f s, before the click\n", name, s.whole);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long long> sizesMb = {100, 1024};
    int runs = 5;
    QString dir = QDir::tempPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--sizes-mb")) {
            sizesMb.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                sizesMb.push_back(s.toLongLong());
        } else if (!std::strcmp(argv[i], "--runs")) {
            runs = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--dir")) {
            dir = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work(dir + QStringLiteral("/vell-progress-bench-XXXXXX"));
    vell::QtTextControl text;
    QWidget owner;
    vell::QtWorkProgress progress(&owner, [&] { owner.show(); });
    vell::QtCoreFileSystem fs;

    QString largest;
    std::printf("Open of short CR LF lines (Windows-1252), %d runs each, medians:\n", runs);
    for (const long long mb : sizesMb) {
        const long long bytes = mb << 20;
        if (bench::availableBytes() < 4 * bytes || bench::freeDiskBytes(work.path()) < 2 * bytes) {
            std::printf("  %lld MiB: skipped, not the memory or the disk for it\n", mb);
            continue;
        }
        const QString path = work.path() + QStringLiteral("/%1.txt").arg(mb);
        bench::generateFile(path, bytes, "twelve");
        largest = path;
        std::vector<double> without, with;
        vell::files::loadFile(text, fs, path); // the file in the page cache for every run
        for (int r = 0; r < 2 * runs; ++r) {
            text.setText(QString());
            const bool told = r % 2 == 1;
            const double start = bench::nowSeconds();
            if (told) {
                vell::ProgressWhile shown(progress, vell::progresstext::opening(path));
                vell::files::loadFile(text, fs, path, shown.tick());
            } else {
                vell::files::loadFile(text, fs, path);
            }
            app.processEvents();
            (told ? with : without).push_back(bench::nowSeconds() - start);
        }
        const double a = bench::median(without);
        const double b = bench::median(with);
        const double aMin = *std::min_element(without.begin(), without.end());
        const double bMin = *std::min_element(with.begin(), with.end());
        std::printf("  %5lld MiB: without progress %.3f s, with it %.3f s: %+.1f %% (fastest runs %.3f and %.3f s: "
                    "%+.1f %%)\n",
                    mb, a, b, (b - a) / a * 100, aMin, bMin, (bMin - aMin) / aMin * 100);
    }
    if (largest.isEmpty())
        return 0;

    const QString copy = work.path() + QStringLiteral("/copie.txt");
    vell::CharacterSet set = vell::CharacterSet::Windows1252;
    struct Work {
        const char *name;
        QString what;
        double stopAfter;
        std::function<void(const vell::ProgressTick &)> run;
    };
    const std::vector<Work> works = {
        {"open", vell::progresstext::opening(largest), 0.8,
         [&](const vell::ProgressTick &tick) { set = vell::files::loadFile(text, fs, largest, tick).characterSet; }},
        {"save", vell::progresstext::Saving, 0.8,
         [&](const vell::ProgressTick &tick) {
             fs.replaceFile(copy, [&](const vell::ByteWriter &write) {
                 vell::files::writeText(text, set, false, write, vell::files::startThread, tick);
             });
         }},
        {"find", vell::progresstext::Searching, 0.55,
         [&](const vell::ProgressTick &tick) {
             vell::findInText(text, QStringLiteral("ZQXJKV"), 1, vell::CaseMode::IgnoreCase, tick);
         }},
        {"replace all", vell::progresstext::Replacing, 0.8,
         [&](const vell::ProgressTick &tick) {
             // As the command runs it: the text read into one copy, then the
             // passes; the copies let go of aside.
             const std::int64_t length = text.length();
             QString rest;
             vell::ReplaceAllPlan plan;
             try {
                 rest.reserve(qsizetype(length));
                 for (std::int64_t from = 0; from < length; from += std::int64_t(8) << 20) {
                     tick(from, 2 * length);
                     text.readText(from, std::min(length, from + (std::int64_t(8) << 20)),
                                   [&](QStringView piece) { rest.append(piece); });
                 }
                 plan = vell::planReplaceAll(rest, QStringLiteral("ZQXJKV"), QStringLiteral("x"),
                                             vell::CaseMode::IgnoreCase, 0,
                                             [&](std::int64_t done, std::int64_t) { tick(length + done, 2 * length); });
             } catch (const vell::WorkCancelled &) {
                 vell::letGoAside(std::move(rest));
                 throw;
             }
             vell::letGoAside(std::move(rest));
             vell::letGoAside(std::move(plan.span));
         }},
    };

    std::printf("Annuler, on %s:\n", qPrintable(QFileInfo(largest).fileName()));
    for (const Work &w : works) {
        printStop(w.name, stopPartWay(progress, w.what, w.stopAfter, w.run));
        // The save, the find and the replace all work on the whole file.
        if (&w == &works.front())
            w.run({});
        if (!std::strcmp(w.name, "save"))
            std::printf("  (after the stopped save: %s, %lld files in the folder)\n",
                        QFile::exists(copy) ? "the copy exists" : "no copy", (long long)QDir(work.path()).count() - 2);
    }
    std::printf("Whole, on %s:\n", qPrintable(QFileInfo(largest).fileName()));
    text.setText(QString());
    for (const Work &w : works) {
        printSilence(w.name, longestSilence(progress, w.what, w.run));
        if (&w == &works.front()) {
            const vell::LoadSteps steps = text.diagnostics().lastLoad();
            std::printf("    on the event thread: making the document %.0f ms, waiting for the file %.0f ms, appending "
                        "%.0f ms, counting %.0f ms, waiting for the last pieces %.0f ms, showing %.0f ms\n",
                        steps.making / 1e6, steps.waiting / 1e6, steps.appending / 1e6, steps.counting / 1e6,
                        steps.settling / 1e6, steps.showing / 1e6);
        }
    }
    return 0;
}
