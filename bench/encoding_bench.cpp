// Files in UTF-16 and files saved in place, through the real text control
// and the real file system:
//  - Open of 100 MB of UTF-16 LE (with its mark) beside the same text in
//    UTF-8, and their Save back, each checked byte for byte;
//  - the first key typed after the open, with what the journal of unsaved
//    changes does then (it copies the text of a UTF-16 document, whose file
//    it cannot give back as it is), and the key that takes it back;
//  - Save of 100 MB by a rename (a file of one name) and in place (a file
//    with a second name), beside cp + sync.
// Each editor runs in a process of its own, so that its peak memory is its
// own. Prints figures; asserts nothing.
//
//   encoding_bench [--size-mb 100] [--runs 3] [--dir DIR]

#include "app/QtEditor.h"
#include "bench_support.h"
#include "codecs/Windows1252.h"
#include "editor/Editeur.h"
#include "services/QtCoreFileSystem.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// French text in CR LF lines of `units` UTF-16 units in all, and the same
// text in UTF-8.
void generate(const QString &utf16Path, const QString &utf8Path, long long units)
{
    std::vector<QString> words;
    for (const char *w : bench::shortLineWords)
        words.push_back(vell::cp1252::decode(w));
    QFile wide(utf16Path);
    QFile narrow(utf8Path);
    bench::openForWriting(wide);
    bench::openForWriting(narrow);
    wide.write("\xFF\xFE", 2);
    bench::Xorshift next;
    long long written = 0;
    while (written < units) {
        QString block;
        while (block.size() < (1 << 19)) {
            const int lineLength = 40 + int(next() % 61);
            const qsizetype start = block.size();
            while (block.size() - start < lineLength)
                block += words[next() % words.size()] + QLatin1Char(' ');
            block += QStringLiteral("\r\n");
        }
        if (written + block.size() > units)
            block.truncate(qsizetype(units - written)); // the words are of one unit a character
        wide.write(reinterpret_cast<const char *>(block.utf16()), block.size() * 2);
        narrow.write(block.toUtf8());
        written += block.size();
    }
}

bool sameBytes(const QString &a, const QString &b)
{
    const std::string cmd = "cmp -s '" + a.toStdString() + "' '" + b.toStdString() + "'";
    return std::system(cmd.c_str()) == 0;
}

