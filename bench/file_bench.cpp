// Opens a large file with CR LF line ends into the real text control
// through the Open command, saves it back through Save, and prints wall
// times and peak memory beside `cat`, `cp` + `sync` and `vim -es` measured
// in the same run. The same French text three ways: in Windows-1252, in
// UTF-8, and in UTF-8 but for a stray byte at its very end (Windows-1252
// once that byte shows). Prints figures; asserts nothing.
//
//   file_bench [--sizes-mb 100,1000] [--runs 3] [--dir DIR]
//
// The 1 GB runs happen only when the machine has the memory for them.

#include "app/QtEditor.h"
#include "bench_support.h"
#include "codecs/Utf8Validator.h"
#include "codecs/Windows1252.h"
#include "editor/Editeur.h"
#include "services/QtCoreFileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

enum class Kind { Windows1252, Utf8, Utf8ButTheLastByte };

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Windows1252: return "Windows-1252";
    case Kind::Utf8: return "UTF-8";
    case Kind::Utf8ButTheLastByte: return "UTF-8, a stray last byte";
    }
    return "";
}

// Text of lines of 40-100 characters with CR LF, about one character in
// twelve beyond ASCII, of exactly `bytes` bytes in the character set asked.
void generate(const QString &path, long long bytes, Kind kind)
{
    constexpr std::size_t wordCount = std::size(bench::shortLineWords);
    std::vector<QByteArray> encoded;
    for (const char *w : bench::shortLineWords)
        encoded.push_back(kind == Kind::Windows1252 ? QByteArray(w) : vell::cp1252::decode(w).toUtf8());
    QFile f(path);
    bench::openForWriting(f);
    bench::Xorshift next;
    // The last line is all ASCII, so that the end cuts no character.
    const long long body = bytes - 128;
    QByteArray block;
    long long written = 0;
    while (written < body) {
        block.clear();
        while (block.size() < (1 << 20)) {
            const int lineLength = 40 + int(next() % 61);
            qsizetype start = block.size();
            while (block.size() - start < lineLength) {
                block += encoded[next() % wordCount];
                block += ' ';
            }
            block += "\r\n";
        }
        long long n = std::min<long long>(block.size(), body - written);
        // Cut between characters: before a line end.
        while (n > 0 && n < block.size() && block[n - 1] != '\n')
            --n;
        if (n == 0)
            break;
        f.write(block.constData(), n);
        written += n;
    }
    QByteArray tail(bytes - written, 'x');
    if (kind == Kind::Utf8ButTheLastByte)
        tail.back() = '\xE9';
    f.write(tail);
}

struct Outside {
    double wall = 0;
    long peakKb = 0;
};

// Runs a command through the shell, with its wall time and peak memory.
Outside runCommand(const std::string &command)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Outside o;
    o.wall = seconds(start);
    o.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "  (\"%s\" ended with status %d)\n", command.c_str(), status);
    return o;
}

// Times the calls the commands make to the file system.
class TimedFileSystem : public vell::QtCoreFileSystem {
public:
    vell::FileBytes readFile(const QString &path, std::int64_t maxBytes) override
    {
        const auto start = Clock::now();
        vell::FileBytes bytes = QtCoreFileSystem::readFile(path, maxBytes);
        readSeconds = seconds(start);
        ++reads;
        return bytes;
    }
    double readSeconds = 0;
    int reads = 0;
};