// One editor: opens `file`, saves it to `copy` (a new name: a rename), then
// saves it over `linked`, a file of two names (in place). Prints its
// figures on one line.
int runEditor(int argc, char **argv, const QString &file, const QString &copy, const QString &linked)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    bench::ChosenPath dialogs;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    vell::QtEditor vell(QStringList{QStringLiteral("encoding_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::MainWindow &window = vell.window();
    window.placeInitially();
    window.show();
    app.processEvents();
    const long baseKb = bench::statusKb("VmHWM:");

    dialogs.path = file;
    auto start = Clock::now();
    editor.M11_Click();
    app.processEvents(); // the first screen of text drawn
    const double openSeconds = seconds(start);
    const long openKb = bench::statusKb("VmHWM:");
    const int set = int(editor.state().characterSet);

    // A letter and a Backspace at the end, so that the text is as it was;
    // each with the work it posted.
    QWidget *widget = vell.text().widget();
    vell.text().setSelStart(vell.text().length());
    const auto key = [&](Qt::Key code, const QString &typed) {
        const auto from = Clock::now();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
        app.processEvents();
        return seconds(from);
    };
    const double firstKey = key(Qt::Key_E, QStringLiteral("e"));
    const double backspace = key(Qt::Key_Backspace, QString());

    dialogs.path = copy;
    start = Clock::now();
    editor.M12_Click();
    const double renameSeconds = seconds(start);

    double inPlaceSeconds = -1;
    if (!linked.isEmpty()) {
        dialogs.path = linked;
        start = Clock::now();
        editor.M12_Click();
        inPlaceSeconds = seconds(start);
    }
    std::printf("open=%.3f key=%.4f backspace=%.4f save=%.3f inplace=%.3f base_kb=%ld open_kb=%ld set=%d "
                "modified=%d\n",
                openSeconds, firstKey, backspace, renameSeconds, inPlaceSeconds, baseKb, openKb, set,
                int(editor.state().Modified));
    return 0;
}

std::map<std::string, double> runChild(const char *self, const QString &file, const QString &copy,
                                       const QString &linked)
{
    const std::string cmd = std::string("'") + self + "' --editor '" + file.toStdString() + "' '" + copy.toStdString() +
                            "' '" + linked.toStdString() + "'";
    FILE *pipe = ::popen(cmd.c_str(), "r");
    char buffer[512] = {};
    std::string line;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        line += buffer;
    if (pipe)
        ::pclose(pipe);
    const auto values = bench::fields(line);
    if (!values.count("open"))
        std::printf("the editor run printed nothing usable: %s\n", line.c_str());
    return values;
}

double cpAndSync(const QString &from, const QString &to)
{
    const auto start = Clock::now();
    const std::string cmd = "cp '" + from.toStdString() + "' '" + to.toStdString() + "' && sync";
    if (std::system(cmd.c_str()) != 0)
        std::printf("(cp failed)\n");
    return seconds(start);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    bench::keepJournalsApart();
    long long megabytes = 100;
    int runs = 3;
    QString dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mb") == 0)
            megabytes = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dir") == 0)
            dir = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vell-bench-XXXXXX"));
    if (dir.isEmpty())
        dir = temporary.path();
    const long long bytes = megabytes * 1'000'000LL;
    const QString utf16 = dir + QStringLiteral("/utf16.txt");
    const QString utf8 = dir + QStringLiteral("/utf8.txt");
    auto start = Clock::now();
    generate(utf16, utf8, bytes / 2 - 1);
    std::printf("generated in %.2f s: UTF-16 LE %lld bytes, the same text in UTF-8 %lld bytes\n", seconds(start),
                (long long)QFileInfo(utf16).size(), (long long)QFileInfo(utf8).size());
    std::fflush(stdout);

    struct Row {
        const char *name;
        QString file;
        std::vector<std::map<std::string, double>> runs;
        std::vector<double> cps;
        bool identical = true;
        bool linkedIdentical = true;
    };
    Row rows[] = {{"UTF-16 LE", utf16, {}, {}}, {"UTF-8, the same text", utf8, {}, {}}};
    const QString copy = dir + QStringLiteral("/copie.txt");
    const QString linked = dir + QStringLiteral("/lien.txt");
    const QString second = dir + QStringLiteral("/lien-2.txt");
    for (int run = 0; run < runs; ++run) {
        for (Row &row : rows) {
            // A file of two names, of other bytes, to be written over in place.
            QFile::remove(linked);
            QFile::remove(second);
            QFile::copy(utf8, linked);
            if (::link(QFile::encodeName(linked).constData(), QFile::encodeName(second).constData()) != 0)
                std::printf("(no second name: the save over it is by a rename)\n");
            row.cps.push_back(cpAndSync(row.file, copy));
            QFile::remove(copy);
            row.runs.push_back(runChild(argv[0], row.file, copy, linked));
            row.identical = row.identical && sameBytes(row.file, copy);
            row.linkedIdentical = row.linkedIdentical && sameBytes(row.file, second);
            QFile::remove(copy);
        }
    }
    QFile::remove(linked);
    QFile::remove(second);

    auto median = [](const Row &row, const char *key) {
        std::vector<double> values;
        for (const auto &r : row.runs)
            if (r.count(key))
                values.push_back(r.at(key));
        return bench::median(values);
    };
    std::printf("\n== %lld MB of UTF-16 beside its text in UTF-8, medians of %d runs: seconds, peaks in MB\n",
                megabytes, runs);
    std::printf("%-22s %9s %7s %8s %9s %9s | %7s %8s %8s | %10s %10s\n", "file", "bytes", "Open", "open pk", "1st key",
                "its undo", "cp+sync", "Save", "in place", "identical", "both names");
    for (const Row &row : rows) {
        std::printf("%-22s %9lld %7.3f %8.0f %7.1fms %7.1fms | %7.3f %8.3f %8.3f | %10s %10s\n", row.name,
                    (long long)QFileInfo(row.file).size(), median(row, "open"), median(row, "open_kb") / 1024.0,
                    median(row, "key") * 1000, median(row, "backspace") * 1000, bench::median(row.cps),
                    median(row, "save"), median(row, "inplace"), row.identical ? "yes" : "NO",
                    row.linkedIdentical ? "yes" : "NO");
    }
    QFile::remove(utf16);
    QFile::remove(utf8);
    return 0;
}