// One editor in a process of its own, so that its peak memory is its own.
int runEditor(int argc, char **argv, const QString &file, const QString &copy)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    bench::ChosenPath dialogs;
    TimedFileSystem fileSystem;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    overrides.fileSystem = &fileSystem;
    vell::QtEditor vell(QStringList{QStringLiteral("file_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::QtTextControl &text = vell.text();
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
    const double readSeconds = fileSystem.readSeconds;
    const long openKb = bench::statusKb("VmHWM:");
    const long long length = text.length();
    const bool utf8 = editor.state().characterSet == vell::CharacterSet::Utf8;
    const int reads = fileSystem.reads;

    dialogs.path = copy;
    start = Clock::now();
    editor.M12_Click();
    const double saveSeconds = seconds(start);
    const long saveKb = bench::statusKb("VmHWM:");

    std::printf("open=%.3f read=%.3f save=%.3f base_kb=%ld open_kb=%ld save_kb=%ld chars=%lld modified=%d utf8=%d "
                "reads=%d\n",
                openSeconds, readSeconds, saveSeconds, baseKb, openKb, saveKb, length, int(editor.state().Modified),
                int(utf8), reads);
    return 0;
}

bool sameBytes(const QString &a, const QString &b)
{
    const std::string cmd = "cmp -s '" + a.toStdString() + "' '" + b.toStdString() + "'";
    return std::system(cmd.c_str()) == 0;
}

struct Row {
    Kind kind;
    Outside cat, cp, vim;
    std::map<std::string, double> editor;
    bool identical = true;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The check a UTF-8 file goes through beside Qt's own, and beside the pass
// over a Windows-1252 file's bytes that sizes its text, on the same bytes in
// memory.
void timeChecks(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    auto best = [](auto &&work) {
        double fastest = 1e9;
        for (int k = 0; k < 3; ++k) {
            const auto start = Clock::now();
            work();
            fastest = std::min(fastest, seconds(start));
        }
        return fastest * 1000;
    };
    bool valid = false;
    const double ours = best([&] { valid = vell::utf8::isValid(bytes); });
    bool qtValid = false;
    const double qt = best([&] { qtValid = QByteArrayView(bytes).isValidUtf8(); });
    std::int64_t size = 0;
    const double sizing = best([&] { size = vell::cp1252::utf8Size(bytes); });
    std::printf("checking these %.0f MB as UTF-8 (fastest of 3): ours %.1f ms (%s), QByteArrayView::isValidUtf8 %.1f "
                "ms (%s); sizing them as Windows-1252 %.1f ms\n",
                bytes.size() / 1e6, ours, valid ? "valid" : "NOT valid", qt, qtValid ? "valid" : "NOT valid", sizing);
    std::fflush(stdout);
    (void)size;
}

// The three kinds of file taken in turn, `runs` times over, so that a
// machine busy for a while weighs on each alike; medians are kept.
std::vector<Row> measure(const char *self, const QString &dir, long long bytes, bool haveVim, int runs)
{
    const Kind kinds[] = {Kind::Windows1252, Kind::Utf8, Kind::Utf8ButTheLastByte};
    std::vector<Row> rows;
    std::vector<QString> files;
    for (const Kind kind : kinds) {
        const QString file = dir + QStringLiteral("/bench-%1-%2.txt").arg(bytes).arg(int(kind));
        const auto start = Clock::now();
        generate(file, bytes, kind);
        std::printf("%s: generated in %.2f s\n", kindName(kind), seconds(start));
        std::fflush(stdout);
        files.push_back(file);
        rows.push_back(Row{kind, {}, {}, {}, {}, true});
        if (kind == Kind::Utf8)
            timeChecks(file);
    }
    const QString copy = dir + QStringLiteral("/bench-%1-cp.txt").arg(bytes);
    const QString saved = dir + QStringLiteral("/bench-%1-saved.txt").arg(bytes);
    std::vector<std::vector<Outside>> cats(rows.size()), cps(rows.size()), vims(rows.size());
    std::vector<std::vector<std::map<std::string, double>>> editors(rows.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::string f = files[k].toStdString();
            runCommand("cat '" + f + "' > /dev/null"); // the file is in the page cache for everyone
            cats[k].push_back(runCommand("cat '" + f + "' > /dev/null"));
            cps[k].push_back(runCommand("cp '" + f + "' '" + copy.toStdString() + "' && sync"));
            if (haveVim)
                vims[k].push_back(runCommand("vim -es -c q '" + f + "' < /dev/null"));

            // The editor, in a child process of its own.
            const std::string cmd = std::string("'") + self + "' --editor '" + f + "' '" + saved.toStdString() + "'";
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
            editors[k].push_back(values);
            rows[k].identical = rows[k].identical && sameBytes(files[k], saved);
            QFile::remove(saved);
        }
    }
    auto medianWall = [](const std::vector<Outside> &runs) {
        std::vector<double> walls;
        Outside o;
        for (const Outside &r : runs) {
            walls.push_back(r.wall);
            o.peakKb = std::max(o.peakKb, r.peakKb);
        }
        o.wall = median(walls);
        return o;
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].cat = medianWall(cats[k]);
        rows[k].cp = medianWall(cps[k]);
        rows[k].vim = medianWall(vims[k]);
        for (const auto &[key, unused] : editors[k].front()) {
            std::vector<double> values;
            for (const auto &e : editors[k])
                if (e.count(key))
                    values.push_back(e.at(key));
            rows[k].editor[key] = median(values);
        }
        QFile::remove(files[k]);
    }
    QFile::remove(copy);
    return rows;
}

void print(long long bytes, const std::vector<Row> &rows, bool haveVim, int runs)
{
    const double fileMb = double(bytes) / 1048576.0;
    auto value = [](const Row &r, const char *key) { return r.editor.count(key) ? r.editor.at(key) : -1.0; };
    std::printf("\n== %.0f MB, CR LF, medians of %d runs: wall times in seconds, peaks in MB\n", double(bytes) / 1e6,
                runs);
    std::printf("%-26s %7s %7s %7s %7s | %7s %7s %7s %7s %7s | %-12s %5s %9s\n", "file", "cat", "cp+sync", "vim",
                "vim pk", "Open", "reading", "Save", "open pk", "growth", "read as", "reads", "identical");
    for (const Row &r : rows) {
        const double growth = (value(r, "open_kb") - value(r, "base_kb")) / 1024.0 / fileMb;
        std::printf("%-26s %7.3f %7.3f %7s %7s | %7.3f %7.3f %7.3f %7.0f %6.2fx | %-12s %5.0f %9s\n", kindName(r.kind),
                    r.cat.wall, r.cp.wall, haveVim ? QByteArray::number(r.vim.wall, 'f', 3).constData() : "-",
                    haveVim ? QByteArray::number(r.vim.peakKb / 1024.0, 'f', 0).constData() : "-", value(r, "open"),
                    value(r, "read"), value(r, "save"), value(r, "open_kb") / 1024.0, growth,
                    value(r, "utf8") == 1 ? "UTF-8" : "Windows-1252", value(r, "reads"), r.identical ? "yes" : "NO");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    bench::keepJournalsApart();

    std::vector<long long> sizes = {100'000'000LL, 1'000'000'000LL};
    int runs = 3;
    QString dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes-mb") == 0) {
            sizes.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(s.toLongLong() * 1'000'000LL);
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vell-bench-XXXXXX"));
    if (dir.isEmpty())
        dir = temporary.path();
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    vell::QtCoreFileSystem fs;
    for (long long bytes : sizes) {
        // The three files, the bytes, the text and the copies around them.
        const std::int64_t needed = 7 * bytes;
        if (fs.availableMemory() < needed) {
            std::printf("\n== %.0f MB skipped: %.0f MB of memory available, %.0f MB wanted\n", bytes / 1e6,
                        fs.availableMemory() / 1e6, needed / 1e6);
            continue;
        }
        print(bytes, measure(argv[0], dir, bytes, haveVim, runs), haveVim, runs);
    }
    return 0;
}
